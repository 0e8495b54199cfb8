// Label placement and drawing for the built-in base map's render items.
#include "chart/u_chart_vantelo_labels.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "graphics/g_box.h"
#include "graphics/g_icon.h"
#include "graphics/g_string.h"

namespace {

constexpr U32 kNoStyle = 0xFFFFFFFF;
constexpr size_t kTextBuf = 200;
constexpr size_t kTextMax = 99;
constexpr double kPi = 3.14159265358979323846;

VanteloLabelRect s_labelRectArray[VANTELO_LABEL_RECT_COUNT];
int s_s32CurrentLabelOnScreen = 0;

// An item's text as it is shown: an 8-bit copy (upper-cased when the style
// asks; the base map's own text is never changed) and the form the string
// routines read, wide in a wide-text language.
struct PreparedText {
    char narrow[kTextBuf];
    char shown[kTextBuf];
};

// Copies at most kTextMax bytes, so a longer base-map text is cut at 99 characters. The
// upper-casing only touches the private copy, and only ASCII a to z change. The copy, with its
// terminator, is then turned into the form the string routines read, inside the same
// kTextBuf-sized buffer.
void Prepare(const VanteloTextStyle& style, const char* text, PreparedText* out)
{
    const size_t n = strnlen(text, kTextMax);
    memcpy(out->narrow, text, n);
    out->narrow[n] = '\0';
    if (style.upperCase)
        for (size_t i = 0; i < n; ++i)
            if (out->narrow[i] >= 'a' && out->narrow[i] <= 'z')
                out->narrow[i] = (char)(out->narrow[i] - 'a' + 'A');
    memcpy(out->shown, out->narrow, n + 1);
    U_WSTRING_vReplaceNarrowWithWide(out->shown, kTextBuf);
}

// A plain 8-bit text (a depth) in the form the string routines read.
void Shown(const char* text, char* out)
{
    // snprintf with kTextBuf cuts an over-long text instead of writing past the buffer, and always
    // ends it with a terminator.
    snprintf(out, kTextBuf, "%s", text);
    U_WSTRING_vReplaceNarrowWithWide(out, kTextBuf);
}

// The fit tests refuse any text holding a byte of 0x80 or above. Such an item then counts as
// decluttered in FitItems and is not drawn in the last pass.
bool HasHighByte(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        if (*p >= 0x80)
            return true;
    return false;
}

S32 Width(const FONT_DEF* font, const char* shown)
{
    return (S32)G_STRING_u32GetWidth(font, reinterpret_cast<const BYTE*>(shown));
}

const FONT_DEF* SmallFont(void)
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size9_font_def_ptr : myriad_pro_bold_size9_font_def_ptr;
}

BITMAP* Bitmap(const VANTELO_LABEL_CONTEXT* pCtx) { return pCtx->pNVI->pBitmap; }

// Both edges are inclusive, so an anchor exactly on pixels_wide or pixels_high still counts as
// inside.
bool InsideBitmap(const VANTELO_LABEL_CONTEXT* pCtx, const POINT& p)
{
    const BITMAP* b = Bitmap(pCtx);
    return p.x >= 0 && p.x <= b->pixels_wide && p.y >= 0 && p.y <= b->pixels_high;
}

// Items are classed only by their depth pointer and point count: one point is a sounding, two or
// more make a contour, and no depth makes a plain label or icon.
bool IsSpotSounding(const VanteloRenderItem& it) { return it.depth != nullptr && it.nPoints == 1; }
bool IsContour(const VanteloRenderItem& it) { return it.depth != nullptr && it.nPoints >= 2; }
bool HasAnchor(const VanteloRenderItem& it) { return it.nPoints >= 1 && it.ptLocationBitmap != nullptr; }

// The style and font of an item; NULL without a usable one.
const VanteloTextStyle* StyleOf(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem& it,
                                const VanteloQuillonTextStyle** ppFont)
{
    // An index past the style table, or a style whose face is NULL, yields NULL and leaves *ppFont
    // unset. Callers must therefore test the returned style before touching the font.
    if (it.uTextStyleIndex >= pCtx->u32StyleCount || pCtx->pFonts[it.uTextStyleIndex].font == nullptr)
        return nullptr;
    *ppFont = &pCtx->pFonts[it.uTextStyleIndex];
    return &pCtx->pStyles[it.uTextStyleIndex];
}

