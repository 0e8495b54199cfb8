// AIS message reader and the MMSI country table.
#include "position/ais_reader.h"

#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <new>

#include "kernel/h_memory.h"

namespace {

// Shortest message the system accepts for each kind, in bits: the standard
// length (message 5 is often sent 4 bits short, without DTE and spare).
constexpr int kMinBits123 = 168;
constexpr int kMinBits5 = 420;
constexpr int kMinBits9 = 168;
constexpr int kMinBits18 = 168;
constexpr int kMinBits19 = 312;
constexpr int kMinBits24A = 160;
constexpr int kMinBits24B = 168;
constexpr int kMinBits24Other = 40;

template <class T> T* NewMessage()
{
    void* p = H_MEMORY_pvMallocNoWait((U32)sizeof(T));
    if (!p)
        return nullptr;
    return new (p) T();
}

struct REG_ENTRY {
    S32 mid;
    const char* name;
};

// Duplicate rows are kept as listed; the first match wins.
const REG_ENTRY regTable[] = {
    {201, "Albania"},
    {202, "Andorra"},
    {203, "Austria"},
    {204, "Azores"},
    {205, "Belgium"},
    {206, "Belarus"},
    {207, "Bulgaria"},
    {208, "Vatican"},
    {209, "Cyprus"},
    {210, "Cyprus"},
    {208, "Vatican"},
    {209, "Cyprus"},
    {210, "Cyprus"},
    {211, "Germany"},
    {212, "Cyprus"},
    {213, "Georgia"},
    {214, "Moldova"},
    {215, "Malta"},
    {218, "Germany"},
    {219, "Denmark"},
    {220, "Denmark"},
    {224, "Spain"},
    {225, "Spain"},
    {226, "France"},
    {227, "France"},
    {228, "France"},
    {230, "Finland"},
    {231, "Faroe Is"},
    {232, "United Kingdom"},
    {233, "United Kingdom"},
    {234, "United Kingdom"},
    {235, "United Kingdom"},
    {236, "Gibraltar"},
    {237, "Greece"},
    {238, "Croatia"},
    {239, "Greece"},
    {240, "Greece"},
    {242, "Morocco"},
    {243, "Hungary"},
    {244, "Netherlands"},
    {245, "Netherlands"},
    {246, "Netherlands"},
    {247, "Italy"},
    {248, "Malta"},
    {249, "Malta"},
    {250, "Ireland"},
    {251, "Iceland"},
    {252, "Liechtenstein"},
    {253, "Luxembourg"},
    {254, "Monaco"},
    {255, "Madeira"},
    {256, "Malta"},
    {257, "Norway"},
    {258, "Norway"},
    {259, "Norway"},
    {261, "Poland"},
    {263, "Portugal"},
    {264, "Romania"},
    {265, "Sweden"},
    {266, "Sweden"},
    {267, "Slovakia"},
    {268, "San Marino"},
    {269, "Switzerland"},
    {270, "Czech Rep"},
    {271, "Turkey"},
    {272, "Ukraine"},
    {273, "Russia"},
    {274, "FYR Macedonia"},
    {275, "Latvia"},
    {276, "Estonia"},
    {277, "Lithuania"},
    {278, "Slovenia"},
    {279, "Serbia Montenegro"},
    {301, "Anguilla"},
    {303, "Alaska"},
    {304, "Antigua Barbuda"},
    {306, "Neth.Antilles"},
    {307, "Aruba"},
    {308, "Bahamas"},
    {309, "Bahamas"},
    {310, "Bermuda"},
    {311, "Bahamas"},
    {312, "Belize"},
    {314, "Barbados"},
    {316, "Canada"},
    {319, "Cayman Is"},
    {321, "Costa Rica"},
    {323, "Cuba"},
    {325, "Dominica"},
    {327, "Dominican Rep"},
    {329, "Guadeloupe"},
    {330, "Grenada"},
    {331, "Greenland"},
    {332, "Guatemala"},
    {334, "Honduras"},
    {336, "Haiti"},
    {338, "USA"},
    {339, "Jamaica"},
    {341, "St Kitts Nevis"},
    {343, "St Lucia"},
    {345, "Mexico"},
    {347, "Martinique"},
    {348, "Montserrat"},
    {350, "Nicaragua"},
    {351, "Panama"},
    {352, "Panama"},
    {353, "Panama"},
    {354, "Panama"},
    {355, "Panama"},
    {356, "Panama"},
    {357, "Panama"},
    {358, "Puerto Rico"},
    {359, "El Salvador"},
    {361, "St Pierre Miquelon"},
    {362, "Trinidad Tobago"},
    {364, "Turks Caicos Is"},
    {366, "USA"},
    {367, "USA"},
    {368, "USA"},
    {369, "USA"},
    {375, "St Vincent Grenadines"},
    {376, "St Vincent Grenadines"},
    {377, "St Vincent Grenadines"},
    {378, "British Virgin Is"},
    {379, "US Virgin Is"},
    {401, "Afghanistan"},
    {403, "Saudi Arabia"},
    {405, "Bangladesh"},
    {408, "Bahrain"},
    {410, "Bhutan"},
    {412, "China"},
    {413, "China"},
    {416, "Taiwan"},
    {417, "Sri Lanka"},
    {419, "India"},
    {422, "Iran"},
    {423, "Azerbaijan"},
    {425, "Iraq"},
    {428, "Israel"},
    {431, "Japan"},
    {432, "Japan"},
    {434, "Turkmenistan"},
    {436, "Kazakhstan"},
    {437, "Uzbekistan"},
    {438, "Jordan"},
    {440, "Korea"},
    {441, "Korea"},
    {443, "Palestine"},
    {445, "DPR Korea"},
    {447, "Kuwait"},
    {450, "Lebanon"},
    {455, "Maldives"},
    {457, "Mongolia"},
    {459, "Nepal"},
    {461, "Oman"},
    {463, "Pakistan"},
    {466, "Qatar"},
    {468, "Syria"},
    {470, "UAE"},
    {473, "Yemen"},
    {475, "Yemen"},
    {477, "Hongkong"},
    {501, "Adelie Land"},
    {503, "Australia"},
    {506, "Myanmar"},
    {508, "Brunei"},
    {510, "Micronesia"},
    {511, "Palau"},
    {512, "New Zealand"},
    {514, "Cambodia"},
    {515, "Cambodia"},
    {516, "Christmas Is"},
    {518, "Cook Is"},
    {520, "Fiji"},
    {523, "Cocos Is"},
    {525, "Indonesia"},
    {529, "Kiribati"},
    {531, "Laos"},
    {533, "Malaysia"},
    {536, "N Mariana Is"},
    {538, "Marshall Is"},
    {540, "New Caledonia"},
    {542, "Niue"},
    {544, "Nauru"},
    {546, "French Polynesia"},
    {548, "Philippines"},
    {553, "Papua New Guinea"},
    {555, "Pitcairn Is"},
    {557, "Solomon Is"},
    {559, "American Samoa"},
    {561, "Samoa"},
    {563, "Singapore"},
    {564, "Singapore"},
    {567, "Thailand"},
    {570, "Tonga"},
    {572, "Tuvalu"},
    {574, "Viet Nam"},
    {576, "Vanuatu"},
    {578, "Wallis Futuna Is"},
    {601, "South Africa"},
    {603, "Angola"},
    {605, "Algeria"},
    {607, "St Paul Amsterdam Is"},
    {608, "Ascension Is"},
    {609, "Burundi"},
    {610, "Benin"},
    {611, "Botswana"},
    {612, "Cen Afr Rep"},
    {613, "Cameroon"},
    {615, "Congo"},
    {616, "Comoros"},
    {617, "Cape Verde"},
    {618, "Crozet Arch"},
    {619, "Ivory Coast"},
    {621, "Djibouti"},
    {622, "Egypt"},
    {624, "Ethiopia"},
    {625, "Eritrea"},
    {626, "Gabon"},
    {627, "Ghana"},
    {629, "Gambia"},
    {630, "Guinea-Bissau"},
    {631, "Equ. Guinea"},
    {632, "Guinea"},
    {633, "Burkina Faso"},
    {634, "Kenya"},
    {635, "Kerguelen Is"},
    {636, "Liberia"},
    {637, "Liberia"},
    {642, "Libya"},
    {644, "Lesotho"},
    {645, "Mauritius"},
    {647, "Madagascar"},
    {649, "Mali"},
    {650, "Mozambique"},
    {654, "Mauritania"},
    {655, "Malawi"},
    {656, "Niger"},
    {657, "Nigeria"},
    {659, "Namibia"},
    {660, "Reunion"},
    {661, "Rwanda"},
    {662, "Sudan"},
    {663, "Senegal"},
    {664, "Seychelles"},
    {665, "St Helena"},
    {666, "Somalia"},
    {667, "Sierra Leone"},
    {668, "Sao Tome Principe"},
    {669, "Swaziland"},
    {670, "Chad"},
    {671, "Togo"},
    {672, "Tunisia"},
    {674, "Tanzania"},
    {675, "Uganda"},
    {676, "DR Congo"},
    {677, "Tanzania"},
    {678, "Zambia"},
    {679, "Zimbabwe"},
    {701, "Argentina"},
    {710, "Brazil"},
    {720, "Bolivia"},
    {725, "Chile"},
    {730, "Colombia"},
    {735, "Ecuador"},
    {740, "Falkland Is"},
    {745, "Guiana"},
    {750, "Guyana"},
    {755, "Paraguay"},
    {760, "Peru"},
    {765, "Suriname"},
    {770, "Uruguay"},
    {775, "Venezuela"},
    {1000, "UnKnown"},
};

} // namespace

