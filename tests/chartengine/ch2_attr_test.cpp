// Attribute lists: each storage type, reserved values, display control, the unit rule,
// the walk over all attributes, lists that would be read past their end; and the
// port-services directory.
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/mem_port.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using memport::Bytes;

// Chart id used both as the map context's ChartId and as the key of the in-memory file, so the
// library's reads for this chart reach the bytes each test installs; kChart + 1 has no file, which
// the last test relies on.
constexpr SINT kChart = 9;
// Byte offset of the attribute list in the test file; the 40 bytes before it are zeros, and the
// two-list test addresses its second list relative to it.
constexpr uint32_t kListAt = 40;

// S-57 types and attribute codes used below.
constexpr SINT kSOUNDG = 136, kLIGHTS = 71, kMAGVAR = 91, kWRECKS = 159, kannota = 201, kroaedg = 208,
               kpsgiio = 214;
// A code's bit in the present-mask comes from its position in the type's attribute list, found
// through ch2_PositionOfAttributeInList, not from the code value itself.
constexpr UINT16 kuniqid = 191, kDUNITS = 84, kOBJNAM = 109, kSOUACC = 130, kSTATUS = 131, katrb1 = 193,
                 kSIGGRP = 127, kSIGPER = 128, kVALMAG = 140, kVALSOU = 143, kyrsunk = 200, kdspcnt = 164,
                 kabrchr = 152, klftfnr = 172, krealen = 182, kofsetx = 215;

// Builds a present-mask from codes: position p sets bit 31 - p of the first word for p below 32,
// or bit 63 - p of the second word for p from 32 to 63. For example, position 0 gives 0x80000000
// in word one and position 63 gives 0x00000001 in word two, the pair used directly by the walk
// tests.
ATTRIBUTESPRESENT2 Mask(SINT type, std::initializer_list<UINT16> codes)
{
    ATTRIBUTESPRESENT2 m{0, 0};
    for (UINT16 c : codes) {
        const SINT p = ch2_PositionOfAttributeInList(type, c);
        // A negative position means the code is not in this type's list, so the test itself is
        // wrong and is flagged here.
        EXPECT_GE(p, 0) << c;
        if (p < 32)
            m.ulAttributeBitMask1 |= 1u << (31 - p);
        else if (p < 64)
            m.ulAttributeBitMask2 |= 1u << (63 - p);
    }
    return m;
}

// One heap map context, one feature context and one output record, all reused across calls, so
// tests can see what a feature context carries from one look-up to the next.
struct Fixture {
    std::unique_ptr<MAPCONTEXT2> map = std::make_unique<MAPCONTEXT2>();
    FEATURECONTEXT2 f{};
    ATTRIBUTEINFO2 out{};

    // The list bytes at kListAt, followed by bytes that a read past the list would take.
    Fixture(SINT type, ATTRIBUTESPRESENT2 mask, const std::vector<uint8_t>& list, UCHAR unit = 0)
    {
        *map = MAPCONTEXT2{};
        // Ties the map context to kChart so every read the library makes goes to the file
        // installed below.
        map->sRecordContext.sChartContext.ChartId = kChart;
        Bytes file;
        file.zeros(kListAt);
        file.b.insert(file.b.end(), list.begin(), list.end());
        // Sixty-four 0x11 bytes follow the list, so a read past its end gets data instead of
        // failing; the bad-record tests therefore exercise the length check rather than
        // end-of-file.
        for (int i = 0; i < 64; i++)
            file.u8(0x11);
        memport::Install();
        memport::SetFile(kChart, file.b);
        f.sFeatureRecordInfo.ucS57Type = (UCHAR)type;
        f.sAttributesPresentMask = mask;
        // The list's end is ulAddressOfStartOfAttributes + usLengthOfAttributeData; tests that
        // move or shorten the list overwrite these fields directly.
        f.usLengthOfAttributeData = (UINT16)list.size();
        f.ulAddressOfStartOfAttributes = kListAt;
        f.ucUnitOfMeasure = unit;
    }
    // Get looks up one code; Next walks the present attributes in position order, restarting from
    // the first when given TRUE.
    ERRORCODE Get(UINT16 code) { return ch2_GetSpecificAttribute(map.get(), &f, &out, code); }
    ERRORCODE Next(BOOL first) { return ch2_GetAttribute(map.get(), &f, &out, first); }
};

// Names the union member of uAttributeValue that a StorageTypes case checks.
enum Member { kEnum, kList, kWord, kFloat, kSigned, kUnsigned, kString, kResource };