struct Segment {
    int x0, y0, x1, y1;         // as given
    int cx0, cy0, cx1, cy1;     // clipped to the bitmap
};

// FALSE when the item has no segment or it lies wholly outside the bitmap.
bool ClippedSegment(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem& it, Segment* s)
{
    // Only the first two points are used, so a longer line is labelled on its first segment only.
    if (it.nPoints < 2 || it.ptLocationBitmap == nullptr)
        return false;
    s->x0 = s->cx0 = it.ptLocationBitmap[0].x;
    s->y0 = s->cy0 = it.ptLocationBitmap[0].y;
    s->x1 = s->cx1 = it.ptLocationBitmap[1].x;
    s->y1 = s->cy1 = it.ptLocationBitmap[1].y;
    const BITMAP* b = Bitmap(pCtx);
    // The given ends are kept beside the clipped ones because PlaceOnLine takes the angle from the
    // clipped ends and the midpoint from the given ones.
    return s32ClipLine(&s->cx0, &s->cy0, &s->cx1, &s->cy1, b->pixels_wide, b->pixels_high) == 0;
}

struct LinePlacement {
    double angleDeg;
    POINT centre;
};

// The label sits on the middle of the whole segment, not of its visible part,
// moved off the line by the style's vertical offset.
LinePlacement PlaceOnLine(const Segment& s, const VanteloTextStyle& style)
{
    LinePlacement p;
    // The normal is 90 degrees past the text angle. With angle 0 and verticalOffset 5, n is 90
    // degrees, and the centre moves 5 pixels up in y, off the line.
    p.angleDeg = dVanteloLabelAngle(s.cx1 - s.cx0, s.cy1 - s.cy0);
    const double n = (p.angleDeg + 90.0) * kPi / 180.0;
    // The sum is formed in 64 bits so that two far-off end coordinates near the int limits cannot
    // overflow before halving.
    const int mx = (int)(((long long)s.x0 + s.x1) / 2);
    const int my = (int)(((long long)s.y0 + s.y1) / 2);
    p.centre.x = (S32)(mx + style.verticalOffset * cos(n));
    p.centre.y = (S32)(my + style.verticalOffset * sin(n));
    return p;
}

// A slanted label takes two boxes, one per half, instead of its much larger
// bounding box. TRUE (boxes taken) when neither half overlaps a held box.
bool FitRotatedHalves(const LinePlacement& p, int hw, int hh)
{
    // Each corner offset (dx, dy) is turned by the label angle about the centre. For angle 0,
    // centre (100, 50), hw 20 and hh 6, the left box is x 80..100, y 44..56 and the right box is x
    // 100..120.
    const double a = p.angleDeg * kPi / 180.0;
    const double c = cos(a), s = sin(a);
    auto R = [&](int dx, int dy) {
        return POINT{p.centre.x + (S32)(dx * c - dy * s), p.centre.y + (S32)(dx * s + dy * c)};
    };
    const POINT LB = R(-hw, -hh), RB = R(hw, -hh), LT = R(-hw, hh), RT = R(hw, hh);
    const POINT MB = {(LB.x + RB.x) / 2, (LB.y + RB.y) / 2};
    const POINT MT = {(LT.x + RT.x) / 2, (LT.y + RT.y) / 2};
    auto box = [](POINT a1, POINT a2, POINT a3, POINT a4) {
        return VanteloLabelRect{std::min({a1.x, a2.x, a3.x, a4.x}), std::max({a1.x, a2.x, a3.x, a4.x}),
                                std::min({a1.y, a2.y, a3.y, a4.y}), std::max({a1.y, a2.y, a3.y, a4.y})};
    };
    const VanteloLabelRect left = box(LB, LT, MB, MT);
    const VanteloLabelRect right = box(RB, RT, MB, MT);
    // Both halves are checked before either is added, so a half that fails leaves the table
    // unchanged. Since the halves share an edge and overlap is strict, they do not collide with
    // each other.
    if (bCheckLabelPositionInvalid(&left) || bCheckLabelPositionInvalid(&right))
        return false;
    vAddLabelPosition(left.s32XMin, left.s32XMax, left.s32YMin, left.s32YMax);
    vAddLabelPosition(right.s32XMin, right.s32XMax, right.s32YMin, right.s32YMax);
    return true;
}

