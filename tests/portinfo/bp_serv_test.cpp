/*
 * Tests the port-services readers against a section built by Catalogue, which reshapes
 * SmallSection's groups, items, per-site item lists, item map, tide-station service table and
 * common data. Before each test the Services fixture resets the table, sets the blue-pages status,
 * opens the built section as a card file, reads the table address, selects language 1 and sets
 * SiteQual to GENERIC_SITE. List readers write into m_list: a count of pairs at index 0, then the
 * pairs, which List() flattens for comparison. Tests that need a corrupted section build it, patch
 * bytes and call Load again.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "portinfo/bp_sample.h"
#include "portinfo/bp_serv.h"

using namespace bp_test;

namespace {

// Groups: 1 (top), 2 (top), 3 (under 1), 4 (under 2). Items: 1..5, item 3 in
// group 2, item 5 in group 4, item 1 in group 3, items 2 and 4 without group.
Section Catalogue()
{
    // The asserts read an item tuple as icon code, token number, then group, with ids taken from
    // position. Item 3 is {2,3,2}, so its icon code is 2 and token 3 is "Diesel". The second field
    // of a group tuple is also its token: group 4 gives token code 4.
    Section s = SmallSection();
    s.groups = {{1, 1, 0}, {2, 2, 0}, {1, 3, 1}, {2, 4, 2}};
    s.items = {{1, 1, 3}, {1, 2, 0}, {2, 3, 2}, {1, 4, 0}, {2, 5, 4}};
    s.sites[0].items = {{3, 0}, {5, 0}};
    s.sites[1].items = {{4, 12}, {2, 0}}; // tide station data, record 0; item 2 without data
    s.sites[2].items = {{4, 18}};
    s.sites[3].items = {{4, 19}}; // not on a record
    // Item 1 has no entry here and item 9 maps to a type that has no table. This lets ServiceData
    // tell BP_ERR_NOT_MAPPED apart from BP_ERR_NO_TABLE.
    s.itemMap = {{BP_TAB_TIDE_STATIONS, 4}, {99, 9}}; // no table of type 99
    // These are record 0's twelve data bytes, 0xA0 to 0xAB. Reading from position 10 returns 0xAA
    // and 0xAB.
    Bytes twelve;
    for (int i = 0; i < 12; i++)
        twelve.push_back((uint8_t)(0xA0 + i));
    s.extra = {ServiceTable(BP_TAB_TIDE_STATIONS, {{0x0102, 0x0304, 0x05060708, twelve}, {1, 2, 3, {7}}})};
    // Common block 5 holds six bytes, block 6 holds none, and id 7 is not mapped at all.
    s.common = {{5, {1, 2, 3, 4, 5, 6}}, {6, {}}};
    return s;
}

class Services : public ::testing::Test {
protected:
    // Each test starts from the same freshly loaded catalogue, so filter or language changes don't
    // leak between tests.
    void SetUp() override { Load(Catalogue().Build()); }
    void Load(const Bytes& sec)
    {
        bp_ResetBPTable(&m_t);
        bp_SetBluePagesStatus(&m_t, 3, 0);
        // m_n gives every Load in one test a file name not used before (V0.BP2, V1.BP2, ...).
        ASSERT_EQ(bp_ReadBPTableAddr(&m_t, m_card.Open(sec, "V" + std::to_string(m_n++) + ".BP2")), BP_OK);
        ASSERT_EQ(bp_SetLanguage(&m_t, 1), BP_OK);
        m_t.SiteQual = GENERIC_SITE;
    }
    // Copies 2 * count values after the count. For example, count 2 yields four values such as
    // {0,4,1,3}, read as group 4 then item 3. The expected lists use 0 for a group and 1 for an
    // item.
    std::vector<SLONG> List() const { return std::vector<SLONG>(m_list + 1, m_list + 1 + 2 * m_list[0]); }
    CardFile m_card;
    BPTABLE m_t;
    SLONG m_list[41] = {};
    int m_n = 0;
};

using V = std::vector<SLONG>;

TEST_F(Services, TreeOfASite)
{
    PORTSERV nodes[10];
    // Site 1 lists items 3 and 5, so its tree is group 2 holding item 3 and group 4, and group 4
    // holding item 5.
    ASSERT_EQ(bp_GetPortBPServices(&m_t, 1, nodes, 10), BP_OK);
    // Root: group 2, whose children are group 4 (holding item 5) and item 3.
    EXPECT_EQ(bp_GetPortPrincipalServices(&nodes[0], m_list, 20), BP_OK);
    EXPECT_EQ(List(), (V{0, 2}));
    EXPECT_EQ(bp_GetPortSubServices(&nodes[0], 0, 2, m_list, 20), BP_OK);
    EXPECT_EQ(List(), (V{0, 4, 1, 3}));
    EXPECT_EQ(bp_GetPortSubServices(&nodes[0], 0, 4, m_list, 20), BP_OK);
    EXPECT_EQ(List(), (V{1, 5}));
    // A capacity of 0 can't take group 4's single child, so the call reports the cut and the count
    // stays 0.
    EXPECT_EQ(bp_GetPortSubServices(&nodes[0], 0, 4, m_list, 0), BP_LIST_CUT);
    EXPECT_EQ(m_list[0], 0);
    // Item 5 is a leaf, and group 3 is not in site 1's tree, so both calls find nothing.
    EXPECT_EQ(bp_GetPortSubServices(&nodes[0], 1, 5, m_list, 20), BP_NO_SERVICES_FOUND);
    EXPECT_EQ(bp_GetPortSubServices(&nodes[0], 0, 3, m_list, 20), BP_NO_SERVICES_FOUND);
    // Group 2 has two children, and a capacity of 1 cuts the list.
    EXPECT_EQ(bp_GetPortSubServices(&nodes[0], 0, 2, m_list, 1), BP_LIST_CUT);

    // Pre-order: a node, its whole subtree, then its brothers.
    EXPECT_EQ(bp_VisitTree(nodes[0].Children, 1, 5), nodes[0].Children->Children->Children);
    EXPECT_EQ(bp_VisitTree(nodes[0].Children, 1, 9), nullptr);

    // Two nodes: the first item's node takes the count to the limit.
    EXPECT_EQ(bp_GetPortBPServices(&m_t, 1, nodes, 2), BP_LIST_CUT);
    // A cut build leaves the root without children.
    EXPECT_EQ(nodes[0].Children, nullptr);
    // Site 5, Echo, lists no items.
    EXPECT_EQ(bp_GetPortBPServices(&m_t, 5, nodes, 10), BP_NO_SERVICES);
    m_t.SiteQual = PARK;
    // The filter result is reported, but the tree is still built.
    EXPECT_EQ(bp_GetPortBPServices(&m_t, 1, nodes, 10), BP_FILTERED_OUT);
    EXPECT_NE(nodes[0].Children, nullptr);
}

TEST_F(Services, Catalogue)
{
    // Catalogue-wide principal services are the top groups 1 and 2, then the ungrouped items 2 and
    // 4, which makes four pairs.
    EXPECT_EQ(bp_GetAllPrincipalServices(&m_t, m_list, 20), BP_OK);
    EXPECT_EQ(List(), (V{0, 1, 0, 2, 1, 2, 1, 4}));
    // A capacity of 3 is one short of the four pairs.
    EXPECT_EQ(bp_GetAllPrincipalServices(&m_t, m_list, 3), BP_LIST_CUT);
    EXPECT_EQ(bp_GetAllSubServices(&m_t, 0, 2, m_list, 20), BP_OK);
    EXPECT_EQ(List(), (V{0, 4, 1, 3}));
    EXPECT_EQ(bp_GetAllSubServices(&m_t, 1, 2, m_list, 20), BP_ITEM_HAS_NO_SUBSERVICES);
    EXPECT_EQ(bp_GetAllSubServices(&m_t, 0, 4, m_list, 20), BP_OK);
    EXPECT_EQ(List(), (V{1, 5}));
    EXPECT_EQ(bp_GetAllSubServices(&m_t, 0, 9, m_list, 20), BP_GROUP_EMPTY);
}

TEST_F(Services, TokensAndIcons)
{
    char text[16];
    // The length counts the terminator: 16 fits "Diesel", and 4 leaves "Die".
    EXPECT_EQ(bp_GetToken(&m_t, 1, 3, text, 16), BP_OK);
    EXPECT_STREQ(text, "Diesel");
    EXPECT_EQ(bp_GetToken(&m_t, 1, 3, text, 4), BP_OK);
    EXPECT_STREQ(text, "Die");
    ASSERT_EQ(bp_SetLanguage(&m_t, 7), BP_OK);
    EXPECT_EQ(bp_GetToken(&m_t, 0, 2, text, 16), BP_OK);
    EXPECT_STREQ(text, "Carburante");
    // Item 6 doesn't exist among five items, and group 0 is not a valid number.
    EXPECT_EQ(bp_GetToken(&m_t, 1, 6, text, 16), BP_NUMBER_OUT_OF_RANGE);
    EXPECT_EQ(bp_GetToken(&m_t, 0, 0, text, 16), BP_NUMBER_OUT_OF_RANGE);
    // Token id 6 is the sixth string of the selected Italian list; ids 0, 7 and 0xFFFF fall
    // outside the six.
    EXPECT_EQ(bp_GetTokenStringById(&m_t, 6, text, 16), BP_OK);
    EXPECT_STREQ(text, "Telefono");
    for (SINT bad : {0, 7, 0xFFFF})
        EXPECT_EQ(bp_GetTokenStringById(&m_t, bad, text, 16), BP_NUMBER_OUT_OF_RANGE) << bad;
    U16 code = 0;
    EXPECT_EQ(bp_GetTokenCode(&m_t, 0, 4, &code), BP_OK);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(bp_GetIconCode(&m_t, 1, 3, &code), BP_OK);
    EXPECT_EQ(code, 2);

    UCHAR img[8];
    memset(img, 0xEE, sizeof img);
    BP_ICON icon = {0, 0, img, 3};
    // No graphic mode is selected yet, so there is no icon table to read.
    EXPECT_EQ(bp_GetIcon(&m_t, 1, 3, &icon), BP_ERR_NO_TABLE);
    ASSERT_EQ(bp_SetGrphMode(&m_t, 1), BP_OK);
    // With mode 1, item 3's icon code 2 picks the mode's second icon, id 101. Its four bytes are
    // cut to the buffer size of 3, so img[3] keeps its 0xEE fill.
    EXPECT_EQ(bp_GetIcon(&m_t, 1, 3, &icon), BP_OK);
    EXPECT_EQ(icon.Id, 101);
    EXPECT_EQ(icon.Size, 4);
    EXPECT_EQ(V(img, img + 4), (V{5, 6, 7, 0xEE})); // no more than the buffer holds
    // Standard icon 100 belongs to mode 1, while 200 exists only in mode 2.
    EXPECT_EQ(bp_GetStandardIcon(&m_t, 100, &icon), BP_OK);
    EXPECT_EQ(img[0], 1);
    EXPECT_EQ(bp_GetStandardIcon(&m_t, 200, &icon), BP_NO_STANDARD_ICON);
}

TEST_F(Services, ServiceData)
{
    U16 item = 0;
    EXPECT_EQ(bp_GetItemId(&m_t, BP_TAB_TIDE_STATIONS, &item), BP_OK);
    EXPECT_EQ(item, 4);
    // Only the tide-station type has an entry in the item map.
    EXPECT_EQ(bp_GetItemId(&m_t, BP_TAB_CURRENT_STATIONS, &item), BP_NO_ITEM_FOR_TYPE);
    UINT32 off = 99;
    // Site 2, Bravo, lists item 4 at offset 12 and item 2 at offset 0. Item 3 is not listed and
    // also yields offset 0, but with BP_OK.
    EXPECT_EQ(bp_CheckPortDataService(&m_t, 2, 4, &off), BP_OK);
    EXPECT_EQ(off, 12u);
    EXPECT_EQ(bp_CheckPortDataService(&m_t, 2, 2, &off), BP_NO_DATA);
    EXPECT_EQ(bp_CheckPortDataService(&m_t, 2, 3, &off), BP_OK); // not listed: offset 0
    EXPECT_EQ(off, 0u);
    m_t.SiteQual = PORT;
    // Bravo is a tide station, so a PORT filter rejects it.
    EXPECT_EQ(bp_CheckPortDataService(&m_t, 2, 4, &off), BP_FILTERED_OUT);
    UINT32 addr = 0;
    EXPECT_EQ(bp_GetServiceTableAddr(&m_t, 4, &addr), BP_OK);
    EXPECT_NE(addr, 0u);
    EXPECT_EQ(bp_GetServiceTableAddr(&m_t, 1, &addr), BP_ERR_NOT_MAPPED);
    EXPECT_EQ(bp_GetServiceTableAddr(&m_t, 9, &addr), BP_ERR_NO_TABLE);

    U16 header = 0, length = 0, word = 0;
    UINT32 value = 0;
    EXPECT_EQ(bp_GetPortServiceDataInfo(&m_t, 4, 12, &header, &length, &word, &value), BP_OK);
    EXPECT_EQ(header, 0x0102);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(word, 0x0304);
    EXPECT_EQ(value, 0x05060708u);
    UCHAR bytes[100];
    UC_BUFFER buf = {0, bytes};
    UINT32 pos = 10;
    // Reading starts at pos 10 of the twelve data bytes. Only two remain, so Count is 2 and pos
    // moves to 12, the end of the data.
    EXPECT_EQ(bp_GetPortServiceDataOffset(&m_t, 4, 12, &pos, &buf, 100), BP_OK);
    EXPECT_EQ(buf.Count, 2);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(pos, 12u);
    // At most 5 bytes are copied, while length still reports the record's full 12.
    EXPECT_EQ(bp_GetPortServiceData(&m_t, 4, 12, &length, &buf, 5), BP_OK);
    EXPECT_EQ(buf.Count, 5);
    EXPECT_EQ(length, 12);
    // Of the offsets tried, only 12 is accepted; each of these fails.
    for (UINT32 bad : {0u, 11u, 24u, 1000u})
        EXPECT_EQ(bp_GetPortServiceData(&m_t, 4, bad, &length, &buf, 5), BP_ERR_OUTSIDE_TABLE) << bad;

    EXPECT_EQ(bp_GetCommonData(&m_t, 5, &buf, 4), BP_OK);
    EXPECT_EQ(V(bytes, bytes + buf.Count), (V{1, 2, 3, 4}));
    // Reading from offset 4 of block 5's six bytes leaves two bytes, 5 and 6, whatever the limit
    // of 10.
    EXPECT_EQ(bp_GetnCommonData(&m_t, 5, 4, 10, &buf), BP_OK);
    EXPECT_EQ(V(bytes, bytes + buf.Count), (V{5, 6}));
    // Offset 7 lies past the six bytes, yet the call succeeds with an empty buffer.
    EXPECT_EQ(bp_GetnCommonData(&m_t, 5, 7, 10, &buf), BP_OK);
    EXPECT_EQ(buf.Count, 0);
    EXPECT_EQ(bp_GetCommonData(&m_t, 7, &buf, 4), BP_ERR_NOT_MAPPED);
}

// A block whose data would run past its table, and a block offset outside it.
TEST_F(Services, BlocksOutsideTheirTable)
{
    Section s = Catalogue();
    Bytes sec = s.Build();
    const U32 t = s.at[BP_TAB_TIDE_STATIONS];
    Bytes longData = sec, farBlock = sec;
    // The record at table offset 12 holds its block's 32-bit offset two bytes in.
    const U32 block = Get32(sec, t + 12 + 2);
    // Sets the 16-bit field six bytes into the block to 200, far beyond the twelve bytes stored
    // there.
    Set16(longData, t + block + 6, 200);
    // Moves the block itself to an offset far outside the table.
    Set32(farBlock, t + 12 + 2, 0x7FFFFFF0);
    for (const Bytes* b : {&longData, &farBlock}) {
        // Each corrupted copy is loaded under a new name, and both must give BP_ERR_OUTSIDE_TABLE.
        Load(*b);
        UCHAR bytes[8];
        UC_BUFFER buf = {0, bytes};
        U16 length = 0;
        EXPECT_EQ(bp_GetPortServiceData(&m_t, 4, 12, &length, &buf, 8), BP_ERR_OUTSIDE_TABLE);
    }
}

} // namespace
