/*
 * Keeps the toolkit's font metrics and image memory, lays a parsed HTML page out into positioned
 * display elements, and draws those elements onto a graphics context. htk_initToolKit must fill
 * the font table first, and htk_initHtml_Page_Info prepares a page record before htk_loadPage
 * parses a file and calls htk_layoutPage. Layout walks the parser's elements once: visible text
 * and images become elements placed line by line within the window width, while hidden link,
 * comment and line-break elements update the tables and the pen. htk_drawPage stores the display
 * origin and draws the visible elements; htk_drawTextOnGc colours them by search highlights and
 * the active link.
 */
#include "portinfo/htk_page.h"

#include <stdlib.h>
#include <string.h>

#include "graphics/gr_font.h"

namespace {

// Holds one metrics slot per font level and style (0 plain, 1 bold, 2 italic, 3 both, as Style
// maps them), shared by every page.
struct Toolkit {
    HTK_FONT_DETAIL font_details[HTK_LEVELS][HTK_STYLES];
    SINT wrap_type;
};
Toolkit s_tk;

constexpr U32 kImageMemory = 2097152;
// A bump area that htk_getImageMemory hands out and only htk_resetImageBuffer empties.
U8 s_img_buff[kImageMemory];
U32 s_img_fill;

struct NoImage {
    U8 px[HTK_NOIMAGE_SIZE * HTK_NOIMAGE_SIZE];
    // The placeholder raster is 1 on bands of width seven along the main diagonal and along c = 31
    // - r, and 255 elsewhere. DrawImage paints 1 in the foreground colour and every other value in
    // the background colour, giving a cross.
    NoImage()
    {
        for (int r = 0; r < HTK_NOIMAGE_SIZE; r++)
            for (int c = 0; c < HTK_NOIMAGE_SIZE; c++)
                px[r * HTK_NOIMAGE_SIZE + c] = (abs(c - r) <= 3 || abs(c - (31 - r)) <= 3) ? 1 : 255;
    }
};
const NoImage s_noImage;
// Images past the table share this element: the placeholder, without one of their own.
IMAGE_ELEMENT s_spareImage;

// Bold and italic map to 1 and 2, and together to 3; the result is the second index of the font
// table.
int Style(DISPLAY_FORMAT f)
{
    bool b = ht_isFontBold(f), i = ht_isFontItalic(f);
    return b && i ? 3 : (b ? 1 : (i ? 2 : 0));
}

// ---- Layout ----

struct Layout {
    HTML_PAGE_INFO* page;
    HTML_DISPLAY_INFO* di;
    PAGE_DETAILS* d;
    // x and y are the pen on the page, y growing downward; E is the widest right edge plus right
    // margin so far; h is the current line's height; t is the last text height, used for lines
    // begun by breaks or images; s is the current line's first element; n counts placed elements;
    // k counts loaded images.
    SINT x, y, E, h, t, s, n, k;
    ERRORCODE result;
    // Set by the first link element and not cleared here; while it is set, each link-formatted
    // piece adds to the last link's element count.
    bool linkOpen;
    bool overLinkJustBefore; // the last element that counted was a link past the table

    // Origin y stays 0 until CloseLine fills in the line's bottom; the element count stops growing
    // at HTK_DISPLAY_CAP.
    void Place(DISPLAY_FORMAT f, SINT w, SINT hgt, SINT at, U8* text, SINT len)
    {
        DISPLAY_ELEMENT* e = &di->display_elements[n];
        *e = DISPLAY_ELEMENT{f, {w, hgt}, {at, 0}, {text, len}};
        if (n < HTK_DISPLAY_CAP) {
            n++;
            if (ht_isHyperLink(f) && linkOpen && di->num_hyper_links > 0)
                di->hyper_links[di->num_hyper_links - 1].no_diselem++;
        }
    }

    void Align()
    {
        if (s >= n)
            return;
        DISPLAY_ELEMENT* first = &di->display_elements[s];
        DISPLAY_FORMAT a = ht_getFontAlignment(first->dformat);
        if (a == HT_ALIGN_LEFT)
            return;
        DISPLAY_ELEMENT* last = &di->display_elements[n - 1];
        SINT width = last->origin.px + last->dimension.pw - first->origin.px;
        SINT avail = d->winDim.pw - d->left_margin - d->right_margin;
        if (width >= avail)
            return;
        SINT shift = a == HT_ALIGN_CENTRE ? (avail - width) / 2 : avail - width;
        for (SINT i = s; i < n; i++)
            di->display_elements[i].origin.px += shift;
    }

