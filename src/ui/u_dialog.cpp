// Framed dialogs, banners and text blocks. All drawing happens in the view
// task's thread, which is what makes the static line buffers safe.
#include "ui/u_dialog.h"

#include <stdio.h>
#include <string.h>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_line.h"
#include "kernel/l_log.h"
#include "ui/u_menu_icons.h"

namespace {

constexpr COLOR WHITE = 0xFFFF;
// Put and PutLine copy at most 202 bytes of a line here, since CopyLine keeps the last two bytes
// for the zero pair.
constexpr U32 LINE_BUFFER = 204;
constexpr U32 MAX_LINE_BYTES = 254; // the byte count of a line is a U8

// Position and size of the latest box, returned by U_DIALOG_LastBox. Every drawing function here
// except U_DIALOG_vDrawBorderAndTitle sets it, either directly or through the dialog it draws on.
DIALOG_BOX s_lastBox = {0, 0, 0, 0};

// The popup memory: while the text-message popup draws its generic dialog,
// that dialog leaves its box here for the popup's own marks.
struct PopupMemory {
    // U_DIALOG_vDrawTextMsgPopup raises bActive before calling the generic dialog. Only while it
    // is set does that dialog store its left edge, lower edge and height in x, y and h, and the
    // popup lowers it again after reading them.
    BOOLEAN bActive;
    S32 x, y, h;
};
PopupMemory s_popup = {FALSE, 0, 0, 0};

// Installed by U_DIALOG_vSetPaneHooks; AlarmGap treats a null member as answering false.
U_DIALOG_PANE_HOOKS s_paneHooks = {};

COLOR Col(U32 index)
{
    return gCOLOR_pcolColorTable[index];
}

// Any size other than 14 and 19 gets the 17-point bold face; a wide language picks the Unicode
// face over the 8-bit one.
const FONT_DEF* Bold(U32 size)
{
    const BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    switch (size) {
    case 14:
        return wide ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    case 19:
        return wide ? arialuni_size19_font_def_ptr : myriad_pro_bold_size19_font_def_ptr;
    default:
        return wide ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    }
}

// Glyph width of one character (an 8-bit code or a 16-bit unit).
U32 CharWidth(U16 code, const FONT_DEF* font)
{
    // Four zero bytes end either form, so the width routine measures exactly one character. A wide
    // unit is written high byte first and followed by a zero pair, so 0x0041 becomes 00 41 00 00;
    // an 8-bit code is followed by zeros.
    char buf[4] = {0, 0, 0, 0};
    if (U_WSTRING_bIsUnicodeLanguage()) {
        buf[0] = (char)(code >> 8);
        buf[1] = (char)(code & 0xFF);
    } else {
        buf[0] = (char)code;
    }
    return G_TRUETYPE_M_u32GetWidth(buf, font);
}

U32 TextWidth(const char* text, const FONT_DEF* font)
{
    if (text == nullptr)
        return 0;
    // A null text measures 0; the cast matches the width routine's non-const parameter.
    return G_TRUETYPE_M_u32GetWidth(const_cast<char*>(text), font);
}

BOOLEAN IsEmpty(const char* text)
{
    return text == nullptr || U_WSTRING_bIsStringNull(text);
}

// Copies a line into the buffer with two zero bytes after it, so that both
// 8-bit and 16-bit texts end.
char* CopyLine(char* buf, U32 size, const char* start, U32 bytes)
{
    // Precondition: size is at least 2. A longer line is cut to size − 2 bytes, so a 204-byte
    // buffer keeps 202 bytes, and both zero bytes are written even for 8-bit text.
    if (bytes > size - 2)
        bytes = size - 2;
    memcpy(buf, start, bytes);
    buf[bytes] = 0;
    buf[bytes + 1] = 0;
    return buf;
}

void Put(BITMAP* bmp, const char* text, S32 x, S32 y, COLOR c, const FONT_DEF* font)
{
    if (IsEmpty(text))
        return;
    static char buf[LINE_BUFFER];
    // The byte count follows the current text kind: the wide length in bytes, or strlen. The
    // static buffer is reused by the next Put, so the text is drawn before returning.
    const U32 bytes = U_WSTRING_bIsUnicodeLanguage() ? U_WSTRING_u32w_strlen(text, TRUE) : (U32)strlen(text);
    CopyLine(buf, sizeof buf, text, bytes);
    POINT at = {x, y};
    G_TRUETYPE_M_vPut(bmp, buf, &at, c, font);
}

void PutLine(BITMAP* bmp, const LINEOFTEXT& line, S32 x, S32 y, COLOR c, const FONT_DEF* font)
{
    static char buf[LINE_BUFFER];
    // A wrapped line points into its source text and has no terminator of its own. Copying exactly
    // its byte count and adding the zero pair makes the drawing stop at the line's end.
    CopyLine(buf, sizeof buf, line.pcStartOfText, line.u8NumberOfCharsInLine);
    POINT at = {x, y};
    G_TRUETYPE_M_vPut(bmp, buf, &at, c, font);
}

void Filled(BITMAP* bmp, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    // A zero or negative size draws nothing; otherwise the cast to U32 would turn a negative width
    // from a small box into a huge one.
    if (w <= 0 || h <= 0)
        return;
    POINT at = {x, y};
    G_BOX_vDrawFilled(bmp, c, &at, (U32)w, (U32)h);
}

void Outline(BITMAP* bmp, COLOR c, S32 x, S32 y, S32 w, S32 h)
{
    if (w <= 0 || h <= 0)
        return;
    POINT at = {x, y};
    G_BOX_vDraw(bmp, c, &at, (U32)w, (U32)h);
}

void Line(BITMAP* bmp, COLOR c, S32 x0, S32 y0, S32 x1, S32 y1)
{
    POINT a = {x0, y0}, b = {x1, y1};
    G_LINE_vDraw(bmp, c, &a, &b);
}

// Word wrap of a text of 8-bit characters (or, for the English Unicode
// language, of an 8-bit copy measured with wide glyphs).
U16 WrapWords(const char* text, LINEOFTEXT* lines, const FONT_DEF* font, U32 width, BOOLEAN indent)
{
    // Each line starts at pos and grows by tokens, a token being a run of spaces plus the word
    // after it, so leading spaces go with the word they precede. A token that overflows the width
    // or the 254-byte cap is cut inside itself. The exception is a line that already has text when
    // the token alone would fit a fresh line: then the rule below ends the line before the token.
    // Wrapping stops at DIALOG_MAX_LINES.
    const U32 len = (U32)strlen(text);
    U32 pos = 0;
    U16 n = 0;
    while (pos < len && n < DIALOG_MAX_LINES) {
        LINEOFTEXT& line = lines[n];
        line.pcStartOfText = text + pos;
        line.bIndent = (n > 0 && indent) ? TRUE : FALSE;
        U32 count = 0, w = 0;
        U32 next = len;
        for (;;) {
            const U32 ws = pos + count;
            U32 i = ws, ww = 0;
            while (i < len && text[i] == ' ')
                ww += CharWidth((U8)text[i++], font);
            while (i < len && text[i] != ' ')
                ww += CharWidth((U8)text[i++], font);
            // i == ws means nothing is left after pos + count, so the line ends at the text's end.
            if (i == ws) {
                next = len;
                break;
            }
            if (ww > width || count + (i - ws) > MAX_LINE_BYTES) {
                if (count > 0 && w + ww > width && ww <= width) {
                    // fall through to the non-empty rule below
                } else {
                    // Cut inside the word where it overflows.
                    U32 k = ws;
                    while (k < i && count < MAX_LINE_BYTES) {
                        const U32 cw = CharWidth((U8)text[k], font);
                        if (w + cw > width)
                            break;
                        w += cw;
                        count++;
                        k++;
                    }
                    // When not even the first character fits at the start of a line, it is taken
                    // anyway, so pos advances and the outer loop does not stay on the same place.
                    if (k == ws && count == 0) { // not even one character fits
                        w += CharWidth((U8)text[k], font);
                        count++;
                        k++;
                    }
                    next = k;
                    break;
                }
            }
            // When the line breaks before a token, the next line starts after that token's leading
            // spaces, so they are drawn on neither line.
            if (count > 0 && w + ww > width) {
                next = ws;
                while (next < len && text[next] == ' ')
                    next++;
                break;
            }
            count += i - ws;
            w += ww;
            // A literal backslash followed by n is a line break, recognised only where it ends a
            // token. Both characters and their width are removed, and the next line starts right
            // after them: in "one\n two" the second line begins with the space before "two".
            if (count >= 2 && text[pos + count - 2] == '\\' && text[pos + count - 1] == 'n') {
                w -= CharWidth('\\', font) + CharWidth('n', font);
                count -= 2;
                next = pos + count + 2;
                break;
            }
            if (w == width) {
                next = pos + count;
                break;
            }
        }
        line.u8NumberOfCharsInLine = (U8)count;
        // Widths are stored one less than measured, and zero stays zero; LineX and the banners
        // place lines by this stored value.
        line.u16WidthOfLine = (U16)(w > 0 ? w - 1 : 0);
        n++;
        pos = next;
    }
    return n;
}

U16 WrapWideChars(const char* text, LINEOFTEXT* lines, const FONT_DEF* font, U32 width, BOOLEAN indent)
{
    // Wide text of languages other than English Unicode breaks between any two characters, with no
    // word rule. The length routine gives bytes, halved here to characters, and each character is
    // read high byte first. The first character of a line is taken in any case, so each line
    // advances, and the 254-byte cap allows 127 characters.
    const U32 chars = U_WSTRING_u32w_strlen(text, TRUE) / 2; // the length is in bytes
    U32 pos = 0;
    U16 n = 0;
    while (pos < chars && n < DIALOG_MAX_LINES) {
        LINEOFTEXT& line = lines[n];
        line.pcStartOfText = text + 2 * pos;
        line.bIndent = (n > 0 && indent) ? TRUE : FALSE;
        U32 count = 0, w = 0;
        while (pos + count < chars && 2 * (count + 1) <= MAX_LINE_BYTES) {
            const U16 code = (U16)(((U8)text[2 * (pos + count)] << 8) | (U8)text[2 * (pos + count) + 1]);
            const U32 cw = CharWidth(code, font);
            if (count > 0 && w + cw > width)
                break;
            w += cw;
            count++;
        }
        line.u8NumberOfCharsInLine = (U8)(2 * count);
        // Stored two less than measured, the same offset English Unicode lines get from WrapWords
        // plus the decrement in U_DIALOG_u16ExtractTextIntoLines.
        line.u16WidthOfLine = (U16)(w > 1 ? w - 2 : 0);
        n++;
        pos += count;
    }
    return n;
}

S32 LineX(const LINEOFTEXT& line, JUSTIFICATION eText, S32 boxLeft, S32 W, S32 margin)
{
    // Text sits between 47-px margins on each side of a box of width W. With W 420 and a stored
    // width of 200, a centred line starts at boxLeft + 47 + (326 − 200) / 2 = boxLeft + 110.
    // Left-justified lines add the extra margin, and a result left of the bitmap is held at 0.
    S32 x;
    if (eText == JUSTIFICATION_RIGHT)
        x = boxLeft + (W - 47) - line.u16WidthOfLine;
    else if (eText == JUSTIFICATION_CENTER)
        x = boxLeft + 47 + (W - 94 - line.u16WidthOfLine) / 2;
    else
        x = boxLeft + 47 + margin;
    return x < 0 ? 0 : x;
}

void DrawChoices(BITMAP* bmp, S32 boxLeft, S32 lower, S32 W, const char* left, const char* right, BOOLEAN bNo,
                 BOOLEAN bYes)
{
    // The left arrow icon and its text go 10 and 42 px from the box's left edge. The right text is
    // right-aligned 42 px from the box's right edge and is left out when empty. Both texts sit 15
    // px above the box's lower edge.
    const FONT_DEF* f = Bold(17);
    U_MENU_ICONS_vInit();
    if (bNo) {
        POINT at = {boxLeft + 10, lower + 7};
        G_ICON_vPut(bmp, &Cvl_Tavro_Action_Arrow_Left, &at);
        Put(bmp, left, boxLeft + 42, lower + 15, WHITE, f);
    }
    if (bYes) {
        POINT at = {boxLeft + W - (S32)G_ICON_u32GetWidth(&Cvl_Tavro_Action_Arrow) - 10, lower + 7};
        G_ICON_vPut(bmp, &Cvl_Tavro_Action_Arrow, &at);
        if (!IsEmpty(right))
            Put(bmp, right, boxLeft + W - 42 - (S32)TextWidth(right, f), lower + 15, WHITE, f);
    }
}

void Heights(U16 n, BOOLEAN bChoice, U32 heightOverride, S32& M, S32& T)
{
    // M is the message area's height, and T places the first line, which is drawn at M − T − 15
    // above the area's lower edge. With choices and an override, the lines' own height 34n + 40 is
    // centred in the override: 200 and three lines give T = (200 − 142) / 2 + 14 = 43. Without
    // choices, one or two lines get 112, none get 80, and three or more get 34n + 49, so three
    // lines give 151.
    if (bChoice) {
        if (heightOverride != 0) {
            M = (S32)heightOverride;
            T = ((S32)heightOverride - (34 * n + 40)) / 2 + 14;
        } else if (n < 2) {
            M = 80;
            T = 22;
        } else {
            M = 34 * n + 40;
            T = 14;
        }
    } else if (n == 1) {
        M = 112;
        T = 40;
    } else if (n == 2) {
        M = 112;
        T = 21;
    } else if (n == 0) {
        M = 80;
        T = 30;
    } else {
        M = 34 * n + 49;
        T = 30;
    }
}

// Lower edge of a box of height H by its justification; the screen-centred
// box also takes the whole width (*pX0 = 0).
S32 LowerEdge(JUSTIFICATION eBox, S32 bmpH, S32 H, S32* pX0)
{
    // y grows upward in these bitmaps, so a top-justified box starts H below the bitmap's height
    // and a bottom-justified one starts at 0; BT_SCAN_SPECIAL leaves 40 px above the box. Left,
    // right and centre justifications are centred vertically.
    switch (eBox) {
    case JUSTIFICATION_TOP:
        return bmpH - H;
    case JUSTIFICATION_BOTTOM:
        return 0;
    case JUSTIFICATION_SCREEN_CENTER:
        *pX0 = 0;
        return (bmpH - H) / 2;
    case JUSTIFICATION_BT_SCAN_SPECIAL:
        return bmpH - H - 40;
    default:
        return (bmpH - H) / 2;
    }
}

// Wraps a text and appends its lines to a list of n lines; returns the new count.
U16 AppendLines(const char* text, LINEOFTEXT* lines, U16 n, const FONT_DEF* font, U32 width, BOOLEAN indent)
{
    // The extra lines are wrapped into a static list and copied onto the end, and those beyond
    // DIALOG_MAX_LINES are dropped. The copied lines still point into text, which must stay
    // unchanged until they are drawn.
    static LINEOFTEXT more[DIALOG_MAX_LINES];
    const U16 got = U_DIALOG_u16ExtractTextIntoLines(text, more, font, (U16)width, indent);
    for (U16 i = 0; i < got && n < DIALOG_MAX_LINES; i++)
        lines[n++] = more[i];
    return n;
}

bool IsRegular14(const FONT_DEF* font)
{
    return font == myriad_pro_size14_font_def_ptr || font == arialuni_size14_font_def_ptr;
}

const FONT_DEF* Regular(U32 size)
{
    const BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    if (size == 14)
        return wide ? arialuni_size14_font_def_ptr : myriad_pro_size14_font_def_ptr;
    return wide ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}

// Places a box of width W centred between spanL and the bitmap's right edge
// (clip right below 800 ends the span there), kept clear of the screen's
// sides as pane dialogs are.
S32 PaneLeft(S32 spanL, S32 spanR, S32 W, S32 clipLeft)
{
    // The bounds compare as doubles. With a clip left above 0, W 320 and a centred left of 500,
    // the box's right edge 820 passes 764.84375, so left becomes 444. With no clip left, any left
    // of 35 or less becomes 35.
    S32 left = spanL + (spanR - spanL + 1 - W) / 2;
    if (clipLeft > 0) {
        if (left + W > 764.84375)
            left = (S32)(764.84375 - W);
    } else if (left < 35.15625) {
        left = 35;
    }
    return left;
}

} // namespace

