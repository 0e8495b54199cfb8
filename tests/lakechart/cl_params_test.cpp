// Chart parameters of "CVLParm.txt" and the depth-symbol tables.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "lakechart/cl_files.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"
#include "tiles_card_support.h"

using namespace lk_tiles_test;

namespace {

class ParmText : public ::testing::Test {
protected:
    // The tests expect the defaults after a reset, such as 14 for chart text, 16 for city text and
    // hazard colour 236, 0, 5, so each test starts and ends on them.
    void SetUp() override { ResetTilesModule(); }
    void TearDown() override { ResetTilesModule(); }
};

bool SameQuad(CL_RGBQUAD q, int r, int g, int b)
{
    // Colours are stored as quads whose reserved byte must stay 0.
    return q.rgbRed == r && q.rgbGreen == g && q.rgbBlue == b && q.rgbReserved == 0;
}

TEST_F(ParmText, OneKeyChangesItsValueAndNothingElse)
{
    ApplyCVLParms("LAKETS=18\n");
    EXPECT_EQ(18, LakeTextSize);
    EXPECT_EQ(14, ChartTextSize);
    EXPECT_EQ(16, CityTextSize);
    EXPECT_TRUE(SameQuad(HazardDepthColor, 236, 0, 5));
}

TEST_F(ParmText, KeysAreFoundAnywhereAndLongerKeysDoNotMatchShorterOnes)
{
    // Keys sit among junk, spaces and CRLF. MXCTTS=7 must reach only the contour-text scale and
    // MXCTS=25 only the chart-text scale. LAKETC is stored as a packed integer, so 255 255 255
    // reads back as 0xFFFFFF, while HDC fills a quad.
    ApplyCVLParms("junk MNCTYTS=30 more CITYTS=24 HDC=255 0 0\r\nLAKETC=255 255 255 MXCTTS=7 MXCTS=25");
    EXPECT_EQ(30, MIN_CITY_TEXT_SCALE);
    EXPECT_EQ(24, CityTextSize);
    EXPECT_TRUE(SameQuad(HazardDepthColor, 255, 0, 0));
    EXPECT_EQ(0xFFFFFF, LakeTextColor);
    EXPECT_EQ(7, MAX_CONTOURTEXT_SCALE);
    EXPECT_EQ(25, MAX_CHARTTEXT_SCALE);
}

TEST_F(ParmText, TableOfKeys)
{
    const struct {
        const char* text;
        int* value;
        int want;
    } cases[] = {
        {"DBUG=1", &AllowDbug, 1},
        {"IMAGEBUF=4", &MAXBUFFEREDIMAGETILES, 4}, {"IMAGEBUF=-4", &MAXBUFFEREDIMAGETILES, 0},
        {"SDF=120", &SameDepthFilterBase, 120}, {"DDF=20", &DiffDepthFilterBase, 20},
        {"CHARTTS=12", &ChartTextSize, 12},  {"MXCOS=8", &MAX_CHARTOBJECT_SCALE, 8},
        {"MNLTS=15", &MIN_LAKENAME_TEXT_SCALE, 15}, {"MXCTLS=12", &MAX_CONTOURLINE_SCALE, 12},
    };
    // Each case reads a different global, so the module is reset before each one. IMAGEBUF=-4
    // shows that a negative count is stored as 0.
    for (const auto& c : cases) {
        ResetTilesModule();
        ApplyCVLParms(c.text);
        EXPECT_EQ(c.want, *c.value) << c.text;
    }
}

TEST_F(ParmText, AColourOfFewerThanThreeNumbersKeepsTheOldColour)
{
    // Two numbers, no numbers and a single number are all too few: each colour keeps its default,
    // for example 0x707070 for city text.
    ApplyCVLParms("DOC=1 2\nSRC=\nCITYTC=9");
    EXPECT_TRUE(SameQuad(DepthOffsetColor, 178, 165, 99));
    EXPECT_TRUE(SameQuad(StandardResColor, 106, 196, 229));
    EXPECT_EQ(0x707070, CityTextColor);
    ApplyCVLParms("VQC=1 2 3");
    EXPECT_TRUE(SameQuad(VellunaColor, 1, 2, 3));
}

class CardTables : public ::testing::Test {
protected:
    LibraryHeap heap{4 << 20};
    ClInstanceHandle inst = nullptr;
    void SetUp() override { ResetTilesModule(); }
    void TearDown() override
    {
        ClDestroyInstance(inst);
        ResetTilesModule();
    }
    void Open(const std::string& root)
    {
        inst = ClCreateInstance(root.c_str());
        ASSERT_NE(nullptr, inst);
    }
};

TEST_F(CardTables, ParameterFileIsReadAtOpenAndItsValuesStayForTheNextCard)
{
    Open(WriteCard("parms", "--parms 'LAKETS=18\\nIMAGEBUF=2'"));
    EXPECT_EQ(18, LakeTextSize);
    EXPECT_EQ(0, ImageTileBufferCount()); // the count takes effect at the next open
    // This card has no parameter file of its own, yet LakeTextSize stays 18, and the buffer count
    // of 2 read at the first open now takes effect.
    ClCreatePath(inst, WriteCard("plain").c_str());
    EXPECT_TRUE(ClInstanceIsOpen(inst));
    EXPECT_EQ(18, LakeTextSize);
    EXPECT_EQ(2, ImageTileBufferCount());
}

TEST_F(CardTables, ReadBufferSizeOfTheFileTakesEffectAtTheSameOpen)
{
    // Unlike IMAGEBUF, READBUF applies at the open that reads it, and 0 is stored as given.
    Open(WriteCard("readbuf0", "--parms READBUF=0"));
    EXPECT_EQ(0, db_GetReadBufferSize());
    ClCreatePath(inst, WriteCard("readbuf2m", "--parms READBUF=2000000").c_str());
    EXPECT_EQ(2000000, db_GetReadBufferSize());
}

TEST_F(CardTables, WideSymbolTableIsPreferredOverTheByteTable)
{
    const std::string root = WriteCard("symboth");
    // The byte table says symbol 5 is the 12-unit contour; the wide one says water 10-20.
    const std::string byteTable = root + "Shoalbk/mnsymlst.bin";
    FILE* f = fopen(byteTable.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    // Byte-table pairs follow a 4-byte header, so symbol 5's pair starts at 4 + (5 - 1) * 2 = 12.
    // Writing {12, 0} makes it the 12-unit contour.
    fseek(f, 4 + (5 - 1) * 2, SEEK_SET);
    const unsigned char pair[2] = {12, 0};
    fwrite(pair, 1, 2, f);
    fclose(f);
    Open(root);
    // With mnsymls2.bin present, its range of 10 to 20 for symbol 5 wins over the patched byte
    // pair.
    EXPECT_EQ(1, minsym);
    EXPECT_EQ(8, maxsym);
    EXPECT_EQ(10, SymDep[5 - 1][0]);
    EXPECT_EQ(20, SymDep[5 - 1][1]);
    // With the wide table removed, reopening the same card falls back to the byte table and reads
    // the patched pair 12, 0.
    remove((root + "Shoalbk/mnsymls2.bin").c_str());
    ClCreatePath(inst, root.c_str());
    EXPECT_EQ(12, SymDep[5 - 1][0]);
    EXPECT_EQ(0, SymDep[5 - 1][1]);
}

TEST_F(CardTables, InconsistentOrMissingTablesKeepThePreviousOne)
{
    Open(WriteCard("symgood"));
    ASSERT_EQ(8, maxsym);
    // Each variant is a reversed, oversized or absent table. The card still opens, and the range 1
    // to 8 and symbol 5's depths stay as symgood loaded them.
    const char* variants[] = {"--defect sym-reversed", "--defect sym-too-many", "--symbols none"};
    for (const char* v : variants) {
        ClCreatePath(inst, WriteCard("symbad", v).c_str());
        EXPECT_TRUE(ClInstanceIsOpen(inst)) << v;
        EXPECT_EQ(1, minsym) << v;
        EXPECT_EQ(8, maxsym) << v;
        EXPECT_EQ(10, SymDep[5 - 1][0]) << v;
    }
}

} // namespace
