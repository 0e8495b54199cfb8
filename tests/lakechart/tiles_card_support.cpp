/*
 * TempFolder records each folder it makes, and a global test environment removes them all once the
 * tests end. ResetTilesModule puts the render module's global settings back to fixed values
 * between tests.
 */
#include "tiles_card_support.h"

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lakechart/cl_files.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"

namespace lk_tiles_test {

namespace {

std::vector<std::string>& Folders()
{
    static std::vector<std::string> folders;
    return folders;
}

// Removes the folders when the tests are done, in the test program itself
// (not in the children of death tests).
class RemoveFolders : public ::testing::Environment {
public:
    // A global environment's TearDown runs once after all tests, in the main test program.
    void TearDown() override
    {
        std::error_code ignored;
        for (const std::string& f : Folders())
            std::filesystem::remove_all(f, ignored);
        Folders().clear();
    }
};

::testing::Environment* const s_removeFolders = ::testing::AddGlobalTestEnvironment(new RemoveFolders);

} // namespace

std::string TempFolder(const char* tag)
{
    std::string pattern = std::string("/tmp/lk_tiles_") + tag + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    // mkdtemp fills in the XXXXXX in the buffer. On failure an empty string is returned and
    // nothing is recorded for removal.
    const char* made = mkdtemp(buf.data());
    if (!made)
        return std::string();
    Folders().push_back(made);
    return made;
}

// Tests that change any of these globals depend on this call to start the next test from the same
// settings.
void ResetTilesModule()
{
    AllowDbug = 0;
    db_SetReadBufferSize(DB_DEFAULT_READ_BUFFER);
    MAXBUFFEREDIMAGETILES = 0;
    SameDepthFilterBase = 300;
    DiffDepthFilterBase = 48;
    ChartTextSize = 14;
    CityTextSize = 16;
    LakeTextSize = 14;
    ChartTextColor = 0x000000;
    CityTextColor = 0x707070;
    LakeTextColor = 0xFF0000;
    HazardDepthColor = {5, 0, 236, 0};
    DepthOffsetColor = {99, 165, 178, 0};
    StandardResColor = {229, 196, 106, 0};
    VellunaColor = {255, 128, 0, 0};
    MAX_CHARTOBJECT_SCALE = 10;
    MAX_CHARTTEXT_SCALE = 20;
    MIN_LAKENAME_TEXT_SCALE = 10;
    MIN_CITY_TEXT_SCALE = 20;
    MAX_CONTOURLINE_SCALE = 10;
    MAX_CONTOURTEXT_SCALE = 5;
    minsym = 0;
    maxsym = 0;
    memset(SymDep, 0, sizeof SymDep);
    g_bRenderingOverlay = 0;
    g_eLayerType = 0;
    Dbug = 0;
    DepthOffset = 0;
}

} // namespace lk_tiles_test