U16 U_DIALOG_u16ExtractTextIntoLines(const char* pText, LINEOFTEXT* pLines, const FONT_DEF* pFont, U16 nWidth,
                                     BOOLEAN bIndent)
{
    // An empty text or a null list gives 0 lines. 8-bit languages wrap by words; wide languages
    // other than English Unicode break between characters. English Unicode is wrapped by words on
    // an 8-bit copy, and its lines are then mapped back into the wide text.
    if (IsEmpty(pText) || pLines == nullptr)
        return 0;
    if (!U_WSTRING_bIsUnicodeLanguage())
        return WrapWords(pText, pLines, pFont, nWidth, bIndent);
    if (nCurrentLanguage() != LANGUAGE_ENGLISH_UNICODE)
        return WrapWideChars(pText, pLines, pFont, nWidth, bIndent);
    static char narrow[512];
    // The copy holds at most 511 characters, so a longer text wraps only that far. The static copy
    // is overwritten by the next call, which is why each line is re-pointed into pText below.
    U_WSTRING_vUnicode2Ascii(narrow, pText, sizeof narrow - 1, TRUE);
    narrow[sizeof narrow - 1] = '\0';
    const U16 n = WrapWords(narrow, pLines, pFont, nWidth, bIndent);
    for (U16 i = 0; i < n; i++) {
        // Offsets double into the wide text: a line at offset 10 of the copy with 20 characters
        // becomes pText + 20 with 40 bytes. A byte count above 254 is held at 254 to fit the U8.
        const ptrdiff_t off = pLines[i].pcStartOfText - narrow;
        pLines[i].pcStartOfText = pText + 2 * off;
        const U32 bytes = 2u * pLines[i].u8NumberOfCharsInLine;
        pLines[i].u8NumberOfCharsInLine = (U8)(bytes > MAX_LINE_BYTES ? MAX_LINE_BYTES : bytes);
        if (pLines[i].u16WidthOfLine > 0)
            pLines[i].u16WidthOfLine--; // stored less 2 in all
    }
    return n;
}

