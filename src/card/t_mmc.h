// The memory-card task's share that the user interface calls: screen captures
// written to the card as a PNG file and a thumbnail file.
#pragma once
#include "kernel/l_seam.h"
#include "graphics/g_bitmap.h"
#include "kernel/l_mbox.h"
#include "ui/u_view.h"
#include "platform/dd_sd.h"

struct statvfs;
#include "card/t_capture.h"

// Task entry (MMCTASK, mailbox 29 published as "TMMC").
void T_MMC_vMain(void);
void T_MMC_vStart(void);
void T_MMC_vHandleMessage(MsgHeader* pMsg);

// What the status dialog reports.
typedef enum tag_SAVE_STATUS : S32 {
    SUCCESS = 1,
    FAILURE = 2,
    BUSY = 3,
    NO_MMC = 4,
    DELETING = 5,
    DELETED = 6,
} SAVE_STATUS;

// Writes the next capture pair "S%05u.PNG" and "S%05u.DAT" into "SNAPSHOT"
// or "IMAGES" of the card the folder choice gives (each file written aside
// and renamed when whole), numbered after "SFID". FALSE, leaving no file
// behind, when there is no card with room or a write fails; with no card a
// plain mark is made instead. The thumbnail's header holds the PNG's name,
// the time ("IDTM"), the depth and, unless "SCSC" is 0, the capture's place:
// where the mark stood the capture's waypoint "S%05u" (without the mark
// hooks, the boat's position "ILAT", "ILON"). The status dialog follows it.
BOOLEAN T_MMC_bSaveCapture(const BITMAP* pBitmap, char* pNameOut, U32 u32NameSize);

// A picture of u32Length bytes received from the trolling-motor remote
// (CMD_ID_ROVEO_SCREENSHOT), owned by the card task, which frees pData.
typedef struct tag_MSG_ROVEO_SCREENSHOT {
    GENERIC_MESSAGE header; // CMD_ID_ROVEO_SCREENSHOT
    U32 u32Length;
    U8* pData; // from the pools
} MSG_ROVEO_SCREENSHOT;

// zlib's allocator pair for the capture: a private pool sized from the linked
// zlib, reset before each capture; NULL (a failed capture) when it runs out.
void* T_MMC_pvCompressMalloc(void* pOpaque, unsigned nItems, unsigned nSize);
void T_MMC_vCompressFree(void* pOpaque, void* pAddress);
// Test hook: the pool's size in bytes (0: the measured size).
void T_MMC_vSetCompressPoolBytes(U32 u32Bytes);

// Status dialog (MMC_MESSAGE_LAYER), drawn by the view task: saving and
// deleting texts, gone 3 s after its first draw once the work has ended.
void T_MMC_vDrawMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
SAVE_STATUS T_MMC_eSaveStatus(void);
// The status dialog gives up its layer (the import refusal takes it).
void T_MMC_vYieldStatusLayer(void);
BOOLEAN T_MMC_bStatusShown(void);
// The dialog's text as drawn now (8-bit or wide as the language is); FALSE
// when the dialog is not up.
BOOLEAN T_MMC_bStatusText(char* pOut, U32 u32Size);

// Loads a saved capture (its PNG, else the BMP of the same name), or a
// picture of the shop-window demonstration (a card's root or the unit's own
// folder of them), into the target, filled first with colour-table entry 34;
// a request that is no longer the sender's latest leaves the target untouched.
void T_MMC_vReadBMP16(const char* pFileName, BITMAP* pTarget, U32 u32RequestID, U32* pu32LatestRequestID);
// Draws the built-in lake-chart brand picture into a chart pane.
void T_MMC_vReadShoalbookBMP(BITMAP* pTarget);
// Deletes one capture by its path text, "all images" or "all recordings".
void T_MMC_vDeleteImages(const MSG_DELETE_IMAGE* pMsg);

