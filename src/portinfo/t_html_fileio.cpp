/*
 * Opens pilot-book page files and reads blocks, single bytes, and little-endian 16- and 32-bit
 * values at the offset held in HT_FILE. Each read seeks to that offset first, then refreshes
 * offset, start and end from the stream, so reads advance the position by what was read. A
 * constant table maps a file name's suffix to a content type, which decides whether the file is a
 * page.
 */
#include "portinfo/t_html_fileio.h"

#include <string.h>
#include <strings.h>

#include "core/ls_fs.h"
#include "platform/u_file.h"

namespace {

// Order matters: the lookup scans only the entries before the last two, with "*.*" second to last
// and "*" last.
const HT_SUFFIX_BINDING s_aSuffixes[] = {
    {"pbp", "text/html", "8bit", 1.0},   {"htm", "text/html", "8bit", 1.0},
    {"html", "text/html", "8bit", 1.0},  {"jpe", "image/jpeg", "binary", 1.0},
    {"jpeg", "image/jpeg", "binary", 1.0}, {"jpg", "image/jpeg", "binary", 1.0},
    {"txt", "text/plain", "7bit", 0.5},  {"*.*", "www/unknown", "binary", 0.1},
    {"*", "www/unknown", "7bit", 0.5},
};
constexpr int kSuffixes = sizeof(s_aSuffixes) / sizeof(s_aSuffixes[0]);

// Position, start and end flags after a read.
void vAfterRead(HT_FILE* pFile)
{
    long pos = ftell(pFile->fileid);
    // If ftell fails, the previous offset is kept rather than becoming negative.
    pFile->offset = pos < 0 ? pFile->offset : (unsigned long)pos;
    pFile->start = pFile->offset == 0 ? 1 : 0;
    pFile->end = (unsigned int)LS_feof(pFile->fileid);
}

// Reads n bytes at the position; what cannot be read stays 0.
void vReadAt(HT_FILE* pFile, unsigned char* pOut, size_t n)
{
    memset(pOut, 0, n);
    if (pFile == nullptr || pFile->fileid == nullptr)
        return;
    if (fseek(pFile->fileid, (long)pFile->offset, SEEK_SET) == 0)
        (void)fread(pOut, 1, n, pFile->fileid);
    vAfterRead(pFile);
}

} // namespace

int pb_fileopen(const unsigned char* filename, HT_FILE* pFile)
{
    if (pFile == nullptr)
        return -1;
    FILE* f = filename != nullptr ? U_FILE_pfOpenInPlaceWithin((const char*)filename) : nullptr;
    // On failure the record is cleared, so later reads on it give zeros or a size of 0.
    if (f == nullptr) {
        *pFile = HT_FILE{nullptr, 0, 0, 0};
        return -1;
    }
    pFile->fileid = f;
    pFile->offset = 0;
    pFile->start = 1;
    pFile->end = (unsigned int)LS_feof(f);
    return 0;
}

int pb_fileclose(HT_FILE* pFile)
{
    if (pFile == nullptr || pFile->fileid == nullptr)
        return -1;
    int r = LS_fclose(pFile->fileid);
    pFile->fileid = nullptr;
    return r == 0 ? 0 : -1;
}

void pb_readblock(unsigned char* buffer, unsigned int* size, HT_FILE* pFile)
{
    if (size == nullptr)
        return;
    if (buffer == nullptr || pFile == nullptr || pFile->fileid == nullptr) {
        *size = 0;
        return;
    }
    size_t got = 0;
    // *size goes in as the request and comes out as the bytes actually read; a failed seek reports
    // 0.
    if (fseek(pFile->fileid, (long)pFile->offset, SEEK_SET) == 0)
        got = fread(buffer, 1, *size, pFile->fileid);
    *size = (unsigned int)got;
    vAfterRead(pFile);
}

unsigned char pb_readbyte(HT_FILE* pFile)
{
    unsigned char b = 0;
    vReadAt(pFile, &b, 1);
    return b;
}

unsigned short pb_readword(HT_FILE* pFile)
{
    unsigned char b[2];
    vReadAt(pFile, b, 2);
    // Low byte first: bytes 0x34, 0x12 give 0x1234; bytes past the end read as 0.
    return (unsigned short)(b[0] | (b[1] << 8));
}

unsigned long pb_readlong(HT_FILE* pFile)
{
    unsigned char b[4];
    vReadAt(pFile, b, 4);
    return (unsigned long)b[0] | ((unsigned long)b[1] << 8) | ((unsigned long)b[2] << 16) |
           ((unsigned long)b[3] << 24);
}

// The table is constant; kept for the reader's start-up order.
void HTFileInit(void) {}

const HT_SUFFIX_BINDING* HTBind_getSuffix(const char* filename)
{
    const char* slash = filename != nullptr ? strrchr(filename, '/') : nullptr;
    const char* base = slash != nullptr ? slash + 1 : filename;
    const char* dot = base != nullptr ? strrchr(base, '.') : nullptr;
    // Only the base name is searched, so "dir.x/readme" has no suffix and binds to "*".
    if (dot == nullptr)
        return &s_aSuffixes[kSuffixes - 1];
    // Stops before the two wildcard entries, so a literal suffix "*" cannot match them.
    for (int i = 0; i < kSuffixes - 2; i++) {
        if (strcasecmp(dot + 1, s_aSuffixes[i].suffix) == 0)
            return &s_aSuffixes[i];
    }
    // An unknown suffix such as "a.gif" binds to "*.*".
    return &s_aSuffixes[kSuffixes - 2];
}

BOOLEAN HTBind_bIsPage(const char* filename)
{
    // Only the pbp, htm and html entries carry text/html.
    return strcmp(HTBind_getSuffix(filename)->content_type, "text/html") == 0 ? TRUE : FALSE;
}