U32 AISPayload::Field(int start, int width) const
{
    U32 r = 0;
    for (int b = start; b < start + width; ++b) {
        U32 bit = 0;
        if (b >= 0 && b < nBits)
            bit = (v[b / 6] >> (5 - b % 6)) & 1u;
        r = (r << 1) | bit;
    }
    return r;
}

S32 AISPayload::SignedField(int start, int width) const
{
    U32 r = Field(start, width);
    if (width < 32 && (r & (1u << (width - 1))))
        r |= ~0u << width;
    return (S32)r;
}

U8 AISReader::_8Bit_2_6Bit(char c)
{
    U32 b = ((U32)(U8)c + 40) % 256;
    return (U8)(b > 128 ? (b + 32) % 64 : (b + 40) % 64);
}

bool AISReader::IsPayloadChar(char c) { return (c >= '0' && c <= 'W') || (c >= '`' && c <= 'w'); }

int AISReader::Read6BitString(const AISPayload& p, int startBit, char* out, int maxLen)
{
    int n = 0;
    for (; n < maxLen; ++n) {
        int bit = startBit + 6 * n;
        if (bit + 6 > p.nBits)
            break;
        U32 v = Read6BitChar(p, bit);
        if (v == 0)
            break; // "@" pads the rest
        out[n] = (char)(v < 32 ? v + 64 : v);
    }
    out[n] = 0;
    return n;
}