U32 U_DIALOG_u32GetMaxWordLength(const char* pText, const FONT_DEF* pFont)
{
    // Returns the widest run of non-space characters in pixels, summing glyph widths and
    // restarting at each space, so "ab cde" gives the larger of the widths of "ab" and "cde". Wide
    // text is read in two-byte units, high byte first.
    if (IsEmpty(pText))
        return 0;
    U32 best = 0, cur = 0;
    const BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    const U32 chars = wide ? U_WSTRING_u32w_strlen(pText, TRUE) / 2 : (U32)strlen(pText);
    for (U32 i = 0; i < chars; i++) {
        const U16 code = wide ? (U16)(((U8)pText[2 * i] << 8) | (U8)pText[2 * i + 1]) : (U8)pText[i];
        if (code == ' ') {
            cur = 0;
            continue;
        }
        cur += CharWidth(code, pFont);
        if (cur > best)
            best = cur;
    }
    return best;
}

void U_DIALOG_vDrawBorderAndTitle(BITMAP* pBitmap, POINT* pAnchor, const char* pTitle, JUSTIFICATION eTitle,
                                  int nWidth, int nHeight, int nMessageHeight, BOOLEAN bTrailer)
{
    // Nested frames are drawn inward from the anchor: an outline and bevel, outlines 2 to 4 px in,
    // a second bevel, an outline at 6 px and a bevel at 7 to 8 px. The content therefore starts 8
    // px in on each side, which the 16 that callers add to H accounts for.
    const S32 x = pAnchor->x, y = pAnchor->y, W = nWidth, H = nHeight;
    Outline(pBitmap, Col(32), x, y, W, H);
    Filled(pBitmap, Col(240), x + 1, y + 1, 1, H - 2);
    Filled(pBitmap, Col(240), x + 1, y + H - 2, W - 2, 1);
    Filled(pBitmap, Col(242), x + 2, y + 1, W - 3, 1);
    Filled(pBitmap, Col(242), x + W - 2, y + 1, 1, H - 3);
    for (S32 i = 2; i <= 4; i++)
        Outline(pBitmap, Col(241), x + i, y + i, W - 2 * i, H - 2 * i);
    Filled(pBitmap, Col(242), x + 5, y + 5, 1, H - 10);
    Filled(pBitmap, Col(242), x + 5, y + H - 6, W - 10, 1);
    Filled(pBitmap, Col(240), x + 6, y + 5, W - 11, 1);
    Filled(pBitmap, Col(240), x + W - 6, y + 5, 1, H - 11);
    Outline(pBitmap, Col(32), x + 6, y + 6, W - 12, H - 12);
    Filled(pBitmap, Col(236), x + 7, y + 7, 1, H - 14);
    Filled(pBitmap, Col(236), x + 7, y + H - 8, W - 14, 1);
    Filled(pBitmap, Col(239), x + 8, y + 7, W - 15, 1);
    Filled(pBitmap, Col(239), x + W - 8, y + 7, 1, H - 15);
    if (pTitle != nullptr) {
        // The title bar fills the 36 rows just under the top frame, starting at y + H − 44, with
        // rules below it; callers add 39 to H for it. The title is centred unless it is left or
        // right justified, in which case it sits 18 px from that side.
        Filled(pBitmap, Col(238), x + 8, y + H - 44, W - 16, 36);
        Filled(pBitmap, Col(239), x + 8, y + H - 45, W - 16, 1);
        Filled(pBitmap, Col(32), x + 7, y + H - 46, W - 14, 1);
        Filled(pBitmap, Col(236), x + 7, y + H - 47, W - 14, 1);
        const FONT_DEF* f = Bold(19);
        const S32 tw = (S32)TextWidth(pTitle, f);
        S32 tx = x + (W - tw) / 2;
        if (eTitle == JUSTIFICATION_LEFT)
            tx = x + 18;
        else if (eTitle == JUSTIFICATION_RIGHT)
            tx = x + W - tw - 18;
        Put(pBitmap, pTitle, tx, y + H - 34, WHITE, f);
    }
    if (bTrailer) {
        // With a trailer, a 36-row band sits on the bottom frame and the message fill starts above
        // it at y + 44, three rows taller than nMessageHeight; callers add another 39 to H.
        // Without a trailer, the message area is filled from y + 8.
        Filled(pBitmap, Col(237), x + 8, y + 44, W - 16, nMessageHeight + 3);
        Filled(pBitmap, Col(238), x + 7, y + 8, W - 15, 36);
        Line(pBitmap, Col(32), x + 7, y + 43, x + W - 9, y + 43);
        Line(pBitmap, Col(236), x + 7, y + 42, x + W - 9, y + 42);
        Line(pBitmap, Col(236), x + 7, y + 42, x + 7, y + 7);
        Line(pBitmap, Col(239), x + 7, y + 7, x + W - 9, y + 7);
        Line(pBitmap, Col(239), x + W - 9, y + 7, x + W - 9, y + 42);
    } else {
        Filled(pBitmap, Col(237), x + 8, y + 8, W - 16, nMessageHeight);
    }
}

