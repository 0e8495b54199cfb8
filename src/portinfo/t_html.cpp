/*
 * Runs the pilot-book browser task. Pages are loaded from memory cards with the htk toolkit and
 * drawn into an off-screen bitmap along with a title, a scroll bar and three navigation buttons.
 * That bitmap is then swapped under RES_HTML with the active one, which the view task copies to
 * the screen in T_HTML_vDrawHtmlView. All state sits in the single s_browser record plus s_bBound,
 * s_bKeysRegistered and s_s32PaneLeft, and the browser-id arguments are ignored. Loads asked for
 * from anywhere are queued through SendLoad to the task's own mailbox and run in HandleLoad.
 * Nothing loads or draws until CMD_ID_RUN_SYSTEM has bound the buffers and computed the geometry.
 */
#include "portinfo/t_html.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/ls_fs.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "portinfo/ht_url.h"
#include "portinfo/htk_icons.h"
#include "portinfo/t_html_internal.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

namespace {

// Passing -3 as a view or a split means the current one. T_HTML_vCheckKeyRegistration and
// T_HTML_bIsMyView resolve it.
constexpr S32 kCurrent = -3;
// Every key the pane registers, so that one call can unregister them all.
constexpr U32 kHtmlKeys = KEY_CURSOR | KEY_ZOOM_IN | KEY_ZOOM_OUT | KEY_GOTO;
constexpr COLOR kLinkColour = 0xFDC4;
constexpr U32 kPalette1 = 1, kPalette3 = 3;
// Home page on either card. UpdateLinkState also turns Home off when the current URL already
// contains this path.
const char kIndexPath[] = "rudirara/charts/pb/index.pbp";
// Zero-terminated list for L_SEMA_WaitMultiple in T_HTML_vMain.
const SEMA kWaitList[] = {SEMA_MBOX_HTML, 0};

HTML_BROWSER_INFO s_browser;
// Bound as the inactive and active bitmaps by T_HTML_vInitBrowser. The two swap roles on every
// T_HTML_vDrawPage.
U32 HtmlBitmapBuffer0[SCREEN_WIDTH * SCREEN_HEIGHT / 2];
U32 HtmlBitmapBuffer1[SCREEN_WIDTH * SCREEN_HEIGHT / 2];
// Lets registration happen once and lets unregistering happen only after a registration.
BOOLEAN s_bKeysRegistered = FALSE;
// Set by T_HTML_vInitBrowser. Loads and draws refuse to run until then.
BOOLEAN s_bBound = FALSE;
// The pane's left clip edge as the view task last drew it.
std::atomic<S32> s_s32PaneLeft{INT_MIN};

// Palette lookup that gives 0 while no colour table is set.
COLOR Colour(int i) { return gCOLOR_pcolColorTable != nullptr ? gCOLOR_pcolColorTable[i] : 0; }

// Copies a string into the H_MEMORY pool so a queued message owns its own text. HandleLoad, or
// SendLoad when sending fails, frees it.
char* psPoolCopy(const char* s)
{
    if (s == nullptr)
        return nullptr;
    size_t n = strlen(s) + 1;
    char* p = (char*)H_MEMORY_pvMalloc((U32)n);
    memcpy(p, s, n);
    return p;
}

// Loads are never done by the caller: the request is placement-built in pool memory and posted to
// M_HTML, so every page load runs on the HTML task.
void SendLoad(const char* pURL, HTML_DEVICE eDevice, const char* pComment, BOOLEAN bRelative, BOOLEAN bRedirect,
              BOOLEAN bNewGeometry)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_HTML_LOAD_URL))) MSG_HTML_LOAD_URL();
    m->header.Cmd = CMD_ID_HTML_LOAD_URL;
    m->s32BrowserId = 0;
    m->pURL = psPoolCopy(pURL);
    m->pSearchComment = psPoolCopy(pComment);
    m->eDevice = eDevice;
    m->bRelative = bRelative;
    m->bRedirect = bRedirect;
    m->bNewGeometry = bNewGeometry;
    // A nonzero result means the message was not queued, so the strings and the message are still
    // owned here and freed.
    if (L_MBOX_Send(M_HTML, &m->header.msghdr, 3, 0) != 0) {
        if (m->pURL != nullptr)
            H_MEMORY_vFree(m->pURL);
        if (m->pSearchComment != nullptr)
            H_MEMORY_vFree(m->pSearchComment);
        H_MEMORY_vFree(m);
    }
}

// A null URL makes T_HTML_bLoadPage reload b.cURL on b.eDevice.
void SendReload(BOOLEAN bNewGeometry) { SendLoad(nullptr, HTML_DEVICE_UNDEF, nullptr, FALSE, FALSE, bNewGeometry); }

bool bIsCard(HTML_DEVICE d) { return d == HTML_DEVICE_MMC0 || d == HTML_DEVICE_MMC1; }

// True only while the pilot-book view is current and sits in the right split.
bool bShowing() { return T_HTML_bIsMyView((LAYER_ID)kCurrent, (SPLIT_WINDOW_TYPE)kCurrent) == TRUE; }

