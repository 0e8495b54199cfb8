// Paths, link selection, comment positions and text search of a laid-out page.
#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "portinfo/htk_page.h"

namespace {

// Copies into an output of HTK_PATH_SIZE bytes; a result that does not fit is refused.
ERRORCODE Put(char* out, const char* a, size_t na, const char* b, size_t nb)
{
    // The two parts plus a terminator must fit, so at most HTK_PATH_SIZE - 1 characters are
    // copied; on refusal the output is left as an empty string rather than untouched.
    if (na + nb >= (size_t)HTK_PATH_SIZE) {
        out[0] = '\0';
        return HTK_ERR_RANGE;
    }
    memcpy(out, a, na);
    memcpy(out + na, b, nb);
    out[na + nb] = '\0';
    return HTK_SUCCESS;
}

void Replace(char* s, char from, char to)
{
    for (; *s != '\0'; s++)
        if (*s == from)
            *s = to;
}

// A link with no text or a non-positive length copies as an empty string; a link too long for the
// path buffer also leaves the output empty and yields HTK_ERR_RANGE.
ERRORCODE CopyLink(const HYPER_LINK* l, char* out)
{
    size_t n = l->link != nullptr && l->len > 0 ? (size_t)l->len : 0;
    return Put(out, (const char*)l->link, n, "", 0);
}

// Elements store their bottom-left corner with y growing down the page, so the top is the origin's
// y less the height.
PIXELPOS TopOf(const DISPLAY_ELEMENT* e) { return PIXELPOS{e->origin.px, e->origin.py - e->dimension.ph}; }

// A comment names the place when its trimmed text begins with the search text.
bool bCommentMatches(const HTK_COMMENT* c, const char* text)
{
    // Only spaces are trimmed, and the prefix test ignores letter case, so "  Harbour entry "
    // matches "harbour"; an empty search text matches every comment that has text.
    const char* p = (const char*)c->comment;
    SINT n = c->len;
    if (p == nullptr)
        return false;
    while (n > 0 && *p == ' ') {
        p++;
        n--;
    }
    while (n > 0 && p[n - 1] == ' ')
        n--;
    size_t tl = strlen(text);
    return (size_t)n >= tl && strncasecmp(p, text, tl) == 0;
}

PIXELPOS CommentPos(const HTML_DISPLAY_INFO* di, const HTK_COMMENT* c)
{
    if (di->num_display_elements == 0)
        return PIXELPOS{0, 0};
    // Comments hold the index of the first element on their line, so the position returned is that
    // line's top.
    SINT i = (SINT)c->display_element_index;
    // A comment after the page's last piece stands at that piece's line.
    if (i >= di->num_display_elements)
        i = di->num_display_elements - 1;
    return TopOf(&di->display_elements[i]);
}

// The page's text characters in order, images and empty pieces left out.
struct Char {
    // The display element's index, and the character's index within that element's text.
    SINT elem;
    SINT pos;
};
std::vector<Char> Chars(const HTML_DISPLAY_INFO* di)
{
    // Flattening the characters lets a match run across element boundaries, such as a word split
    // by a line wrap.
    std::vector<Char> v;
    for (SINT i = 0; i < di->num_display_elements; i++) {
        const DISPLAY_ELEMENT* e = &di->display_elements[i];
        if (ht_isImageElement(e->dformat) || e->limits.text == nullptr)
            continue;
        for (SINT k = 0; k < e->limits.len; k++)
            v.push_back(Char{i, k});
    }
    return v;
}

bool bMatchAt(const HTML_DISPLAY_INFO* di, const std::vector<Char>& v, size_t start, const char* text, size_t tl)
{
    if (start + tl > v.size())
        return false;
    for (size_t j = 0; j < tl; j++) {
        const Char& c = v[start + j];
        // Bytes are compared exactly, so unlike the comment lookup this search is case-sensitive.
        if (di->display_elements[c.elem].limits.text[c.pos] != (U8)text[j])
            return false;
    }
    return true;
}

} // namespace

// ---- Paths ----