void U_DIALOG_vDrawGenericDialog(BITMAP* pBitmap, const char* pTitle, LINEOFTEXT* pLines, U32 u32BoxWidth,
                                 const FONT_DEF* pFont, const char* pLeftText, const char* pRightText,
                                 JUSTIFICATION eText, JUSTIFICATION eBox, BOOLEAN bNoOption, BOOLEAN bYesOption,
                                 U16 u16Lines, BOOLEAN bTrailer, U32 u32WidthOverride, U32 u32ExtraLeftMargin,
                                 U32 u32HeightOverride)
{
    const U16 n = u16Lines > DIALOG_MAX_LINES ? (U16)DIALOG_MAX_LINES : u16Lines;
    const S32 W = (S32)u32BoxWidth;
    // Boxes are centred between this origin and the bitmap's right edge, except screen-centred
    // ones, for which LowerEdge sets it to 0. A bitmap 800 wide, origin 200 and a 420-px frame
    // give left 200 + (600 − 420) / 2 = 290.
    S32 X0 = (S32)T_INFO_u32XOrigin(); // right of the data-box column
    S32 M = 0, T = 0;
    Heights(n, bNoOption || bYesOption, u32HeightOverride, M, T);
    // H is the message area plus 16 for the frame, plus 39 each for a title bar and a trailer; two
    // lines without choices, title or trailer give 112 + 16 = 128.
    S32 H = M + 16 + (pTitle != nullptr ? 39 : 0) + (bTrailer ? 39 : 0);
    const S32 bmpW = pBitmap->pixels_wide;
    const S32 lower = LowerEdge(eBox, pBitmap->pixels_high, H, &X0);
    // A width override widens only the frame; line placement and the choices still use W.
    const S32 frameW = u32WidthOverride != 0 ? (S32)u32WidthOverride : W;
    const S32 left = X0 + (bmpW - X0 - frameW) / 2;
    POINT at = {left, lower};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &at, pTitle, JUSTIFICATION_CENTER, frameW, H, M, bTrailer);
    for (U16 k = 0; k < n && pLines != nullptr; k++) {
        const S32 y = lower + M - T - 15 - 34 * k;
        PutLine(pBitmap, pLines[k], LineX(pLines[k], eText, left, W, (S32)u32ExtraLeftMargin), y, WHITE, pFont);
    }
    DrawChoices(pBitmap, left, lower, W, pLeftText, pRightText, bNoOption, bYesOption);
    s_lastBox = {left, lower, frameW, H};
    // The box is handed back only while the text-message popup has raised the flag.
    if (s_popup.bActive)
        s_popup = {TRUE, left, lower, H};
}

void U_DIALOG_vDrawDialog(BITMAP* pBitmap, const char* pText, const FONT_DEF* pFont, const ICON* pLeftIcon,
                          const ICON* pRightIcon, JUSTIFICATION eText, JUSTIFICATION eBox)
{
    (void)pLeftIcon;
    (void)pRightIcon;
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    U16 n = 0;
    U32 box = 94;
    if (!IsEmpty(pText)) {
        const U32 w = TextWidth(pText, pFont);
        if (w < 482) {
            n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, (U16)w, FALSE);
            box = w + 94;
            if (n >= 12) {
                n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, (U16)(w + 250), FALSE);
                box = w + 344;
            }
        } else {
            n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, 326, FALSE);
            box = 420;
            if (n >= 12) {
                n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, 576, FALSE);
                box = 670;
            }
        }
    }
    U_DIALOG_vDrawGenericDialog(pBitmap, nullptr, lines, box, pFont, nullptr, nullptr, eText, eBox, FALSE, FALSE, n,
                                FALSE, 0, 0, 0);
}

void U_DIALOG_vDrawDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText, const FONT_DEF* pFont,
                                     const char* pLeftText, const char* pRightText, JUSTIFICATION eText,
                                     JUSTIFICATION eBox, BOOLEAN bNoOption, BOOLEAN bYesOption, BOOLEAN bTrailer,
                                     U32 u32WidthOverride)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    U16 n = 0;
    // With a title, the box is 420 wide (326 of text plus 94 of margins), and more than 11 lines
    // move to 670. Without a title, the size follows the text's width, and the rewrap at box + 156
    // keeps the 94-px margins: a 420-px box becomes 576 of text in 670.
    U32 box = pTitle != nullptr ? 420 : 94;
    if (!IsEmpty(pText)) {
        if (pTitle != nullptr) {
            n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, 326, FALSE);
            if (n > 11) {
                n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, 576, FALSE);
                box = 670;
            }
        } else {
            const U32 w = TextWidth(pText, pFont);
            U32 wrap = w;
            if (w > 481) {
                wrap = 326;
                box = 420;
            } else {
                box = w + 94;
            }
            n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, (U16)wrap, FALSE);
            if (n >= 12) {
                n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, (U16)(box + 156), FALSE);
                box += 250;
            }
        }
    }
    U_DIALOG_vDrawGenericDialog(pBitmap, pTitle, lines, box, pFont, pLeftText, pRightText, eText, eBox, bNoOption,
                                bYesOption, n, bTrailer, u32WidthOverride, 0, 0);
}

U32 U_DIALOG_u32DrawMessageBlock(BITMAP* pBitmap, const char* pText, const FONT_DEF* pFont, U32 u32LineGap,
                                 JUSTIFICATION eText, JUSTIFICATION eBox, POINT* pAnchor, U32 u32BoxWidth,
                                 COLOR colBackground, COLOR colForeground)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    // Lines are spaced by the face's height plus the gap, and the block is 2 px taller than its
    // lines: height 20, gap 4 and three lines give a 24-px pitch and 74 px. A top-justified block
    // hangs from the anchor, a bottom-justified one stands on it, and a centred one straddles it.
    // Any other justification reports an error and requests a reset. The height is returned for
    // the outlined variant.
    const U16 n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, (U16)u32BoxWidth, FALSE);
    const S32 L = (S32)(G_FONTS_u32GetHeight(pFont) + u32LineGap);
    const S32 h = L * n + 2;
    S32 lower;
    if (eBox == JUSTIFICATION_TOP)
        lower = pAnchor->y - h + 1;
    else if (eBox == JUSTIFICATION_BOTTOM)
        lower = pAnchor->y;
    else if (eBox == JUSTIFICATION_CENTER)
        lower = pAnchor->y - h / 2;
    else {
        ERROR_error(__FILE__, __LINE__, "Invalid box justification");
        U_RESET_vReset(FALSE, FALSE);
    }
    Filled(pBitmap, colBackground, pAnchor->x, lower, (S32)u32BoxWidth, h);
    // Each line copied here keeps at most 238 bytes.
    static char buf[240];
    for (U16 i = 0; i < n; i++) {
        S32 x = pAnchor->x; // left, and any justification without a rule
        const S32 lw = lines[i].u16WidthOfLine;
        if (eText == JUSTIFICATION_RIGHT)
            x = pAnchor->x + (S32)u32BoxWidth - lw;
        else if (eText == JUSTIFICATION_CENTER)
            x = lw > (S32)u32BoxWidth ? pAnchor->x : pAnchor->x + ((S32)u32BoxWidth - lw) / 2;
        CopyLine(buf, sizeof buf, lines[i].pcStartOfText, lines[i].u8NumberOfCharsInLine);
        // The first line is drawn highest, 7 px above the bottom of its row.
        POINT at = {x, lower + L * (n - 1 - i) + 7};
        G_TRUETYPE_M_vPut(pBitmap, buf, &at, colForeground, pFont);
    }
    s_lastBox = {pAnchor->x, lower, (S32)u32BoxWidth, h};
    return (U32)h;
}

