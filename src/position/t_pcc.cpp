/*
 * Serves a line protocol from a PC on serial channel 2: each command is '#', a one-character code,
 * optional data, then CR or LF, and is answered with "#ACK", "#NAK" or '#'-prefixed text.
 * T_PCC_vMain waits on its mailbox, on SEMA_PC_CONNECT (registered with the UART layer for channel
 * 2 and '#'), and, only while in PC-connect mode, on the receive queue. T_PCC_bProcessInput drains
 * the queued bytes through HandleByte, which looks the code up in s_tLookupCommand and calls its
 * handler. Entering the mode saves FCID_CCST, captures keys and shows the view drawn by
 * T_PCC_vDrawScreen; a data-less handler returning FALSE leaves it. Handlers reach the database,
 * the store services and XMODEM, all over this same channel.
 */
#include "position/t_pcc.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/h_backlight.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_nvram.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "core/t_nvram.h"
#include "core/u_shutdown.h"
#include "core/u_update.h"
#include "core/u_version.h"
#include "core/u_model.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_queue.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "position/t_uart.h"
#include "position/u_storelink.h"
#include "position/u_uart.h"
#include "position/u_xmodem.h"
#include "graphics/g_box.h"
#include "ui/u_dialog.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"
#include "ui/t_keyboard.h"

namespace {

// Serial channel used for commands, replies, XMODEM transfers and baud changes.
constexpr U8 kPort = 2;
// Value of FCID_CCST while in PC-connect mode.
constexpr U32 kStatePcConnect = 8;
constexpr U32 kFastBaud = 115200;
constexpr U32 kNormalBaud = 38400;
// Upper bound on bytes copied into or out of a personalization block.
constexpr U32 kPersonalBytes = sizeof(PERSONALIZATION_DATA_BLOCK);

// Maps each code to its handler; the third field says the command carries data up to the line end.
// 'B' and 'd' share the reflash handler, and each code appears once, so a lookup finds at most one
// entry.
const PCC_COMMAND s_tLookupCommand[] = {
    {T_PCC_bSendAccessories, 'A', FALSE}, {T_PCC_bStartReFlash, 'B', FALSE},
    {T_PCC_bFetchNavNVRAMVer, 'C', FALSE}, {T_PCC_bGetGPSData, 'G', FALSE},
    {T_PCC_bGetNavDataSpace, 'I', FALSE}, {T_PCC_bSendModel, 'M', FALSE},
    {T_PCC_bPersonalize, 'P', TRUE},      {T_PCC_bQuit, 'Q', FALSE},
    {T_PCC_bSendSItems, 'R', TRUE},       {T_PCC_bSendSerialNum, 'S', FALSE},
    {T_PCC_bSendTest, 'T', FALSE},        {T_PCC_bSendVersion, 'V', FALSE},
    {T_PCC_bWipeFlash, 'W', TRUE},        {T_PCC_bSetFastBaudRate, 'b', FALSE},
    {T_PCC_bFetchNavVersions, 'c', FALSE}, {T_PCC_bStartReFlash, 'd', FALSE},
    {T_PCC_bSendGPSData, 'g', TRUE},      {T_PCC_bSetNormalBaudRate, 'n', FALSE},
    {T_PCC_bWriteSettings, 's', TRUE},    {T_PCC_bGetExGPSData, 'E', FALSE},
    {T_PCC_bSendExGPSData, 'e', TRUE},
};
// Number of table entries, searched by HandleByte.
constexpr int kCommands = (int)(sizeof s_tLookupCommand / sizeof s_tLookupCommand[0]);

// Items sent by "S", in this order, each only when it can be fetched.
const FOURCHARID s_aSerialKeys[] = {FCID_SEDB, FCID_SEDU, FCID_SEIB, FCID_SEIU, FCID_SENB,
                                    FCID_SENU, FCID_SETB, FCID_SMDL, FCID_SIMT};

// Receive state shared by HandleByte and T_PCC_vReset; s_nCommand indexes s_tLookupCommand once a
// code has matched, and is -1 otherwise.
RX_STATE s_eRxState = RX_WAIT_PREFIX;
int s_nCommand = -1;
// One more than the field for the terminating NUL.
U8 s_au8Data[PCC_MAX_DATA + 1];
U32 s_u32DataLength = 0;
BOOLEAN s_bQuitRequested = FALSE;
BOOLEAN s_bInMode = FALSE;
// Selects what T_PCC_vDrawScreen shows: downloading during the XMODEM receive, reflashing after
// the hand-over.
PCC_UPDATE s_eUpdateState = PCC_UPDATE_NONE;
BOOLEAN s_bShowWarningWindow = FALSE;
// FCID_CCST as it was on entering the mode, saved once per entry through s_bFirstOn and restored
// on leaving.
U32 s_u32PreviousSystemState = 0;
BOOLEAN s_bFirstOn = TRUE;
U32 s_u32NewVersion = 0;
// Last level set through SetBacklight, read back by PulseBacklight and T_PCC_u32BacklightLevel.
U32 s_u32Backlight = DISPLAY_BACKLIGHT_LOW;

// Every key but POWER while the PC is connected.
constexpr U32 kCapturedKeys = 0xfffe;
constexpr COLOR kScreenBackground = 0x0000;
// The warning after "G": English, an empty second entry; the languages
// after the second show the English text.
const char* const kUpgradeWarning[] = {"Must upgrade software-Corvell PC", ""};

void SetBacklight(U32 level)
{
    s_u32Backlight = level;
    H_BACKLIGHT_vChangeIntensity(level);
}

// One step of the pulsing backlight per redraw: 3 to 10, then 3 again.
void PulseBacklight()
{
    SetBacklight(s_u32Backlight >= DISPLAY_BACKLIGHT_MAX || s_u32Backlight < DISPLAY_BACKLIGHT_LOW
                     ? DISPLAY_BACKLIGHT_LOW
                     : s_u32Backlight + 1);
}

const char* Text(const ARRAY_OF_STRING_PTRS& t)
{
    // Text for the current language, or the first entry when that language has none.
    const char* p = t[nCurrentLanguage()];
    return p != nullptr ? p : t[0];
}

// Queued byte by byte on UART2's transmit queue, waiting whenever it is full.
void Put(const char* p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const U8 b = (U8)p[i];
        L_QUEUE_PutWait(Q_TRANSMIT_UART2, &b);
    }
}

