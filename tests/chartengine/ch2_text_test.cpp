// Languages and text blocks: the directory, the choice of language, the block
// index and its binary search, 8-bit and 16-bit texts cut to the caller's
// capacity, and cards that list too much or too little.
#include "chartengine/ch2_text.h"
#include "chartengine/feature_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using featfix::Bytes;
using featfix::Record;

constexpr SINT kChart = 4;

// A block covers numbers min to max, while entries holds only the texts it actually has, so there
// may be gaps.
struct Block {
    uint16_t min, max;
    std::vector<std::pair<uint16_t, std::string>> entries;
};

struct Lang {
    std::string code;
    // A value of 1 marks a language stored in 16-bit characters, as IT is below.
    uint8_t unicode;
    std::vector<Block> blocks;
};

// The body holds the min and max words, then for each entry its number, its length in bytes and
// the raw bytes. A 16-bit text of five characters therefore has length 10.
Bytes BlockBody(const Block& b)
{
    Bytes body;
    body.u16(b.min).u16(b.max);
    for (auto& [n, text] : b.entries) {
        body.u16(n).u16(text.size());
        for (char ch : text)
            body.u8((uint8_t)ch);
    }
    return body;
}

// A card: presence mark, language directory, end of the chain, then each
// language's chain of blocks ended by a type-0 record.
Bytes Card(const std::vector<Lang>& langs)
{
    Bytes f = memport::ChartStart();
    Bytes dir;
    std::vector<size_t> at;
    for (const Lang& l : langs) {
        // Each directory entry is two letters, the width flag and a four-byte address, which is
        // patched once the language's chain is placed.
        dir.u8(l.code[0]).u8(l.code[1]).u8(l.unicode);
        at.push_back(dir.size());
        dir.u32(0);
    }
    // The body starts after two type bytes and a one-byte length, or two length bytes above 255.
    // For EnIt's 14-byte directory that is f.size() + 3.
    size_t dirAt = f.size() + (dir.size() <= 255 ? 3 : 4);
    Record(f, CH2_RECORD_LANGUAGE_DIRECTORY, dir);
    // An end link follows the directory, so the language chains are reached only through their
    // directory addresses.
    f.u16(0x8000).u8(4).u32(0xFFFFFFFF);
    for (size_t i = 0; i < langs.size(); i++) {
        // The address is the current end of the file, which is where this language's first block
        // goes.
        f.put32(dirAt + at[i], f.size());
        for (const Block& b : langs[i].blocks)
            Record(f, CH2_RECORD_TEXT_BLOCK, BlockBody(b));
        featfix::End(f);
    }
    return f;
}

// Gives the little-endian 16-bit form of ASCII text, with each character followed by a zero byte.
std::string U16(const std::string& s)
{
    std::string out;
    for (char ch : s) {
        out += ch;
        out += '\0';
    }
    return out;
}

const std::string kAbc = "ABCDEFGHIJ";

std::vector<Lang> EnIt()
{
    // IT lacks text 12 and the block 30..40, which the fallback test relies on.
    return {
        {"EN", 0, {{9, 20, {{9, kAbc}, {12, "only in English"}}}, {30, 40, {{30, "Thirty"}}}}},
        {"IT", 1, {{9, 20, {{9, U16("Ciao!")}}}}},
    };
}

struct Res {
    std::unique_ptr<RESOURCECONTEXT2> r = std::make_unique<RESOURCECONTEXT2>();
    UINT32 count = 0;
    ERRORCODE loaded;

    // Each Res installs the port and replaces the card, so tests share no file. loaded and count
    // keep the result of the directory load.
    explicit Res(const Bytes& card)
    {
        memport::Install();
        memport::SetFile(kChart, card.b);
        *r = RESOURCECONTEXT2{};
        r->iChartDeviceId = kChart;
        loaded = ch2_LoadLanguageDirectory(kChart, r.get(), &count);
    }
    // Status and the bytes written; the buffer beyond them must stay as it was.
    std::pair<ERRORCODE, std::string> Text(UINT n, UINT16 capacity = 64)
    {
        char buf[80];
        // The 0x5A fill shows any byte written past the reported length.
        std::memset(buf, 0x5A, sizeof buf);
        UINT16 length = capacity;
        ERRORCODE e = ch2_GetResourceText(n, r.get(), buf, &length);
        for (size_t i = length; i < sizeof buf; i++) {
            // A low text number writes a single 0 at the start while reporting length 0, and that
            // byte is allowed.
            if (buf[i] != 0x5A && !(i == 0 && e == CH2_STATUS_TEXT_NUMBER_LOW)) {
                ADD_FAILURE() << "byte " << i << " written beyond the length " << length;
                break;
            }
        }
        return {e, std::string(buf, length)};
    }
};