// Where a point label's text starts.
POINT PointTextAnchor(const POINT& at, const VanteloTextStyle& style, int w, int fh)
{
    // With the default centred justification and w 40, the text starts 20 pixels left of the
    // anchor. Left justification gives a shift of 0 and Right a shift of 40; the style's
    // horizontal offset is added after the shift.
    int shift = w / 2;
    if (style.textJustification == VanteloTextJustificationType_Left)
        shift = 0;
    else if (style.textJustification == VanteloTextJustificationType_Right)
        shift = w;
    // Subtracting half the line height centres the text's line vertically on the anchor, before
    // the style's vertical offset applies.
    return POINT{at.x - shift + style.horizontalOffset, at.y + style.verticalOffset - fh / 2};
}

double DisplayValue(float fDepthM, UNIT_TYPE eUnit)
{
    // Only feet and fathoms are converted; any other unit shows the metre value unchanged.
    if (eUnit == U_FEET || eUnit == U_FATHOMS)
        return dConvertFromInternal(fDepthM, D_DEPTH, eUnit);
    return fDepthM;
}

// A whole number as text; values beyond int are held at its ends.
void WholeText(double v, char* out, U32 len)
{
    // The value is clamped to the int range first, because casting a double outside that range to
    // int is undefined in C++.
    const double c = std::clamp(v, -2147483648.0, 2147483647.0);
    snprintf(out, len, "%d", (int)c);
}

struct SoundingText {
    char whole[24];
    char tenths[4];
    char wholeShown[kTextBuf];
    char tenthsShown[kTextBuf];
};

bool MakeSounding(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem& it, SoundingText* t)
{
    // The whole and tenths parts are stored both as 8-bit text, used to test for a tenths digit,
    // and in the shown form, used for measuring and drawing.
    if (!bVanteloSoundingText(*it.depth, pCtx->eDepthUnit, t->whole, sizeof t->whole, t->tenths, sizeof t->tenths))
        return false;
    Shown(t->whole, t->wholeShown);
    Shown(t->tenths, t->tenthsShown);
    return true;
}

int SoundingWidth(const FONT_DEF* font, const SoundingText& t)
{
    // The tenths digit is measured in the small face it is drawn in, and adds nothing when the
    // sounding has no tenths.
    return Width(font, t.wholeShown) + (t.tenths[0] != '\0' ? Width(SmallFont(), t.tenthsShown) : 0);
}

void PutText(BITMAP* b, COLOR colour, POINT at, const FONT_DEF* font, const char* shown)
{
    G_STRING_vPut(b, colour, &at, font, reinterpret_cast<const BYTE*>(shown));
}

void BadIndex(const VanteloRenderItem& it)
{
    fprintf(stderr, "ERROR: bad text table index %d\n", (int)it.uTextStyleIndex);
}

bool ValidIndex(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem& it)
{
    return it.uTextStyleIndex < pCtx->u32StyleCount;
}

// A label with a text: at its point below two points, along its line otherwise.
bool FitLabel(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem& it)
{
    // An item with fewer than two points is fitted as a point label. Any other item is fitted
    // along its first segment.
    return it.nPoints < 2 ? bDrawTextAtPoint(pCtx, &it) : bDrawTextFollowLine(pCtx, &it);
}

void DrawLabel(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem& it)
{
    if (it.nPoints < 2)
        vDrawTextAtPoint(pCtx, &it);
    else
        vDrawTextFollowLine(pCtx, &it);
}

