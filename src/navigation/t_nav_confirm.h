// Confirmations, the busy notice and the bulk actions of the navigation
// engine: formatting the navigation directories, exporting to the memory
// card and deleting everything, each asked first; plus the engine's own
// confirmation queue, drawn on NAV_CONF_LAYER with its keys on the
// navigation mailbox.
#pragma once
#include "core/u_language.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_icon.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef void (*NAV_CONF_ACTION)(void);

// A yes/no confirmation with the standard title in the message-box task;
// the answers run there.
void T_NAV_CONF_vSetup(const char* pStatement, NAV_CONF_ACTION pYes, NAV_CONF_ACTION pNo);

// The busy notice over every view while a long operation runs. Starting it
// waits a second so the view task has drawn it before the work begins.
void T_NAV_vStartBusy(void);
void T_NAV_vStopBusy(void);
BOOLEAN T_NAV_bIsBusyNotice(void);
void T_NAV_vSetBusyNotice(BOOLEAN bBusy);
void T_NAV_vRefreshBusy(void);
void T_NAV_vBusyNoticeDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void T_NAV_vBusyFormatNoticeDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
// The formatting notice; it stays until the process ends.
void T_NAV_vStartFormatBusy(void);
// In its place when the store could not be wiped, "Could not save
// navigation data", held long enough to be read before the process ends.
void T_NAV_vShowFormatFailed(void);
void T_NAV_vFormatFailedNoticeDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// Menu action "Format Nav Directories": asks, and on Yes shows the
// formatting notice, stops key delivery and hands the wipe to the
// navigation task (CMD_ID_NAV_WIPE_FLASH).
void T_NAV_vWipeNav(void);
void T_NAV_vConfirmWipe(void);

// Export of the whole store, or of the manager's selection, by the
// memory-card task ("TMMC").
void T_NAV_vExportAllNavData(void);
void T_NAV_vDoExportAllNavData(void);
void T_NAV_vExportSelectNavData(void);

// Delete all: refused while navigating; the automatic name counters are
// reset only once the user said Yes.
void T_NAV_vDeleteAllNavData(void);
void T_NAV_vDoDeleteAllNavData(void);

// The engine's own confirmation queue. Texts and icons must outlive the
// node (the statement is used in place); the head is shown.
void T_NAV_CONF_vShowOptions(const char* pTitle, const ICON* pTitleIcon, const char* pStatement,
                             const char* pLeftChoice, const char* pRightChoice, NAV_CONF_ACTION pfLeftAction,
                             NAV_CONF_ACTION pfRightAction);
// Keys of the shown confirmation (navigation task); FALSE when the queue is
// empty or the key is none of its own.
BOOLEAN T_NAV_CONF_bHandleKeys(const MSG_KEY_CHANGE* pKey);
void T_NAV_CONF_vReset(void);
void T_NAV_CONF_vRemoveAllMatching(const char* pStatement);
// Draw callback of NAV_CONF_LAYER.
void T_NAV_CONF_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
