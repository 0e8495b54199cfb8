// Every field of every message layout, one at a time: a message of zeros
// but for that field lands the field in its member and nowhere else.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ais_encoder.h"
#include "position/ais_reader.h"

using namespace aistest;

namespace {

using Get = std::function<std::string(const AISMessage&)>;

// Member builds a getter that casts the message to M and renders one member as text. The getter
// reads a char array up to its first NUL and other arrays as each element followed by a space. Any
// other member goes through std::to_string. The cast is only valid if the reader produced an M.
template <class M, class T> Get Member(T M::*member)
{
    return [member](const AISMessage& m) {
        const T& v = static_cast<const M&>(m).*member;
        if constexpr (std::is_array_v<T>) {
            if constexpr (std::is_same_v<std::remove_extent_t<T>, char>) {
                return std::string(v);
            } else {
                std::string s;
                for (auto x : v)
                    s += std::to_string(x) + " ";
                return s;
            }
        } else {
            return std::to_string(v);
        }
    };
}

// Kind selects how Pattern builds the value placed in the field.
enum Kind { UNSIGNED, SIGNED, TEXT, FLAGS };

struct Row {
    int type; // 24 with part 0 or 1 below
    int part;
    // start is the bit offset from the start of the message, counting the 6-bit type; width is the
    // field's length in bits.
    int start;
    int width;
    Kind kind;
    Get get;
};

using A = AISClassAPositionReport;
using A5 = AISClassAExtendedPositionReport;
using Air = AISAircraftPositionReport;
using B = AISClassBPositionReport;
using BX = AISClassBExtendedPositionReport;

// Within one type and part, starts must differ, because the cross-check tells a row from its
// siblings by start alone. A duplicate start would skip the cross-check for that pair.
const Row kRows[] = {
    {1, 0, 8, 30, UNSIGNED, Member(&A::MMSI)},
    {1, 0, 38, 4, UNSIGNED, Member(&A::NavigationStatus)},
    {1, 0, 42, 8, UNSIGNED, Member(&A::Rot)},
    {1, 0, 50, 10, UNSIGNED, Member(&A::Sog)},
    {1, 0, 60, 1, UNSIGNED, Member(&A::PositionAccuracy)},
    {1, 0, 61, 28, SIGNED, Member(&A::Longitude)},
    {1, 0, 89, 27, SIGNED, Member(&A::Latitude)},
    {1, 0, 116, 12, UNSIGNED, Member(&A::Cog)},
    {1, 0, 128, 9, UNSIGNED, Member(&A::TrueHeading)},
    {1, 0, 137, 6, UNSIGNED, Member(&A::TimeStamp)},
    {1, 0, 143, 4, UNSIGNED, Member(&A::RegionalApplication)},
    {1, 0, 147, 1, UNSIGNED, Member(&A::Spare)},
    {1, 0, 148, 1, UNSIGNED, Member(&A::Raim)},
    {1, 0, 152, 16, UNSIGNED, Member(&A::CommunicationState)},

    {5, 0, 8, 30, UNSIGNED, Member(&A5::MMSI)},
    {5, 0, 38, 2, UNSIGNED, Member(&A5::AisVersion)},
    {5, 0, 40, 30, UNSIGNED, Member(&A5::ImoNumber)},
    {5, 0, 70, 7, TEXT, Member(&A5::CallSign)},
    {5, 0, 112, 20, TEXT, Member(&A5::Name)},
    {5, 0, 232, 8, UNSIGNED, Member(&A5::ShipType)},
    {5, 0, 240, 30, UNSIGNED, Member(&A5::Dimension)},
    {5, 0, 270, 4, UNSIGNED, Member(&A5::PositionDeviceType)},
    {5, 0, 274, 20, UNSIGNED, Member(&A5::Eta)},
    {5, 0, 294, 8, UNSIGNED, Member(&A5::MaxDraught)},
    {5, 0, 302, 20, TEXT, Member(&A5::Destination)},
    {5, 0, 422, 1, UNSIGNED, Member(&A5::Dte)},
    {5, 0, 423, 1, UNSIGNED, Member(&A5::Spare)},

    {9, 0, 8, 30, UNSIGNED, Member(&Air::MMSI)},
    {9, 0, 38, 12, UNSIGNED, Member(&Air::Altitude)},
    {9, 0, 50, 10, UNSIGNED, Member(&Air::Sog)},
    {9, 0, 60, 1, UNSIGNED, Member(&Air::PositionAccuracy)},
    {9, 0, 61, 28, SIGNED, Member(&Air::Longitude)},
    {9, 0, 89, 27, SIGNED, Member(&Air::Latitude)},
    {9, 0, 116, 12, UNSIGNED, Member(&Air::Cog)},
    {9, 0, 128, 6, UNSIGNED, Member(&Air::TimeStamp)},
    {9, 0, 134, 8, UNSIGNED, Member(&Air::RegionalReserved)},
    {9, 0, 142, 1, UNSIGNED, Member(&Air::Dte)},
    {9, 0, 146, 1, UNSIGNED, Member(&Air::Assigned)},
    {9, 0, 147, 1, UNSIGNED, Member(&Air::Raim)},

    {18, 0, 8, 30, UNSIGNED, Member(&B::MMSI)},
    {18, 0, 38, 8, UNSIGNED, Member(&B::RegionalReserved)},
    {18, 0, 46, 10, UNSIGNED, Member(&B::Sog)},
    {18, 0, 56, 1, UNSIGNED, Member(&B::PositionAccuracy)},
    {18, 0, 57, 28, SIGNED, Member(&B::Longitude)},
    {18, 0, 85, 27, SIGNED, Member(&B::Latitude)},
    {18, 0, 112, 12, UNSIGNED, Member(&B::Cog)},
    {18, 0, 124, 9, UNSIGNED, Member(&B::TrueHeading)},
    {18, 0, 133, 6, UNSIGNED, Member(&B::TimeStamp)},
    {18, 0, 141, 4, FLAGS, Member(&B::Flags)},

    {19, 0, 8, 30, UNSIGNED, Member(&BX::MMSI)},
    {19, 0, 38, 8, UNSIGNED, Member(&BX::RegionalReserved)},
    {19, 0, 46, 10, UNSIGNED, Member(&BX::Sog)},
    {19, 0, 56, 1, UNSIGNED, Member(&BX::PositionAccuracy)},
    {19, 0, 57, 28, SIGNED, Member(&BX::Longitude)},
    {19, 0, 85, 27, SIGNED, Member(&BX::Latitude)},
    {19, 0, 112, 12, UNSIGNED, Member(&BX::Cog)},
    {19, 0, 124, 9, UNSIGNED, Member(&BX::TrueHeading)},
    {19, 0, 133, 6, UNSIGNED, Member(&BX::TimeStamp)},
    {19, 0, 139, 4, UNSIGNED, Member(&BX::RegionalReserved2)},
    {19, 0, 143, 20, TEXT, Member(&BX::Name)},
    {19, 0, 263, 8, UNSIGNED, Member(&BX::ShipType)},
    {19, 0, 271, 30, UNSIGNED, Member(&BX::Dimension)},
    {19, 0, 301, 4, UNSIGNED, Member(&BX::PositionDeviceType)},
    {19, 0, 305, 1, UNSIGNED, Member(&BX::Raim)},
    {19, 0, 306, 1, UNSIGNED, Member(&BX::Dte)},
    {19, 0, 307, 5, UNSIGNED, Member(&BX::AssignedSpare)},

    {24, 0, 8, 30, UNSIGNED, Member(&BX::MMSI)},
    {24, 0, 40, 20, TEXT, Member(&BX::Name)},
    {24, 1, 8, 30, UNSIGNED, Member(&BX::MMSI)},
    {24, 1, 40, 8, UNSIGNED, Member(&BX::ShipType)},
    {24, 1, 90, 7, TEXT, Member(&BX::CallSign)},
    {24, 1, 132, 30, UNSIGNED, Member(&BX::Dimension)},
};

// A value with the field's first and last bits set, so a field read one bit
// off or one bit too short or long reads another value.
std::string Pattern(const Row& r, Bits& b)
{
    // The letters 'A' onwards have six-bit codes 1, 2, 3 and so on. None is 0, so no '@' padding
    // ends the text early, and a 20-character field holds "A".."T".
    if (r.kind == TEXT) {
        std::string t;
        for (int i = 0; i < r.width; ++i)
            t += (char)('A' + i);
        b.Text(t, r.width);
        return t;
    }
    // Every bit is set. Member renders a 4-element array as "1 1 1 1 ", so s is built the same
    // way.
    if (r.kind == FLAGS) {
        std::string s;
        for (int i = 0; i < r.width; ++i) {
            b.U(1, 1);
            s += "1 ";
        }
        return s;
    }
    // Width 1 gives 1. Width 10 gives 0x200 | 1 = 513.
    const uint64_t v = r.width == 1 ? 1 : (1ull << (r.width - 1)) | 1;
    b.U(v, r.width);
    // With the top bit set the field reads as negative: for width 28, v = 2^27 + 1 reads as 2^27 +
    // 1 - 2^28 = -134217727.
    if (r.kind == SIGNED)
        return std::to_string((int64_t)v - (int64_t)(1ull << r.width));
    return std::to_string(v);
}

// These totals must match the encoders' lengths (424, 312 and otherwise 168), or the message is
// cut short or too long.
int Length(int type)
{
    switch (type) {
    case 5:
        return 424;
    case 19:
        return 312;
    default:
        return 168;
    }
}

TEST(AisLayout, EachFieldLandsInItsMemberAndNowhereElse)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(std::to_string(r.type) + "/" + std::to_string(r.part) + " at bit " + std::to_string(r.start));
        Bits b;
        // Type 24 puts the row's part in bit 39, and every other bit before start stays zero.
        b.U(r.type, 6).U(0, 2);
        while ((int)b.size() < r.start)
            b.U(r.type == 24 && b.size() == 39 ? r.part : 0, 1);
        const std::string want = Pattern(r, b);
        // Zero bits after the field bring the message to its full length, so only the field under
        // test is non-zero.
        while ((int)b.size() < Length(r.type))
            b.U(0, 1);

        int fill = 0;
        const std::string payload = Armor(b, &fill);
        // The bit count excludes the fill bits that Armor added.
        AISMessage* m = AISReader::ReadAISBlob(payload.c_str(), 6 * (int)payload.size() - fill);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(want, r.get(*m));
        // Every other field of the same type and part must read as zero, as an empty text or as
        // all-clear flags. A field read one bit wide of its place then shows up as a non-zero
        // neighbour.
        for (const Row& other : kRows) {
            if (other.type != r.type || other.part != r.part || other.start == r.start)
                continue;
            const std::string v = other.get(*m);
            EXPECT_TRUE(v == "0" || v == "" || v == "0 0 0 0 ") << "field at bit " << other.start << " reads " << v;
        }
        AISReader::FreeMessage(m);
    }
}

} // namespace