// Pass 2: every item gets its fit test; a linked item loses its icon with its text.
void FitItems(const VANTELO_LABEL_CONTEXT* pCtx, VanteloRenderItem* items, U32 n)
{
    // All three flags are cleared first, so values left from the previous render never carry over.
    for (U32 i = 0; i < n; ++i)
        items[i].bIconDecluttered = items[i].bTextDecluttered = items[i].bItemRendered = 0;
    for (U32 i = 0; i < n; ++i) {
        VanteloRenderItem& it = items[i];
        // kNoStyle marks an item without text. It keeps all flags clear, so passes 4 to 6 can
        // still draw its icon.
        if (!it.bRenderThisItem || it.uTextStyleIndex == kNoStyle)
            continue;
        if (!ValidIndex(pCtx, it)) {
            BadIndex(it);
            continue;
        }
        // Soundings are skipped here because pass 1 already reserved their boxes without any
        // overlap test.
        if (IsSpotSounding(it))
            continue;
        const VanteloQuillonTextStyle* font = nullptr;
        // An item with a valid style but neither a depth nor a text stays as fitting, so its icon
        // is not dropped.
        bool fits = true;
        if (StyleOf(pCtx, it, &font) == nullptr)
            fits = false; // a style without a face shows nothing
        else if (IsContour(it))
            fits = bDrawDepthFollowLine(pCtx, &it);
        else if (it.text != nullptr)
            fits = FitLabel(pCtx, it);
        if (fits)
            continue;
        it.bTextDecluttered = 1;
        // For a linked item, a lost text also drops the icon. Setting bItemRendered keeps passes 3
        // to 6 from drawing anything for it.
        if (it.bLinkTextAndIcon) {
            it.bIconDecluttered = 1;
            it.bItemRendered = 1;
        }
    }
}

} // namespace

// Only the count is reset; the stale boxes past it are never read, because every lookup is bounded
// by the count.
void vResetLabelFilter(void) { s_s32CurrentLabelOnScreen = 0; }

void vAddLabelPosition(int s32XMin, int s32XMax, int s32YMin, int s32YMax)
{
    // Once VANTELO_LABEL_RECT_COUNT boxes are held, further boxes are dropped without notice.
    // Later overlap tests then cannot see them.
    if (s_s32CurrentLabelOnScreen >= VANTELO_LABEL_RECT_COUNT)
        return;
    s_labelRectArray[s_s32CurrentLabelOnScreen++] = VanteloLabelRect{s32XMin, s32XMax, s32YMin, s32YMax};
}

BOOLEAN bRectangleIntesect(const VanteloLabelRect* a, const VanteloLabelRect* b)
{
    // Overlap is strict: boxes x 0..10 and x 10..20 share an edge but do not intersect.
    return a->s32XMin < b->s32XMax && b->s32XMin < a->s32XMax && a->s32YMin < b->s32YMax && b->s32YMin < a->s32YMax;
}

BOOLEAN bCheckLabelPositionInvalid(const VanteloLabelRect* box)
{
    // This is a linear scan over every held box, so each fit test costs time in proportion to the
    // number of labels already placed.
    for (int i = 0; i < s_s32CurrentLabelOnScreen; ++i)
        if (bRectangleIntesect(box, &s_labelRectArray[i]))
            return TRUE;
    return FALSE;
}

int s32LabelFilterCount(void) { return s_s32CurrentLabelOnScreen; }

BOOLEAN bGetLabelPosition(int s32Index, VanteloLabelRect* pBox)
{
    if (s32Index < 0 || s32Index >= s_s32CurrentLabelOnScreen)
        return FALSE;
    *pBox = s_labelRectArray[s32Index];
    return TRUE;
}