// Each case holds one attribute whose bytes are the whole list, little-endian. Worked values: D2
// 04 is 1234, read as 123.4; F6 FF is -10, read as -1.0; E7 FF FF FF is -25, read as -2.5; 40 E2
// 01 00 is 123456, read as 12345.6; CE 07 is 1998.
TEST(Ch2Attr, StorageTypes)
{
    struct Case {
        const char* what;
        SINT type;
        UINT16 code;
        std::vector<uint8_t> bytes;
        ERRORCODE status;
        int attrType;
        Member member;
        double value; // numbers; count for strings and lists
        // Expected bytes for lists and strings; left empty where only the count is checked.
        std::string text = "";
    } cases[] = {
        {"E", kSOUNDG, kDUNITS, {3}, CH2_STATUS_SUCCESS, 1, kEnum, 3},
        {"E 255", kSOUNDG, kDUNITS, {255}, CH2_STATUS_RESERVED_VALUE_1, 1, kEnum, 255},
        {"E 254", kSOUNDG, kDUNITS, {254}, CH2_STATUS_RESERVED_VALUE_2, 1, kEnum, 254},
        {"L", kSOUNDG, kSTATUS, {2, 1, 7}, CH2_STATUS_SUCCESS, 2, kList, 2, std::string("\x01\x07")},
        {"L 255", kSOUNDG, kSTATUS, {255}, CH2_STATUS_RESERVED_VALUE_1, 2, kList, 255},
        {"T", kSOUNDG, kOBJNAM, {9, 0}, CH2_STATUS_SUCCESS, 8, kResource, 9},
        {"T 1", kSOUNDG, kOBJNAM, {1, 0}, CH2_STATUS_RESERVED_VALUE_1, 8, kResource, 1},
        {"G", kSOUNDG, katrb1, {5, 0}, CH2_STATUS_SUCCESS, 3, kWord, 5},
        {"G 2", kSOUNDG, katrb1, {2, 0}, CH2_STATUS_RESERVED_VALUE_2, 3, kWord, 2},
        {"J /10", kSOUNDG, kSOUACC, {0xD2, 0x04}, CH2_STATUS_SUCCESS, 4, kFloat, 123.4},
        {"J 0xFFFE", kSOUNDG, kSOUACC, {0xFE, 0xFF}, CH2_STATUS_RESERVED_VALUE_2, 4, kFloat, 0},
        {"H negative", kMAGVAR, kVALMAG, {0xF6, 0xFF}, CH2_STATUS_SUCCESS, 4, kFloat, -1.0},
        {"H 0x7FFF", kMAGVAR, kVALMAG, {0xFF, 0x7F}, CH2_STATUS_RESERVED_VALUE_1, 4, kFloat, 0},
        {"M negative", kWRECKS, kVALSOU, {0xE7, 0xFF, 0xFF, 0xFF}, CH2_STATUS_SUCCESS, 4, kFloat, -2.5},
        {"M 0x7FFFFFFE", kWRECKS, kVALSOU, {0xFE, 0xFF, 0xFF, 0x7F}, CH2_STATUS_RESERVED_VALUE_2, 4, kFloat, 0},
        {"K /10", kroaedg, krealen, {0x40, 0xE2, 0x01, 0x00}, CH2_STATUS_SUCCESS, 4, kFloat, 12345.6},
        {"I", kroaedg, klftfnr, {0xF6, 0xFF, 0xFF, 0xFF}, CH2_STATUS_SUCCESS, 5, kSigned, -10},
        {"I 0x7FFFFFFF", kroaedg, klftfnr, {0xFF, 0xFF, 0xFF, 0x7F}, CH2_STATUS_RESERVED_VALUE_1, 5, kSigned, 0},
        {"N signed word", kpsgiio, kofsetx, {0xFE, 0xFF}, CH2_STATUS_SUCCESS, 5, kSigned, -2},
        {"O", kWRECKS, kyrsunk, {0xCE, 0x07}, CH2_STATUS_SUCCESS, 6, kUnsigned, 1998},
        {"O 0xFFFF", kWRECKS, kyrsunk, {0xFF, 0xFF}, CH2_STATUS_RESERVED_VALUE_1, 6, kUnsigned, 0},
        {"P", kSOUNDG, kuniqid, {0x78, 0x56, 0x34, 0x12}, CH2_STATUS_SUCCESS, 6, kUnsigned, 0x12345678},
        {"P 0xFFFFFFFE", kSOUNDG, kuniqid, {0xFE, 0xFF, 0xFF, 0xFF}, CH2_STATUS_RESERVED_VALUE_2, 6, kUnsigned, 0},
        {"A", kLIGHTS, kSIGGRP, {3, '(', '2', ')'}, CH2_STATUS_SUCCESS, 7, kString, 3, "(2)"},
        {"A 254", kLIGHTS, kSIGGRP, {254}, CH2_STATUS_RESERVED_VALUE_2, 7, kString, 254},
        {"S", kannota, kabrchr, {2, 'F', 'l'}, CH2_STATUS_SUCCESS, 7, kString, 2, "Fl"},
    };
    // A fresh fixture per case with only the wanted code present, so its value starts at the
    // list's first byte.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Fixture fx(k.type, Mask(k.type, {k.code}), k.bytes);
        EXPECT_EQ(fx.Get(k.code), k.status);
        // The code and attribute type are filled in even when the status reports a reserved value.
        EXPECT_EQ(fx.out.usAttributeCode, k.code);
        EXPECT_EQ(fx.out.ucAttributeType, k.attrType);
        const auto& v = fx.out.uAttributeValue;
        if (k.status != CH2_STATUS_SUCCESS && (k.member == kFloat || k.member == kSigned || k.member == kUnsigned))
            continue; // numbers with a reserved value are left unset
        switch (k.member) {
        case kEnum:
            // Enumerations, lists, words, text resources and strings keep the reserved value
            // itself: "E 255" still yields 255 and "A 254" a count of 254.
            EXPECT_EQ(v.ucEnum, k.value);
            break;
        case kList:
            EXPECT_EQ(v.sList.iNoInList, k.value);
            // Only text.size() bytes are compared, so reserved-value cases with no text check the
            // count alone.
            EXPECT_EQ(std::string((const char*)v.sList.ucAttributeListValue, k.text.size()), k.text);
            break;
        case kWord:
        case kUnsigned:
            // Word and unsigned storage both land in ulUnsignedInteger.
            EXPECT_EQ(v.ulUnsignedInteger, k.value);
            break;
        case kFloat:
            EXPECT_DOUBLE_EQ(v.fFloat, k.value);
            break;
        case kSigned:
            EXPECT_EQ(v.slSignedInteger, k.value);
            break;
        case kResource:
            EXPECT_EQ(v.ulResourceId, k.value);
            break;
        case kString:
            EXPECT_EQ(v.sString.iNoOfCharsInString, k.value);
            EXPECT_EQ(std::string(v.sString.cString, k.text.size()), k.text);
            break;
        }
    }
}

