// NMEA task: position-source ports, receive framing, sentence parser,
// receiver set-up and compass control.
#pragma once
#include <atomic>

#include "kernel/l_seam.h"
#include "core/h_sysstate.h"
#include "core/h_database.h"
#include "core/u_language.h"
#include "geo/u_geometry.h"

typedef enum tag_GPS_SOURCE_ID : U32 {
    ID_INVALID = 0,
    ID_NETWORK_GPS = 4,
    ID_GATEWAY_ATTACHED_GPS = 5,
    ID_EXTERNAL_GPS = 6,
    ID_INTERNAL_GPS = 7,
    ID_REMOTE_EXTERNAL_GPS = 8,
    ID_REMOTE_INTERNAL_GPS = 9,
    ID_ROVEO_GPS = 10,
    ID_NMEA2K_GPS = 11,
    ID_EXTERNAL_AIS = 12,
    ID_EXTERNAL_AIS2 = 13,
    ID_AUTO_SELECT = 14,
} GPS_SOURCE_ID;

typedef enum tag_PORT_INDEX : S32 {
    PORT_INDEX_INVALID = -1,
    PORT_INDEX_NETWORK_GPS = 0,
    PORT_INDEX_GATEWAY_GPS = 1,
    PORT_INDEX_EXTERNAL_GPS = 2,
    PORT_INDEX_INTERNAL_GPS = 3,
    PORT_INDEX_REMOTE_EXTERNAL_GPS = 4,
    PORT_INDEX_REMOTE_INTERNAL_GPS = 5,
    PORT_INDEX_EXTERNAL_AIS = 6,
    PORT_INDEX_EXTERNAL_AIS2 = 7,
    PORT_INDEX_MAX = 8,
} PORT_INDEX;

typedef enum tag_NMEA_PORT_TYPE : U32 {
    NMEA_PORT_TYPE_SERIAL = 0,
    NMEA_PORT_TYPE_NETWORK = 1,
    NMEA_PORT_TYPE_GATEWAY = 2,
    NMEA_PORT_TYPE_NMEA2K = 3,
} NMEA_PORT_TYPE;

typedef enum tag_GPS_TYPE : U32 {
    GPS_TYPE_DISCONNECTED = 0,
    GPS_TYPE_LEGACY = 1,
    GPS_TYPE_UBLOX = 2,
    GPS_TYPE_NAVMAN = 3,
    GPS_TYPE_TESEOII = 4,
    GPS_TYPE_COMPASS = 5,
} GPS_TYPE;

typedef enum tag_NMEA_STATE : U32 {
    NMEA_STATE_OFFLINE = 0,
    NMEA_STATE_SCAN = 1,
    NMEA_STATE_DETECT = 2,
    NMEA_STATE_IDENT = 3,
    NMEA_STATE_INIT = 4,
    NMEA_STATE_RESET = 5,
    NMEA_STATE_BAUDRATE = 6,
    NMEA_STATE_NAVMAN_SBAS_1 = 7,
    NMEA_STATE_NAVMAN_SBAS_2 = 8,
    NMEA_STATE_NAVMAN_SBAS_3 = 9,
    NMEA_STATE_ONLINE = 10,
} NMEA_STATE;

typedef enum tag_NMEA_SENTENCE_RATE : U32 {
    NMEA_SENTENCE_RATE_UNKNOWN = 0,
    NMEA_SENTENCE_RATE_DIAG = 1,
    NMEA_SENTENCE_RATE_TEST = 2,
    NMEA_SENTENCE_RATE_CHART = 3,
} NMEA_SENTENCE_RATE;

typedef enum tag_NMEA_RESET : U32 {
    NMEA_RESET_NONE = 0,
    NMEA_RESET_COLD = 1,
    NMEA_RESET_HOT = 2,
    NMEA_RESET_FACTORY = 3,
} NMEA_RESET;

