// The anchor protocol: vocabulary, framing, parsing, dispatch and composing.
#include "bluetooth/u_bluetooth_spira.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bluetooth/u_authentication.h"
#include "bluetooth/u_json_decoder.h"
#include "bluetooth/u_json_encoder.h"

namespace {

// One name and value pair of a vocabulary table; both lookups scan the rows in order, so the first
// matching row wins if a name or value repeats.
struct Row {
    int value;
    const char* name;
};

// Each X-macro entry becomes a row whose name is the first macro argument spelled as text and
// whose value is the second.
#define SPIRA_ROW(name, value) {value, #name},
// Maps each top-level member key to its bit in the header mask; ParseTree ORs these bits and
// compares the total with the exact set the message type requires.
constexpr Row s_spiraHeaderTable[] = {
    {spiraHeaderMaskApiVer, "apiver"}, {spiraHeaderMaskMsgId, "id"},     {spiraHeaderMaskMsgType, "type"},
    {spiraHeaderMaskMethod, "method"}, {spiraHeaderMaskResult, "result"}, {spiraHeaderMaskInput, "input"},
    {spiraHeaderMaskOutput, "output"}, {spiraHeaderMaskNotify, "notify"},
};
constexpr Row s_spiraMsgTable[] = {SPIRA_MSG_VALUES(SPIRA_ROW)};
constexpr Row s_spiraResultCodeTable[] = {SPIRA_RESULT_VALUES(SPIRA_ROW)};
constexpr Row s_spiraPowerTable[] = {SPIRA_POWER_VALUES(SPIRA_ROW)};
constexpr Row s_spiraModeTable[] = {SPIRA_MODE_VALUES(SPIRA_ROW)};
constexpr Row s_spiraTargetTable[] = {SPIRA_TARGET_VALUES(SPIRA_ROW)};
constexpr Row s_spiraDesignationTable[] = {SPIRA_DESIGNATION_VALUES(SPIRA_ROW)};
constexpr Row s_spiraStateTable[] = {SPIRA_STATE_VALUES(SPIRA_ROW)};
constexpr Row s_spiraLedTable[] = {SPIRA_LED_VALUES(SPIRA_ROW)};
constexpr Row s_spiraIntensityTable[] = {SPIRA_INTENSITY_VALUES(SPIRA_ROW)};
constexpr Row s_spiraPeerTable[] = {SPIRA_PEER_VALUES(SPIRA_ROW)};
constexpr Row s_spiraPairingEventTable[] = {SPIRA_PAIRING_VALUES(SPIRA_ROW)};
#undef SPIRA_ROW

// Method rows take the second X-macro column as the wire name, plus one leading row for
// spiraMethodUnknown, so the table holds one row more than there are methods.
#define SPIRA_METHOD_ROW(e, wire, cmd, rsp, notify) {spiraMethod##e, wire},
constexpr Row s_spiraMethodTable[] = {{spiraMethodUnknown, "spiraMethodUnknown"}, SPIRA_METHODS(SPIRA_METHOD_ROW)};
#undef SPIRA_METHOD_ROW

// Parameter rows map each params member key to its single bit in the parameter mask.
#define SPIRA_PARAM_ROW(e, name, bit) {bit, name},
constexpr Row s_spiraParamTable[] = {SPIRA_PARAMS(SPIRA_PARAM_ROW)};
#undef SPIRA_PARAM_ROW

// Rows are indexed by spiraMethod and columns by spiraMsgType: the command, response and notify
// masks from the X-macro, then spiraParamMaskNak. Both enums must therefore follow the X-macro
// order, or lookups land on another method's masks.
#define SPIRA_EXPECTED_ROW(e, wire, cmd, rsp, notify) {cmd, rsp, notify, spiraParamMaskNak},
constexpr int s_spiraExpectedParamMask[spiraMethodCount][spiraMsgCount] = {SPIRA_METHODS(SPIRA_EXPECTED_ROW)};
#undef SPIRA_EXPECTED_ROW

// These assertions pin the table lengths and a few mask values, so editing an X-macro list without
// the matching enum or mask fails the build instead of silently shifting indexes.
static_assert(sizeof s_spiraMsgTable / sizeof(Row) == 5 && sizeof s_spiraResultCodeTable / sizeof(Row) == 9 &&
              sizeof s_spiraPeerTable / sizeof(Row) == 12 && sizeof s_spiraMethodTable / sizeof(Row) == 28 &&
              sizeof s_spiraParamTable / sizeof(Row) == 26);
static_assert(spiraParamMaskGetDeviceInfoRsp == 3916032 && spiraParamMaskAuthChallengeCmd == 50331648 &&
              spiraParamMaskSetSpiraModeCmd == 64);

// Exact, case-sensitive match on the name; on a miss *value is left untouched and false is
// returned.
template <size_t N>
bool Lookup(const Row (&table)[N], const char* name, int* value)
{
    for (const Row& r : table)
        if (strcmp(r.name, name) == 0) {
            *value = r.value;
            return true;
        }
    return false;
}

// Reverse lookup by value; nullptr for a value without a row, which Writer::Name turns into a
// failure of the whole compose.
template <size_t N>
const char* NameOf(const Row (&table)[N], int value)
{
    for (const Row& r : table)
        if (r.value == value)
            return r.name;
    return nullptr;
}

// The exact header-member set each message type must carry. Any other type gives -1, which no OR
// of header bits can equal, so ParseTree rejects that message.
int HeaderMaskForType(int type)
{
    switch (type) {
    case spiraMsgCmd: return spiraHeaderMaskCmd;
    case spiraMsgRsp: return spiraHeaderMaskRsp;
    case spiraMsgNotify: return spiraHeaderMaskNotification;
    case spiraMsgNak: return spiraHeaderMaskNak;
    default: return -1;
    }
}

// A string member whose text names a known value other than Unknown.
template <size_t N>
bool ReadName(JSON_decoder node, const Row (&table)[N], int* out)
{
    // *out is written only on success, so callers that preset v keep that preset when reading
    // fails.
    int v;
    if (JSON_util_get_type(node) != JSON_TYPE_STRING || !Lookup(table, JSON_util_get_string(node), &v) || v == -1)
        return false;
    *out = v;
    return true;
}

// Only non-negative JSON integers up to max pass; with max = UINT32_MAX, 4294967295 is accepted
// and 4294967296 refused.
bool ReadUnsigned(JSON_decoder node, U64 max, U64* out)
{
    if (JSON_util_get_type(node) != JSON_TYPE_INT || JSON_util_is_negative(node))
        return false;
    U64 v = JSON_util_get_int64(node);
    if (v > max)
        return false;
    *out = v;
    return true;
}

// Each sign is range-checked on its own: a negative value is compared as S64 against INT_MIN, a
// non-negative one as U64 against INT_MAX. So -2147483648 passes and 2147483648 fails.
bool ReadInt(JSON_decoder node, int* out)
{
    if (JSON_util_get_type(node) != JSON_TYPE_INT)
        return false;
    const S64 v = (S64)JSON_util_get_int64(node);
    if (JSON_util_is_negative(node) ? v < INT_MIN : JSON_util_get_int64(node) > (U64)INT_MAX)
        return false;
    *out = (int)v;
    return true;
}

// Text longer than maxLength characters is refused, so out must hold maxLength + 1 bytes for the
// terminator strcpy writes.
bool ReadText(JSON_decoder node, char* out, size_t maxLength)
{
    if (JSON_util_get_type(node) != JSON_TYPE_STRING)
        return false;
    const char* text = JSON_util_get_string(node);
    if (strlen(text) > maxLength)
        return false;
    strcpy(out, text);
    return true;
}

// Reads six hexadecimal groups. The character after each of the first five is skipped whatever it
// is, and text after the sixth group is ignored. Example: "01:23:45:67:89:AB" puts 0x01 in
// BD_ADDR5 and 0xAB in BD_ADDR0, the same order the composer prints.
bool ReadMacAddress(const char* text, BD_ADDR_t* addr)
{
    U8 bytes[6];
    const char* p = text;
    for (int i = 0; i < 6; i++) {
        char* end;
        if (*p == 0)
            return false;
        long v = strtol(p, &end, 16);
        if (end == p)
            return false;
        bytes[i] = (U8)v;
        p = end;
        if (i < 5) {
            if (*p == 0)
                return false;
            p++;
        }
    }
    addr->BD_ADDR5 = bytes[0];
    addr->BD_ADDR4 = bytes[1];
    addr->BD_ADDR3 = bytes[2];
    addr->BD_ADDR2 = bytes[3];
    addr->BD_ADDR1 = bytes[4];
    addr->BD_ADDR0 = bytes[5];
    return true;
}

// Decodes one params member into the field its mask bit names. A wrong JSON type or an
// out-of-range value returns false, and ParseTree then rejects the whole message.
bool ReadParam(JSON_decoder node, int bit, spiraParams* p)
{
    int v = 0;
    U64 u = 0;
    bool ok = false;
    switch (bit) {
    case spiraParamMaskEnable:
    case spiraParamMaskConnected: {
        JSON_type_t t = JSON_util_get_type(node);
        // The flag is written even when the node is not a boolean; it then reads false, and the
        // false return fails the parse anyway.
        ok = t == JSON_TYPE_BOOLEAN_TRUE || t == JSON_TYPE_BOOLEAN_FALSE;
        (bit == spiraParamMaskEnable ? p->bEnable : p->bConnected) = t == JSON_TYPE_BOOLEAN_TRUE;
        return ok;
    }
    // Integer fields go through ReadInt, so a value outside the int range fails the parse instead
    // of being truncated.
    case spiraParamMaskLeftDepth: return ReadInt(node, &p->nLeftDepth);
    case spiraParamMaskRightDepth: return ReadInt(node, &p->nRightDepth);
    case spiraParamMaskVersion: return ReadInt(node, &p->nVersion);
    case spiraParamMaskNumBytes: return ReadInt(node, &p->nNumBytes);
    case spiraParamMaskBattery: return ReadInt(node, &p->nBattery);
    case spiraParamMaskPort: return ReadInt(node, &p->nPort);
    case spiraParamMaskAuthenticationKey: return ReadInt(node, &p->nKey);
    case spiraParamMaskAuthenticationData:
        // The whole U64 range is accepted here, unlike the header numbers, which are limited to 32
        // bits.
        ok = ReadUnsigned(node, ~(U64)0, &u);
        p->u64AuthData = u;
        return ok;
    case spiraParamMaskAccessoryPower:
        // On failure v is still 0 and that is stored; the false return makes ParseTree discard the
        // message, so the stored value is never used.
        ok = ReadName(node, s_spiraPowerTable, &v);
        p->eAccessoryPower = (spiraPowerType)v;
        return ok;
    case spiraParamMaskLeftAccessoryPower:
        ok = ReadName(node, s_spiraPowerTable, &v);
        p->eLeftAccessoryPower = (spiraPowerType)v;
        return ok;
    case spiraParamMaskRightAccessoryPower:
        ok = ReadName(node, s_spiraPowerTable, &v);
        p->eRightAccessoryPower = (spiraPowerType)v;
        return ok;
    case spiraParamMaskMode:
        ok = ReadName(node, s_spiraModeTable, &v);
        p->eMode = (spiraModeType)v;
        return ok;
    case spiraParamMaskTarget:
        ok = ReadName(node, s_spiraTargetTable, &v);
        p->eTarget = (spiraTargetType)v;
        return ok;
    case spiraParamMaskDesignation:
        ok = ReadName(node, s_spiraDesignationTable, &v);
        p->eDesignation = (spiraDesignationType)v;
        return ok;
    case spiraParamMaskLeftState:
        ok = ReadName(node, s_spiraStateTable, &v);
        p->eLeftState = (spiraStateType)v;
        return ok;
    case spiraParamMaskRightState:
        ok = ReadName(node, s_spiraStateTable, &v);
        p->eRightState = (spiraStateType)v;
        return ok;
    case spiraParamMaskLedType:
        ok = ReadName(node, s_spiraLedTable, &v);
        p->eLedType = (spiraLedType)v;
        return ok;
    case spiraParamMaskLedIntensity:
        ok = ReadName(node, s_spiraIntensityTable, &v);
        p->eLedIntensity = (spiraIntensityType)v;
        return ok;
    case spiraParamMaskPanelIntensity:
        ok = ReadName(node, s_spiraIntensityTable, &v);
        p->ePanelIntensity = (spiraIntensityType)v;
        return ok;
    case spiraParamMaskPeerType:
        ok = ReadName(node, s_spiraPeerTable, &v);
        p->ePeerType = (spiraPeerType)v;
        return ok;
    case spiraParamMaskPairingEvent:
        ok = ReadName(node, s_spiraPairingEventTable, &v);
        p->ePairingEvent = (spiraPairingEvent)v;
        return ok;
    case spiraParamMaskDeviceName: return ReadText(node, p->cDeviceName, SPIRA_DEVICE_NAME_LENGTH);
    case spiraParamMaskSerialNumber: return ReadText(node, p->cSerialNumber, SPIRA_SERIAL_NUMBER_LENGTH);
    case spiraParamMaskMacAddress:
        if (JSON_util_get_type(node) != JSON_TYPE_STRING)
            return false;
        // A partly parsed address is zeroed so that no stray bytes remain in the field.
        if (!ReadMacAddress(JSON_util_get_string(node), &p->tBdMacAddress)) {
            memset(&p->tBdMacAddress, 0, sizeof p->tBdMacAddress);
            return false;
        }
        return true;
    default:
        return false;
    }
}

// Zeroes the params, then sets every enum field to its Unknown value. Members the message leaves
// out therefore read as Unknown, not as whichever enumerator has the value 0.
void PresetParams(spiraParams* p)
{
    memset(p, 0, sizeof *p);
    p->eAccessoryPower = p->eLeftAccessoryPower = p->eRightAccessoryPower = spiraPowerUnknown;
    p->eMode = spiraModeUnknown;
    p->eTarget = spiraTargetUnknown;
    p->eDesignation = spiraDesignationUnknown;
    p->eLeftState = p->eRightState = spiraStateUnknown;
    p->eLedType = spiraLedUnknown;
    p->eLedIntensity = p->ePanelIntensity = spiraIntensityUnknown;
    p->ePeerType = spiraPeerTypeUnknown;
    p->ePairingEvent = spiraPairingEventUnknown;
}

// Stores one header member in msg. Input, output and notify share one params slot, so the last of
// them read wins. An explicit null clears the slot, leaving no params to check.
bool ReadHeaderMember(JSON_decoder node, int bit, spiraMessage* msg, JSON_decoder* params)
{
    int v;
    U64 u;
    switch (bit) {
    case spiraHeaderMaskApiVer:
        // Only API version 1 is accepted; any other number rejects the message.
        if (!ReadUnsigned(node, UINT32_MAX, &u) || u != 1)
            return false;
        msg->u32ApiVer = 1;
        return true;
    case spiraHeaderMaskMsgId:
        if (!ReadUnsigned(node, UINT32_MAX, &u))
            return false;
        msg->u32MsgId = (U32)u;
        return true;
    case spiraHeaderMaskMsgType:
        if (!ReadName(node, s_spiraMsgTable, &v))
            return false;
        msg->eMsgType = (spiraMsgType)v;
        return true;
    case spiraHeaderMaskMethod:
        if (!ReadName(node, s_spiraMethodTable, &v))
            return false;
        msg->eSpiraMethod = (spiraMethod)v;
        return true;
    case spiraHeaderMaskResult:
        if (!ReadName(node, s_spiraResultCodeTable, &v))
            return false;
        msg->eSpiraResult = (spiraResultCode)v;
        return true;
    default: // input, output, notify
        if (JSON_util_get_type(node) == JSON_TYPE_OBJECT)
            *params = node;
        else if (JSON_util_get_type(node) == JSON_TYPE_NULL)
            *params = nullptr;
        else
            return false;
        return true;
    }
}

int ParseTree(JSON_decoder root, spiraMessage* msg)
{
    // A root that is not an object, or that has fewer than four members, is refused before any
    // member is read.
    if (JSON_util_get_type(root) != JSON_TYPE_OBJECT || JSON_util_get_child_count(root) < 4)
        return -1;
    int header = 0;
    msg->u32ApiVer = 0;
    msg->u32MsgId = 0;
    msg->eMsgType = spiraMsgUnknown;
    msg->eSpiraMethod = spiraMethodUnknown;
    // Defaults before the members are read: a message without a result member keeps
    // spiraResultInvalidHeader.
    msg->eSpiraResult = spiraResultInvalidHeader;
    JSON_decoder params = nullptr;
    for (int i = 0; i < JSON_util_get_child_count(root); i++) {
        JSON_decoder member = JSON_util_get_child(root, i);
        if (!member)
            continue;
        int bit;
        // An unknown key, or a value of the wrong type or range, rejects the whole message at
        // once.
        if (!Lookup(s_spiraHeaderTable, JSON_util_get_key(member), &bit) ||
            !ReadHeaderMember(member, bit, msg, &params))
            return -1;
        header |= bit;
    }
    msg->eSpiraHeaderMask = (spiraHeaderMask)header;
    // The collected set must equal the type's set exactly, so a missing or extra header member
    // fails. A command must carry exactly the members in spiraHeaderMaskCmd.
    if (header != HeaderMaskForType(msg->eMsgType))
        return -1;
    // With no params object, parsing succeeds here and no parameter mask is checked.
    if (!params)
        return 0;
    spiraParams* p = &msg->sSpiraParams;
    PresetParams(p);
    int mask = 0;
    for (int i = 0; i < JSON_util_get_child_count(params); i++) {
        JSON_decoder member = JSON_util_get_child(params, i);
        if (!member)
            continue;
        int bit;
        if (!Lookup(s_spiraParamTable, JSON_util_get_key(member), &bit) || !ReadParam(member, bit, p))
            return -1;
        mask |= bit;
        // The mask is stored after each member, so a message that fails later still shows the
        // members read so far.
        p->eSpiraParamMask = (spiraParamMask)mask;
    }
    // The params set must equal the expected mask for this method and type exactly; a table cell
    // holding spiraParamMaskError never matches.
    const int expected = s_spiraExpectedParamMask[msg->eSpiraMethod][msg->eMsgType];
    return (expected != spiraParamMaskError && mask == expected) ? 0 : -1;
}

// One static buffer: each call of U_BLUETOOTH_SPIRA_pcComposeMacAddress overwrites the previous
// text, so a result must be used before the next call. 18 bytes fit 17 characters and the
// terminator.
char s_cMacAddressText[18]; // the composer's address text

} // namespace