    // The line's bottom to its pieces, and its alignment.
    void CloseLine()
    {
        for (SINT i = s; i < n; i++)
            di->display_elements[i].origin.py = y + h;
        Align();
    }

    void FinishLine(SINT nextHeight)
    {
        CloseLine();
        // The next line begins at the left margin, below this one plus the line spacing;
        // nextHeight is the starting height of that new line.
        y += h + d->linespace;
        x = d->left_margin;
        h = nextHeight;
        s = n;
    }

    ERRORCODE Image(bool checkLineEnd)
    {
        HT_CONTEXT* c = &page->htcontext;
        int iw = -1, ih = -1;
        ht_getCurrentImageDim(c, &iw, &ih);
        // Beyond HTK_MAX_IMAGES every image loads into the one spare record, so those elements
        // share it.
        IMAGE_ELEMENT* img = k < HTK_MAX_IMAGES ? &di->image_elements[k] : &s_spareImage;
        ERRORCODE st = htk_loadImage(c, img);
        if (HTK_bIsError(st))
            return st;
        // When the page gives no size (-1 for both), the loaded image's size is used, which is the
        // placeholder's size.
        if (iw == -1 && ih == -1) {
            iw = img->image_dimension.pw;
            ih = img->image_dimension.ph;
        }
        // Only when wrapping does an image that would pass the right margin start a new line,
        // sized by the last text height.
        if (checkLineEnd && x + iw > d->winDim.pw - d->right_margin)
            FinishLine(t);
        h = ih > h ? ih : h;
        // The element's text pointer carries the IMAGE_ELEMENT and its length is 0; DrawImage
        // reads the record back, and Chars skips image elements.
        Place(ht_getCurrentElement(c), iw, ih, x, (U8*)img, 0);
        k++;
        x += iw;
        E = x + d->right_margin > E ? x + d->right_margin : E;
        return HTK_SUCCESS;
    }

    ERRORCODE Text(bool wrap)
    {
        HT_CONTEXT* c = &page->htcontext;
        DISPLAY_FORMAT f = ht_getCurrentElement(c);
        HTK_PIXELDIM dim;
        ERRORCODE st = htk_getNormalTextDim(f, c, &dim);
        if (HTK_bIsError(st))
            return st;
        U8* text = (U8*)ht_getCurrentElementText(c);
        // A piece without text still takes its font height but no width.
        SINT len = text != nullptr ? (SINT)ht_getCurrentElementTextLen(c) : 0;
        SINT w = text != nullptr ? dim.pw : 0;
        SINT ch = dim.ph;
        t = ch;
        h = ch > h ? ch : h;
        // Unwrapped text may run past the right margin; E records how far, for max_width.
        if (!wrap) {
            Place(f, w, ch, x, text, len);
            x += w;
            E = x + d->right_margin > E ? x + d->right_margin : E;
            return HTK_SUCCESS;
        }
        SINT R = d->winDim.pw - d->right_margin;
        if (x > R)
            FinishLine(ch);
        if (x + w <= R) {
            Place(f, w, ch, x, text, len);
            x += w;
            return HTK_SUCCESS;
        }
        if (text == nullptr || len == 0)
            return HTK_SUCCESS;
        // w is length times character width, so cw recovers one character's width. F is how many
        // characters a full line holds, and m how many still fit after x. Example: margins 20 and
        // 5 in a window 320 wide, with cw 8, give R 315 and F 36; at x 251, m is 8.
        SINT cw = w / len;
        if (cw <= 0)
            cw = 1;
        SINT F = (R - d->left_margin) / cw;
        while (len > 0) {
            SINT m = (R - x) / cw;
            if (len < m) {
                Place(f, cw * len, ch, x, text, len);
                x += cw * len;
                return HTK_SUCCESS;
            }
            SINT b = 0;
            // A break is sought at a space among characters 1 to m - 1. The piece takes the
            // characters before that space, and the spaces are skipped at the start of the next
            // line.
            for (SINT i = m - 1; i >= 1; i--) {
                if (text[i] == ' ') {
                    b = i;
                    break;
                }
            }
            // With no space, a full line breaks hard after m - 1 characters, while a partly filled
            // line gets an empty piece so the whole word moves to the next line.
            if (b == 0)
                b = m == F ? m - 1 : 0;
            // A window narrower than two characters still takes one per line.
            if (m == F && b < 1)
                b = 1;
            if (b > len)
                b = len;
            Place(f, cw * b, ch, x, text, b);
            // Once the element table is full, the rest of the text is dropped.
            if (n >= HTK_DISPLAY_CAP)
                return HTK_SUCCESS;
            FinishLine(ch);
            text += b;
            len -= b;
            while (len > 0 && *text == ' ') {
                text++;
                len--;
            }
        }
        return HTK_SUCCESS;
    }