// Told the slot of a card that comes in holding navigation data (a ".CWR"
// or ".CT" file in its "TARROW" folder); the store offers the import.
// Installed at start-up; NULL for none.
typedef void (*T_MMC_NAV_DATA_FN)(S32 nDeviceID);
void T_MMC_vSetNavDataCardHook(T_MMC_NAV_DATA_FN pfn);
// Told the slot of a card that has gone, once it is unmounted: the store ends
// its question about that card. Installed at start-up; NULL for none.
void T_MMC_vSetNavDataCardGoneHook(T_MMC_NAV_DATA_FN pfn);
// Asked whether the card of a slot holds navigation data to offer; the store
// settles an export the card holds unfinished first. Installed at start-up;
// NULL: the ".CWR" and ".CT" files of the card's "TARROW" folder are looked for.
typedef BOOLEAN (*T_MMC_NAV_DATA_CHECK_FN)(S32 nDeviceID);
void T_MMC_vSetNavDataCheckHook(T_MMC_NAV_DATA_CHECK_FN pfn);
// Runs the store's export of all navigation data to a card when the navigation
// engine asks for it (CMD_ID_EXPORT_NAV_DATA). Installed at start-up; NULL: the
// request is logged and dropped.
typedef void (*T_MMC_NAV_EXPORT_FN)(void);
void T_MMC_vSetNavDataExportHook(T_MMC_NAV_EXPORT_FN pfn);
// The same for the export of the items selected in the waypoint manager
// (CMD_ID_EXPORT_SELECTED_NAV_DATA).
void T_MMC_vSetNavDataSelectedExportHook(T_MMC_NAV_EXPORT_FN pfn);
// Whether the mounted card of a slot holds navigation data to offer.
BOOLEAN T_MMC_bCardHasNavData(U32 slot);
// The last steps of a mount: the import offer (not for cards found by the
// first poll; refused with a note while "INIP" is not 0 or unknown), then
// "CSD0"/"CSD1" TRUE, the thumbnail list rebuilt and "CBMI" 0.
void T_MMC_vCardMounted(U32 slot);
// The card poll: mounts a card that is in a slot but not mounted and
// unmounts one that has gone. The task's start-up timer makes the first poll
// and the card watch each later one; ignored after shutdown.
void T_MMC_vHandleTimer(void);

// A slot's card flags, one byte each, written only by the card task and the
// folder choice, read by anyone without a lock.
typedef struct tag_CARD_FLAGS {
    U8 bWriteEnabled : 1;   // the system may write to the card
    U8 bHardwareWP : 1;     // mounted read-only, or no card
    U8 bRudirarasWP : 1;    // withheld by the chart-card rule (no card mounted)
    U8 bQuestionAsked : 1;  // set at the mount of a chart card
    U8 bCardPresent : 1;    // a card is mounted in the slot
    U8 bCardRudiraras : 1;  // the card holds "RUDIRARA" at its root
    U8 bWriteCandidate : 1; // scratch mark of the folder choice
} CARD_FLAGS;
CARD_FLAGS T_MMC_sCardFlags(U32 slot);
void T_MMC_vSetCardFlags(U32 slot, CARD_FLAGS flags);

