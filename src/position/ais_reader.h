// AIS message reader: the armoured 6-bit payload of one message into an
// object holding the raw fields of messages 1, 2, 3, 5, 9, 18, 19 and 24,
// and the country table of the Maritime Identification Digits.
#pragma once
#include "kernel/l_types.h"

constexpr int AIS_MAX_PAYLOAD_CHARS = 128;

class AISMessage {
public:
    static const int SINGLE_CHAR_BIT = 6;
    virtual ~AISMessage() {}
    int MessageNumber = 0;
    int RepeatIndicator = 0;
    int PartNumber = 0; // message 24 only
};

// Messages 1, 2, 3.
class AISClassAPositionReport : public AISMessage {
public:
    U32 MMSI = 0;
    U32 Sog = 0;
    S32 Latitude = 0;  // 1/10000 minute
    S32 Longitude = 0; // 1/10000 minute
    U32 Cog = 0;
    U32 TrueHeading = 0;
    U32 CommunicationState = 0;
    U32 NavigationStatus = 0;
    U32 Rot = 0; // raw byte
    U32 PositionAccuracy = 0;
    U32 TimeStamp = 0;
    U32 RegionalApplication = 0;
    U32 Spare = 0;
    U32 Raim = 0;
};

// Message 5.
class AISClassAExtendedPositionReport : public AISMessage {
public:
    char Name[21] = {};
    char CallSign[8] = {};
    char Destination[21] = {};
    U32 MMSI = 0;
    U32 ImoNumber = 0;
    U32 Dimension = 0;
    U32 Eta = 0;
    U32 AisVersion = 0;
    U32 ShipType = 0;
    U32 PositionDeviceType = 0;
    U32 MaxDraught = 0;
    U32 Dte = 0;
    U32 Spare = 0;
};

// Message 9.
class AISAircraftPositionReport : public AISMessage {
public:
    U32 PositionAccuracy = 0;
    U32 TimeStamp = 0;
    U32 Dte = 0;
    U32 Assigned = 0;
    U32 Raim = 0;
    U32 MMSI = 0;
    U32 Altitude = 0xFFFFFFFFu;
    U32 Sog = 0;
    S32 Longitude = 0;
    S32 Latitude = 0;
    U32 Cog = 0;
    U32 RegionalReserved = 0;
    U32 CommunicationState = 0;
};

// Message 18.
class AISClassBPositionReport : public AISMessage {
public:
    U32 MMSI = 0;
    U32 Sog = 0;
    S32 Longitude = 0;
    S32 Latitude = 0;
    U32 Cog = 0;
    U32 TrueHeading = 0;
    U32 CommunicationState = 0;
    U32 RegionalReserved = 0;
    U32 PositionAccuracy = 0;
    U32 TimeStamp = 0;
    U32 Flags[4] = {};
};

// Message 19, and message 24 (both parts).
class AISClassBExtendedPositionReport : public AISMessage {
public:
    char Name[21] = {};
    char CallSign[8] = {};
    U32 MMSI = 0;
    U32 Sog = 0;
    S32 Longitude = 0;
    S32 Latitude = 0;
    U32 Cog = 0;
    U32 TrueHeading = 0;
    U32 Dimension = 0;
    U32 RegionalReserved = 0;
    U32 PositionAccuracy = 0;
    U32 TimeStamp = 0;
    U32 RegionalReserved2 = 0;
    U32 ShipType = 0;
    U32 PositionDeviceType = 0;
    U32 Raim = 0;
    U32 Dte = 0;
    U32 AssignedSpare = 0;
};

// The message's 6-bit values and how many of its bits were sent. Bits past
// the end read as 0, so nothing is read outside the payload.
struct AISPayload {
    U8 v[AIS_MAX_PAYLOAD_CHARS];
    int nBits;
    U32 Field(int start, int width) const;
    S32 SignedField(int start, int width) const;
};

class AISReader {
public:
    // The message of a payload of armoured characters, nBits of which carry
    // the message (the rest are fill bits); NULL for a message number not
    // read here, an illegal character, a payload shorter than its message,
    // or no memory. Free the result with FreeMessage.
    static AISMessage* ReadAISBlob(const char* payload, int nBits);
    static void FreeMessage(AISMessage* pMsg);

    static void ReadClassAPositionReport(const AISPayload& p, AISClassAPositionReport& m);
    static void ReadClassAExtendedPositionReport(const AISPayload& p, AISClassAExtendedPositionReport& m);
    static void ReadAircraftPositionReport(const AISPayload& p, AISAircraftPositionReport& m);
    static void ReadClassBPositionReport(const AISPayload& p, AISClassBPositionReport& m);
    static void ReadClassBExtendedPositionReport(const AISPayload& p, AISClassBExtendedPositionReport& m);
    static void ReadClassBStaticDataReport(const AISPayload& p, AISClassBExtendedPositionReport& m);