void U_DIALOG_vDrawMessageBlockOutlined(BITMAP* pBitmap, const char* pText, const FONT_DEF* pFont, U32 u32LineGap,
                                        JUSTIFICATION eText, JUSTIFICATION eBox, POINT* pAnchor, U32 u32BoxWidth,
                                        COLOR colBackground, COLOR colForeground, COLOR colOutline)
{
    // Two rounded outlines are drawn 2 px outside the block, held within the bitmap's left and
    // lower clips and its size; a 74-px block gives a 78-px outline. For a top-justified block,
    // the outline shifts to match the way the block hangs from the anchor.
    const S32 block = (S32)U_DIALOG_u32DrawMessageBlock(pBitmap, pText, pFont, u32LineGap, eText, eBox, pAnchor,
                                                       u32BoxWidth, colBackground, colForeground);
    S32 x = pAnchor->x - 2;
    if (x < pBitmap->s32ClipLeft)
        x = pBitmap->s32ClipLeft;
    S32 w = (S32)u32BoxWidth + 4;
    if (w > pBitmap->pixels_wide)
        w = pBitmap->pixels_wide;
    S32 h = block + 4;
    if (h > pBitmap->pixels_high)
        h = pBitmap->pixels_high;
    S32 y;
    if (eBox == JUSTIFICATION_CENTER)
        y = pAnchor->y - h / 2;
    else if (eBox == JUSTIFICATION_TOP)
        y = pAnchor->y - h + 3;
    else
        y = pAnchor->y - 2;
    if (y < pBitmap->s32ClipBottom)
        y = pBitmap->s32ClipBottom;
    POINT outer = {x, y};
    G_BOX_vDrawRounded(pBitmap, colOutline, &outer, (U32)w, (U32)h, 5);
    POINT inner = {x + 1, y + 1};
    if (w > 2 && h > 2)
        G_BOX_vDrawRounded(pBitmap, colOutline, &inner, (U32)(w - 2), (U32)(h - 2), 3);
}

void U_DIALOG_vSetPaneHooks(const U_DIALOG_PANE_HOOKS* pHooks)
{
    // A null pointer clears both hooks. Otherwise the struct is copied, so the caller's struct
    // need not outlive this call.
    s_paneHooks = pHooks != nullptr ? *pHooks : U_DIALOG_PANE_HOOKS{};
}

L_SEAM_DEFINE(U_DIALOG_PANE_SEAM, U_DIALOG_PANE_HOOKS, s_paneHooks, pfnIsMyInstrumentView,
              pfnIsMyBirdsEyeCursorView);

namespace {

// Rows the alarm banner leaves free under the top edge: the chart cursor's
// bar (not on the bird's-eye cursor pane), the instrument bands, or both.
S32 AlarmGap()
{
    // The cursor setting is read from the database item FCID_ICAC; it stays 0, counting as off, if
    // the fetch leaves it untouched. On an instrument view, the gap is 85 with the cursor off, 87
    // on the bird's-eye cursor pane and 143 otherwise. Elsewhere it is 56 with the cursor on
    // outside the bird's-eye pane, and 0 otherwise.
    U32 cursor = 0;
    H_DATABASE_bFetchU32(FCID_ICAC, &cursor, nullptr, nullptr);
    const bool birdsEye =
        s_paneHooks.pfnIsMyBirdsEyeCursorView != nullptr && s_paneHooks.pfnIsMyBirdsEyeCursorView(-3, -3);
    if (s_paneHooks.pfnIsMyInstrumentView != nullptr && s_paneHooks.pfnIsMyInstrumentView(-3))
        return cursor == 0 ? 85 : birdsEye ? 87 : 143;
    return cursor != 0 && !birdsEye ? 56 : 0;
}

} // namespace

void U_DIALOG_vDrawDialogAlarm(BITMAP* pBitmap, const char* pText)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    const S32 X0 = (S32)T_INFO_u32XOrigin();
    // The banner spans from the data-box origin to the bitmap's right edge, wraps text 30 px
    // narrower, and hangs below the top edge by AlarmGap. One line gives a 30-px fill in a 34-px
    // banner; n lines give 34n + 8 and 34n + 12, so two lines give 76 and 80. Lines are centred on
    // their stored widths, the first line highest.
    const S32 A = pBitmap->pixels_wide - X0;
    const FONT_DEF* f = Bold(17);
    const U16 n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, f, (U16)(A - 30), FALSE);
    const S32 gap = AlarmGap();
    const S32 inner = n <= 1 ? 30 : 34 * n + 8;
    const S32 banner = n <= 1 ? 34 : 34 * n + 12;
    const S32 offset = n <= 1 ? -1 : -10;
    const S32 y = pBitmap->pixels_high - gap - banner - 1;
    Line(pBitmap, Col(32), X0, y, X0 + A - 1, y);
    Filled(pBitmap, Col(241), X0 + 2, y + 3, A - 4, inner);
    Filled(pBitmap, Col(240), X0, y + 1, 2, inner + 2);
    Filled(pBitmap, Col(240), X0, y + inner + 1, A, 2);
    Filled(pBitmap, Col(242), X0 + 2, y + 1, A - 2, 1);
    Filled(pBitmap, Col(242), X0 + A - 1, y + 1, 1, inner + 1);
    for (U16 k = 0; k < n; k++) {
        const S32 x = X0 + (A - lines[k].u16WidthOfLine) / 2;
        PutLine(pBitmap, lines[k], x, y + inner + offset + 5 - 23 - 34 * k, Col(32), f);
    }
    s_lastBox = {X0, y, A, banner};
}

void U_DIALOG_vDrawDialogGenericNotification(BITMAP* pBitmap, const char* pText)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    const S32 X0 = (S32)T_INFO_u32XOrigin();
    const S32 A = pBitmap->pixels_wide - X0;
    const FONT_DEF* f = Bold(17);
    const U16 n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, f, (U16)(A - 30), FALSE);
    // Sized like the alarm banner, but the banner stands on the bitmap's lower edge at y 0, is 4
    // px taller than its fill, and has white text.
    const S32 inner = n <= 1 ? 30 : 34 * n + 8;
    const S32 banner = inner + 4;
    const S32 offset = n <= 1 ? -1 : -10;
    Filled(pBitmap, Col(236), X0, 0, 2, inner + 2);
    Filled(pBitmap, Col(236), X0, inner + 2, A, 2);
    Line(pBitmap, Col(32), X0, banner, X0 + A - 1, banner);
    Filled(pBitmap, Col(237), X0 + 2, 2, A - 4, inner);
    Filled(pBitmap, Col(238), X0 + 2, 0, A - 2, 2);
    Filled(pBitmap, Col(238), X0 + A - 2, 0, 2, inner + 2);
    for (U16 k = 0; k < n; k++) {
        const S32 x = X0 + (A - lines[k].u16WidthOfLine) / 2;
        PutLine(pBitmap, lines[k], x, inner + 2 + offset - 23 - 34 * k, WHITE, f);
    }
    s_lastBox = {X0, 0, A, banner};
}