// Frames one JSON object in a receive buffer: it starts at the first '{' and runs to the matching
// '}'. Example: for xx{"a":{"b":"}"}}yy the start is 2 and the size 15, because the brace inside
// quotes is skipped. On FALSE, *pnStartIndex still marks the first brace if there is one.
BOOLEAN U_BLUETOOTH_SPIRA_bCompleteSpiraMessage(const U8* pu8Data, int nDataSize, int* pnStartIndex,
                                                int* pnMessageSize)
{
    *pnStartIndex = 0;
    *pnMessageSize = 0;
    if (!pu8Data || nDataSize <= 0)
        return FALSE;
    const void* brace = memchr(pu8Data, '{', (size_t)nDataSize);
    if (!brace)
        return FALSE;
    const int start = (int)((const U8*)brace - pu8Data);
    *pnStartIndex = start;
    // Braces inside strings do not count.
    int depth = 0;
    // escaped carries a backslash over to the next byte, so an escaped quote does not end the
    // string.
    bool inString = false, escaped = false;
    for (int j = start; j < nDataSize; j++) {
        const U8 c = pu8Data[j];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{')
            depth++;
        else if (c == '}' && --depth == 0) {
            *pnMessageSize = j - start + 1;
            return TRUE;
        }
    }
    return FALSE;
}

// Fills *pSpiraMsg from the text. nDataSize is not used: the decoder receives only the pointer, so
// the text's own end must bound it.
int U_BLUETOOTH_SPIRA_nParseSpiraMessage(spiraAddress* pSrcAddress, const U8* pu8Data, int nDataSize,
                                         spiraMessage* pSpiraMsg)
{
    (void)nDataSize;
    memset(pSpiraMsg, 0, sizeof *pSpiraMsg);
    // Address and peer type are set before parsing, so even a rejected message carries its source.
    pSpiraMsg->sSpiraAddress = *pSrcAddress;
    pSpiraMsg->eSpiraPeerType = spiraPeerTypeSpira;
    JSON_decoder root = new_JSON_decoder((const char*)pu8Data);
    if (!root)
        return -1;
    const int result = ParseTree(root, pSpiraMsg);
    // The tree is released right after parsing. ReadText copied every string into msg, so nothing
    // in msg points into the tree.
    JSON_decoder_done(root);
    return result;
}

// Range-checked access to the expected-mask table; a method or type out of range gives
// spiraParamMaskError.
spiraParamMask U_BLUETOOTH_SPIRA_eExpectedParamMask(spiraMethod method, spiraMsgType type)
{
    if (method < 0 || method >= spiraMethodCount || type < 0 || type >= spiraMsgCount)
        return spiraParamMaskError;
    return (spiraParamMask)s_spiraExpectedParamMask[method][type];
}

// Each Compose name function returns the table's static text for a value, or nullptr when the
// value has no row.
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraHeader(spiraHeaderMask bit) { return NameOf(s_spiraHeaderTable, bit); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraMsg(spiraMsgType v) { return NameOf(s_spiraMsgTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraMethod(spiraMethod v) { return NameOf(s_spiraMethodTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraResultCode(spiraResultCode v) { return NameOf(s_spiraResultCodeTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraParam(spiraParamMask bit) { return NameOf(s_spiraParamTable, bit); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraPower(spiraPowerType v) { return NameOf(s_spiraPowerTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraMode(spiraModeType v) { return NameOf(s_spiraModeTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraTarget(spiraTargetType v) { return NameOf(s_spiraTargetTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraDesignation(spiraDesignationType v)
{
    return NameOf(s_spiraDesignationTable, v);
}
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraState(spiraStateType v) { return NameOf(s_spiraStateTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraLed(spiraLedType v) { return NameOf(s_spiraLedTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraIntensity(spiraIntensityType v)
{
    return NameOf(s_spiraIntensityTable, v);
}
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraPeer(spiraPeerType v) { return NameOf(s_spiraPeerTable, v); }
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraPairingEvent(spiraPairingEvent v)
{
    return NameOf(s_spiraPairingEventTable, v);
}

const char* U_BLUETOOTH_SPIRA_pcComposeMacAddress(const BD_ADDR_t* a)
{
    // BD_ADDR5 is printed first, as ReadMacAddress stores it, so an address that is parsed and
    // then composed keeps its byte order.
    snprintf(s_cMacAddressText, sizeof s_cMacAddressText, "%02X:%02X:%02X:%02X:%02X:%02X", a->BD_ADDR5, a->BD_ADDR4,
             a->BD_ADDR3, a->BD_ADDR2, a->BD_ADDR1, a->BD_ADDR0);
    return s_cMacAddressText;
}

namespace {

// Writes one member; false when a value has no name.
struct Writer {
    JSON_encoder je;
    FILE* f;
    bool ok = true;
    // Encoder errors are only printed and do not clear ok. Only a missing name makes composing
    // fail.
    void Put(int type, const char* name, void* value)
    {
        int rc = JSON_encode(je, type, name, value, f);
        if (rc != 0)
            printf("JSON encoded error: %d\r\n", rc);
    }
    void Name(const char* member, const char* value)
    {
        // A null name fails the whole message and writes nothing for this member.
        if (!value) {
            ok = false;
            return;
        }
        Put(JSON_TYPE_STRING, member, (void*)value);
    }
    // value is a local copy, and its address is what the encoder reads.
    void Int(const char* member, int value) { Put(JSON_TYPE_INT, member, &value); }
    void Bool(const char* member, BOOLEAN value)
    {
        Put(value ? JSON_TYPE_BOOLEAN_TRUE : JSON_TYPE_BOOLEAN_FALSE, member, nullptr);
    }
};

// Writes each member whose bit is set, always in this order and not in the order the members
// arrived. deviceName and serialNumber come straight from their arrays.
void WriteParams(Writer& w, const spiraParams& p)
{
    const int m = p.eSpiraParamMask;
    if (m & spiraParamMaskEnable) w.Bool("enable", p.bEnable);
    if (m & spiraParamMaskLeftDepth) w.Int("leftDepth", p.nLeftDepth);
    if (m & spiraParamMaskRightDepth) w.Int("rightDepth", p.nRightDepth);
    if (m & spiraParamMaskAccessoryPower)
        w.Name("accessoryPower", U_BLUETOOTH_SPIRA_pcComposeSpiraPower(p.eAccessoryPower));
    if (m & spiraParamMaskLeftAccessoryPower)
        w.Name("leftAccessoryPower", U_BLUETOOTH_SPIRA_pcComposeSpiraPower(p.eLeftAccessoryPower));
    if (m & spiraParamMaskRightAccessoryPower)
        w.Name("rightAccessoryPower", U_BLUETOOTH_SPIRA_pcComposeSpiraPower(p.eRightAccessoryPower));
    if (m & spiraParamMaskMode) w.Name("mode", U_BLUETOOTH_SPIRA_pcComposeSpiraMode(p.eMode));
    if (m & spiraParamMaskTarget) w.Name("target", U_BLUETOOTH_SPIRA_pcComposeSpiraTarget(p.eTarget));
    if (m & spiraParamMaskDesignation)
        w.Name("designation", U_BLUETOOTH_SPIRA_pcComposeSpiraDesignation(p.eDesignation));
    if (m & spiraParamMaskLeftState) w.Name("leftState", U_BLUETOOTH_SPIRA_pcComposeSpiraState(p.eLeftState));
    if (m & spiraParamMaskRightState) w.Name("rightState", U_BLUETOOTH_SPIRA_pcComposeSpiraState(p.eRightState));
    if (m & spiraParamMaskLedType) w.Name("ledType", U_BLUETOOTH_SPIRA_pcComposeSpiraLed(p.eLedType));
    if (m & spiraParamMaskLedIntensity)
        w.Name("ledIntensity", U_BLUETOOTH_SPIRA_pcComposeSpiraIntensity(p.eLedIntensity));
    if (m & spiraParamMaskPanelIntensity)
        w.Name("panelIntensity", U_BLUETOOTH_SPIRA_pcComposeSpiraIntensity(p.ePanelIntensity));
    if (m & spiraParamMaskMacAddress) w.Name("macAddress", U_BLUETOOTH_SPIRA_pcComposeMacAddress(&p.tBdMacAddress));
    if (m & spiraParamMaskPeerType) w.Name("peerType", U_BLUETOOTH_SPIRA_pcComposeSpiraPeer(p.ePeerType));
    if (m & spiraParamMaskDeviceName) w.Name("deviceName", p.cDeviceName);
    if (m & spiraParamMaskVersion) w.Int("version", p.nVersion);
    if (m & spiraParamMaskNumBytes) w.Int("numBytes", p.nNumBytes);
    if (m & spiraParamMaskAuthenticationKey) w.Int("encryptionKey", p.nKey);
    if (m & spiraParamMaskAuthenticationData) {
        U64 data = p.u64AuthData;
        // The data goes to the encoder through a local U64 copy, written as JSON_TYPE_INT64.
        w.Put(JSON_TYPE_INT64, "data", &data);
    }
    if (m & spiraParamMaskConnected) w.Bool("connected", p.bConnected);
    if (m & spiraParamMaskBattery) w.Int("battery", p.nBattery);
    if (m & spiraParamMaskSerialNumber) w.Name("serialNumber", p.cSerialNumber);
    if (m & spiraParamMaskPairingEvent)
        w.Name("pairingEvent", U_BLUETOOTH_SPIRA_pcComposeSpiraPairingEvent(p.ePairingEvent));
    if (m & spiraParamMaskPort) w.Int("port", p.nPort);
}

} // namespace

// Builds the JSON in a memory stream, then copies it to pu8Buffer and returns the byte count. It
// returns -1 when a name is missing, when pu8Buffer is null, or when the text does not fit. The
// copy has no terminating NUL.
int U_BLUETOOTH_SPIRA_nComposeSpiraMessage(spiraMessage* msg, U8* pu8Buffer, int nBufferSize)
{
    // An in-memory stream stands in for a scratch file: same bytes, no shared file.
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (!f)
        return -1;
    Writer w{new_JSON_encoder(f, JSON_TYPE_OBJECT), f};
    if (!w.je) {
        fclose(f);
        free(text);
        return -1;
    }
    // The id is unsigned: written signed, ids past 2^31 - 1 would not read back.
    U64 id = msg->u32MsgId;
    // apiver is narrowed to int; messages built here always carry 1.
    w.Int("apiver", (int)msg->u32ApiVer);
    w.Put(JSON_TYPE_INT64, "id", &id);
    w.Name("type", U_BLUETOOTH_SPIRA_pcComposeSpiraMsg(msg->eMsgType));
    // An Unknown method is sent as a null name, which fails the whole compose rather than writing
    // a method the parser would reject.
    w.Name("method", msg->eSpiraMethod == spiraMethodUnknown ? nullptr
                                                             : U_BLUETOOTH_SPIRA_pcComposeSpiraMethod(msg->eSpiraMethod));
    const int header = msg->eSpiraHeaderMask;
    if (header & spiraHeaderMaskResult)
        w.Name("result", U_BLUETOOTH_SPIRA_pcComposeSpiraResultCode(msg->eSpiraResult));
    // Only one params member is written. When several of these header bits are set, input wins
    // over output and output over notify.
    if (header & (spiraHeaderMaskInput | spiraHeaderMaskOutput | spiraHeaderMaskNotify)) {
        const char* member = (header & spiraHeaderMaskInput)    ? "input"
                             : (header & spiraHeaderMaskOutput) ? "output"
                                                                : "notify";
        // An empty param mask is written as null rather than as an empty object; the parser reads
        // null as no params.
        if (msg->sSpiraParams.eSpiraParamMask == 0) {
            w.Put(JSON_TYPE_NULL, member, nullptr);
        } else {
            w.Put(JSON_TYPE_OBJECT, member, nullptr);
            WriteParams(w, msg->sSpiraParams);
            w.Put(JSON_TYPE_OBJECT_END, nullptr, nullptr);
        }
    }
    // The encoder must be finished and the stream closed before text and size are valid, because
    // open_memstream updates them only on flush or close.
    JSON_encoder_done(w.je, f, JSON_TYPE_OBJECT);
    fclose(f);
    int length = (int)size;
    // On every failure path the stream's text is freed, so nothing leaks.
    if (!w.ok || !pu8Buffer || length > nBufferSize) {
        free(text);
        return -1;
    }
    memcpy(pu8Buffer, text, size);
    free(text);
    printf("Wrote the file size: %d\n", length);
    return length;
}

// ---- Requests, pending callbacks and handlers ----


namespace {

// All of this module's state: the pending-callback table, the next command id, the send hook with
// its parameter, and this unit's device info returned for GetDeviceInfo.
struct SpiraState {
    spiraCallbackEntry table[SPIRA_CALLBACK_TABLE_SIZE];
    // Each NewCommand takes the next id. As a U32 the counter wraps to 0 after 4294967295.
    U32 nextMsgId = SPIRA_FIRST_MSG_ID;
    spiraControlMsgCallback hook = nullptr;
    void* hookParam = nullptr;
    // Device info used until U_BLUETOOTH_SPIRA_nSetDeviceInfo replaces it.
    spiraDeviceInfo device = {{}, spiraPeerTypeTavro, "", "", 0, 0, TRUE, spiraDesignationPeripheral};
};
SpiraState s_spira;

// The callback kind and one-time flag of each method's request.
struct RequestKind {
    spiraCallbackType kind;
    BOOLEAN oneTime;
};
// Indexed by spiraMethod in the same order as the dispatch table. Rows with oneTime FALSE are kept
// after an answer: the notify subscriptions, GetDeviceInfo, StartSwUpdate and AuthChallenge.
constexpr RequestKind s_spiraRequestKind[spiraMethodCount] = {
    {spiraCallbackTypeResult, TRUE},          {spiraCallbackTypeMode, TRUE},
    {spiraCallbackTypeMode, FALSE},           {spiraCallbackTypeResult, TRUE},
    {spiraCallbackTypeResult, TRUE},          {spiraCallbackTypeResult, TRUE},
    {spiraCallbackTypeState, TRUE},           {spiraCallbackTypeState, FALSE},
    {spiraCallbackTypeDepth, TRUE},           {spiraCallbackTypeDepth, FALSE},
    {spiraCallbackTypeResult, TRUE},          {spiraCallbackTypeLeds, TRUE},
    {spiraCallbackTypeLeds, FALSE},           {spiraCallbackTypeResult, TRUE},
    {spiraCallbackTypeResult, TRUE},          {spiraCallbackTypeAccessoryPower, TRUE},
    {spiraCallbackTypeAccessoryPower, FALSE}, {spiraCallbackTypeResult, TRUE},
    {spiraCallbackTypeResult, TRUE},          {spiraCallbackTypeResult, TRUE},
    {spiraCallbackTypeResult, TRUE},          {spiraCallbackTypeResult, TRUE},
    {spiraCallbackTypeDeviceInfo, FALSE},     {spiraCallbackTypeSwUpdate, FALSE},
    {spiraCallbackTypeDeviceInfo, TRUE},      {spiraCallbackTypeDeviceInfo, TRUE},
    {spiraCallbackTypeAuthentication, FALSE},
};

bool SameAddress(const spiraAddress& a, const spiraAddress& b)
{
    // Compares the raw address bytes and the channel, so the same device on another channel counts
    // as another peer.
    return memcmp(&a.addr, &b.addr, sizeof a.addr) == 0 && a.nChannel == b.nChannel;
}

bool IsFree(const spiraCallbackEntry& e)
{
    // A slot is free when its address and channel are all zero.
    static const spiraAddress zero = {};
    return SameAddress(e.sSpiraAddress, zero);
}

void Free(spiraCallbackEntry& e)
{
    // Freeing clears only the address; the other fields keep their old values until the slot is
    // reused.
    memset(&e.sSpiraAddress, 0, sizeof e.sSpiraAddress);
}

// Returns the first occupied entry that matches the address, id and callback kind; the method is
// not compared.
spiraCallbackEntry* Find(const spiraAddress* a, U32 id, spiraCallbackType kind)
{
    for (spiraCallbackEntry& e : s_spira.table)
        if (!IsFree(e) && SameAddress(e.sSpiraAddress, *a) && e.u32MsgId == id && e.eCallbackType == kind)
            return &e;
    return nullptr;
}

int Send(spiraMessage* msg)
{
    // Without a hook every send returns -1; otherwise the hook's own result is returned.
    return s_spira.hook ? s_spira.hook(msg, s_spira.hookParam) : -1;
}

// The answer's values as the kind's callback takes them.
struct Values {
    spiraModeType mode;
    spiraStateType left, right;
    int leftDepth, rightDepth;
    spiraLedType led;
    spiraIntensityType ledIntensity, panelIntensity;
    spiraPowerType leftPower, rightPower;
    BD_ADDR_t* address;
    spiraPeerType peer;
    char* name;
    char* serial;
    int version, battery;
    BOOLEAN connected;
    spiraDesignationType designation;
    int numBytes;
    U64 data;
};

// The address, name and serial pointers point into *m, so they stay valid only while that message
// lives.
Values FromMessage(spiraMessage* m)
{
    spiraParams& p = m->sSpiraParams;
    return {p.eMode,         p.eLeftState,    p.eRightState,     p.nLeftDepth,          p.nRightDepth,
            p.eLedType,      p.eLedIntensity, p.ePanelIntensity, p.eLeftAccessoryPower, p.eRightAccessoryPower,
            &p.tBdMacAddress, p.ePeerType,    p.cDeviceName,     p.cSerialNumber,       p.nVersion,
            p.nBattery,      p.bConnected,    p.eDesignation,    p.nNumBytes,           p.u64AuthData};
}

char s_cEmpty[1] = "";

// Values for a timeout, when there is no answer: Unknown enums, zeros, no address, and empty
// strings, so name and serial are never null.
Values Fallback()
{
    return {spiraModeUnknown, spiraStateUnknown, spiraStateUnknown, 0, 0, spiraLedUnknown, spiraIntensityUnknown,
            spiraIntensityUnknown, spiraPowerUnknown, spiraPowerUnknown, nullptr, spiraPeerTypeUnknown, s_cEmpty,
            s_cEmpty, 0, 0, FALSE, spiraDesignationUnknown, 0, 0};
}

// Casts the stored pointer back to the callback type of its kind. The kind recorded with a
// callback must match the type it was registered with. An unknown kind returns -1 without calling
// anything.
int Call(spiraCallbackType kind, void* cb, void* param, spiraAddress* a, U32 id, spiraMsgType type,
         spiraMethod method, spiraResultCode result, const Values& v)
{
    switch (kind) {
    case spiraCallbackTypeResult: return ((spiraResultCallback)cb)(a, id, type, method, result, param);
    case spiraCallbackTypeMode: return ((spiraModeCallback)cb)(a, id, type, method, result, v.mode, param);
    case spiraCallbackTypeState:
        return ((spiraStateCallback)cb)(a, id, type, method, result, v.left, v.right, param);
    case spiraCallbackTypeDepth:
        return ((spiraDepthCallback)cb)(a, id, type, method, result, v.leftDepth, v.rightDepth, param);
    case spiraCallbackTypeLeds:
        return ((spiraLedsCallback)cb)(a, id, type, method, result, v.led, v.ledIntensity, v.panelIntensity, param);
    case spiraCallbackTypeAccessoryPower:
        return ((spiraAccessoryPowerCallback)cb)(a, id, type, method, result, v.leftPower, v.rightPower, param);
    case spiraCallbackTypeDeviceInfo:
        return ((spiraDeviceInfoCallback)cb)(a, id, type, method, result, v.address, v.peer, v.name, v.serial,
                                             v.version, v.battery, v.connected, v.designation, param);
    case spiraCallbackTypeSwUpdate:
        return ((spiraSwUpdateCallback)cb)(a, id, type, method, result, v.numBytes, param);
    case spiraCallbackTypeAuthentication:
        return ((spiraAuthenticationCallback)cb)(a, id, type, method, result, v.data, param);
    default: return -1;
    }
}

// A response or notification: look up, free when the answer ends the
// request, call the requester.
int Answer(spiraMessage* m, spiraCallbackType kind, spiraResultCode result, spiraResultCode endsWith)
{
    void* cb;
    void* param;
    // With no entry the answer returns -1. The lookup itself frees a one-time entry, so endsWith
    // matters only for repeating entries.
    if (U_BLUETOOTH_SPIRA_nLookupCallback(&m->sSpiraAddress, m->u32MsgId, kind, &cb, &param) != 0)
        return -1;
    // A repeating GetDeviceInfo entry is freed by a NoMoreDevices answer, a software update by
    // UpdateComplete. After a one-time lookup this removal finds nothing and does nothing.
    if (endsWith != spiraResultUnknown && m->eSpiraResult == endsWith)
        U_BLUETOOTH_SPIRA_nRemoveCallback(&m->sSpiraAddress, m->u32MsgId, m->eSpiraMethod, kind);
    // A registered null callback counts as handled and returns 0.
    if (!cb)
        return 0;
    return Call(kind, cb, param, &m->sSpiraAddress, m->u32MsgId, m->eMsgType, m->eSpiraMethod, result, FromMessage(m));
}

int Respond(spiraMessage* m)
{
    const spiraCallbackType kind = s_spiraRequestKind[m->eSpiraMethod].kind;
    // Only these two methods have a result that ends their request; a repeating entry of any other
    // method stays until removed or cleared.
    spiraResultCode ends = m->eSpiraMethod == spiraMethodGetDeviceInfo   ? spiraResultNoMoreDevices
                           : m->eSpiraMethod == spiraMethodStartSwUpdate ? spiraResultUpdateComplete
                                                                         : spiraResultUnknown;
    return Answer(m, kind, m->eSpiraResult, ends);
}

int Notify(spiraMessage* m)
{
    // A notification is passed on as spiraResultSuccess whatever result it carries, and no result
    // frees its entry.
    return Answer(m, s_spiraRequestKind[m->eSpiraMethod].kind, spiraResultSuccess, spiraResultUnknown);
}

// Fills the common part of a command and registers its callback.
spiraMessage NewCommand(spiraAddress* dest, spiraMethod method, void* cb, void* param)
{
    spiraMessage m;
    memset(&m, 0, sizeof m);
    m.sSpiraAddress = *dest;
    m.eSpiraPeerType = spiraPeerTypeSpira;
    m.eSpiraHeaderMask = spiraHeaderMaskCmd;
    m.u32ApiVer = 1;
    m.u32MsgId = s_spira.nextMsgId++;
    m.eMsgType = spiraMsgCmd;
    m.eSpiraMethod = method;
    m.sSpiraParams.eSpiraParamMask = (spiraParamMask)s_spiraExpectedParamMask[method][spiraMsgCmd];
    m.pfCallback = cb;
    m.pParam = param;
    return m;
}

int Request(spiraMessage& m)
{
    // The registration result is not checked. With a full table the command is still sent, but its
    // answer finds no entry and Answer returns -1.
    const RequestKind& k = s_spiraRequestKind[m.eSpiraMethod];
    U_BLUETOOTH_SPIRA_nAddCallback(&m.sSpiraAddress, m.u32MsgId, m.eSpiraMethod, k.kind, m.pfCallback, m.pParam,
                                   k.oneTime);
    return Send(&m);
}

// Echoes the command's address, id and method so the peer can match the answer. paramMask decides
// which params WriteParams emits.
spiraMessage NewResponse(const spiraMessage* cmd, spiraResultCode result, int paramMask)
{
    spiraMessage r;
    memset(&r, 0, sizeof r);
    r.sSpiraAddress = cmd->sSpiraAddress;
    r.eSpiraPeerType = spiraPeerTypeSpira;
    r.eSpiraHeaderMask = spiraHeaderMaskRsp;
    r.u32ApiVer = 1;
    r.u32MsgId = cmd->u32MsgId;
    r.eMsgType = spiraMsgRsp;
    r.eSpiraMethod = cmd->eSpiraMethod;
    r.eSpiraResult = result;
    r.sSpiraParams.eSpiraParamMask = (spiraParamMask)paramMask;
    return r;
}

// Returns -1 and sends nothing back to the peer.
int Refuse(spiraMessage*)
{
    return -1;
}

} // namespace

// An entry with the same address, id, method and kind is updated in place and its timeout
// restarted. Otherwise the first free slot is used. The result is -1 only when the table is full.
int U_BLUETOOTH_SPIRA_nAddCallback(spiraAddress* pAddress, U32 u32MsgId, spiraMethod eMethod,
                                   spiraCallbackType eType, void* pfCallback, void* pParam, BOOLEAN bOneTimeCallback)
{
    spiraCallbackEntry* free = nullptr;
    for (spiraCallbackEntry& e : s_spira.table) {
        if (!IsFree(e) && SameAddress(e.sSpiraAddress, *pAddress) && e.u32MsgId == u32MsgId &&
            e.eSpiraMethod == eMethod && e.eCallbackType == eType) {
            e.pfCallback = pfCallback;
            e.pParam = pParam;
            e.bOneTimeCallback = bOneTimeCallback;
            e.u32TimeoutTicks = SPIRA_TIMEOUT_TICKS;
            return 0;
        }
        if (!free && IsFree(e))
            free = &e;
    }
    if (!free)
        return -1;
    *free = {*pAddress, u32MsgId, eMethod, eType, pfCallback, pParam, bOneTimeCallback, SPIRA_TIMEOUT_TICKS};
    return 0;
}

int U_BLUETOOTH_SPIRA_nLookupCallback(spiraAddress* pAddress, U32 u32MsgId, spiraCallbackType eType,
                                      void** ppfCallback, void** ppParam)
{
    spiraCallbackEntry* e = Find(pAddress, u32MsgId, eType);
    if (!e)
        return -1;
    *ppfCallback = e->pfCallback;
    *ppParam = e->pParam;
    // A one-time entry is freed as soon as it is found. A repeating device-info or software-update
    // entry gets a fresh timeout. Any other repeating entry gets 0, which vTimerTick skips, so a
    // notify subscription stops timing out after its first answer.
    if (e->bOneTimeCallback)
        U_BLUETOOTH_SPIRA_nRemoveCallback(pAddress, u32MsgId, e->eSpiraMethod, eType);
    else
        e->u32TimeoutTicks =
            (eType == spiraCallbackTypeDeviceInfo || eType == spiraCallbackTypeSwUpdate) ? SPIRA_TIMEOUT_TICKS : 0;
    return 0;
}

void U_BLUETOOTH_SPIRA_nRemoveCallback(spiraAddress* pAddress, U32 u32MsgId, spiraMethod eMethod,
                                       spiraCallbackType eType)
{
    (void)eMethod; // the lookup that precedes a removal does not know the method either
    // Frees the first entry matching the address, id and kind; with no match nothing changes.
    if (spiraCallbackEntry* e = Find(pAddress, u32MsgId, eType))
        Free(*e);
}

int U_BLUETOOTH_SPIRA_nSetSpiraControlMsgCallback(spiraControlMsgCallback pfCallback, void* pParam)
{
    // nullptr makes every later Send return -1.
    s_spira.hook = pfCallback;
    s_spira.hookParam = pParam;
    return 0;
}

int U_BLUETOOTH_SPIRA_nSetDeviceInfo(BD_ADDR_t* pBdMacAddress, spiraPeerType ePeerType, const char* pcDeviceName,
                                     const char* pcSerialNumber, int nSoftwareVersionX1000)
{
    // A null pointer, or a string over its limit, leaves the stored info unchanged.
    if (!pBdMacAddress || !pcDeviceName || !pcSerialNumber || strlen(pcDeviceName) > SPIRA_DEVICE_NAME_LENGTH ||
        strlen(pcSerialNumber) > SPIRA_SERIAL_NUMBER_LENGTH)
        return -1;
    spiraDeviceInfo& d = s_spira.device;
    d.tBdMacAddress = *pBdMacAddress;
    d.ePeerType = ePeerType;
    strcpy(d.cDeviceName, pcDeviceName);
    strcpy(d.cSerialNumber, pcSerialNumber);
    d.nSoftwareVersion = nSoftwareVersionX1000;
    // Battery, connected and designation are reset to fixed values on every call.
    d.nBattery = 0;
    d.bConnected = TRUE;
    d.eDesignation = spiraDesignationPeripheral;
    return 0;
}

// The address argument is ignored: every entry of every peer is freed.
int U_BLUETOOTH_SPIRA_nClearAllCallbacks(spiraAddress*)
{
    for (spiraCallbackEntry& e : s_spira.table)
        Free(e);
    return 0;
}

// Counts down each armed entry once per call. On the tick it reaches 0 the requester gets a
// spiraResultTimeout response with Fallback values. An entry armed with SPIRA_TIMEOUT_TICKS fires
// on that many-th tick; a repeating entry stays registered with timeout 0 and does not fire again.
void U_BLUETOOTH_SPIRA_vTimerTick(void)
{
    for (spiraCallbackEntry& e : s_spira.table) {
        if (IsFree(e) || e.u32TimeoutTicks == 0 || --e.u32TimeoutTicks != 0)
            continue;
        // A one-time entry ends with its timeout, so unanswered requests cannot fill the table.
        spiraCallbackEntry copy = e;
        if (e.bOneTimeCallback)
            Free(e);
        // Only kinds in the enum range from Result to DeviceInfo are called back on timeout.
        if (copy.pfCallback && copy.eCallbackType >= spiraCallbackTypeResult &&
            copy.eCallbackType <= spiraCallbackTypeDeviceInfo)
            Call(copy.eCallbackType, copy.pfCallback, copy.pParam, &copy.sSpiraAddress, copy.u32MsgId, spiraMsgRsp,
                 copy.eSpiraMethod, spiraResultTimeout, Fallback());
    }
}

// Each generated request builds a command with NewCommand, applies the fill expression to the
// values its command mask names, then registers and sends through Request. The cbType argument is
// not used.
#define SPIRA_REQUEST(fn, method, cbType, sig, fill)                                  \
    int fn sig                                                                         \
    {                                                                                  \
        spiraMessage m = NewCommand(pDestAddress, method, (void*)pfCallback, pParam); \
        spiraParams& p = m.sSpiraParams;                                               \
        (void)p;                                                                       \
        fill;                                                                          \
        return Request(m);                                                             \
    }

// Arguments are the function name, method, unused kind, parameter list and fill. Fills that set
// several fields are comma expressions in parentheses so they pass as one argument. StartSwUpdate
// takes the callback before numBytes, and ForgetDevice dereferences pBdMacAddress.
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nSetSpiraMode, spiraMethodSetSpiraMode, ,
              (spiraAddress * pDestAddress, spiraModeType eMode, spiraResultCallback pfCallback, void* pParam),
              p.eMode = eMode)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nGetSpiraMode, spiraMethodGetSpiraMode, ,
              (spiraAddress * pDestAddress, spiraModeCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nNotifySpiraMode, spiraMethodNotifySpiraMode, ,
              (spiraAddress * pDestAddress, BOOLEAN bEnable, spiraModeCallback pfCallback, void* pParam),
              p.bEnable = bEnable)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nDeploySpira, spiraMethodDeploySpira, ,
              (spiraAddress * pDestAddress, spiraTargetType eTarget, spiraResultCallback pfCallback, void* pParam),
              p.eTarget = eTarget)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nRetractSpira, spiraMethodRetractSpira, ,
              (spiraAddress * pDestAddress, spiraTargetType eTarget, spiraResultCallback pfCallback, void* pParam),
              p.eTarget = eTarget)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nPauseSpira, spiraMethodPauseSpira, ,
              (spiraAddress * pDestAddress, spiraTargetType eTarget, spiraResultCallback pfCallback, void* pParam),
              p.eTarget = eTarget)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nGetSpiraState, spiraMethodGetSpiraState, ,
              (spiraAddress * pDestAddress, spiraStateCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nNotifySpiraState, spiraMethodNotifySpiraState, ,
              (spiraAddress * pDestAddress, BOOLEAN bEnable, spiraStateCallback pfCallback, void* pParam),
              p.bEnable = bEnable)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nGetSpiraDepth, spiraMethodGetSpiraDepth, ,
              (spiraAddress * pDestAddress, spiraDepthCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nNotifySpiraDepth, spiraMethodNotifySpiraDepth, ,
              (spiraAddress * pDestAddress, BOOLEAN bEnable, spiraDepthCallback pfCallback, void* pParam),
              p.bEnable = bEnable)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nSetSpiraLeds, spiraMethodSetSpiraLeds, ,
              (spiraAddress * pDestAddress, spiraLedType eLedType, spiraIntensityType eLedIntensity,
               spiraResultCallback pfCallback, void* pParam),
              (p.eLedType = eLedType, p.eLedIntensity = eLedIntensity))
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nGetSpiraLeds, spiraMethodGetSpiraLeds, ,
              (spiraAddress * pDestAddress, spiraLedsCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nNotifySpiraLeds, spiraMethodNotifySpiraLeds, ,
              (spiraAddress * pDestAddress, BOOLEAN bEnable, spiraLedsCallback pfCallback, void* pParam),
              p.bEnable = bEnable)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nCycleSpiraLeds, spiraMethodCycleSpiraLeds, ,
              (spiraAddress * pDestAddress, spiraResultCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nSetAccessoryPower, spiraMethodSetAccessoryPower, ,
              (spiraAddress * pDestAddress, spiraTargetType eTarget, spiraPowerType eAccessoryPower,
               spiraResultCallback pfCallback, void* pParam),
              (p.eTarget = eTarget, p.eAccessoryPower = eAccessoryPower))
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nGetAccessoryPower, spiraMethodGetAccessoryPower, ,
              (spiraAddress * pDestAddress, spiraAccessoryPowerCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nNotifyAccessoryPower, spiraMethodNotifyAccessoryPower, ,
              (spiraAddress * pDestAddress, BOOLEAN bEnable, spiraAccessoryPowerCallback pfCallback, void* pParam),
              p.bEnable = bEnable)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nPairingEvent, spiraMethodPairingEvent, ,
              (spiraAddress * pDestAddress, spiraPairingEvent ePairingEvent, spiraResultCallback pfCallback,
               void* pParam),
              p.ePairingEvent = ePairingEvent)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nSetSpiraDesignation, spiraMethodSetSpiraDesignation, ,
              (spiraAddress * pDestAddress, spiraDesignationType eSpiraDesignation, spiraResultCallback pfCallback,
               void* pParam),
              p.eDesignation = eSpiraDesignation)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nReverseSpiraDesignation, spiraMethodReverseSpiraDesignation, ,
              (spiraAddress * pDestAddress, spiraResultCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nSetManualMode, spiraMethodSetManualMode, ,
              (spiraAddress * pDestAddress, spiraTargetType eTarget, BOOLEAN bEnable, spiraResultCallback pfCallback,
               void* pParam),
              (p.eTarget = eTarget, p.bEnable = bEnable))
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nForgetDevice, spiraMethodForgetDevice, ,
              (spiraAddress * pDestAddress, BD_ADDR_t* pBdMacAddress, spiraResultCallback pfCallback, void* pParam),
              p.tBdMacAddress = *pBdMacAddress)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nGetDeviceInfo, spiraMethodGetDeviceInfo, ,
              (spiraAddress * pDestAddress, spiraDeviceInfoCallback pfCallback, void* pParam), )
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nStartSwUpdate, spiraMethodStartSwUpdate, ,
              (spiraAddress * pDestAddress, spiraSwUpdateCallback pfCallback, int numBytes, void* pParam),
              p.nNumBytes = numBytes)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nQueryPort, spiraMethodQueryPort, ,
              (spiraAddress * pDestAddress, int nPort, spiraDeviceInfoCallback pfCallback, void* pParam),
              p.nPort = nPort)
SPIRA_REQUEST(U_BLUETOOTH_SPIRA_nDisconnectPort, spiraMethodDisconnectPort, ,
              (spiraAddress * pDestAddress, int nPort, spiraDeviceInfoCallback pfCallback, void* pParam),
              p.nPort = nPort)
#undef SPIRA_REQUEST

int U_BLUETOOTH_SPIRA_nSendAuthenticationCommand(spiraAddress* pDestAddress, spiraAuthenticationCallback pfCallback,
                                                 int key, U64 challenge, void* pParam)
{
    // Without the shared keys there is nothing to identify with.
    if (!U_AUTHENTICATION_bKeyModulus(key, nullptr))
        return -1;
    // The key is checked only for presence in the file. The challenge is sent as given, and its
    // answer arrives through U_BLUETOOTH_SPIRA_nHandleAuthChallengeRsp.
    spiraMessage m = NewCommand(pDestAddress, spiraMethodAuthChallenge, (void*)pfCallback, pParam);
    m.sSpiraParams.nKey = key;
    m.sSpiraParams.u64AuthData = challenge;
    return Request(m);
}

// Sending notifications is not supported: each of these returns -1 and sends nothing.
int U_BLUETOOTH_SPIRA_nSendSpiraModeNotification(spiraAddress*, spiraModeType) { return -1; }
int U_BLUETOOTH_SPIRA_nSendSpiraStateNotification(spiraAddress*, spiraStateType, spiraStateType) { return -1; }
int U_BLUETOOTH_SPIRA_nSendSpiraDepthNotification(spiraAddress*, int, int) { return -1; }
int U_BLUETOOTH_SPIRA_nSendSpiraLedsNotification(spiraAddress*, spiraLedType, spiraIntensityType, spiraIntensityType)
{
    return -1;
}
int U_BLUETOOTH_SPIRA_nSendAccessoryPowerNotification(spiraAddress*, spiraPowerType, spiraPowerType) { return -1; }

// The unit carries out no anchor command from a peer.
#define SPIRA_REFUSED_CMD(e)                                   \
    int U_BLUETOOTH_SPIRA_nHandle##e##Cmd(spiraMessage* pSpiraMsg) \
    {                                                            \
        return Refuse(pSpiraMsg);                                \
    }
SPIRA_REFUSED_CMD(SetSpiraMode)
SPIRA_REFUSED_CMD(GetSpiraMode)
SPIRA_REFUSED_CMD(NotifySpiraMode)
SPIRA_REFUSED_CMD(DeploySpira)
SPIRA_REFUSED_CMD(RetractSpira)
SPIRA_REFUSED_CMD(PauseSpira)
SPIRA_REFUSED_CMD(GetSpiraState)
SPIRA_REFUSED_CMD(NotifySpiraState)
SPIRA_REFUSED_CMD(GetSpiraDepth)
SPIRA_REFUSED_CMD(NotifySpiraDepth)
SPIRA_REFUSED_CMD(SetSpiraLeds)
SPIRA_REFUSED_CMD(GetSpiraLeds)
SPIRA_REFUSED_CMD(NotifySpiraLeds)
SPIRA_REFUSED_CMD(CycleSpiraLeds)
SPIRA_REFUSED_CMD(SetAccessoryPower)
SPIRA_REFUSED_CMD(GetAccessoryPower)
SPIRA_REFUSED_CMD(NotifyAccessoryPower)
SPIRA_REFUSED_CMD(PairingEvent)
SPIRA_REFUSED_CMD(SetSpiraDesignation)
SPIRA_REFUSED_CMD(ReverseSpiraDesignation)
SPIRA_REFUSED_CMD(SetManualMode)
SPIRA_REFUSED_CMD(ForgetDevice)
SPIRA_REFUSED_CMD(StartSwUpdate)
SPIRA_REFUSED_CMD(QueryPort)
SPIRA_REFUSED_CMD(DisconnectPort)
#undef SPIRA_REFUSED_CMD

int U_BLUETOOTH_SPIRA_nHandleGetDeviceInfoCmd(spiraMessage* pSpiraMsg)
{
    // This unit's info goes out in a single response marked NoMoreDevices, the result that ends a
    // requester's device list. The send result is ignored and 0 is returned.
    spiraMessage r = NewResponse(pSpiraMsg, spiraResultNoMoreDevices, spiraParamMaskGetDeviceInfoRsp);
    const spiraDeviceInfo& d = s_spira.device;
    spiraParams& p = r.sSpiraParams;
    p.tBdMacAddress = d.tBdMacAddress;
    p.ePeerType = d.ePeerType;
    strcpy(p.cDeviceName, d.cDeviceName);
    strcpy(p.cSerialNumber, d.cSerialNumber);
    p.nVersion = d.nSoftwareVersion;
    p.nBattery = d.nBattery;
    p.bConnected = d.bConnected;
    p.eDesignation = d.eDesignation;
    Send(&r);
    return 0;
}

// A challenge is answered with the value decrypted by the private key; an
// unknown key, a value not below its modulus or a missing key file get a NAK.
int U_BLUETOOTH_SPIRA_nHandleAuthChallengeCmd(spiraMessage* pSpiraMsg)
{
    // One value is converted, using the key index and challenge taken straight from the parsed
    // command.
    U64* plain = U_AUTHENTICATION_ullConvertToPlaintext(pSpiraMsg->sSpiraParams.nKey, 1,
                                                        &pSpiraMsg->sSpiraParams.u64AuthData);
    if (!plain) {
        // The NAK reuses the response fields and only switches the header mask and message type.
        spiraMessage nak = NewResponse(pSpiraMsg, spiraResultUnknown, 0);
        nak.eSpiraHeaderMask = spiraHeaderMaskNak;
        nak.eMsgType = spiraMsgNak;
        Send(&nak);
        return -1;
    }
    spiraMessage r = NewResponse(pSpiraMsg, spiraResultSuccess, spiraParamMaskAuthenticationData);
    r.sSpiraParams.u64AuthData = plain[0];
    // The converted array is freed once its value has been copied into the response.
    free(plain);
    return Send(&r);
}

int U_BLUETOOTH_SPIRA_nHandleAuthChallengeRsp(spiraMessage* pSpiraMsg)
{
    // An authentication answer skips Respond: no result ends it, so its repeating entry stays
    // until it is removed or cleared.
    return Answer(pSpiraMsg, spiraCallbackTypeAuthentication, pSpiraMsg->eSpiraResult, spiraResultUnknown);
}

// Every response handler goes through Respond, which finds the callback by the kind of the method.
#define SPIRA_RESPONSE(e)                                      \
    int U_BLUETOOTH_SPIRA_nHandle##e##Rsp(spiraMessage* pSpiraMsg) \
    {                                                            \
        return Respond(pSpiraMsg);                               \
    }
SPIRA_RESPONSE(SetSpiraMode)
SPIRA_RESPONSE(GetSpiraMode)
SPIRA_RESPONSE(NotifySpiraMode)
SPIRA_RESPONSE(DeploySpira)
SPIRA_RESPONSE(RetractSpira)
SPIRA_RESPONSE(PauseSpira)
SPIRA_RESPONSE(GetSpiraState)
SPIRA_RESPONSE(NotifySpiraState)
SPIRA_RESPONSE(GetSpiraDepth)
SPIRA_RESPONSE(NotifySpiraDepth)
SPIRA_RESPONSE(SetSpiraLeds)
SPIRA_RESPONSE(GetSpiraLeds)
SPIRA_RESPONSE(NotifySpiraLeds)
SPIRA_RESPONSE(CycleSpiraLeds)
SPIRA_RESPONSE(SetAccessoryPower)
SPIRA_RESPONSE(GetAccessoryPower)
SPIRA_RESPONSE(NotifyAccessoryPower)
SPIRA_RESPONSE(PairingEvent)
SPIRA_RESPONSE(SetSpiraDesignation)
SPIRA_RESPONSE(ReverseSpiraDesignation)
SPIRA_RESPONSE(SetManualMode)
SPIRA_RESPONSE(ForgetDevice)
SPIRA_RESPONSE(GetDeviceInfo)
SPIRA_RESPONSE(StartSwUpdate)
SPIRA_RESPONSE(QueryPort)
SPIRA_RESPONSE(DisconnectPort)
#undef SPIRA_RESPONSE

int U_BLUETOOTH_SPIRA_nHandleNotifySpiraModeNotify(spiraMessage* m) { return Notify(m); }
// Notify handlers exist for the five subscribable methods; every other method's notify slot in the
// dispatch table goes to U_BLUETOOTH_SPIRA_nHandleError.
int U_BLUETOOTH_SPIRA_nHandleNotifySpiraStateNotify(spiraMessage* m) { return Notify(m); }
int U_BLUETOOTH_SPIRA_nHandleNotifySpiraDepthNotify(spiraMessage* m) { return Notify(m); }
int U_BLUETOOTH_SPIRA_nHandleNotifySpiraLedsNotify(spiraMessage* m) { return Notify(m); }
int U_BLUETOOTH_SPIRA_nHandleNotifyAccessoryPowerNotify(spiraMessage* m) { return Notify(m); }

int U_BLUETOOTH_SPIRA_nHandleNak(spiraMessage* m)
{
    // Methods from AuthChallenge upward, and negative ones, are dropped with 0.
    if (m->eSpiraMethod < 0 || m->eSpiraMethod >= spiraMethodAuthChallenge)
        return 0; // an authentication NAK reaches no callback
    const spiraCallbackType kind = s_spiraRequestKind[m->eSpiraMethod].kind;
    void* cb;
    void* param;
    // The lookup frees a one-time entry, so a NAK ends that request. A missing entry or a null
    // callback is ignored with 0.
    if (U_BLUETOOTH_SPIRA_nLookupCallback(&m->sSpiraAddress, m->u32MsgId, kind, &cb, &param) != 0 || !cb)
        return 0;
    // A software-update callback is never called for a NAK, but its entry's timeout was already
    // refreshed by the lookup.
    if (kind == spiraCallbackTypeSwUpdate)
        return 0;
    // The requester receives the NAK's own type and result, with whatever params it carried.
    return Call(kind, cb, param, &m->sSpiraAddress, m->u32MsgId, m->eMsgType, m->eSpiraMethod, m->eSpiraResult,
                FromMessage(m));
}

int U_BLUETOOTH_SPIRA_nHandleError(spiraMessage* m)
{
    // Logs the message's id, type, method and both masks, then returns -1.
    printf("%s: msgid = %d, type = %d, method = %d, header = 0x%08x, param mask = 0x%08x\r\n",
           "U_BLUETOOTH_SPIRA_nHandleError", (int)m->u32MsgId, (int)m->eMsgType, (int)m->eSpiraMethod,
           (unsigned)m->eSpiraHeaderMask, (unsigned)m->sSpiraParams.eSpiraParamMask);
    return -1;
}

namespace {

#define SPIRA_DISPATCH_ROW(e, notifyHandler) \
    {U_BLUETOOTH_SPIRA_nHandle##e##Cmd, U_BLUETOOTH_SPIRA_nHandle##e##Rsp, notifyHandler, U_BLUETOOTH_SPIRA_nHandleNak}
// Rows follow spiraMethod order and columns spiraMsgType order: command, response, notify, NAK.
// Every NAK goes to U_BLUETOOTH_SPIRA_nHandleNak. Of the commands, only GetDeviceInfo and
// AuthChallenge are answered; the rest are refused.
const spiraMethodFunc s_spiraExecuteMethod[spiraMethodCount][spiraMsgCount] = {
    SPIRA_DISPATCH_ROW(SetSpiraMode, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(GetSpiraMode, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(NotifySpiraMode, U_BLUETOOTH_SPIRA_nHandleNotifySpiraModeNotify),
    SPIRA_DISPATCH_ROW(DeploySpira, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(RetractSpira, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(PauseSpira, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(GetSpiraState, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(NotifySpiraState, U_BLUETOOTH_SPIRA_nHandleNotifySpiraStateNotify),
    SPIRA_DISPATCH_ROW(GetSpiraDepth, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(NotifySpiraDepth, U_BLUETOOTH_SPIRA_nHandleNotifySpiraDepthNotify),
    SPIRA_DISPATCH_ROW(SetSpiraLeds, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(GetSpiraLeds, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(NotifySpiraLeds, U_BLUETOOTH_SPIRA_nHandleNotifySpiraLedsNotify),
    SPIRA_DISPATCH_ROW(CycleSpiraLeds, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(SetAccessoryPower, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(GetAccessoryPower, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(NotifyAccessoryPower, U_BLUETOOTH_SPIRA_nHandleNotifyAccessoryPowerNotify),
    SPIRA_DISPATCH_ROW(PairingEvent, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(SetSpiraDesignation, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(ReverseSpiraDesignation, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(SetManualMode, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(ForgetDevice, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(GetDeviceInfo, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(StartSwUpdate, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(QueryPort, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(DisconnectPort, U_BLUETOOTH_SPIRA_nHandleError),
    SPIRA_DISPATCH_ROW(AuthChallenge, U_BLUETOOTH_SPIRA_nHandleError),
};
#undef SPIRA_DISPATCH_ROW

} // namespace

int U_BLUETOOTH_SPIRA_nExecuteSpiraMessage(spiraMessage* pSpiraMsg)
{
    const int method = pSpiraMsg->eSpiraMethod, type = pSpiraMsg->eMsgType;
    // Method and type are bounds-checked before indexing, so a method or type out of range returns
    // -1 instead of reaching a handler.
    if (method < 0 || method >= spiraMethodCount || type < 0 || type >= spiraMsgCount)
        return -1;
    return s_spiraExecuteMethod[method][type](pSpiraMsg);
}