U8 AISReader::Read6BitChar(const AISPayload& p, int startBit) { return (U8)p.Field(startBit, 6); }

void AISReader::ReadName(const AISPayload& p, char (&out)[21]) { Read6BitString(p, 112, out, 20); }

void AISReader::ReadName_Msg19(const AISPayload& p, char (&out)[21]) { Read6BitString(p, 143, out, 20); }

void AISReader::ReadCallSign(const AISPayload& p, char (&out)[8]) { Read6BitString(p, 70, out, 7); }

void AISReader::ReadCallSign_Msg24(const AISPayload& p, char (&out)[8]) { Read6BitString(p, 90, out, 7); }

void AISReader::ReadDestination(const AISPayload& p, char (&out)[21]) { Read6BitString(p, 302, out, 20); }

U32 AISReader::ReadRepeatIndicator(const AISPayload& p) { return p.Field(6, 2); }
U32 AISReader::ReadPartNumber(const AISPayload& p) { return p.Field(38, 2); }
U32 AISReader::ReadMMSI(const AISPayload& p) { return p.Field(8, 30); }
U32 AISReader::ReadNavigationStatus(const AISPayload& p) { return p.Field(38, 4); }
U32 AISReader::ReadRot(const AISPayload& p) { return p.Field(42, 8); }
U32 AISReader::ReadSog(const AISPayload& p) { return p.Field(50, 10); }
U32 AISReader::ReadPositionAccuracy(const AISPayload& p) { return p.Field(60, 1); }
S32 AISReader::ReadLongitude(const AISPayload& p) { return p.SignedField(61, 28); }
S32 AISReader::ReadLatitude(const AISPayload& p) { return p.SignedField(89, 27); }
U32 AISReader::ReadCourseOverGround(const AISPayload& p) { return p.Field(116, 12); }
U32 AISReader::ReadTrueHeading(const AISPayload& p) { return p.Field(128, 9); }
U32 AISReader::ReadTimeStamp(const AISPayload& p) { return p.Field(137, 6); }
U32 AISReader::ReadRegionalApplication(const AISPayload& p) { return p.Field(143, 4); }
U32 AISReader::ReadSpare(const AISPayload& p) { return p.Field(147, 1); }
U32 AISReader::ReadRaimFlag(const AISPayload& p) { return p.Field(148, 1); }
// The last 16 of its 19 bits.
U32 AISReader::ReadCommunicationState(const AISPayload& p) { return p.Field(152, 16); }
U32 AISReader::ReadVersionIndicator(const AISPayload& p) { return p.Field(38, 2); }
U32 AISReader::ReadImoNumber(const AISPayload& p) { return p.Field(40, 30); }
U32 AISReader::ReadShipType(const AISPayload& p) { return p.Field(232, 8); }
U32 AISReader::ReadDimensionReference(const AISPayload& p) { return p.Field(240, 30); }
U32 AISReader::ReadPositionDeviceType(const AISPayload& p) { return p.Field(270, 4); }
U32 AISReader::ReadEta(const AISPayload& p) { return p.Field(274, 20); }
U32 AISReader::ReadMaxDraught(const AISPayload& p) { return p.Field(294, 8); }
U32 AISReader::ReadDte(const AISPayload& p) { return p.Field(422, 1); }
U32 AISReader::ReadAltitude(const AISPayload& p) { return p.Field(38, 12); }
U32 AISReader::ReadRegionalOrLocalApplications(const AISPayload& p) { return p.Field(38, 8); }