typedef enum tag_NMEA_RECEIVE_STATE : U32 {
    WAITING_DOLLAR = 0,
    WAITING_STAR = 1,
    WAITING_CHECKSUM1 = 2,
    WAITING_CHECKSUM2 = 3,
    WAITING_SCHAR2 = 4,
    WAITING_CLASS = 5,
    WAITING_ID = 6,
    WAITING_LENGTH1 = 7,
    WAITING_LENGTH2 = 8,
    WAITING_PAYLOAD = 9,
    WAITING_CHECKSUMA = 10,
    WAITING_CHECKSUMB = 11,
    WAITING_NM_SCHAR2 = 12,
    WAITING_NM_LENGTH1 = 13,
    WAITING_NM_LENGTH2 = 14,
    WAITING_NM_PAYLOAD = 15,
    WAITING_NM_CHECKSUM1 = 16,
    WAITING_NM_CHECKSUM2 = 17,
} NMEA_RECEIVE_STATE;

typedef enum tag_UBLOX_INTERNAL_GPS_FREQ : U32 {
    UBLOX_INTERNAL_GPS_5HZ = 0,
    UBLOX_INTERNAL_GPS_10HZ = 1,
} UBLOX_INTERNAL_GPS_FREQ;


// Longest text the framer keeps (without start character), and room for
// "*hh" and the terminating NUL after it.
constexpr int NMEA_MAX_TEXT = 149;
constexpr int NMEA_SENTENCE_BUFFER = 152;

typedef struct tag_NMEA_SERIAL_INFO {
    U8 u8Port;
    U8 u8BaudRateIndex;
    U8 u8BaudShiftCounter;
    int nBaudRate;
    int nNewBaudRate;
    QUEUE RxDataQueue;
    QUEUE TxDataQueue;
} NMEA_SERIAL_INFO;

typedef struct tag_RX_PARSE_INFO {
    NMEA_RECEIVE_STATE eReceiveState;
    int nCharCount;
    char sSentence[NMEA_SENTENCE_BUFFER];
    U8 cGivenChecksum;
    U8 cRunningChecksum;
    U32 u32LengthLSW;
    U32 u32Length;
    U8 cGivenChecksumA;
    U8 cRunningChecksumA;
    U8 cGivenChecksumB;
    U8 cRunningChecksumB;
    U16 u16Length;
    U16 u16RunningChecksum;
    U16 u16GivenChecksum;
} RX_PARSE_INFO;

typedef struct tag_NMEA_PORT_INFO {
    NMEA_STATE eState;
    GPS_TYPE eGPSType;
    NMEA_PORT_TYPE ePortType;
    NMEA_SENTENCE_RATE eSentenceRate;
    GPS_SOURCE_ID eSourceID;
    U32 GPSWritePriority;
    BOOLEAN bDataReceived;
    BOOLEAN bSentenceReceived;
    BOOLEAN bBinaryMsgReceived;
    BOOLEAN bConfiguredNavmanSBAS;
    BOOLEAN bChannelIsAIS;
    BOOLEAN bCalculateCOG;
    BOOLEAN bReceivedVELNED;
    float fLastCOG;
    FOURCHARID fcidGPSStatus;
    int nDataTimeout;
    int nStateTimeout;
    int nWarmStarts;
    U32 u32PFI;
    float fPositionError;
    int* pnSatsInUse;
    NMEA_SERIAL_INFO* pSerialInfo;
    RX_PARSE_INFO* pRxParseInfo;
    double RMC_Lat;
    double RMC_Lon;
    double RMC_pre_Lat;
    double RMC_pre_Lon;
} NMEA_PORT_INFO;

typedef struct tag_PORT_SCAN_STATUS {
    std::atomic<BOOLEAN> bLocked; // read by other tasks (T_NMEA_bIsBaudLocked)
    BOOLEAN bTimedOutLock;
} PORT_SCAN_STATUS;