TEST(Ch2Attr, RequestsThatReadNothing)
{
    // No list at all.
    Fixture none(kSOUNDG, Mask(kSOUNDG, {kDUNITS}), {});
    // With an empty list every request answers NO_ATTRIBUTES, even for VALSOU, which is not in
    // SOUNDG's list, so the emptiness check comes before the code check.
    EXPECT_EQ(none.Get(kDUNITS), CH2_STATUS_NO_ATTRIBUTES);
    EXPECT_EQ(none.Get(kVALSOU), CH2_STATUS_NO_ATTRIBUTES);
    EXPECT_EQ(none.Next(TRUE), CH2_STATUS_NO_MORE_ATTRIBUTES);
    // Not in the type's list, and in the list but not present.
    Fixture fx(kSOUNDG, Mask(kSOUNDG, {kDUNITS}), {3});
    memport::RemoveAtRead(1); // any read would fail
    // VALSOU is outside SOUNDG's list, and OBJNAM is in the list but its bit is not set; both are
    // absent.
    EXPECT_EQ(fx.Get(kVALSOU), CH2_STATUS_ATTRIBUTE_ABSENT);
    EXPECT_EQ(fx.Get(kOBJNAM), CH2_STATUS_ATTRIBUTE_ABSENT);
    // The output record stays as value-initialised, since absent codes fill nothing.
    EXPECT_EQ(fx.out.usAttributeCode, 0);
    // No reads were made, so both absent answers come from the mask and the type's list alone.
    EXPECT_EQ(memport::Reads(), 0);
}