void U_DIALOG_vDrawDialogGenericNotificationWithIcon(BITMAP* pBitmap, const char* pText, INFO_ICON_TYPE eIcon)
{
    // This falls back to the plain notification when there is no icon, no text or a wide language,
    // since the shortening below works on 8-bit bytes. At most 50 characters are copied, and
    // characters are then dropped from the end until the text is narrower than the banner less 51
    // px. Any cut shows as "..." over the last three characters kept, so a 60-character text that
    // fits after copying keeps 47 characters plus "...".
    if (eIcon == ICON_NULL || IsEmpty(pText) || U_WSTRING_bIsUnicodeLanguage()) {
        U_DIALOG_vDrawDialogGenericNotification(pBitmap, pText);
        return;
    }
    const S32 X0 = (S32)T_INFO_u32XOrigin();
    const S32 A = pBitmap->pixels_wide - X0;
    const FONT_DEF* f = Bold(17);
    char buf[64];
    strncpy(buf, pText, 50);
    buf[50] = '\0';
    const BOOLEAN longer = strlen(pText) > 50;
    S32 len = (S32)strlen(buf);
    BOOLEAN cut = longer;
    while (len > 0 && (S32)TextWidth(buf, f) >= A - 51) {
        buf[--len] = '\0';
        cut = TRUE;
    }
    if (cut && len >= 3)
        memcpy(buf + len - 3, "...", 3);
    const S32 inner = 30, banner = 34;
    Filled(pBitmap, Col(236), X0, 0, 2, inner + 2);
    Filled(pBitmap, Col(236), X0, inner + 2, A, 2);
    Line(pBitmap, Col(32), X0, banner, X0 + A - 1, banner);
    Filled(pBitmap, Col(237), X0 + 2, 2, A - 4, inner);
    Filled(pBitmap, Col(238), X0 + 2, 0, A - 2, 2);
    Filled(pBitmap, Col(238), X0 + A - 2, 0, 2, inner + 2);
    const S32 tw = (S32)TextWidth(buf, f);
    // The phone and message icons are not among this build's icons; the
    // text keeps its place beside where they go.
    S32 x;
    // Call icons centre the text; other icons start it 36 px in.
    if (eIcon == ICON_INCOMING_PHONE_CALL || eIcon == ICON_MISSED_PHONE_CALL)
        x = X0 + (A - tw) / 2;
    else
        x = X0 + 36;
    Put(pBitmap, buf, x, inner + 2 - 1 - 23, WHITE, f);
    s_lastBox = {X0, 0, A, banner};
}

void U_DIALOG_vDrawLocalDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText,
                                          const FONT_DEF* pFont, const char* pLeftText, const char* pRightText,
                                          JUSTIFICATION eText, JUSTIFICATION eBox, BOOLEAN bNoOption,
                                          BOOLEAN bYesOption, BOOLEAN bTrailer, U32 u32WidthOverride,
                                          S32 s32ClipLeft, S32 s32ClipRight, const ICON* pStatementIcon,
                                          const ICON* pLeftIcon, const ICON* pRightIcon)
{
    (void)u32WidthOverride; // callers pass none
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    U16 n = 0;
    // The width override is ignored. A title, or text wider than 381 px, gives a 320-px box with
    // the text wrapped at 226; narrower text wraps at its own width in a box 94 wider.
    S32 W = 94;
    if (pTitle != nullptr) {
        W = 320;
        n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, 226, FALSE);
    } else if (!IsEmpty(pText)) {
        const U32 w = TextWidth(pText, pFont);
        if (w > 381) {
            W = 320;
            n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, 226, FALSE);
        } else {
            W = (S32)w + 94;
            n = U_DIALOG_u16ExtractTextIntoLines(pText, lines, pFont, (U16)w, FALSE);
        }
    }
    // With no text lines, a statement icon reserves the room of two lines.
    const U16 room = (n == 0 && pStatementIcon != nullptr) ? 2 : n;
    S32 M, T;
    if (bNoOption || bYesOption) {
        // With choices, the area is 34 per line plus 74, counting one line fewer unless both
        // option icons are given, and is at least 80. Three lines with both icons give 176; with
        // an icon missing they give 142.
        const S32 k = room - ((pLeftIcon == nullptr || pRightIcon == nullptr) ? 1 : 0);
        M = 34 * k + 74;
        if (M < 80)
            M = 80;
        T = room < 2 ? 22 : 14;
    } else {
        S32 dummy;
        Heights(room, FALSE, 0, dummy, T);
        // Without choices, three or more lines take 34 per line plus 49, both option icons add 34,
        // and the minimum is 112. An area with no lines and no icon is 80.
        M = (room >= 3 ? 34 * room + 49 : 0) + ((pLeftIcon != nullptr && pRightIcon != nullptr) ? 34 : 0);
        if (M < 112)
            M = 112;
        if (room == 0)
            M = 80;
    }
    const S32 H = M + 16 + (pTitle != nullptr ? 39 : 0) + (bTrailer ? 39 : 0);
    const S32 bmpH = pBitmap->pixels_high, bmpW = pBitmap->pixels_wide;
    S32 lower;
    if (eBox == JUSTIFICATION_TOP)
        lower = bmpH - H;
    else if (eBox == JUSTIFICATION_BOTTOM)
        lower = 0;
    else
        lower = (bmpH - H) / 2;
    // The box is centred in the span from the left clip to the right clip, or to the bitmap's
    // right edge when the right clip is 800 or more. A screen-centred box uses the whole width,
    // and the clamps below match PaneLeft.
    S32 spanL = s32ClipLeft, spanR = s32ClipRight >= 800 ? bmpW - 1 : s32ClipRight;
    if (eBox == JUSTIFICATION_SCREEN_CENTER) {
        spanL = 0;
        spanR = bmpW - 1;
    }
    S32 left = spanL + (spanR - spanL + 1 - W) / 2;
    if (s32ClipLeft > 0) {
        if (left + W > 764.84375)
            left = (S32)(764.84375 - W);
    } else if (left < 35.15625) {
        left = 35;
    }
    POINT at = {left, lower};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &at, pTitle, JUSTIFICATION_CENTER, W, H, M, bTrailer);
    for (U16 k = 0; k < n; k++)
        PutLine(pBitmap, lines[k], LineX(lines[k], eText, left, W, 0), lower + M - T - 15 - 34 * k, WHITE, pFont);
    if (n == 0 && pStatementIcon != nullptr) {
        // The statement icon is centred between the 47-px margins, near the top of the message
        // area.
        POINT ip = {left + 47 + (W - 94 - (S32)pStatementIcon->nWidth) / 2,
                    lower + M - T - (S32)pStatementIcon->nHeight + 8};
        G_ICON_vPut(pBitmap, pStatementIcon, &ip);
    }
    const FONT_DEF* f = Bold(17);
    if (bNoOption) {
        // A left option icon pushes its text right by its width. On the right, the icon sits 15 px
        // from the edge and the right-aligned text ends 5 px before it.
        S32 tx = left + 42;
        if (pLeftIcon != nullptr) {
            POINT ip = {left + 42, lower + 13};
            G_ICON_vPut(pBitmap, pLeftIcon, &ip);
            tx += pLeftIcon->nWidth;
        }
        Put(pBitmap, pLeftText, tx, lower + 15, WHITE, f);
    }
    if (bYesOption && !IsEmpty(pRightText)) {
        S32 right = left + W - 42;
        if (pRightIcon != nullptr) {
            POINT ip = {left + W - (S32)pRightIcon->nWidth - 15, lower + 13};
            G_ICON_vPut(pBitmap, pRightIcon, &ip);
            right -= pRightIcon->nWidth + 5;
        }
        Put(pBitmap, pRightText, right - (S32)TextWidth(pRightText, f), lower + 15, WHITE, f);
    }
    s_lastBox = {left, lower, W, H};
}

DIALOG_BOX U_DIALOG_LastBox(void)
{
    return s_lastBox;
}