U32 AISReader::ReadTimeStamp_Msg9(const AISPayload& p) { return p.Field(128, 6); }
U32 AISReader::ReadRegionalOrLocalApplications_Msg9(const AISPayload& p) { return p.Field(134, 8); }
U32 AISReader::ReadDte_Msg9(const AISPayload& p) { return p.Field(142, 1); }
U32 AISReader::ReadRaimFlag_Msg9(const AISPayload& p) { return p.Field(147, 1); }

U32 AISReader::ReadSog_Msg18(const AISPayload& p) { return p.Field(46, 10); }
U32 AISReader::ReadPositionAccuracy_Msg18(const AISPayload& p) { return p.Field(56, 1); }
S32 AISReader::ReadLongitude_Msg18(const AISPayload& p) { return p.SignedField(57, 28); }
S32 AISReader::ReadLatitude_Msg18(const AISPayload& p) { return p.SignedField(85, 27); }
U32 AISReader::ReadCourseOverGround_Msg18(const AISPayload& p) { return p.Field(112, 12); }
U32 AISReader::ReadTrueHeading_Msg18(const AISPayload& p) { return p.Field(124, 9); }
U32 AISReader::ReadTimeStamp_Msg18(const AISPayload& p) { return p.Field(133, 6); }

U32 AISReader::ReadRegionalApplication_Msg19(const AISPayload& p) { return p.Field(139, 4); }
U32 AISReader::ReadShipType_Msg19(const AISPayload& p) { return p.Field(263, 8); }
U32 AISReader::ReadDimensionReference_Msg19(const AISPayload& p) { return p.Field(271, 30); }
U32 AISReader::ReadPositionDeviceType_Msg19(const AISPayload& p) { return p.Field(301, 4); }
U32 AISReader::ReadRaimFlag_Msg19(const AISPayload& p) { return p.Field(305, 1); }
U32 AISReader::ReadDte_Msg19(const AISPayload& p) { return p.Field(306, 1); }

U32 AISReader::ReadShipType_Msg24(const AISPayload& p) { return p.Field(40, 8); }
U32 AISReader::ReadDimensionReference_Msg24(const AISPayload& p) { return p.Field(132, 30); }