ERRORCODE htk_removeProtocol(const char* url, char* out)
{
    if (url == nullptr || out == nullptr)
        return HTK_ERR_NULL;
    if (strncasecmp(url, "file:", 5) != 0) {
        out[0] = '\0';
        return HTK_ERR_RANGE;
    }
    const char* p = url + 5;
    while (*p == '/')
        p++;
    return Put(out, p, strlen(p), "", 0);
}

ERRORCODE htk_convertToWindows(const char* url, char* out)
{
    ERRORCODE st = htk_removeProtocol(url, out);
    if (!HTK_bIsError(st))
        Replace(out, '/', '\\');
    return st;
}

ERRORCODE htk_addProtocol(const char* path, char* out)
{
    if (path == nullptr || out == nullptr)
        return HTK_ERR_NULL;
    if (strncasecmp(path, "FILE:", 5) == 0)
        return Put(out, path, strlen(path), "", 0);
    return Put(out, "FILE:///", 8, path, strlen(path));
}

ERRORCODE htk_convertToLibWWW(const char* path, char* out)
{
    ERRORCODE st = htk_addProtocol(path, out);
    if (!HTK_bIsError(st))
        Replace(out, '\\', '/');
    return st;
}

ERRORCODE htk_getFileName(const char* path, char* out)
{
    if (path == nullptr || out == nullptr)
        return HTK_ERR_NULL;
    const char* a = strrchr(path, '/');
    const char* b = strrchr(path, '\\');
    // The later of the last '/' and the last '\' wins, so "c:\d/e.htm" gives "e.htm".
    const char* sep = a > b ? a : b;
    // A path without a separator is a file name already.
    const char* name = sep != nullptr ? sep + 1 : path;
    return Put(out, name, strlen(name), "", 0);
}

// ---- Links ----

ERRORCODE htk_activateHyperLink(HTML_PAGE_INFO* pPage, SINT direction, HYPER_LINK_INFO* pInfo)
{
    if (pPage == nullptr || pInfo == nullptr)
        return HTK_ERR_NULL;
    if (direction < HTML_START || direction > HTML_END)
        return HTK_ERR_RANGE;
    HTML_DISPLAY_INFO* di = &pPage->displayinfo;
    SINT& a = pPage->current_info.active_hlink_index;
    SINT N = di->num_hyper_links;
    // With no links the active index becomes -1 (none), and the call still succeeds.
    if (N == 0) {
        a = -1;
        return HTK_SUCCESS;
    }
    switch (direction) {
    case HTML_START: a = 0; break;
    case HTML_END: a = N - 1; break;
    // Stepping down from -1 (none active) lands on the first link. Any in-range direction other
    // than start, end and down steps back, and is refused when the active link is the first or
    // there is none.
    case HTML_DOWN:
        if (a >= N - 1)
            return HTK_NO_LATER_LINK;
        a++;
        break;
    default:
        if (a <= 0)
            return HTK_NO_EARLIER_LINK;
        a--;
        break;
    }
    // The link text goes to pInfo->hyper_link, and pos is the top of the link's first element
    // moved 3 pixels left; an element index past the laid-out ones gives (0, 0).
    const HYPER_LINK* l = &di->hyper_links[a];
    CopyLink(l, (char*)pInfo->hyper_link);
    SINT i = (SINT)l->display_element_index;
    if (i < di->num_display_elements) {
        PIXELPOS top = TopOf(&di->display_elements[i]);
        pInfo->pos = PIXELPOS{top.px - 3, top.py};
    } else {
        pInfo->pos = PIXELPOS{0, 0};
    }
    return HTK_SUCCESS;
}

ERRORCODE htk_deactivateHyperLink(HTML_PAGE_INFO* pPage)
{
    if (pPage == nullptr)
        return HTK_ERR_NULL;
    pPage->current_info.active_hlink_index = -1;
    return HTK_SUCCESS;
}