    ERRORCODE Hidden(DISPLAY_FORMAT f)
    {
        HT_CONTEXT* c = &page->htcontext;
        // A break ends the line and starts the next one at the last text height.
        if (ht_isLineBreak(f)) {
            FinishLine(t);
            overLinkJustBefore = false;
        } else if (ht_isHyperLink(f)) {
            char* url = ht_getCurrentElementHLink(c);
            if (url == nullptr)
                return HTK_ERR_NULL;
            overLinkJustBefore = false;
            // A link record starts at the next element to be placed, and Place counts its pieces.
            // Past HTK_MAX_LINKS the link is dropped and the overflow is remembered for a comment
            // that follows.
            if (di->num_hyper_links < HTK_MAX_LINKS) {
                di->hyper_links[di->num_hyper_links++] =
                    HYPER_LINK{(U32)n, (U8*)url, (SINT)ht_getCurrentElementHLinkLen(c), 0};
            } else {
                result = HTK_TOO_MANY_LINKS;
                overLinkJustBefore = true;
            }
            linkOpen = true;
        } else if (ht_isComment(f)) {
            // A comment records the first element of the current line, which CommentPos turns into
            // that line's top. An extra comment straight after an overflowing link is an error;
            // any other overflow only sets the result.
            comments++;
            if (comments <= HTK_MAX_COMMENTS) {
                char* text = ht_getCurrentElementText(c);
                if (text == nullptr)
                    return HTK_ERR_NULL;
                di->comments[di->num_comments++] =
                    HTK_COMMENT{(U8*)text, (SINT)ht_getCurrentElementTextLen(c), (U32)s};
            } else {
                if (overLinkJustBefore)
                    return HTK_ERR_LINKS_FULL;
                result = HTK_TOO_MANY_COMMENTS;
            }
            overLinkJustBefore = false;
        }
        return HTK_SUCCESS;
    }

    SINT comments = 0;
};

} // namespace

// ---- Toolkit ----

ERRORCODE htk_initToolKit(SINT wrapType)
{
    if (wrapType < 0 || wrapType > STRICT_WRAP)
        return HTK_ERR_RANGE;
    ht_initHTML();
    HTK_FONT_INFO info{2, 1, 1};
    // Every level and style gets the same default font info, which htk_AddFontInfo can replace
    // slot by slot; the first failing slot aborts with its error and leaves the wrap type
    // unchanged.
    for (SINT level = 0; level < HTK_LEVELS; level++) {
        for (SINT style = 0; style < HTK_STYLES; style++) {
            ERRORCODE st = htk_AddFontInfo(&info, level, style);
            if (HTK_bIsError(st))
                return st;
        }
    }
    s_tk.wrap_type = wrapType;
    return HTK_SUCCESS;
}

ERRORCODE htk_shutdownToolKit(void)
{
    ht_shutdownHTML();
    return HTK_SUCCESS;
}

ERRORCODE htk_garbageCollect(void)
{
    ht_garbageCollect();
    return HTK_SUCCESS;
}

ERRORCODE htk_AddFontInfo(const HTK_FONT_INFO* pInfo, SINT level, SINT style)
{
    if (pInfo == nullptr)
        return HTK_ERR_NULL;
    if (level < 0 || level >= HTK_LEVELS || style < 0 || style >= HTK_STYLES)
        return HTK_ERR_RANGE;
    // The metrics come from the raster layer, which reads them off a context.
    COLOR pixel = 0;
    // A 1 x 1 context over the local pixel is enough to read the metrics. Widths and heights are
    // scaled by the zoom: an 8 x 8 font at zoom 2, 1 gives 16 x 8.
    GR_CONTEXT gc;
    SINT w = 0, hgt = 0;
    ERRORCODE st = gr_InitGC(&gc, 1, 1, &pixel);
    if (!GR_bIsError(st))
        st = gr_SetFontType(&gc, pInfo->font);
    if (!GR_bIsError(st))
        st = gr_GetFontWidth(&gc, &w);
    if (!GR_bIsError(st))
        st = gr_GetFontHeight(&gc, &hgt);
    if (GR_bIsError(st))
        return st;
    HTK_FONT_DETAIL* fd = &s_tk.font_details[level][style];
    fd->info = *pInfo;
    fd->char_width = pInfo->zoom_x * w;
    fd->char_height = pInfo->zoom_y * hgt;
    return HTK_SUCCESS;
}

