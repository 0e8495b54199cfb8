// The anchor protocol: one JSON object per message over a Bluetooth link.
// Parsing, checking, dispatch and composing of messages; the requests, the
// pending-callback table and the handlers; the authentication exchange. The
// module owns no link: the link's owner hands in received bytes and installs
// the hook that sends composed messages.
#pragma once
#include "kernel/l_types.h"

// Six address bytes held as named fields rather than an array, so code reaches them one by one,
// e.g. addr.BD_ADDR5 for the top byte.
typedef struct {
    U8 BD_ADDR0, BD_ADDR1, BD_ADDR2, BD_ADDR3, BD_ADDR4, BD_ADDR5; // BD_ADDR5 most significant
} BD_ADDR_t;

// Identifies one peer: its device address plus a channel number. The same type is the source of a
// parsed message, the destination of each request, the key of a pending-callback entry, and the
// excluded peer of a notification broadcast.
typedef struct {
    BD_ADDR_t addr;
    int nChannel;
} spiraAddress;

// One bit per header member. The composites are sums of those bits: Common = 15 =
// ApiVer|MsgId|MsgType|Method (1+2+4+8). Cmd = 47 = Common|Input. Rsp = 95 = Common|Result|Output
// (15+16+64). Notification = 143 = Common|Notify. Nak has the same value 15 as Common, so a nak
// carries only the four common members, and the two names can't be told apart by value.
typedef enum {
    spiraHeaderMaskUnknown = 0,
    spiraHeaderMaskApiVer = 1,
    spiraHeaderMaskMsgId = 2,
    spiraHeaderMaskMsgType = 4,
    spiraHeaderMaskMethod = 8,
    spiraHeaderMaskResult = 16,
    spiraHeaderMaskInput = 32,
    spiraHeaderMaskOutput = 64,
    spiraHeaderMaskNotify = 128,
    spiraHeaderMaskCommon = 15,
    spiraHeaderMaskCmd = 47,
    spiraHeaderMaskRsp = 95,
    spiraHeaderMaskNotification = 143,
    spiraHeaderMaskNak = 15
} spiraHeaderMask;

// X-macro row expander: each X(name, value) row of the lists below becomes "name = value," inside
// an enum body.
#define SPIRA_ENUM_ROW(name, value) name = value,

// Each list puts an Unknown row at -1 ahead of the real values, which start at 0. The same list
// can be expanded again with another row macro to build name tables that stay in step with the
// enum.
#define SPIRA_MSG_VALUES(X) X(spiraMsgUnknown, -1) X(spiraMsgCmd, 0) X(spiraMsgRsp, 1) X(spiraMsgNotify, 2) X(spiraMsgNak, 3)
#define SPIRA_RESULT_VALUES(X)                                                                                        \
    X(spiraResultUnknown, -1) X(spiraResultSuccess, 0) X(spiraResultNoMoreDevices, 1) X(spiraResultUpdateComplete, 2) \
    X(spiraResultFailure, 3) X(spiraResultInvalidHeader, 4) X(spiraResultInvalidMethod, 5)                            \
    X(spiraResultInvalidParameter, 6) X(spiraResultTimeout, 7)
#define SPIRA_POWER_VALUES(X) X(spiraPowerUnknown, -1) X(spiraPowerOff, 0) X(spiraPowerOn, 1)
#define SPIRA_MODE_VALUES(X) \
    X(spiraModeUnknown, -1) X(spiraModeStandard, 0) X(spiraModeRoughWater, 1) X(spiraModeSoftBottom, 2)
#define SPIRA_TARGET_VALUES(X) \
    X(spiraTargetUnknown, -1) X(spiraTargetLeft, 0) X(spiraTargetRight, 1) X(spiraTargetAll, 2)
#define SPIRA_DESIGNATION_VALUES(X)                                                         \
    X(spiraDesignationUnknown, -1) X(spiraDesignationLeft, 0) X(spiraDesignationRight, 1) \
    X(spiraDesignationPeripheral, 2)