void SendAck()
{
    // ACK and NAK end with LF then CR, while SendText ends with CR then LF.
    Put("#ACK\n\r", 6);
}

void SendNak()
{
    Put("#NAK\n\r", 6);
}

// "#" + text + CR LF.
void SendText(const std::string& text)
{
    const std::string s = "#" + text + "\r\n";
    Put(s.data(), s.size());
}

std::string KeyText(FOURCHARID id)
{
    // The id's low byte becomes the first character, the high byte the fourth.
    std::string k(4, ' ');
    for (int i = 0; i < 4; i++)
        k[(size_t)i] = (char)((id >> (8 * i)) & 0xFF);
    return k;
}

std::string ItemText(FOURCHARID id, U32 value)
{
    char v[16];
    // Key followed by "0x" and eight uppercase hex digits: value 255 gives "0x000000FF".
    snprintf(v, sizeof v, "0x%08X", value);
    return KeyText(id) + v;
}

bool FetchItem(FOURCHARID id, U32* value)
{
    return H_DATABASE_bFetchU32(id, value, nullptr, nullptr) == TRUE;
}

bool IsKeyChar(U8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// 16-bit wide text (high byte first) narrowed up to its first NUL.
std::string Narrow(const BYTE* p, size_t bytes)
{
    std::string s;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        // High byte first: bytes 0x00 and 0x41 give 'A'; anything outside printable ASCII becomes
        // '?', and an odd last byte is ignored.
        const U16 c = (U16)((p[i] << 8) | p[i + 1]);
        if (c == 0)
            break;
        s += c < 0x80 && c >= 0x20 ? (char)c : '?';
    }
    return s;
}

// Baud changes of channel 2 go through the UART task and wait for it.
void ChangeBaud(U32 baud)
{
    // Without a valid UART task mailbox in FCID_TURT nothing is requested and the rate stays as it
    // is.
    U32 mbox = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_TURT, &mbox, &valid, nullptr) || !valid)
        return;
    auto* m = static_cast<MSG_CHANGE_BAUD_RATE*>(H_MEMORY_pvCalloc(1, sizeof(MSG_CHANGE_BAUD_RATE)));
    m->Header.Cmd = CMD_ID_CHANGE_BAUD_RATE;
    m->baud_rate = baud;
    m->uart = kPort;
    // Not answered in time, it is the UART task's to free.
    if (L_MBOX_SendWaitSeconds((MBOX)mbox, &m->Header.msghdr, 3, SEMA_PC_CONNECT, 5) != -lsTIMEOUT)
        H_MEMORY_vFree(m);
    // Short pause after a request, before the caller goes on talking at the new rate.
    L_CLOCK_Sleep(2);
}

void Dispatch(BOOLEAN bWithData)
{
    // s_nCommand was set to a valid index by HandleByte before each call.
    const PCC_COMMAND& c = s_tLookupCommand[s_nCommand];
    if (bWithData) {
        // A handler's result is ignored when it was given data, so only data-less commands can end
        // the mode.
        c.pFunction(s_au8Data);
    } else if (!c.pFunction(nullptr)) {
        s_bQuitRequested = TRUE;
    }
}