// ---- Ports and the state machine ----
PORT_INDEX T_NMEA_eGetPortIndex(GPS_SOURCE_ID eSourceID);
int T_NMEA_nFindInitializationDataIndex(GPS_SOURCE_ID eSourceID);
NMEA_PORT_INFO* T_NMEA_pGetPortInfo(GPS_SOURCE_ID eSourceID);
NMEA_PORT_INFO* T_NMEA_pInitPortInfo(GPS_SOURCE_ID eSourceID);
// What the internal and external receivers' ports hold, 0 while the port
// does not exist: the last fix quality, the receiver type and, for the
// external one, the ticks since its last data.
U32 T_NMEA_u32GetInternalIPFI(void);
U32 T_NMEA_u32GetExternalIPFI(void);
U32 T_NMEA_u32GetGPSType(BOOLEAN ext_flag);
int T_NMEA_u32GetExternalDataTimeout(void);
void T_NMEA_vHandleTimer(SEMA* pWaitList);
void T_NMEA_vHandleScanBaudRate(NMEA_PORT_INFO* pPort, int nMinShift, int nMaxShift);
void T_NMEA_vLockBaud(NMEA_PORT_INFO* pPort);
BOOLEAN T_NMEA_bIsBaudLocked(U8 u8Uart);
// Wait-list upkeep: kept compact, so removing one entry never hides the rest.
void T_NMEA_vWaitListAdd(SEMA* pWaitList, int nSize, SEMA s);
void T_NMEA_vWaitListRemove(SEMA* pWaitList, int nSize, SEMA s);
// Forgets every port and the task-wide state, as at task start.
void T_NMEA_vResetState(void);

// Speed ring and kept course of one smoothed source (7, 6 or 4).
typedef struct tag_NMEA_SPEED_FILTER {
    float afSpeed[10];
    U32 u32Count;
    float fCourse;
} NMEA_SPEED_FILTER;

// The receiver feeding the satellite items of one system, and when it last did.
typedef struct tag_NMEA_SAT_FEED {
    U32 u32Priority;
    U32 u32LastMs;
} NMEA_SAT_FEED;

// What the sentence parser keeps between sentences.
typedef struct tag_NMEA_PARSER_STATE {
    NMEA_SPEED_FILTER aSpeed[3]; // sources 7, 6 and 4
    float afHdgRing[5];          // the last true headings of HDG, averaged
    U32 u32HdgCount;
    float fPrevTrueHeading;
    NMEA_SAT_FEED aSatFeed[2] = {{P_DEFAULT_SETTING, 0}, {P_DEFAULT_SETTING, 0}}; // GPS, GLONASS
    U32 u32LastClockSet;
    BOOLEAN bFirstGNGSA = TRUE;
    float fMagDeviation;
    char cMagDevDirection;
    float fMagVar;
    BOOLEAN bAisMenuSetup;
    double CurPos[2]; // latitude and longitude in the display datum; "IPOS" points here
    U32 PriorityUsed = P_DEFAULT_SETTING;
} NMEA_PARSER_STATE;

// The task-wide values the modules of the task share, as at task start. The
// members keep their variable names without the s_ of a module variable.
typedef struct tag_NMEA_TASK_STATE {
    U32 u32SystemState = STATE_STARTUP;
    U32 u32SGPP = ID_AUTO_SELECT;
    BOOLEAN sbNmeaOutOn = FALSE;
    BOOLEAN bIgnoreInput = TRUE;
    BOOLEAN bEchoReceivedData = FALSE;
    BOOLEAN bStartupAutoModeFix = FALSE;
    U32 u32AcquisitionTimeOut = 40;
    S8 s8AcquisitionPeriod = 40;
    BOOLEAN bPortScanTimeOut = FALSE;
    U32 U32UbloxGPSFreq = UBLOX_INTERNAL_GPS_5HZ;
    BOOLEAN bcompassIdentified = FALSE;
    BOOLEAN balready_disconnected = FALSE;
    char cEfuseOtpString[412] = {}; // receiver identity strings, as received
    char cEfuseLlcString[100] = {};
    NMEA_PARSER_STATE parser;
    int nState = 0; // NMEA output: the sentence group sent next
} NMEA_TASK_STATE;

// The one instance; a test starts from NMEA_TASK_STATE{} as the task does.
extern NMEA_TASK_STATE g_NmeaTask;