// Truncates to size-1 bytes and always terminates, so size must be at least 1. For example,
// "abcdef" with size 4 gives "abc".
void CopyBounded(char* dst, const char* src, size_t size)
{
    size_t n = strlen(src);
    if (n >= size)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Copies HT_psNormalisePath's heap result and frees it. A null result becomes an empty string.
std::string Normalised(const char* path)
{
    char* n = HT_psNormalisePath(path);
    std::string s = n != nullptr ? std::string(n) : std::string();
    free(n);
    return s;
}

// Strict containment: the root must be a proper prefix followed by '/'. With root "/mnt/mmc0",
// "/mnt/mmc0/a" passes, while "/mnt/mmc0x/a" and "/mnt/mmc0" itself fail.
bool bUnder(const std::string& path, const std::string& root)
{
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// ---- Page load ----

BOOLEAN bExists(const char* name, const char* base)
{
    // Resolves the name against base and treats any attribute other than not-found as present.
    char* local = HTWWWToLocal(name, base);
    BOOLEAN r = local != nullptr && FS_GetFileAttributes(local) != FS_ATTR_NOT_FOUND ? TRUE : FALSE;
    free(local);
    return r;
}

// Derives the three button enables from the page number. For page 0 (a name that is not purely
// digits), Prev and Next are off and Home is on unless this is the index. For ".../7.pbp", Prev
// needs "./6.pbp" and Next needs "./8.pbp" beside it. A selected hyperlink always drops because it
// belonged to the old page, and a selected button drops if it is now disabled.
void UpdateLinkState(HTML_BROWSER_INFO& b)
{
    S32 n = T_HTML_nGetPageNumber(b.cURL);
    if (n == 0) {
        b.bPrevEnable = FALSE;
        b.bNextEnable = FALSE;
        b.bHomeEnable = strstr(b.cURL, kIndexPath) == nullptr ? TRUE : FALSE;
    } else {
        // T_HTML_nGetPageNumber caps n at INT_MAX-1, so n+1 cannot overflow and "./" plus the
        // digits plus ".pbp" fits 32 bytes.
        char name[32];
        snprintf(name, sizeof name, "./%d.pbp", (int)(n - 1));
        b.bPrevEnable = bExists(name, b.cURL);
        snprintf(name, sizeof name, "./%d.pbp", (int)(n + 1));
        b.bNextEnable = bExists(name, b.cURL);
        b.bHomeEnable = TRUE;
    }
    if (b.eLinkState == LINK_STATE_HYPERLINK || (b.eLinkState == LINK_STATE_PREVIOUS && !b.bPrevEnable) ||
        (b.eLinkState == LINK_STATE_HOME && !b.bHomeEnable) || (b.eLinkState == LINK_STATE_NEXT && !b.bNextEnable))
        b.eLinkState = LINK_STATE_INACTIVE;
}

// Called after htk_initHtml_Page_Info and before htk_loadPage, so the margins here shape the
// layout. The side margins follow the bitmap's own padding columns.
void SetPageStyle(HTML_BROWSER_INFO& b)
{
    HTML_PAGE_INFO* p = &b.PageInfo;
    htk_setFgColor(p, 15);
    htk_setBgColor(p, 0x80003A08u);
    htk_setHyperLinkColor(p, 29);
    htk_setHighlightFgColor(p, 0x80000821u);
    htk_setHighlightBgColor(p, 30);
    PAGE_DETAILS* d = &p->displayinfo.page_details;
    htk_setTMargin(d, 0);
    htk_setBMargin(d, 0);
    htk_setLMargin(d, b.s32LeftBitmapMargin + 13);
    htk_setRMargin(d, b.s32RightBitmapMargin + 19);
}

// ---- Drawing ----

void Box(BITMAP* bm, int colour, S32 x, S32 y, S32 w, S32 h)
{
    // Skips empty or negative sizes, which the width sums in the callers can produce for narrow
    // panes.
    if (w <= 0 || h <= 0)
        return;
    POINT p{x, y};
    G_BOX_vDrawFilled(bm, Colour(colour), &p, (U32)w, (U32)h);
}

void DrawTitle(BITMAP* bm, S32 W, S32 L)
{
    // A 2-row rule from L+3 to W-3.
    Box(bm, 236, L + 3, 434, W - 6 - L, 2);
    const FONT_DEF* font = U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr
                                                          : myriad_pro_bold_size17_font_def_ptr;
    const BYTE* text = (const BYTE*)Pilot_Book[nCurrentLanguage()];
    S32 tw = (S32)G_STRING_u32GetWidth(font, text);
    S32 fh = (S32)G_STRING_u32GetHeight(font);
    // Centres the text horizontally between L and W. For example, L=160, W=640 and a width of 100
    // give x=350.
    POINT at{(L + W - tw) / 2, 482 - (fh + 44) / 2};
    G_STRING_vPut(bm, Colour(35), &at, font, text);
}

// The track is 6 columns wide at the right edge, from row 42 over 389 rows. A thumb is drawn only
// when the laid-out page is taller than the window.
void DrawScrollBar(HTML_BROWSER_INFO& b, BITMAP* bm, S32 W, S32 R)
{
    S32 X = W - 6 - R;
    Box(bm, 239, X, 42, 6, 389);
    const PAGE_DETAILS* d = &b.PageInfo.displayinfo.page_details;
    S32 H = d->winDim.ph, M = d->max_height;
    if (!(H < M))
        return;
    // p runs from 100 at scroll 0 down to 0 at the last start. With M=1000, H=400 and py=300, p =
    // 100 - 300*100/600 = 50, and s = 400*100/1000 = 40.
    S32 p = 100 - b.StartPos.py * 100 / (M - H);
    S32 s = H * 100 / M;
    S32 h, Y;
    // A thumb shorter than 11 rows is fixed at 10 and placed over the remaining 379 rows. For
    // example, H=40 and M=2000 give s=2 and 778<1100, so h=10. Otherwise s=40 gives h=155 and,
    // with p=50, Y = 234*50/100+42 = 159.
    if (s * 389 < 1100) {
        h = 10;
        Y = p * 379 / 100 + 42;
    } else {
        h = s * 389 / 100;
        Y = (389 - h) * p / 100 + 42;
    }
    Box(bm, 240, X, Y, 1, h);
    Box(bm, 240, X, Y + h - 1, 6, 1);
    Box(bm, 241, X + 1, Y + 1, 4, h - 2);
    Box(bm, 242, X + 1, Y, 5, 1);
    Box(bm, 242, X + 5, Y, 1, h - 1);
}

// Centres on cx and row 19 using the normal icon's size. Selected takes precedence over enabled or
// unavailable.
void PutButton(BITMAP* bm, S32 cx, const ICON* normal, const ICON* sel, const ICON* unavail, bool selected,
               bool enabled)
{
    POINT at{cx - (S32)G_ICON_u32GetWidth(normal) / 2, 19 - (S32)G_ICON_u32GetHeight(normal) / 2};
    G_ICON_vPut(bm, selected ? sel : (enabled ? normal : unavail), &at);
}

// Splits L..W into thirds with two dividers and centres one button in each third. For L=0 and
// W=480, the dividers are at 160 and 320 and the centres at 80, 240 and 400.
void DrawNavigation(HTML_BROWSER_INFO& b, BITMAP* bm, S32 W, S32 L)
{
    Box(bm, 236, L + 3, 37, W - 6 - L, 2);
    Box(bm, 236, L + (W - L) / 3, 1, 2, 36);
    Box(bm, 236, L + 2 * (W - L) / 3, 1, 2, 36);
    PutButton(bm, L + (W + 3 - L) / 6, &previous_arrow_icon, &previous_arrow_sel_icon, &previous_arrow_unavail_icon,
              b.eLinkState == LINK_STATE_PREVIOUS, b.bPrevEnable);
    PutButton(bm, L + (W + 1 - L) / 2, &Home_icon, &Home_sel_icon, &Home_unavail_icon, b.eLinkState == LINK_STATE_HOME,
              b.bHomeEnable);
    PutButton(bm, L + (5 * (W - L) + 3) / 6, &next_arrow_icon, &next_arrow_sel_icon, &next_arrow_unavail_icon,
              b.eLinkState == LINK_STATE_NEXT, b.bNextEnable);
}

// ---- Keys ----

// -3 for either argument: the current one.
void T_HTML_vCheckKeyRegistration(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit)
{
    const S32 view = (S32)eView == kCurrent ? (S32)U_VIEW_eCurrentView() : (S32)eView;
    const S32 split = (S32)eSplit == kCurrent ? (S32)U_VIEW_eCurrentSplit() : (S32)eSplit;
    // The keys belong to the HTML task only while the pilot book is in the right split. Any other
    // view or split gives them back.
    if (view == CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY && split == SPLIT_RIGHT_WINDOW) {
        if (!s_bKeysRegistered) {
            U_KEYBOARD_bRegisterKeys(M_HTML, KEY_GOTO, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
            U_KEYBOARD_bRegisterKeys(M_HTML, KEY_ZOOM_IN | KEY_ZOOM_OUT, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY,
                                     REGISTER_VIEW);
            U_KEYBOARD_bRegisterKeys(M_HTML, KEY_CURSOR, KEY_CHANGE, TRUE, TRUE, CURSOR_4, REGISTER_VIEW);
            s_bKeysRegistered = TRUE;
        }
    } else if (s_bKeysRegistered) {
        U_KEYBOARD_bUnregisterKeys(M_HTML, kHtmlKeys);
        s_bKeysRegistered = FALSE;
    }
}

// Window height and laid-out page height, the two bounds every scroll clamps against.
S32 H() { return s_browser.PageInfo.displayinfo.page_details.winDim.ph; }
S32 M() { return s_browser.PageInfo.displayinfo.page_details.max_height; }
void Redraw() { T_HTML_vDrawPage(0); }
void Bad() { L_SEMA_Signal(SEMA_KEYCLICK_BAD); }
void Good() { L_SEMA_Signal(SEMA_KEYCLICK_GOOD); }

// Moves up one HTML_SCROLL_STEP, stopping at 0. Already at the top, it only signals a bad click
// and does not redraw.
void T_HTML_vScrollUp()
{
    if (!bShowing())
        return;
    S32& y = s_browser.StartPos.py;
    if (y > 0) {
        y = y - HTML_SCROLL_STEP < 0 ? 0 : y - HTML_SCROLL_STEP;
        Redraw();
    } else {
        y = 0;
        Bad();
    }
}

// Pins the start to the last full window, M-H, or to 0 when the page fits, then signals a bad
// click without redrawing.
void ScrollToEndRefused()
{
    S32 end = M() - H();
    s_browser.StartPos.py = end < 0 ? 0 : end;
    Bad();
}

void T_HTML_vScrollDown()
{
    if (!bShowing())
        return;
    S32& y = s_browser.StartPos.py;
    // Scrolling is allowed while the window's bottom, y+H, is above the page end. For M=1000 and
    // H=400, y never passes 600.
    if (H() + y < M()) {
        y = y + HTML_SCROLL_STEP > M() - H() ? M() - H() : y + HTML_SCROLL_STEP;
        Redraw();
    } else {
        ScrollToEndRefused();
    }
}

// Moves up by a window less one step, so one step's rows stay in view. The good click always
// sounds first, and a bad click follows at the top.
void T_HTML_vPageUp()
{
    Good();
    if (!bShowing())
        return;
    S32& y = s_browser.StartPos.py;
    if (y < 1) {
        y = 0;
        Bad();
    } else {
        y = y + HTML_SCROLL_STEP - H() < 0 ? 0 : y + HTML_SCROLL_STEP - H();
        Redraw();
    }
}

// Moves down by a window less one step and clamps at M-H, mirroring T_HTML_vPageUp.
void T_HTML_vPageDown()
{
    Good();
    if (!bShowing())
        return;
    S32& y = s_browser.StartPos.py;
    if (H() + y < M()) {
        y = y + H() - HTML_SCROLL_STEP > M() - H() ? M() - H() : y + H() - HTML_SCROLL_STEP;
        Redraw();
    } else {
        ScrollToEndRefused();
    }
}

// The CURSOR key let go: the page drawn again.
void T_HMTL_vNoScroll()
{
    if (bShowing())
        Redraw();
}

// Where the selected link's top lies against the window: -1 above, 0 inside, 1 below.
int LinkPlace()
{
    // Compares the link's position with the window's top, StartPos.py, and its bottom,
    // StartPos.py+H.
    S32 T = s_browser.StartPos.py, y = s_browser.LinkInfo.pos.py;
    return y < T ? -1 : (y < T + H() ? 0 : 1);
}

// Keeps stepping in dir while the active link lies on the side the move leaves behind, so the
// selection lands on the first link in view. When stepping fails, or the link found is past the
// far edge, the link is deactivated and the button state given as fallback is returned. Moving
// down with away=-1, links above the window are skipped, and a first hit below the window yields
// the fallback.
LINK_STATE StepLinks(ERRORCODE st, SINT dir, int away, LINK_STATE fallback)
{
    HTML_PAGE_INFO* p = &s_browser.PageInfo;
    while (st == HTK_SUCCESS && LinkPlace() == away)
        st = htk_activateHyperLink(p, dir, &s_browser.LinkInfo);
    if (st == HTK_SUCCESS && LinkPlace() == 0)
        return LINK_STATE_HYPERLINK;
    htk_deactivateHyperLink(p);
    return fallback;
}

// A state is accepted when it is a link, or a button that is enabled.
bool bSettled(LINK_STATE s)
{
    const HTML_BROWSER_INFO& b = s_browser;
    return s == LINK_STATE_HYPERLINK || (s == LINK_STATE_PREVIOUS && b.bPrevEnable) ||
           (s == LINK_STATE_HOME && b.bHomeEnable) || (s == LINK_STATE_NEXT && b.bNextEnable);
}

// The forward cycle is first visible link, further links down, then Previous, Home, Next, and
// round again. Disabled buttons are passed over for up to four rounds. If nothing is accepted, the
// selection clears. For example, after the last visible link with Prev disabled, the cycle goes to
// Home.
void T_HTML_vActivateNextLink()
{
    if (!bShowing())
        return;
    HTML_BROWSER_INFO& b = s_browser;
    HTML_PAGE_INFO* p = &b.PageInfo;
    bool links = p->displayinfo.num_hyper_links > 0;
    LINK_STATE s = b.eLinkState;
    bool done = false;
    for (int round = 0; round < 4 && !done; round++) {
        switch (s) {
        case LINK_STATE_INACTIVE:
        case LINK_STATE_NEXT:
            s = !links ? LINK_STATE_PREVIOUS
                       : StepLinks(htk_activateHyperLink(p, HTML_START, &b.LinkInfo), HTML_DOWN, -1, LINK_STATE_PREVIOUS);
            break;
        case LINK_STATE_HYPERLINK:
            s = StepLinks(htk_activateHyperLink(p, HTML_DOWN, &b.LinkInfo), HTML_DOWN, -1, LINK_STATE_PREVIOUS);
            break;
        case LINK_STATE_PREVIOUS: s = LINK_STATE_HOME; break;
        default: s = LINK_STATE_NEXT; break;
        }
        done = bSettled(s);
    }
    b.eLinkState = done ? s : LINK_STATE_INACTIVE;
    Redraw();
}

// The reverse cycle is Next, Home, Previous, then the last visible link (from HTML_END stepping
// up), then links upward and back to Next. An inactive state starts at Next.
void T_HTML_vActivatePrevLink()
{
    if (!bShowing())
        return;
    HTML_BROWSER_INFO& b = s_browser;
    HTML_PAGE_INFO* p = &b.PageInfo;
    bool links = p->displayinfo.num_hyper_links > 0;
    LINK_STATE s = b.eLinkState;
    bool done = false;
    for (int round = 0; round < 4 && !done; round++) {
        switch (s) {
        case LINK_STATE_INACTIVE: s = LINK_STATE_NEXT; break;
        case LINK_STATE_HYPERLINK:
            s = StepLinks(htk_activateHyperLink(p, HTML_UP, &b.LinkInfo), HTML_UP, 1, LINK_STATE_NEXT);
            break;
        case LINK_STATE_PREVIOUS:
            s = !links ? LINK_STATE_NEXT
                       : StepLinks(htk_activateHyperLink(p, HTML_END, &b.LinkInfo), HTML_UP, 1, LINK_STATE_NEXT);
            break;
        case LINK_STATE_HOME: s = LINK_STATE_PREVIOUS; break;
        default: s = LINK_STATE_HOME; break;
        }
        done = bSettled(s);
    }
    b.eLinkState = done ? s : LINK_STATE_INACTIVE;
    Redraw();
}

// A hyperlink is loaded relative to the current page unless it is absolute. Prev and Next name the
// numbered sibling. Home goes to "../index.pbp" from an index and to "./index.pbp" otherwise.
// UpdateLinkState keeps Prev and Next off when n is 0.
void T_HTML_vFollowLink()
{
    if (!bShowing())
        return;
    HTML_BROWSER_INFO& b = s_browser;
    char name[32];
    S32 n = T_HTML_nGetPageNumber(b.cURL);
    switch (b.eLinkState) {
    case LINK_STATE_HYPERLINK: {
        const char* url = (const char*)b.LinkInfo.hyper_link;
        T_HTML_vLoadURL(0, url, b.eDevice, nullptr, HTURL_isAbsolute(url) ? FALSE : TRUE);
        break;
    }
    case LINK_STATE_PREVIOUS:
    case LINK_STATE_NEXT:
        snprintf(name, sizeof name, "./%d.pbp", (int)(b.eLinkState == LINK_STATE_PREVIOUS ? n - 1 : n + 1));
        T_HTML_vLoadURL(0, name, b.eDevice, nullptr, TRUE);
        break;
    case LINK_STATE_HOME:
        T_HTML_vLoadURL(0, strstr(b.cURL, "index.pbp") != nullptr ? "../index.pbp" : "./index.pbp", b.eDevice, nullptr,
                        TRUE);
        break;
    default: break;
    }
}

// North and South scroll, East and West step the selection, and CURSOR_UP is the release, which
// redraws. The good click sounds only on the first report of a press, never on release. The zoom
// keys act as page up and down on press and redraw on release.
void HandleKey(const MSG_KEY_CHANGE* m)
{
    switch (m->key) {
    case KEY_CURSOR:
        switch (m->cursor) {
        case CURSOR_NORTH: T_HTML_vScrollUp(); break;
        case CURSOR_SOUTH: T_HTML_vScrollDown(); break;
        case CURSOR_EAST: T_HTML_vActivateNextLink(); break;
        case CURSOR_WEST: T_HTML_vActivatePrevLink(); break;
        case CURSOR_UP: T_HMTL_vNoScroll(); break;
        default: break;
        }
        if (m->count == 1 && m->cursor != CURSOR_UP)
            Good();
        break;
    case KEY_ZOOM_IN:
    case KEY_ZOOM_OUT:
        if (m->state == KEY_DOWN)
            m->key == KEY_ZOOM_IN ? T_HTML_vPageUp() : T_HTML_vPageDown();
        else if (m->state == KEY_UP && bShowing())
            Redraw();
        break;
    case KEY_GOTO:
        if (m->state == KEY_DOWN) {
            Good();
            T_HTML_vFollowLink();
        }
        break;
    default: break;
    }
}

// ---- Messages ----

void Subscribe(FOURCHARID id) { H_DATABASE_bRegisterForDataWithConditions(id, M_HTML, TRUE, FALSE, FALSE); }

// CSD0 and CSD1 are the card flags T_HTML_vLoadHomepage reads, so a change retries the home page.
// SZCH, also the split-position id given to T_HTML_vInitBrowser, rebuilds the geometry before
// queueing a reload. Palettes 1 and 3 get the link colour written into entries 177 and 178 before
// redrawing. A view or split change re-checks key ownership, with the other half resolved as
// current.
void HandleNewData(const MESSAGE_NEW_DATA* m)
{
    switch (m->FourCharId) {
    case FCID_CSD0:
    case FCID_CSD1: T_HTML_vLoadHomepage(); break;
    case FCID_SZCH:
        T_HTML_vUpdateBrowserGraphicsContext(0);
        SendReload(FALSE);
        break;
    case FCID_SPAL:
        if ((m->dbValue.u32Val == kPalette1 || m->dbValue.u32Val == kPalette3) && gCOLOR_pcolColorTable != nullptr) {
            gCOLOR_pcolColorTable[177] = kLinkColour;
            gCOLOR_pcolColorTable[178] = kLinkColour;
        }
        SendReload(FALSE);
        break;
    case FCID_CVEW: T_HTML_vCheckKeyRegistration((LAYER_ID)m->dbValue.s32Val, (SPLIT_WINDOW_TYPE)kCurrent); break;
    case FCID_CVAS: T_HTML_vCheckKeyRegistration((LAYER_ID)kCurrent, (SPLIT_WINDOW_TYPE)m->dbValue.s32Val); break;
    default: break;
    }
}

// New geometry is applied only after binding. The page is drawn only when the load succeeds. The
// strings are freed and nulled here because the message owns them.
void HandleLoad(MSG_HTML_LOAD_URL* m)
{
    if (m->bNewGeometry && s_bBound)
        T_HTML_vUpdateBrowserGraphicsContext((U32)m->s32BrowserId);
    if (T_HTML_bLoadPage((U32)m->s32BrowserId, m->pURL, m->eDevice, m->pSearchComment, m->bRelative, m->bRedirect))
        T_HTML_vDrawPage((U32)m->s32BrowserId);
    if (m->pURL != nullptr)
        H_MEMORY_vFree(m->pURL);
    if (m->pSearchComment != nullptr)
        H_MEMORY_vFree(m->pSearchComment);
    m->pURL = m->pSearchComment = nullptr;
}

} // namespace

// ---- Interface ----

HTML_BROWSER_INFO& T_HTML_Browser(void) { return s_browser; }

char* T_HTML_psMakeURL(const char* psAccess, const char* psHost, HTML_DEVICE eDevice, const char* psPath)
{
    char* url = (char*)H_MEMORY_pvMalloc(HTML_URL_SIZE);
    url[0] = '\0';
    std::string s;
    if (psAccess != nullptr)
        s += psAccess;
    s += "://";
    if (psHost != nullptr)
        s += psHost;
    if (eDevice == HTML_DEVICE_MMC0)
        s += "/mnt/mmc0/";
    else if (eDevice == HTML_DEVICE_MMC1)
        s += "/mnt/mmc1/";
    if (psPath != nullptr)
        s += psPath;
    CopyBounded(url, s.c_str(), HTML_URL_SIZE);
    return url;
}

void T_HTML_vLoadURL(U32 u32BrowserId, const char* pURL, HTML_DEVICE eDevice, const char* pSearchComment,
                     BOOLEAN bRelative)
{
    (void)u32BrowserId;
    std::string url;
    if (pURL != nullptr) {
        // Longer URLs than the task keeps are refused here.
        if (strlen(pURL) >= (size_t)HTML_URL_SIZE)
            return;
        // The whole URL is lowercased, and everything from the first ".htm" is replaced by ".pbp".
        // For example, "Pb/3.HTML#x" becomes "pb/3.pbp", so any anchor is dropped.
        url = pURL;
        for (char& c : url)
            c = (char)tolower((unsigned char)c);
        size_t at = url.find(".htm");
        if (at != std::string::npos)
            url = url.substr(0, at) + ".pbp";
    }
    SendLoad(pURL != nullptr ? url.c_str() : nullptr, eDevice, pSearchComment, bRelative, FALSE, FALSE);
}

void T_HTML_vRefreshPage(U32 u32BrowserId)
{
    (void)u32BrowserId;
    SendReload(FALSE);
}

void T_HTML_vRefreshAllBrowsers(void) { T_HTML_vRefreshPage(0); }

BOOLEAN T_HTML_bIsMyView(LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit)
{
    S32 view = (S32)eView == kCurrent ? (S32)U_VIEW_eCurrentView() : (S32)eView;
    S32 split = (S32)eSplit == kCurrent ? (S32)U_VIEW_eCurrentSplit() : (S32)eSplit;
    return view == CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY && split == SPLIT_RIGHT_WINDOW ? TRUE : FALSE;
}

// Runs on the view task. A change in the pane's left clip edge since the last call queues a reload
// with new geometry. Until a page has been drawn, the clip area is filled with background.
// Otherwise one row span of the active bitmap is copied in at the clip's left edge.
void T_HTML_vDrawHtmlView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec)
{
    if (pBitmap == nullptr || psWindowSpec == nullptr)
        return;
    HTML_BROWSER_INFO& b = s_browser;
    const WINDOW_LOCATION& w = psWindowSpec->drawWindow;
    S32 old = s_s32PaneLeft.exchange(w.s32ClipLeft);
    // The split moved: the HTML task recomputes its geometry and draws anew.
    if (old != INT_MIN && old != w.s32ClipLeft)
        SendReload(TRUE);
    BITMAP copy = *pBitmap;
    copy.s32ClipLeft = w.s32ClipLeft;
    copy.s32ClipTop = w.s32ClipTop;
    copy.s32ClipRight = w.s32ClipRight;
    copy.s32ClipBottom = w.s32ClipBottom;
    if (!b.bActiveBitmapValid) {
        // The clip's top and bottom may arrive in either order, so the fill takes the lower one as
        // its start.
        S32 bottom = w.s32ClipBottom < w.s32ClipTop ? w.s32ClipBottom : w.s32ClipTop;
        S32 top = w.s32ClipBottom < w.s32ClipTop ? w.s32ClipTop : w.s32ClipBottom;
        Box(&copy, 238, w.s32ClipLeft, bottom, w.s32ClipRight - w.s32ClipLeft + 1, top - bottom + 1);
        return;
    }
    // Held while reading, so the swap in T_HTML_vDrawPage cannot change the active buffer
    // mid-copy.
    L_MUTEX_Scope<RES_HTML> lock;
    S32 width = b.s32ScreenBitmapWidth;
    // When the left margin is the single padding column of an odd-width right split, copying
    // starts one column in. For example, w=311 gives W=312, and columns 1..311 are copied.
    S32 src = b.s32LeftBitmapMargin == 1 ? 1 : 0;
    // Never past the row of either bitmap, whatever the pane did meanwhile.
    if (width > b.HtmlActiveBitmap.pixels_wide - src)
        width = b.HtmlActiveBitmap.pixels_wide - src;
    if (width > copy.pixels_wide - w.s32ClipLeft)
        width = copy.pixels_wide - w.s32ClipLeft;
    if (width <= 0 || w.s32ClipLeft < 0 || b.HtmlActiveBitmap.pBuffer == nullptr)
        return;
    G_BMP_vCopyRegion(&b.HtmlActiveBitmap, &copy, src, w.s32ClipLeft, (U32)width);
}

// ---- Task ----

void T_HTML_vInitBrowser(U32 u32BrowserId, LAYER_ID eView, SPLIT_WINDOW_TYPE eSplit, FOURCHARID fcidSplitPos,
                         MUTEX DrawResource, U32* pBuffer0, U32* pBuffer1)
{
    (void)u32BrowserId;
    HTML_BROWSER_INFO& b = s_browser;
    b.eView = eView;
    b.eSplit = eSplit;
    b.fcidSplitPos = fcidSplitPos;
    b.DrawResource = DrawResource;
    b.bActiveBitmapValid = FALSE;
    b.HtmlInactiveBitmap.pBuffer = pBuffer0;
    L_MUTEX_Scope<RES_HTML> lock;
    b.HtmlActiveBitmap.pBuffer = pBuffer1;
    s_bBound = TRUE;
}

// Sets W, the drawn bitmap width, made even; w, the width shown; and the side margins L and R.
// With w=311, a right split gives L=1, R=0, W=312, and a left split gives L=160, R=1, W=312. A
// full window uses L=160 and the screen width. Any other split changes nothing.
void T_HTML_vUpdateBrowserGraphicsContext(U32 u32BrowserId)
{
    (void)u32BrowserId;
    HTML_BROWSER_INFO& b = s_browser;
    // Starts at 50 before the fetch of the split percentage.
    U32 percent = 50;
    H_DATABASE_bFetchU32(b.fcidSplitPos, &percent, nullptr, nullptr);
    S32 w, L, R, W;
    switch (b.eSplit) {
    case SPLIT_LEFT_WINDOW:
        w = T_VIEW_s32SplitViewLeftWidth(SCREEN_WIDTH, (S32)percent);
        L = 160;
        R = w & 1;
        W = w + (w & 1);
        break;
    case SPLIT_RIGHT_WINDOW:
        w = T_VIEW_s32SplitViewRightWidth(SCREEN_WIDTH, (S32)percent);
        L = w & 1;
        R = 0;
        W = w + (w & 1);
        break;
    case SPLIT_FULL_WINDOW:
        w = SCREEN_WIDTH;
        L = 160;
        R = 0;
        W = SCREEN_WIDTH;
        break;
    default: return;
    }
    // The bitmaps hold the screen's width at most.
    if (W < 2)
        W = 2;
    if (W > SCREEN_WIDTH)
        W = SCREEN_WIDTH;
    if (w > W)
        w = W;
    b.s32LeftBitmapMargin = L;
    b.s32RightBitmapMargin = R;
    b.s32DrawBitmapWidth = W;
    b.s32ScreenBitmapWidth = w;
    // Cleared during the rebuild, so the view task fills background until the next
    // T_HTML_vDrawPage.
    b.bActiveBitmapValid = FALSE;
    G_BUFFERS_pCreateBitmap((U32)W, HTML_BITMAP_HEIGHT, &b.HtmlInactiveBitmap, b.HtmlInactiveBitmap.pBuffer);
    {
        L_MUTEX_Scope<RES_HTML> lock;
        G_BUFFERS_pCreateBitmap((U32)W, HTML_BITMAP_HEIGHT, &b.HtmlActiveBitmap, b.HtmlActiveBitmap.pBuffer);
        // Both the GC and pActiveHtmlBuffer start HTML_PAGE_TOP rows into their buffers.
        // T_HTML_vDrawPage swaps the two pointers together with the buffers, so the GC always
        // draws into the inactive bitmap.
        b.pActiveHtmlBuffer = (COLOR*)b.HtmlActiveBitmap.pBuffer + HTML_PAGE_TOP * W;
    }
    gr_InitGC(&b.GrContext, W, HTML_PAGE_ROWS, (COLOR*)b.HtmlInactiveBitmap.pBuffer + HTML_PAGE_TOP * W);
}

// Reads the digits between the last '/' and the last '.'. ".../pb/12.pbp" gives 12.
// ".../index.pbp", "/a.b/7" (dot before the slash) and more than 15 digits give 0. Values above
// INT_MAX-1 also give 0, so n+1 stays within S32.
S32 T_HTML_nGetPageNumber(const char* url)
{
    if (url == nullptr)
        return 0;
    const char* slash = strrchr(url, '/');
    const char* dot = strrchr(url, '.');
    if (slash == nullptr || dot == nullptr || dot < slash)
        return 0;
    size_t n = (size_t)(dot - slash - 1);
    if (n < 1 || n > 15)
        return 0;
    for (const char* p = slash + 1; p < dot; p++)
        if (*p < '0' || *p > '9')
            return 0;
    long long v = strtoll(slash + 1, nullptr, 10);
    return v > INT_MAX - 1 ? 0 : (S32)v;
}

BOOLEAN T_HTML_bIsOnCard(const char* localName, HTML_DEVICE eDevice)
{
    if (localName == nullptr || !bIsCard(eDevice))
        return FALSE;
    // The first check is lexical: the normalised path must lie under the normalised mount root.
    std::string root = Normalised(P_HOST_DevicePath(eDevice == HTML_DEVICE_MMC0 ? "/mnt/mmc0" : "/mnt/mmc1").c_str());
    if (!bUnder(Normalised(localName), root))
        return FALSE;
    // Links on the card must not lead off it.
    char* realRoot = realpath(root.c_str(), nullptr);
    char* realFile = realpath(localName, nullptr);
    // The second check resolves symlinks. A file realpath cannot resolve passes on the lexical
    // check alone, while a resolved file needs a resolved root containing it.
    bool ok = realFile == nullptr || (realRoot != nullptr && bUnder(realFile, realRoot));
    free(realRoot);
    free(realFile);
    return ok ? TRUE : FALSE;
}

// Tries MMC0, then MMC1, stopping at the first card whose index loads, and publishes the outcome
// as FCID_IPPB.
void T_HTML_vLoadHomepage(void)
{
    BOOLEAN found = FALSE;
    const struct {
        FOURCHARID key;
        HTML_DEVICE device;
    } slots[] = {{FCID_CSD0, HTML_DEVICE_MMC0}, {FCID_CSD1, HTML_DEVICE_MMC1}};
    for (const auto& s : slots) {
        BOOLEAN present = FALSE;
        if (!H_DATABASE_bFetchBoolean(s.key, &present, nullptr, nullptr) || !present)
            continue;
        char* url = T_HTML_psMakeURL("file", nullptr, s.device, kIndexPath);
        char* local = HTWWWToLocal(url, nullptr);
        // The pilot book is there only when its index loads: one the load
        // refuses (off the card, empty, unreadable) leaves the next card to try.
        if (local != nullptr && FS_GetFileAttributes(local) != FS_ATTR_NOT_FOUND &&
            T_HTML_bLoadPage(0, url, s.device, nullptr, FALSE, FALSE)) {
            T_HTML_vDrawPage(0);
            found = TRUE;
        }
        free(local);
        H_MEMORY_vFree(url);
        if (found)
            break;
    }
    H_DATABASE_bUpdateValueBoolean(FCID_IPPB, found, P_NORMAL);
    log_me("[%d]%s: IPPB %d", __LINE__, "T_HTML_vLoadHomepage", (int)found);
}

BOOLEAN T_HTML_bLoadPage(U32 u32BrowserId, const char* pUrlPath, HTML_DEVICE eDevice, const char* pSearchComment,
                         BOOLEAN bRelative, BOOLEAN bRedirect)
{
    HTML_BROWSER_INFO& b = s_browser;
    // A null URL reloads the current page on its device, without a comment search.
    if (pUrlPath == nullptr) {
        pUrlPath = b.cURL;
        eDevice = b.eDevice;
        bRelative = FALSE;
        pSearchComment = nullptr;
    }
    if (!s_bBound || !bIsCard(eDevice))
        return FALSE;
    // A relative URL resolves against the current page's URL.
    char* local = HTWWWToLocal(pUrlPath, bRelative ? b.cURL : nullptr);
    if (local == nullptr)
        return FALSE;
    // A page, a link or a "../" chain that leads off the request's card fails as a bad device does.
    if (!T_HTML_bIsOnCard(local, eDevice)) {
        free(local);
        return FALSE;
    }
    // A card pulled during the read ends the page's reads early; the load keeps what it has.
    htk_initHtml_Page_Info(&b.PageInfo);
    SetPageStyle(b);
    HTK_PIXELDIM win{b.GrContext.nWidth, b.GrContext.nHeight};
    ERRORCODE st = htk_loadPage(&win, local, &b.PageInfo);
    BOOLEAN ok = FALSE;
    // Success needs laid-out elements, HTK_SUCCESS and a file URL for the local path. Only then
    // are cURL, the device, the button states and the scroll start updated.
    if (b.PageInfo.displayinfo.num_display_elements == 0) {
        // An empty or missing page goes to its folder's index, once: a redirect never redirects again.
        if (!bRedirect)
            SendLoad("../index.pbp", b.eDevice, nullptr, TRUE, TRUE, FALSE);
    } else if (st == HTK_SUCCESS) {
        char* url = HTLocalToWWW(local, "file");
        if (url != nullptr) {
            CopyBounded(b.cURL, url, sizeof b.cURL);
            free(url);
            b.eDevice = eDevice;
            UpdateLinkState(b);
            b.StartPos = PIXELPOS{0, 0};
            PIXELPOS at{0, 0};
            // With a search comment, the view opens at the row htk_getCommentPos finds; otherwise
            // it opens at the top.
            if (pSearchComment != nullptr &&
                htk_getCommentPos(&b.PageInfo, HTML_START, pSearchComment, &at) == HTK_SUCCESS)
                b.StartPos = PIXELPOS{0, at.py};
            ok = TRUE;
            log_me("[%d]%s: %s at %d", __LINE__, "T_HTML_bLoadPage", b.cURL, (int)b.StartPos.py);
        }
    }
    free(local);
    // Runs after every attempt, whether or not it succeeded.
    htk_garbageCollect();
    (void)u32BrowserId;
    return ok;
}

// Fills the whole inactive bitmap, draws the page at StartPos (highlighting only while a link is
// selected) and the chrome, then swaps the buffers under the lock. Finally it tells the view task
// to copy.
void T_HTML_vDrawPage(U32 u32BrowserId)
{
    (void)u32BrowserId;
    HTML_BROWSER_INFO& b = s_browser;
    if (!s_bBound || b.HtmlInactiveBitmap.pBuffer == nullptr || b.GrContext.pPixels == nullptr)
        return;
    S32 W = b.s32DrawBitmapWidth, L = b.s32LeftBitmapMargin, R = b.s32RightBitmapMargin;
    BITMAP* bm = &b.HtmlInactiveBitmap;
    Box(bm, 238, 0, 0, W, HTML_BITMAP_HEIGHT);
    htk_drawPage(&b.PageInfo, &b.GrContext, &b.StartPos, nullptr, b.eLinkState == LINK_STATE_HYPERLINK);
    DrawTitle(bm, W, L);
    DrawScrollBar(b, bm, W, R);
    DrawNavigation(b, bm, W, L);
    {
        L_MUTEX_Scope<RES_HTML> lock;
        U32* p = b.HtmlInactiveBitmap.pBuffer;
        b.HtmlInactiveBitmap.pBuffer = b.HtmlActiveBitmap.pBuffer;
        b.HtmlActiveBitmap.pBuffer = p;
        b.bActiveBitmapValid = TRUE;
        COLOR* gp = b.GrContext.pPixels;
        b.GrContext.pPixels = b.pActiveHtmlBuffer;
        b.pActiveHtmlBuffer = gp;
    }
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Returns everything to the unbound state, so loads and draws refuse until T_HTML_vInitBrowser
// runs again.
void T_HTML_vReset(void)
{
    HTML_BROWSER_INFO& b = s_browser;
    htk_initHtml_Page_Info(&b.PageInfo);
    b.HtmlInactiveBitmap = BITMAP{};
    b.HtmlActiveBitmap = BITMAP{};
    b.GrContext = GR_CONTEXT{};
    b.pActiveHtmlBuffer = nullptr;
    b.cURL[0] = '\0';
    b.eDevice = HTML_DEVICE_UNDEF;
    b.eView = (LAYER_ID)NO_VIEW_PRIORITY;
    b.eSplit = (SPLIT_WINDOW_TYPE)0;
    b.StartPos = PIXELPOS{0, 0};
    b.LinkInfo = HYPER_LINK_INFO{};
    b.bActiveBitmapValid = FALSE;
    b.eLinkState = LINK_STATE_INACTIVE;
    b.s32LeftBitmapMargin = b.s32RightBitmapMargin = b.s32ScreenBitmapWidth = b.s32DrawBitmapWidth = 0;
    b.bPrevEnable = b.bHomeEnable = b.bNextEnable = FALSE;
    s_bKeysRegistered = FALSE;
    s_bBound = FALSE;
    s_s32PaneLeft = INT_MIN;
}

// Card subscriptions wait for CMD_ID_RUN_SYSTEM, when the buffers are bound and the home page is
// first tried.
void T_HTML_vInit(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_HTML_vMain", (long)syscall(SYS_gettid));
    U_TASK_MAILBOX_vPublish(FCID_THTM, M_HTML, "Somebody else registered the HTML Task Mailbox", __FILE__, __LINE__);
    htk_initToolKit(STANDARD_WRAP);
    Subscribe(FCID_CVEW);
    Subscribe(FCID_CVAS);
    Subscribe(FCID_SZCH);
    Subscribe(FCID_SPAL);
}

// Every message, handled or not, goes to H_MEMORY_vDumpMail afterwards.
void T_HTML_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_SHUTDOWN:
        htk_initHtml_Page_Info(&s_browser.PageInfo);
        htk_shutdownToolKit();
        break;
    case CMD_ID_RUN_SYSTEM:
        Subscribe(FCID_CSD0);
        Subscribe(FCID_CSD1);
        T_HTML_vInitBrowser(0, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, FCID_SZCH, RES_HTML,
                            HtmlBitmapBuffer0, HtmlBitmapBuffer1);
        T_HTML_vUpdateBrowserGraphicsContext(0);
        T_HTML_vLoadHomepage();
        break;
    case CMD_ID_NEW_DATA: HandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm)); break;
    case CMD_ID_KEY_CHANGE: HandleKey(reinterpret_cast<MSG_KEY_CHANGE*>(gm)); break;
    case CMD_ID_HTML_LOAD_URL: HandleLoad(reinterpret_cast<MSG_HTML_LOAD_URL*>(gm)); break;
    default: break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

void T_HTML_vMain(void)
{
    T_HTML_vInit();
    for (;;) {
        // Each mailbox wake drains every queued message. A non-positive result only checks whether
        // the task must stop.
        const SEMA s = L_SEMA_WaitMultiple(kWaitList);
        if (s == SEMA_MBOX_HTML) {
            while (MsgHeader* m = L_MBOX_Receive(M_HTML))
                T_HTML_vHandleMessage(m);
        } else if (s <= 0) {
            L_TASK_ExitIfStopped();
        }
    }
}