void HandleByte(U8 b)
{
    switch (s_eRxState) {
    case RX_WAIT_PREFIX:
        if (b == '#')
            s_eRxState = RX_WAIT_COMMAND;
        break;
    case RX_WAIT_COMMAND:
        // Each code search starts from no match; with unique codes the loop finds at most one
        // entry.
        s_nCommand = -1;
        for (int i = 0; i < kCommands; i++)
            if (s_tLookupCommand[i].u8FunctionCode == b)
                s_nCommand = i;
        if (s_nCommand < 0) {
            SendNak();
            s_eRxState = RX_WAIT_PREFIX;
        } else if (s_tLookupCommand[s_nCommand].bHasData) {
            s_u32DataLength = 0;
            // Data starts empty and stays NUL-terminated after each byte, so handlers read it as a
            // string.
            s_au8Data[0] = 0;
            s_eRxState = RX_WAIT_DATA;
        } else {
            s_eRxState = RX_WAIT_CR;
        }
        break;
    case RX_WAIT_DATA:
        // Data ends at CR or LF, or at the first byte after PCC_MAX_DATA bytes; that byte is
        // consumed without being stored.
        if (b != '\r' && b != '\n' && s_u32DataLength < PCC_MAX_DATA) {
            s_au8Data[s_u32DataLength++] = b;
            s_au8Data[s_u32DataLength] = 0;
            break;
        }
        s_eRxState = RX_WAIT_PREFIX;
        Dispatch(TRUE);
        break;
    case RX_WAIT_CR:
        s_eRxState = RX_WAIT_PREFIX;
        // Anything but the line end runs nothing, and the PC hears so; a
        // "#" there starts the next command.
        if (b == '\r' || b == '\n') {
            Dispatch(FALSE);
        } else {
            SendNak();
            if (b == '#')
                s_eRxState = RX_WAIT_COMMAND;
        }
        break;
    }
}