// ---- Receive framing ----
void T_NMEA_vHandleReceive(BOOLEAN bIgnoreInput, NMEA_PORT_INFO* pPort);
// Feeds one receive-queue word to the port's framer; returns TRUE when it
// completed a message that counts toward the per-call limit.
BOOLEAN T_NMEA_bFrameByte(NMEA_PORT_INFO* pPort, U16 u16Word);

// ---- Sentence parser ----
void T_NMEA_vParseSentence(char* pSentence, NMEA_PORT_INFO* pPort);
BOOLEAN T_NMEA_bParseLatLon(char** ppSentence, U32 priority, double* pdLat, double* pdLon);
BOOLEAN T_NMEA_bUpdateLatLon(double dLat, double dLon, U32 u32Time, U32 priority);
float T_NMEA_fUpdateHeading(BOOLEAN bCourseValid, float fCourse, float fSpeed, U32 priority);

// Bluetooth remote sentences ("PQRV" 100-103, 125): fields after the name
// and the two checksum characters received (empty without checksum).
typedef enum tag_REMOTE_MSG_TYPE : U32 {
    BLUETOOTH_TYPE_NONE = 0,
    BLUETOOTH_TYPE_BUTTON = 1,
    BLUETOOTH_TYPE_STATUS = 2,
    BLUETOOTH_TYPE_ACK = 3,
    BLUETOOTH_TYPE_HB = 4,
    BLUETOOTH_TYPE_HELLO = 5,
    BLUETOOTH_TYPE_SET_MODE = 6,
    BLUETOOTH_TYPE_BAUDRATE = 7,
    BLUETOOTH_TYPE_POLLINGRATE = 8,
    BLUETOOTH_TYPE_CHECKSUM = 9,
} REMOTE_MSG_TYPE;
typedef enum tag_REMOTE_KEY : U32 {
    REMOTE_KEY_MARK = 0,
    REMOTE_KEY_MINUS = 1,
    REMOTE_KEY_PLUS = 2,
    REMOTE_KEY_MENU = 3,
    REMOTE_KEY_DATA_BOX = 4,
    REMOTE_KEY_VIEW1 = 5,
    REMOTE_KEY_VIEW2 = 6,
} REMOTE_KEY;
typedef struct tag_MSG_BLUETOOTH_REMOTE_BUTTON {
    GENERIC_MESSAGE Header;
    U32 eMsgtype;
    U32 eRemoteKey;
    U32 eRemoteKeyState;
    U32 u32Timestamp;
} MSG_BLUETOOTH_REMOTE_BUTTON;
typedef struct tag_MSG_BLUETOOTH_REMOTE_STATUS {
    GENERIC_MESSAGE Header;
    U32 eMsgtype;
    U32 eStatusType;
    U8 au8Status[8];
} MSG_BLUETOOTH_REMOTE_STATUS;
typedef struct tag_MSG_BLUETOOTH_REMOTE_GENERIC {
    GENERIC_MESSAGE Header;
    U32 eMsgtype;
    U8 u8Value;
} MSG_BLUETOOTH_REMOTE_GENERIC;
void T_NMEA_vHandleRemoteSentence(int nNumber, const char* pcFields, const char* pcChecksum);
// Whether the remote task has published its mailbox (nothing is posted to it before).
BOOLEAN T_NMEA_bRemoteTaskRuns(void);

