// The HTML task's state and steps, for the task itself and its tests.
#pragma once
#include <atomic>

#include "graphics/gr_context.h"
#include "portinfo/htk_page.h"
#include "portinfo/t_html.h"

typedef enum tag_LINK_STATE : S32 {
    LINK_STATE_INACTIVE = 0,
    LINK_STATE_HYPERLINK = 1,
    LINK_STATE_PREVIOUS = 2,
    LINK_STATE_HOME = 3,
    LINK_STATE_NEXT = 4,
} LINK_STATE;

constexpr S32 HTML_URL_SIZE = 512;
constexpr S32 HTML_BITMAP_HEIGHT = 480;
constexpr S32 HTML_PAGE_TOP = 52;   // rows above the page area
constexpr S32 HTML_PAGE_ROWS = 369; // rows of the page area
constexpr S32 HTML_SCROLL_STEP = 19;

typedef struct tag_HTML_BROWSER_INFO {
    BITMAP HtmlInactiveBitmap;
    BITMAP HtmlActiveBitmap;
    GR_CONTEXT GrContext;
    COLOR* pActiveHtmlBuffer;
    MUTEX DrawResource;
    char cURL[HTML_URL_SIZE];
    HTML_DEVICE eDevice;
    LAYER_ID eView;
    SPLIT_WINDOW_TYPE eSplit;
    FOURCHARID fcidSplitPos;
    HTML_PAGE_INFO PageInfo;
    PIXELPOS StartPos;
    HYPER_LINK_INFO LinkInfo;
    std::atomic<BOOLEAN> bActiveBitmapValid;
    LINK_STATE eLinkState;
    // Read by the view task.
    std::atomic<S32> s32LeftBitmapMargin;
    std::atomic<S32> s32RightBitmapMargin;
    std::atomic<S32> s32ScreenBitmapWidth;
    std::atomic<S32> s32DrawBitmapWidth;
    BOOLEAN bPrevEnable;
    BOOLEAN bHomeEnable;
    BOOLEAN bNextEnable;
} HTML_BROWSER_INFO;

// The one browser.
HTML_BROWSER_INFO& T_HTML_Browser(void);
// Start-up steps of T_HTML_vMain before its wait loop.
void T_HTML_vInit(void);
void T_HTML_vHandleMessage(MsgHeader* pMsg);
// Back to the state before T_HTML_vInit (tests).
void T_HTML_vReset(void);

void T_HTML_vInitBrowser(U32 u32BrowserId, LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit, FOURCHARID fcidSplitPos,
                         MUTEX DrawResource, U32* pBuffer0, U32* pBuffer1);
void T_HTML_vUpdateBrowserGraphicsContext(U32 u32BrowserId);
// Loads the pilot-book index of the first card (slot 0 first) whose index
// loads, and publishes "IPPB": whether one did.
void T_HTML_vLoadHomepage(void);
BOOLEAN T_HTML_bLoadPage(U32 u32BrowserId, const char* pUrlPath, HTML_DEVICE eDevice, const char* pSearchComment,
                         BOOLEAN bRelative, BOOLEAN bRedirect);
void T_HTML_vDrawPage(U32 u32BrowserId);
// The page number of a URL: the 1 to 15 digits between its last "/" and last "."; else 0.
S32 T_HTML_nGetPageNumber(const char* url);
// TRUE when the local file lies on the card of the device (links resolved).
BOOLEAN T_HTML_bIsOnCard(const char* localName, HTML_DEVICE eDevice);