#define SPIRA_STATE_VALUES(X)                                                                                      \
    X(spiraStateUnknown, -1) X(spiraStateHome, 0) X(spiraStateDeploying, 1) X(spiraStatePausedDeploying, 2)        \
    X(spiraStateDeployed, 3) X(spiraStateRetracting, 4) X(spiraStatePausedRetracting, 5) X(spiraStateStop, 6)      \
    X(spiraStateManual, 7) X(spiraStateNotAvailable, 8)
#define SPIRA_LED_VALUES(X) \
    X(spiraLedUnknown, -1) X(spiraLedOff, 0) X(spiraLedWork, 1) X(spiraLedAccent, 2) X(spiraLedPanel, 3)
#define SPIRA_INTENSITY_VALUES(X)                                                                     \
    X(spiraIntensityUnknown, -1) X(spiraIntensityOff, 0) X(spiraIntensityLow, 1) X(spiraIntensityMedium, 2) \
    X(spiraIntensityHigh, 3)
#define SPIRA_PEER_VALUES(X)                                                                                   \
    X(spiraPeerTypeUnknown, -1) X(spiraPeerTypeClassic, 0) X(spiraPeerTypeTavro, 1) X(spiraPeerTypeFenra, 2) \
    X(spiraPeerTypeIphone, 3) X(spiraPeerTypeAndroid, 4) X(spiraPeerTypeRoveo, 5) X(spiraPeerTypeRemote, 6)  \
    X(spiraPeerTypeFootswitch, 7) X(spiraPeerTypeHandheld, 8) X(spiraPeerTypeSpira, 9)                      \
    X(spiraPeerTypeFactoryTest, 10)
#define SPIRA_PAIRING_VALUES(X)                                                                          \
    X(spiraPairingEventUnknown, -1) X(spiraPairingEventEnter, 0) X(spiraPairingEventPairedClassic, 1) \
    X(spiraPairingEventPairedLowEnergy, 2) X(spiraPairingEventTimeout, 3)

// The Count enumerators are literal numbers, not derived from the lists. Each equals the number of
// rows at 0 or above (here Cmd..Nak = 4; results 0..7 = 8; states 0..8 = 9; peers 0..10 = 11), so
// adding a row means raising the count by hand. Designation, LED, intensity and pairing enums have
// no count.
typedef enum { SPIRA_MSG_VALUES(SPIRA_ENUM_ROW) spiraMsgCount = 4 } spiraMsgType;
typedef enum { SPIRA_RESULT_VALUES(SPIRA_ENUM_ROW) spiraResultCount = 8 } spiraResultCode;
typedef enum { SPIRA_POWER_VALUES(SPIRA_ENUM_ROW) spiraPowerCount = 2 } spiraPowerType;
typedef enum { SPIRA_MODE_VALUES(SPIRA_ENUM_ROW) spiraModeCount = 3 } spiraModeType;
typedef enum { SPIRA_TARGET_VALUES(SPIRA_ENUM_ROW) spiraTargetCount = 3 } spiraTargetType;
typedef enum { SPIRA_DESIGNATION_VALUES(SPIRA_ENUM_ROW) } spiraDesignationType;
typedef enum { SPIRA_STATE_VALUES(SPIRA_ENUM_ROW) spiraStateCount = 9 } spiraStateType;
typedef enum { SPIRA_LED_VALUES(SPIRA_ENUM_ROW) } spiraLedType;
typedef enum { SPIRA_INTENSITY_VALUES(SPIRA_ENUM_ROW) } spiraIntensityType;
typedef enum { SPIRA_PEER_VALUES(SPIRA_ENUM_ROW) spiraPeerTypeCount = 11 } spiraPeerType;
typedef enum { SPIRA_PAIRING_VALUES(SPIRA_ENUM_ROW) } spiraPairingEvent;