int s32ClipLine(int* pStartX, int* pStartY, int* pEndX, int* pEndY, int s32MaxBoundaryX, int s32MaxBoundaryY)
{
    // Outcode bits are 1 for left of 0, 2 for right of maxX, 4 for below 0 and 8 for above maxY.
    const long long maxX = s32MaxBoundaryX, maxY = s32MaxBoundaryY;
    auto code = [&](long long x, long long y) {
        int c = 0;
        if (x < 0)
            c |= 1;
        else if (x > maxX)
            c |= 2;
        if (y < 0)
            c |= 4;
        else if (y > maxY)
            c |= 8;
        return c;
    };
    // In 64 bits: the products of far-off items would overflow 32.
    long long x1 = *pStartX, y1 = *pStartY, x2 = *pEndX, y2 = *pEndY;
    int c1 = code(x1, y1), c2 = code(x2, y2);
    // At most two end moves are made, one per end. A segment crossing a corner may keep an end
    // outside after both moves, yet it is reported as kept.
    for (int step = 0; step < 2; ++step) {
        if ((c1 | c2) == 0)
            break;
        // A shared outcode bit means both ends lie past the same edge, so the segment cannot enter
        // the box.
        if ((c1 & c2) != 0)
            return 1;
        const int c = c1 != 0 ? c1 : c2;
        long long x, y;
        if (c & 8) {
            // A horizontal segment crossing the top or bottom edge has no intersection to compute,
            // so it is treated as outside rather than divided by zero.
            if (y2 == y1)
                return 1;
            // The new x is found by similar triangles. From (0, 0) to (10, 20) with maxY 10, the
            // end moves to x = 0 + 10*10/20 = 5, y = 10.
            x = x1 + (x2 - x1) * (maxY - y1) / (y2 - y1);
            y = maxY;
        } else if (c & 4) {
            if (y2 == y1)
                return 1;
            x = x1 + (x1 - x2) * y1 / (y2 - y1);
            y = 0;
        } else if (c & 2) {
            if (x2 == x1)
                return 1;
            y = y1 + (maxX - x1) * (y2 - y1) / (x2 - x1);
            x = maxX;
        } else {
            if (x2 == x1)
                return 1;
            y = y1 + (y1 - y2) * x1 / (x2 - x1);
            x = 0;
        }
        // The end whose outcode was chosen is the one moved. Its code is then recomputed for the
        // next step's tests.
        if (c == c1) {
            x1 = x;
            y1 = y;
            c1 = code(x1, y1);
        } else {
            x2 = x;
            y2 = y;
            c2 = code(x2, y2);
        }
    }
    // The 64-bit results are clamped back to int before they are stored through the pointers.
    auto toInt = [](long long v) { return (int)std::clamp(v, (long long)INT32_MIN, (long long)INT32_MAX); };
    *pStartX = toInt(x1);
    *pStartY = toInt(y1);
    *pEndX = toInt(x2);
    *pEndY = toInt(y2);
    return 0;
}

double dVanteloLabelAngle(int dx, int dy)
{
    // The angle is folded into -90 up to but not including 90. Direction (-10, 0) gives 180, which
    // becomes 0; (0, 10) gives 90, which becomes -90; (-1, -1) gives -135, which becomes 45.
    double a = atan2((double)dy, (double)dx) * 180.0 / kPi;
    if (a >= 90.0)
        a -= 180.0;
    else if (a < -90.0)
        a += 180.0;
    return a;
}

BOOLEAN bVanteloSoundingText(float fDepthM, UNIT_TYPE eUnit, char* pcWhole, U32 u32WholeLen, char* pcTenths,
                             U32 u32TenthsLen)
{
    // Both outputs are emptied first, so a FALSE return always leaves empty strings behind.
    pcWhole[0] = '\0';
    pcTenths[0] = '\0';
    if (!isfinite(fDepthM))
        return FALSE;
    const double v = DisplayValue(fDepthM, eUnit);
    // Feet, and any converted value over 100, show only the floored whole part: 150.7 shows as
    // "150". Such values are shown even when the depth is zero or negative.
    if (eUnit == U_FEET || v > 100) {
        WholeText(floor(v), pcWhole, u32WholeLen);
        return TRUE;
    }
    // Below that limit, a depth of zero or less in metres or fathoms shows nothing.
    if (fDepthM <= 0)
        return FALSE;
    char text[32];
    // Rounding happens before the split. 12.34 gives whole "12" and tenths "3", 12.04 gives "12"
    // and no tenths, and 99.96 gives "100" with no tenths.
    snprintf(text, sizeof text, "%.1f", v);
    char* point = strchr(text, '.');
    if (point != nullptr) {
        if (point[1] != '\0' && point[1] != '0')
            snprintf(pcTenths, u32TenthsLen, "%c", point[1]);
        *point = '\0';
    }
    snprintf(pcWhole, u32WholeLen, "%s", text);
    return TRUE;
}

BOOLEAN bVanteloContourText(float fDepthM, UNIT_TYPE eUnit, char* pcText, U32 u32Len)
{
    pcText[0] = '\0';
    if (!isfinite(fDepthM))
        return FALSE;
    double v = DisplayValue(fDepthM, eUnit);
    // The small nudge keeps a converted value a hair below a whole number, such as 19.9999, from
    // truncating to 19 instead of 20.
    if (eUnit == U_FEET)
        v += 0.001;
    // Feet and values over 100 are truncated toward zero, where soundings use floor. A negative
    // contour value therefore rounds toward zero.
    if (eUnit == U_FEET || v > 100) {
        WholeText(trunc(v), pcText, u32Len);
        return TRUE;
    }
    if (fDepthM <= 0)
        return FALSE;
    // One decimal is shown unless it is 0: 5.04 gives "5" and 5.46 gives "5.5".
    snprintf(pcText, u32Len, "%.1f", v);
    char* point = strchr(pcText, '.');
    if (point != nullptr && point[1] == '0')
        *point = '\0';
    return TRUE;
}

