// The message-box task: confirmation boxes, information notes and local
// (pane-bound) boxes queued by any task, shown one at a time, answered by
// keys or time-outs; the asker's callback runs in this task.
#pragma once
#include "kernel/l_seam.h"
#include "core/u_language.h"
#include "graphics/g_icon.h"
#include "ui/u_dialog.h"
#include "ui/u_view.h"

typedef enum tag_MESSAGE_BOX_TYPE : S32 {
    MESSAGE_BOX_TYPE_BASIC = 0,
    MESSAGE_BOX_TYPE_CONF = 1,
    MESSAGE_BOX_TYPE_CONF_CUSTOM = 2,
    MESSAGE_BOX_TYPE_WARN = 3,
    MESSAGE_BOX_TYPE_WARN_SPECIAL = 4,
    MESSAGE_BOX_TYPE_CANCEL_ONLY = 5,
    MESSAGE_BOX_TYPE_BT_MSG_POPUP = 6,
    MESSAGE_BOX_TYPE_BT_SCAN = 7,
    MESSAGE_BOX_TYPE_UPDATE_BASE_MAP = 8,
    MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE = 9,
    MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE_LEFT_JUSTIFIED = 10,
    MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE_LEFT_JUSTIFIED_SCREEN_WIDE = 11,
} MESSAGE_BOX_TYPE;

typedef void (*MESSAGEBOX_ACTION)(void);

constexpr U32 MESSAGEBOX_MAX_INPUT_LINES = 5;
constexpr U32 MESSAGEBOX_MAX_LINE_BYTES = 511;

// "IBMU": state of the built-in map update.
constexpr U32 IBMU_ASKING = 0;
constexpr U32 IBMU_CONFIRMED = 1;
constexpr U32 IBMU_UPDATING = 2;
constexpr U32 IBMU_FINISHED = 3;

typedef struct tag_MESSAGEBOX_CONF_NODE {
    struct tag_MESSAGEBOX_CONF_NODE* pNext;
    char* pStatement;
    int nLines;
    // As many lines as the dialog wrapper can fill.
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    MESSAGEBOX_ACTION pYes;
    MESSAGEBOX_ACTION pNo;
    const char* pTitle;
    const char* pLeftChoice;
    const char* pRightChoice;
    U32 u32Timer;
    U32 u32TimerExpire;
    JUSTIFICATION TextJustification;
    MESSAGE_BOX_TYPE eType;
    const ICON* pIcon;
    U32 u32NumberOfInputLines;
    char* apMultiLineStatement[MESSAGEBOX_MAX_INPUT_LINES];
    // The caller's statement and the language the box's texts were taken in:
    // a statement or label that is an object's text is drawn in the language
    // current at each drawing. The pointer is compared, never read.
    const char* pStatementSource;
    U32 u32Language;
} MESSAGEBOX_CONF_NODE;

typedef struct tag_MESSAGEBOX_LOCAL_CONF_NODE {
    struct tag_MESSAGEBOX_LOCAL_CONF_NODE* pNext;
    char* pStatement;
    int nLines;
    LINEOFTEXT lines[DIALOG_MAX_LINES];
    MESSAGEBOX_ACTION pYes;
    MESSAGEBOX_ACTION pNo;
    const char* pTitle;
    const char* pLeftChoice;
    const char* pRightChoice;
    U32 u32Timer;
    U32 u32TimerExpire;
    JUSTIFICATION TextJustification;
    MESSAGE_BOX_TYPE eType;
    FOURCHARID u32SplitSizeFcid;
    SPLIT_WINDOW_TYPE eViewSplit;
    const ICON* pStatementIcon;
    const ICON* pLeftIcon;
    const ICON* pRightIcon;
    // The caller's statement and the language the box's texts were taken in:
    // a statement or label that is an object's text is drawn in the language
    // current at each drawing. The pointer is compared, never read.
    const char* pStatementSource;
    U32 u32Language;
} MESSAGEBOX_LOCAL_CONF_NODE;

