// The life-cycle and version functions of the base map's C interface. A
// failure inside never leaves here as anything but a NULL handle or a 0.
#include "basemap/zuz_quillon_interface.h"

#include <cstdio>
#include <new>

#include "basemap/zuz_file.h"

using Quillon::ZuzFile;

namespace {

ZuzFile* fileOf(ZuzFileH h) { return static_cast<ZuzFile*>(h); }

} // namespace

// The ZuzFile lives on the stack, so nothing from the check outlives the call.
int ZuzFile_Check(char* fname)
{
    if (fname == nullptr)
        return 0;
    ZuzFile file;
    return file.Check(fname) ? 1 : 0;
}

ZuzFileH ZuzFile_Open(char* fname)
{
    if (fname == nullptr)
        return nullptr;
    // With nothrow, a failed allocation gives a NULL handle instead of an exception.
    ZuzFile* file = new (std::nothrow) ZuzFile();
    if (file == nullptr)
        return nullptr;
    Quillon::ZuzStatus status = file->Open(fname);
    if (!status.ok()) {
        // The message is flushed at once, so it appears even if the process stops soon after.
        printf("ZuzFile_Open: %s\n", status.what());
        fflush(stdout);
        delete file; // closes what the opening built
        return nullptr;
    }
    return file;
}

// Deleting null does nothing, so a NULL handle is accepted. The handle must not be used after this
// call.
void ZuzFile_Close(ZuzFileH zuzFile) { delete fileOf(zuzFile); }

// A NULL handle gives -1 here, 0xFFFFFFFF from the unsigned getters and NULL from the string
// getters.
S32 ZuzFile_SoftwareVersionMajor(ZuzFileH h) { return h ? fileOf(h)->Header().SoftwareVersionMajor : -1; }
S32 ZuzFile_SoftwareVersionMinor(ZuzFileH h) { return h ? fileOf(h)->Header().SoftwareVersionMinor : -1; }
S32 ZuzFile_SoftwareVersionBuild(ZuzFileH h) { return h ? fileOf(h)->Header().SoftwareVersionBuild : -1; }
S32 ZuzFile_SoftwareVersionRevision(ZuzFileH h) { return h ? fileOf(h)->Header().SoftwareVersionRevision : -1; }
// Points into the file's own storage, so it is valid only until ZuzFile_Close.
char* ZuzFile_BuildNumber(ZuzFileH h) { return h ? fileOf(h)->buildNumber : nullptr; }
char* ZuzFile_EngineeringRev(ZuzFileH h) { return h ? fileOf(h)->engineeringRev : nullptr; }
char* ZuzFile_PartName(ZuzFileH h) { return h ? fileOf(h)->partName : nullptr; }
U32 ZuzFile_BuildNumberTimes1000(ZuzFileH h) { return h ? fileOf(h)->Header().BuildNumber : 0xFFFFFFFF; }
U32 ZuzFile_PartNumberMajor(ZuzFileH h) { return h ? fileOf(h)->Header().PartNumberMajor : 0xFFFFFFFF; }
U32 ZuzFile_PartNumberMinor(ZuzFileH h) { return h ? fileOf(h)->Header().PartNumberMinor : 0xFFFFFFFF; }