void vAddSpotSoundingBoundary(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    SoundingText t;
    // The box is reserved without checking it against the table. Pass 1 adds only soundings, so
    // soundings may overlap one another, but labels tried later must avoid them.
    if (!HasAnchor(*pItem) || StyleOf(pCtx, *pItem, &font) == nullptr || !InsideBitmap(pCtx, pItem->ptLocationBitmap[0]) ||
        !MakeSounding(pCtx, *pItem, &t))
        return;
    const int W = SoundingWidth(font->font, t);
    const int fh = font->s32FontHeight;
    const POINT& p = pItem->ptLocationBitmap[0];
    // Writing the right edge as left plus W keeps the full width for odd values. For W 15 at x
    // 100, the box runs from 93 to 108.
    vAddLabelPosition(p.x - W / 2, p.x - W / 2 + W, p.y - fh / 2, p.y - fh / 2 + fh);
}

BOOLEAN bDrawTextAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    const VanteloTextStyle* style = StyleOf(pCtx, *pItem, &font);
    if (style == nullptr || pItem->text == nullptr || !HasAnchor(*pItem) ||
        !InsideBitmap(pCtx, pItem->ptLocationBitmap[0]) || HasHighByte(pItem->text))
        return FALSE;
    PreparedText t;
    Prepare(*style, pItem->text, &t);
    const int w = Width(font->font, t.shown);
    const int fh = font->s32FontHeight;
    const POINT at = PointTextAnchor(pItem->ptLocationBitmap[0], *style, w, fh);
    // The box is padded 3 pixels to the left and below the text start, and reaches one line height
    // above it.
    const VanteloLabelRect box = {at.x - 3, at.x + w, at.y - 3, at.y + fh};
    if (bCheckLabelPositionInvalid(&box))
        return FALSE;
    vAddLabelPosition(box.s32XMin, box.s32XMax, box.s32YMin, box.s32YMax);
    return TRUE;
}

BOOLEAN bDrawTextFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    const VanteloTextStyle* style = StyleOf(pCtx, *pItem, &font);
    Segment s;
    if (style == nullptr || pItem->text == nullptr || !ClippedSegment(pCtx, *pItem, &s) || HasHighByte(pItem->text))
        return FALSE;
    PreparedText t;
    Prepare(*style, pItem->text, &t);
    const int w = Width(font->font, t.shown);
    // Text labels along a line get 2 pixels of padding on each half-extent; contour values below
    // get none.
    return FitRotatedHalves(PlaceOnLine(s, *style), w / 2 + 2, font->s32FontHeight / 2 + 2);
}

BOOLEAN bDrawDepthFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    const VanteloTextStyle* style = StyleOf(pCtx, *pItem, &font);
    Segment s;
    char text[32];
    if (style == nullptr || pItem->depth == nullptr || !ClippedSegment(pCtx, *pItem, &s) ||
        !bVanteloContourText(*pItem->depth, pCtx->eDepthUnit, text, sizeof text))
        return FALSE;
    char shown[kTextBuf];
    Shown(text, shown);
    const int w = Width(font->font, shown);
    // The contour text is measured in the style's face only, although its drawing also passes the
    // small face.
    return FitRotatedHalves(PlaceOnLine(s, *style), w / 2, font->s32FontHeight / 2);
}

void vDrawSpotSoundingAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    const VanteloTextStyle* style = StyleOf(pCtx, *pItem, &font);
    SoundingText t;
    if (style == nullptr || !HasAnchor(*pItem) || !InsideBitmap(pCtx, pItem->ptLocationBitmap[0]) ||
        !MakeSounding(pCtx, *pItem, &t))
        return;
    BITMAP* b = Bitmap(pCtx);
    const POINT& p = pItem->ptLocationBitmap[0];
    const int W = SoundingWidth(font->font, t);
    // The sounding is centred on its point horizontally and vertically by its combined width and
    // the line height.
    const POINT origin = {p.x - W / 2, p.y - font->s32FontHeight / 2};
    // The tenths digit follows the whole part, 6 pixels lower, in the small face.
    auto put = [&](COLOR colour, POINT at) {
        G_STRING_vPut(b, colour, &at, font->font, reinterpret_cast<const BYTE*>(t.wholeShown));
        if (t.tenths[0] != '\0')
            PutText(b, colour, POINT{at.x, at.y - 6}, SmallFont(), t.tenthsShown);
    };
    // Any non-zero outline thickness draws four copies at fixed 1-pixel diagonal offsets. The
    // thickness value does not scale them.
    if (style->uOutlineThickness != 0) {
        static const POINT offsets[4] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
        for (const POINT& d : offsets)
            put(style->outlineColor, POINT{origin.x + d.x, origin.y + d.y});
    }
    // The text colour is drawn last, so it lies over the outline copies.
    put(style->textColor, origin);
}

void vDrawTextAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    const VanteloTextStyle* style = StyleOf(pCtx, *pItem, &font);
    if (style == nullptr || pItem->text == nullptr || !HasAnchor(*pItem) ||
        !InsideBitmap(pCtx, pItem->ptLocationBitmap[0]))
        return;
    BITMAP* b = Bitmap(pCtx);
    PreparedText t;
    Prepare(*style, pItem->text, &t);
    const int w = Width(font->font, t.shown);
    const int fh = font->s32FontHeight;
    const POINT at = PointTextAnchor(pItem->ptLocationBitmap[0], *style, w, fh);
    // The background box extends 2 pixels past the text on every side, and is painted first so the
    // outline and text cover it.
    if (style->uBackground) {
        POINT corner = {at.x - 2, at.y - 2};
        G_BOX_vDrawFilled(b, style->backgroundColor, &corner, (U32)(w + 4), (U32)(fh + 4));
    }
    const int th = style->uOutlineThickness;
    if (th != 0) {
        // Here the outline copies are set at diagonal offsets of the full thickness.
        const POINT offsets[4] = {{-th, -th}, {th, th}, {-th, th}, {th, -th}};
        for (const POINT& d : offsets)
            PutText(b, style->outlineColor, POINT{at.x + d.x, at.y + d.y}, font->font, t.shown);
    }
    PutText(b, style->textColor, at, font->font, t.shown);
}

void vDrawTextFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    const VanteloTextStyle* style = StyleOf(pCtx, *pItem, &font);
    Segment s;
    if (style == nullptr || pItem->text == nullptr || !ClippedSegment(pCtx, *pItem, &s))
        return;
    PreparedText t;
    Prepare(*style, pItem->text, &t);
    const int w = Width(font->font, t.shown);
    LinePlacement p = PlaceOnLine(s, *style);
    // The pivot is the text's centre, so the rotation turns the text about the point PlaceOnLine
    // chose.
    const POINT pivot = {w / 2, font->s32FontHeight / 2};
    vDrawRotateText(Bitmap(pCtx), t.narrow, &p.centre, style->textColor, font->font, &pivot,
                    p.angleDeg * kPi / 180.0, style->uOutlineThickness, style->outlineColor, style->uBackground,
                    style->backgroundColor);
}

void vDrawDepthFollowLine(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    const VanteloQuillonTextStyle* font = nullptr;
    const VanteloTextStyle* style = StyleOf(pCtx, *pItem, &font);
    Segment s;
    char text[32];
    if (style == nullptr || pItem->depth == nullptr || !ClippedSegment(pCtx, *pItem, &s) ||
        !bVanteloContourText(*pItem->depth, pCtx->eDepthUnit, text, sizeof text))
        return;
    char shown[kTextBuf];
    Shown(text, shown);
    const int w = Width(font->font, shown);
    LinePlacement p = PlaceOnLine(s, *style);
    const POINT pivot = {w / 2, font->s32FontHeight / 2};
    vDrawRotateDepth(Bitmap(pCtx), text, &p.centre, style->textColor, font->font, SmallFont(), &pivot,
                     p.angleDeg * kPi / 180.0, style->uOutlineThickness, style->outlineColor, style->uBackground,
                     style->backgroundColor);
}

