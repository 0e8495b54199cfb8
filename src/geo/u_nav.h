// Integer screen geometry shared by chart and navigation drawing, and the
// latitude/longitude text of the user's position format.
#pragma once
#include "core/h_units.h"
#include "geo/gr_rotate.h"
#include "geo/u_geometry.h" // POINT
#include "kernel/l_types.h"

S32 U_NAV_nIntLog2(S32 nVal);
S32 U_NAV_nIntLog2_S64(S64 nVal);
// Sine and cosine of whole degrees, x 65,536.
S32 U_NAV_nIntSin(S32 nAngle);
S32 U_NAV_nIntCos(S32 nAngle);
void U_NAV_vRotatePoint(const GP_ROTCONTEXT* pRotInfo, const POINT* pptBefore, POINT* pptAfter);
// In place: map-metre offset from the view centre to a screen pixel; the
// pixel scale is pixels per 2^20 map metres.
void U_NAV_vConvertMMToPixel(POINT* pPoint, const GP_ROTCONTEXT* pRotContext, const POINT* pCenterOffset,
                             S32 nPixelsPerMMM);
void U_NAV_vConvertMMToPixelNoRotation(POINT* pPoint, const POINT* pCenterOffset, S32 nPixelsPerMMM);
// The same conversion for the many points of one view, its set-up done once
// (what U_NAV_vConvertMMToPixel does per point).
class U_NAV_PixelMapper {
public:
    U_NAV_PixelMapper(const GP_ROTCONTEXT* pRotContext, const POINT* pCenterOffset, S32 nPixelsPerMMM)
    {
        // At high zoom the offsets are taken x 16 and the scale / 16; the
        // products below fold the 16 in, exactly.
        const S64 pre = nPixelsPerMMM > 65536 ? 16 : 1;
        scale_ = nPixelsPerMMM > 65536 ? nPixelsPerMMM >> 4 : nPixelsPerMMM;
        k_ = scale_ * pre;
        cos_ = (pRotContext ? pRotContext->IntCosAngle : 1024) * pre;
        sin_ = (pRotContext ? pRotContext->IntSinAngle : 0) * pre;
        // No turn is exact without it: (1024 v + 512) >> 10 is v.
        turned_ = cos_ != 1024 * pre || sin_ != 0;
        cx_ = pCenterOffset->x;
        cy_ = pCenterOffset->y;
    }
    POINT Map(const POINT& off) const
    {
        S64 x, y;
        if (turned_) {
            const S64 rx = ((S64)off.x * cos_ - (S64)off.y * sin_ + 512) >> 10;
            const S64 ry = ((S64)off.y * cos_ + (S64)off.x * sin_ + 512) >> 10;
            x = (scale_ * rx + 0x80000) >> 20;
            y = (scale_ * ry + 0x80000) >> 20;
        } else {
            x = (k_ * off.x + 0x80000) >> 20;
            y = (k_ * off.y + 0x80000) >> 20;
        }
        return POINT{Saturate(x + cx_), Saturate(y + cy_)};
    }

    // For a view not turned, an offset on either axis in 2^-20 pixels: Map
    // gives (Fixed(v) >> 20) plus the centre's pixel, so a run of pixels is
    // a range of Fixed values, tested without the shift.
    bool Turned() const { return turned_; }
    // Offsets at most this far apart on both axes map to pixels at most
    // nPixels apart on both (|floor(a / M) - floor(b / M)| <= floor(|a - b| / M) + 1);
    // -1 when turned.
    S64 ReachWithin(S32 nPixels) const
    {
        if (turned_ || k_ <= 0)
            return -1;
        return ((S64)nPixels * 0x100000 - 1) / k_;
    }
    S64 Fixed(S32 v) const { return k_ * v + 0x80000; }

private:
    static S32 Saturate(S64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (S32)v; }
    S64 scale_, k_, cos_, sin_;
    bool turned_;
    S64 cx_, cy_;
};

void U_NAV_vConvertMMToHighwayViewPixel(POINT* pPoint, S32 nAltitude, const GP_ROTCONTEXT* pRotContext,
                                        const POINT* pCenterOffset, S32 nPixelsPerMMM, S32 nEyeOffsetMM);
// FALSE when nothing of the segment is visible; otherwise the points are moved
// (still unrotated) to the visible part.
BOOLEAN U_NAV_bClipLineToHighwayView(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRotContext, S32 nEyeOffsetMM);
constexpr S32 U_NAV_PARALLEL = 0x7FFFFFFF;
// Where line pt1-pt2 meets line pt3-pt4, along pt1 -> pt2 in 1/65,536;
// U_NAV_PARALLEL for parallel lines.
S32 U_NAV_s32LineSegmentIntersection(const POINT* pt1, const POINT* pt2, const POINT* pt3, const POINT* pt4,
                                     S32* ps32CrossProduct);
BOOLEAN U_NAV_bDistanceLessThanOrEqual(const POINT* ptMM, S32 nThresholdMM);
void U_NAV_vClipLineToBox(POINT* ppt0, POINT* ppt1, S32 nLowerLimit, S32 nUpperLimit);
U16 U_NAV_u16ScalingMMPerKm(S32 nLatMM);
// nHeading1 - nHeading2 in -179..180.
S16 U_NAV_nHeadingDiff(S32 nHeading1, S32 nHeading2);
// nHeading + nOffset in 0..359.
U16 U_NAV_nHeadingSum(S32 nHeading, S32 nOffset);

typedef enum tag_NAV_FORMAT_ENUM : U32 {
    F_MMDDYY = 0,
    F_DDMMYY = 1,
    F_YYMMDD = 2,
    F_12HOUR = 3,
    F_24HOUR = 4,
    F_DD_DDDDD = 5,
    F_DD_MM_MMM = 6,
    F_DD_MM_SS = 7,
} NAV_FORMAT_ENUM;

typedef enum tag_INFO_POSITION_SPACING : U32 {
    IPS_NO_SPACE = 0,
    IPS_SPACE = 1,
} INFO_POSITION_SPACING;

// Writes the hemisphere letter of language nLang, an optional space and the
// number in the chosen format into sValue (8-bit or wide text by the current
// text mode). D_POSITION_LAT marks a latitude; anything else is a longitude.
void U_NAV_vFormatPosition(DATA_TYPE eType, double dValue, char* sValue, NAV_FORMAT_ENUM eFormat, U32 nLang,
                           INFO_POSITION_SPACING ePositionHasSpace);
// Reads such a text back into signed degrees. FALSE, with *pdValue left as it
// was, for a malformed or out-of-range number; FALSE with the value stored
// when the letter is not one of the two hemisphere letters.
BOOLEAN U_NAV_bParsePosition(DATA_TYPE eType, const char* sValue, double* pdValue, NAV_FORMAT_ENUM eFormat, U32 nLang);