ERRORCODE htk_getHyperLinkAtPos(HTML_PAGE_INFO* pPage, const PIXELPOS* pPoint, char* out)
{
    if (pPage == nullptr || pPoint == nullptr || out == nullptr)
        return HTK_ERR_NULL;
    if (pPoint->px < 0 || pPoint->py < 0)
        return HTK_ERR_RANGE;
    const HTML_DISPLAY_INFO* di = &pPage->displayinfo;
    const PAGE_DETAILS* d = &di->page_details;
    // The window point is turned into page coordinates with the same mapping htk_drawTextOnGc
    // uses, from the display origin stored by the last htk_drawPage.
    SINT x = pPoint->px + d->display_origin.px;
    SINT y = d->display_origin.py + d->winDim.ph - pPoint->py;
    // Links are tried in order, each over its no_diselem elements; the first element box that
    // holds the point, edges included, supplies the link.
    for (SINT l = 0; l < di->num_hyper_links; l++) {
        const HYPER_LINK* link = &di->hyper_links[l];
        for (SINT k = 0; k < link->no_diselem; k++) {
            SINT i = (SINT)link->display_element_index + k;
            if (i >= di->num_display_elements)
                break;
            const DISPLAY_ELEMENT* e = &di->display_elements[i];
            if (e->origin.px <= x && x <= e->origin.px + e->dimension.pw && e->origin.py - e->dimension.ph <= y &&
                y <= e->origin.py)
                return CopyLink(link, out);
        }
    }
    return HTK_NO_LINK_AT_POS;
}

// ---- Comments ----

ERRORCODE htk_getCommentPos(HTML_PAGE_INFO* pPage, SINT direction, const char* text, PIXELPOS* pOut)
{
    if (pPage == nullptr || text == nullptr || pOut == nullptr)
        return HTK_ERR_NULL;
    // Only start, up and down are accepted here, not end.
    if (direction < HTML_START || direction > HTML_DOWN)
        return HTK_ERR_RANGE;
    *pOut = PIXELPOS{0, 0};
    const HTML_DISPLAY_INFO* di = &pPage->displayinfo;
    SINT& a = pPage->current_info.active_comment_index;
    SINT N = di->num_comments;
    SINT step = 1;
    // Start searches forward from the first comment. Down and up first step one past the active
    // comment, so an active index of -1 makes down begin at 0.
    if (direction == HTML_START) {
        a = 0;
    } else if (N == 0) {
        return HTK_COMMENT_NOT_FOUND;
    } else if (direction == HTML_DOWN) {
        if (a == N - 1)
            return HTK_NO_LATER_COMMENT;
        a++;
    } else {
        if (a <= 0)
            return HTK_NO_EARLIER_COMMENT;
        a--;
        step = -1;
    }
    // The scan goes on in the chosen direction until a comment matches. On failure the active
    // index keeps its stepped value and the output stays (0, 0).
    for (SINT i = a; i >= 0 && i < N; i += step) {
        if (bCommentMatches(&di->comments[i], text)) {
            *pOut = CommentPos(di, &di->comments[i]);
            a = i;
            return HTK_SUCCESS;
        }
    }
    return HTK_COMMENT_NOT_FOUND;
}

// ---- Search ----

void htk_initHighlightSearchDetails(HTML_PAGE_INFO* pPage)
{
    if (pPage == nullptr)
        return;
    // Clearing the table means htk_drawTextOnGc shows no search match.
    memset(pPage->current_info.hdetail, 0, sizeof(pPage->current_info.hdetail));
    pPage->current_info.num_fill = 0;
}

void htk_initCurrentSearchPosDetail(HTML_PAGE_INFO* pPage)
{
    if (pPage == nullptr)
        return;
    // The fields are up position, up element, down position and down element. Forward search
    // therefore begins at the page's first character, and backward search has nothing before it.
    pPage->current_info.cur_pos = CURRENT_POS{0, -1, 0, 0};
}

