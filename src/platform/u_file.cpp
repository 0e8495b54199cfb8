#include "platform/u_file.h"

#include <ctype.h>
#include <string.h>
#include <string>

#include "kernel/h_memory.h"
#include "kernel/l_utils.h"
#include "platform/p_host.h"

namespace {

char* PoolString(const std::string& s)
{
    if (s.size() >= U_FILE_NAME_SIZE)
        return nullptr;
    char* p = (char*)H_MEMORY_pvMalloc(U_FILE_NAME_SIZE);
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A ".." component would lead out of the folder the name is put in.
bool LeadsUp(const char* name)
{
    const char* p = name;
    while (*p != '\0') {
        const char* end = strchr(p, '/');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return true;
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return false;
}

} // namespace

char* U_FILE_psCreateDeviceName(const char* psDevice, const int numUnit)
{
    if (psDevice == nullptr)
        return nullptr;
    const char unit = (char)('0' + numUnit);
    const std::string root = L_UTILS_cpGetPathnamePtr();
    std::string folder;
    if (strcmp(psDevice, "mmc") == 0)
        folder = P_HOST_DevicePath(std::string("/mnt/mmc") + unit) + "/";
    else if (strcmp(psDevice, "mvn") == 0)
        folder = numUnit == 0 ? root + "/" : root + "/data" + unit + "/";
    else
        folder = root + "/" + psDevice + unit + "/";
    return PoolString(folder);
}

char* U_FILE_psComposeFileName(const char* psDevice, const char* psFileName)
{
    if (psDevice == nullptr || psFileName == nullptr || LeadsUp(psFileName))
        return nullptr;
    return PoolString(std::string(psDevice) + psFileName);
}

BOOLEAN U_FILE_bCheckExtension(const char* pcFileName, const char* pcExtension)
{
    if (pcFileName == nullptr || pcExtension == nullptr)
        return FALSE;
    const size_t n = strlen(pcFileName);
    const size_t e = strlen(pcExtension);
    if (e == 0 || n <= e)
        return FALSE;
    if (pcFileName[n - e - 1] != '.')
        return FALSE;
    return strcasecmp(pcFileName + n - e, pcExtension) == 0 ? TRUE : FALSE;
}

BOOLEAN U_FILE_vAddExtension(char* pcFileName, const char* pcExtension, size_t nSize)
{
    if (pcFileName == nullptr || pcExtension == nullptr)
        return FALSE;
    const size_t n = strnlen(pcFileName, nSize);
    const size_t e = strlen(pcExtension);
    if (n + 1 + e + 1 > nSize)
        return FALSE;
    pcFileName[n] = '.';
    memcpy(pcFileName + n + 1, pcExtension, e + 1);
    return TRUE;
}

void U_FILE_vIsolateFileName(const char* pcFullName, char* pShortName, size_t nSize)
{
    if (pShortName == nullptr || nSize == 0)
        return;
    pShortName[0] = '\0';
    if (pcFullName == nullptr)
        return;
    const char* slash = strrchr(pcFullName, '/');
    const char* name = slash ? slash + 1 : pcFullName;
    const size_t len = strlen(name);
    if (len < nSize)
        memcpy(pShortName, name, len + 1);
}

void U_FILE_vMarkDeviceName(char* pFileName)
{
    if (pFileName == nullptr)
        return;
    // Card paths lie under the device root on the host; the rule applies
    // to the board path behind it.
    const std::string root = P_HOST_DeviceRoot();
    char* p = pFileName;
    if (!root.empty() && strncmp(p, root.c_str(), root.size()) == 0 && p[root.size()] == '/')
        p += root.size();
    if (p[0] != '/')
        return;
    if (strncmp(p + 1, "mnt", 3) != 0) {
        p[1] = '\0';
        return;
    }
    for (char* q = p + 1; *q != '\0'; q++) {
        if (isdigit((unsigned char)*q)) {
            q[1] = '\0';
            return;
        }
    }
}