namespace {

// The few fields outside the class's set of readers: message 5's spare bit,
// message 9's assigned-mode flag, message 19's assigned flag and spare bits.
U32 ReadSpare_Msg5(const AISPayload& p) { return p.Field(423, 1); }
U32 ReadAssigned_Msg9(const AISPayload& p) { return p.Field(146, 1); }
U32 ReadAssignedSpare_Msg19(const AISPayload& p) { return p.Field(307, 5); }

// One numeric field of a message layout: its reader and the member that
// takes the value. Texts have readers of their own.
template <class M> struct AisField {
    using Unsigned = U32 (*)(const AISPayload&);
    using Signed = S32 (*)(const AISPayload&);
    constexpr AisField(Unsigned r, U32 M::*m) : read(r), member(m) {}
    constexpr AisField(Signed r, S32 M::*m) : readSigned(r), signedMember(m) {}

    Unsigned read = nullptr;
    U32 M::*member = nullptr;
    Signed readSigned = nullptr;
    S32 M::*signedMember = nullptr;
};

template <class M, std::size_t N> void Decode(const AISPayload& p, M& m, const AisField<M> (&layout)[N])
{
    for (const AisField<M>& f : layout) {
        if (f.read)
            m.*f.member = f.read(p);
        else
            m.*f.signedMember = f.readSigned(p);
    }
}

using R = AISReader;

using ClassA = AISClassAPositionReport;
const AisField<ClassA> kClassAPosition[] = {
    {R::ReadMMSI, &ClassA::MMSI},
    {R::ReadNavigationStatus, &ClassA::NavigationStatus},
    {R::ReadRot, &ClassA::Rot},
    {R::ReadSog, &ClassA::Sog},
    {R::ReadPositionAccuracy, &ClassA::PositionAccuracy},
    {R::ReadLongitude, &ClassA::Longitude},
    {R::ReadLatitude, &ClassA::Latitude},
    {R::ReadCourseOverGround, &ClassA::Cog},
    {R::ReadTrueHeading, &ClassA::TrueHeading},
    {R::ReadTimeStamp, &ClassA::TimeStamp},
    {R::ReadRegionalApplication, &ClassA::RegionalApplication},
    {R::ReadSpare, &ClassA::Spare},
    {R::ReadRaimFlag, &ClassA::Raim},
    {R::ReadCommunicationState, &ClassA::CommunicationState},
};

using ClassAStatic = AISClassAExtendedPositionReport;
const AisField<ClassAStatic> kClassAStatic[] = {
    {R::ReadMMSI, &ClassAStatic::MMSI},
    {R::ReadVersionIndicator, &ClassAStatic::AisVersion},
    {R::ReadImoNumber, &ClassAStatic::ImoNumber},
    {R::ReadShipType, &ClassAStatic::ShipType},
    {R::ReadDimensionReference, &ClassAStatic::Dimension},
    {R::ReadPositionDeviceType, &ClassAStatic::PositionDeviceType},
    {R::ReadEta, &ClassAStatic::Eta},
    {R::ReadMaxDraught, &ClassAStatic::MaxDraught},
    {R::ReadDte, &ClassAStatic::Dte},
    {ReadSpare_Msg5, &ClassAStatic::Spare},
};

using Aircraft = AISAircraftPositionReport;
const AisField<Aircraft> kAircraftPosition[] = {
    {R::ReadMMSI, &Aircraft::MMSI},
    {R::ReadAltitude, &Aircraft::Altitude},
    {R::ReadSog, &Aircraft::Sog},
    {R::ReadPositionAccuracy, &Aircraft::PositionAccuracy},
    {R::ReadLongitude, &Aircraft::Longitude},
    {R::ReadLatitude, &Aircraft::Latitude},
    {R::ReadCourseOverGround, &Aircraft::Cog},
    {R::ReadTimeStamp_Msg9, &Aircraft::TimeStamp},
    {R::ReadRegionalOrLocalApplications_Msg9, &Aircraft::RegionalReserved},
    {R::ReadDte_Msg9, &Aircraft::Dte},
    {ReadAssigned_Msg9, &Aircraft::Assigned},
    {R::ReadRaimFlag_Msg9, &Aircraft::Raim},
};

using ClassB = AISClassBPositionReport;
const AisField<ClassB> kClassBPosition[] = {
    {R::ReadMMSI, &ClassB::MMSI},
    {R::ReadRegionalOrLocalApplications, &ClassB::RegionalReserved},
    {R::ReadSog_Msg18, &ClassB::Sog},
    {R::ReadPositionAccuracy_Msg18, &ClassB::PositionAccuracy},
    {R::ReadLongitude_Msg18, &ClassB::Longitude},
    {R::ReadLatitude_Msg18, &ClassB::Latitude},
    {R::ReadCourseOverGround_Msg18, &ClassB::Cog},
    {R::ReadTrueHeading_Msg18, &ClassB::TrueHeading},
    {R::ReadTimeStamp_Msg18, &ClassB::TimeStamp},
};

// The four one-bit flags after message 18's time stamp.
void ReadClassBFlags(const AISPayload& p, U32 (&flags)[4])
{
    for (int i = 0; i < 4; ++i)
        flags[i] = p.Field(141 + i, 1);
}

// Message 19 and both parts of message 24 fill the same class.
using ClassBExt = AISClassBExtendedPositionReport;
const AisField<ClassBExt> kClassBExtended[] = {
    {R::ReadMMSI, &ClassBExt::MMSI},
    {R::ReadRegionalOrLocalApplications, &ClassBExt::RegionalReserved},
    {R::ReadSog_Msg18, &ClassBExt::Sog},
    {R::ReadPositionAccuracy_Msg18, &ClassBExt::PositionAccuracy},
    {R::ReadLongitude_Msg18, &ClassBExt::Longitude},
    {R::ReadLatitude_Msg18, &ClassBExt::Latitude},
    {R::ReadCourseOverGround_Msg18, &ClassBExt::Cog},
    {R::ReadTrueHeading_Msg18, &ClassBExt::TrueHeading},
    {R::ReadTimeStamp_Msg18, &ClassBExt::TimeStamp},
    {R::ReadRegionalApplication_Msg19, &ClassBExt::RegionalReserved2},
    {R::ReadShipType_Msg19, &ClassBExt::ShipType},
    {R::ReadDimensionReference_Msg19, &ClassBExt::Dimension},
    {R::ReadPositionDeviceType_Msg19, &ClassBExt::PositionDeviceType},
    {R::ReadRaimFlag_Msg19, &ClassBExt::Raim},
    {R::ReadDte_Msg19, &ClassBExt::Dte},
    {ReadAssignedSpare_Msg19, &ClassBExt::AssignedSpare},
};

const AisField<ClassBExt> kStaticPartB[] = {
    {R::ReadShipType_Msg24, &ClassBExt::ShipType},
    {R::ReadDimensionReference_Msg24, &ClassBExt::Dimension},
};

} // namespace

