// The settings store's files from the input (tests/fuzz/card_folder.h) in
// the application root: the store started on them as at power-on, every
// stored entry read back, the whole blocks read, and the store closed.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "card_folder.h"
#include "core/h_database.h"
#include "core/h_nvram.h"
#include "core/t_nvram.h"
#include "kernel/l_kernel.h"

namespace {

const char* const kNames[] = {"nvr_entries.dat", "nvr_statbit.dat", "sonar.dat", "personal.dat"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string app;
    if (app.empty()) {
        const std::string& root = fuzzcard::Root("nvrfuzz");
        if (root.empty())
            return 0;
        // Both roots are read once per process: set before anything asks.
        app = root + "/app";
        setenv("TARROW_CWD", app.c_str(), 1);
        setenv("TARROW_DEVROOT", (root + "/dev").c_str(), 1);
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    }
    H_NVRAM_vClose();
    fuzzcard::Write(app, kNames, sizeof kNames / sizeof kNames[0], data, size);
    T_NVRAM_vInitHardware();
    NVR_ENTRY e;
    for (U32 i = 0; i < 4000 && H_NVRAM_bReadFEntry(i, &e); ++i) {
    }
    for (U32 i = 0; i < 4000 && H_NVRAM_bReadSEntry(i, &e); ++i) {
    }
    for (U32 i = 0; i < NVR_HEADER_ENTRIES; ++i)
        H_NVRAM_bReadUnitHeaderEntry(i, &e);
    for (U32 slot : {0u, 1u, 46655u, NVR_SLOT_NVER, NVR_SLOT_FFST, NVR_SLOT_FFST + 1, NVR_STATBIT_WORDS * 32 - 1})
        H_NVRAM_bGetItemByNumber(slot, &e);
    SONAR_DATA_BLOCK sonar;
    H_NVRAM_bReadSonarData(&sonar);
    PERSONALIZATION_DATA_BLOCK personal;
    H_NVRAM_bReadPersonalizationData(&personal);
    H_NVRAM_vClose();
    return 0;
}