ERRORCODE htk_getFont(HTK_FONT_INFO* pOut, SINT level, SINT style)
{
    if (pOut == nullptr)
        return HTK_ERR_NULL;
    if (level < 0 || level >= HTK_LEVELS || style < 0 || style >= HTK_STYLES)
        return HTK_ERR_RANGE;
    *pOut = s_tk.font_details[level][style].info;
    return HTK_SUCCESS;
}

ERRORCODE htk_getFontWidth(DISPLAY_FORMAT f, SINT* pWidth, SINT* pHeight)
{
    if (pWidth == nullptr || pHeight == nullptr)
        return HTK_ERR_NULL;
    // Font levels in a format count from 1, hence the - 1; the level is not range-checked here.
    const HTK_FONT_DETAIL* fd = &s_tk.font_details[ht_getFontLevel(f) - 1][Style(f)];
    *pWidth = fd->char_width;
    *pHeight = fd->char_height;
    return HTK_SUCCESS;
}

ERRORCODE htk_getNormalTextDim(DISPLAY_FORMAT f, HT_CONTEXT* pCtx, HTK_PIXELDIM* pDim)
{
    if (pCtx == nullptr || pDim == nullptr)
        return HTK_ERR_NULL;
    SINT cw = 0, ch = 0;
    htk_getFontWidth(f, &cw, &ch);
    // The width comes from the context's current element length, not from f; 10 characters at
    // width 8 give 80.
    pDim->pw = (SINT)ht_getCurrentElementTextLen(pCtx) * cw;
    pDim->ph = ch;
    return HTK_SUCCESS;
}

// ---- Page record ----

ERRORCODE htk_initHtml_Page_Info(HTML_PAGE_INFO* pPage)
{
    if (pPage == nullptr)
        return HTK_ERR_NULL;
    // The first call on a record initialises its parser context and later calls reset it, telling
    // the two apart by the HTK_INITIALIZED marker.
    if (pPage->initialized != HTK_INITIALIZED) {
        ht_initHTContext(&pPage->htcontext);
        pPage->initialized = HTK_INITIALIZED;
    } else {
        ht_resetHTContext(&pPage->htcontext);
    }
    PAGE_DETAILS* d = &pPage->displayinfo.page_details;
    d->left_margin = 20;
    d->top_margin = 5;
    d->right_margin = 5;
    d->bottom_margin = 5;
    d->linespace = 3;
    d->display_origin = PIXELPOS{0, 0};
    // Highlights and the search position are reset too, so a new search starts at the top.
    htk_initHighlightSearchDetails(pPage);
    htk_initCurrentSearchPosDetail(pPage);
    return HTK_SUCCESS;
}

// These setters store values as given; colours are read at each drawing, and margins and spacing
// at the next layout.
ERRORCODE htk_setFgColor(HTML_PAGE_INFO* p, U32 c) { return p ? (p->displayinfo.page_details.fgColor = c, HTK_SUCCESS) : HTK_ERR_NULL; }
ERRORCODE htk_setBgColor(HTML_PAGE_INFO* p, U32 c) { return p ? (p->displayinfo.page_details.bgColor = c, HTK_SUCCESS) : HTK_ERR_NULL; }
ERRORCODE htk_setHyperLinkColor(HTML_PAGE_INFO* p, U32 c)
{
    return p ? (p->displayinfo.page_details.hlink_dis_Color = c, HTK_SUCCESS) : HTK_ERR_NULL;
}
ERRORCODE htk_setHighlightFgColor(HTML_PAGE_INFO* p, U32 c)
{
    return p ? (p->displayinfo.page_details.highlight_fgColor = c, HTK_SUCCESS) : HTK_ERR_NULL;
}
ERRORCODE htk_setHighlightBgColor(HTML_PAGE_INFO* p, U32 c)
{
    return p ? (p->displayinfo.page_details.highlight_bgColor = c, HTK_SUCCESS) : HTK_ERR_NULL;
}
ERRORCODE htk_setLMargin(PAGE_DETAILS* d, SINT v) { return d ? (d->left_margin = v, HTK_SUCCESS) : HTK_ERR_NULL; }
ERRORCODE htk_setRMargin(PAGE_DETAILS* d, SINT v) { return d ? (d->right_margin = v, HTK_SUCCESS) : HTK_ERR_NULL; }
ERRORCODE htk_setTMargin(PAGE_DETAILS* d, SINT v) { return d ? (d->top_margin = v, HTK_SUCCESS) : HTK_ERR_NULL; }
ERRORCODE htk_setBMargin(PAGE_DETAILS* d, SINT v) { return d ? (d->bottom_margin = v, HTK_SUCCESS) : HTK_ERR_NULL; }
ERRORCODE htk_setLineSpace(PAGE_DETAILS* d, SINT v) { return d ? (d->linespace = v, HTK_SUCCESS) : HTK_ERR_NULL; }

