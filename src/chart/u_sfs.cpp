// Fishing-prediction card test.
#include "chart/u_sfs.h"

#include <stdio.h>

#include "core/ls_fs.h"
#include "kernel/l_log.h"
#include "platform/p_host.h"

namespace {

bool Exists(U32 slot, const char* tail)
{
    char path[64];
    snprintf(path, sizeof path, "/mnt/mmc%u/lakes/%s", (unsigned)slot, tail);
    return FS_GetFileAttributes(P_HOST_DevicePath(path).c_str()) != FS_ATTR_NOT_FOUND;
}

} // namespace

BOOLEAN U_SFS_bIsGillmapCard(U32 u32DeviceNum)
{
    if (!Exists(u32DeviceNum, "lakelist.txt"))
        return FALSE;
    if (Exists(u32DeviceNum, "shcvlgmq.bin"))
        return TRUE;
    log_me("[%d]%s: card in slot %d is a not a Gillmap card\n", __LINE__, "U_SFS_bIsGillmapCard", (int)u32DeviceNum);
    return FALSE;
}
