// The base map's file set over arbitrary bytes: the check and the opening of
// a base file (one segment) must answer, never crash or hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "basemap/zuz_quillon_interface.h"

namespace {

std::string folder;
std::string path;

void removeFiles()
{
    unlink(path.c_str());
    rmdir(folder.c_str());
}

std::string basePath()
{
    if (path.empty()) {
        char tmpl[] = "/tmp/tarrow-zuzfuzz-XXXXXX";
        const char* dir = mkdtemp(tmpl);
        folder = dir ? dir : "";
        path = folder + "/zadadar.zuz";
        atexit(removeFiles);
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = basePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    ZuzFile_Check(path.data());
    ZuzFileH h = ZuzFile_Open(path.data());
    ZuzFile_PartNumberMajor(h);
    ZuzFile_Close(h);
    return 0;
}
