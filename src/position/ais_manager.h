// AIS sentence handling: splits and checks "VDM" sentences, joins the
// fragments of a message, and turns decoded messages into target records.
#pragma once
#include "position/ais_pool.h"
#include "position/ais_reader.h"

namespace ais_manager {

constexpr int AIS_FIELDS = 8;
constexpr int AIS_FIELD_SIZE = 64;
typedef char AIS_FIELD_ARRAY[AIS_FIELDS][AIS_FIELD_SIZE];

struct aisDataVDM {
    U32 FragmentCount;
    U32 FragmentNumber;
    U32 SequentialMessageId;
    AISMessage* Message;
    U32 FillBits;
    U32 Result;
    U32 Channel; // 'A', 'B', '1', '2' or 0
};

struct aisDataABM {
    U32 Result;
};
struct aisDataBBM {
    U32 Result;
};

class AISManager {
public:
    AISManager();

    U32 ais_DecodeSentence(char* sentence, unsigned& total, unsigned& number, aisDataVDM& data);
    U32 ais_DecodeSentence(char* sentence, unsigned& total, unsigned& number, aisDataABM& data);
    U32 ais_DecodeSentence(char* sentence, unsigned& total, unsigned& number, aisDataBBM& data);

    U32 DecodeData(AISMessage* msg, aisTargetINFO& info);
    // One message's field groups into a record, after clearing its validity
    // flags; the result is that of its MMSI and message number.
    static U32 DecodeData_Msg123(const AISClassAPositionReport& msg, aisTargetINFO& info);
    static U32 DecodeData_Msg5(const AISClassAExtendedPositionReport& msg, aisTargetINFO& info);
    static U32 DecodeData_Msg9(const AISAircraftPositionReport& msg, aisTargetINFO& info);
    static U32 DecodeData_Msg18(const AISClassBPositionReport& msg, aisTargetINFO& info);
    static U32 DecodeData_Msg19(const AISClassBExtendedPositionReport& msg, aisTargetINFO& info);
    static U32 DecodeData_Msg24_A(const AISClassBExtendedPositionReport& msg, aisTargetINFO& info);
    static U32 DecodeData_Msg24_B(const AISClassBExtendedPositionReport& msg, aisTargetINFO& info);
    U32 UpdateData(int msgNumber, int partNumber, aisTargetINFO newInfo, aisTargetINFO& stored);
    // One message's field groups merged into a stored record: AIS_OK when
    // any of them ended valid, else AIS_NOTHING_UPDATED.
    static U32 UpdateData_Msg123(const aisTargetINFO& newInfo, aisTargetINFO& stored);
    static U32 UpdateData_Msg5(const aisTargetINFO& newInfo, aisTargetINFO& stored);
    static U32 UpdateData_Msg9(const aisTargetINFO& newInfo, aisTargetINFO& stored);
    static U32 UpdateData_Msg18(const aisTargetINFO& newInfo, aisTargetINFO& stored);
    static U32 UpdateData_Msg19(const aisTargetINFO& newInfo, aisTargetINFO& stored);
    static U32 UpdateData_Msg24_A(const aisTargetINFO& newInfo, aisTargetINFO& stored);
    static U32 UpdateData_Msg24_B(const aisTargetINFO& newInfo, aisTargetINFO& stored);

    static void ais_MsgBreak(const char* sentence, AIS_FIELD_ARRAY& fields);
    static U32 ais_ApprovedSentence(const char* sentence);
    static U32 ais_MsgCheck(const char* sentence, enCode_ais& kind);
    static int findStringCode(const char* sentence, enCode_ais& kind);
    static U32 ais_GetEncaplsulatedString(char* sentence, char*& payload);
    static void ais_CopyPartialSentence(const char* src, char* dst);
    static int ut_NMEAValidNum(const char* text);
    static long ut_atoi(const char* text);
    static int ut_NMEAValidChannel(const char* text);
    static int ut_strcmp(const char* a, const char* b);
    static void clearValidityFlag(aisTargetINFO& info);

    // Forgets every partly assembled message.
    void ResetAssembly();

private:
    // One message being assembled per sequence id and channel, so that the
    // interleaved fragments of a two-channel receiver are never mixed.
    struct Partial {
        char Payload[AIS_MAX_PAYLOAD_CHARS];
        U32 Length;
        U32 FragmentCount;
        U32 LastFragment; // 0: empty
    };
    static constexpr int kChannels = 3; // A or 1, B or 2, none
    Partial m_Partial[10][kChannels];
};

} // namespace ais_manager
