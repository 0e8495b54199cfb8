/*
 * Exercises the port-services directory reader against files built by the fixture and written to a
 * card through CardFile. Each file is a section wrapped as format 1 (58-byte header), format 2
 * (chart file) or format 3 (bare section, with or without a chart-file header). Load fixes the
 * call order the reader needs: reset the table, set format and address with bp_SetBluePagesStatus,
 * open the file, then call bp_ReadBPTableAddr. The later tests check language and graphic-mode
 * selection, table look-up and card presence against the filled BPTABLE.
 */
#include <gtest/gtest.h>

#include "portinfo/bp_dir.h"
#include "portinfo/bp_sample.h"

using namespace bp_test;

namespace {

// The filled table and the read's result, kept together so a failed read can still be inspected.
struct Loaded {
    BPTABLE t;
    ERRORCODE e;
};

class Directory : public ::testing::Test {
protected:
    // Every call gets its own file name (F0.BP2, F1.BP2, ...) from m_n, so one test can open
    // several files.
    Loaded Load(const Bytes& file, UCHAR format, U32 address)
    {
        Loaded l;
        bp_ResetBPTable(&l.t);
        bp_SetBluePagesStatus(&l.t, format, address);
        const SINT id = m_card.Open(file, "F" + std::to_string(m_n++) + ".BP2");
        l.e = bp_ReadBPTableAddr(&l.t, id);
        return l;
    }
    CardFile m_card;
    int m_n = 0;
};

// The base is where the section starts: 0x300 in the chart file, 0 for format 3, and 100 for
// format 1. For format 3 after a 40-byte header the base stays 0, because Build counts h.at from
// the start of the output, header included.
TEST_F(Directory, FormatsFindTheSectionAndFillTheTables)
{
    Section s = SmallSection();
    const Bytes sec = s.Build();
    Section h = SmallSection();
    h.headerLength = 40;
    const Bytes withHeader = h.Build();
    struct Case {
        const char* what;
        Bytes file;
        UCHAR format;
        U32 address;
        U32 base;
        U32 siteData; // offset of the site data table from the base
    };
    const Case cases[] = {
        {"chart file", ChartFile(sec, 0x300), 2, 0x300, 0x300, s.at[BP_TAB_SITE_DATA]},
        {"port-services file", sec, 3, 0, 0, s.at[BP_TAB_SITE_DATA]},
        {"port-services file after a chart header", withHeader, 3, 0, 0, h.at[BP_TAB_SITE_DATA]},
        {"format 1", Format1File(sec, 100), 1, 0, 100, s.at[BP_TAB_SITE_DATA]},
    };
    // SCOPED_TRACE adds the case name to any failure message inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = Load(c.file, c.format, c.address);
        EXPECT_EQ(l.e, BP_OK);
        EXPECT_EQ(l.t.BPDirTab.BeginOfTabAddr, c.base);
        EXPECT_EQ(l.t.SiteDataTab.BeginOfTabAddr, c.base + c.siteData);
        EXPECT_EQ(l.t.SiteDataTab.nrecords, 5);
        // Build writes site-data records of 12 bytes: the data offset, the geographic-index
        // position and the name-index position.
        EXPECT_EQ(l.t.SiteDataTab.recordsize, 12);
        EXPECT_EQ(l.t.SiteQual, PORT);
        EXPECT_NE(l.t.LangTab.BeginOfTabAddr, 0u);
        EXPECT_NE(l.t.NameIndTab.BeginOfTabAddr, 0u);
        // Selecting language 7 switches TokenTab to that language's token table, which holds 6
        // records.
        EXPECT_EQ(bp_SetLanguage(&l.t, 7), BP_OK);
        EXPECT_EQ(l.t.TokenTab.nrecords, 6);
    }
}

