// The HTML task: the pilot-book browser in the right pane of the chart+pilot-
// book view. It loads a card's page, lays it out and draws it with a title, a
// scroll bar and three buttons into one of two page bitmaps, swaps them, and
// the view task copies the finished one into the pane. It publishes "IPPB"
// (a card carries a pilot book).
#pragma once
#include "core/u_layer_ids.h"
#include "graphics/g_bitmap.h"
#include "kernel/l_mbox.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

typedef enum tag_HTML_DEVICE : S32 {
    HTML_DEVICE_UNDEF = 0,
    HTML_DEVICE_NET = 1,
    HTML_DEVICE_MMC0 = 2,
    HTML_DEVICE_MMC1 = 3,
    HTML_DEVICE_NAND = 4,
    HTML_DEVICE_MEM = 5,
} HTML_DEVICE;

typedef struct tag_MSG_HTML_LOAD_URL {
    GENERIC_MESSAGE header; // CMD_ID_HTML_LOAD_URL
    S32 s32BrowserId;
    char* pURL;           // pool copy owned by the message; NULL reloads the page on display
    char* pSearchComment; // pool copy owned by the message, or NULL
    HTML_DEVICE eDevice;
    BOOLEAN bRelative;
    BOOLEAN bRedirect;    // the task's own retry with the folder's index page
    BOOLEAN bNewGeometry; // the pane moved: recompute its geometry first
} MSG_HTML_LOAD_URL;

// Entry of HTMLTASK.
void T_HTML_vMain(void);

// A 512-byte URL from the pools (the caller frees it): access, "://", host, the
// card's mount folder ("/mnt/mmc0/" or "/mnt/mmc1/"), path; cut at 511 characters.
char* T_HTML_psMakeURL(const char* psAccess, const char* psHost, HTML_DEVICE eDevice, const char* psPath);
// Asks the task to open a page: the URL lower-cased and its first ".htm" made
// ".pbp" (whatever followed is dropped); the comment names where the page opens.
void T_HTML_vLoadURL(U32 u32BrowserId, const char* pURL, HTML_DEVICE eDevice, const char* pSearchComment,
                     BOOLEAN bRelative);
void T_HTML_vRefreshPage(U32 u32BrowserId);
void T_HTML_vRefreshAllBrowsers(void);
// -3 for either argument: the current one.
BOOLEAN T_HTML_bIsMyView(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit);
// The right pane of the chart+pilot-book view (view task).
void T_HTML_vDrawHtmlView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
