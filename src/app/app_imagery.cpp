/*
 * Wraps the chart's 16-bit bitmaps and photo rectangles in the image toolkit's types, then passes
 * reading to iitReadImage and rotation to itlRotateImage. AsImage checks each bitmap first; if it
 * refuses one, both entry points return FALSE and the toolkit is never called.
 */
#include "app/app_imagery.h"

#include "imagery/iit.h"

namespace {

// The bitmap's rows as an RGB565 picture; FALSE for a bitmap whose rows have a gap.
bool AsImage(const BITMAP* b, ItlImage* im)
{
    // A buffer wider than the picture would leave gaps between rows, so its width must match
    // exactly; extra buffer height is allowed. A 320x240 bitmap gives a size of 320*240*2 = 153600
    // bytes, computed in U64.
    if (b == nullptr || b->pBuffer == nullptr || b->pixels_wide <= 0 || b->pixels_high <= 0 ||
        b->__u32PixelWidthOfBuffer != (U32)b->pixels_wide || b->__u32PixelHeightOfBuffer < (U32)b->pixels_high)
        return false;
    *im = ItlImage{(U8*)b->pBuffer, b->pixels_wide, b->pixels_high, 2,
                   (unsigned)((U64)b->pixels_wide * (U64)b->pixels_high * 2)};
    return true;
}

ItlRect Rect(const T_CHART_PHOTO_RECT* r) { return ItlRect{r->s32Left, r->s32Top, r->s32Width, r->s32Height}; }

} // namespace

BOOLEAN APP_IMAGERY_bReadImage(const char* pcPath, BITMAP* pImage, const T_CHART_PHOTO_RECT* pSource,
                               const T_CHART_PHOTO_RECT* pDestination)
{
    ItlImage dst;
    if (pcPath == nullptr || pSource == nullptr || pDestination == nullptr || !AsImage(pImage, &dst))
        return FALSE;
    const ItlRect src = Rect(pSource), to = Rect(pDestination);
    // The toolkit returns 0 when it drew the picture; any other value becomes FALSE.
    return iitReadImage(pcPath, &dst, &src, &to) == 0 ? TRUE : FALSE;
}

BOOLEAN APP_IMAGERY_bRotateImage(const BITMAP* pSource, POINT ptSourceCentre, BITMAP* pDestination,
                                 POINT ptDestinationCentre, S32 s32Angle)
{
    ItlImage src, dst;
    if (!AsImage(pSource, &src) || !AsImage(pDestination, &dst))
        return FALSE;
    // The angle is passed on as float degrees.
    itlRotateImage(&src, &dst, ptSourceCentre.x, ptSourceCentre.y, ptDestinationCentre.x, ptDestinationCentre.y,
                   (float)s32Angle, ITL_METHOD_NEAREST);
    return TRUE;
}