// ---- Receiver identification and set-up ----
void T_NMEA_vIdentifyGPS(NMEA_PORT_INFO* pPort);
void T_NMEA_vInitializeGPS(NMEA_RESET eReset, NMEA_PORT_INFO* pPort);
void T_NMEA_vTransmitUBloxInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* pPort);
void T_NMEA_vTransmitNavmanInitialization(NMEA_RESET eReset, NMEA_PORT_INFO* pPort);
void T_NMEA_vSetupSentences(NMEA_PORT_INFO* pPort, S32 eView);
void T_NMEA_vSetupUBloxSentences(NMEA_PORT_INFO* pPort);
void T_NMEA_vSetupNavmanSentences(NMEA_SENTENCE_RATE eRate, NMEA_SERIAL_INFO* pSerial);
void T_NMEA_vTransmitAcquisitionMode(U32 u32Mode, BOOLEAN bStartUp, U8 u8Port);
void T_NMEA_vChangeBaudRate(int nBaudRate, NMEA_PORT_INFO* pPort);
void T_NMEA_vNavmanSwitchToBinary(NMEA_SERIAL_INFO* pSerial);
void T_NMEA_vNavmanEnableSBAS(NMEA_SERIAL_INFO* pSerial);
void T_NMEA_vNavmanSwitchToNMEA(NMEA_SERIAL_INFO* pSerial);
void T_NMEA_vSendGnssConfig(NMEA_PORT_INFO* pPort, BOOLEAN bGlonass);
void T_NMEA_vGPSDetected(NMEA_PORT_INFO* pPort);
void T_NMEA_vParseSatelliteDetails(char** ppSentence, int nChannel, NMEA_PORT_INFO* pPort, BOOLEAN bGlonass);
U32 T_NMEA_u32GetAvgCnoValues(U8 satNum);
// Clears the rate limit of initialisation requests (task start).
void T_NMEA_vResetInitLimit(void);

// Builds "$...*XX" or "$...*" into a sentence with its checksum and CR LF.
// Returns the length, 0 when it does not fit or has no "$"/"*".
int T_NMEA_nFinishSentence(const char* pcTemplate, char* pcOut, int nOutSize);
// Queues bytes on a UART, waiting a bounded time for room; a command that
// does not fit in time is dropped with a log line (FALSE). Once a queue was
// found stuck, later commands to it are dropped at once until one fits.
BOOLEAN T_NMEA_bTransmit(U8 u8Uart, const void* pData, int nSize);
// Sends a finished sentence (template as above) on a UART.
void T_NMEA_vSendSentence(U8 u8Uart, const char* pcTemplate);
// Queues bytes on a UART, then waits until they left (100 ms polls) and 100 ms
// more; without the wait when the bytes were dropped.
void T_NMEA_vSendAndDrain(U8 u8Uart, const BYTE* pData, int nSize);

// How the task pauses and asks the UART task for a rate; tests replace them.
typedef void (*NMEA_PAUSE_FN)(U32 u32Ms);
typedef void (*NMEA_SET_BAUD_FN)(U8 u8Uart, U32 u32Baud);
void T_NMEA_vSetIoHooks(NMEA_PAUSE_FN pfnPause, NMEA_SET_BAUD_FN pfnSetBaud);
void T_NMEA_vPause(U32 u32Ms);
void T_NMEA_vSetUartBaud(U8 u8Uart, U32 u32Baud);

// ---- Compass ----
typedef enum tag_COMPASS_MODE : S32 {
    COMPASS_TEST_MODE = 1,
    COMPASS_NORMAL_MODE = 2,
    COMPASS_DIAG_MODE = 3,
    COMPASS_ALL_MSG_MODE = 4,
} COMPASS_MODE;
typedef enum tag_COMPASS_BAUD : S32 {
    COMPASS_BAUD_4800 = 4800,
    COMPASS_BAUD_9600 = 9600,
    COMPASS_BAUD_38400 = 38400,
} COMPASS_BAUD;
typedef enum tag_COMPASS_MSG_TYPE : S32 { HDG_MSG = 1, PNR_MSG = 2 } COMPASS_MSG_TYPE;
typedef enum tag_COMPASS_TEST : S32 {
    TEST_SEND_VERSION = 1,
    TEST_RUN_ZERO_TILT_CAL = 2,
    TEST_RUN_HARD_IRON_CAL = 3,
    TEST_STOP_HARD_IRON_CAL = 4,
    TEST_SEND_CAL_DATA = 5,
} COMPASS_TEST;
typedef struct tag_COMPASS_MSG {
    GENERIC_MESSAGE Header;
    S32 s32CompassCmd;
} COMPASS_MSG;
void T_NMEA_vSetCompassMode(COMPASS_MODE eMode);
void T_NMEA_vSetCompassBaudRate(COMPASS_BAUD eBaud);
void T_NMEA_vSetCompassMsgRate(COMPASS_MSG_TYPE eType, S8 rateInHz);
void T_NMEA_vRunCompassTest(COMPASS_TEST eTest);
// Handles a compass command of the task's mailbox; FALSE for other commands.
BOOLEAN T_NMEA_bHandleCompassCommand(CMD_ID eCmd, S32 s32Value);
void T_NMEA_vSendCompassHeadingRate(S32 s32Hz);
void T_NMEA_vUpdateNavCompassMenus(void);
// The heading-rate and calibration items, offered in super-user mode.
void T_NMEA_vRegisterCompassSuperUserMenus(void);
BOOLEAN T_NMEA_bCompassMenusOn(void);
void T_NMEA_vCompassMenusOff(void);
void T_NMEA_vCompassCalibrationStart(void);
void T_NMEA_vCompassCalibrationStop(void);