// Draw callbacks of the import refusal (MMC_MESSAGE_LAYER) and of the
// chart-card notice (MMC_WARNING_MESSAGE_LAYER); view task.
void T_MMC_vDrawImportMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MMC_vDrawCardWarningMessage(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// The chart-card notice is registered.
BOOLEAN T_MMC_bCardWarningShown(void);

// Test hook: the pause after the import check (1000 ms on the board).
void T_MMC_vSetPauseMs(U32 u32Ms);
// Test hook: the task's statics as at process start (flags cleared,
// running), the first poll pending or, with bFirstPollDone, over.
void T_MMC_vResetForTest(BOOLEAN bFirstPollDone);

// Test hook: this folder stands for a writable card in slot 0 (NULL: the
// cards again, both slots' flags reset).
void T_MMC_vSetCaptureFolder(const char* pFolder);

// The capture list: the screenshots' thumbnails in "IMAGES", "SNAPSHOT" and
// "RECORD" of both cards, newest first by the capture time in their headers,
// undated ones after them by name. Names are path texts such as
// "/mnt/mmc0/SNAPSHOT/S00001.DAT"; name outputs take THUMBNAIL_NAME_SIZE
// bytes. With no entry a Next/Previous name output gets the text "None".
U32 T_MMC_u32ThumbNailsInList(void);
THUMBNAIL_TYPE T_MMC_eFindFirstThumbNail(char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindLastThumbNail(char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindNextThumbNail(const char* pCurrent, char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNail(const char* pCurrent, char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindFirstThumbNailImage(char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindLastThumbNailImage(char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindNextThumbNailImage(const char* pCurrent, char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindPreviousThumbNailImage(const char* pCurrent, char* pName, U32* pu32Position);
THUMBNAIL_TYPE T_MMC_eFindLatestThumbnail(char* pName, THUMBNAIL_TYPE eType, U32* pu32Position);
// The newest screenshot whose thumbnail waypoint lies exactly at ptMM, copied
// into *pOut: its name, and the header and pixels into pOut->snapshot (the
// caller's, so that a card pulled meanwhile frees nothing it holds). A file
// of the wrong size gives its header with bWrongSizeThumbnail set and no
// pixels. FALSE when none lies there.
BOOLEAN T_MMC_bFindThumbNailByLocation(POINT ptMM, THUMBNAIL_HEADER_TYPE* pOut);
// The same for a waypoint by its index: the preview record (valid until the
// next call), or NULL. Looks the waypoint up through the hook below.
THUMBNAIL_HEADER_TYPE* T_MMC_pFindThumbNailInListByLocation(U32 u32WaypointIndex);
// The position of a stored waypoint; FALSE for none. Installed at start-up.
typedef BOOLEAN (*T_MMC_WAYPOINT_PLACE_FN)(U32 u32WaypointIndex, POINT* pPt);
void T_MMC_vSetWaypointPlaceHook(T_MMC_WAYPOINT_PLACE_FN pfn);
// Loads one thumbnail file into the caller's record (card sizes too).
void T_MMC_vLoad_Snapshot_Thumbnail(const char* pFileName, THUMBNAIL_HEADER_TYPE* pDest);
// Marks the list for a rebuild (a card came or went).
void T_MMC_vInvalidateThumbNailList(void);
// The real file behind a card name; FALSE for any name that is not one of
// ours ("/mnt/mmc0/" or "/mnt/mmc1/", "IMAGES/", "SNAPSHOT/" or "RECORD/",
// a letter, five digits, "." and three letters).
BOOLEAN T_MMC_bCardPath(const char* pName, char* pPath, U32 u32PathSize);

// ---- folder choice and volume information --------------------------------

// Block size and, cooked, total and free space in KiB (capped at the U32
// range); raw, the two last hold block counts.
typedef struct tag_VOL_INFO {
    U32 u32BytesPerBlock;
    U32 u32TotalKB;
    U32 u32FreeKB;
} VOL_INFO;

// The folder for files of the listed sizes (0-terminated; NULL: no room
// check), by the names of the NULL-terminated list: a writable plain card
// before a writable chart card, an existing folder before a new one, slot 0
// before slot 1. A new heap string the caller frees; NULL when no card will do.
char* T_MMC_pcDeviceMakeDirectory(const char* const* ppDirectories, const U32* pu32Sizes);
// The slot's card has room for files of the listed sizes: free blocks at
// least one more than the blocks they take.
BOOLEAN T_MMC_bDeviceSpaceCheck(int nSlot, const U32* pu32Sizes);
BOOLEAN T_MMC_bGetVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo);
BOOLEAN T_MMC_bGetVolumeInfoFromDeviceName(const char* pPath, VOL_INFO* pInfo);
BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceIndex(int nSlot, VOL_INFO* pInfo);
BOOLEAN T_MMC_bGetRawVolumeInfoFromDeviceName(const char* pPath, VOL_INFO* pInfo);
BOOLEAN T_MMC_bIsCardWriteable(S32 s32Slot);
CARD_PRESENT T_MMC_eReadMMCCardType(int nSlot);
int T_MMC_vFindMMCSlot(int nSlot);
S32 T_MMC_vChartSelectDevice(void);
void T_MMC_vEnableMMCWrite(void);
// Test hook: replaces statvfs for the room and volume questions (NULL: the
// real call).
typedef int (*T_MMC_STATVFS_FN)(const char* pPath, struct statvfs* pOut);
void T_MMC_vSetStatvfsHook(T_MMC_STATVFS_FN pfn);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_MMC_NAV_DATA_CARD_SEAM;
extern const L_SEAM_TABLE T_MMC_NAV_DATA_CARD_GONE_SEAM;
extern const L_SEAM_TABLE T_MMC_NAV_DATA_CHECK_SEAM;
extern const L_SEAM_TABLE T_MMC_NAV_DATA_EXPORT_SEAM;
extern const L_SEAM_TABLE T_MMC_NAV_DATA_SELECTED_EXPORT_SEAM;
extern const L_SEAM_TABLE T_MMC_WAYPOINT_PLACE_SEAM;