// Methods: enumerator, wire name, and the parameter sets of a command, a
// response and a notification (-1: not allowed).
#define SPIRA_METHODS(X) \
    X(SetSpiraMode, "setSpiraMode", 64, 0, -1) \
    X(GetSpiraMode, "getSpiraMode", 0, 64, -1) \
    X(NotifySpiraMode, "notifySpiraMode", 1, 64, 64) \
    X(DeploySpira, "deploySpira", 128, 0, -1) \
    X(RetractSpira, "retractSpira", 128, 0, -1) \
    X(PauseSpira, "pauseSpira", 128, 0, -1) \
    X(GetSpiraState, "getSpiraState", 0, 1536, -1) \
    X(NotifySpiraState, "notifySpiraState", 1, 1536, 1536) \
    X(GetSpiraDepth, "getSpiraDepth", 0, 6, -1) \
    X(NotifySpiraDepth, "notifySpiraDepth", 1, 6, 6) \
    X(SetSpiraLeds, "setSpiraLeds", 6144, 0, -1) \
    X(GetSpiraLeds, "getSpiraLeds", 0, 14336, -1) \
    X(NotifySpiraLeds, "notifySpiraLeds", 1, 14336, 14336) \
    X(CycleSpiraLeds, "cycleSpiraLeds", 0, 0, -1) \
    X(SetAccessoryPower, "setAccessoryPower", 136, 0, -1) \
    X(GetAccessoryPower, "getAccessoryPower", 0, 48, -1) \
    X(NotifyAccessoryPower, "notifyAccessoryPower", 1, 48, 48) \
    X(PairingEvent, "pairingEvent", 4194304, 0, -1) \
    X(SetSpiraDesignation, "setSpiraDesignation", 256, 0, -1) \
    X(ReverseSpiraDesignation, "reverseSpiraDesignation", 0, 0, -1) \
    X(SetManualMode, "setManualMode", 129, 0, -1) \
    X(ForgetDevice, "forgetDevice", 16384, 0, -1) \
    X(GetDeviceInfo, "getDeviceInfo", 0, 3916032, -1) \
    X(StartSwUpdate, "startSwUpdate", 262144, 262144, -1) \
    X(QueryPort, "queryPort", 8388608, 3916032, -1) \
    X(DisconnectPort, "disconnectPort", 8388608, 3916032, -1) \
    X(AuthChallenge, "authChallenge", 50331648, 33554432, -1)

// Parameters: enumerator, member name, bit.
#define SPIRA_PARAMS(X) \
    X(Enable, "enable", 0x1) \
    X(LeftDepth, "leftDepth", 0x2) \
    X(RightDepth, "rightDepth", 0x4) \
    X(AccessoryPower, "accessoryPower", 0x8) \
    X(LeftAccessoryPower, "leftAccessoryPower", 0x10) \
    X(RightAccessoryPower, "rightAccessoryPower", 0x20) \
    X(Mode, "mode", 0x40) \
    X(Target, "target", 0x80) \
    X(Designation, "designation", 0x100) \
    X(LeftState, "leftState", 0x200) \
    X(RightState, "rightState", 0x400) \
    X(LedType, "ledType", 0x800) \
    X(LedIntensity, "ledIntensity", 0x1000) \
    X(PanelIntensity, "panelIntensity", 0x2000) \
    X(MacAddress, "macAddress", 0x4000) \
    X(PeerType, "peerType", 0x8000) \
    X(DeviceName, "deviceName", 0x10000) \
    X(Version, "version", 0x20000) \
    X(NumBytes, "numBytes", 0x40000) \
    X(Connected, "connected", 0x80000) \
    X(Battery, "battery", 0x100000) \
    X(SerialNumber, "serialNumber", 0x200000) \
    X(PairingEvent, "pairingEvent", 0x400000) \
    X(Port, "port", 0x800000) \
    X(AuthenticationKey, "encryptionKey", 0x1000000) \
    X(AuthenticationData, "data", 0x2000000)

// Each method row yields spiraMethod<e>, numbered from 0 in row order because Unknown is pinned at
// -1. SetSpiraMode is 0 and AuthChallenge is 26, so spiraMethodCount comes out as 27 with no hand
// upkeep.
#define SPIRA_METHOD_ENUM(e, wire, cmd, rsp, notify) spiraMethod##e,
typedef enum { spiraMethodUnknown = -1, SPIRA_METHODS(SPIRA_METHOD_ENUM) spiraMethodCount } spiraMethod;
#undef SPIRA_METHOD_ENUM