bool ScratchFolder(std::string* folder)
{
    *folder = std::string(L_UTILS_cpGetPathnamePtr()) + "/tmp";
    // An existing folder is accepted; lstat then refuses a link or anything that is not a folder
    // at that name.
    if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return lstat(folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole image read once and its trailer checked as the card update does:
// meant for this model, a version, and not the running one.
bool UpdateTrailerAccepted(int fd, off_t /*size*/)
{
    char trailer[UPDATE_TRAILER_BYTES];
    if (!U_UPDATE_bReadTrailerFd(fd, trailer))
        return false;
    U32 model = MODEL_BUILD;
    // When the model item can't be fetched, the build's own MODEL_BUILD is compared.
    FetchItem(FCID_SMDL, &model);
    if (!U_UPDATE_bModelAccepted(trailer, model))
        return false;
    const U32 version = U_UPDATE_u32TrailerVersion(trailer);
    // Version 0 or the running version refuses the image; an accepted version is kept for the
    // reflash screen.
    if (version == 0 || version == U_UPDATE_u32CurrentVersion())
        return false;
    s_u32NewVersion = version;
    return true;
}

// Yes and the stream by XMODEM; no when there is no stream to send, so an
// empty transfer always means an empty store. A record the store cannot read
// cancels the transfer (the segment's XMODEM_BLOCK_FAILED): the PC keeps
// nothing of a set that is not whole.
U32 SendStream(U32 (*segment)(U8*, void*))
{
    const STORELINK_SERVICES* store = U_STORELINK_pGetServices();
    // A store without its fill functions, or one that can't start a fill, gets NAK and no
    // transfer.
    if (!segment || !store->pfnFillBufferInit || !store->pfnFillBufferAbort || !store->pfnFillBufferInit()) {
        SendNak();
        return FALSE;
    }
    SendAck();
    U8 buffer[XMODEM_BLOCK_SIZE];
    // Blocks are filled by the segment function and sent over channel 2.
    const BOOLEAN ok = U_XMODEM_bTransmit(kPort, buffer, sizeof buffer, segment, nullptr);
    // A transfer that stopped early must still give back the store.
    if (!ok)
        store->pfnFillBufferAbort();
    return ok;
}

} // namespace

// Returns all command and screen state to its start values; only the backlight variable is reset,
// not the display's level.
void T_PCC_vReset(void)
{
    s_eRxState = RX_WAIT_PREFIX;
    s_nCommand = -1;
    s_u32DataLength = 0;
    s_bQuitRequested = FALSE;
    s_bInMode = FALSE;
    s_eUpdateState = PCC_UPDATE_NONE;
    s_bShowWarningWindow = FALSE;
    s_u32PreviousSystemState = 0;
    s_bFirstOn = TRUE;
    s_u32NewVersion = 0;
    s_u32Backlight = DISPLAY_BACKLIGHT_LOW;
}

PCC_UPDATE T_PCC_eUpdateState(void)
{
    return s_eUpdateState;
}

// Handles every byte queued at the time; a quit anywhere in the batch is reported once, after the
// batch, and then cleared.
BOOLEAN T_PCC_bProcessInput(void)
{
    U16 w;
    while (L_QUEUE_Get(Q_RECEIVE_UART2, &w) == 0)
        HandleByte((U8)w);
    if (s_bQuitRequested) {
        s_bQuitRequested = FALSE;
        return FALSE;
    }
    return TRUE;
}

void T_PCC_vSetPCConnectMode(void)
{
    // Only the first entry since leaving saves the state, so calls made while already in the mode
    // don't overwrite it with 8.
    if (s_bFirstOn) {
        U32 state = 0;
        FetchItem(FCID_CCST, &state);
        s_u32PreviousSystemState = state;
        s_bFirstOn = FALSE;
    }
    H_DATABASE_bUpdateValueU32(FCID_CCST, kStatePcConnect, P_NORMAL);
    // Keys only earn a refusal click while the PC is connected.
    U_KEYBOARD_bRegisterKeys(M_PCCOM, kCapturedKeys, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_PC_CONNECT);
    H_DATABASE_bUpdateValueBoolean(FCID_SVPC, TRUE, P_NORMAL);
    SetBacklight(DISPLAY_BACKLIGHT_LOW);
    U_VIEW_bRegisterLayer(T_PCC_vDrawScreen, PC_CONNECT_VIEW, USED_BY_NONE, 0, FCID_SVPC, TRUE, nullptr, nullptr,
                          nullptr);
    // When the saved state was itself 8, the view is written at P_TESTMODE priority, otherwise at
    // P_NORMAL.
    H_DATABASE_bUpdateValueU32(FCID_CVEW, PC_CONNECT_VIEW,
                               s_u32PreviousSystemState == kStatePcConnect ? P_TESTMODE : P_NORMAL);
    U32 grp = 0;
    // FCID_CGRP is created as 0 when it can't be fetched.
    if (!FetchItem(FCID_CGRP, &grp))
        H_DATABASE_bUpdateValueU32(FCID_CGRP, 0, P_NORMAL);
    s_bShowWarningWindow = FALSE;
    s_bInMode = TRUE;
    L_SEMA_Signal(SEMA_CLEAR_ALARMS);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_PCC_vLeavePCConnectMode(void)
{
    s_bInMode = FALSE;
    // When the saved state was 8 only the mode flag is cleared; view, keys, channel and FCID_CCST
    // stay as they are.
    if (s_u32PreviousSystemState == kStatePcConnect)
        return;
    H_DATABASE_bUpdateValueU32(FCID_CCST, s_u32PreviousSystemState, P_NORMAL);
    s_bFirstOn = TRUE;
    H_DATABASE_bUpdateValueBoolean(FCID_SVPC, FALSE, P_NORMAL);
    U_VIEW_bUnRegisterLayer(PC_CONNECT_VIEW);
    U_KEYBOARD_bUnregisterKeys(M_PCCOM, kCapturedKeys);
    // Gives channel 2 back to the UART layer, which T_PCC_vMain registered for at start.
    U_UART_bReleaseChannel(kPort, TRUE);
    L_SEMA_Signal(SEMA_CLEAR_ALARMS);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_PCC_vDrawScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER /*pWindow*/)
{
    if (pBitmap == nullptr)
        return;
    POINT origin = {0, 0};
    // The whole bitmap is cleared first; notifications are then drawn in order, each over the ones
    // before it.
    G_BOX_vDrawFilled(pBitmap, kScreenBackground, &origin, (U32)pBitmap->pixels_wide, (U32)pBitmap->pixels_high);
    U_DIALOG_vDrawDialogGenericNotification(pBitmap, Text(PC_Connect));
    bool pulse = false;
    if (s_bShowWarningWindow) {
        const unsigned lang = nCurrentLanguage();
        const char* warning = lang < 2 ? kUpgradeWarning[lang] : kUpgradeWarning[0];
        // The warning is 8-bit text: the wide-text languages go without it.
        if (warning[0] != 0 && !U_WSTRING_bIsUnicodeLanguage())
            U_DIALOG_vDrawDialogGenericNotification(pBitmap, warning);
        pulse = true;
    }
    if (s_eUpdateState == PCC_UPDATE_DOWNLOAD) {
        U_DIALOG_vDrawDialogGenericNotification(pBitmap, Text(Software_Downloading));
        pulse = true;
    } else if (s_eUpdateState == PCC_UPDATE_REFLASH) {
        // The version goes into 8-bit text; wide text is shown as it is.
        std::string text = Text(Updating_Flash);
        char version[24];
        // s_u32NewVersion is in thousandths: 2041 shows as "2.041".
        snprintf(version, sizeof version, "%1d.%03d", (int)(s_u32NewVersion / 1000), (int)(s_u32NewVersion % 1000));
        // The five-character placeholder "#.###" is replaced only in 8-bit text.
        const size_t at = text.find("#.###");
        if (at != std::string::npos && !U_WSTRING_bIsUnicodeLanguage())
            text.replace(at, 5, version);
        U_DIALOG_vDrawDialogGenericNotification(pBitmap, U_WSTRING_bIsUnicodeLanguage() ? Text(Updating_Flash)
                                                                                       : text.c_str());
        pulse = true;
    }
    // While any message is shown, each redraw steps the backlight; otherwise it is brought back to
    // LOW once.
    if (pulse)
        PulseBacklight();
    else if (s_u32Backlight != DISPLAY_BACKLIGHT_LOW)
        SetBacklight(DISPLAY_BACKLIGHT_LOW);
}

U32 T_PCC_u32BacklightLevel(void)
{
    return s_u32Backlight;
}

void T_PCC_vMain(void)
{
    log_me("[%d]%s: LWP ID %ld", (int)PCCTASK, "PCCTASK", (long)gettid());
    U32 existing = 0;
    // A mailbox already in FCID_TPCC means another task registered it, and the unit is reset.
    if (FetchItem(FCID_TPCC, &existing)) {
        ERROR_error(__FILE__, __LINE__, "Somebody else registered the VI Vovuruz Task Maibox");
        U_RESET_vReset(FALSE, FALSE);
    }
    H_DATABASE_bUpdateEverythingU32(FCID_TPCC, M_PCCOM, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    // Registers for channel 2 with '#' and SEMA_PC_CONNECT; the channel is released in
    // T_PCC_vLeavePCConnectMode.
    U_UART_bRegisterForChannel(kPort, '#', SEMA_PC_CONNECT);
    for (;;) {
        // The receive queue is waited on only while in the mode; a 0 entry ends the list.
        const SEMA waits[] = {SEMA_MBOX_PCC, SEMA_PC_CONNECT, s_bInMode ? SEMA_QUEUE_RX2 : 0, 0};
        const SEMA s = L_SEMA_WaitMultiple(waits);
        if (s == SEMA_MBOX_PCC) {
            while (MsgHeader* m = L_MBOX_Receive(M_PCCOM)) {
                const CMD_ID cmd = reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd;
                if (cmd == CMD_ID_KEY_CHANGE) {
                    // Captured keys only get the refusal click.
                    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
                } else if (cmd == CMD_ID_RUN_SYSTEM) {
                    U32 state = 0;
                    // Run-system messages re-enter the mode only when FCID_CCST still reads 8.
                    if (FetchItem(FCID_CCST, &state) && state == kStatePcConnect)
                        T_PCC_vSetPCConnectMode();
                }
                H_MEMORY_vDumpMail(m);
            }
        } else if (s == SEMA_PC_CONNECT) {
            // The first connect signal enters the mode, and the same wake-up then parses what has
            // arrived.
            if (!s_bInMode)
                T_PCC_vSetPCConnectMode();
            if (!T_PCC_bProcessInput())
                T_PCC_vLeavePCConnectMode();
        } else if (s == SEMA_QUEUE_RX2) {
            if (!T_PCC_bProcessInput())
                T_PCC_vLeavePCConnectMode();
        } else if (s < 0) {
            // A negative wait result only checks whether the task has been asked to stop.
            L_TASK_ExitIfStopped();
        }
    }
}

BOOLEAN T_PCC_bSendAccessories(U8*)
{
    std::string list;
    // Probes items XX01 to XX30 and lists the numbers found: XX03 and XX17 give "#03,17"; none
    // found gives NAK.
    for (unsigned i = 1; i <= 30; i++) {
        char key[5], name[3];
        snprintf(key, sizeof key, "XX%02u", i);
        snprintf(name, sizeof name, "%02u", i);
        U32 v;
        if (FetchItem(H_ITEMS_KeyFromText(key), &v))
            list += (list.empty() ? "" : ",") + std::string(name);
    }
    if (list.empty())
        SendNak();
    else
        SendText(list);
    return TRUE;
}

// The single download file, inside the folder ScratchFolder creates.
void T_PCC_vUpdateFilePath(char* pPath, U32 u32Size)
{
    snprintf(pPath, u32Size, "%s/tmp/tarrow_update.bin", L_UTILS_cpGetPathnamePtr());
}

// XMODEM receive sink: a non-zero count appends a block to the file, and a zero count is handled
// as the end of the transfer.
void T_PCC_vSaveXmodemBlock(U32 u32Count, U8* pu8Buffer, void* pParam)
{
    auto* d = static_cast<PCC_DOWNLOAD*>(pParam);
    if (u32Count > 0) {
        // After a failure further blocks are ignored; a total above PCC_MAX_UPDATE_BYTES or a
        // short write marks failure and aborts the receive.
        if (d->bFailed)
            return;
        if (d->u64Total + u32Count > PCC_MAX_UPDATE_BYTES || write(d->fd, pu8Buffer, u32Count) != (ssize_t)u32Count) {
            d->bFailed = TRUE;
            U_XMODEM_vAbortReceive();
            return;
        }
        d->u64Total += u32Count;
        return;
    }
    // End: drop the sender's padding from the last block.
    const off_t size = lseek(d->fd, 0, SEEK_END);
    // Only the last block's worth of the file is read back and scanned.
    const off_t tailStart = size > XMODEM_BLOCK_SIZE ? size - XMODEM_BLOCK_SIZE : 0;
    U8 tail[XMODEM_BLOCK_SIZE];
    const ssize_t n = pread(d->fd, tail, (size_t)(size - tailStart), tailStart);
    if (n <= 0)
        return;
    const U8 pad = tail[n - 1];
    // The pad value is taken from the last byte, 0x1A or 0xFF, and the run of it at the end is
    // cut: a tail ending 41 1A 1A 1A keeps everything up to the 41.
    if (pad != 0x1A && pad != 0xFF)
        return;
    ssize_t keep = n;
    while (keep > 0 && tail[keep - 1] == pad)
        keep--;
    // A failed truncate sets bFailed, which T_PCC_bStartReFlash checks before accepting the image.
    if (ftruncate(d->fd, tailStart + keep) != 0)
        d->bFailed = TRUE;
}

BOOLEAN T_PCC_bStartReFlash(U8*)
{
    std::string folder;
    char path[512];
    T_PCC_vUpdateFilePath(path, sizeof path);
    // A private folder, and no following of links planted at the name.
    const int fd = ScratchFolder(&folder) ? open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
        SendNak();
        return TRUE;
    }
    // Rate before the switch to 115200, restored when the image is refused.
    const U32 previousBaud = T_UART_u32CurrentBaudRate(kPort);
    // The ACK is sent after the switch, so it goes out at the fast rate.
    ChangeBaud(kFastBaud);
    SendAck();
    s_eUpdateState = PCC_UPDATE_DOWNLOAD;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    PCC_DOWNLOAD d = {fd, 0, FALSE};
    U8 buffer[XMODEM_BLOCK_SIZE];
    S32 size = sizeof buffer;
    const BOOLEAN ok = U_XMODEM_bReceive(kPort, buffer, &size, T_PCC_vSaveXmodemBlock, &d);
    const off_t length = lseek(fd, 0, SEEK_END);
    // Accepted only when the transfer succeeded, nothing failed while saving, at least 512 bytes
    // arrived, the file reached storage and the trailer passed; the checks stop at the first that
    // fails.
    const bool accepted = ok && !d.bFailed && length >= 512 && fsync(fd) == 0 && UpdateTrailerAccepted(fd, length);
    close(fd);
    if (!accepted) {
        // Nothing of a refused image stays behind, and the PC hears so at
        // the rate of the transfer before the port goes back to its own.
        unlink(path);
        SendNak();
        if (previousBaud != 0 && previousBaud != kFastBaud) {
            L_CLOCK_Sleep(100);
            ChangeBaud(previousBaud);
        }
        return TRUE;
    }
    // Verified whole; the hand-over comes before anything is reset, so a
    // failed write leaves the unit as it was.
    if (!U_UPDATE_bWriteHandOver(path)) {
        unlink(path);
        SendNak();
        if (previousBaud != 0 && previousBaud != kFastBaud) {
            L_CLOCK_Sleep(100);
            ChangeBaud(previousBaud);
        }
        return TRUE;
    }
    // From here the unit is committed: settings flag, key defaults, the reflash screen at full
    // brightness, a pause, then shutdown keeping the listed items, and exit.
    H_DATABASE_bUpdateValueBoolean(FCID_SSRD, TRUE, P_NORMAL);
    T_KEYBOARD_vRestoreFactoryDefaults();
    s_eUpdateState = PCC_UPDATE_REFLASH;
    SetBacklight(DISPLAY_BACKLIGHT_MAX);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    L_CLOCK_Sleep(1000);
    static const FOURCHARID keep[] = {FCID_TMMC, FCID_TVUE, FCID_TDSP, 0};
    U_SHUTDOWN_vShutdown(keep);
    lm_exit(__FILE__, __LINE__, 30);
}

BOOLEAN T_PCC_bFetchNavNVRAMVer(U8*)
{
    // Fixed reply, read from nothing.
    Put("#2\r\n", 4);
    return TRUE;
}

BOOLEAN T_PCC_bGetGPSData(U8*)
{
    // Always refused; the upgrade warning then stays on screen until the mode is entered again.
    SendNak();
    s_bShowWarningWindow = TRUE;
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

BOOLEAN T_PCC_bGetNavDataSpace(U8*)
{
    // All counts stay 0 when the store offers no space function.
    STORELINK_SPACE space = {};
    if (const auto get = U_STORELINK_pGetServices()->pfnGetSpace)
        get(&space);
    char text[96];
    snprintf(text, sizeof text, "W:%d/%d,G:%d/%d,R:%d/%d,T:%d/%d", (int)space.nWaypoints, (int)space.nMaxWaypoints,
             (int)space.nGroupsVisible, (int)space.nGroupsTotal, (int)space.nRoutes, (int)space.nMaxRoutes,
             (int)space.nTracks, (int)space.nMaxTracks);
    SendText(text);
    return TRUE;
}

BOOLEAN T_PCC_bSendModel(U8*)
{
    U32 v;
    if (!FetchItem(FCID_SMDL, &v)) {
        SendNak();
        return TRUE;
    }
    char text[16];
    // Model as eight uppercase hex digits.
    snprintf(text, sizeof text, "%08X", v);
    SendText(text);
    return TRUE;
}

BOOLEAN T_PCC_bPersonalize(U8* pu8Buffer)
{
    U32 mbox = 0;
    BOOLEAN valid = FALSE;
    // Without a valid settings-task mailbox in FCID_TNVR the command is refused.
    if (!H_DATABASE_bFetchU32(FCID_TNVR, &mbox, &valid, nullptr) || !valid) {
        SendNak();
        return TRUE;
    }
    // Non-empty data writes the block; no data or empty data reads it.
    const bool write = pu8Buffer != nullptr && pu8Buffer[0] != 0;
    auto* m = static_cast<MSG_READ_PERSONALIZED*>(H_MEMORY_pvCalloc(1, sizeof(MSG_READ_PERSONALIZED)));
    m->header.Cmd = write ? CMD_ID_WRITE_PERSONALIZED : CMD_ID_READ_PERSONALIZED;
    // Only the text up to its NUL, at most kPersonalBytes, is copied; the rest of the block stays
    // zero.
    if (write)
        memcpy(&m->block, pu8Buffer, strnlen(reinterpret_cast<char*>(pu8Buffer), kPersonalBytes));
    // A settings task that never answers must not hang the link; its late
    // answer then lands in the message we leave to it, which it frees.
    const ERC rc = L_MBOX_SendWaitSeconds((MBOX)mbox, &m->header.msghdr, 3, SEMA_PC_CONNECT, 5);
    // On timeout the message is left to the settings task; on any other failure it is freed here.
    if (rc != 0) {
        if (rc != -lsTIMEOUT)
            H_MEMORY_vFree(m);
        SendNak();
        return TRUE;
    }
    std::string text;
    if (m->bSuccess && !write) {
        const char* p = reinterpret_cast<const char*>(&m->block);
        // A read reply is the block's text up to its first NUL or kPersonalBytes.
        text.assign(p, strnlen(p, kPersonalBytes));
    }
    const bool ok = m->bSuccess;
    H_MEMORY_vFree(m);
    if (!ok)
        SendNak();
    else if (write)
        SendAck();
    else
        SendText(text);
    return TRUE;
}

BOOLEAN T_PCC_bQuit(U8*)
{
    // As a data-less command, returning FALSE ends the mode after the ACK.
    SendAck();
    return FALSE;
}

BOOLEAN T_PCC_bSendSItems(U8* pu8Buffer)
{
    // Exactly four characters fetch one item; no data lists every item whose key begins with 'S';
    // any other length is refused.
    const size_t len = pu8Buffer ? strlen(reinterpret_cast<char*>(pu8Buffer)) : 0;
    if (len == 4) {
        U32 v;
        const FOURCHARID id = H_ITEMS_KeyFromText((const char*)pu8Buffer);
        if (FetchItem(id, &v))
            SendText(ItemText(id, v));
        else
            SendNak();
        return TRUE;
    }
    if (len != 0) {
        SendNak();
        return TRUE;
    }
    MULTI_FETCH_CONTROL_STRUCTURE ctl{};
    ctl.cMatch = 'S';
    std::string list;
    // Items are joined as key and 0x value, separated by commas, in one '#' reply.
    while (H_DATABASE_bFetchNextBeginningWith(&ctl))
        list += (list.empty() ? "" : ",") + ItemText(ctl.id, ctl.data.u32Val);
    if (list.empty())
        SendNak();
    else
        SendText(list);
    return TRUE;
}

BOOLEAN T_PCC_bSendSerialNum(U8*)
{
    std::string list;
    for (FOURCHARID id : s_aSerialKeys) {
        U32 v;
        if (FetchItem(id, &v))
            list += (list.empty() ? "" : ",") + ItemText(id, v);
    }
    if (list.empty())
        SendNak();
    else
        SendText(list);
    return TRUE;
}

BOOLEAN T_PCC_bSendTest(U8*)
{
    SendText("1234567890");
    return TRUE;
}

BOOLEAN T_PCC_bSendVersion(U8*)
{
    const VERSION_INFO* v = VERSION_pversion_infoGetCurrentVersion();
    if (v == nullptr) {
        SendNak();
        return TRUE;
    }
    SendText("Ver." + Narrow(v->version, sizeof v->version) + ";Dat." + Narrow(v->date, sizeof v->date) + ";Rev." +
             Narrow(v->rev, sizeof v->rev) + ";Spd." + Narrow(v->speed, sizeof v->speed));
    return TRUE;
}

BOOLEAN T_PCC_bWipeFlash(U8* pu8Buffer)
{
    // Data must be exactly "ALL", "NVR" or "NAV"; "ALL" does both wipes.
    const char* what = reinterpret_cast<const char*>(pu8Buffer ? pu8Buffer : reinterpret_cast<const U8*>(""));
    const bool all = strcmp(what, "ALL") == 0;
    const bool nvr = all || strcmp(what, "NVR") == 0;
    const bool nav = all || strcmp(what, "NAV") == 0;
    if (!nvr && !nav) {
        SendNak();
        return TRUE;
    }
    // The shutdown silences the port: a navigation wipe that cannot be done
    // is refused before it, with nothing wiped.
    const STORELINK_SERVICES* store = U_STORELINK_pGetServices();
    if (nav && (store->pfnBeginWipe == nullptr || store->pfnWipe == nullptr || !store->pfnBeginWipe())) {
        SendNak();
        return TRUE;
    }
    // Shutdown first, then the settings scratch and the store wipe, then reset; the command gets
    // no reply.
    static const FOURCHARID keep[] = {FCID_TPCC, FCID_TVUE, FCID_TDSP, 0};
    U_SHUTDOWN_vShutdown(keep);
    if (nvr)
        H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
    if (nav)
        store->pfnWipe();
    U_RESET_vReset(FALSE, FALSE);
}

BOOLEAN T_PCC_bSetFastBaudRate(U8*)
{
    // The ACK goes out after the change, at the new rate; 'n' instead sends ACK first and waits,
    // so the PC reads it at the old rate.
    ChangeBaud(kFastBaud);
    SendAck();
    return TRUE;
}

BOOLEAN T_PCC_bFetchNavVersions(U8*)
{
    Put("#3,3,3\r\n", 8);
    return TRUE;
}

BOOLEAN T_PCC_bSendGPSData(U8*)
{
    SendStream(U_STORELINK_pGetServices()->pfnFillNoGroupBufferSegment);
    return TRUE;
}

BOOLEAN T_PCC_bSetNormalBaudRate(U8*)
{
    SendAck();
    L_CLOCK_Sleep(100);
    ChangeBaud(kNormalBaud);
    return TRUE;
}

BOOLEAN T_PCC_bWriteSettings(U8* pu8Buffer)
{
    // Empty data or a single key is a read, answered as for 'R'.
    const char* p = reinterpret_cast<const char*>(pu8Buffer ? pu8Buffer : reinterpret_cast<const U8*>(""));
    if (strlen(p) == 0 || strlen(p) == 4)
        return T_PCC_bSendSItems(pu8Buffer);
    // Entry by entry: four key characters, "0x", eight hexadecimal digits,
    // then "," or the end. Only settings that exist, and no pointers.
    bool wrote = false;
    while (*p != 0) {
        // Keys must start with 'S': "SABC0x0000002A" writes 42 to item SABC, and "0X" is taken as
        // well as "0x".
        bool ok = strlen(p) >= 14 && p[0] == 'S' && p[4] == '0' && (p[5] == 'x' || p[5] == 'X');
        for (int i = 0; ok && i < 4; i++)
            ok = IsKeyChar((U8)p[i]);
        for (int i = 6; ok && i < 14; i++)
            ok = isxdigit((unsigned char)p[i]) != 0;
        ok = ok && (p[14] == ',' || p[14] == 0);
        FOURCHARID id = 0;
        DB_ATTRIBUTES attr;
        U32 old = 0;
        if (ok) {
            id = H_ITEMS_KeyFromText(p);
            // The item must already exist, and its type may be neither pointer nor mailbox.
            ok = H_DATABASE_bFetchU32(id, &old, nullptr, &attr) && attr.DataType != D_POINTER &&
                 attr.DataType != D_MAILBOX;
        }
        // The first bad entry ends the loop with a NAK; entries before it stay written, each
        // having had its own ACK.
        if (!ok) {
            SendNak();
            break;
        }
        const U32 value = (U32)strtoul(std::string(p + 6, 8).c_str(), nullptr, 16);
        H_DATABASE_bUpdateValueU32(id, value, P_NORMAL);
        SendAck();
        wrote = true;
        // Steps past the entry and its comma, 15 characters, or 14 at the end.
        p += p[14] == ',' ? 15 : 14;
    }
    // One NVRAM update signal for the whole command, after any write.
    if (wrote)
        L_SEMA_Signal(SEMA_NVRAM_UPDATE);
    return TRUE;
}

namespace {

// Block sink of "E": a set already found unsound stops the sender at once.
void SaveNavBlock(U32 u32Count, U8* pu8Buffer, void* pParam)
{
    const STORELINK_SERVICES* store = U_STORELINK_pGetServices();
    // The abort fires only on the block that turns the set unsound, sound before and not after;
    // the zero-count call is passed on without this check.
    const bool wasSound = store->pfnSaveBufferSound() != FALSE;
    store->pfnSaveBufferSegment(u32Count, pu8Buffer, pParam);
    if (wasSound && u32Count > 0 && !store->pfnSaveBufferSound())
        U_XMODEM_vAbortReceive();
}

} // namespace

BOOLEAN T_PCC_bGetExGPSData(U8*)
{
    const STORELINK_SERVICES* store = U_STORELINK_pGetServices();
    if (!store->pfnSaveBufferInit || !store->pfnSaveBufferSegment || !store->pfnSaveBufferSound ||
        !store->pfnSaveBufferCommit || !store->pfnSaveBufferFree || !store->pfnSaveBufferInit()) {
        SendNak();
        return TRUE;
    }
    SendAck();
    U8 buffer[XMODEM_BLOCK_SIZE];
    S32 size = sizeof buffer;
    const BOOLEAN ok = U_XMODEM_bReceive(kPort, buffer, &size, SaveNavBlock, nullptr);
    // The store changes only now, and only for a whole, sound set.
    const BOOLEAN saved = store->pfnSaveBufferCommit(ok);
    store->pfnSaveBufferFree();
    // Success sends nothing more; failure sends a NAK after the transfer.
    if (!saved)
        SendNak();
    return TRUE;
}

BOOLEAN T_PCC_bSendExGPSData(U8*)
{
    // Sends the full store, where 'g' uses the no-group segment function.
    SendStream(U_STORELINK_pGetServices()->pfnFillBufferSegment);
    return TRUE;
}
