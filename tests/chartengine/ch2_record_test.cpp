// The record chain: heads and their length widths, the chain walk across links and
// deleted records, malformed chains ending in a status, and the presence mark.
#include "chartengine/ch2_record.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using memport::Bytes;

constexpr SINT kChart = 5;

// Returns a fresh record context for the test chart at the given address, from which
// GetRecordTypeAndLength reads the head found there.
RECORDCONTEXT2 At(UINT32 address)
{
    RECORDCONTEXT2 r{};
    SetRecordContext(&r, kChart, address);
    return r;
}

// The type is the low six bits of the first head byte, so 0x91 and 0xD1 both give 17. Bit 7 of
// that byte selects a four-byte length, bit 6 alone a two-byte one and neither a single byte.
// Lengths are little-endian, so 34 12 00 00 is 0x1234.
TEST(Ch2Record, HeadsReadTheirLengthWidth)
{
    struct Case {
        std::vector<uint8_t> head;
        SINT type;
        int width;
        UINT32 length;
    } cases[] = {
        {{0x12, 0x80, 0x05}, 18, 1, 5},
        {{0x44, 0x80, 0x08, 0x00}, 4, 2, 8},
        {{0x91, 0x00, 0x34, 0x12, 0x00, 0x00}, 17, 4, 0x1234},  // bit 7 alone
        {{0xD1, 0xC0, 0x01, 0x00, 0x00, 0x00}, 17, 4, 1},       // bits 6 and 7 both
        {{0x00, 0x80, 0x00}, 0, 1, 0},
    };
    memport::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        // Seven filler bytes put the head at 7, so addresses are checked against a non-zero start.
        std::vector<uint8_t> file(7, 0xEE);
        file.insert(file.end(), k.head.begin(), k.head.end());
        memport::SetFile(kChart, file);
        RECORDCONTEXT2 r = At(7);
        SINT type = -1;
        ASSERT_EQ(GetRecordTypeAndLength(&r, &type), CH2_STATUS_SUCCESS);
        EXPECT_EQ(type, k.type);
        EXPECT_EQ(r.usRecordType, (UINT16)(k.head[0] | k.head[1] << 8));
        EXPECT_EQ(r.ucNoOfBytesForLengthsWithinRecord, k.width);
        EXPECT_EQ(r.ulRecordLength, k.length);
        // The body starts after the two type bytes and the length bytes, e.g. 7 + 2 + 4 = 13 for a
        // four-byte length.
        EXPECT_EQ(r.ulRecordAddress, 7u + 2 + k.width);
        EXPECT_EQ(r.sChartContext.Address, r.ulRecordAddress);
        EXPECT_EQ(r.ulNextRecordAddress, r.ulRecordAddress + k.length);
    }
}

TEST(Ch2Record, BodyPastTheAddressSpaceIsBadRecord)
{
    memport::Install();
    Bytes f;
    // Bytes 91 80 give type 17 with a four-byte length of 0xFFFFFFF0. The body at 22 plus that
    // length passes 2^32, so the head is refused and the type output is set to 0.
    f.zeros(16).u16(0x8091).u32(0xFFFFFFF0u);
    memport::SetFile(kChart, f.b);
    RECORDCONTEXT2 r = At(16);
    SINT type = -1;
    EXPECT_EQ(GetRecordTypeAndLength(&r, &type), CH2_STATUS_BAD_RECORD);
    EXPECT_EQ(type, 0);
}