// The position given is the origin stored by the last htk_drawPage.
ERRORCODE htk_getCurrentPos(HTML_PAGE_INFO* p, PIXELPOS* pos)
{
    if (p == nullptr || pos == nullptr)
        return HTK_ERR_NULL;
    *pos = p->displayinfo.page_details.display_origin;
    return HTK_SUCCESS;
}

ERRORCODE htk_getDimension(HTML_PAGE_INFO* p, HTK_PIXELDIM* dim)
{
    if (p == nullptr || dim == nullptr)
        return HTK_ERR_NULL;
    *dim = p->displayinfo.page_details.winDim;
    return HTK_SUCCESS;
}

char* htk_getTitle(HT_CONTEXT* c)
{
    if (c == nullptr)
        return nullptr;
    // The first title tag with attribute values wins, and its first value is copied into a
    // malloc'ed, terminated string that the caller frees. A value with no text gives an empty
    // string; NULL comes back when there is no title or malloc fails.
    for (int i = 0; i < c->tag_list.last_tag; i++) {
        HT_TAGDATA* t = &c->tag_list.tag_data[i];
        if (t->tag_num != HT_WORD_TITLE || t->tag_value.attrib_data.attrib_values == nullptr)
            continue;
        HT_VALUE* v = &t->tag_value.attrib_data.attrib_values[0];
        long n = v->value != nullptr ? v->len : 0;
        char* r = (char*)malloc((size_t)n + 1);
        if (r != nullptr) {
            if (n > 0)
                memcpy(r, v->value, (size_t)n);
            r[n] = '\0';
        }
        return r;
    }
    return nullptr;
}

// ---- Layout ----

ERRORCODE htk_loadPage(const HTK_PIXELDIM* pWindow, const char* fileName, HTML_PAGE_INFO* pPage)
{
    if (pWindow == nullptr || fileName == nullptr || pPage == nullptr)
        return HTK_ERR_NULL;
    if (pWindow->pw < 0 || pWindow->ph < 0)
        return HTK_ERR_RANGE;
    PAGE_DETAILS* d = &pPage->displayinfo.page_details;
    d->winDim = *pWindow;
    d->max_width = pWindow->pw;
    d->max_height = pWindow->ph;
    char url[HTK_PATH_SIZE];
    ERRORCODE st = htk_convertToLibWWW(fileName, url);
    if (HTK_bIsError(st))
        return st;
    (void)ht_parseFile(url, &pPage->htcontext);
    // The parser's status is not checked; layout works on whatever elements the context holds.
    return htk_layoutPage(pWindow, pPage);
}

ERRORCODE htk_layoutPage(const HTK_PIXELDIM* pWindow, HTML_PAGE_INFO* pPage)
{
    if (pWindow == nullptr || pPage == nullptr)
        return HTK_ERR_NULL;
    if (pWindow->pw < 0 || pWindow->ph < 0)
        return HTK_ERR_RANGE;
    HTML_DISPLAY_INFO* di = &pPage->displayinfo;
    PAGE_DETAILS* d = &di->page_details;
    d->winDim = *pWindow;
    d->max_width = pWindow->pw;
    d->max_height = pWindow->ph;
    // Each layout rebuilds every table from zero, so no link or comment stays active.
    pPage->current_info.active_comment_index = -1;
    pPage->current_info.active_hlink_index = -1;
    di->num_image_elements = 0;
    di->num_hyper_links = 0;
    di->num_book_marks = 0;
    di->num_comments = 0;
    di->num_display_elements = 0;
    d->display_origin = PIXELPOS{0, 0};

    Layout L{};
    L.page = pPage;
    L.di = di;
    L.d = d;
    L.x = d->left_margin;
    L.y = d->top_margin;
    // E starts at the window width, so max_width never ends up narrower than the window.
    L.E = pWindow->pw;
    L.result = HTK_SUCCESS;

    HT_CONTEXT* c = &pPage->htcontext;
    if (!ht_gotoFirstElement(c))
        return HTK_ERR_RANGE;
    // A context without tags lays out nothing.
    for (bool more = c->tag_list.last_tag > 0; more; more = ht_gotoNextElement(c)) {
        DISPLAY_FORMAT f = ht_getCurrentElement(c);
        ERRORCODE st = HTK_SUCCESS;
        if (!ht_isDisplayableElement(f)) {
            st = L.Hidden(f);
        } else {
            L.overLinkJustBefore = false;
            // Preformatted text is kept unbroken only under STANDARD_WRAP; other wrap types break
            // it like normal text.
            bool unbroken = ht_isPreFormattedText(f) && s_tk.wrap_type == STANDARD_WRAP;
            if (ht_isImageElement(f))
                st = L.Image(!unbroken);
            else
                st = L.Text(!unbroken);
        }
        // An error returns before n is stored, so the page then has no display elements, though
        // links and comments may already be recorded.
        if (HTK_bIsError(st))
            return st;
    }
    // The last line still needs its bottom and its alignment.
    L.CloseLine();
    d->max_width = L.E;
    di->num_display_elements = L.n;
    d->max_height = L.y + L.h + d->linespace + d->bottom_margin;
    // The result can be HTK_TOO_MANY_LINKS or HTK_TOO_MANY_COMMENTS, set by Hidden, without the
    // layout being cut short.
    return L.result;
}