void U_DIALOG_vDrawGenericDialogWithImage(BITMAP* pBitmap, const char* pTitle, LINEOFTEXT* pLines, U32 u32BoxWidth,
                                          const FONT_DEF* pFont, const char* pLeftText, const char* pRightText,
                                          JUSTIFICATION eText, JUSTIFICATION eBox, BOOLEAN bNoOption,
                                          BOOLEAN bYesOption, U16 u16Lines, BOOLEAN bTrailer, U32 u32WidthOverride,
                                          U32 u32ExtraLeftMargin, U32 u32HeightOverride, const ICON* pPicture)
{
    const S32 n = u16Lines > DIALOG_MAX_LINES ? (S32)DIALOG_MAX_LINES : (S32)u16Lines;
    const bool small = IsRegular14(pFont);
    // The line pitch depends on the face: the regular 14-point faces use 19-px lines with 8-px
    // gaps, and other faces 23 and 11. c is the text's height, so three lines in another face give
    // 2 × 11 + 3 × 23 = 91, and with choices M = 142. A picture adds its height plus 37 to the
    // message area.
    const S32 lineH = small ? 19 : 23, gap = small ? 8 : 11, firstBuf = small ? 44 : 40;
    const S32 c = (n - 1) * gap + n * lineH;
    const bool choice = bNoOption || bYesOption;
    S32 M, T;
    if (choice) {
        M = c < 29 ? 80 : c + 51;
        T = n > 1 ? 14 : (small ? 16 : 22);
        if (u32HeightOverride != 0)
            M = (S32)u32HeightOverride;
    } else if (n == 1) {
        M = 112;
        T = firstBuf;
    } else if (n == 2) {
        M = 112;
        T = small ? 32 : 21;
    } else if (n == 0) {
        M = 80;
        T = 30;
    } else {
        M = c < 52 ? 112 : c + 60;
        T = 30;
    }
    if (pPicture != nullptr)
        M += (S32)G_ICON_u32GetHeight(pPicture) + 37;
    const S32 H = M + 16 + (pTitle != nullptr ? 39 : 0) + (bTrailer ? 39 : 0);
    const S32 bmpW = pBitmap->pixels_wide;
    S32 X0 = (S32)T_INFO_u32XOrigin();
    const S32 lower = LowerEdge(eBox, pBitmap->pixels_high, H, &X0);
    const S32 W = (S32)u32BoxWidth;
    const S32 frameW = u32WidthOverride != 0 ? (S32)u32WidthOverride : W;
    // A frame wider than the area right of the data-box origin is centred across the whole bitmap
    // instead.
    if (frameW > bmpW - X0)
        X0 = 0;
    const S32 left = X0 + (bmpW - X0 - frameW) / 2;
    POINT at = {left, lower};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &at, pTitle, JUSTIFICATION_CENTER, frameW, H, M, bTrailer);
    const BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    for (S32 k = 0; k < n && pLines != nullptr; k++) {
        // Lines run down from the top of the message area, each one line height plus a gap below
        // the last.
        const S32 y = lower + M - T - k * gap - (k + 1) * lineH + 8;
        const S32 x = LineX(pLines[k], eText, left, W, (S32)u32ExtraLeftMargin);
        if (!pLines[k].bIndent) {
            PutLine(pBitmap, pLines[k], x, y, WHITE, pFont);
            continue;
        }
        // A continuation line is set in by three blanks.
        static char buf[LINE_BUFFER + 8];
        // The blanks are three characters of the current kind; in a wide language each one is a
        // zero byte followed by a space, high byte first.
        const U32 lead = wide ? 6 : 3;
        for (U32 i = 0; i < lead; i++)
            buf[i] = wide && i % 2 == 0 ? 0 : ' ';
        CopyLine(buf + lead, sizeof buf - lead, pLines[k].pcStartOfText, pLines[k].u8NumberOfCharsInLine);
        Put(pBitmap, buf, x, y, WHITE, pFont);
    }
    if (pPicture != nullptr) {
        // The picture is centred in the frame, 59 px above its lower edge with choices and 44 px
        // without.
        POINT p = {left + (frameW - (S32)G_ICON_u32GetWidth(pPicture)) / 2, lower + (choice ? 59 : 44)};
        G_ICON_vPut(pBitmap, pPicture, &p);
    }
    DrawChoices(pBitmap, left, lower, W, pLeftText, pRightText, bNoOption, bYesOption);
    s_lastBox = {left, lower, frameW, H};
}

void U_DIALOG_vDraw2SentenceDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText1,
                                              const char* pText2, const FONT_DEF* pFont, const char* pLeftText,
                                              const char* pRightText, JUSTIFICATION eText, JUSTIFICATION eBox,
                                              BOOLEAN bNoOption, BOOLEAN bYesOption)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    // Both texts wrap at 326 px for a 420-px box, and the second starts on a line of its own;
    // lines beyond DIALOG_MAX_LINES are dropped.
    U16 n = AppendLines(pText1, lines, 0, pFont, 326, FALSE);
    n = AppendLines(pText2, lines, n, pFont, 326, FALSE);
    U_DIALOG_vDrawGenericDialog(pBitmap, pTitle, lines, 420, pFont, pLeftText, pRightText, eText, eBox, bNoOption,
                                bYesOption, n, FALSE, 0, 0, 0);
}

void U_DIALOG_vDrawTwoInstructionDialogWithIconAndConfirm(BITMAP* pBitmap, const char* pTitle, const ICON* pIcon,
                                                          const char* pText1, const char* pText2,
                                                          const FONT_DEF* pFont, const char* pLeftText,
                                                          const char* pRightText, JUSTIFICATION eText,
                                                          JUSTIFICATION eBox, BOOLEAN bNoOption, BOOLEAN bYesOption,
                                                          U32 u32Width, U32 u32Height)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    const S32 iconW = pIcon != nullptr ? (S32)G_ICON_u32GetWidth(pIcon) : 0;
    // Text wraps in the box width less the icon and the 94-px margins, and at least 1 px. A blank
    // line separates the two texts when room is left. The icon's width goes to the generic dialog
    // as extra left margin, so left-justified lines start beside the icon.
    const S32 wrap = (S32)u32Width - iconW - 94;
    const U32 wrapW = wrap > 0 ? (U32)wrap : 1;
    U16 n = AppendLines(pText1, lines, 0, pFont, wrapW, FALSE);
    if (n < DIALOG_MAX_LINES) {
        static const char blank[2] = {0, 0};
        lines[n++] = {blank, 0, 0, FALSE};
    }
    n = AppendLines(pText2, lines, n, pFont, wrapW, FALSE);
    U_DIALOG_vDrawGenericDialog(pBitmap, pTitle, lines, u32Width, pFont, pLeftText, pRightText, eText, eBox,
                                bNoOption, bYesOption, n, FALSE, 0, (U32)iconW, u32Height);
    if (pIcon != nullptr) {
        // The icon is placed 8 px in from where a box of u32Width centred on the whole bitmap
        // would start, and is centred vertically.
        POINT at = {(pBitmap->pixels_wide - (S32)u32Width) / 2 + 8,
                    (pBitmap->pixels_high - (S32)G_ICON_u32GetHeight(pIcon)) / 2};
        G_ICON_vPut(pBitmap, pIcon, &at);
    }
}

void U_DIALOG_vDrawDialogWithFixedImage(BITMAP* pBitmap, const char* pTitle, const char* const* ppTexts,
                                        U32 u32Texts, const FONT_DEF* pFont, const char* pLeftText,
                                        const char* pRightText, JUSTIFICATION eText, JUSTIFICATION eBox,
                                        BOOLEAN bNoOption, BOOLEAN bYesOption, BOOLEAN bTrailer,
                                        U32 u32WidthOverride, const ICON* pPicture)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    const U32 iconBox = pPicture != nullptr ? G_ICON_u32GetWidth(pPicture) + 94 : 0;
    // The box is 420 px wide, or the picture's width plus 94 if that is more. A first wrap at box
    // − 94 giving three or more lines is redone at box + 106 in a box 200 wider, using the regular
    // 14-point face when there were more than three lines. A 420-px box thus wraps at 326, then at
    // 526 in a 620-px box. Continuation lines are indented when the text is left-justified.
    U32 box = iconBox > 420 ? iconBox : 420;
    const BOOLEAN indent = eText == JUSTIFICATION_LEFT;
    auto wrapAll = [&](U32 width, const FONT_DEF* font) {
        U16 n = 0;
        for (U32 i = 0; i < u32Texts && ppTexts != nullptr; i++)
            n = AppendLines(ppTexts[i], lines, n, font, width, indent);
        return n;
    };
    const FONT_DEF* font = pFont;
    U16 n = wrapAll(box - 94, font);
    if (n >= 3) {
        // Long texts get a wider box, and beyond three lines a smaller face.
        if (n > 3)
            font = Regular(14);
        n = wrapAll(box + 106, font);
        box += 200;
    }
    U_DIALOG_vDrawGenericDialogWithImage(pBitmap, pTitle, lines, box, font, pLeftText, pRightText, eText, eBox,
                                         bNoOption, bYesOption, n, bTrailer, u32WidthOverride, 0, 0, pPicture);
}

