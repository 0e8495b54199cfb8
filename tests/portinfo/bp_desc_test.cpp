/*
 * Builds on SmallSection a section with two languages, a linked-file-name table, an XF2
 * photo-group table, field tables 256 and 257 and their description tables, then checks the
 * readers in bp_desc against it. Each test starts from a fresh card loaded through Load, which
 * selects language 7 and the generic site qualifier. Calls that page through a list take a first
 * flag, 1 to start and 0 to go on. They return BP_LIST_FULL while more remain, BP_OK on the last
 * page and BP_PAST_END after it. Names come back in the selected language, while lookups by name
 * compare in language 1.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "portinfo/bp_chart.h"
#include "portinfo/bp_desc.h"
#include "portinfo/bp_read.h"
#include "portinfo/bp_sample.h"

using namespace bp_test;

namespace {

// Token numbers count each language's strings from 1, so T_TEL (6) is "Tel." in English and
// "Telefono" in Italian.
enum : uint16_t { XF2_ITEM = 10, FILE_ITEM = 11, TABLE256_ITEM = 12, TABLE257_ITEM = 13 };
enum : uint16_t { T_TEL = 6, T_DEPTH = 7, T_RED = 8, T_GREEN = 9, T_BERTHS = 10, T_KIND = 11 };

// Length-prefixed string with a one-byte count, so a string of 200 characters still fits.
Bytes Text(const std::string& s)
{
    Bytes b = {(uint8_t)s.size()};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Little-endian writers: W32 writes its low half first, so W32(0x00010002) gives 02 00 01 00.
Bytes W16(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8)}; }
Bytes W32(uint32_t v) { return W16(v & 0xFFFF) + W16(v >> 16); }

// n entries, each with ids running from firstId to firstId + n - 1; Group(215, 12, 1000) gives ids
// 1000 to 1011.
Xf2Group Group(uint16_t code, int n, uint32_t firstId)
{
    Xf2Group g{code, {}};
    for (int i = 0; i < n; i++)
        g.entries.push_back({1, firstId + i});
    return g;
}

// Site codes count from 1, so sites[0] is site 1. Its two file items lead to "alpha.pbp" and
// "alpha2.jpg". Site 3 reads table 256, and sites 1 and 4 read table 257 at different places.
Section Described()
{
    Section s = SmallSection();
    s.languages = {{1, "English", {"Services", "Fuel", "Diesel", "Water", "Repairs", "Tel.", "Depth", "Red", "Green",
                                   "Berths", "Kind"}},
                   {7, "Italiano", {"Servizi", "Carburante", "Gasolio", "Acqua", "Riparazioni", "Telefono",
                                    "Profondita", "Rosso", "Verde", "Posti", "Tipo"}}};
    s.sites[0].items = {{FILE_ITEM, 12}, {FILE_ITEM, 16}, {XF2_ITEM, 12}, {TABLE257_ITEM, 12}};
    s.sites[1].items = {{XF2_ITEM, 16}};
    s.sites[2].items = {{TABLE256_ITEM, 12}};
    s.sites[3].items = {{TABLE257_ITEM, 20}};
    s.sites[4].items = {{FILE_ITEM, 20}};
    s.itemMap = {{BP_TAB_XF2, XF2_ITEM},
                 {BP_TAB_EXTERNAL_FILES, FILE_ITEM},
                 {256, TABLE256_ITEM},
                 {257, TABLE257_ITEM}};
    // In these fields, the first number picks how the value is read, as the expected results in
    // EveryValueEncoding trace it. Kind 0 is a choice among the token list, 1 is text, 2 is a
    // number and 4 is an id, while kind 3 is refused. The encodings 0x21, 0x43 and 0x62 carry
    // scale bits: 64 / 0x20 gives 2.0, -128 / 0x40 gives -2.0 and 96 / 0x60 gives 1.0.
    const std::vector<Field> encodings = {
        {0, 0, T_KIND, {T_RED, T_GREEN}}, {1, 0, T_DEPTH, {}},    {1, 6, T_DEPTH, {}},  {1, 1, T_DEPTH, {}},
        {1, 1, T_DEPTH, {}},              {1, 1, T_DEPTH, {}},    {2, 1, T_DEPTH, {}},  {2, 2, T_DEPTH, {}},
        {2, 3, T_DEPTH, {}},              {2, 3, T_DEPTH, {}},    {2, 4, T_DEPTH, {}},  {2, 0x21, T_DEPTH, {}},
        {2, 0x43, T_DEPTH, {}},           {2, 0x62, T_DEPTH, {}}, {4, 1, T_DEPTH, {}},  {4, 2, T_DEPTH, {}},
        {0, 0, T_KIND, {T_RED, T_GREEN}}, {3, 0, T_DEPTH, {}},
    };
    // Encodings from 128 up are counted lists: a count byte, then that many elements. In delta,
    // the elements are one, two and four bytes wide. Only then come the phone text and the berth
    // count.
    const std::vector<Field> contact = {{0, 128, T_RED, {}}, {2, 129, T_GREEN, {}}, {2, 130, T_GREEN, {}},
                                        {4, 131, T_GREEN, {}}, {4, 132, T_GREEN, {}}, {1, 0, T_TEL, {}},
                                        {2, 1, T_BERTHS, {}}};
    const Bytes all = Bytes{2} + Text("abc") + Text(std::string(200, 'x')) + W16(T_RED) + W16(0xFFFF) + W16(0xFFFE) +
                      W16(500) + W32(0xFFFFFFFE) + W16(0xFFFB) + W16(0x7FFF) + W32((uint32_t)-7) + W16(64) +
                      W16((uint16_t)-128) + W32(96) + W16(77) + W32(0xFFFFFFFF) + Bytes{0};
    // Five empty lists, so the phone number and berths are reached at once.
    const Bytes alpha = Bytes{0} + Bytes{0} + Bytes{0} + Bytes{0} + Bytes{0} + Text("+39 010 1") + W16(40);
    const Bytes delta = Bytes{2, 1, 2} + Bytes{1} + W16(5) + Bytes{2} + W32(1) + W32(2) + Bytes{1} + W16(3) + Bytes{0} +
                        Text("+39 010 4") + W16(12);
    s.extra = {FileNameTable({"alpha.pbp", "alpha2.jpg", std::string(130, 'y')}),
               Xf2Table({{Group(215, 12, 1000)}, {Group(7, 3, 2000), Group(215, 20, 3000)}}),
               FieldTable({{256, encodings}, {257, contact}}),
               DescriptionTable(256, {all}),
               DescriptionTable(257, {alpha, delta})};
    return s;
}

class Description : public ::testing::Test {
protected:
    void SetUp() override { Load(Described().Build()); }
    // The counter gives each load its own file name, D0.BP2, D1.BP2 and so on.
    void Load(const Bytes& sec)
    {
        bp_ResetBPTable(&m_t);
        bp_SetBluePagesStatus(&m_t, 3, 0);
        ASSERT_EQ(bp_ReadBPTableAddr(&m_t, m_card.Open(sec, "D" + std::to_string(m_n++) + ".BP2")), BP_OK);
        ASSERT_EQ(bp_SetLanguage(&m_t, 7), BP_OK);
        m_t.SiteQual = GENERIC_SITE;
    }
    CardFile m_card;
    BPTABLE m_t;
    int m_n = 0;
};

TEST_F(Description, LinkedFileNames)
{
    EXTERNALFILENAME_INFO info;
    // With byOffset 1, names are read from site 1's file items in turn. Site 2 has no file item,
    // and site 5's item leads to the 130-character name, which has no terminator within the name's
    // room.
    EXPECT_EQ(bp_GetExternFileName(&m_t, 1, 1, &info), BP_LIST_FULL);
    EXPECT_STREQ(info.ExtFileName, "alpha.pbp");
    EXPECT_EQ(bp_GetExternFileName(&m_t, 1, 0, &info), BP_OK);
    EXPECT_STREQ(info.ExtFileName, "alpha2.jpg");
    EXPECT_EQ(bp_GetExternFileName(&m_t, 1, 0, &info), BP_PAST_END);
    EXPECT_STREQ(info.ExtFileName, "");
    EXPECT_EQ(bp_GetExternFileName(&m_t, 2, 1, &info), BP_NO_SERVICES);
    EXPECT_STREQ(info.ExtFileName, "");
    EXPECT_EQ(bp_GetExternFileName(&m_t, 5, 1, &info), BP_ERR_UNTERMINATED_NAME);

    char name[BP_NAME_BYTES];
    const struct {
        UINT32 at;
        SINT byOffset;
        ERRORCODE e;
        const char* name;
    } cases[] = {{2, 0, BP_OK, "alpha2.jpg"}, {16, 1, BP_OK, "alpha2.jpg"}, {0, 0, BP_ERR_OUTSIDE_TABLE, ""},
                 {4, 0, BP_ERR_OUTSIDE_TABLE, ""}, {3, 0, BP_ERR_UNTERMINATED_NAME, ""}, {9999, 1, BP_ERR_OVERRUN, ""},
                 {8, 1, BP_ERR_OVERRUN, ""}};
    // With byOffset 0, at is a 1-based index, so 1 to 3 are the three names while 0 and 4 fall
    // outside the table. With byOffset 1, at is a byte position in the table, and 16 lands on
    // "alpha2.jpg".
    for (const auto& c : cases) {
        EXPECT_EQ(bp_GetExtFileName(&m_t, c.at, name, c.byOffset), c.e) << c.at;
        EXPECT_STREQ(name, c.name) << c.at;
    }
}

// The information screen's calls: a port with more names or photo entries
// after the first still has the first.
TEST_F(Description, PilotBookNameAndPhotoIdAreTheFirstOfAList)
{
    const struct {
        S32 code;
        U32 nameStatus;
        const char* name;
        U32 idStatus;
        U32 id;
    } cases[] = {
        {1, BP_STATUS_OK, "alpha.pbp", BP_STATUS_OK, 1000}, // two names; twelve photo entries
        {2, BP_NO_SERVICES, "", BP_STATUS_OK, 3000},        // twenty photo entries behind another group
        {3, BP_NO_SERVICES, "", BP_NOT_LISTED, 0},
    };
    // The photo id is the first entry of group 215, even behind another group. Site 2 has no file
    // item, so it has no pilot-book name; site 3 has neither.
    for (const auto& c : cases) {
        char name[BP_NAME_BYTES] = "x";
        U32 id = 0;
        EXPECT_EQ(BP_CHART_u32GetPilotBookName(&m_t, c.code, name, sizeof name), c.nameStatus) << c.code;
        if (c.nameStatus == BP_STATUS_OK) {
            EXPECT_STREQ(name, c.name) << c.code;
        }
        EXPECT_EQ(BP_CHART_u32GetPhotoObjectId(&m_t, c.code, &id), c.idStatus) << c.code;
        EXPECT_EQ(id, c.id) << c.code;
    }
}

// Collects only the entries filled by the latest call.
std::vector<UINT32> Ids(const SERVICEDATA_INFO& i)
{
    std::vector<UINT32> v;
    for (UINT32 k = 0; k < i.ServiceData.uNoOfEntites; k++)
        v.push_back(i.ServiceData.XF2Data[k].UniqueID);
    return v;
}

// Pages hold ten entries: site 1's twelve come as 10 then 2.
TEST_F(Description, Xf2TenPerCall)
{
    SERVICEDATA_INFO info;
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 1, 215, 1, &info), BP_LIST_FULL);
    EXPECT_EQ(info.ServiceData.uNoOfEntites, 10u);
    EXPECT_STREQ(info.ServiceData.XF2Data[0].FileName, "alpha.pbp");
    EXPECT_EQ(info.ServiceData.XF2Data[0].S57Code, 215);
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 1, 215, 0, &info), BP_OK);
    EXPECT_EQ(Ids(info), (std::vector<UINT32>{1010, 1011}));
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 1, 215, 0, &info), BP_PAST_END);

    std::vector<UINT32> all;
    const ERRORCODE want[] = {BP_LIST_FULL, BP_LIST_FULL, BP_OK, BP_PAST_END};
    // Code 0 takes every group: site 2's 3 + 20 entries come back as 10, 10 and 3, with group 7's
    // ids 2000 to 2002 ahead of group 215's.
    for (int call = 0; call < 4; call++) {
        EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 2, 0, call == 0 ? 1 : 0, &info), want[call]) << call;
        const auto ids = Ids(info);
        all.insert(all.end(), ids.begin(), ids.end());
    }
    ASSERT_EQ(all.size(), 23u);
    EXPECT_EQ(all[2], 2002u);
    EXPECT_EQ(all[3], 3000u);
    EXPECT_EQ(all[22], 3019u);
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 2, 99, 1, &info), BP_NO_DATA);
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 3, 215, 1, &info), BP_NOT_LISTED);
}

// A group count running past the site's section: the entries stop at its end.
TEST_F(Description, Xf2CountsStopAtTheSectionEnd)
{
    Section s = Described();
    Bytes sec = s.Build();
    const U32 t = s.at[BP_TAB_XF2];
    // Follows the offset stored 12 bytes into the XF2 table and writes 200 there, more than the 12
    // entries the site has. The walk below still yields exactly those 12.
    Set32(sec, t + Get32(sec, t + 12), 200);
    Load(sec);
    SERVICEDATA_INFO info;
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 1, 215, 1, &info), BP_LIST_FULL);
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 1, 215, 0, &info), BP_OK);
    EXPECT_EQ(Ids(info), (std::vector<UINT32>{1010, 1011}));
    EXPECT_EQ(bp_GetXF2ServiceData(&m_t, 1, 215, 0, &info), BP_PAST_END);
}

TEST_F(Description, EveryValueEncoding)
{
    struct Want {
        ERRORCODE e;
        ATTRIBUTETYPE type;
        const char* text; // for strings
        double number;    // for numbers
    };
    const std::string x127(127, 'x');
    const Want want[] = {
        {BP_LIST_FULL, ATTRIB_STRING, "Verde", 0},         // choice 2 in the selected language
        {BP_LIST_FULL, ATTRIB_STRING, "abc", 0},
        {BP_LIST_FULL, ATTRIB_STRING, x127.c_str(), 0},    // 200 bytes: the first 127 kept
        {BP_LIST_FULL, ATTRIB_STRING, "Rosso", 0},
        {BP_NOT_LISTED, ATTRIB_STRING, "", 0},
        {BP_NOT_APPLICABLE, ATTRIB_STRING, "", 0},
        {BP_LIST_FULL, ATTRIB_UNSIGNED, nullptr, 500},
        {BP_NOT_APPLICABLE, ATTRIB_UNSIGNED, nullptr, 0xFFFFFFFE},
        {BP_LIST_FULL, ATTRIB_INTEGER, nullptr, -5},
        {BP_NOT_LISTED, ATTRIB_INTEGER, nullptr, 0x7FFF},
        {BP_LIST_FULL, ATTRIB_INTEGER, nullptr, -7},
        {BP_LIST_FULL, ATTRIB_FLOAT, nullptr, 2.0},        // divided by the scale bits' value
        {BP_LIST_FULL, ATTRIB_FLOAT, nullptr, -2.0},
        {BP_LIST_FULL, ATTRIB_FLOAT, nullptr, 1.0},
        {BP_LIST_FULL, ATTRIB_IDNUMBER, nullptr, 77},
        {BP_NOT_LISTED, ATTRIB_IDNUMBER, nullptr, 0xFFFFFFFF},
        {BP_ERR_OUTSIDE_TABLE, ATTRIB_STRING, nullptr, 0}, // choice 0
        {BP_ERR_BAD_FIELD, ATTRIB_STRING, nullptr, 0},     // value type 3
    };
    // The walk state carries over from call to call; only the first call passes the first flag.
    BP_FIELD_WALK w;
    int i = 0;
    for (const Want& f : want) {
        SCOPED_TRACE(i);
        // Resets the type before each call, so a type left over from the previous field cannot
        // satisfy the check.
        w.Data.AttributeType = ATTRIB_SCHAR;
        const ERRORCODE e = bp_GetOtherData(&m_t, 3, i++ == 0, &w);
        EXPECT_EQ(e, f.e);
        // BP_NOT_LISTED and BP_NOT_APPLICABLE are not errors here; the raw value is still filled
        // in and checked.
        if (BP_bIsError(e))
            continue;
        EXPECT_EQ(w.Data.AttributeType, f.type);
        EXPECT_EQ(w.Data.NoOfAttributeValues, 1);
        // Only the choice field is named with the Kind token; every other field uses Depth.
        EXPECT_STREQ(w.Data.AttributeName, f.text && strcmp(f.text, "Verde") == 0 ? "Tipo" : "Profondita");
        if (f.type == ATTRIB_STRING)
            EXPECT_STREQ(w.Data.AttribValue.String, f.text);
        else if (f.type == ATTRIB_FLOAT)
            EXPECT_EQ(w.Data.AttribValue.Float, f.number);
        else if (f.type == ATTRIB_INTEGER)
            EXPECT_EQ(w.Data.AttribValue.SignedInteger, (SLONG)f.number);
        else
            EXPECT_EQ(w.Data.AttribValue.UnSignedInteger, (UINT32)f.number);
    }
}

TEST_F(Description, FieldWalkEndsAfterTheLastSection)
{
    BP_FIELD_WALK w;
    // Site 1's first field in table 257 is a counted list, which this walk does not read.
    EXPECT_EQ(bp_GetOtherData(&m_t, 1, 1, &w), BP_ERR_BAD_FIELD); // counted lists are only stepped over
    EXPECT_EQ(bp_GetOtherData(&m_t, 2, 1, &w), BP_PAST_END);
}

TEST_F(Description, NamedFieldInALaterTable)
{
    const INFOTABLE before = m_t.TokenTab;
    OTHERDATA o;
    // Site 1 lists only the second description table.
    EXPECT_EQ(bp_GetOtherDataByName(&m_t, 1, "Tel.", &o), BP_OK);
    EXPECT_STREQ(o.AttributeName, "Telefono");
    EXPECT_STREQ(o.AttribValue.String, "+39 010 1");
    // The lookup must leave the token table as it found it.
    EXPECT_EQ(memcmp(&before, &m_t.TokenTab, sizeof before), 0);
    // Site 4 reaches it past counted lists of every width.
    EXPECT_EQ(bp_GetOtherDataByName(&m_t, 4, "Tel.", &o), BP_OK);
    EXPECT_STREQ(o.AttribValue.String, "+39 010 4");
    EXPECT_EQ(bp_GetOtherDataByName(&m_t, 4, "Berths", &o), BP_OK);
    EXPECT_EQ(o.AttribValue.UnSignedInteger, 12u);
    // "Telefono" is only the Italian name, so it matches nothing when names are compared in
    // language 1.
    EXPECT_EQ(bp_GetOtherDataByName(&m_t, 4, "Telefono", &o), BP_NO_DATA); // names compare in language 1
    EXPECT_EQ(bp_GetOtherDataByName(&m_t, 2, "Tel.", &o), BP_PAST_END);
    // Site 3's table 256 holds scaled numbers before any Tel. field, and those stop the walk.
    EXPECT_EQ(bp_GetOtherDataByName(&m_t, 3, "Tel.", &o), BP_ERR_BAD_FIELD); // a scaled number cannot be stepped over
}

// A site's data section and its table's descriptor list, each checked
// against its own table: one reaching past the table is refused and leaves
// the walk as it was.
TEST_F(Description, SectionsReachingPastTheirTableAreRefused)
{
    BP_FIELD_WALK whole = {};
    // The whole-context fill gives the reference that the piecewise fills below must match field
    // for field.
    ASSERT_EQ(bp_FillSectionContext(&m_t, 1, &whole), BP_OK);
    U16 item = 0, entry = 0;
    SINT flag = 0;
    UINT32 offset = 0;
    INFOTABLE t;
    ASSERT_EQ(bp_GetItemId(&m_t, 257, &item), BP_OK);
    ASSERT_EQ(bp_CheckPortDataService(&m_t, 1, item, &offset), BP_OK);
    ASSERT_EQ(BP_eServiceTable(&m_t, item, &t), BP_OK);
    const INFOTABLE& fd = m_t.FieldDescriptiveTab;
    ASSERT_EQ(bp_CheckValidDescTable(&m_t, 257, m_t.ChartId, fd.BeginOfTabAddr, &entry, &flag), BP_OK);
    BpReader r(m_t.ChartId);

    BP_FIELD_WALK w = {};
    ASSERT_EQ(bp_FillDescSectionContext(&w, r, (U64)t.BeginOfTabAddr + offset, t), BP_OK);
    ASSERT_EQ(bp_FillFieldSectionContext(&w, r, fd, entry), BP_OK);
    EXPECT_EQ(memcmp(&w.DataSection, &whole.DataSection, sizeof w.DataSection), 0);
    EXPECT_EQ(memcmp(&w.FieldSection, &whole.FieldSection, sizeof w.FieldSection), 0);
    EXPECT_EQ(w.DataSection.uNextHandle, w.DataSection.uFirstHandle);
    EXPECT_LT(w.DataSection.uFirstHandle, w.DataSection.uEndHandle);

    // Moves each table's end one byte short of what its section needs: below the data section's
    // end and below the field section's start.
    INFOTABLE cutData = t, cutFields = fd;
    cutData.EndOfTabAddr = w.DataSection.uEndHandle - 1;
    cutFields.EndOfTabAddr = w.FieldSection.uFirstHandle - 1;
    BP_FIELD_WALK untouched = {};
    EXPECT_EQ(bp_FillDescSectionContext(&untouched, r, (U64)t.BeginOfTabAddr + offset, cutData), BP_ERR_OUTSIDE_TABLE);
    EXPECT_EQ(bp_FillFieldSectionContext(&untouched, r, cutFields, entry), BP_ERR_OUTSIDE_TABLE);
    EXPECT_EQ(untouched.DataSection.uEndHandle, 0u);
    EXPECT_EQ(untouched.FieldSection.uEndHandle, 0u);
    // The refusal comes from the bounds check alone; the reader itself never failed.
    EXPECT_FALSE(r.Failed());
}

TEST(DescriptionHelpers, Power)
{
    EXPECT_EQ(bp_Power(0, 5), 0);
    EXPECT_EQ(bp_Power(3, 0), 1);
    EXPECT_EQ(bp_Power(3, 4), 4);
}

} // namespace