TEST(Ch2Text, LanguageLettersMatchExactly)
{
    Res res(Card(EnIt()));
    ASSERT_EQ(res.loaded, CH2_STATUS_SUCCESS);
    EXPECT_EQ(res.count, 2u);
    // Letters compare case-sensitively, and a failed choice keeps the current language.
    EXPECT_EQ(ch2_SetLanguage("it", res.r.get()), CH2_STATUS_NO_LANGUAGE_TEXT);
    EXPECT_EQ(res.r->usCurrentlySelectedLanguage, 0);
    ASSERT_EQ(ch2_SetLanguage("IT", res.r.get()), CH2_STATUS_SUCCESS);
    EXPECT_EQ(res.r->usCurrentlySelectedLanguage, 1);
    // The table is loaded for the selected language, so the language must be selected first.
    ASSERT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_SUCCESS);
    EXPECT_EQ(res.Text(9), (std::pair<ERRORCODE, std::string>{CH2_STATUS_SUCCESS, U16("Ciao!")}));
    // GetLanguage writes the two letters with no terminator.
    char code[2];
    EXPECT_EQ(ch2_GetLanguage(code, res.r.get()), CH2_STATUS_SUCCESS);
    EXPECT_EQ(std::string(code, 2), "IT");
}

TEST(Ch2Text, TextsAreCutToTheCapacity)
{
    struct Case {
        const char* lang;
        UINT16 capacity;
        std::string text;
    } cases[] = {
        {"EN", 4, "ABCD"},
        {"EN", 10, kAbc},
        {"EN", 30, kAbc},
        {"EN", 0, ""},
        {"IT", 4, U16("Ci")},
        {"IT", 5, U16("Ci")}, // whole characters only, and the length says so
        {"IT", 1, ""},
        {"IT", 11, U16("Ciao!").substr(0, 10)},
    };
    // An 8-bit text is cut at the capacity byte. A 16-bit one also drops an odd last byte, so
    // capacity 5 gives four bytes and capacity 1 gives none.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.lang) + " " + std::to_string(k.capacity));
        Res res(Card(EnIt()));
        ASSERT_EQ(ch2_SetLanguage(k.lang, res.r.get()), CH2_STATUS_SUCCESS);
        ASSERT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_SUCCESS);
        EXPECT_EQ(res.Text(9, k.capacity), (std::pair<ERRORCODE, std::string>{CH2_STATUS_SUCCESS, k.text}));
    }
}

TEST(Ch2Text, LanguageChoiceOrder)
{
    struct Case {
        std::vector<std::string> card;
        const char* user;
        ERRORCODE status;
        UINT16 chosen;
    } cases[] = {
        {{"EN", "DE", "LL"}, "DE", CH2_STATUS_SUCCESS, 2},
        {{"EN", "DE"}, "DE", CH2_STATUS_SUCCESS, 1},
        {{"FR", "EN"}, "DE", CH2_STATUS_SUCCESS, 1},
        {{"FR", "en"}, "de", CH2_STATUS_NO_LANGUAGE_TEXT, 0},
    };
    // LL on the card wins over the user's DE, then the user's own code wins, then EN. With
    // lower-case codes nothing matches and the selection stays 0.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.user);
        std::vector<Lang> langs;
        for (const std::string& code : k.card)
            langs.push_back({code, 0, {}});
        Res res(Card(langs));
        EXPECT_EQ(ch2_SelectLanguage(res.r.get(), k.user), k.status);
        EXPECT_EQ(res.r->usCurrentlySelectedLanguage, k.chosen);
    }
}