TEST(Ch2Record, EndOfRecordAtOrPastTheNextRecord)
{
    memport::Install();
    Bytes f;
    // A type-18 record of length 0 sits at 0, with body and end both at 3. A record of length 2
    // follows at 3, with its body at 6 and 7 and its end at 8.
    f.u16(0x8012).u8(0).u16(0x8012).u8(2).u16(0);
    memport::SetFile(kChart, f.b);
    RECORDCONTEXT2 r = At(0);
    SINT type = 0;
    ASSERT_EQ(GetRecordTypeAndLength(&r, &type), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(IsEndOfRecord(&r)); // empty body
    ASSERT_EQ(GetNextRecordTypeAndLength(&r, &type), CH2_STATUS_SUCCESS);
    EXPECT_EQ(r.ulRecordAddress, 6u);
    EXPECT_TRUE(NotEndOfRecord(&r));
    ASSERT_EQ(MoveRecordPointer(&r, 1), CH2_STATUS_SUCCESS);
    EXPECT_FALSE(IsEndOfRecord(&r));
    // Two one-byte moves bring the pointer from 6 to 8, the next record's address.
    ASSERT_EQ(MoveRecordPointer(&r, 1), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(IsEndOfRecord(&r));
    // Moving 5 more lands at 13, past the record, which still counts as its end and is not an
    // error.
    ASSERT_EQ(MoveRecordPointer(&r, 5), CH2_STATUS_SUCCESS);
    EXPECT_TRUE(IsEndOfRecord(&r));
    // The backward move is refused, and the pointer stays where the earlier moves left it.
    EXPECT_EQ(MoveRecordPointer(&r, -100), CH2_STATUS_BAD_RECORD);
    EXPECT_EQ(r.sChartContext.Address, 13u);
}

// Chains built record by record; FindRecord(17) from address 0.
struct ChainCase {
    const char* name;
    Bytes file;
    ERRORCODE status;
    SINT found;
    UINT32 body; // where the found record's body starts
};

std::vector<ChainCase> ChainCases()
{
    // Addresses in the comments below are byte offsets in each file. Bit 7 of the second head byte
    // marks a live record (80) and its absence a deleted one (00). A type-0 record is a link whose
    // four-byte body is the next address, and 0xFFFFFFFF ends the chain.
    std::vector<ChainCase> v;
    {
        Bytes f; // deleted 17 passed over, valid 17 found
        // A deleted 17 with a two-byte body spans 0..4, and the live 17 at 5 has its body byte at
        // 8.
        f.u16(0x0011).u8(2).u16(0).u16(0x8011).u8(1).u8(9);
        v.push_back({"deleted skipped", f, CH2_STATUS_SUCCESS, 17, 8});
    }
    {
        Bytes f; // end link
        // An empty type 4 sits at 0 and the end link at 3..9. The 17 at 10 lies past the end, so
        // the walk succeeds with nothing found.
        f.u16(0x8004).u8(0).u16(0x8000).u8(4).u32(0xFFFFFFFFu).u16(0x8011).u8(0);
        v.push_back({"end link", f, CH2_STATUS_SUCCESS, 0, 0});
    }
    {
        Bytes f; // deleted link followed to 20
        // Even a deleted link is followed: 13 zeros fill 7..19, and the 17 at 20 has its empty
        // body at 23.
        f.u16(0x0000).u8(4).u32(20).zeros(13).u16(0x8011).u8(0);
        v.push_back({"deleted link followed", f, CH2_STATUS_SUCCESS, 17, 23});
    }
    {
        Bytes f; // 0: link to 20; 20: link back to 7; 7: the record. Backwards, but no loop.
        // Visiting 0, 20 and 7 repeats no address, so the loop guard must let a backward jump
        // pass.
        f.u16(0x8000).u8(4).u32(20).u16(0x8011).u8(3).zeros(3).zeros(7).u16(0x8000).u8(4).u32(7);
        v.push_back({"backward link without a loop", f, CH2_STATUS_SUCCESS, 17, 10});
    }
    {
        Bytes f; // link at 0 pointing at itself
        f.u16(0x8000).u8(4).u32(0);
        v.push_back({"self link", f, CH2_STATUS_BAD_RECORD, 0, 0});
    }
    {
        Bytes f; // 0 -> 7 -> 0 through two links, records in between
        // Records sit at 0 and 10, with links at 3 (to 10) and 13 (back to 0). The walk 0, 3, 10,
        // 13, 0 repeats.
        f.u16(0x8004).u8(0).u16(0x8000).u8(4).u32(10).u16(0x8005).u8(0).u16(0x8000).u8(4).u32(0);
        v.push_back({"two-link cycle", f, CH2_STATUS_BAD_RECORD, 0, 0});
    }
    {
        Bytes f; // a link too short to hold its address
        // The link's body holds two bytes where four are needed.
        f.u16(0x8000).u8(2).u16(0).u16(0x8011).u8(0);
        v.push_back({"short link", f, CH2_STATUS_BAD_RECORD, 0, 0});
    }
    {
        Bytes f; // the chain runs off the end of the file
        // The type-5 record at 4 claims nine body bytes, but the file ends at 7.
        f.u16(0x8004).u8(1).u8(0).u16(0x8005).u8(9);
        v.push_back({"truncated", f, CH2_STATUS_BEYOND_FILE, 0, 0});
    }
    {
        Bytes f; // link past the end of the file
        f.u16(0x8000).u8(4).u32(1000);
        v.push_back({"link beyond the file", f, CH2_STATUS_BEYOND_FILE, 0, 0});
    }
    {
        Bytes f; // a length that wraps the address space
        // Bytes 84 80 give type 4 with a four-byte length, and the body at 6 plus 0xFFFFFFFE wraps
        // 32 bits.
        f.u16(0x8084).u32(0xFFFFFFFEu).u16(0x8011).u8(0);
        v.push_back({"wrapping length", f, CH2_STATUS_BAD_RECORD, 0, 0});
    }
    return v;
}

TEST(Ch2Record, FindRecordWalksTheChainAndEndsOnMalformedOnes)
{
    memport::Install();
    for (const ChainCase& k : ChainCases()) {
        SCOPED_TRACE(k.name);
        memport::SetFile(kChart, k.file.b);
        RECORDCONTEXT2 r = At(0);
        SINT found = -1;
        EXPECT_EQ(FindRecord(&r, 17, &found), k.status);
        EXPECT_EQ(found, k.found);
        // Where nothing is found the body address is not checked.
        if (k.found != 0) {
            EXPECT_EQ(r.sChartContext.Address, k.body);
        }
    }
}

TEST(Ch2Record, CardPulledAtAnyReadOfTheWalkEndsItWithRemoval)
{
    memport::Install();
    // The backward-link chain follows two links, so the walk makes both record reads and link
    // reads.
    const ChainCase k = ChainCases()[3];
    memport::SetFile(kChart, k.file.b);
    RECORDCONTEXT2 r = At(0);
    SINT found = 0;
    // A negative count turns removal off and restarts the read count, so Reads() then gives the
    // reads of one whole successful walk.
    memport::RemoveAtRead(-1);
    ASSERT_EQ(FindRecord(&r, 17, &found), CH2_STATUS_SUCCESS);
    const long reads = memport::Reads();
    for (long n = 1; n <= reads; n++) {
        SCOPED_TRACE(n);
        memport::RemoveAtRead(n);
        r = At(0);
        // Whichever read the card disappears at, the walk ends with removal and found cleared to
        // 0.
        EXPECT_EQ(FindRecord(&r, 17, &found), CH2_STATUS_CARD_REMOVED);
        EXPECT_EQ(found, 0);
    }
}

// A jump sequence with a tail of mu addresses then a cycle of lambda: the guard passes
// every address up to the first repeat and stops the walk within 2 (mu + lambda) + lambda jumps.
TEST(Ch2Record, LoopGuardCatchesEveryCycleSoonAndNothingElse)
{
    struct Case {
        UINT32 mu, lambda;
    } cases[] = {{0, 1}, {1, 1}, {0, 2}, {5, 3}, {1, 64}, {100, 7}, {3, 1000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mu << "/" << k.lambda);
        CH2_LOOPGUARD g;
        ch2_InitLoopGuard(&g);
        UINT32 step = 0;
        ERRORCODE e = CH2_STATUS_SUCCESS;
        for (; step < 2 * (k.mu + k.lambda) + k.lambda && !CH2_bIsError(e); step++) {
            // Tail addresses from 5000 up never meet the cycle addresses below 1000. For {5, 3}
            // the walk visits 5000..5004, then 0, 1, 2, 0, first repeating at step 8, so the loop
            // ends with step 9 > 8.
            const UINT32 address = step < k.mu ? 5000 + step : (step - k.mu) % k.lambda;
            e = ch2_LoopGuardStep(&g, address);
        }
        EXPECT_EQ(e, CH2_STATUS_BAD_RECORD);
        EXPECT_GT(step, k.mu + k.lambda); // only a repeat stops it
    }
    CH2_LOOPGUARD g;
    ch2_InitLoopGuard(&g);
    // Ten thousand distinct addresses in a row all pass, so walk length alone does not trip the
    // guard in this range.
    for (UINT32 a = 0; a < 10000; a++)
        ASSERT_EQ(ch2_LoopGuardStep(&g, 10000 - a), CH2_STATUS_SUCCESS);
}

TEST(Ch2Record, SkipBlockReadsAWordLength)
{
    memport::Install();
    Bytes f;
    // A word length of 3 (bytes 03 00) is followed by three body bytes, then FF FF.
    f.u16(3).zeros(3).u16(0xFFFF);
    memport::SetFile(kChart, f.b);
    CHARTCONTEXT2 c{kChart, 0, 0};
    SINT length = 0;
    ASSERT_EQ(SkipBlockWithinRecord(&c, &length), CH2_STATUS_SUCCESS);
    EXPECT_EQ(length, 3);
    // The skip lands past the word and the block: 2 + 3 = 5.
    EXPECT_EQ(c.Address, 5u);
    // An address near the top of the space over an empty file must answer beyond file.
    c.Address = 0xFFFFFFF0u;
    memport::SetFile(kChart, {});
    EXPECT_EQ(SkipBlockWithinRecord(&c, &length), CH2_STATUS_BEYOND_FILE);
}

TEST(Ch2Record, PresenceMarkAtBytesFourToSeven)
{
    memport::Install();
    // Only bytes 4 to 7 are looked at: the mark placed at 0 fails, and a file cut inside the mark
    // is no chart image rather than beyond file.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        ERRORCODE status;
    } cases[] = {
        {"mark", memport::ChartStart().b, CH2_STATUS_SUCCESS},
        {"other value", {0x50, 0x80, 8, 0, 0xAB, 0x73, 0x12, 0x09, 0, 0, 0, 0}, CH2_STATUS_NO_CHART_IMAGE},
        {"mark at 0", {0xAB, 0x73, 0x12, 0x08, 0, 0, 0, 0}, CH2_STATUS_NO_CHART_IMAGE},
        {"too short", {0x50, 0x80, 8, 0, 0xAB, 0x73}, CH2_STATUS_NO_CHART_IMAGE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        memport::SetFile(kChart, k.file);
        EXPECT_EQ(ch2_ChartPresence(kChart), k.status);
    }
    // A chart id with no file set answers card removed.
    EXPECT_EQ(ch2_ChartPresence(kChart + 1), CH2_STATUS_CARD_REMOVED);
}

} // namespace
