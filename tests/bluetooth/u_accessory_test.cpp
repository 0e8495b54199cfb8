#include "bluetooth/u_accessory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acc_standin.h"
#include "navdata/t_nav_data.h"
#include "support/t_support.h"

using namespace acc_test;

namespace {

// Reads register i of a write frame as a big-endian word. Register data starts at byte 7, after
// the address, function, start register, register count and byte count that bytes 1 to 6 hold. A
// last block sent as 0x80, 0x02 reads back as 0x8002.
U16 Reg(const std::vector<U8>& f, int i)
{
    return (U16)(f[7 + 2 * i] << 8 | f[8 + 2 * i]);
}

TEST(AccessoryFrames, RegistersAndLrc)
{
    U8 lrcBytes[] = {0x01, 0x10, 0x00, 0x05};
    // The low byte is the two's complement of the byte sum: 0x01+0x10+0x00+0x05 is 0x16, and
    // 0x100-0x16 is 0xEA. An empty range gives 0.
    EXPECT_EQ(U_ACCESSORY_u32CalculateLRC(lrcBytes, 4) & 0xFF, 0xEAu);
    EXPECT_EQ(U_ACCESSORY_u32CalculateLRC(lrcBytes, 0), 0u);

    // Inserts write at byte 7 plus two bytes per register index, high byte first. The 32-bit value
    // therefore fills registers 1 and 2, and the float fills registers 3 and 4. In IEEE 754, 1.5f
    // is 0x3FC00000.
    U8 frame[7 + 10] = {};
    U_ACCESSORY_vInsertRegister(frame, 0, 0x1234);
    U_ACCESSORY_vInsertRegister32(frame, 1, 0xA1B2C3D4);
    float f = 1.5f;
    U_ACCESSORY_vInsertRegisterFloat(frame, 3, &f);
    const U8 expected[] = {0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x3F, 0xC0, 0x00, 0x00};
    EXPECT_EQ(std::vector<U8>(frame + 7, frame + 17), std::vector<U8>(expected, expected + 10));

    // A read reply: registers from offset 3.
    U8 reply[3 + 8] = {1, 3, 8, 0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x3F, 0xC0};
    // Extraction numbers registers the same way, so register 1 here is bytes 5 to 8, read back as
    // one 32-bit word.
    EXPECT_EQ(U_ACCESSORY_vExtractRegister(reply, 0), 0x1234);
    EXPECT_EQ(U_ACCESSORY_vExtractRegister32(reply, 1), 0xA1B2C3D4u);
    U8 floatReply[7] = {1, 3, 4, 0x3F, 0xC0, 0x00, 0x00};
    EXPECT_FLOAT_EQ(U_ACCESSORY_vExtractRegisterFloat(floatReply, 0), 1.5f);
}

// The navigation-record readers: big-endian numbers, and each slot form
// turned from the record stream's layout back to the record it came from.
TEST(AccessoryRecords, BigEndianReadersRoundTripTheStreamLayout)
{
    const U8 bytes[] = {0x12, 0x34, 0x56, 0x78};
    // Both readers take the first byte as the most significant. The 16-bit reader uses only the
    // first two bytes.
    EXPECT_EQ(U_ACCESSORY_vExtractBigendianU16(bytes), 0x1234);
    EXPECT_EQ(U_ACCESSORY_vExtractBigendianU32(bytes), 0x12345678u);

    // Each field gets a distinct value, so a byte left unswapped or moved shows up in the byte
    // comparisons below.
    WAYPOINT w{};
    w.u8Status = WPT_STATUS_MOB;
    w.bWpNotShared = 1;
    w.u8Icon = 30;
    w.u16Depth = 0x0A0B;
    w.u32DateTime = 0x01020304;
    w.pt = POINT{-20038000, 15433198};
    memcpy(w.sName, "MOB 1", 5);
    GROUP_HEADER h{};
    h.u8Status = WPT_STATUS_GROUP_HEADER;
    h.bHide = 1;
    h.u8Icon = 4;
    h.u16Depth = 0x1122;
    h.u32DateTime = 0x0A0B0C0D;
    h.u16ParentIndex = 0xC000;
    h.u16Reserved1 = 0x0102;
    h.u16FirstBodyIndex = 0xC123;
    h.u16Reserved2 = 0x0304;
    memcpy(h.sName, "Fishing", 7);
    GROUP_BODY b{};
    b.u8Status = WPT_STATUS_GROUP_BODY;
    b.u16NextIndex = NAV_ID_ROOT_LOCK_BODY;
    // The items step by 0x0101 from 0x8800, so no two words are alike and any swap of words or
    // bytes changes the slot.
    for (U16 i = 0; i < 12; i++)
        b.u16Item[i] = (U16)(0x8800 + 0x0101 * i);

    struct Case {
        const char* form;
        void* record;
        void (*reverse)(void*);
    } cases[] = {
        {"waypoint", &w, [](void* p) { U_ACCESSORY_vReverseGroupWaypoint(static_cast<WAYPOINT*>(p)); }},
        {"group header", &h, [](void* p) { U_ACCESSORY_vReverseGroupHeader(static_cast<GROUP_HEADER*>(p)); }},
        {"group body", &b, [](void* p) { U_ACCESSORY_vReverseGroupBody(static_cast<GROUP_BODY*>(p)); }},
    };
    // Every form goes through the waypoint encoder. The first check makes sure encoding really
    // changed the bytes, so the round trip cannot pass on an untouched copy.
    for (const Case& c : cases) {
        U8 stream[NAV_WAYPOINT_BYTES];
        T_NAV_DATA_vEncodeSlot(static_cast<const WAYPOINT*>(c.record), stream);
        EXPECT_NE(0, memcmp(stream, c.record, sizeof stream)) << c.form << ": the layouts differ";
        c.reverse(stream);
        EXPECT_EQ(0, memcmp(stream, c.record, sizeof stream)) << c.form;
    }
    // The form decides the layout, not the status byte: a header read as a
    // body swaps its words in pairs the body's way.
    U8 stream[NAV_WAYPOINT_BYTES];
    T_NAV_DATA_vEncodeSlot(reinterpret_cast<const WAYPOINT*>(&h), stream);
    U_ACCESSORY_vReverseGroupBody(reinterpret_cast<GROUP_BODY*>(stream));
    EXPECT_NE(0, memcmp(stream, &h, sizeof stream));
    EXPECT_EQ(stream[0], reinterpret_cast<const U8*>(&h)[0]) << "the status byte stays";
}

// A reply counts as good only with no recorded error and a function byte without its top bit. The
// refused reply carries 0x90, which is 16 with 0x80 set.
TEST(AccessoryFrames, TransmitGood)
{
    U8 ok[6] = {1, 16, 0, 5, 0, 1};
    U8 refused[3] = {1, 0x90, 4};
    MSG_SEND_2_ACCESSORY m = {};
    m.pu8Receive = ok;
    m.u32RxCount = 6;
    m.error = ERROR_NO_ERROR;
    EXPECT_TRUE(U_ACCESSORY_bTransmitGood(&m));
    m.error = ERROR_LRC;
    EXPECT_FALSE(U_ACCESSORY_bTransmitGood(&m));
    m.error = ERROR_NO_ERROR;
    m.pu8Receive = refused;
    EXPECT_FALSE(U_ACCESSORY_bTransmitGood(&m));
}

// Downloads over the pseudo-terminal to the accessory simulator.
struct AccessoryDownloadInterop : ::testing::Test {
    StandIn standIn;
};

TEST_F(AccessoryDownloadInterop, BlockLayoutsBySize)
{
    // A full data frame is 73 bytes: seven header bytes and 33 registers, the sequence word plus
    // 64 payload bytes. Block 0 spends two registers on the header word and so carries 60 image
    // bytes. A 60-byte image therefore leaves a 9-byte last block that holds only its sequence
    // word.
    struct Case {
        size_t size;
        std::vector<size_t> frameBytes; // length of each frame after program mode
        // The last block's sequence is its index with 0x8000 set, for example 0x8002 for the third
        // data frame.
        U16 lastSequence;
    } cases[] = {
        {188, {73, 73, 73}, 0x8002},
        {60, {73, 9}, 0x8001},
        {124, {73, 73}, 0x8001},
    };
    for (const Case& c : cases) {
        standIn.sim.frames.clear();
        EXPECT_EQ(standIn.Run(Image(c.size), DESTINATION_BIG_ENDIAN, 0x11223344), DOWNLOAD_SUCCESS) << c.size;
        auto frames = standIn.Frames();
        ASSERT_EQ(frames.size(), c.frameBytes.size() + 1) << c.size;
        // The program mode frame is address 1, function 16, register 5, one register, two bytes,
        // value 2. The simulator keeps that value as sim.mode.
        const U8 program[] = {1, 16, 0, 5, 0, 1, 2, 0, 2};
        EXPECT_EQ(frames[0], std::vector<U8>(program, program + 9));
        for (size_t i = 0; i < c.frameBytes.size(); i++) {
            const auto& f = frames[i + 1];
            EXPECT_EQ(f.size(), c.frameBytes[i]) << c.size << " frame " << i;
            EXPECT_EQ(f[1], 16);
            // Every data frame writes from register 16, and its register count and byte count must
            // agree with its length.
            EXPECT_EQ((f[2] << 8) | f[3], 16);
            EXPECT_EQ((size_t)((f[4] << 8) | f[5]), (f.size() - 7) / 2);
            EXPECT_EQ(f[6], f.size() - 7);
            EXPECT_EQ(Reg(f, 0), i + 1 == c.frameBytes.size() ? c.lastSequence : (U16)i);
        }
        EXPECT_EQ(Reg(frames[1], 1), 0x1122);
        EXPECT_EQ(Reg(frames[1], 2), 0x3344);
        EXPECT_EQ(standIn.sim.image, Image(c.size));
        EXPECT_EQ(standIn.sim.mode, 2);
    }
}

TEST_F(AccessoryDownloadInterop, ThousandBytesArriveSwappedForLittleEndian)
{
    std::vector<U8> image = Image(1000);
    // Setting the first two bytes makes the swap visible: 0x12, 0x34 arrives as 0x34 first.
    image[0] = 0x12;
    image[1] = 0x34;
    EXPECT_EQ(standIn.Run(image, DESTINATION_LITTLE_ENDIAN, 0x11223344), DOWNLOAD_SUCCESS);
    std::vector<U8> swapped = image;
    // 1000 is even, so every byte has a partner.
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    ASSERT_EQ(standIn.sim.image, swapped);
    EXPECT_EQ(standIn.sim.image[0], 0x34);
    // Block 0 still takes the header's upper half first, from the exchanged word.
    EXPECT_EQ(standIn.sim.headerWord, 0x33441122u);
    EXPECT_TRUE(standIn.sim.finished);
}

TEST_F(AccessoryDownloadInterop, RefusedBlockIsResentThenFails)
{
    // A 300-byte image is block 0 (60 bytes), blocks 1 to 3 (64 bytes each) and a 48-byte last
    // block, 0x8004. Block 2 is refused twice.
    standIn.sim.refuseSequence = 2;
    standIn.sim.refuseCount = 2; // two refusals: the third try goes through
    EXPECT_EQ(standIn.Run(Image(300), DESTINATION_BIG_ENDIAN, 1), DOWNLOAD_SUCCESS);
    EXPECT_EQ(standIn.sim.image, Image(300));
    std::vector<U16> sequences;
    // Filtering on start register 16 drops the program mode frame, which writes register 5.
    for (const auto& f : standIn.Frames())
        if (((f[2] << 8) | f[3]) == 16)
            sequences.push_back(Reg(f, 0));
    EXPECT_EQ(sequences, (std::vector<U16>{0, 1, 2, 2, 2, 3, 0x8004}));

    standIn.sim.frames.clear();
    // With three refusals, block 1 gets no fourth try and no later block is sent.
    standIn.sim.refuseSequence = 1;
    standIn.sim.refuseCount = 3;
    EXPECT_EQ(standIn.Run(Image(300), DESTINATION_BIG_ENDIAN, 1), DOWNLOAD_FAIL);
    EXPECT_EQ(standIn.Frames().size(), 5u); // program mode, block 0, block 1 three times
}

TEST_F(AccessoryDownloadInterop, ShortAndOddImagesAreRefusedBeforeAnyFrame)
{
    // 0, 2, 58 and 59 fall short of the 60 bytes that block 0 carries, and 61 and 187 are odd.
    for (size_t size : {0, 2, 58, 59, 61, 187}) {
        // A size of 0 still gets a one-byte buffer, so data() points at storage, while the length
        // passed stays 0.
        std::vector<U8> image = Image(size ? size : 1);
        EXPECT_EQ(U_ACCESSORY_pvStartCodeDownload(1, image.data(), (U32)size, 28, 0, 0, DESTINATION_BIG_ENDIAN),
                  nullptr)
            << size;
    }
    EXPECT_TRUE(standIn.Frames().empty());
}

// The image writer's files: the whole ones arrive intact, odd and short ones
// are refused before any frame.
TEST_F(AccessoryDownloadInterop, ImageFilesFromTheWriter)
{
    const tsupport::TempTree made("acc-images");
    const std::string& dir = made.path;
    // The writer script gets the temporary directory as its one argument and must exit with 0.
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_ACC_IMAGES_PY + " " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    struct Case {
        size_t size;
        bool whole;
    } cases[] = {{60, true}, {124, true}, {188, true}, {1000, true}, {61, false}, {187, false},
                 {999, false}, {0, false},  {2, false},   {58, false},  {59, false}};
    for (const Case& c : cases) {
        std::ifstream f(dir + "/image_" + std::to_string(c.size) + ".bin", std::ios::binary);
        ASSERT_TRUE(f) << c.size;
        std::vector<U8> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A length check here makes a bad file fail as a file, not as a download result.
        ASSERT_EQ(image.size(), c.size);
        standIn.sim.frames.clear();
        standIn.sim.image.clear();
        EXPECT_EQ(standIn.Run(image, DESTINATION_BIG_ENDIAN, 0x01020304), c.whole ? DOWNLOAD_SUCCESS : DOWNLOAD_FAIL)
            << c.size;
        if (c.whole) {
            EXPECT_EQ(standIn.sim.image, image) << c.size;
            EXPECT_EQ(standIn.sim.headerWord, 0x01020304u);
            // Program mode, block 0, then 64-byte blocks; a last block is sent even when empty.
            EXPECT_EQ(standIn.Frames().size(), 2 + std::max<size_t>(1, (c.size - 60 + 63) / 64)) << c.size;
        } else {
            EXPECT_TRUE(standIn.Frames().empty()) << c.size;
        }
    }
}

} // namespace