TEST(Ch2Text, DirectoryKeepsItsFirstTenLanguages)
{
    std::vector<Lang> langs;
    for (int i = 0; i < 12; i++)
        langs.push_back({std::string("L") + (char)('A' + i), 0, {{9, 9, {{9, std::string(1, (char)('a' + i))}}}}});
    Bytes card = Card(langs);
    memport::Install();
    memport::SetFile(kChart, card.b);
    auto r = std::make_unique<RESOURCECONTEXT2>();
    *r = RESOURCECONTEXT2{};
    r->iChartDeviceId = kChart;
    // The value is unchanged after the load, so languages 11 and 12 are dropped without
    // overwriting it.
    r->sTextResourceTable.iNumOfEntries = 77; // lies right after the directory
    UINT32 count = 0;
    EXPECT_EQ(ch2_LoadLanguageDirectory(kChart, r.get(), &count), CH2_STATUS_SUCCESS);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(r->sLanguageDirectory.iNumOfLanguages, 10);
    EXPECT_EQ(r->sTextResourceTable.iNumOfEntries, 77);
    // LK, the eleventh, was dropped, while LJ, the tenth, is kept with its text "j".
    EXPECT_EQ(ch2_SetLanguage("LK", r.get()), CH2_STATUS_NO_LANGUAGE_TEXT);
    ASSERT_EQ(ch2_SetLanguage("LJ", r.get()), CH2_STATUS_SUCCESS);
    ASSERT_EQ(ch2_LoadTextResourceTable(r.get()), CH2_STATUS_SUCCESS);
    char buf[4];
    UINT16 length = sizeof buf;
    EXPECT_EQ(ch2_GetResourceText(9, r.get(), buf, &length), CH2_STATUS_SUCCESS);
    EXPECT_EQ(std::string(buf, length), "j");
}

TEST(Ch2Text, MissingTextFallsBackToTheFirstLanguage)
{
    Res res(Card(EnIt()));
    ASSERT_EQ(ch2_SetLanguage("IT", res.r.get()), CH2_STATUS_SUCCESS);
    ASSERT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_SUCCESS);
    // Text 12 is missing from the Italian block and comes from English.
    EXPECT_EQ(res.Text(12).second, "only in English");
    EXPECT_EQ(res.Text(30).second, "Thirty"); // beyond the Italian index
    // Text 13 lies inside 9..20 in both languages, but neither holds it, so it is not found and
    // the result is empty.
    EXPECT_EQ(res.Text(13), (std::pair<ERRORCODE, std::string>{CH2_STATUS_TEXT_NOT_FOUND, ""}));

    // The language a text comes from says its width: 8-bit from English, 16-bit Italian.
    const struct {
        UINT n;
        UINT16 from;
    } cases[] = {{9, 1}, {12, 0}, {30, 0}};
    for (const auto& c : cases) {
        char buf[64];
        UINT16 length = sizeof buf;
        UINT16 from = 99;
        EXPECT_EQ(ch2_GetResourceTextAndLanguage(c.n, res.r.get(), buf, &length, &from), CH2_STATUS_SUCCESS);
        EXPECT_EQ(from, c.from) << c.n;
    }
}

TEST(Ch2Text, NumbersBelowNineAreNoTexts)
{
    Res res(Card(EnIt()));
    ASSERT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_SUCCESS);
    for (UINT n = 0; n < 9; n++) {
        char buf[4] = {'x', 'x', 'x', 'x'};
        UINT16 length = 4;
        // Numbers 0 to 8 are refused with length 0 and a zero first byte.
        EXPECT_EQ(ch2_GetResourceText(n, res.r.get(), buf, &length), CH2_STATUS_TEXT_NUMBER_LOW) << n;
        EXPECT_EQ(length, 0);
        EXPECT_EQ(buf[0], 0);
    }
}

TEST(Ch2Text, NumberBetweenBlocksIsNotFoundWithoutReading)
{
    Block low{1, 100, {{50, "fifty"}}};
    Block high{200, 300, {{250, "two fifty"}}};
    Res res(Card({{"EN", 0, {low, high}}}));
    ASSERT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_SUCCESS);
    EXPECT_EQ(res.r->sTextResourceTable.iNumOfEntries, 2);
    memport::RemoveAtRead(-1); // resets the read count
    // 150 falls between the index's ranges 1..100 and 200..300, so it is answered from the index
    // with no read.
    EXPECT_EQ(res.Text(150).first, CH2_STATUS_TEXT_NOT_FOUND);
    EXPECT_EQ(memport::Reads(), 0);
    EXPECT_EQ(res.Text(250).second, "two fifty");
    EXPECT_EQ(res.Text(50).second, "fifty");
}