ERRORCODE htk_loadImage(HT_CONTEXT* pCtx, IMAGE_ELEMENT* pImage)
{
    if (pCtx == nullptr || pImage == nullptr)
        return HTK_ERR_NULL;
    pImage->src = TEXT_ELEMENT_LIMITS{(U8*)ht_getCurrentImageSrcTxt(pCtx), (SINT)ht_getCurrentImageSrcTxtLen(pCtx)};
    pImage->alt = TEXT_ELEMENT_LIMITS{(U8*)ht_getCurrentImageAltTxt(pCtx), (SINT)ht_getCurrentImageAltTxtLen(pCtx)};
    char path[HTK_PATH_SIZE];
    // The page URL must be a "file" URL, or the error ends the layout; each image then gets the
    // placeholder and is marked unavailable.
    ERRORCODE st = htk_removeProtocol((const char*)ht_getCurrentURL(pCtx), path);
    if (HTK_bIsError(st))
        return st;
    pImage->image_dimension = HTK_PIXELDIM{HTK_NOIMAGE_SIZE, HTK_NOIMAGE_SIZE};
    pImage->available = FALSE;
    pImage->image = s_noImage.px;
    return HTK_SUCCESS;
}

const U8* htk_getNoImage(void) { return s_noImage.px; }

U8* htk_getImageMemory(SINT width, SINT height)
{
    if (width < 0 || height < 0)
        return nullptr;
    U64 size = (U64)width * (U64)height;
    // A request that would reach the end is refused: with 2,000,000 bytes used, 300 x 400 =
    // 120,000 more gives 2,120,000, which is at least 2,097,152, so NULL comes back. A zero size
    // returns the current position without using space.
    if (s_img_fill + size >= kImageMemory)
        return nullptr;
    U8* p = s_img_buff + s_img_fill;
    s_img_fill += (U32)size;
    return p;
}

void htk_resetImageBuffer(void) { s_img_fill = 0; }

// ---- Drawing ----