    // Field readers: the raw value of one field at its place in its message.
    // A reader without a suffix takes the place the field has in messages 1
    // to 3, or in message 5 for the voyage data, or in the only message that
    // carries it; a suffix names the message whose place differs. Message 19
    // shares message 18's places up to the time stamp.
    static U32 ReadRepeatIndicator(const AISPayload& p);
    static U32 ReadPartNumber(const AISPayload& p); // message 24
    static U32 ReadMMSI(const AISPayload& p);
    static U32 ReadNavigationStatus(const AISPayload& p);
    static U32 ReadRot(const AISPayload& p);
    static U32 ReadSog(const AISPayload& p);
    static U32 ReadPositionAccuracy(const AISPayload& p);
    static S32 ReadLongitude(const AISPayload& p);
    static S32 ReadLatitude(const AISPayload& p);
    static U32 ReadCourseOverGround(const AISPayload& p);
    static U32 ReadTrueHeading(const AISPayload& p);
    static U32 ReadTimeStamp(const AISPayload& p);
    static U32 ReadRegionalApplication(const AISPayload& p);
    static U32 ReadSpare(const AISPayload& p);
    static U32 ReadRaimFlag(const AISPayload& p);
    static U32 ReadCommunicationState(const AISPayload& p);
    static U32 ReadVersionIndicator(const AISPayload& p);
    static U32 ReadImoNumber(const AISPayload& p);
    static U32 ReadShipType(const AISPayload& p);
    static U32 ReadDimensionReference(const AISPayload& p);
    static U32 ReadPositionDeviceType(const AISPayload& p);
    static U32 ReadEta(const AISPayload& p);
    static U32 ReadMaxDraught(const AISPayload& p);
    static U32 ReadDte(const AISPayload& p);
    static U32 ReadAltitude(const AISPayload& p);                    // message 9
    static U32 ReadRegionalOrLocalApplications(const AISPayload& p); // messages 18, 19

    static U32 ReadTimeStamp_Msg9(const AISPayload& p);
    static U32 ReadRegionalOrLocalApplications_Msg9(const AISPayload& p);
    static U32 ReadDte_Msg9(const AISPayload& p);
    static U32 ReadRaimFlag_Msg9(const AISPayload& p);

    static U32 ReadSog_Msg18(const AISPayload& p);
    static U32 ReadPositionAccuracy_Msg18(const AISPayload& p);
    static S32 ReadLongitude_Msg18(const AISPayload& p);
    static S32 ReadLatitude_Msg18(const AISPayload& p);
    static U32 ReadCourseOverGround_Msg18(const AISPayload& p);
    static U32 ReadTrueHeading_Msg18(const AISPayload& p);
    static U32 ReadTimeStamp_Msg18(const AISPayload& p);

    static U32 ReadRegionalApplication_Msg19(const AISPayload& p);
    static U32 ReadShipType_Msg19(const AISPayload& p);
    static U32 ReadDimensionReference_Msg19(const AISPayload& p);
    static U32 ReadPositionDeviceType_Msg19(const AISPayload& p);
    static U32 ReadRaimFlag_Msg19(const AISPayload& p);
    static U32 ReadDte_Msg19(const AISPayload& p);

    static U32 ReadShipType_Msg24(const AISPayload& p);
    static U32 ReadDimensionReference_Msg24(const AISPayload& p);

    // The texts of messages 5, 19 and 24 (part B), each from its place in
    // its message.
    static void ReadName(const AISPayload& p, char (&out)[21]);
    static void ReadName_Msg19(const AISPayload& p, char (&out)[21]);
    static void ReadCallSign(const AISPayload& p, char (&out)[8]);
    static void ReadCallSign_Msg24(const AISPayload& p, char (&out)[8]);
    static void ReadDestination(const AISPayload& p, char (&out)[21]);

    // Text of up to maxLen 6-bit characters from a bit, ended at "@" or at
    // the end of the payload; returns the length.
    static int Read6BitString(const AISPayload& p, int startBit, char* out, int maxLen);
    // The 6-bit value of the character at a bit (0 past the payload's end).
    static U8 Read6BitChar(const AISPayload& p, int startBit);

    // 6-bit value of one payload character (taken modulo 64).
    static U8 _8Bit_2_6Bit(char c);
    static bool IsPayloadChar(char c);
};

struct PosDimDecoder {
    U32 DimPort_C = 0;
    U32 DimStarboard_D = 0;
    U32 DimBow_A = 0;
    U32 DimStern_B = 0;
    void Init(long word);
};

struct ETADecoder {
    U32 Minute = 0;
    U32 Hour = 0;
    U32 Day = 0;
    U32 Month = 0;
    void Init(long word);
};

struct DmDecoder {
    double Minutes = 0;
    S32 Degrees = 0;
    U8 Sign = 0; // 1 when the value is above 0
    void Init(long value);
};

// Country of an MMSI by its first three decimal digits; "UnKnown" when none.
const char* GetRegInfoFromMMSI(long mmsi);
// Writes value in base 2, 10 or 16 into out (size bytes); NULL for another
// base or when it does not fit.
unsigned char* ut_ltoa(long value, unsigned char* out, int size, int radix);
// Optional sign and decimal digits; 0 when anything else follows them.
long ut_atoi(const unsigned char* text);