TEST(Ch2Attr, SkipsEarlierValues)
{
    // SIGGRP (count 254: no bytes follow) then SIGPER 5.0 s.
    Fixture fx(kLIGHTS, Mask(kLIGHTS, {kSIGGRP, kSIGPER}), {254, 50, 0});
    ASSERT_EQ(fx.Get(kSIGPER), CH2_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(fx.out.uAttributeValue.fFloat, 5.0);
    // SIGPER reports unit 10 although the feature's unit is 0.
    EXPECT_EQ(fx.out.ucUnitOfMeasure, 10);

    // uniqid, DUNITS, OBJNAM, SOUACC, STATUS {1, 7}: in list order.
    Fixture all(kSOUNDG, Mask(kSOUNDG, {kuniqid, kDUNITS, kOBJNAM, kSTATUS, kSOUACC}),
                {1, 0, 0, 0, 3, 9, 0, 20, 0, 2, 1, 7});
    // Reaching SOUACC passes 4 + 1 + 2 = 7 bytes; its word 20 reads as 2.0.
    ASSERT_EQ(all.Get(kSOUACC), CH2_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(all.out.uAttributeValue.fFloat, 2.0);
    ASSERT_EQ(all.Get(kSTATUS), CH2_STATUS_SUCCESS);
    EXPECT_EQ(all.out.uAttributeValue.sList.iNoInList, 2);
    EXPECT_EQ(all.out.uAttributeValue.sList.ucAttributeListValue[1], 7);
}

TEST(Ch2Attr, DisplayControl)
{
    // Levels 3 to 6: a full entry, a repeat, a full entry, a repeat; then OBJNAM.
    const std::vector<uint8_t> list = {0xEB, 0xFF, 0x3F, 0xFD, 0x04, 0xFF, 0x21, 0x05, 0x02, 0x01, 0x02, 0xFF, 9, 0};
    // Zoom levels 3 to 6 give four entries: a full entry of 5 bytes, an 0xFF repeat of 1, another
    // full entry, and another repeat, making 12 bytes before OBJNAM.
    Fixture fx(kannota, Mask(kannota, {kdspcnt, kOBJNAM}), list);
    fx.f.sFeatureRecordInfo.cMinZoomLevel = 3;
    fx.f.sFeatureRecordInfo.cMaxZoomLevel = 6;
    ASSERT_EQ(fx.Get(kdspcnt), CH2_STATUS_SUCCESS);
    const auto& dc = fx.out.uAttributeValue.sDisplayControl;
    EXPECT_EQ(fx.out.ucAttributeType, CH2_ATTR_DISPLAY);
    ASSERT_EQ(dc.iNoInDisplayControl, 4);
    EXPECT_EQ(dc.sForZoomLevel[0].ucDirectionAlignmentAndJustification, 0xEB);
    // The two bytes 0xFF 0x3F form 0x3FFF little-endian.
    EXPECT_EQ(dc.sForZoomLevel[0].iSymbolSizeAndRotation, 0x3FFF);
    EXPECT_EQ(dc.sForZoomLevel[0].cOffsetX, -3);
    EXPECT_EQ(dc.sForZoomLevel[0].cOffsetY, 4);
    // A repeat entry copies every field of the entry before it.
    EXPECT_EQ(dc.sForZoomLevel[1].iSymbolSizeAndRotation, 0x3FFF);
    EXPECT_EQ(dc.sForZoomLevel[2].ucDirectionAlignmentAndJustification, 0x21);
    EXPECT_EQ(dc.sForZoomLevel[2].iSymbolSizeAndRotation, 0x0205);
    EXPECT_EQ(dc.sForZoomLevel[3].cOffsetY, 2);
    // The 12 bytes are passed over to reach the name.
    ASSERT_EQ(fx.Get(kOBJNAM), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.out.uAttributeValue.ulResourceId, 9u);

    SINT a, d, b4, b7, size, rot, x, y;
    EXPECT_EQ(ch2_DecodeAttributeDisplayControl(&dc.sForZoomLevel[0], &a, &d, &b4, &b7, &size, &rot, &x, &y),
              CH2_STATUS_SUCCESS);
    // Worked split of 0xEB: bit 7 is 1, bits 5 to 6 are 3, bit 4 is 0, and the low nibble is 0xB.
    EXPECT_EQ(a, 3);
    EXPECT_EQ(d, 0xB);
    EXPECT_EQ(b4, 0);
    EXPECT_EQ(b7, 1);
    // Worked split of 0x3FFF: shifted right by 9 and masked it gives 0x1F, and its low nine bits
    // give 0x1FF.
    EXPECT_EQ(size, 0x1F);
    EXPECT_EQ(rot, 0x1FF);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 4);
}

TEST(Ch2Attr, DisplayControlWithMaxBelowMinIsOneEntry)
{
    // With a max zoom below the min, exactly one 5-byte entry is read, so OBJNAM's 9, 0 starts at
    // the sixth byte.
    Fixture fx(kannota, Mask(kannota, {kdspcnt, kOBJNAM}), {0x01, 0x02, 0x00, 0x03, 0x04, 9, 0});
    fx.f.sFeatureRecordInfo.cMinZoomLevel = 6;
    fx.f.sFeatureRecordInfo.cMaxZoomLevel = 2;
    ASSERT_EQ(fx.Get(kdspcnt), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.out.uAttributeValue.sDisplayControl.iNoInDisplayControl, 1);
    ASSERT_EQ(fx.Get(kOBJNAM), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.out.uAttributeValue.ulResourceId, 9u);
}

TEST(Ch2Attr, UnitRule)
{
    struct Case {
        UINT16 code;
        UCHAR featureUnit;
        int unit;
    } cases[] = {
        {kSOUACC, 3, 3}, {kSOUACC, 4, 4}, {kSOUACC, 0, 2}, {kDUNITS, 3, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.code << " " << int(k.featureUnit));
        Fixture fx(kSOUNDG, Mask(kSOUNDG, {k.code}), {1, 0}, k.featureUnit);
        // Only an error status fails the case, so a reserved-value status still lets the unit be
        // checked.
        ASSERT_FALSE(CH2_bIsError(fx.Get(k.code)));
        EXPECT_EQ(fx.out.ucUnitOfMeasure, k.unit);
    }
}

// A value that would pass the end of the list is a bad record, even where the file
// goes on.
TEST(Ch2Attr, ValuesStayInsideTheList)
{
    struct Case {
        const char* what;
        SINT type;
        std::initializer_list<UINT16> present;
        UINT16 wanted;
        std::vector<uint8_t> list;
    } cases[] = {
        {"second value missing", kSOUNDG, {kDUNITS, kSOUACC}, kSOUACC, {3}},
        {"word cut in half", kSOUNDG, {kSOUACC}, kSOUACC, {1}},
        {"string longer than the list", kLIGHTS, {kSIGGRP}, kSIGGRP, {200, 'a', 'b'}},
        {"skipped string longer than the list", kLIGHTS, {kSIGGRP, kSIGPER}, kSIGPER, {200, 'a', 'b', 5, 0}},
        {"display control cut", kannota, {kdspcnt}, kdspcnt, {1, 2, 3, 4, 5, 7}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Fixture fx(k.type, Mask(k.type, k.present), k.list);
        // The zoom range matters only to the display-control case; the other cases ignore it.
        fx.f.sFeatureRecordInfo.cMinZoomLevel = 0;
        fx.f.sFeatureRecordInfo.cMaxZoomLevel = 1;
        EXPECT_EQ(fx.Get(k.wanted), CH2_STATUS_BAD_RECORD);
    }
}

TEST(Ch2Attr, LaterLookupsOfAFeatureReadOnlyTheirValue)
{
    // SIGGRP "abc" then SIGPER 5.0 s: the string's count is read by the first look-up only.
    Fixture fx(kLIGHTS, Mask(kLIGHTS, {kSIGGRP, kSIGPER}), {3, 'a', 'b', 'c', 50, 0});
    memport::RemoveAtRead(-1); // count reads, none fails
    ASSERT_EQ(fx.Get(kSIGPER), CH2_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(fx.out.uAttributeValue.fFloat, 5.0);
    // Read count of the first look-up, which has to pass over SIGGRP's string.
    const long first = memport::Reads();
    for (int i = 0; i < 3; i++) {
        memport::RemoveAtRead(-1);
        ASSERT_EQ(fx.Get(kSIGPER), CH2_STATUS_SUCCESS);
        EXPECT_DOUBLE_EQ(fx.out.uAttributeValue.fFloat, 5.0);
        // Each later look-up of the same feature makes fewer reads, so the feature context keeps
        // something between calls.
        EXPECT_LT(memport::Reads(), first);
    }
    // What is kept between calls does not stop an earlier attribute from being read afterwards.
    ASSERT_EQ(fx.Get(kSIGGRP), CH2_STATUS_SUCCESS);
    EXPECT_EQ(std::string(fx.out.uAttributeValue.sString.cString, 3), "abc");
}

TEST(Ch2Attr, AContextMovedToAnotherListReadsThatList)
{
    // Two lists in one file; one context is pointed at each in turn, as the feature walk does.
    Fixture fx(kLIGHTS, Mask(kLIGHTS, {kSIGGRP, kSIGPER}), {1, 'x', 30, 0, 2, 'y', 'z', 40, 0});
    // Cuts the list to the first 4 bytes.
    fx.f.usLengthOfAttributeData = 4;
    ASSERT_EQ(fx.Get(kSIGPER), CH2_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(fx.out.uAttributeValue.fFloat, 3.0);
    struct Step {
        const char* what;
        UINT32 address;
        UINT16 length;
        ATTRIBUTESPRESENT2 mask;
        ERRORCODE status;
        double value;
    } steps[] = {
        {"the second list", kListAt + 4, 5, Mask(kLIGHTS, {kSIGGRP, kSIGPER}), CH2_STATUS_SUCCESS, 4.0},
        {"the first again", kListAt, 4, Mask(kLIGHTS, {kSIGGRP, kSIGPER}), CH2_STATUS_SUCCESS, 3.0},
        // Without SIGGRP the period is the list's first word: the count and 'x'.
        {"another mask", kListAt, 4, Mask(kLIGHTS, {kSIGPER}), CH2_STATUS_SUCCESS, (1 + 'x' * 256) / 10.0},
        {"a shorter list", kListAt, 3, Mask(kLIGHTS, {kSIGGRP, kSIGPER}), CH2_STATUS_BAD_RECORD, 0},
    };
    // Each step changes address, length or mask on the same context, so anything kept from an
    // earlier look-up must not survive such a change.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        fx.f.ulAddressOfStartOfAttributes = s.address;
        fx.f.usLengthOfAttributeData = s.length;
        fx.f.sAttributesPresentMask = s.mask;
        ASSERT_EQ(fx.Get(kSIGPER), s.status);
        if (s.status == CH2_STATUS_SUCCESS) {
            EXPECT_NEAR(fx.out.uAttributeValue.fFloat, s.value, 1e-3);
        }
    }
    // The display control's length follows the zoom range: the name after it moves.
    Fixture dc(kannota, Mask(kannota, {kdspcnt, kOBJNAM}), {1, 2, 3, 4, 5, 0xFF, 1, 'q'});
    dc.f.sFeatureRecordInfo.cMinZoomLevel = 0;
    dc.f.sFeatureRecordInfo.cMaxZoomLevel = 0;
    ASSERT_EQ(dc.Get(kOBJNAM), CH2_STATUS_SUCCESS);
    EXPECT_EQ(dc.out.uAttributeValue.ulResourceId, 0x01FFu);
    dc.f.sFeatureRecordInfo.cMaxZoomLevel = 1;
    ASSERT_EQ(dc.Get(kOBJNAM), CH2_STATUS_SUCCESS);
    EXPECT_EQ(dc.out.uAttributeValue.ulResourceId, 0x7101u);
}

TEST(Ch2Attr, ListPastItsRecordIsBadRecord)
{
    Fixture fx(kSOUNDG, Mask(kSOUNDG, {kDUNITS}), {3, 4});
    // The record ends one byte into a two-byte list, so both Get and the walk report a bad record.
    fx.f.ulEndOfFeatureRecord = kListAt + 1;
    EXPECT_EQ(fx.Get(kDUNITS), CH2_STATUS_BAD_RECORD);
    EXPECT_EQ(fx.Next(TRUE), CH2_STATUS_BAD_RECORD);
    // A list that ends exactly at the end of the record is accepted.
    fx.f.ulEndOfFeatureRecord = kListAt + 2;
    EXPECT_EQ(fx.Get(kDUNITS), CH2_STATUS_SUCCESS);
}

TEST(Ch2Attr, WalkOverAllAttributes)
{
    // The bytes are uniqid 7 (4 bytes), DUNITS 1, and OBJNAM 12, 0.
    Fixture fx(kSOUNDG, Mask(kSOUNDG, {kuniqid, kDUNITS, kOBJNAM}), {7, 0, 0, 0, 1, 12, 0});
    ASSERT_EQ(fx.Next(TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.out.usAttributeCode, kuniqid);
    EXPECT_EQ(fx.out.uAttributeValue.ulUnsignedInteger, 7u);
    ASSERT_EQ(fx.Next(FALSE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.out.usAttributeCode, kDUNITS);
    ASSERT_EQ(fx.Next(FALSE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.out.usAttributeCode, kOBJNAM);
    EXPECT_EQ(fx.out.uAttributeValue.ulResourceId, 12u);
    // After the last present position the walk reports NO_MORE_ATTRIBUTES.
    EXPECT_EQ(fx.Next(FALSE), CH2_STATUS_NO_MORE_ATTRIBUTES);
    // Starting again.
    ASSERT_EQ(fx.Next(TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.out.usAttributeCode, kuniqid);
}

TEST(Ch2Attr, WalkFindsTheFirstAndLastPositions)
{
    // SOUNDG has no code at position 63: the walk reports it and then ends.
    Fixture fx(kSOUNDG, ATTRIBUTESPRESENT2{0x80000000u, 0x00000001u}, {1, 0, 0, 0});
    ASSERT_EQ(fx.Next(TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(fx.f.slCurrentAttributePosition, 0);
    // A set bit with no code at its position still moves slCurrentAttributePosition to it before
    // the status is returned.
    EXPECT_EQ(fx.Next(FALSE), CH2_STATUS_NO_CODE_AT_POSITION);
    EXPECT_EQ(fx.f.slCurrentAttributePosition, 63);
    EXPECT_EQ(fx.Next(FALSE), CH2_STATUS_NO_MORE_ATTRIBUTES);
}

// A value the walk cannot read is counted, and the walk goes on without misreading
// what follows: the next value's place is not known either.
TEST(Ch2Attr, UnreadableValuesAreCountedAndNothingAfterThemIsMisread)
{
    // SIGGRP's count says 9 bytes where 4 are left; SIGPER would read "Fl" as a period.
    Fixture fx(kLIGHTS, Mask(kLIGHTS, {kSIGGRP, kSIGPER}), {9, 'F', 'l', 0x32, 0x00});
    // SIGGRP's count of 9 exceeds the 4 bytes that follow it.
    EXPECT_EQ(fx.Next(TRUE), CH2_STATUS_BAD_RECORD);
    EXPECT_TRUE(ch2_IsUnreadableAttribute(CH2_STATUS_BAD_RECORD));
    // SIGPER is refused too, because its start depends on SIGGRP's length.
    EXPECT_EQ(fx.Next(FALSE), CH2_STATUS_BAD_RECORD);
    EXPECT_EQ(fx.f.slCurrentAttributePosition, ch2_PositionOfAttributeInList(kLIGHTS, kSIGPER));
    EXPECT_EQ(fx.Next(FALSE), CH2_STATUS_NO_MORE_ATTRIBUTES);
    // The map counts both refused attributes in sSkipped.ulAttributes.
    EXPECT_EQ(fx.map->sSkipped.ulAttributes, 2u);

    // A present position without a code: counted once, and the walk ends after it.
    Fixture unknown(kSOUNDG, ATTRIBUTESPRESENT2{0x80000000u, 0x00000001u}, {1, 0, 0, 0});
    ASSERT_EQ(unknown.Next(TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(unknown.Next(FALSE), CH2_STATUS_NO_CODE_AT_POSITION);
    EXPECT_EQ(unknown.Next(FALSE), CH2_STATUS_NO_MORE_ATTRIBUTES);
    // The position without a code is counted once.
    EXPECT_EQ(unknown.map->sSkipped.ulAttributes, 1u);

    // Reads that fail are not an attribute's fault.
    EXPECT_FALSE(ch2_IsUnreadableAttribute(CH2_STATUS_CARD_REMOVED));
    EXPECT_FALSE(ch2_IsUnreadableAttribute(CH2_STATUS_BEYOND_FILE));
    EXPECT_FALSE(ch2_IsUnreadableAttribute(CH2_STATUS_RESERVED_VALUE_1));
}

TEST(Ch2Attr, CardRemovedDuringAValue)
{
    // DUNITS takes 1 byte and SOUACC is the word 1, 0.
    Fixture fx(kSOUNDG, Mask(kSOUNDG, {kDUNITS, kSOUACC}), {3, 1, 0});
    memport::RemoveAtRead(1); // the enumeration before it is passed over without a read
    // The failed read is reported as CARD_REMOVED, not as a bad record.
    EXPECT_EQ(fx.Get(kSOUACC), CH2_STATUS_CARD_REMOVED);
}

// ---- Port-services directory ----

std::vector<uint8_t> ChartWithDirectory(std::initializer_list<uint32_t> addresses, uint32_t extraBytes = 0)
{
    // The directory goes in head 6, 4 bytes per address plus extraBytes; MissingDirectoryOrChart
    // omits head 6 and gets NO_PORT_DIRECTORY.
    Bytes f = memport::ChartStart();
    f.head(5, 0);
    f.head(6, (uint32_t)addresses.size() * 4 + extraBytes);
    for (uint32_t a : addresses)
        f.u32(a);
    f.zeros(extraBytes);
    // The same trailing bytes follow the heads in MissingDirectoryOrChart.
    f.u16(0x8000).u8(4).u32(0xFFFFFFFFu);
    return f.b;
}

TEST(Ch2BluePages, WalksTheDirectory)
{
    memport::Install();
    memport::SetFile(kChart, ChartWithDirectory({0x1234, 0x5678}));
    BLUEPAGESCONTEXT2 bp;
    ASSERT_EQ(ch2_LoadBluePagesDirectory(kChart, &bp), CH2_STATUS_SUCCESS);
    EXPECT_EQ(bp.iChartId, kChart);
    // Two addresses span 8 bytes between the begin and end addresses.
    EXPECT_EQ(bp.ulEndAddress - bp.ulBeginAddress, 8u);
    UINT32 a = 0;
    ASSERT_EQ(ch2_GetBluePagesAddress(&bp, &a, TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(a, 0x1234u);
    ASSERT_EQ(ch2_GetBluePagesAddress(&bp, &a, FALSE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(a, 0x5678u);
    // Past the last address the call reports the end and sets the output to 0xFFFFFFFF.
    EXPECT_EQ(ch2_GetBluePagesAddress(&bp, &a, FALSE), CH2_STATUS_PORT_DIRECTORY_END);
    EXPECT_EQ(a, 0xFFFFFFFFu);
    // TRUE restarts at the first address.
    ASSERT_EQ(ch2_GetBluePagesAddress(&bp, &a, TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(a, 0x1234u);
}

TEST(Ch2BluePages, BodyNotAMultipleOfFourStillEnds)
{
    memport::Install();
    memport::SetFile(kChart, ChartWithDirectory({0x1234}, 2));
    BLUEPAGESCONTEXT2 bp;
    ASSERT_EQ(ch2_LoadBluePagesDirectory(kChart, &bp), CH2_STATUS_SUCCESS);
    UINT32 a = 0;
    ASSERT_EQ(ch2_GetBluePagesAddress(&bp, &a, TRUE), CH2_STATUS_SUCCESS);
    // The 2 extra bytes cannot form an address; each further call keeps reporting the end.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(ch2_GetBluePagesAddress(&bp, &a, FALSE), CH2_STATUS_PORT_DIRECTORY_END);
}

TEST(Ch2BluePages, MissingDirectoryOrChart)
{
    memport::Install();
    Bytes f = memport::ChartStart();
    f.head(5, 0).u16(0x8000).u8(4).u32(0xFFFFFFFFu);
    memport::SetFile(kChart, f.b);
    BLUEPAGESCONTEXT2 bp;
    // Without a directory the context is set to chart -1 with all-ones begin and end addresses.
    EXPECT_EQ(ch2_LoadBluePagesDirectory(kChart, &bp), CH2_STATUS_NO_PORT_DIRECTORY);
    EXPECT_EQ(bp.iChartId, -1);
    EXPECT_EQ(bp.ulBeginAddress, 0xFFFFFFFFu);
    EXPECT_EQ(bp.ulEndAddress, 0xFFFFFFFFu);
    UINT32 a = 0;
    // Asking such a context for an address gives NO_PORT_DIRECTORY and an all-ones output.
    EXPECT_EQ(ch2_GetBluePagesAddress(&bp, &a, TRUE), CH2_STATUS_NO_PORT_DIRECTORY);
    EXPECT_EQ(a, 0xFFFFFFFFu);

    // Sixteen zero bytes are not taken as a chart image.
    memport::SetFile(kChart, std::vector<uint8_t>(16, 0));
    EXPECT_EQ(ch2_LoadBluePagesDirectory(kChart, &bp), CH2_STATUS_NO_CHART_IMAGE);
    EXPECT_EQ(bp.iChartId, -1);
    // No file was set for kChart + 1, so reading it reports CARD_REMOVED.
    EXPECT_EQ(ch2_LoadBluePagesDirectory(kChart + 1, &bp), CH2_STATUS_CARD_REMOVED);
}

} // namespace