namespace {

// A piece of text from x on the element's baseline row; long pieces go in chunks
// of the piece buffer.
ERRORCODE PrintPiece(GR_CONTEXT* gc, const HTK_FONT_DETAIL* fd, U32 colour, U32 bg, SINT x, SINT y, const U8* text,
                     SINT len)
{
    SINT done = 0;
    do {
        // Each chunk holds at most HTK_PIECE_BUFFER - 1 characters plus a terminator and is placed
        // done character widths to the right; an empty piece still prints one empty string.
        SINT n = len - done > HTK_PIECE_BUFFER - 1 ? HTK_PIECE_BUFFER - 1 : len - done;
        U8 buf[HTK_PIECE_BUFFER];
        if (n > 0)
            memcpy(buf, text + done, (size_t)n);
        buf[n] = '\0';
        ERRORCODE st;
        // All drawing state is set again for each chunk; transparency is switched on with the
        // background colour, and Decorate switches it off afterwards.
        if (GR_bIsError(st = gr_SetColor(gc, colour)) || GR_bIsError(st = gr_SetGMode(gc, GR_MODE_COPY)) ||
            GR_bIsError(st = gr_SetFontZoom(gc, fd->info.zoom_x, fd->info.zoom_y)) ||
            GR_bIsError(st = gr_SetFontType(gc, fd->info.font)) || GR_bIsError(st = gr_SetTranspAttr(gc, 1, bg)) ||
            GR_bIsError(st = gr_SetAbsPenPos(gc, x + done * fd->char_width, y)) ||
            GR_bIsError(st = gr_PrintString(gc, buf)))
            return st;
        done += n;
    } while (done < len);
    return HTK_SUCCESS;
}

ERRORCODE Decorate(GR_CONTEXT* gc, DISPLAY_FORMAT f, SINT X, SINT Y, SINT pw, SINT ph, U32 bg)
{
    ERRORCODE st;
    // Underlines, also drawn under links, run 2 pixels below Y; strike-through lines run half the
    // element's height above it.
    if ((ht_isUnderLine(f) || ht_isHyperLink(f)) && GR_bIsError(st = gr_SmartDrawLine(gc, 1, X, Y - 2, X + pw, Y - 2)))
        return st;
    if (ht_isStrikeThrough(f) && GR_bIsError(st = gr_SmartDrawLine(gc, 1, X, Y + ph / 2, X + pw, Y + ph / 2)))
        return st;
    st = gr_SetTranspAttr(gc, 0, bg);
    return GR_bIsError(st) ? st : HTK_SUCCESS;
}

ERRORCODE Box(GR_CONTEXT* gc, U32 colour, SINT x, SINT y, SINT w, SINT h)
{
    ERRORCODE st = gr_SetColor(gc, colour);
    if (!GR_bIsError(st))
        st = gr_DrawRectangle(gc, x, y, w, h);
    return GR_bIsError(st) ? st : HTK_SUCCESS;
}

void DrawImage(HTML_PAGE_INFO* p, GR_CONTEXT* gc, const DISPLAY_ELEMENT* e, const PIXELPOS* o)
{
    // Only image elements reach here, so the text pointer holds the IMAGE_ELEMENT stored by
    // Layout::Image.
    const IMAGE_ELEMENT* img = (const IMAGE_ELEMENT*)e->limits.text;
    if (img == nullptr || img->image == nullptr)
        return;
    const PAGE_DETAILS* d = &p->displayinfo.page_details;
    // The picture fills the box as far as both reach.
    SINT iw = img->image_dimension.pw, ih = img->image_dimension.ph;
    SINT w = e->dimension.pw < iw ? e->dimension.pw : iw;
    SINT h = e->dimension.ph < ih ? e->dimension.ph : ih;
    SINT X = e->origin.px - o->px;
    // Y counts up from the window's bottom, the same mapping text uses. Row r = 0 takes the
    // image's last row, and the context stores rows top-down, hence nHeight - 1 - yy.
    SINT Y = o->py + d->winDim.ph - e->origin.py;
    COLOR fg = gr_colResolve(d->fgColor), bg = gr_colResolve(d->bgColor);
    for (SINT r = 0; r < h; r++) {
        SINT yy = Y + r;
        // Pixels outside the context are skipped one by one.
        if (yy < 0 || yy >= gc->nHeight)
            continue;
        const U8* row = img->image + (size_t)(ih - 1 - r) * (size_t)iw;
        for (SINT c = 0; c < w; c++) {
            SINT xx = X + c;
            if (xx >= 0 && xx < gc->nWidth)
                gc->pPixels[(S64)(gc->nHeight - 1 - yy) * gc->nStride + xx] = row[c] == 1 ? fg : bg;
        }
    }
}

} // namespace

ERRORCODE htk_drawPage(HTML_PAGE_INFO* pPage, GR_CONTEXT* gc, const PIXELPOS* pOrigin, const PIXELPOS* pLimit,
                       BOOLEAN bHighlight)
{
    if (pPage == nullptr || gc == nullptr || pOrigin == nullptr)
        return HTK_ERR_NULL;
    if (pOrigin->px < 0 || pOrigin->py < 0)
        return HTK_ERR_RANGE;
    HTML_DISPLAY_INFO* di = &pPage->displayinfo;
    PAGE_DETAILS* d = &di->page_details;
    // The origin is kept for htk_drawTextOnGc and htk_getHyperLinkAtPos.
    d->display_origin = *pOrigin;
    ERRORCODE st = Box(gc, d->bgColor, 0, 0, gc->nWidth, gc->nHeight);
    if (HTK_bIsError(st))
        return st;
    // Without pLimit the visible area is the window from the origin; elements lying wholly outside
    // it are skipped.
    SINT right = pLimit != nullptr ? pLimit->px : pOrigin->px + d->winDim.pw;
    SINT bottom = pLimit != nullptr ? pLimit->py : pOrigin->py + d->winDim.ph;
    for (SINT i = 0; i < di->num_display_elements; i++) {
        const DISPLAY_ELEMENT* e = &di->display_elements[i];
        if (e->origin.px > right || e->origin.py - e->dimension.ph > bottom ||
            e->origin.px + e->dimension.pw < pOrigin->px || e->origin.py < pOrigin->py)
            continue;
        if (ht_isImageElement(e->dformat)) {
            DrawImage(pPage, gc, e, pOrigin);
            continue;
        }
        st = htk_drawTextOnGc(pPage, i, gc, bHighlight);
        if (HTK_bIsError(st))
            return st;
    }
    return HTK_SUCCESS;
}