typedef struct tag_MESSAGEBOX_INFO_NODE {
    struct tag_MESSAGEBOX_INFO_NODE* pNext;
    char* pStatement;
    INFO_ICON_TYPE eIcon;
    U32 u32Timer;
    U32 u32TimerExpire;
    // The caller's statement and the language the box's texts were taken in:
    // a statement or label that is an object's text is drawn in the language
    // current at each drawing. The pointer is compared, never read.
    const char* pStatementSource;
    U32 u32Language;
} MESSAGEBOX_INFO_NODE;

// Task entry (MESSAGEBOXTASK, mailbox 72 published as "TMBX").
void T_MESSAGEBOX_vMain(void);
// One message of the task's mailbox, in the task's thread (tests drive it).
void T_MESSAGEBOX_vHandleMessage(MsgHeader* pMsg);

// Queueing; callable from any task. Statements are copied; titles, labels
// and icons must outlive the box.
void T_MESSAGEBOX_vSetupConfMessageWithTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                             BOOLEAN bLeftChoiceAllowed, U32 u32Timer);
void T_MESSAGEBOX_vSetupConfMessageNoTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                           BOOLEAN bLeftChoiceAllowed, U32 u32Timer);
void T_MESSAGEBOX_vSetupWarnMessageWithTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                             BOOLEAN bLeftChoiceAllowed, U32 u32Timer);
void T_MESSAGEBOX_vSetupConfMessageNoTitleWithCancel(const char* pStatement, MESSAGEBOX_ACTION pCancel, U32 u32Timer);
void T_MESSAGEBOX_vSetupLanguageModeChangeWarnMessageWithTitle(const char* pTitle, const char* pStatement,
                                                               MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                                               BOOLEAN bLeftChoiceAllowed, U32 u32Timer);
void T_MESSAGEBOX_vSetupBasicMessage(const char* pStatement, U32 u32Timer);
void T_MESSAGEBOX_vSetupVariableConfMessageWithFixedImage(const char* pTitle, const char* const* pStatementLines,
                                                          U32 u32NumberOfInputLines, const char* pLeftText,
                                                          const char* pRightText, MESSAGEBOX_ACTION pNo,
                                                          MESSAGEBOX_ACTION pYes, const ICON* pIcon, U32 u32Timer,
                                                          BOOLEAN bTextCentered, BOOLEAN bBoxCentered);
void T_MESSAGEBOX_vSetupUpdateBaseMapDialog(U32 u32CurrentVersion, U32 u32NewVersion, U32 u32MinorVersion);
void T_MESSAGEBOX_vSetupLocalConfMessageWithTitle(const char* pStatement, MESSAGEBOX_ACTION pNo,
                                                  MESSAGEBOX_ACTION pYes, BOOLEAN bLeftChoiceAllowed, U32 u32Timer,
                                                  FOURCHARID u32Fcid, SPLIT_WINDOW_TYPE eSplit);
void T_MESSAGEBOX_vSetupLocalConfMessageNoTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                                BOOLEAN bLeftChoiceAllowed, U32 u32Timer, FOURCHARID u32Fcid,
                                                SPLIT_WINDOW_TYPE eSplit);
void T_MESSAGEBOX_vSetupLocalConfMessageWithTitleAndLabels(
    const char* pTitle, const char* pStatement, const ICON* pStatementIcon, const char* pLeftLabel,
    const ICON* pLeftIcon, MESSAGEBOX_ACTION pNo, const char* pRightLabel, const ICON* pRightIcon,
    MESSAGEBOX_ACTION pYes, BOOLEAN bLeftChoiceAllowed, U32 u32Timer, FOURCHARID u32Fcid, SPLIT_WINDOW_TYPE eSplit);
void T_MESSAGEBOX_vSetupLocalBasicMessage(const char* pStatement, U32 u32Timer, FOURCHARID u32Fcid,
                                          SPLIT_WINDOW_TYPE eSplit);