void U_DIALOG_vDraw2SentenceLocalDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText1,
                                                   const char* pText2, const FONT_DEF* pFont, const char* pLeftText,
                                                   const char* pRightText, JUSTIFICATION eText, JUSTIFICATION eBox,
                                                   BOOLEAN bNoOption, BOOLEAN bYesOption, BOOLEAN bTrailer,
                                                   U32 u32WidthOverride, S32 s32ClipLeft)
{
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    S32 W = 94;
    U32 wrap = 0;
    // The box width comes from the title or from the first text alone. Without a title and with an
    // empty first text, wrap stays 0 and neither text is drawn.
    if (pTitle != nullptr) {
        W = 320;
        wrap = 226;
    } else if (!IsEmpty(pText1)) {
        const U32 w = TextWidth(pText1, pFont);
        W = w > 381 ? 320 : (S32)w + 94;
        wrap = w > 381 ? 226 : w;
    }
    U16 n = 0;
    if (wrap > 0) {
        n = AppendLines(pText1, lines, 0, pFont, wrap, FALSE);
        n = AppendLines(pText2, lines, n, pFont, wrap, FALSE);
    }
    S32 M, T;
    Heights(n, bNoOption || bYesOption, 0, M, T);
    const S32 H = M + 16 + (pTitle != nullptr ? 39 : 0) + (bTrailer ? 39 : 0);
    const S32 bmpW = pBitmap->pixels_wide;
    S32 X0 = 0;
    // BT_SCAN_SPECIAL is centred vertically here.
    const S32 lower =
        LowerEdge(eBox == JUSTIFICATION_BT_SCAN_SPECIAL ? JUSTIFICATION_CENTER : eBox, pBitmap->pixels_high, H, &X0);
    S32 left, frameW = W;
    // A width override centres the frame right of the left clip; a frame that would start left of
    // the clip is moved 4 px inside it.
    if (u32WidthOverride != 0) {
        frameW = (S32)u32WidthOverride;
        left = s32ClipLeft + (bmpW - s32ClipLeft - frameW) / 2;
        if (left < s32ClipLeft)
            left = s32ClipLeft + 4;
    } else {
        left = PaneLeft(s32ClipLeft, bmpW - 1, W, s32ClipLeft);
    }
    POINT at = {left, lower};
    U_DIALOG_vDrawBorderAndTitle(pBitmap, &at, pTitle, JUSTIFICATION_CENTER, frameW, H, M, bTrailer);
    for (U16 k = 0; k < n; k++)
        PutLine(pBitmap, lines[k], LineX(lines[k], eText, left, W, 0), lower + M - T - 15 - 34 * k, WHITE, pFont);
    DrawChoices(pBitmap, left, lower, W, pLeftText, pRightText, bNoOption, bYesOption);
    s_lastBox = {left, lower, frameW, H};
}

void U_DIALOG_vDrawTextMsgPopup(BITMAP* pBitmap, const char* pTitle, LINEOFTEXT* pLines, U8 u8Lines,
                                const FONT_DEF* pFont, U32 u32Arrow, U32 u32Messages, BOOLEAN bAttachment)
{
    (void)bAttachment; // the message and attachment pictures are not among this build's icons
    const BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    const U32 unit = wide ? 2 : 1;
    // A title wider than 210 pixels keeps 17 characters and gets "...",
    // counted in characters of either kind so a wide title stays whole.
    static char title[2 * (17 + 3) + 2];
    // The title buffer holds 17 characters of either kind, three dots and the zero pair. Zeroing
    // it first lets the dots be appended right after the copied characters, so a 30-character
    // title becomes its first 17 characters and "...".
    const char* shownTitle = pTitle;
    if (!IsEmpty(pTitle) && TextWidth(pTitle, Bold(19)) > 210) {
        const U32 chars = wide ? U_WSTRING_u32w_strlen(pTitle, TRUE) / 2 : (U32)strlen(pTitle);
        const U32 keep = chars < 17 ? chars : 17;
        memset(title, 0, sizeof title);
        memcpy(title, pTitle, keep * unit);
        U_WSTRING_vAscii2UnicodeCat(title, "...", 0);
        shownTitle = title;
    }
    static char more[128];
    memset(more, 0, sizeof more);
    // With two or more messages, the right choice reads "(k) " plus the language's More word, k
    // being the messages not shown: three messages give "(2) ".
    if (u32Messages >= 2) {
        char count[16];
        snprintf(count, sizeof count, "(%u) ", (unsigned)(u32Messages - 1));
        U_WSTRING_vAscii2UnicodeCat(more, count, 0);
        // The language may be changing while the text kind still follows the
        // old one: a word not of the kind being drawn is left out.
        const U32 lang = nCurrentLanguage();
        static const char none[2] = {0, 0};
        const char* word = wide == (g_eFontSet[lang] >= FONT_SET_3) ? More[lang] : none;
        // room is what is left after the count, less the zero pair. The word is copied at the
        // count's end and is left out if it does not fit.
        const U32 room = (U32)sizeof more - U_WSTRING_u32w_strlen(more, FALSE) - 2;
        const U32 bytes = U_WSTRING_u32w_strlen(word, FALSE);
        if (bytes <= room)
            memcpy(more + (sizeof more - 2 - room), word, bytes);
    }
    // Six rows at most. The scroll arrow and its rule sit on the lowest row,
    // so with an arrow that row is kept empty instead of drawing over text.
    const bool arrow = u32Arrow >= 1 && u32Arrow <= 3;
    static LINEOFTEXT rows[6];
    static const char blank[2] = {0, 0};
    U16 n = pLines == nullptr ? 0 : (u8Lines > 6 ? 6 : u8Lines);
    if (arrow && n > 5)
        n = 5;
    for (U16 i = 0; i < n; i++)
        rows[i] = pLines[i];
    if (arrow)
        rows[n++] = {blank, 0, 0, FALSE};
    // The flag is raised before the generic dialog draws, so its box comes back in s_popup. It is
    // lowered afterwards, so later dialogs leave s_popup alone.
    s_popup = {TRUE, 0, 0, 0};
    // The Close choice is shown whatever the message count; the right choice appears only with two
    // or more messages.
    U_DIALOG_vDrawGenericDialog(pBitmap, shownTitle, rows, 420, pFont, Close[nCurrentLanguage()], more,
                                JUSTIFICATION_LEFT, JUSTIFICATION_CENTER, TRUE, u32Messages >= 2 ? TRUE : FALSE, n,
                                FALSE, 0, 0, 0);
    const PopupMemory box = s_popup;
    s_popup.bActive = FALSE;
    if (arrow) {
        // The rule runs 69 px above the box's lower edge across 388 px. The arrow icon (up, down
        // or both, for 1 to 3) is centred in the 420-px box, 45 px above the box's lower edge.
        Line(pBitmap, Col(35), box.x + 16, box.y + 69, box.x + 404, box.y + 69);
        U_MENU_ICONS_vInit();
        const ICON* arrow = u32Arrow == 1   ? &Cvl_Tavro_Footer_Up
                            : u32Arrow == 2 ? &Cvl_Tavro_Footer_Down
                                            : &Cvl_Tavro_Footer_Both;
        POINT at = {box.x + (420 - (S32)G_ICON_u32GetWidth(arrow)) / 2, box.y + 45};
        G_ICON_vPut(pBitmap, arrow, &at);
    }
}
