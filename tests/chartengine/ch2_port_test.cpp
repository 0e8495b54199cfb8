// The engine's reads through the installed port: values, advancing, the end of the
// file and a pulled card.
#include "chartengine/ch2_types.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

namespace {

TEST(Ch2Port, NoPortAnswersCardRemoved)
{
    // The port is set without a context, so clearing it here affects every chart until a later
    // test installs the memory port again.
    ch2_SetPort(nullptr);
    CHARTCONTEXT2 c{0, 0, 0};
    UINT v = 7;
    UINT32 l = 7;
    UCHAR buf[2];
    EXPECT_EQ(ch2_ReadByte(&c, &v), CH2_STATUS_CARD_REMOVED);
    // A failed byte read still clears its output, so the 7 it started with becomes 0.
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ch2_ReadWord(&c, &v), CH2_STATUS_CARD_REMOVED);
    EXPECT_EQ(ch2_ReadLong(&c, &l), CH2_STATUS_CARD_REMOVED);
    EXPECT_EQ(ch2_ReadBlock(buf, 2, &c), CH2_STATUS_CARD_REMOVED);
}

TEST(Ch2Port, ReadsLittleEndianAndAdvances)
{
    memport::Install();
    // Nine bytes are exactly one byte, a word, a long and a two-byte block read in turn.
    memport::SetFile(3, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99});
    CHARTCONTEXT2 c{3, 0, 0};
    UINT v = 0;
    UINT32 l = 0;
    ASSERT_EQ(ch2_ReadByte(&c, &v), CH2_STATUS_SUCCESS);
    EXPECT_EQ(v, 0x11u);
    ASSERT_EQ(ch2_ReadWord(&c, &v), CH2_STATUS_SUCCESS);
    // Little-endian: bytes 0x22 then 0x33 give 0x3322.
    EXPECT_EQ(v, 0x3322u);
    ASSERT_EQ(ch2_ReadLong(&c, &l), CH2_STATUS_SUCCESS);
    EXPECT_EQ(l, 0x77665544u);
    UCHAR buf[2] = {0, 0};
    ASSERT_EQ(ch2_ReadBlock(buf, 2, &c), CH2_STATUS_SUCCESS);
    EXPECT_EQ(buf[1], 0x99);
    // 1 + 2 + 4 + 2 = 9 bytes are consumed, which is the file's whole length.
    EXPECT_EQ(c.Address, 9u);
}

TEST(Ch2Port, ReadsPastTheEndAnswerBeyondFileAndStay)
{
    memport::Install();
    memport::SetFile(0, {1, 2, 3});
    struct Case {
        UINT32 address;
        int width;
    } cases[] = {{3, 1}, {2, 2}, {0, 4}, {0xFFFFFFFFu, 4}, {0xFFFFFFFEu, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        CHARTCONTEXT2 c{0, k.address, 0};
        UINT v = 1;
        UINT32 l = 1;
        ERRORCODE e = k.width == 1 ? ch2_ReadByte(&c, &v) : k.width == 2 ? ch2_ReadWord(&c, &v) : ch2_ReadLong(&c, &l);
        EXPECT_EQ(e, CH2_STATUS_BEYOND_FILE);
        // A refused read leaves the address where it was.
        EXPECT_EQ(c.Address, k.address);
    }
}

TEST(Ch2Port, CardGoneAtTheNthReadStaysGone)
{
    memport::Install();
    memport::SetFile(0, {1, 2, 3, 4});
    memport::RemoveAtRead(2);
    CHARTCONTEXT2 c{0, 0, 0};
    UINT v = 0;
    EXPECT_EQ(ch2_ReadByte(&c, &v), CH2_STATUS_SUCCESS);
    EXPECT_EQ(ch2_ReadByte(&c, &v), CH2_STATUS_CARD_REMOVED);
    EXPECT_EQ(ch2_ReadByte(&c, &v), CH2_STATUS_CARD_REMOVED);
    UCHAR buf[1];
    // The card is gone, yet a negative length answers bad record, so the length check comes before
    // the port is asked.
    EXPECT_EQ(ch2_ReadBlock(buf, -1, &c), CH2_STATUS_BAD_RECORD);
}

} // namespace