// Every parameter row becomes a single-bit enumerator, and every method row becomes three set
// enumerators (<e>Cmd, <e>Rsp, <e>Notify) holding that row's numbers.
#define SPIRA_PARAM_ENUM(e, name, bit) spiraParamMask##e = bit,
// Set values are ORs of parameter bits. For example, GetSpiraLeds Rsp 14336 = 0x800|0x1000|0x2000
// (ledType, ledIntensity, panelIntensity). GetDeviceInfo Rsp 3916032 = 0x3BC100 =
// serialNumber|battery|connected|version|deviceName|peerType|macAddress|designation. AuthChallenge
// Cmd 50331648 = encryptionKey|data.
#define SPIRA_SET_ENUM(e, wire, cmd, rsp, notify) \
    spiraParamMask##e##Cmd = cmd, spiraParamMask##e##Rsp = rsp, spiraParamMask##e##Notify = notify,
// Error and every "not allowed" set share the value -1. None and Nak share 0, i.e. no parameters.
// The largest bit, 0x2000000, still fits an int enum.
typedef enum {
    spiraParamMaskNone = 0,
    spiraParamMaskError = -1,
    spiraParamMaskNak = 0,
    SPIRA_PARAMS(SPIRA_PARAM_ENUM) SPIRA_METHODS(SPIRA_SET_ENUM)
} spiraParamMask;
#undef SPIRA_PARAM_ENUM
#undef SPIRA_SET_ENUM

// Maximum text lengths. The char arrays that use them add one byte for the terminating NUL.
constexpr int SPIRA_DEVICE_NAME_LENGTH = 32;
constexpr int SPIRA_SERIAL_NUMBER_LENGTH = 16;

// Decoded parameters of one message. eSpiraParamMask holds the parameter bits in play, and each
// other member corresponds to one bit of SPIRA_PARAMS: nKey to encryptionKey, u64AuthData to data,
// nNumBytes to numBytes, nPort to port.
typedef struct {
    spiraParamMask eSpiraParamMask;
    int nLeftDepth, nRightDepth, nNumBytes, nVersion, nBattery, nPort, nKey;
    U64 u64AuthData;
    spiraPowerType eAccessoryPower, eLeftAccessoryPower, eRightAccessoryPower;
    spiraModeType eMode;
    spiraTargetType eTarget;
    spiraDesignationType eDesignation;
    spiraStateType eLeftState, eRightState;
    spiraLedType eLedType;
    spiraIntensityType eLedIntensity, ePanelIntensity;
    BD_ADDR_t tBdMacAddress;
    spiraPeerType ePeerType;
    spiraPairingEvent ePairingEvent;
    // 33 bytes each: up to 32 name characters plus NUL. The serial number below gets 16 characters
    // plus NUL.
    char cDeviceName[SPIRA_DEVICE_NAME_LENGTH + 1];
    char cSerialNumber[SPIRA_SERIAL_NUMBER_LENGTH + 1];
    BOOLEAN bEnable, bConnected;
} spiraParams;

// One whole protocol message: peer and peer type, the header members (eSpiraHeaderMask marks them
// by the bits above), result code and parameters. pfCallback and pParam are untyped, so they can
// carry any of the callback kinds declared below.
typedef struct {
    spiraAddress sSpiraAddress;
    spiraPeerType eSpiraPeerType;
    spiraHeaderMask eSpiraHeaderMask;
    U32 u32ApiVer;
    U32 u32MsgId;
    spiraMsgType eMsgType;
    spiraMethod eSpiraMethod;
    spiraResultCode eSpiraResult;
    spiraParams sSpiraParams;
    void* pfCallback;
    void* pParam;
} spiraMessage;

// Signature shared by every handler declared at the end of the file, which makes them fit one
// dispatch table indexed by method and message type.
typedef int (*spiraMethodFunc)(spiraMessage*);

// A peer's receive buffer: an object that outgrows it is dropped.
constexpr int SPIRA_RECEIVE_BUFFER_SIZE = 4096;

// Locates one message within pu8Data/nDataSize under the one-object-per-message framing. On
// success its start and length come back through pnStartIndex and pnMessageSize.
BOOLEAN U_BLUETOOTH_SPIRA_bCompleteSpiraMessage(const U8* pu8Data, int nDataSize, int* pnStartIndex,
                                                int* pnMessageSize);
