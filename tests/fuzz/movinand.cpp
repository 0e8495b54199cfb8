// A service card's storage-update script from the input (tests/fuzz/
// card_folder.h): the card's "movinand.inf" with the files it may name, and
// the storage's own signature. The script is read and checked as at card
// insertion; a script that would run is run against an empty storage.
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "card/u_movinand.h"
#include "card_folder.h"
#include "core/h_database.h"
#include "kernel/l_kernel.h"

namespace {

const char* const kNames[] = {"movinand.inf", "image.bin", "update.img", "movinand.sig",
                              "data.txt",     "sub/one.txt", "store.sig"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string root;
    if (root.empty()) {
        root = fuzzcard::Root("mvnfuzz");
        if (root.empty())
            return 0;
        setenv("TARROW_CWD", (root + "/app").c_str(), 1);
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    }
    std::error_code ec;
    std::filesystem::remove_all(root + "/app", ec);
    std::filesystem::create_directories(U_MOVINAND_sStorageFolder(), ec);
    fuzzcard::Write(root + "/mnt/mmc0", kNames, sizeof kNames / sizeof kNames[0], data, size);
    // The storage's own signature, when the input has one.
    std::filesystem::rename(root + "/mnt/mmc0/store.sig", U_MOVINAND_sStorageFolder() + "movinand.sig", ec);
    U_MOVINAND_vForgetState();
    MOVINAND_INF_DATA inf = {};
    if (U_MOVINAND_bCheckCard(0, &inf)) {
        U_MOVINAND_bRunMethod(0, &inf);
        U_MOVINAND_vFreeInfData(&inf);
    }
    U_MOVINAND_eGetMovinandState(0);
    return 0;
}