void AISReader::ReadClassAPositionReport(const AISPayload& p, AISClassAPositionReport& m)
{
    Decode(p, m, kClassAPosition);
}

void AISReader::ReadClassAExtendedPositionReport(const AISPayload& p, AISClassAExtendedPositionReport& m)
{
    Decode(p, m, kClassAStatic);
    ReadCallSign(p, m.CallSign);
    ReadName(p, m.Name);
    ReadDestination(p, m.Destination);
}

void AISReader::ReadAircraftPositionReport(const AISPayload& p, AISAircraftPositionReport& m)
{
    Decode(p, m, kAircraftPosition);
}

void AISReader::ReadClassBPositionReport(const AISPayload& p, AISClassBPositionReport& m)
{
    Decode(p, m, kClassBPosition);
    ReadClassBFlags(p, m.Flags);
}

void AISReader::ReadClassBExtendedPositionReport(const AISPayload& p, AISClassBExtendedPositionReport& m)
{
    Decode(p, m, kClassBExtended);
    ReadName_Msg19(p, m.Name);
}

void AISReader::ReadClassBStaticDataReport(const AISPayload& p, AISClassBExtendedPositionReport& m)
{
    m.MMSI = ReadMMSI(p);
    m.PartNumber = (int)ReadPartNumber(p);
    if (m.PartNumber == 0) {
        Read6BitString(p, 40, m.Name, 20);
    } else if (m.PartNumber == 1) {
        Decode(p, m, kStaticPartB);
        ReadCallSign_Msg24(p, m.CallSign);
    }
}

