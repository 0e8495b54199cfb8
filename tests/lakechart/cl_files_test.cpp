/*
 * Exercises the card-opening code: cl_OpenCardFiles reads a card's setup and grid files from a
 * folder into the global g_clCard, returning 32 when it accepts the card and 0 when it refuses it.
 * Each test has the card writer produce folders under its DeviceRoot, with flags that shape or
 * spoil the files, then opens them and reads the results back from g_clCard and the accessor
 * calls. Because g_clCard outlives each call, tests open a good or contrasting card first, so that
 * a checked value must come from the card just opened. Path building, card names, subfile bounds
 * and byte order are checked on the same kind of cards.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "lakechart/cl_files.h"
#include "lakechart_support.h"

using lake_test::DeviceRoot;
using lake_test::Heap;
using lake_test::WriteCard;
using lake_test::WriteCards;

namespace {

// The default card folder; names built from it can take the card's two-letter map prefix, as in
// mngrddef.bin.
const char kFolder[] = "/mnt/mmc0/Shoalbk/";

class LakeCardFiles : public ::testing::Test {
protected:
    DeviceRoot m_dev;
    Heap m_heap{4 << 20};

    // Writes a single card at /mnt/mmc0 with the given writer flags, then opens its Shoalbk folder
    // and returns cl_OpenCardFiles' result.
    int Open(const std::string& flags)
    {
        WriteCard(m_dev, "/mnt/mmc0", flags);
        return cl_OpenCardFiles(kFolder);
    }
};

TEST_F(LakeCardFiles, OpensTheDefaultCardBelowTheDeviceRoot)
{
    ASSERT_EQ(Open(""), 32);
    const CL_CARD& k = g_clCard;
    EXPECT_STREQ(k.SBKPath, kFolder);
    EXPECT_STREQ(k.MapPrefix, "mn");
    EXPECT_EQ(k.MaxSubFileID, 'A');
    EXPECT_EQ(k.MaxDepthLayer, 1);
    EXPECT_STREQ(k.cCardName, "TESTLAKE");
    EXPECT_EQ(k.NumGrids, 2);
    EXPECT_EQ(k.GridDefs[0].lGridId, 10);
    EXPECT_EQ(k.GridDefs[1].lGridId, 11);
    EXPECT_EQ(k.GridDefs[1].bounds.xmn, 500000);
    EXPECT_EQ(k.GridDefs[1].bounds.ymx, 5502000);
    EXPECT_EQ(k.GridDefs[1].lCellWidth, 1000);
    EXPECT_EQ(k.GridDefs[1].lNumRows, 2);
    EXPECT_EQ(k.GridDefs[0].dblMetersPerPixel, 31.25);
    EXPECT_EQ(k.GridDefs[1].dblMetersPerPixel, 15.625);
    EXPECT_EQ(k.GridDefsValid[0], 1);
    EXPECT_EQ(k.GridDefsValid[1], 1);
    EXPECT_EQ(IsDepthweaveMetric(), 0);
    EXPECT_EQ(k.isContourCompatible, 1);
    EXPECT_EQ(SbkCvl_lGetUtmZoneHemisphere(), 1);
}

TEST_F(LakeCardFiles, SetupTailsAndGridMarkers)
{
    struct Case {
        const char* flags;
        int hemisphere, metric, contour;
    } cases[] = {
        {"--tail none", 1, 0, 1},
        {"--tail byte", 1, 0, 1},
        {"--tail odd", 1, 0, 1},
        {"--south", 0, 0, 1},
        {"--south --tail byte-hemi", 0, 0, 1},
        {"--metric", 1, 1, 1},
        {"--metric --no-contour", 1, 1, 0},
        {"--defect grddef-no-markers", 1, 0, 0},
    };
    // The /south card is southern and metric, the opposite of most expected values below.
    std::vector<std::pair<std::string, std::string>> cards = {{"/south", "--south --metric"}};
    for (size_t i = 0; i < std::size(cases); i++)
        cards.push_back({"/card" + std::to_string(i), cases[i].flags});
    WriteCards(m_dev, cards);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        // A southern metric card first, so a result is the file's and not left over.
        ASSERT_EQ(cl_OpenCardFiles("/south/Shoalbk/"), 32);
        ASSERT_EQ(cl_OpenCardFiles(("/card" + std::to_string(i) + "/Shoalbk/").c_str()), 32) << c.flags;
        EXPECT_EQ(SbkCvl_lGetUtmZoneHemisphere(), c.hemisphere) << c.flags;
        EXPECT_EQ(IsDepthweaveMetric(), c.metric) << c.flags;
        EXPECT_EQ(g_clCard.isContourCompatible, c.contour) << c.flags;
    }
}

TEST_F(LakeCardFiles, LevelsWithoutTheirFirstSubfileAreMarked)
{
    // The /three card lacks the first subfile of one level, which still counts in NumGrids but is
    // marked 0 in GridDefsValid; eighteen levels are accepted, while grids-19 is refused in the
    // next test.
    WriteCards(m_dev, {{"/three", "--levels 3 --defect no-level-file"}, {"/one", "--levels 1"}, {"/all", "--levels 18"}});
    ASSERT_EQ(cl_OpenCardFiles("/three/Shoalbk/"), 32);
    EXPECT_EQ(g_clCard.NumGrids, 3);
    EXPECT_EQ(g_clCard.GridDefsValid[0], 1);
    EXPECT_EQ(g_clCard.GridDefsValid[1], 0);
    EXPECT_EQ(g_clCard.GridDefsValid[2], 1);
    // A one-level card and one of eighteen open.
    EXPECT_EQ(cl_OpenCardFiles("/one/Shoalbk/"), 32);
    EXPECT_EQ(g_clCard.NumGrids, 1);
    EXPECT_EQ(cl_OpenCardFiles("/all/Shoalbk/"), 32);
    EXPECT_EQ(g_clCard.NumGrids, 18);
}

TEST_F(LakeCardFiles, BrokenCardsAreRefused)
{
    const char* defects[] = {
        "no-setup", "setup-short", "zone-0", "zone-61", "zone-negative", "prefix-dots", "prefix-slash",
        "prefix-percent", "no-grddef", "grids-0", "grids-19", "grids-negative", "grddef-short", "cell-width-0",
        "cell-height-0", "cols-negative", "rows-negative", "bounds-far", "cells-far", "mpp-huge",
    };
    std::vector<std::pair<std::string, std::string>> cards = {{"/good", ""}};
    for (const char* d : defects)
        cards.push_back({std::string("/") + d, std::string("--defect ") + d});
    WriteCards(m_dev, cards);
    for (const char* d : defects) {
        ASSERT_EQ(cl_OpenCardFiles("/good/Shoalbk/"), 32);
        // Each broken card is opened right after a good one, so the checks below show that the
        // refusal itself cleared g_clCard.
        EXPECT_EQ(cl_OpenCardFiles((std::string("/") + d + "/Shoalbk/").c_str()), 0) << d;
        // Nothing of the refused card is kept.
        EXPECT_EQ(g_clCard.UTMZone, 0) << d;
        EXPECT_EQ(g_clCard.NumGrids, 0) << d;
        EXPECT_STREQ(g_clCard.MapPrefix, "mn") << d;
    }
}

TEST_F(LakeCardFiles, FolderThatDoesNotFitIsRefused)
{
    ASSERT_EQ(Open(""), 32);
    // 10 + 110 + 9 = 129 characters of folder, which is refused.
    const std::string longFolder = "/mnt/mmc0/" + std::string(110, 'x') + "/Shoalbk/";
    EXPECT_EQ(cl_OpenCardFiles(longFolder.c_str()), 0);
    EXPECT_EQ(cl_OpenCardFiles(nullptr), 0);
    EXPECT_EQ(cl_OpenCardFiles("/mnt/mmc1/Shoalbk/"), 0); // no card there
}

TEST_F(LakeCardFiles, CardNames)
{
    WriteCards(m_dev, {{"/mnt/mmc0", ""}, {"/mnt/mmc1", "--defect name-format"}});
    struct Case {
        const char* folder;
        int length, result;
        const char* name;
    } cases[] = {
        {kFolder, 32, 1, "TESTLAKE"},
        {kFolder, 5, 1, "TEST"},
        {kFolder, 1, 1, ""},
        {"/mnt/mmc1/Shoalbk/", 32, 1, "%s%n%s%n%x%x"}, // copied, never formatted
        {"/mnt/mmc2/Shoalbk/", 32, 0, ""},
    };
    for (const Case& c : cases) {
        char buf[40];
        // Filling with '#' makes a missing terminator show up as a failed string compare.
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(SBKGetCardName(c.folder, buf, c.length), c.result) << c.folder << " " << c.length;
        EXPECT_STREQ(buf, c.name) << c.folder << " " << c.length;
    }
    // No room at all: nothing is written.
    char buf[4] = "abc";
    EXPECT_EQ(SBKGetCardName(kFolder, buf + 1, 0), 0);
    EXPECT_EQ(SBKGetCardName(kFolder, buf + 1, -3), 0);
    // Lengths 0 and -3 leave even buf[1] unchanged.
    EXPECT_STREQ(buf, "abc");
}

TEST_F(LakeCardFiles, ComposedPathsStayInTheFolder)
{
    ASSERT_EQ(Open(""), 32);
    struct Case {
        const char* name;
        int prefixed;
        size_t size;
        const char* path; // null: refused
    } cases[] = {
        {"grddef.bin", 1, 128, "/mnt/mmc0/Shoalbk/mngrddef.bin"},
        {"CVLParm.txt", 0, 128, "/mnt/mmc0/Shoalbk/CVLParm.txt"},
        {"../setup.bin", 0, 128, nullptr},
        {"a/../../b", 0, 128, nullptr},
        {"/etc/passwd", 0, 128, nullptr},
        {"", 0, 128, nullptr},
        {nullptr, 0, 128, nullptr},
        {"mnfile.bin", 0, 29, "/mnt/mmc0/Shoalbk/mnfile.bin"},
        {"mnfile.bin", 0, 28, nullptr}, // one byte short of the terminator
    };
    for (const Case& c : cases) {
        char out[128] = "junk";
        // The return is nonzero exactly when a path is expected, and a refusal leaves out empty
        // rather than holding "junk".
        EXPECT_EQ(cl_CardPath(out, c.size, c.name, c.prefixed), c.path != nullptr) << (c.name ? c.name : "null");
        EXPECT_STREQ(out, c.path ? c.path : "") << (c.name ? c.name : "null");
    }
    // A prefix passes only as two letters or digits; dots, a slash, a percent sign or a single
    // letter fail.
    const std::pair<const char*, int> prefixes[] = {{"mn", 1}, {"Z9", 1}, {"..", 0}, {"/x", 0}, {"%s", 0}, {"m", 0}};
    for (auto [p, ok] : prefixes)
        EXPECT_EQ(cl_IsSafePrefix(p), ok) << p;
}

TEST_F(LakeCardFiles, SubfileBounds)
{
    // Eight spare entries let the last call offer more room than CL_MAX_SUBFILES.
    MNMXCORL b[CL_MAX_SUBFILES + 8];
    WriteCards(m_dev, {{"/odd", "--defect bounds-odd"}, {"/many", "--defect bounds-many"}});
    // With last letter C the grid has three subfiles, whose bounds share edges and together span
    // 500000 to 502000 east.
    ASSERT_EQ(Open("--last-letter C"), 32);
    ASSERT_EQ(cl_ReadSubFileBounds("11X.bin", b, CL_MAX_SUBFILES), 3);
    EXPECT_EQ(b[0].xmn, 500000);
    EXPECT_EQ(b[0].xmx, b[1].xmn);
    EXPECT_EQ(b[2].xmx, 502000);
    EXPECT_EQ(b[2].ymn, 5500000);
    EXPECT_EQ(b[2].ymx, 5502000);
    // The count is capped by the room given.
    EXPECT_EQ(cl_ReadSubFileBounds("11X.bin", b, 2), 2);
    // Grid 12 has no bounds file, so nothing is read.
    EXPECT_EQ(cl_ReadSubFileBounds("12X.bin", b, CL_MAX_SUBFILES), 0);
    EXPECT_EQ(cl_ReadSubFileBounds("../11X.bin", b, CL_MAX_SUBFILES), 0);

    ASSERT_EQ(cl_OpenCardFiles("/odd/Shoalbk/"), 32);
    // The spoiled bounds files give one entry, and at most CL_MAX_SUBFILES even when more room is
    // offered.
    EXPECT_EQ(cl_ReadSubFileBounds("11X.bin", b, CL_MAX_SUBFILES), 1);
    ASSERT_EQ(cl_OpenCardFiles("/many/Shoalbk/"), 32);
    EXPECT_EQ(cl_ReadSubFileBounds("11X.bin", b, CL_MAX_SUBFILES + 8), CL_MAX_SUBFILES);
}

TEST(LakeByteOrder, CardsAreReadAsStored)
{
    // Cards are read in host order here: no swap is needed and both swaps return their input.
    EXPECT_EQ(IsByteSwapNeeded(), 0);
    EXPECT_EQ(swap16(0x1234), 0x1234);
    EXPECT_EQ(swap32(0x12345678u), 0x12345678u);
}

} // namespace