// Each file corrupts one field: the chart signature at offset 4, the format-1 header length at 0
// (58 becomes 57), the format-1 base at 54 (set below the 58-byte header), or the second format-1
// signature word at 6.
TEST_F(Directory, HeaderAndSignatureFaults)
{
    const Bytes sec = SmallSection().Build();
    Bytes badSig2 = ChartFile(sec, 0x300);
    Set32(badSig2, 4, 0x081273AC);
    Bytes badLen1 = Format1File(sec, 100);
    Set16(badLen1, 0, 57);
    Bytes lowBase1 = Format1File(sec, 100);
    Set32(lowBase1, 54, 57);
    Bytes badSig1 = Format1File(sec, 100);
    Set16(badSig1, 6, 0x8643);
    struct Case {
        const char* what;
        Bytes file;
        UCHAR format;
        U32 address;
        ERRORCODE e;
    } cases[] = {
        {"chart signature", badSig2, 2, 0x300, BP_BAD_SIGNATURE},
        {"format-1 header length", badLen1, 1, 0, BP_BAD_FILE_HEADER},
        {"format-1 base below the header", lowBase1, 1, 0, BP_BAD_FILE_HEADER},
        {"format-1 signature", badSig1, 1, 0, BP_BAD_SIGNATURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = Load(c.file, c.format, c.address);
        EXPECT_EQ(l.e, c.e);
        // After any header fault the chart id stays -1 and no table address is filled.
        EXPECT_EQ(l.t.ChartId, -1);
        EXPECT_EQ(l.t.SiteDataTab.BeginOfTabAddr, 0u);
    }
}

// A missing site-data table gives BP_ERR_INCOMPLETE, but the tables read before it keep their
// addresses.
TEST_F(Directory, IncompleteDirectoriesKeepWhatWasRead)
{
    Section noSites = SmallSection();
    noSites.withoutSiteData = true;
    Loaded l = Load(noSites.Build(), 3, 0);
    EXPECT_EQ(l.e, BP_ERR_INCOMPLETE);
    EXPECT_NE(l.t.LangTab.BeginOfTabAddr, 0u);
    EXPECT_NE(l.t.NameIndTab.BeginOfTabAddr, 0u);
    EXPECT_EQ(l.t.SiteDataTab.BeginOfTabAddr, 0u);

    // Eight entries or fewer: nothing is read.
    Bytes eight = SmallSection().Build();
    // Offset 10 of the directory header is its entry count, following the Header layout (length 4,
    // type 2, zero 2, size 2, count 2).
    Set16(eight, 10, 8);
    l = Load(eight, 3, 0);
    EXPECT_EQ(l.e, BP_ERR_INCOMPLETE);
    EXPECT_EQ(l.t.LangTab.BeginOfTabAddr, 0u);
    EXPECT_EQ(l.t.SiteDataTab.BeginOfTabAddr, 0u);
}

// Both common-data entries have 8-byte records; the second holds one record. Build's at[] keeps
// the second, and the table keeps the later entry, while bp_GetTableAddr returns a lower address,
// that of the first entry. Type 99 has no entry.
TEST_F(Directory, LaterEntryOfATypeWins)
{
    Section s = SmallSection();
    s.extra = {{BP_TAB_COMMON_DATA, 8, 0, {}}, {BP_TAB_COMMON_DATA, 8, 1, Bytes(8)}};
    Loaded l = Load(s.Build(), 3, 0);
    EXPECT_EQ(l.e, BP_OK);
    EXPECT_EQ(l.t.CommonDataTab.BeginOfTabAddr, s.at[BP_TAB_COMMON_DATA]);
    EXPECT_EQ(l.t.CommonDataTab.nrecords, 1);
    UINT32 first = 0;
    EXPECT_EQ(bp_GetTableAddr(&l.t, BP_TAB_COMMON_DATA, &first, l.t.ChartId), BP_OK);
    EXPECT_LT(first, s.at[BP_TAB_COMMON_DATA]);
    EXPECT_EQ(bp_GetTableAddr(&l.t, 99, &first, l.t.ChartId), BP_ERR_NO_TABLE);
}

// Tables that do not fit their own length or the file are taken for absent,
// and a directory entry beyond the file is passed over.
TEST_F(Directory, TablesThatDoNotFitAreAbsent)
{
    Section s = SmallSection();
    s.extra = {{BP_TAB_COMMON_DATA, 8, 1, Bytes(8)}, {BP_TAB_TIDE_STATIONS, 6, 1, Bytes(6)}};
    Bytes sec = s.Build();
    const U32 common = s.at[BP_TAB_COMMON_DATA];
    Bytes overcount = sec;
    // The count at offset 10 of the common table is set to 2, so the header says 12 + 2 x 8 = 28
    // bytes, but its length is 12 + 8 = 20.
    Set16(overcount, common + 10, 2); // 12 + 2 x 8 > its length
    Bytes pastFile = sec;
    Set32(pastFile, s.at[BP_TAB_TIDE_STATIONS], 0x10000); // the tide table is last in the file
    Bytes entryOut = sec;
    // The directory starts at offset 0 here, so bytes 10 and 11 hold its entry count; entries are
    // 4-byte offsets from 12 onward.
    const U32 entries = sec[10] | sec[11] << 8;
    for (U32 i = 0; i < entries; i++)
        if (Get32(entryOut, 12 + 4 * i) == common)
            Set32(entryOut, 12 + 4 * i, 0x7FFFFFF0);
    // Either fault loses only the common table; the tide table after it is still read and the
    // result stays BP_OK.
    for (const Bytes* b : {&overcount, &entryOut}) {
        Loaded l = Load(*b, 3, 0);
        EXPECT_EQ(l.e, BP_OK);
        EXPECT_EQ(l.t.CommonDataTab.BeginOfTabAddr, 0u);
        EXPECT_NE(l.t.TideStationDataTab.BeginOfTabAddr, 0u);
    }
    Loaded l = Load(pastFile, 3, 0);
    EXPECT_EQ(l.e, BP_OK);
    EXPECT_EQ(l.t.TideStationDataTab.BeginOfTabAddr, 0u);
    EXPECT_NE(l.t.CommonDataTab.BeginOfTabAddr, 0u);
}

// A table set up again for a file without the later tables must not keep
// the previous file's addresses.
TEST_F(Directory, ResetAndReadClearEveryTable)
{
    // The five extra tables are empty, so they fit, and each gets an address.
    Section full = SmallSection();
    full.extra = {{BP_TAB_TIDE_STATIONS, 6, 0, {}},  {BP_TAB_CURRENT_STATIONS, 6, 0, {}}, {BP_TAB_XF2, 4, 0, {}},
                  {BP_TAB_EXTERNAL_FILES, 4, 0, {}}, {BP_TAB_FIELD_DESCRIPTIONS, 8, 0, {}}};
    Loaded l = Load(full.Build(), 3, 0);
    ASSERT_NE(l.t.FieldDescriptiveTab.BeginOfTabAddr, 0u);
    BPTABLE copy = l.t;
    bp_ResetBPTable(&copy);
    for (const INFOTABLE* t : {&copy.TideStationDataTab, &copy.CurrentStationDataTab, &copy.Bp2Xf2DataTab,
                               &copy.ExternalFileNameDataTab, &copy.FieldDescriptiveTab})
        EXPECT_EQ(t->BeginOfTabAddr, 0u);

    const SINT other = m_card.Open(SmallSection().Build(), "OTHER.BP2");
    // The status is set again on l.t without a reset, so the read of OTHER.BP2 itself must clear
    // the five addresses.
    bp_SetBluePagesStatus(&l.t, 3, 0);
    EXPECT_EQ(bp_ReadBPTableAddr(&l.t, other), BP_OK);
    for (const INFOTABLE* t : {&l.t.TideStationDataTab, &l.t.CurrentStationDataTab, &l.t.Bp2Xf2DataTab,
                               &l.t.ExternalFileNameDataTab, &l.t.FieldDescriptiveTab})
        EXPECT_EQ(t->BeginOfTabAddr, 0u);
}

// Language 3 is absent, so TokenTab must stay as language 1 left it, checked byte for byte with
// memcmp. The same holds for IconDataTab with graphic mode 5.
TEST_F(Directory, LanguagesAndGraphicModes)
{
    Loaded l = Load(SmallSection().Build(), 3, 0);
    ASSERT_EQ(bp_SetLanguage(&l.t, 1), BP_OK);
    const INFOTABLE english = l.t.TokenTab;
    EXPECT_EQ(bp_SetLanguage(&l.t, 3), BP_NO_LANGUAGE);
    EXPECT_EQ(memcmp(&l.t.TokenTab, &english, sizeof english), 0);
    EXPECT_EQ(bp_SetGrphMode(&l.t, 2), BP_OK);
    EXPECT_EQ(l.t.IconDataTab.nrecords, 1);
    EXPECT_EQ(bp_SetGrphMode(&l.t, 5), BP_NO_GRAPHIC_MODE);
    EXPECT_EQ(l.t.IconDataTab.nrecords, 1);

    SLONG modes[3] = {-1, -1, -1};
    // The list holds the count at 0 and then the codes. A capacity of 1 stops after one mode, with
    // count 1 and code 1.
    EXPECT_EQ(bp_GetSupportedGrphMode(&l.t, modes, 1), BP_LIST_FULL);
    EXPECT_EQ(modes[0], 1);
    EXPECT_EQ(modes[1], 1);
    EXPECT_EQ(bp_GetSupportedGrphMode(&l.t, modes, 2), BP_OK);
    EXPECT_EQ(modes[0], 2);
    EXPECT_EQ(modes[2], 2);

    SLONG list[40];
    EXPECT_EQ(bp_GetSupportedLanguage(&l.t, list, 5, 40), BP_OK);
    // Each language takes its code, one SLONG per name character, and a 0. English needs 1 + 7 + 1
    // = 9 slots and Italiano 10, after the count slot.
    const std::vector<SLONG> want = {2, 1, 'E', 'n', 'g', 'l', 'i', 's', 'h', 0,
                                     7, 'I', 't', 'a', 'l', 'i', 'a', 'n', 'o', 0};
    EXPECT_EQ(std::vector<SLONG>(list, list + want.size()), want);
    EXPECT_EQ(bp_GetSupportedLanguage(&l.t, list, 1, 40), BP_LIST_FULL);
    EXPECT_EQ(list[0], 1);
    // The 12 slots end first: 1 + 9 = 10 are used by English, and Italiano needs 10 more.
    EXPECT_EQ(bp_GetSupportedLanguage(&l.t, list, 5, 12), BP_LIST_FULL); // the caller's array ends first

    // A table that was reset but never read has no language or icon tables to select from.
    BPTABLE empty;
    bp_ResetBPTable(&empty);
    EXPECT_EQ(bp_SetLanguage(&empty, 1), BP_ERR_NO_TABLE);
    EXPECT_EQ(bp_SetGrphMode(&empty, 1), BP_ERR_NO_TABLE);
}

TEST_F(Directory, LanguageNameRunningPastItsTable)
{
    Section s = SmallSection();
    Bytes sec = s.Build();
    const U32 list = s.at[BP_TAB_LANGUAGES];
    Set32(sec, list, Get32(sec, list) - 3); // the last name loses its end
    Loaded l = Load(sec, 3, 0);
    SLONG out[40];
    // The shortened list length cuts off the last name's terminator, and listing the languages
    // reports the overrun.
    EXPECT_EQ(bp_GetSupportedLanguage(&l.t, out, 5, 40), BP_ERR_OVERRUN);
}

// The loaded section yields BP_NO_ITEM_MAP. After Pull, presence, language selection and a new
// read all report the removed card.
TEST_F(Directory, PresenceFollowsTheCard)
{
    Loaded l = Load(ChartFile(SmallSection().Build(), 0x300), 2, 0x300);
    EXPECT_EQ(bp_ChartPresence(&l.t, l.t.ChartId), BP_OK);
    EXPECT_EQ(bp_ItemToDataPresence(&l.t), BP_NO_ITEM_MAP);
    m_card.Pull();
    EXPECT_EQ(bp_ChartPresence(&l.t, l.t.ChartId), CH2_STATUS_CARD_REMOVED);
    EXPECT_EQ(bp_SetLanguage(&l.t, 1), CH2_STATUS_CARD_REMOVED);
    bp_SetBluePagesStatus(&l.t, 2, 0x300);
    EXPECT_EQ(bp_ReadBPTableAddr(&l.t, l.t.ChartId), CH2_STATUS_CARD_REMOVED);
}

} // namespace