AISMessage* AISReader::ReadAISBlob(const char* payload, int nBits)
{
    if (!payload)
        return nullptr;
    AISPayload p;
    int n = 0;
    for (; payload[n]; ++n) {
        if (n >= AIS_MAX_PAYLOAD_CHARS || !IsPayloadChar(payload[n]))
            return nullptr;
        p.v[n] = _8Bit_2_6Bit(payload[n]);
    }
    if (nBits < 0 || nBits > 6 * n)
        nBits = 6 * n;
    p.nBits = nBits;
    if (nBits < 6)
        return nullptr;

    // A message long enough for its type, read into a pool block.
    auto build = [&]<class M>(int need, void (*read)(const AISPayload&, M&)) -> AISMessage* {
        if (nBits < need)
            return nullptr;
        M* m = NewMessage<M>();
        if (m)
            read(p, *m);
        return m;
    };
    int type = (int)p.Field(0, 6);
    AISMessage* msg = nullptr;
    switch (type) {
    case 1:
    case 2:
    case 3:
        msg = build(kMinBits123, ReadClassAPositionReport);
        break;
    case 5:
        msg = build(kMinBits5, ReadClassAExtendedPositionReport);
        break;
    case 9:
        msg = build(kMinBits9, ReadAircraftPositionReport);
        break;
    case 18:
        msg = build(kMinBits18, ReadClassBPositionReport);
        break;
    case 19:
        msg = build(kMinBits19, ReadClassBExtendedPositionReport);
        break;
    case 24: {
        int part = (int)ReadPartNumber(p);
        int need = part == 0 ? kMinBits24A : part == 1 ? kMinBits24B : kMinBits24Other;
        msg = build(need, ReadClassBStaticDataReport);
        break;
    }
    default:
        break;
    }
    if (msg) {
        msg->MessageNumber = type;
        msg->RepeatIndicator = (int)ReadRepeatIndicator(p);
    }
    return msg;
}

void AISReader::FreeMessage(AISMessage* pMsg)
{
    if (!pMsg)
        return;
    pMsg->~AISMessage();
    H_MEMORY_vFree(pMsg);
}

void PosDimDecoder::Init(long word)
{
    U32 w = (U32)word;
    DimStarboard_D = w & 0x3F;
    DimPort_C = (w >> 6) & 0x3F;
    DimStern_B = (w >> 12) & 0x1FF;
    DimBow_A = (w >> 21) & 0x1FF;
}

void ETADecoder::Init(long word)
{
    U32 w = (U32)word;
    Minute = w & 0x3F;
    Hour = (w >> 6) & 0x1F;
    Day = (w >> 11) & 0x1F;
    Month = (w >> 16) & 0xF;
}

void DmDecoder::Init(long value)
{
    double m = labs(value) * 0.0001;
    Degrees = (S32)(m / 60);
    Minutes = m - Degrees * 60.0;
    Sign = value > 0 ? 1 : 0;
}

unsigned char* ut_ltoa(long value, unsigned char* out, int size, int radix)
{
    if (!out || size <= 0 || (radix != 2 && radix != 10 && radix != 16))
        return nullptr;
    char tmp[72];
    int n = 0;
    bool neg = radix == 10 && value < 0;
    unsigned long u = neg ? 0ul - (unsigned long)value : (unsigned long)value;
    do {
        U32 d = (U32)(u % (unsigned long)radix);
        tmp[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        u /= (unsigned long)radix;
    } while (u);
    if (neg)
        tmp[n++] = '-';
    if (n + 1 > size)
        return nullptr;
    for (int i = 0; i < n; ++i)
        out[i] = (unsigned char)tmp[n - 1 - i];
    out[n] = 0;
    return out;
}

long ut_atoi(const unsigned char* text)
{
    if (!text)
        return 0;
    const unsigned char* p = text;
    bool neg = false;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v > 100000000000L)
            return 0; // more digits than any use here; refuse rather than overflow
        v = v * 10 + (*p - '0');
    }
    if (*p)
        return 0;
    return neg ? -v : v;
}

const char* GetRegInfoFromMMSI(long mmsi)
{
    unsigned char text[24];
    if (!ut_ltoa(mmsi, text, (int)sizeof text, 10))
        return "UnKnown";
    text[3] = 0; // shorter texts are already ended
    long mid = ut_atoi(text);
    for (const REG_ENTRY& r : regTable)
        if (r.mid == mid)
            return r.name;
    return "UnKnown";
}
