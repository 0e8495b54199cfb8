// Feature definitions parsed from their block, and the dictionary and feature
// table read from their bytes.
#include <gtest/gtest.h>

#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_definition_block.h"
#include "basemap/zuz_feature_table.h"
#include "zuz_data_support.h"

using namespace Quillon;
using namespace zuzdata;

namespace {

// One attribute entry as Definition writes it: its dictionary name index, the whole 16-bit flags
// word and the value's byte size. Definition adds a zero byte after the size, so each entry takes
// 8 bytes.
struct Attr {
    UInt32 name;
    UInt16 flags;
    byte size;
};

// Builds one definition as the block holds it: a 32-byte head, then 8 bytes per attribute. The
// second head field counts the attribute bytes. extraAttributesSize adds to that count without
// writing any bytes, so a caller can declare more than is present or append the bytes itself.
Bytes Definition(Int32 type, UInt32 name, const std::vector<Attr>& attrs, int extraAttributesSize = 0)
{
    Bytes b;
    // 32 equals the length of the head written here: 2+2+4+4+4+4+4+4+4 bytes.
    Put<UInt16>(&b, 32);
    Put<UInt16>(&b, static_cast<UInt16>(attrs.size() * 8 + static_cast<size_t>(extraAttributesSize)));
    Put<UInt32>(&b, name);
    Put<UInt32>(&b, 0);
    Put<float>(&b, 1.0f);
    Put<Int32>(&b, type);
    // After the type come the point, line and area definition indices 1, 2 and 3, which
    // HeadsAttributesAndValueOffsets reads back.
    Put<Int32>(&b, 1);
    Put<Int32>(&b, 2);
    Put<Int32>(&b, 3);
    for (const Attr& a : attrs) {
        Put<UInt32>(&b, a.name);
        Put<UInt16>(&b, a.flags);
        b.push_back(a.size);
        b.push_back(0);
    }
    return b;
}

// Wraps data as a feature-definitions block and returns what parseBlock makes of it, one shared
// pointer per definition.
std::vector<std::shared_ptr<ZuzFeatureDefinition>> Parse(const Bytes& data)
{
    return BlockFrom<ZuzFeatureDefinitionBlock>(ZuzBlockId_FeatureDefinitions, data)->parseBlock();
}

TEST(ZuzFeatureDefinitions, HeadsAttributesAndValueOffsets)
{
    Bytes data = Definition(3, 40, {});
    // Sizes 4, 8 and 4. Value offsets are running sums of the sizes before each attribute (0, 4,
    // 4+8 = 12), and the record size is 12+4 = 16.
    Append(&data, Definition(0, 41, {{1, ZuzAttributeFlag_Integer, 4}, {2, ZuzAttributeFlag_Double, 8},
                                     {3, ZuzAttributeFlag_Single, 4}}));
    auto defs = Parse(data);
    ASSERT_EQ(defs.size(), 2u);
    // No attributes: every role -1, the next definition 32 bytes on.
    EXPECT_EQ(defs[0]->FeatureType, 3);
    EXPECT_EQ(defs[0]->NameIndex, 40u);
    EXPECT_TRUE(defs[0]->attributeDefinitions.empty());
    for (int role : {defs[0]->ColorAttributeIndex, defs[0]->PointAttributeIndex, defs[0]->LineAttributeIndex,
                     defs[0]->AreaAttributeIndex, defs[0]->TextAttributeIndex, defs[0]->DepthAttributeIndex,
                     defs[0]->LabelAttributeIndex})
        EXPECT_EQ(role, -1);
    EXPECT_EQ(defs[1]->NameIndex, 41u);
    EXPECT_EQ(defs[1]->PointDefinitionIndex, 1);
    EXPECT_EQ(defs[1]->LineDefinitionIndex, 2);
    EXPECT_EQ(defs[1]->AreaDefinitionIndex, 3);
    ASSERT_EQ(defs[1]->attributeDefinitions.size(), 3u);
    EXPECT_EQ(defs[1]->attributeDefinitions[0].ValueOffset(), 0);
    EXPECT_EQ(defs[1]->attributeDefinitions[1].ValueOffset(), 4);
    EXPECT_EQ(defs[1]->attributeDefinitions[2].ValueOffset(), 12);
    EXPECT_EQ(defs[1]->attributeDefinitions[2].NameIndex(), 3u);
    EXPECT_EQ(defs[1]->RecordSize(), 16);
}

TEST(ZuzFeatureDefinitions, RolesFromTheWholeFlagsAndTheLaterOneWins)
{
    // Ten attributes, each given a role by its full flags word. Indices 0 and 7 both carry 0x0604,
    // and the depth role goes to 7, the later one. Index 8 holds no role checked here.
    auto defs = Parse(Definition(0, 1, {{1, 0x0604, 4}, {2, 0x0102, 4}, {3, 0x0202, 4}, {4, 0x0302, 4},
                                        {5, 0x0402, 4}, {6, 0x0502, 4}, {7, 0x0C01, 4}, {8, 0x0604, 4},
                                        {9, 0x0D02, 4}, {10, 0x0C02, 4}}));
    ASSERT_EQ(defs.size(), 1u);
    const ZuzFeatureDefinition& d = *defs[0];
    EXPECT_EQ(d.DepthAttributeIndex, 7);
    EXPECT_EQ(d.ColorAttributeIndex, 1);
    EXPECT_EQ(d.PointAttributeIndex, 2);
    EXPECT_EQ(d.LineAttributeIndex, 3);
    EXPECT_EQ(d.AreaAttributeIndex, 4);
    EXPECT_EQ(d.TextAttributeIndex, 5);
    EXPECT_EQ(d.LabelAttributeIndex, 6); // 0x0C02 is no label: the value type differs
}

TEST(ZuzFeatureDefinitions, DamagedLayoutsStayInsideTheBlock)
{
    struct Case {
        const char* what;
        Bytes data;
        size_t definitions;
        std::vector<size_t> attributes;
    };
    // The declared attribute bytes are 8 + 4 = 12. The four appended zero bytes make the real
    // length match, so the second definition is found 32 + 12 bytes on, and only the one whole
    // attribute is kept.
    Bytes odd = Definition(0, 1, {{1, 0x0604, 4}}, 4);
    odd.insert(odd.end(), 4, 0); // the 4 bytes the size counts
    Append(&odd, Definition(0, 2, {{1, 0x0002, 4}}));
    Bytes pastEnd = Definition(0, 1, {{1, 0x0002, 4}});
    // The second definition declares 8 + 800 attribute bytes, but only 8 follow. Its one present
    // attribute is still read.
    Append(&pastEnd, Definition(0, 2, {{1, 0x0002, 4}}, 800));
    Bytes shortHead = Definition(0, 1, {});
    // 20 trailing bytes are fewer than a 32-byte head, so only the first definition comes back.
    shortHead.insert(shortHead.end(), 20, 0);
    Bytes halfAttribute = Definition(0, 1, {{1, 0x0002, 4}, {2, 0x0002, 4}});
    // Cutting the last 4 bytes leaves the second attribute half present, so only the first is
    // kept.
    halfAttribute.resize(halfAttribute.size() - 4);
    Case cases[] = {
        {"attributes size not a multiple of 8", odd, 2, {1, 1}},
        {"attributes past the block", pastEnd, 2, {1, 1}},
        {"a head cut short", shortHead, 1, {0}},
        {"an attribute cut short", halfAttribute, 1, {1}},
        {"nothing", Bytes(), 0, {}},
    };
    // Each case checks both the count of definitions and the attributes of each, so a parse that
    // drops or adds entries shows.
    for (const Case& c : cases) {
        auto defs = Parse(c.data);
        ASSERT_EQ(defs.size(), c.definitions) << c.what;
        for (size_t i = 0; i < defs.size(); i++)
            EXPECT_EQ(defs[i]->attributeDefinitions.size(), c.attributes[i]) << c.what << " " << i;
    }
}

TEST(ZuzFeatureDefinitions, ValueSizesThatDoNotSuitTheTypeGiveNoRoleAndNoValue)
{
    // Sizes 0, 16, 8 and 4 for the first four attributes. The first three get no role, yet their
    // sizes still count toward later offsets: attribute 3 starts at 0 + 16 + 8 = 24.
    auto defs = Parse(Definition(0, 1, {{1, 0x0604, 0}, {2, 0x0102, 16}, {3, 0x0C01, 8}, {4, 0x0502, 4},
                                        {5, 0x0000, 3}}));
    ASSERT_EQ(defs.size(), 1u);
    const ZuzFeatureDefinition& d = *defs[0];
    ASSERT_EQ(d.attributeDefinitions.size(), 5u); // kept, so later indices keep their meaning
    EXPECT_EQ(d.DepthAttributeIndex, -1);
    EXPECT_EQ(d.ColorAttributeIndex, -1);
    EXPECT_EQ(d.LabelAttributeIndex, -1);
    EXPECT_EQ(d.TextAttributeIndex, 3);
    EXPECT_EQ(d.attributeDefinitions[3].ValueOffset(), 24);
    EXPECT_TRUE(d.attributeDefinitions[4].SizeValid()); // no type: any size up to 8

    // A zeroed record long enough for every offset here, so a refusal can come only from a size,
    // type or record length.
    const byte record[64] = {};
    float f;
    Int32 i;
    EXPECT_FALSE(d.attributeDefinitions[0].ValueToSingle(record, sizeof record, &f));
    EXPECT_FALSE(d.attributeDefinitions[1].ValueToInt32(record, sizeof record, &i));
    EXPECT_TRUE(d.attributeDefinitions[3].ValueToInt32(record, sizeof record, &i));
    EXPECT_FALSE(d.attributeDefinitions[3].ValueToInt32(record, 26, &i)); // the value runs past the record
}

// --- dictionary and feature table read by position from a file ---

class ZuzDictionaryFile : public ::testing::Test {
protected:
    // Writes 5 padding bytes, then the dictionary data; returns its size.
    Int64 Write(Int32 count, const std::vector<Int32>& offsets, const std::string& strings, UInt16 language = 1)
    {
        // The five 0xEE bytes put the block at offset 5 in the file, so Open must honour the
        // offset it is given. They are left out of the returned size.
        Bytes b(5, 0xEE);
        // Header: 16 zero bytes, the entry count, a zero UInt16, the language and 8 zero bytes, 32
        // bytes in all before the offset table.
        b.insert(b.end(), 16, 0);
        Put(&b, count);
        Put<UInt16>(&b, 0);
        Put<UInt16>(&b, language);
        Put<UInt64>(&b, 0);
        // Offsets are written as given. The well-formed calls pass one more than the count, and
        // entry i spans offsets i to i+1 within the strings.
        for (Int32 o : offsets)
            Put(&b, o);
        b.insert(b.end(), strings.begin(), strings.end());
        // Each call replaces file with a new temporary file. A test that writes twice closes the
        // previous one itself, and TearDown closes the last.
        file = std::tmpfile();
        std::fwrite(b.data(), 1, b.size(), file);
        std::fflush(file);
        return static_cast<Int64>(b.size()) - 5;
    }
    void TearDown() override
    {
        if (file)
            std::fclose(file);
    }
    FILE* file = nullptr;
};

TEST_F(ZuzDictionaryFile, StringsByIndexAndEntriesOutsideTheData)
{
    // Entries: "ab", "", "cde", two ending before they start, one before the data, one past it.
    Int64 size = Write(7, {0, 2, 2, 5, 4, -1, 3, 90}, "abcdeXYZ");
    ZuzDictionary dict;
    ASSERT_TRUE(dict.Open(fileno(file), 5, size).ok());
    EXPECT_EQ(dict.Count(), 7);
    EXPECT_EQ(dict.GetLanguage(), 1);
    // Index 7 equals the count and 0xFFFFFFFF is the largest UInt32. Both are refused, like the
    // bad spans.
    struct Case {
        UInt32 index;
        bool ok;
        const char* text;
    } cases[] = {
        {0, true, "ab"}, {1, true, ""}, {2, true, "cde"}, {3, false, nullptr}, {4, false, nullptr},
        {5, false, nullptr}, {6, false, nullptr}, {7, false, nullptr}, {0xFFFFFFFF, false, nullptr},
    };
    for (const Case& c : cases) {
        std::string s = "unchanged";
        ZuzStatus st = dict.AtIndex(c.index, &s);
        EXPECT_EQ(st.ok(), c.ok) << c.index;
        if (c.ok) {
            EXPECT_EQ(s, c.text) << c.index;
        }
    }
    std::string s;
    EXPECT_STREQ(dict.AtIndex(7, &s).what(), "dictionary index 7 out of range");

    // A copy reads through a descriptor of its own.
    ZuzDictionary copy(dict);
    ASSERT_TRUE(copy.AtIndex(2, &s).ok());
    EXPECT_EQ(s, "cde");
}

TEST_F(ZuzDictionaryFile, TablesThatDoNotFitTheBlockAreRefused)
{
    struct Case {
        const char* what;
        Int32 count;
    } cases[] = {{"count past the block", 1000}, {"negative count", -3}, {"count overflowing 32 bits", 0x7FFFFFFF}};
    for (const Case& c : cases) {
        Int64 size = Write(c.count, {0, 2}, "ab");
        ZuzDictionary dict;
        EXPECT_FALSE(dict.Open(fileno(file), 5, size).ok()) << c.what;
        std::string s;
        // A refused Open leaves nothing readable.
        EXPECT_FALSE(dict.AtIndex(0, &s).ok()) << c.what;
        // Closed and nulled here so that neither the next Write nor TearDown closes this file a
        // second time.
        std::fclose(file);
        file = nullptr;
    }
    Write(1, {0, 2}, "ab");
    ZuzDictionary dict;
    // Offset 500 lies past the end of the bytes just written, so the header cannot be read.
    EXPECT_STREQ(dict.Open(fileno(file), 500, 10).what(), "can't read dictionary header");
}

TEST_F(ZuzDictionaryFile, SizesBeyondTheFileAndOverlongEntriesAreRefused)
{
    // A block that claims far more data than the file holds: refused at once,
    // before any entry could size a buffer from it.
    Int64 size = Write(1, {0, 1000000000}, "ab");
    ZuzDictionary dict;
    EXPECT_STREQ(dict.Open(fileno(file), 5, 1000000100).what(), "dictionary block beyond the file");
    // One byte past the file is refused as well, so the check is exact.
    EXPECT_STREQ(dict.Open(fileno(file), 5, size + 1).what(), "dictionary block beyond the file");
    std::string s;
    EXPECT_FALSE(dict.AtIndex(0, &s).ok());
    // The next Write replaces file, and TearDown closes that one.
    std::fclose(file);

    // Entries really in the file, one of them far longer than any name.
    const Int32 longEnd = 10 + 70000;
    // Entry 0 spans 0 to 10, ten 'x'. Entry 1 spans 10 to 70010, 70000 bytes that really lie in
    // the file, and is refused for its length alone.
    size = Write(2, {0, 10, longEnd}, std::string(static_cast<size_t>(longEnd), 'x'));
    ASSERT_TRUE(dict.Open(fileno(file), 5, size).ok());
    ASSERT_TRUE(dict.AtIndex(0, &s).ok());
    EXPECT_EQ(s, "xxxxxxxxxx");
    EXPECT_STREQ(dict.AtIndex(1, &s).what(), "dictionary entry 1 too long");
}

TEST(ZuzFeatureTableFile, IdsBeyondTheTableAreRefused)
{
    Bytes b;
    for (UInt32 v : {1u, 10u, 2u, 20u, 3u})
        Put(&b, v); // two records and a half
    FILE* f = std::tmpfile();
    std::fwrite(b.data(), 1, b.size(), f);
    std::fflush(f);
    ZuzFeatureTable table;
    ASSERT_TRUE(table.Open(fileno(f), 0, static_cast<Int64>(b.size())).ok());
    EXPECT_EQ(table.Count(), 2u);
    ZuzFeature feature;
    ASSERT_TRUE(table.AtIndex(1, &feature).ok());
    EXPECT_EQ(feature.VectorSourceIndex, 2u);
    EXPECT_EQ(feature.AttributeOffset, 20u);
    EXPECT_STREQ(table.AtIndex(2, &feature).what(), "feature id 2 beyond the feature table");
    EXPECT_FALSE(table.AtIndex(0xFFFFFFFF, &feature).ok());
    std::fclose(f);
}

} // namespace
