// AIS sentence handling and the conversion of messages into target records.
#include "position/ais_manager.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

namespace ais_manager {

namespace {

// Pairs a sentence name with its code. findStringCode matches the three letters that follow the
// two-letter talker.
struct AIS_STRING {
    enCode_ais code;
    const char* text;
};
const AIS_STRING aisString[4] = {
    {AIS_CODE_ABM, "ABM"}, {AIS_CODE_BBM, "BBM"}, {AIS_CODE_VDM, "VDM"}, {AIS_CODE_VDO, "VDO"}};

// Last character position of a sentence that the splitter and checks look at.
constexpr int kLastChar = 83;

// Raw positions run 600000 to the degree, so 91 x 600000 = 54600000.
constexpr S32 kLatNotAvailable = 54600000;   // 91 degrees
constexpr S32 kLonNotAvailable = 108600000;  // 181 degrees

// Second index of m_Partial: 'A' and '1' share slot 0, 'B' and '2' slot 1, and a missing channel
// (0) or any other value goes to slot 2.
int ChannelSlot(U32 channel)
{
    if (channel == 'A' || channel == '1')
        return 0;
    if (channel == 'B' || channel == '2')
        return 1;
    return 2;
}

// The message numbers DecodeData converts. The same test decides whether LastMsg is valid and
// whether a failed payload read counts as an error.
bool IsHandledType(int type)
{
    switch (type) {
    case 1: case 2: case 3: case 5: case 9: case 18: case 19: case 24:
        return true;
    default:
        return false;
    }
}

// Reads a one-digit header number lo..hi; FALSE for anything else.
bool HeaderNumber(const char* text, U32 lo, U32 hi, U32& out)
{
    if (!AISManager::ut_NMEAValidNum(text))
        return false;
    long v = AISManager::ut_atoi(text);
    // ut_NMEAValidNum also accepts decimals, so a '.' is refused here; a minus sign fails the lo
    // bound.
    if (v < (long)lo || v > (long)hi || strchr(text, '.'))
        return false;
    out = (U32)v;
    return true;
}

// Copies a text of at most max - 1 characters, stopping at NUL, CR or LF;
// returns how many were copied.
int CopyText(UCHAR* dst, int size, const char* src)
{
    // Zeroing the whole buffer first keeps the copy terminated and the unused tail zero.
    memset(dst, 0, (size_t)size);
    int n = 0;
    while (n < size - 1 && src[n] && src[n] != '\r' && src[n] != '\n') {
        dst[n] = (UCHAR)src[n];
        ++n;
    }
    return n;
}

// Empty text, or text of nothing but '@' padding, counts as not available.
bool TextFlag(const UCHAR* text, int n)
{
    for (int i = 0; i < n; ++i)
        if (text[i] != '@')
            return true;
    return false;
}

void setFlag(aisTargetINFO& t, enValFlagIndex i, bool v) { t.validityFlag[i] = v ? TRUE : FALSE; }

// The MMSI is always stored and flagged valid. An unhandled message number leaves LastMsg
// unchanged and invalid and makes the result AIS_NOT_ACCEPTABLE, which beginRecord passes on.
U32 setMMSI_LastMsg(aisTargetINFO& t, U32 mmsi, int msg)
{
    t.MMSI = mmsi;
    setFlag(t, MMSI_FLAG_INDEX, true);
    if (IsHandledType(msg)) {
        t.LastMsg = (UCHAR)msg;
        setFlag(t, LASTMSG_FLAG_INDEX, true);
        return AIS_OK;
    }
    setFlag(t, LASTMSG_FLAG_INDEX, false);
    return AIS_NOT_ACCEPTABLE;
}

// The rate of turn is sent as a signed byte 4.733 x sqrt(degrees per
// minute); +-127 is a turn faster than 10 degrees a minute, -128 not
// available.
void setNavStatus_Rot(aisTargetINFO& t, U32 navStatus, U32 rot)
{
    // A status above 15 is stored as 15 but flagged invalid.
    t.NavStatus = (enNavStatus)(navStatus <= 15 ? navStatus : 15);
    setFlag(t, NAVSTATUS_FLAG_INDEX, navStatus <= 15);
    // Only the low byte counts, read as signed: 0x80 gives -128.
    S32 r = (S8)(U8)rot;
    if (r == -128) {
        setFlag(t, ROT_FLAG_INDEX, false);
        return;
    }
    S32 a = r < 0 ? -r : r;
    // Raw -20 gives (20 / 4.733)^2 = 17.86 degrees a minute, and Right FALSE marks a turn to the
    // left.
    t.Rot.Value = a == 127 ? 10.0 : (a / 4.733) * (a / 4.733);
    t.Rot.Right = r >= 0 ? TRUE : FALSE;
    setFlag(t, ROT_FLAG_INDEX, true);
}

// `sogUnit` is the knots of one step of the raw speed. Speed 1023 and
// course 3600 are "not available"; a course above 3600 is none either.
void setSog_PosAccuracy_Cog(aisTargetINFO& t, U32 sog, double sogUnit, U32 posAccuracy, U32 cog)
{
    // With unit 0.1, raw speed 123 becomes 12.3 knots and course 2705 becomes 270.5 degrees. A
    // "not available" value leaves the old Sog or Cog in place.
    if (sog != 1023)
        t.Sog = sog * sogUnit;
    setFlag(t, SOG_FLAG_INDEX, sog != 1023);
    // Only the low bit is kept, and this flag is always set.
    t.PosAccuracy = (enPosAccuracy)(posAccuracy & 1);
    setFlag(t, POSACC_FLAG_INDEX, true);
    if (cog < 3600)
        t.Cog = cog * 0.1;
    setFlag(t, COG_FLAG_INDEX, cog < 3600);
}

double Degrees(S32 raw)
{
    DmDecoder dm;
    dm.Init(raw);
    double d = dm.Degrees + dm.Minutes / 60.0;
    // The sign of raw is put on the sum of degrees and minutes / 60 after it is formed.
    return raw < 0 ? -d : d;
}

void setShipPosition(aisTargetINFO& t, S32 rawLat, S32 rawLon)
{
    // Either "not available" raw value invalidates the whole position. A converted value out of
    // range is still stored but flagged invalid.
    if (rawLat == kLatNotAvailable || rawLon == kLonNotAvailable) {
        setFlag(t, SHIPPOS_FLAG_INDEX, false);
        return;
    }
    t.Latitude = Degrees(rawLat);
    t.Longitude = Degrees(rawLon);
    bool ok = t.Latitude >= -90.0 && t.Latitude <= 90.0 && t.Longitude >= -180.0 && t.Longitude <= 180.0;
    setFlag(t, SHIPPOS_FLAG_INDEX, ok);
}

void setTrueHeading(aisTargetINFO& t, U32 raw)
{
    if (raw < 360)
        t.TrueHeading = raw;
    setFlag(t, TRUEHEAD_FLAG_INDEX, raw < 360);
}

void setUTCSec(aisTargetINFO& t, U32 raw)
{
    if (raw < 60)
        t.TimeStamp_UTCsec = (UCHAR)raw;
    setFlag(t, UTCSEC_FLAG_INDEX, raw < 60);
}

void setAltitude(aisTargetINFO& t, U32 raw)
{
    if (raw < 4095)
        t.Altitude = raw;
    setFlag(t, ALTITUDE_FLAG_INDEX, raw < 4095);
}

// The motion fields of every position report; `sogUnit` is the knots of
// one step of the raw speed.
template <class Report> void setMotion(aisTargetINFO& t, const Report& m, double sogUnit)
{
    setSog_PosAccuracy_Cog(t, m.Sog, sogUnit, m.PositionAccuracy, m.Cog);
    setShipPosition(t, m.Latitude, m.Longitude);
    setUTCSec(t, m.TimeStamp);
}

// Every message's record starts with no field group valid but its MMSI
// and message number, whose result is the message's.
template <class Message> U32 beginRecord(aisTargetINFO& t, const Message& m)
{
    // Clearing first means no flag from an earlier decode into the same record survives.
    AISManager::clearValidityFlag(t);
    return setMMSI_LastMsg(t, m.MMSI, m.MessageNumber);
}

// What messages 18 and 19 share: a class B unit's position report.
template <class Report> U32 setClassBPosition(aisTargetINFO& t, const Report& m)
{
    U32 r = beginRecord(t, m);
    // Class B reports carry no navigation status or rate of turn; their speed comes in tenths of a
    // knot.
    setMotion(t, m, 0.1);
    setTrueHeading(t, m.TrueHeading);
    return r;
}

void setName(aisTargetINFO& t, const char* name)
{
    int n = CopyText(t.Name, sizeof t.Name, name);
    setFlag(t, NAME_FLAG_INDEX, TextFlag(t.Name, n));
}

void setCallSign(aisTargetINFO& t, const char* cs)
{
    int n = CopyText(t.CallSign, sizeof t.CallSign, cs);
    setFlag(t, CALLSIGN_FLAG_INDEX, TextFlag(t.CallSign, n));
}

void setCallSign_Destination(aisTargetINFO& t, const char* cs, const char* dest)
{
    setCallSign(t, cs);
    int n = CopyText(t.Destination, sizeof t.Destination, dest);
    setFlag(t, DEST_FLAG_INDEX, TextFlag(t.Destination, n));
}

void setType_Dimension(aisTargetINFO& t, U32 type, U32 dimWord)
{
    // Only ship types 1..99 count; 0 and larger values are invalid.
    bool typeOk = type >= 1 && type <= 99;
    if (typeOk)
        t.ShipType = (UCHAR)type;
    setFlag(t, SHIPTYPE_FLAG_INDEX, typeOk);
    PosDimDecoder d;
    d.Init((long)dimWord);
    // Bow or stern must be nonzero, and port or starboard must be nonzero too; otherwise no
    // dimension is kept.
    bool dimOk = (d.DimBow_A || d.DimStern_B) && (d.DimPort_C || d.DimStarboard_D);
    if (dimOk) {
        t.ShipDimension.DimBow_A = d.DimBow_A;
        t.ShipDimension.DimStern_B = d.DimStern_B;
        t.ShipDimension.DimPort_C = d.DimPort_C;
        t.ShipDimension.DimStarboard_D = d.DimStarboard_D;
    }
    setFlag(t, SHIPDIM_FLAG_INDEX, dimOk);
}

// An ETA counts only with a whole date and time: hour 24 and minute 60 are
// the "not available" values, month and day 0 likewise.
void setImo_Eta_Draught(aisTargetINFO& t, U32 imo, U32 etaWord, U32 draught)
{
    // IMO numbers 1..999999999 count. Draught is in tenths, so raw 53 gives 5.3.
    bool imoOk = imo >= 1 && imo <= 999999999u;
    if (imoOk)
        t.IMO = imo;
    setFlag(t, IMO_FLAG_INDEX, imoOk);
    if (draught != 0)
        t.Draught = draught * 0.1;
    setFlag(t, DRAUGHT_FLAG_INDEX, draught != 0);
    ETADecoder e;
    e.Init((long)etaWord);
    bool etaOk = e.Month >= 1 && e.Month <= 12 && e.Day >= 1 && e.Day <= 31 && e.Hour <= 23 && e.Minute <= 59;
    if (etaOk) {
        // Packed like UT_DATE and UT_TIME, with year and seconds 0: day 3, month 11 at 14:30 gives
        // Date 31100 and Time 143000.
        t.Eta.Date = e.Day * 10000 + e.Month * 100;
        t.Eta.Time = e.Hour * 10000 + e.Minute * 100;
    } else {
        t.Eta.Date = 0;
        t.Eta.Time = 0;
    }
    setFlag(t, ETA_FLAG_INDEX, etaOk);
}

// Copies the value of one field named by its validity flag.
void copyField(enValFlagIndex f, const aisTargetINFO& s, aisTargetINFO& d)
{
    switch (f) {
    case MMSI_FLAG_INDEX: d.MMSI = s.MMSI; break;
    case LASTMSG_FLAG_INDEX: d.LastMsg = s.LastMsg; break;
    case NAVSTATUS_FLAG_INDEX: d.NavStatus = s.NavStatus; break;
    case ROT_FLAG_INDEX: d.Rot = s.Rot; break;
    case SOG_FLAG_INDEX: d.Sog = s.Sog; break;
    case COG_FLAG_INDEX: d.Cog = s.Cog; break;
    case POSACC_FLAG_INDEX: d.PosAccuracy = s.PosAccuracy; break;
    case SHIPPOS_FLAG_INDEX:
        d.Latitude = s.Latitude;
        d.Longitude = s.Longitude;
        break;
    case SHIPTYPE_FLAG_INDEX: d.ShipType = s.ShipType; break;
    case SHIPDIM_FLAG_INDEX: d.ShipDimension = s.ShipDimension; break;
    case TRUEHEAD_FLAG_INDEX: d.TrueHeading = s.TrueHeading; break;
    case UTCSEC_FLAG_INDEX: d.TimeStamp_UTCsec = s.TimeStamp_UTCsec; break;
    case ALTITUDE_FLAG_INDEX: d.Altitude = s.Altitude; break;
    // Text fields go through CopyText, so the stored copy stays terminated and stops at CR or LF.
    case NAME_FLAG_INDEX: CopyText(d.Name, sizeof d.Name, (const char*)s.Name); break;
    case IMO_FLAG_INDEX: d.IMO = s.IMO; break;
    case DEST_FLAG_INDEX: CopyText(d.Destination, sizeof d.Destination, (const char*)s.Destination); break;
    case ETA_FLAG_INDEX: d.Eta = s.Eta; break;
    case CALLSIGN_FLAG_INDEX: CopyText(d.CallSign, sizeof d.CallSign, (const char*)s.CallSign); break;
    case DRAUGHT_FLAG_INDEX: d.Draught = s.Draught; break;
    default: break;
    }
}

// Merges the fields of one group into a stored record, each on its own: a
// valid new value replaces the stored one, a value sent as "not available"
// only marks the stored one invalid and leaves it. TRUE when any of the
// group's stored fields ends valid.
bool mergeFields(const aisTargetINFO& n, aisTargetINFO& s, std::initializer_list<enValFlagIndex> group)
{
    bool any = false;
    for (enValFlagIndex f : group) {
        if (n.validityFlag[f]) {
            copyField(f, n, s);
            s.validityFlag[f] = TRUE;
            any = true;
        } else {
            s.validityFlag[f] = FALSE;
        }
    }
    return any;
}

// Each group merges the same flags its set* counterpart fills. Every UpdateData_* list therefore
// mirrors what the matching DecodeData_* sets.
bool updateMMSI_LastMsg(const aisTargetINFO& n, aisTargetINFO& s)
{
    return mergeFields(n, s, {MMSI_FLAG_INDEX, LASTMSG_FLAG_INDEX});
}

bool updateNavStatus_Rot(const aisTargetINFO& n, aisTargetINFO& s)
{
    return mergeFields(n, s, {NAVSTATUS_FLAG_INDEX, ROT_FLAG_INDEX});
}

bool updateSog_PosAccuracy_Cog(const aisTargetINFO& n, aisTargetINFO& s)
{
    return mergeFields(n, s, {SOG_FLAG_INDEX, POSACC_FLAG_INDEX, COG_FLAG_INDEX});
}

bool updateShipPosition(const aisTargetINFO& n, aisTargetINFO& s) { return mergeFields(n, s, {SHIPPOS_FLAG_INDEX}); }

bool updateTrueHeading(const aisTargetINFO& n, aisTargetINFO& s) { return mergeFields(n, s, {TRUEHEAD_FLAG_INDEX}); }

bool updateUTCSec(const aisTargetINFO& n, aisTargetINFO& s) { return mergeFields(n, s, {UTCSEC_FLAG_INDEX}); }

bool updateName(const aisTargetINFO& n, aisTargetINFO& s) { return mergeFields(n, s, {NAME_FLAG_INDEX}); }

bool updateCallSign(const aisTargetINFO& n, aisTargetINFO& s) { return mergeFields(n, s, {CALLSIGN_FLAG_INDEX}); }

bool updateCallSign_Destination(const aisTargetINFO& n, aisTargetINFO& s)
{
    return mergeFields(n, s, {CALLSIGN_FLAG_INDEX, DEST_FLAG_INDEX});
}

bool updateType_Dimension(const aisTargetINFO& n, aisTargetINFO& s)
{
    return mergeFields(n, s, {SHIPTYPE_FLAG_INDEX, SHIPDIM_FLAG_INDEX});
}

bool updateImo_Eta_Draught(const aisTargetINFO& n, aisTargetINFO& s)
{
    return mergeFields(n, s, {IMO_FLAG_INDEX, ETA_FLAG_INDEX, DRAUGHT_FLAG_INDEX});
}

bool updateAltitude(const aisTargetINFO& n, aisTargetINFO& s) { return mergeFields(n, s, {ALTITUDE_FLAG_INDEX}); }

using GroupMerger = bool (*)(const aisTargetINFO&, aisTargetINFO&);

// Runs every group merger of a message; the update counts when any stored
// field ended valid.
template <size_t N> U32 mergeGroups(const aisTargetINFO& n, aisTargetINFO& s, const GroupMerger (&groups)[N])
{
    bool any = false;
    // Every merger runs; a short-circuiting OR would skip the later groups once one had merged.
    for (GroupMerger merge : groups)
        if (merge(n, s))
            any = true;
    // For a record filled by DecodeData, the MMSI flag is always set and every list starts with
    // updateMMSI_LastMsg, so the result is AIS_OK.
    return any ? AIS_OK : AIS_NOTHING_UPDATED;
}

// Addressed and broadcast binary sentences are split and accepted; their
// content is not read.
template <class Data> U32 AcceptUnread(char* sentence, Data& data)
{
    if (!sentence)
        return AIS_ERR_NO_SENTENCE;
    AIS_FIELD_ARRAY f;
    AISManager::ais_MsgBreak(sentence, f);
    data.Result = AIS_OK;
    return AIS_OK;
}

} // namespace

// Starts with no half-assembled message in any slot.
AISManager::AISManager() { ResetAssembly(); }

// Drops every partial multi-fragment message, across all sequence ids and channel slots.
void AISManager::ResetAssembly() { memset(m_Partial, 0, sizeof m_Partial); }

void AISManager::ais_MsgBreak(const char* s, AIS_FIELD_ARRAY& fields)
{
    // The zeroed fields stay terminated, since a field never holds more than AIS_FIELD_SIZE - 1
    // characters.
    memset(fields, 0, sizeof fields);
    if (!s)
        return;
    int f = 0, len = 0;
    // Expects the text to start at the talker. For "AIVDM,1,1,,A,13u?,0*5C", field 0 is "1", field
    // 2 is empty, field 4 is "13u?", and the checksum is cut off at '*'. Fields past AIS_FIELDS
    // are dropped.
    for (int pos = 0; pos <= kLastChar && s[pos]; ++pos) {
        if (pos < 6)
            continue; // talker and sentence name
        char c = s[pos];
        if (c == '\r' || c == '*')
            break;
        if (c == ',' || len == AIS_FIELD_SIZE - 1) {
            // A 64th character ends the field like a comma and is dropped.
            if (++f >= AIS_FIELDS)
                break;
            len = 0;
            continue;
        }
        fields[f][len++] = c;
    }
}

// Accepts an optional '-', then digits, then optionally a '.' with at least one digit, and nothing
// after. "-3.25" passes; "", "12." and ".5" fail.
int AISManager::ut_NMEAValidNum(const char* t)
{
    if (!t)
        return 0;
    if (*t == '-')
        ++t;
    if (!(*t >= '0' && *t <= '9'))
        return 0;
    while (*t >= '0' && *t <= '9')
        ++t;
    if (*t == '.') {
        ++t;
        if (!(*t >= '0' && *t <= '9'))
            return 0;
        while (*t >= '0' && *t <= '9')
            ++t;
    }
    return *t == 0 ? 1 : 0;
}

long AISManager::ut_atoi(const char* text) { return ::ut_atoi((const unsigned char*)text); }

int AISManager::ut_NMEAValidChannel(const char* t)
{
    // Exactly "A" or "B"; the caller handles "1" and "2" separately.
    return t && (t[0] == 'A' || t[0] == 'B') && t[1] == 0 ? 1 : 0;
}

int AISManager::ut_strcmp(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // Compares as unsigned bytes; the sign of the result orders the texts.
    return (int)(U8)*a - (int)(U8)*b;
}

void AISManager::ais_CopyPartialSentence(const char* src, char* dst)
{
    int n = 0;
    // Copies at most 63 characters plus the terminator, so dst needs 64 bytes.
    while (n < 63 && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}

void AISManager::clearValidityFlag(aisTargetINFO& info)
{
    for (BOOL& f : info.validityFlag)
        f = FALSE;
}

U32 AISManager::ais_DecodeSentence(char* sentence, unsigned& total, unsigned& number, aisDataVDM& data)
{
    if (!sentence)
        return AIS_ERR_NO_SENTENCE;
    // Dropping '!' lets ais_MsgBreak's fixed six-character skip land just after the talker, name
    // and comma.
    if (sentence[0] == '!')
        ++sentence;
    AIS_FIELD_ARRAY f;
    ais_MsgBreak(sentence, f);
    data.Result = AIS_OK;
    data.Message = nullptr;

    // Error bits: 1 fragment count, 2 fragment number, 4 sequence id, 8 channel, 16 payload or
    // assembly.
    U32 err = 0;
    if (!HeaderNumber(f[0], 1, 9, data.FragmentCount))
        err |= 1;
    if (!HeaderNumber(f[1], 1, 9, data.FragmentNumber) || data.FragmentNumber > data.FragmentCount)
        err |= 2;
    // An empty sequence id becomes 0, so messages without one share the slots of id 0.
    if (f[2][0] == 0)
        data.SequentialMessageId = 0;
    else if (!HeaderNumber(f[2], 0, 9, data.SequentialMessageId))
        err |= 4;
    // The channel ends as 'A', 'B', '1', '2' or 0, the values ChannelSlot sorts.
    U32 ch = 0;
    if (ut_NMEAValidChannel(f[3]))
        data.Channel = (U32)f[3][0];
    else if (f[3][0] == 0)
        data.Channel = 0;
    else if (HeaderNumber(f[3], 1, 2, ch))
        data.Channel = ch == 1 ? '1' : '2';
    else
        err |= 8;
    // Fill bits must be 0..5. A bad value is read as 0 here but still ends as AIS_BAD_HEADER.
    bool fillOk = HeaderNumber(f[5], 0, 5, data.FillBits);
    if (!fillOk)
        data.FillBits = 0;

    const char* payload = f[4];
    int len = (int)strlen(payload);
    // An empty payload, or any character IsPayloadChar refuses, spoils the payload.
    bool payloadOk = len > 0;
    for (int i = 0; i < len && payloadOk; ++i)
        payloadOk = AISReader::IsPayloadChar(payload[i]);

    // Fragments are only counted or assembled when the header is sound; total and number are
    // written only then.
    if (err == 0) {
        total = data.FragmentCount;
        number = data.FragmentNumber;
        // Slots are keyed by sequence id and channel, so messages interleaved on different ids or
        // channels assemble apart.
        Partial& slot = m_Partial[data.SequentialMessageId][ChannelSlot(data.Channel)];
        if (!fillOk || !payloadOk) {
            err |= 16;
            if (data.FragmentCount > 1)
                memset(&slot, 0, sizeof slot); // a damaged fragment spoils the message
        } else if (data.FragmentCount == 1) {
            // Six bits per character less the fill: 28 characters with fill 0 give 168 bits.
            int bits = 6 * len - (int)data.FillBits;
            data.Message = AISReader::ReadAISBlob(payload, bits);
            // A failed read counts as an error only for a message type that DecodeData handles.
            if (!data.Message && IsHandledType(AISReader::_8Bit_2_6Bit(payload[0])))
                err |= 16; // too short for its message
        } else if (data.FragmentNumber == 1) {
            // A first fragment always starts over and discards whatever the slot held.
            memset(&slot, 0, sizeof slot);
            memcpy(slot.Payload, payload, (size_t)len);
            slot.Length = (U32)len;
            slot.FragmentCount = data.FragmentCount;
            slot.LastFragment = 1;
        } else if (slot.LastFragment == 0 || slot.FragmentCount != data.FragmentCount ||
                   slot.LastFragment + 1 != data.FragmentNumber || slot.Length > 63 ||
                   slot.Length + (U32)len >= sizeof slot.Payload) {
            // Out of order, missing predecessor, or another message's tail.
            memset(&slot, 0, sizeof slot);
            err |= 16;
        } else {
            // The test above keeps Length + len below the buffer size, so a zero byte from the
            // clearing stays after the joined text.
            memcpy(slot.Payload + slot.Length, payload, (size_t)len);
            slot.Length += (U32)len;
            slot.LastFragment = data.FragmentNumber;
            // The last fragment's fill bits apply to the whole joined payload. The slot is cleared
            // whether or not the read succeeds.
            if (data.FragmentNumber == data.FragmentCount) {
                int bits = 6 * (int)slot.Length - (int)data.FillBits;
                data.Message = AISReader::ReadAISBlob(slot.Payload, bits);
                memset(&slot, 0, sizeof slot);
                if (!data.Message)
                    err |= 16;
            }
        }
    }
    // Any error bit, or a bad fill value, gives AIS_BAD_HEADER in both the result field and the
    // return value.
    if (err != 0 || !fillOk) {
        data.Result = AIS_BAD_HEADER;
        return AIS_BAD_HEADER;
    }
    return AIS_OK;
}

U32 AISManager::ais_DecodeSentence(char* sentence, unsigned&, unsigned&, aisDataABM& data)
{
    return AcceptUnread(sentence, data);
}

U32 AISManager::ais_DecodeSentence(char* sentence, unsigned&, unsigned&, aisDataBBM& data)
{
    return AcceptUnread(sentence, data);
}

U32 AISManager::DecodeData(AISMessage* msg, aisTargetINFO& t)
{
    // A null message leaves t as it was.
    if (!msg)
        return AIS_NOT_ACCEPTABLE;
    // Each case casts to the report type of its message number. For message 24, part 0 is part A
    // and any other part is part B.
    switch (msg->MessageNumber) {
    case 1:
    case 2:
    case 3:
        return DecodeData_Msg123(*static_cast<AISClassAPositionReport*>(msg), t);
    case 5:
        return DecodeData_Msg5(*static_cast<AISClassAExtendedPositionReport*>(msg), t);
    case 9:
        return DecodeData_Msg9(*static_cast<AISAircraftPositionReport*>(msg), t);
    case 18:
        return DecodeData_Msg18(*static_cast<AISClassBPositionReport*>(msg), t);
    case 19:
        return DecodeData_Msg19(*static_cast<AISClassBExtendedPositionReport*>(msg), t);
    case 24: {
        auto* m = static_cast<AISClassBExtendedPositionReport*>(msg);
        return m->PartNumber == 0 ? DecodeData_Msg24_A(*m, t) : DecodeData_Msg24_B(*m, t);
    }
    default:
        // An unknown type clears every flag, so no stale field looks valid.
        clearValidityFlag(t);
        return AIS_NOT_ACCEPTABLE;
    }
}

U32 AISManager::DecodeData_Msg123(const AISClassAPositionReport& m, aisTargetINFO& t)
{
    // The result is beginRecord's; the other setters report only through the flags.
    U32 r = beginRecord(t, m);
    setNavStatus_Rot(t, m.NavigationStatus, m.Rot);
    setMotion(t, m, 0.1);
    setTrueHeading(t, m.TrueHeading);
    return r;
}

U32 AISManager::DecodeData_Msg5(const AISClassAExtendedPositionReport& m, aisTargetINFO& t)
{
    // Static and voyage data only; no motion field is set.
    U32 r = beginRecord(t, m);
    setName(t, m.Name);
    setType_Dimension(t, m.ShipType, m.Dimension);
    setCallSign_Destination(t, m.CallSign, m.Destination);
    setImo_Eta_Draught(t, m.ImoNumber, m.Eta, m.MaxDraught);
    return r;
}

U32 AISManager::DecodeData_Msg9(const AISAircraftPositionReport& m, aisTargetINFO& t)
{
    U32 r = beginRecord(t, m);
    setMotion(t, m, 1.0); // aircraft report speed in whole knots
    setAltitude(t, m.Altitude);
    return r;
}

U32 AISManager::DecodeData_Msg18(const AISClassBPositionReport& m, aisTargetINFO& t)
{
    return setClassBPosition(t, m);
}

U32 AISManager::DecodeData_Msg19(const AISClassBExtendedPositionReport& m, aisTargetINFO& t)
{
    U32 r = setClassBPosition(t, m);
    setName(t, m.Name);
    setType_Dimension(t, m.ShipType, m.Dimension);
    return r;
}

U32 AISManager::DecodeData_Msg24_A(const AISClassBExtendedPositionReport& m, aisTargetINFO& t)
{
    // Part A carries only the name; part B carries the call sign, type and dimensions.
    U32 r = beginRecord(t, m);
    setName(t, m.Name);
    return r;
}

U32 AISManager::DecodeData_Msg24_B(const AISClassBExtendedPositionReport& m, aisTargetINFO& t)
{
    U32 r = beginRecord(t, m);
    setCallSign(t, m.CallSign);
    setType_Dimension(t, m.ShipType, m.Dimension);
    return r;
}

U32 AISManager::UpdateData(int msgNumber, int partNumber, aisTargetINFO newInfo, aisTargetINFO& stored)
{
    // partNumber selects part A or B as in DecodeData. An unknown message number leaves stored
    // unchanged.
    switch (msgNumber) {
    case 1:
    case 2:
    case 3:
        return UpdateData_Msg123(newInfo, stored);
    case 5:
        return UpdateData_Msg5(newInfo, stored);
    case 9:
        return UpdateData_Msg9(newInfo, stored);
    case 18:
        return UpdateData_Msg18(newInfo, stored);
    case 19:
        return UpdateData_Msg19(newInfo, stored);
    case 24:
        return partNumber == 0 ? UpdateData_Msg24_A(newInfo, stored) : UpdateData_Msg24_B(newInfo, stored);
    default:
        return AIS_NOT_ACCEPTABLE;
    }
}

U32 AISManager::UpdateData_Msg123(const aisTargetINFO& n, aisTargetINFO& s)
{
    // The groups within one list share no flag, so their order does not change the merged record.
    static const GroupMerger groups[] = {updateMMSI_LastMsg, updateNavStatus_Rot, updateSog_PosAccuracy_Cog,
                                         updateShipPosition, updateTrueHeading, updateUTCSec};
    return mergeGroups(n, s, groups);
}

U32 AISManager::UpdateData_Msg5(const aisTargetINFO& n, aisTargetINFO& s)
{
    static const GroupMerger groups[] = {updateMMSI_LastMsg, updateName, updateType_Dimension,
                                         updateCallSign_Destination, updateImo_Eta_Draught};
    return mergeGroups(n, s, groups);
}

U32 AISManager::UpdateData_Msg9(const aisTargetINFO& n, aisTargetINFO& s)
{
    static const GroupMerger groups[] = {updateMMSI_LastMsg, updateSog_PosAccuracy_Cog, updateShipPosition,
                                         updateUTCSec, updateAltitude};
    return mergeGroups(n, s, groups);
}

U32 AISManager::UpdateData_Msg18(const aisTargetINFO& n, aisTargetINFO& s)
{
    // Like Msg123 without navigation status and rate of turn.
    static const GroupMerger groups[] = {updateMMSI_LastMsg, updateSog_PosAccuracy_Cog, updateShipPosition,
                                         updateTrueHeading, updateUTCSec};
    return mergeGroups(n, s, groups);
}

U32 AISManager::UpdateData_Msg19(const aisTargetINFO& n, aisTargetINFO& s)
{
    // Message 18's groups plus name, type and dimensions.
    static const GroupMerger groups[] = {updateMMSI_LastMsg, updateSog_PosAccuracy_Cog, updateShipPosition,
                                         updateTrueHeading, updateUTCSec, updateName, updateType_Dimension};
    return mergeGroups(n, s, groups);
}

U32 AISManager::UpdateData_Msg24_A(const aisTargetINFO& n, aisTargetINFO& s)
{
    static const GroupMerger groups[] = {updateMMSI_LastMsg, updateName};
    return mergeGroups(n, s, groups);
}

U32 AISManager::UpdateData_Msg24_B(const aisTargetINFO& n, aisTargetINFO& s)
{
    static const GroupMerger groups[] = {updateMMSI_LastMsg, updateCallSign, updateType_Dimension};
    return mergeGroups(n, s, groups);
}

U32 AISManager::ais_ApprovedSentence(const char* s)
{
    if (!s)
        return AIS_ERR_NO_SENTENCE;
    int bang = -1;
    // The '!' must be among the first four characters. The checksum is the XOR of everything
    // between it and the '*' or CR.
    for (int i = 0; i < 4 && s[i]; ++i)
        if (s[i] == '!') {
            bang = i;
            break;
        }
    if (bang < 0)
        return AIS_NOT_ACCEPTABLE;
    const char* p = s + bang;
    U8 sum = 0;
    int k = 1;
    for (; k <= 84 && p[k] && p[k] != '*' && p[k] != '\r'; ++k)
        sum ^= (U8)p[k];
    // Running past 84 characters, or reaching the text's end, without a '*' or CR refuses the
    // sentence.
    if (k > 84 || !p[k])
        return AIS_NOT_ACCEPTABLE;
    // A CR straight after the data, followed by LF, marks a sentence without a checksum.
    if (p[k] == '\r')
        return k < kLastChar && p[k + 1] == '\n' ? AIS_NO_CHECKSUM : AIS_NOT_ACCEPTABLE;
    // A '*' at offset 79 at most leaves room for two hex digits, CR and LF by offset 83.
    if (k > 79)
        return AIS_NOT_ACCEPTABLE;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    int h = hex(p[k + 1]);
    int l = h < 0 ? -1 : hex(p[k + 2]);
    if (h < 0 || l < 0)
        return AIS_BAD_CHECKSUM;
    if (p[k + 3] != '\r' || p[k + 4] != '\n')
        return AIS_NOT_ACCEPTABLE;
    // Hex digits may be either case: a sum of 0x5C matches "*5C" or "*5c".
    return (U8)(h * 16 + l) == sum ? AIS_OK : AIS_BAD_CHECKSUM;
}

int AISManager::findStringCode(const char* s, enCode_ais& kind)
{
    kind = AIS_CODE_NONE;
    if (!s)
        return -1;
    int bang = -1;
    for (int i = 0; i < 4 && s[i]; ++i)
        if (s[i] == '!') {
            bang = i;
            break;
        }
    // Expects a two-character talker after '!'. For "!AIVDM," the name is compared at offset 3 and
    // the comma at 6, and the first field starts at 7.
    if (bang < 0 || !s[bang + 1] || !s[bang + 2])
        return -1;
    for (const AIS_STRING& a : aisString) {
        if (strncmp(s + bang + 3, a.text, 3) == 0 && s[bang + 6] == ',') {
            kind = a.code;
            // A first field past kLastChar gives -1.
            return bang + 7 <= kLastChar ? bang + 7 : -1;
        }
    }
    return -1;
}

U32 AISManager::ais_MsgCheck(const char* s, enCode_ais& kind)
{
    kind = AIS_CODE_NONE;
    U32 r = ais_ApprovedSentence(s);
    // The name is looked up only for a sentence that passed. kind stays AIS_CODE_NONE for an
    // unknown name even though r may be AIS_OK.
    if (r != AIS_OK && r != AIS_NO_CHECKSUM)
        return r;
    findStringCode(s, kind);
    return r;
}

U32 AISManager::ais_GetEncaplsulatedString(char* s, char*& payload)
{
    enCode_ais kind;
    int pos = findStringCode(s, kind);
    int skip;
    // Fields to skip before the payload: VDM and VDO have count, number, sequence id and channel;
    // BBM has one more and ABM two more.
    switch (kind) {
    case AIS_CODE_ABM: skip = 6; break;
    case AIS_CODE_BBM: skip = 5; break;
    case AIS_CODE_VDM:
    case AIS_CODE_VDO: skip = 4; break;
    default: return AIS_ERR_NO_SENTENCE;
    }
    for (int n = 0; n < skip; ++n) {
        while (pos <= kLastChar && s[pos] && s[pos] != ',')
            ++pos;
        if (pos > kLastChar || s[pos] != ',')
            return AIS_NOT_ACCEPTABLE;
        ++pos;
    }
    // payload points into s and runs on through the fill field and checksum. For
    // "!AIVDM,1,1,,A,13u?,0*5C" it starts at "13u?".
    payload = s + pos;
    return AIS_OK;
}

} // namespace ais_manager