// Fills pSpiraMsg from nDataSize bytes and records pSrcAddress as the sending peer.
int U_BLUETOOTH_SPIRA_nParseSpiraMessage(spiraAddress* pSrcAddress, const U8* pu8Data, int nDataSize,
                                         spiraMessage* pSpiraMsg);
// Runs the handler that matches the parsed message's method and type.
int U_BLUETOOTH_SPIRA_nExecuteSpiraMessage(spiraMessage* pSpiraMsg);
// Writes the message into pu8Buffer, bounded by nBufferSize.
int U_BLUETOOTH_SPIRA_nComposeSpiraMessage(spiraMessage* pSpiraMsg, U8* pu8Buffer, int nBufferSize);

// Value to name; NULL for a value without a row.
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraHeader(spiraHeaderMask bit);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraMsg(spiraMsgType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraMethod(spiraMethod v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraResultCode(spiraResultCode v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraParam(spiraParamMask bit);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraPower(spiraPowerType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraMode(spiraModeType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraTarget(spiraTargetType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraDesignation(spiraDesignationType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraState(spiraStateType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraLed(spiraLedType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraIntensity(spiraIntensityType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraPeer(spiraPeerType v);
const char* U_BLUETOOTH_SPIRA_pcComposeSpiraPairingEvent(spiraPairingEvent v);
// Unlike the other name lookups, this one takes its address by pointer rather than as an enum
// value.
const char* U_BLUETOOTH_SPIRA_pcComposeMacAddress(const BD_ADDR_t* addr);
// The expected parameter set of a method and message type.
spiraParamMask U_BLUETOOTH_SPIRA_eExpectedParamMask(spiraMethod method, spiraMsgType type);

// ---- Requests, pending callbacks and handlers ----

typedef enum {
    // Says which callback typedef an untyped pfCallback really has. The enumerators pair in order
    // with the typedefs below: Result→spiraResultCallback, Mode→spiraModeCallback, and so on
    // through Authentication→spiraAuthenticationCallback.
    spiraCallbackTypeUnknown = -1,
    spiraCallbackTypeResult = 0,
    spiraCallbackTypeMode = 1,
    spiraCallbackTypeState = 2,
    spiraCallbackTypeDepth = 3,
    spiraCallbackTypeLeds = 4,
    spiraCallbackTypeAccessoryPower = 5,
    spiraCallbackTypeDeviceInfo = 6,
    spiraCallbackTypeSwUpdate = 7,
    spiraCallbackTypeAuthentication = 8
} spiraCallbackType;

// Leading arguments shared by every callback kind: peer, message id, message type, method and
// result code. Each kind then appends its own values, and all end with the caller's void*
// parameter.
#define SPIRA_CB_ARGS spiraAddress*, U32, spiraMsgType, spiraMethod, spiraResultCode
typedef int (*spiraResultCallback)(SPIRA_CB_ARGS, void*);
typedef int (*spiraModeCallback)(SPIRA_CB_ARGS, spiraModeType, void*);
// The two states follow the leftState/rightState order of the GetSpiraState response set (1536 =
// 0x200|0x400).
typedef int (*spiraStateCallback)(SPIRA_CB_ARGS, spiraStateType, spiraStateType, void*);
// Left depth then right depth, matching set 6 = leftDepth|rightDepth.
typedef int (*spiraDepthCallback)(SPIRA_CB_ARGS, int, int, void*);
// LED type, LED intensity, then panel intensity: the three members of set 14336.
typedef int (*spiraLedsCallback)(SPIRA_CB_ARGS, spiraLedType, spiraIntensityType, spiraIntensityType, void*);
typedef int (*spiraAccessoryPowerCallback)(SPIRA_CB_ARGS, spiraPowerType, spiraPowerType, void*);
// Arguments mirror the eight members of the device-info response set: address, peer type, name,
// serial number, two ints, connected flag, designation.
typedef int (*spiraDeviceInfoCallback)(SPIRA_CB_ARGS, BD_ADDR_t*, spiraPeerType, char*, char*, int, int, BOOLEAN,
                                       spiraDesignationType, void*);
// The int matches numBytes, the only member of the StartSwUpdate response set.
typedef int (*spiraSwUpdateCallback)(SPIRA_CB_ARGS, int, void*);
// The U64 matches data, the only member of the AuthChallenge response set (33554432 = 0x2000000).
typedef int (*spiraAuthenticationCallback)(SPIRA_CB_ARGS, U64, void*);
#undef SPIRA_CB_ARGS

// Receives the whole message and the installed parameter, rather than unpacked values.
typedef int (*spiraControlMsgCallback)(spiraMessage*, void*);

// A pending callback, keyed by peer address, message id, method and callback type, the same keys
// nAddCallback, nLookupCallback and nRemoveCallback take. bOneTimeCallback comes from
// nAddCallback. u32TimeoutTicks is counted in the ticks of U_BLUETOOTH_SPIRA_vTimerTick.
typedef struct {
    spiraAddress sSpiraAddress;
    U32 u32MsgId;
    spiraMethod eSpiraMethod;
    spiraCallbackType eCallbackType;
    void* pfCallback;
    void* pParam;
    BOOLEAN bOneTimeCallback;
    U32 u32TimeoutTicks;
} spiraCallbackEntry;

// Device description whose members line up with the arguments of spiraDeviceInfoCallback.
typedef struct {
    BD_ADDR_t tBdMacAddress;
    spiraPeerType ePeerType;
    char cDeviceName[SPIRA_DEVICE_NAME_LENGTH + 1];
    char cSerialNumber[SPIRA_SERIAL_NUMBER_LENGTH + 1];
    int nSoftwareVersion;
    int nBattery;
    BOOLEAN bConnected;
    spiraDesignationType eDesignation;
} spiraDeviceInfo;

// Capacity of the pending-callback table.
constexpr int SPIRA_CALLBACK_TABLE_SIZE = 32;
// Timeout length in calls to U_BLUETOOTH_SPIRA_vTimerTick.
constexpr U32 SPIRA_TIMEOUT_TICKS = 20;
// First message id.
constexpr U32 SPIRA_FIRST_MSG_ID = 1001;

// Each request carries its method's Cmd set, here mode (64). Its callback kind matches the Rsp
// set; set methods, whose response set is 0, take a plain result callback.
int U_BLUETOOTH_SPIRA_nSetSpiraMode(spiraAddress* pDestAddress, spiraModeType eMode, spiraResultCallback pfCallback,
                                    void* pParam);
int U_BLUETOOTH_SPIRA_nGetSpiraMode(spiraAddress* pDestAddress, spiraModeCallback pfCallback, void* pParam);
// bEnable is the Enable parameter, the whole Cmd set (1). The Rsp and Notify sets equal
// GetSpiraMode's response set, so the same mode callback serves both.
int U_BLUETOOTH_SPIRA_nNotifySpiraMode(spiraAddress* pDestAddress, BOOLEAN bEnable, spiraModeCallback pfCallback,
                                       void* pParam);
// Deploy, retract and pause each send only target (128) and get a result back.
int U_BLUETOOTH_SPIRA_nDeploySpira(spiraAddress* pDestAddress, spiraTargetType eTarget,
                                   spiraResultCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nRetractSpira(spiraAddress* pDestAddress, spiraTargetType eTarget,
                                    spiraResultCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nPauseSpira(spiraAddress* pDestAddress, spiraTargetType eTarget,
                                  spiraResultCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nGetSpiraState(spiraAddress* pDestAddress, spiraStateCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nNotifySpiraState(spiraAddress* pDestAddress, BOOLEAN bEnable, spiraStateCallback pfCallback,
                                        void* pParam);
int U_BLUETOOTH_SPIRA_nGetSpiraDepth(spiraAddress* pDestAddress, spiraDepthCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nNotifySpiraDepth(spiraAddress* pDestAddress, BOOLEAN bEnable, spiraDepthCallback pfCallback,
                                        void* pParam);
// Sends ledType|ledIntensity (6144). Panel intensity is not part of this command.
int U_BLUETOOTH_SPIRA_nSetSpiraLeds(spiraAddress* pDestAddress, spiraLedType eLedType,
                                    spiraIntensityType eLedIntensity, spiraResultCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nGetSpiraLeds(spiraAddress* pDestAddress, spiraLedsCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nNotifySpiraLeds(spiraAddress* pDestAddress, BOOLEAN bEnable, spiraLedsCallback pfCallback,
                                       void* pParam);
int U_BLUETOOTH_SPIRA_nCycleSpiraLeds(spiraAddress* pDestAddress, spiraResultCallback pfCallback, void* pParam);
// Sends target|accessoryPower (136). Reading back yields the separate left/right pair (48).
int U_BLUETOOTH_SPIRA_nSetAccessoryPower(spiraAddress* pDestAddress, spiraTargetType eTarget,
                                         spiraPowerType eAccessoryPower, spiraResultCallback pfCallback,
                                         void* pParam);
int U_BLUETOOTH_SPIRA_nGetAccessoryPower(spiraAddress* pDestAddress, spiraAccessoryPowerCallback pfCallback,
                                         void* pParam);
int U_BLUETOOTH_SPIRA_nNotifyAccessoryPower(spiraAddress* pDestAddress, BOOLEAN bEnable,
                                            spiraAccessoryPowerCallback pfCallback, void* pParam);
// The event travels as the pairingEvent parameter (0x400000).
int U_BLUETOOTH_SPIRA_nPairingEvent(spiraAddress* pDestAddress, spiraPairingEvent ePairingEvent,
                                    spiraResultCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nSetSpiraDesignation(spiraAddress* pDestAddress, spiraDesignationType eSpiraDesignation,
                                           spiraResultCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nReverseSpiraDesignation(spiraAddress* pDestAddress, spiraResultCallback pfCallback,
                                               void* pParam);
// Sends target|enable (129).
int U_BLUETOOTH_SPIRA_nSetManualMode(spiraAddress* pDestAddress, spiraTargetType eTarget, BOOLEAN bEnable,
                                     spiraResultCallback pfCallback, void* pParam);
// Sends the address as macAddress (16384).
int U_BLUETOOTH_SPIRA_nForgetDevice(spiraAddress* pDestAddress, BD_ADDR_t* pBdMacAddress,
                                    spiraResultCallback pfCallback, void* pParam);
int U_BLUETOOTH_SPIRA_nGetDeviceInfo(spiraAddress* pDestAddress, spiraDeviceInfoCallback pfCallback, void* pParam);
// Here the callback comes before the extra argument, unlike the other requests. numBytes is both
// sent and returned (262144).
int U_BLUETOOTH_SPIRA_nStartSwUpdate(spiraAddress* pDestAddress, spiraSwUpdateCallback pfCallback, int numBytes,
                                     void* pParam);
// Sends only port (8388608) and gets the full device-info set (3916032) back. DisconnectPort has
// the same sets, hence the same callback kind.
int U_BLUETOOTH_SPIRA_nQueryPort(spiraAddress* pDestAddress, int nPort, spiraDeviceInfoCallback pfCallback,
                                 void* pParam);
int U_BLUETOOTH_SPIRA_nDisconnectPort(spiraAddress* pDestAddress, int nPort, spiraDeviceInfoCallback pfCallback,
                                      void* pParam);
// key and challenge become encryptionKey and data (50331648 = 0x3000000). The response carries
// data alone.
int U_BLUETOOTH_SPIRA_nSendAuthenticationCommand(spiraAddress* pDestAddress, spiraAuthenticationCallback pfCallback,
                                                 int key, U64 challenge, void* pParam);

// Installs one callback that receives whole messages, together with pParam.
int U_BLUETOOTH_SPIRA_nSetSpiraControlMsgCallback(spiraControlMsgCallback pfCallback, void* pParam);
// Texts longer than 32 (name) or 16 (serial number) characters are refused (-1).
int U_BLUETOOTH_SPIRA_nSetDeviceInfo(BD_ADDR_t* pBdMacAddress, spiraPeerType ePeerType, const char* pcDeviceName,
                                     const char* pcSerialNumber, int nSoftwareVersionX1000);
// Drops the pending entries tied to the given peer.
int U_BLUETOOTH_SPIRA_nClearAllCallbacks(spiraAddress* pSpiraAddress);
// Tick source for the entries' u32TimeoutTicks.
void U_BLUETOOTH_SPIRA_vTimerTick(void);

// Notifications go to peers other than pExceptAddress and carry the method's Notify set, e.g. mode
// (64) here.
int U_BLUETOOTH_SPIRA_nSendSpiraModeNotification(spiraAddress* pExceptAddress, spiraModeType eMode);
// Left then right state, as in the state callback.
int U_BLUETOOTH_SPIRA_nSendSpiraStateNotification(spiraAddress* pExceptAddress, spiraStateType eLeftState,
                                                  spiraStateType eRightState);
int U_BLUETOOTH_SPIRA_nSendSpiraDepthNotification(spiraAddress* pExceptAddress, int nLeftDepth, int nRightDepth);
int U_BLUETOOTH_SPIRA_nSendSpiraLedsNotification(spiraAddress* pExceptAddress, spiraLedType eLedType,
                                                 spiraIntensityType eLedIntensity,
                                                 spiraIntensityType ePanelIntensity);
int U_BLUETOOTH_SPIRA_nSendAccessoryPowerNotification(spiraAddress* pExceptAddress,
                                                      spiraPowerType eLeftAccessoryPower,
                                                      spiraPowerType eRightAccessoryPower);

// The same key members as spiraCallbackEntry. eType selects how the untyped pfCallback is later
// cast.
int U_BLUETOOTH_SPIRA_nAddCallback(spiraAddress* pAddress, U32 u32MsgId, spiraMethod eMethod,
                                   spiraCallbackType eType, void* pfCallback, void* pParam, BOOLEAN bOneTimeCallback);
// Returns the callback and its parameter through the two out pointers.
int U_BLUETOOTH_SPIRA_nLookupCallback(spiraAddress* pAddress, U32 u32MsgId, spiraCallbackType eType,
                                      void** ppfCallback, void** ppParam);
void U_BLUETOOTH_SPIRA_nRemoveCallback(spiraAddress* pAddress, U32 u32MsgId, spiraMethod eMethod,
                                       spiraCallbackType eType);

// The handlers of the dispatch table.
#define SPIRA_HANDLER_DECL(e, wire, cmd, rsp, notify)            \
    int U_BLUETOOTH_SPIRA_nHandle##e##Cmd(spiraMessage* pSpiraMsg); \
    int U_BLUETOOTH_SPIRA_nHandle##e##Rsp(spiraMessage* pSpiraMsg);
// Expands to two handlers per method row, Cmd and Rsp (27 rows, 54 declarations), named
// U_BLUETOOTH_SPIRA_nHandle<e>Cmd and U_BLUETOOTH_SPIRA_nHandle<e>Rsp.
SPIRA_METHODS(SPIRA_HANDLER_DECL)
#undef SPIRA_HANDLER_DECL
int U_BLUETOOTH_SPIRA_nHandleNotifySpiraModeNotify(spiraMessage* pSpiraMsg);
// Together with the handler declared just above, there is one Notify handler for each method row
// whose notification set is not -1. These are exactly the five Notify* rows (mode, state, depth,
// LEDs and accessory power).
int U_BLUETOOTH_SPIRA_nHandleNotifySpiraStateNotify(spiraMessage* pSpiraMsg);
int U_BLUETOOTH_SPIRA_nHandleNotifySpiraDepthNotify(spiraMessage* pSpiraMsg);
int U_BLUETOOTH_SPIRA_nHandleNotifySpiraLedsNotify(spiraMessage* pSpiraMsg);
int U_BLUETOOTH_SPIRA_nHandleNotifyAccessoryPowerNotify(spiraMessage* pSpiraMsg);
// Handles a nak, whose parameter set is empty (spiraParamMaskNak is 0).
int U_BLUETOOTH_SPIRA_nHandleNak(spiraMessage* pSpiraMsg);
int U_BLUETOOTH_SPIRA_nHandleError(spiraMessage* pSpiraMsg);