ERRORCODE htk_searchString(HTML_PAGE_INFO* pPage, SINT direction, const char* text, PIXELPOS* pOut)
{
    if (pPage == nullptr || text == nullptr || pOut == nullptr)
        return HTK_ERR_NULL;
    if (direction < HTML_START || direction > HTML_DOWN)
        return HTK_ERR_RANGE;
    // Each call drops earlier highlights; only a start call also rewinds the search position.
    htk_initHighlightSearchDetails(pPage);
    if (direction == HTML_START)
        htk_initCurrentSearchPosDetail(pPage);
    CURRENT_POS* cp = &pPage->current_info.cur_pos;
    const HTML_DISPLAY_INFO* di = &pPage->displayinfo;
    size_t tl = strlen(text);
    if (tl == 0)
        return HTK_TEXT_NOT_FOUND;
    if (direction == HTML_UP && cp->up_index < 0)
        return HTK_TEXT_NOT_FOUND;
    std::vector<Char> v = Chars(di);
    // A failed partial match resumes one character after its start.
    long found = -1;
    if (direction == HTML_UP) {
        // lastEnd is the index of the last character at or before (up_index, up_pos); starts are
        // tried from lastEnd - tl + 1 back down to 0.
        long lastEnd = -1; // the last character a match may end on
        for (size_t i = 0; i < v.size(); i++)
            if (v[i].elem < cp->up_index || (v[i].elem == cp->up_index && v[i].pos <= cp->up_pos))
                lastEnd = (long)i;
        for (long s = lastEnd - (long)tl + 1; s >= 0; s--) {
            if (bMatchAt(di, v, (size_t)s, text, tl)) {
                found = s;
                break;
            }
        }
    } else {
        size_t first = v.size();
        // Forward search begins at the first character at or after (down_index, down_pos).
        for (size_t i = 0; i < v.size(); i++) {
            if (v[i].elem > cp->down_index || (v[i].elem == cp->down_index && v[i].pos >= cp->down_pos)) {
                first = i;
                break;
            }
        }
        for (size_t s = first; s + tl <= v.size(); s++) {
            if (bMatchAt(di, v, s, text, tl)) {
                found = (long)s;
                break;
            }
        }
    }
    if (found < 0)
        return HTK_TEXT_NOT_FOUND;
    size_t start = (size_t)found, end = start + tl - 1;
    // One highlight entry per element the match touches, as far as the table holds.
    CURRENT_WORKING_INFO* w = &pPage->current_info;
    // Characters of one element are consecutive in v, so each entry covers a contiguous run. A
    // match over the last 2 characters of element 4 and the first 2 of element 5 gives two entries
    // of 2 characters each; characters past HTK_MAX_HIGHLIGHTS entries are dropped.
    for (size_t j = start; j <= end; j++) {
        if (w->num_fill > 0 && w->hdetail[w->num_fill - 1].index == v[j].elem) {
            w->hdetail[w->num_fill - 1].num_chars++;
        } else if (w->num_fill < HTK_MAX_HIGHLIGHTS) {
            w->hdetail[w->num_fill++] = HIGHLIGHT_DETAIL{v[j].elem, v[j].pos, 1};
        } else {
            break;
        }
    }
    // The point returned is the matched element's left edge, raised by the font height, not the
    // matched character's own x.
    const DISPLAY_ELEMENT* e = &di->display_elements[v[start].elem];
    SINT cw = 0, ch = 0;
    htk_getFontWidth(e->dformat, &cw, &ch);
    *pOut = PIXELPOS{e->origin.px, e->origin.py - ch};
    // Forward on from one character after the start, backward from one before the end.
    if (start + 1 < v.size())
        *cp = CURRENT_POS{cp->up_pos, cp->up_index, v[start + 1].pos, v[start + 1].elem};
    else
        *cp = CURRENT_POS{cp->up_pos, cp->up_index, 0, di->num_display_elements};
    // For a match on characters 10 and 11, the next forward search may start at 11, and the next
    // backward one must end by 10. A match starting on the page's last character moves the forward
    // position past every element, so nothing more is found; one ending on the first character
    // leaves up_index at -1.
    if (end >= 1) {
        cp->up_index = v[end - 1].elem;
        cp->up_pos = v[end - 1].pos;
    } else {
        cp->up_index = -1;
        cp->up_pos = 0;
    }
    return HTK_SUCCESS;
}