ERRORCODE htk_drawTextOnGc(HTML_PAGE_INFO* pPage, SINT index, GR_CONTEXT* gc, BOOLEAN bHighlight)
{
    if (pPage == nullptr || gc == nullptr)
        return HTK_ERR_NULL;
    HTML_DISPLAY_INFO* di = &pPage->displayinfo;
    if (index < 0 || index >= di->num_display_elements)
        return HTK_ERR_RANGE;
    const PAGE_DETAILS* d = &di->page_details;
    const DISPLAY_ELEMENT* e = &di->display_elements[index];
    // A piece whose text did not fit the page's buffer has none to show.
    if (e->limits.text == nullptr)
        return HTK_SUCCESS;
    DISPLAY_FORMAT f = e->dformat;
    SINT X = e->origin.px - d->display_origin.px;
    SINT Y = d->display_origin.py + d->winDim.ph - e->origin.py;
    const HTK_FONT_DETAIL* fd = &s_tk.font_details[ht_getFontLevel(f) - 1][Style(f)];
    U32 normal = ht_isHyperLink(f) ? d->hlink_dis_Color : d->fgColor;
    const U8* text = e->limits.text;
    SINT len = e->limits.len;
    ERRORCODE st;
    // Highlighting applies only when bHighlight is exactly 1.
    if (bHighlight == 1) {
        const CURRENT_WORKING_INFO* w = &pPage->current_info;
        for (SINT k = 0; k < w->num_fill && k < HTK_MAX_HIGHLIGHTS; k++) {
            const HIGHLIGHT_DETAIL* hd = &w->hdetail[k];
            if (hd->index != index)
                continue;
            SINT cw = 0, ch = 0;
            htk_getFontWidth(f, &cw, &ch);
            // Start and count are clamped to the text. With 10 characters, start 3 and count 4,
            // characters 0 to 2 print normally, then a box and characters 3 to 6 in highlight
            // colours, then 7 to 9 normally. Only the first entry for this element is drawn.
            SINT sp = hd->start_pos < 0 ? 0 : (hd->start_pos > len ? len : hd->start_pos);
            SINT nc = hd->num_chars < 0 ? 0 : (sp + hd->num_chars > len ? len - sp : hd->num_chars);
            if (HTK_bIsError(st = PrintPiece(gc, fd, normal, d->bgColor, X, Y, text, sp)) ||
                HTK_bIsError(st = Box(gc, d->highlight_bgColor, X + sp * cw, Y, nc * cw, ch)) ||
                HTK_bIsError(st = PrintPiece(gc, fd, d->highlight_fgColor, d->bgColor, X + sp * cw, Y, text + sp, nc)) ||
                HTK_bIsError(st = PrintPiece(gc, fd, normal, d->bgColor, X + (sp + nc) * cw, Y, text + sp + nc,
                                             len - sp - nc)))
                return st;
            return Decorate(gc, f, X, Y, e->dimension.pw, e->dimension.ph, d->bgColor);
        }
        SINT a = w->active_hlink_index;
        if (a >= 0 && a < di->num_hyper_links) {
            const HYPER_LINK* l = &di->hyper_links[a];
            SINT first = (SINT)l->display_element_index;
            // Pieces inside the active link's range get a box 1 pixel wider on each side; the
            // second test also catches a link whose counted range is empty.
            if ((index >= first && index < first + l->no_diselem) || (index == first && ht_isHyperLink(f))) {
                if (HTK_bIsError(st = Box(gc, d->highlight_bgColor, X - 1, Y - 4, e->dimension.pw + 2,
                                          e->dimension.ph + 5)) ||
                    HTK_bIsError(st = PrintPiece(gc, fd, d->highlight_fgColor, d->bgColor, X, Y, text, len)))
                    return st;
                return Decorate(gc, f, X, Y, e->dimension.pw, e->dimension.ph, d->bgColor);
            }
        }
    }
    if (HTK_bIsError(st = PrintPiece(gc, fd, normal, d->bgColor, X, Y, text, len)))
        return st;
    return Decorate(gc, f, X, Y, e->dimension.pw, e->dimension.ph, d->bgColor);
}