void vDrawIconAtPoint(const VANTELO_LABEL_CONTEXT* pCtx, const VanteloRenderItem* pItem)
{
    if (pItem->icon == nullptr || !HasAnchor(*pItem) || !InsideBitmap(pCtx, pItem->ptLocationBitmap[0]))
        return;
    const POINT& p = pItem->ptLocationBitmap[0];
    // The corner is taken nHeight pixels below the anchor in y. The item's pixel offset then adds
    // to x and subtracts from y.
    POINT corner = {p.x, p.y - pItem->icon->nHeight};
    if (pItem->ptOffsetInPixel != nullptr) {
        corner.x += pItem->ptOffsetInPixel->x;
        corner.y -= pItem->ptOffsetInPixel->y;
    }
    G_ICON_vPut(Bitmap(pCtx), pItem->icon, &corner);
}

void U_CHART_VANTELO_vPlaceAndDrawItems(const VANTELO_LABEL_CONTEXT* pCtx, VanteloRenderItem* pItems, U32 u32Count)
{
    // A NULL item list is accepted only with a count of zero, for which every pass does nothing.
    if (pCtx == nullptr || pCtx->pNVI == nullptr || pCtx->pNVI->pBitmap == nullptr || (pItems == nullptr && u32Count))
        return;
    // Emptying the table first keeps the boxes of the previous render from blocking this one.
    vResetLabelFilter();
    // 1. Soundings reserve their boxes before any label is tried.
    if (pCtx->bSpotSoundingVisible)
        for (U32 i = 0; i < u32Count; ++i)
            if (pItems[i].bRenderThisItem && IsSpotSounding(pItems[i]) && ValidIndex(pCtx, pItems[i]))
                vAddSpotSoundingBoundary(pCtx, &pItems[i]);
    // 2. Fitting.
    FitItems(pCtx, pItems, u32Count);
    // 3. Soundings.
    if (pCtx->bSpotSoundingVisible)
        for (U32 i = 0; i < u32Count; ++i) {
            VanteloRenderItem& it = pItems[i];
            // bItemRendered both stops a second draw of the sounding and keeps pass 6 from
            // touching it.
            if (it.bRenderThisItem && IsSpotSounding(it) && ValidIndex(pCtx, it) && !it.bItemRendered) {
                it.bItemRendered = 1;
                vDrawSpotSoundingAtPoint(pCtx, &it);
            }
        }
    // 4. Icons not tied to a text take part in no collision test; their texts come in pass 6.
    for (U32 i = 0; i < u32Count; ++i) {
        VanteloRenderItem& it = pItems[i];
        // Unlinked icons are drawn whatever their text's fit result. Only bIconDecluttered or an
        // earlier draw stops them.
        if (it.bRenderThisItem && it.icon != nullptr && !it.bLinkTextAndIcon && !it.bIconDecluttered &&
            !it.bItemRendered)
            vDrawIconAtPoint(pCtx, &it);
    }
    // 5. Linked icons, each with its text.
    for (U32 i = 0; i < u32Count; ++i) {
        VanteloRenderItem& it = pItems[i];
        if (!it.bRenderThisItem || !it.bLinkTextAndIcon || it.bIconDecluttered || it.bTextDecluttered ||
            it.bItemRendered)
            continue;
        // The item is marked before drawing, so pass 6 skips its text. The text is drawn without a
        // new fit test, because pass 2 already took its boxes.
        it.bItemRendered = 1;
        if (it.icon != nullptr)
            vDrawIconAtPoint(pCtx, &it);
        if (it.uTextStyleIndex == kNoStyle)
            continue;
        // A linked item with a bad index still has its icon drawn; only its text is left out and
        // reported.
        if (!ValidIndex(pCtx, it))
            BadIndex(it);
        else if (it.text != nullptr)
            DrawLabel(pCtx, it);
    }
    // 6. The remaining texts and contour values on top.
    for (U32 i = 0; i < u32Count; ++i) {
        VanteloRenderItem& it = pItems[i];
        if (!it.bRenderThisItem || it.bTextDecluttered || it.bItemRendered)
            continue;
        // The item is marked even when it has no style, so nothing draws it twice in one render.
        it.bItemRendered = 1;
        if (it.uTextStyleIndex == kNoStyle)
            continue;
        if (!ValidIndex(pCtx, it))
            BadIndex(it);
        else if (IsSpotSounding(it))
            continue; // drawn in pass 3 or not at all
        else if (IsContour(it))
            vDrawDepthFollowLine(pCtx, &it);
        else if (it.text != nullptr)
            DrawLabel(pCtx, it);
    }
}