// ---- Task ----
#include "position/t_nmea_task.h"
void T_NMEA_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);
void T_NMEA_vHandleMessage(GENERIC_MESSAGE* pMsg, SEMA* pWaitList);

// Messages other tasks send to the NMEA task: a receiver reset, the sentence
// profile for a view, a receiver found by other means.
void T_NMEA_vResetGPS(NMEA_RESET eNMEAReset, GPS_SOURCE_ID eSourceID);
void T_NMEA_vConfigureGPS(S32 eView);
void T_NMEA_vGPSDetectedByID(GPS_SOURCE_ID eSourceID);

// The receiver's identity texts as received (which 1: OTP, else LLC), cut
// to fit u32Size characters with the terminating NUL.
void T_NMEA_vGetEfuseData(char* pBuffer, U32 u32Size, U8 which);
void T_NMEA_vClearEfuseData(void);
// Keeps a received identity text (0x41: OTP, 0x0D: LLC) as hex text.
void T_NMEA_vStoreEfuseData(U8 u8Id, const U8* pData, int nSize);

// Fix type and receiver in use, for the views and the factory test.
typedef enum tag_GPSFixType : U32 {
    GPS_FIXTYPE_UNKNOWN = 0,
    GPS_FIXTYPE_NONE = 1,
    GPS_FIXTYPE_2D = 2,
    GPS_FIXTYPE_3D = 3,
    GPS_FIXTYPE_ENHANCED = 4,
    GPS_FIXTYPE_FIX = 5,
} GPSFixType;
GPSFixType T_NMEA_pFixTypeEnum(void);
const ARRAY_OF_STRING_PTRS* T_NMEA_pFixTypeFromEnum(GPSFixType eFixType);
const ARRAY_OF_STRING_PTRS* T_NMEA_pFixType(void);
// The name of the receiver "CGPS" names, in the current language; NULL
// while "CGPS" is missing.
const char* T_NMEA_pGPSSource(void);
// Where a boat at ptCur (map metres) will be after timeMin minutes at speed
// knots on course cog degrees (rhumb line, map scale at ptCur).
void T_NMEA_vCalFuturePos(const POINT* ptCur, double speed, double cog, double timeMin, POINT* ptFuture);
// Told once, at the first AIS sentence of the process, so the AIS menu entries
// can be made (the navigation engine's); NULL: nothing.
typedef void (*NMEA_AIS_SEEN_FN)(void);
void T_NMEA_vSetAisSeenHook(NMEA_AIS_SEEN_FN pfn);
// Asked at every dated RMC: TRUE while a chart view or the bird's-eye view
// is on screen (the navigation engine's views), which are then redrawn
// around the new position; NULL: no redraw.
typedef BOOLEAN (*NMEA_CHART_SHOWN_FN)(void);
void T_NMEA_vSetChartShownHook(NMEA_CHART_SHOWN_FN pfn);

// The main-menu items of the task: the output selectors on the Setup tab,
// and the receiver-override selector on the Nav tab rebuilt from the
// receivers present ("GPSE", "GPSI").
void T_NMEA_vRegisterOutputMenus(void);
void T_NMEA_vRegisterReceiverOverride(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NMEA_AIS_SEEN_SEAM;
extern const L_SEAM_TABLE T_NMEA_CHART_SHOWN_SEAM;