TEST(Ch2Text, BlockScanStopsAtItsRecordEnd)
{
    // Block 10..20 lacks 15. The record after it reads, taken as entries,
    // like "15, length 2": a scan past the block's end would return it.
    Bytes f = memport::ChartStart();
    Bytes dir;
    dir.u8('E').u8('N').u8(0).u32(0);
    // The directory body starts 3 bytes into its record, and the address follows the two letters
    // and the flag, 3 bytes more.
    size_t addrAt = f.size() + 3 + 3;
    Record(f, CH2_RECORD_LANGUAGE_DIRECTORY, dir);
    f.u16(0x8000).u8(4).u32(0xFFFFFFFF);
    f.put32(addrAt, f.size());
    Record(f, CH2_RECORD_TEXT_BLOCK, BlockBody({10, 20, {{10, "a"}}}));
    Record(f, 15, Bytes().u8(0).u8('Q'), 1, 0, false); // bytes 0F 00 02 00 51
    featfix::End(f);
    // The indexed lookup and the linear one must both stop at the end of the block's record.
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        Res res(f);
        if (indexed) {
            ASSERT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_SUCCESS);
        }
        EXPECT_EQ(res.Text(15).first, CH2_STATUS_TEXT_NOT_FOUND);
        EXPECT_EQ(res.Text(10).second, "a");
    }
}

TEST(Ch2Text, BlocksBeyondTheIndexAreSearchedFromTheFirstLeftOut)
{
    std::vector<Block> blocks;
    for (int i = 0; i < 5002; i++)
        blocks.push_back({(uint16_t)(9 + i), (uint16_t)(9 + i), {{(uint16_t)(9 + i), std::to_string(i)}}});
    Res res(Card({{"EN", 0, blocks}}));
    // The card has more blocks than the index holds, so the load reports the index full but keeps
    // the entries it has.
    EXPECT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_TEXT_INDEX_FULL);
    EXPECT_EQ(res.r->sTextResourceTable.iNumOfEntries, CH2_MAX_TEXT_BLOCKS);
    // Texts are found at both ends, including those in blocks the index could not hold.
    for (int i : {0, 1, 2500, 4999, 5000, 5001}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(res.Text(9 + i), (std::pair<ERRORCODE, std::string>{CH2_STATUS_SUCCESS, std::to_string(i)}));
    }
    // One past the last block is not found.
    EXPECT_EQ(res.Text(9 + 5002).first, CH2_STATUS_TEXT_NOT_FOUND);
}

TEST(Ch2Text, WithoutIndexTextsAreSearchedLinearly)
{
    Res res(Card(EnIt()));
    // Without a loaded table the chain is walked block by block. 31 is inside 30..40 but has no
    // entry.
    EXPECT_EQ(res.Text(30).second, "Thirty");
    EXPECT_EQ(res.Text(31).first, CH2_STATUS_TEXT_NOT_FOUND);
}

TEST(Ch2Text, DirectoryFaults)
{
    {
        SCOPED_TRACE("no presence mark");
        Bytes f;
        f.zeros(16);
        Res res(f);
        // Without the presence mark the load fails and reports no languages.
        EXPECT_EQ(res.loaded, CH2_STATUS_NO_CHART_IMAGE);
        EXPECT_EQ(res.count, 0u);
    }
    {
        SCOPED_TRACE("no directory");
        Bytes f = memport::ChartStart();
        f.u16(0x8000).u8(4).u32(0xFFFFFFFF);
        Res res(f);
        EXPECT_EQ(res.loaded, CH2_STATUS_NO_LANGUAGE_DIRECTORY);
        EXPECT_EQ(res.count, 0u);
        // With no languages, even selection 0 lies beyond the directory.
        EXPECT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_LANGUAGE_BEYOND);
    }
    {
        SCOPED_TRACE("selection beyond the directory");
        Res res(Card(EnIt()));
        // Selection 2 is set with only two languages. The entry count stays 3, so the load refuses
        // before touching the table.
        res.r->usCurrentlySelectedLanguage = 2;
        res.r->sTextResourceTable.iNumOfEntries = 3;
        EXPECT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_LANGUAGE_BEYOND);
        EXPECT_EQ(res.r->sTextResourceTable.iNumOfEntries, 3);
    }
}

TEST(Ch2Text, CardRemovedDuringALookup)
{
    Res res(Card(EnIt()));
    ASSERT_EQ(ch2_LoadTextResourceTable(res.r.get()), CH2_STATUS_SUCCESS);
    // The second read of the lookup fails, and its status is what the lookup returns.
    memport::RemoveAtRead(2);
    char buf[8];
    UINT16 length = sizeof buf;
    EXPECT_EQ(ch2_GetResourceText(9, res.r.get(), buf, &length), CH2_STATUS_CARD_REMOVED);
}

} // namespace