void T_MESSAGEBOX_vSetupInfoMessage(const char* pStatement, U32 u32Timer);
void T_MESSAGEBOX_vSetupInfoMessageWithIcon(const char* pStatement, INFO_ICON_TYPE eIcon, U32 u32Timer);

// The general adders behind the setups: the left action is kept as pNo,
// the right action as pYes.
void T_MESSAGEBOX_vAddMessageBox(const char* pTitle, const char* pStatement, const char* pLeftChoice,
                                 const char* pRightChoice, MESSAGEBOX_ACTION pfLeftAction,
                                 MESSAGEBOX_ACTION pfRightAction, U32 u32Timer, MESSAGE_BOX_TYPE eType);
void T_MESSAGEBOX_vAddMessageBoxWithIcon(const char* pTitle, const char* const* pStatementLines,
                                         const char* pLeftChoice, const char* pRightChoice,
                                         MESSAGEBOX_ACTION pfLeftAction, MESSAGEBOX_ACTION pfRightAction,
                                         U32 u32Timer, const ICON* pIcon, U32 u32NumberOfInputLines,
                                         MESSAGE_BOX_TYPE eType);
void T_MESSAGEBOX_vAddLocalConfMessageBox(const char* pTitle, const char* pStatement, const char* pLeftChoice,
                                          const char* pRightChoice, MESSAGEBOX_ACTION pfLeftAction,
                                          MESSAGEBOX_ACTION pfRightAction, U32 u32Timer, MESSAGE_BOX_TYPE eType,
                                          FOURCHARID u32Fcid, SPLIT_WINDOW_TYPE eSplit, const ICON* pStatementIcon,
                                          const ICON* pLeftIcon, const ICON* pRightIcon);
void T_MESSAGEBOX_vAddInfo(const char* pStatement, U32 u32Timer, INFO_ICON_TYPE eIcon);

// Removals; compare texts in the current language's encoding.
void T_MESSAGEBOX_vRemoveAllMatching(const char* pStatement);
void T_MESSAGEBOX_vRemoveAllMatchingInfo(const char* pStatement);
// The confirmation boxes whose Yes runs pYes, shown or queued, go unanswered
// (a question whose subject has gone); the keys follow what is left.
void T_MESSAGEBOX_vRemoveAllAnswering(MESSAGEBOX_ACTION pYes);
void T_MESSAGEBOX_vRemoveAllMatchingIcon(const ICON* pIcon);
void T_MESSAGEBOX_vRemoveBaseMapUpdate(void);
// The reader of the built-in map copy's progress (0 to 100) that the update
// box shows; NULL shows 0. Filled at start-up by the library that copies.
void T_MESSAGEBOX_vSetBaseMapProgress(U32 (*pfnPercent)(void));
// The data version of the installed base map, named in the update question.
void T_MESSAGEBOX_vSetBaseMapVersion(U32 (*pfnInstalledVersion)(void));
void T_MESSAGEBOX_vResetConfState(void);

// Draw callbacks (view task): MESSAGEBOX_LAYER and SWEEP_NOTE_LAYER.
void T_MESSAGEBOX_vDrawMessageBoxLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_MESSAGEBOX_vDrawLocalMessageBoxLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// Test support: the head boxes (NULL for none) and the update dialog's text.
const MESSAGEBOX_CONF_NODE* T_MESSAGEBOX_pHeadConf(void);
const MESSAGEBOX_LOCAL_CONF_NODE* T_MESSAGEBOX_pHeadLocal(void);
const MESSAGEBOX_INFO_NODE* T_MESSAGEBOX_pHeadInfo(void);
const char* T_MESSAGEBOX_pcBaseMapText(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_MESSAGEBOX_BASEMAP_PROGRESS_SEAM;
extern const L_SEAM_TABLE T_MESSAGEBOX_BASEMAP_VERSION_SEAM;
