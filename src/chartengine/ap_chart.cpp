// Aerial-photo listing. The scan reads each record through bounded field reads,
// so a length, count or name that does not fit its record stops it with
// CH2_STATUS_BAD_RECORD, and the scan only ever moves forward in the file.
#include "chartengine/ap_chart.h"

#include <cmath>
#include <cstring>

#include "chartengine/ch2_fieldread.h"
#include "chartengine/ch2_record.h"
#include "chartengine/ch2_try.h"
#include "geo/nv_calc.h"

namespace {

// Set by ap_SetCheckFile. While it is null, CheckFile rejects every photo that a file-checking
// scan sees.
AP_CHECKFILE_FN s_pfnCheckFile = nullptr;

constexpr double kLevelOffset = 3.5;
// 1 / ln 2, so a level is floor(3.5 + log2(range)). A range of 16 gives floor(7.5) = 7.
constexpr double kLevelFactor = 1.4426950420544162;

// Filters of one scan: bView tests the photo's box against sView, bLevel needs iLevel within the
// photo's range, and bFile asks the check callback.
struct SCAN {
    bool bView;
    bool bLevel;
    bool bFile;
    AP_VIEW_CORNERS sView;
    SINT iLevel;
};

bool CheckFile(SINT chartId, const UCHAR* pcName)
{
    return s_pfnCheckFile != nullptr && s_pfnCheckFile(chartId, reinterpret_cast<const char*>(pcName));
}

// Reads an unsigned 32-bit field and hands it back as signed.
ERRORCODE FieldS32(CHARTCONTEXT2* c, UINT32 end, SLONG* pValue)
{
    UINT32 v = 0;
    const ERRORCODE e = ch2_FieldLong(c, end, &v);
    *pValue = (SLONG)v;
    return e;
}

// Positions r on the photo list: after the information record must come the
// directory; its first address starts the list.
ERRORCODE StartScan(SINT chartId, BOOL bFirst, AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos,
                    RECORDCONTEXT2* r)
{
    // The block is refilled on each call, while usNextEntryIndex counts accepted photos across the
    // calls of one listing.
    pPhotos->iNoOfPhotos = 0;
    ap_SetRecordContext(r, chartId, 0);
    SINT found = 0;
    CH2_TRY(ap_FindRecord(r, AP_RECORD_CHART_INFO, &found));
    if (found != AP_RECORD_CHART_INFO)
        return AP_STATUS_BAD_LIST;
    SINT type = 0;
    CH2_TRY(ap_GetNextRecordTypeAndLength(r, &type));
    if (type != CH2_RECORD_MAP_DIRECTORY)
        return AP_STATUS_BAD_LIST;
    // A first call reads the directory's first address as the list start. Later calls resume at
    // the address saved when the last call stopped.
    if (bFirst) {
        UINT32 first = 0;
        CH2_TRY(ch2_FieldLong(&r->sChartContext, r->ulNextRecordAddress, &first));
        pPlace->usNextEntryIndex = 0;
        ap_SetRecordPointer(r, first);
    } else {
        ap_SetRecordPointer(r, pPlace->usNextEntryAddress);
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ListEnd(UINT32 recordAddress, AP_SECTIONCONTEXT* pPlace)
{
    // The link's address is saved as the resume point. AP_STATUS_NONE means the whole listing
    // accepted no photo.
    pPlace->usNextEntryAddress = recordAddress;
    return pPlace->usNextEntryIndex != 0 ? AP_STATUS_SUCCESS : AP_STATUS_NONE;
}

// One photo record, read from its body. *pAccepted tells whether it went into
// the block. The position is left at the next record.
ERRORCODE PhotoStep(RECORDCONTEXT2* r, const SCAN& s, AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos,
                    bool* pAccepted)
{
    *pAccepted = false;
    CHARTCONTEXT2* c = &r->sChartContext;
    const UINT32 end = r->ulNextRecordAddress;
    // Scan and ListAll return once iNoOfPhotos reaches AP_MAX_PHOTOS, and StartScan resets it, so
    // this slot is within the block whenever a record is read.
    AP_TOPDOWN_INFO& info = pPhotos->sAp_TopDown_Info[pPhotos->iNoOfPhotos];
    SLONG l = 0, b = 0, rt = 0, t = 0;
    CH2_TRY(ch2_FieldSkip(c, end, 4));
    CH2_TRY(FieldS32(c, end, &l));
    CH2_TRY(FieldS32(c, end, &b));
    CH2_TRY(FieldS32(c, end, &rt));
    CH2_TRY(FieldS32(c, end, &t));
    if (s.bView) {
        const AP_VIEW_CORNERS& v = s.sView;
        // The boxes are tested both ways round. Only when both tests return 0 is the photo passed
        // over.
        UINT hit = ap_CheckBoundingBoxesInMeters(v.sLowerLeft.ilongitude, v.sLowerLeft.ilatitude,
                                                 v.sUpperRight.ilongitude, v.sUpperRight.ilatitude, l, b, rt, t);
        if (hit == 0)
            hit = ap_CheckBoundingBoxesInMeters(l, b, rt, t, v.sLowerLeft.ilongitude, v.sLowerLeft.ilatitude,
                                                v.sUpperRight.ilongitude, v.sUpperRight.ilatitude);
        if (hit == 0) {
            ap_NextRecord(r);
            return CH2_STATUS_SUCCESS;
        }
    }
    UINT32 resX = 0, resY = 0;
    SLONG upper = 0, lower = 0;
    CH2_TRY(ch2_FieldSkip(c, end, 4));
    CH2_TRY(ch2_FieldLong(c, end, &resX));
    CH2_TRY(ch2_FieldLong(c, end, &resY));
    CH2_TRY(ch2_FieldSkip(c, end, 4));
    CH2_TRY(FieldS32(c, end, &upper));
    CH2_TRY(FieldS32(c, end, &lower));
    // The view's level must lie within the photo's [lower, upper] range.
    if (s.bLevel && !(lower <= s.iLevel && s.iLevel <= upper)) {
        ap_NextRecord(r);
        return CH2_STATUS_SUCCESS;
    }
    UINT n = 0, len = 0;
    CH2_TRY(ch2_FieldSkip(c, end, 8));
    CH2_TRY(ch2_FieldByte(c, end, &n));
    // Passes over n entries of 16 bytes each before the name.
    CH2_TRY(ch2_FieldSkip(c, end, 16u * n));
    CH2_TRY(ch2_FieldByte(c, end, &len));
    if (!ch2_FieldFits(c, end, len))
        return CH2_STATUS_BAD_RECORD;
    // len is at most 255: the name and its terminator fit the 256 bytes.
    UCHAR name[sizeof info.ucFilePath];
    CH2_TRY(ch2_ReadBlock(name, (SINT)len, c));
    name[len] = '\0';
    // The file check runs before anything is stored, so a rejected photo leaves the slot and the
    // counts untouched.
    if (s.bFile && !CheckFile(c->ChartId, name)) {
        ap_NextRecord(r);
        return CH2_STATUS_SUCCESS;
    }
    std::memcpy(info.ucFilePath, name, len + 1);
    info.sAreaCovered = AP_VIEW_CORNERS{{l, b}, {rt, t}};
    info.usXResolution = resX;
    info.usYResolution = resY;
    info.usLowerRange = (UINT32)lower;
    info.usUpperRange = (UINT32)upper;
    pPhotos->iNoOfPhotos++;
    pPlace->usNextEntryIndex++;
    *pAccepted = true;
    ap_NextRecord(r);
    return CH2_STATUS_SUCCESS;
}

// A link record ends the list. A section whose box meets the view is stepped into, so its photos
// that follow are read. Otherwise the scan jumps to the section's continuation address, past those
// photos. Any other record type ends with AP_STATUS_BAD_LIST.
ERRORCODE Scan(SINT chartId, BOOL bFirst, const SCAN& s, AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    RECORDCONTEXT2 r;
    CH2_TRY(StartScan(chartId, bFirst, pPlace, pPhotos, &r));
    for (;;) {
        const UINT32 at = r.sChartContext.Address;
        SINT type = 0;
        CH2_TRY(ap_GetRecordTypeAndLength(&r, &type));
        if (type == CH2_RECORD_LINK)
            return ListEnd(at, pPlace);
        if (type == AP_RECORD_SECTION) {
            CHARTCONTEXT2* c = &r.sChartContext;
            const UINT32 end = r.ulNextRecordAddress;
            SLONG l = 0, b = 0, rt = 0, t = 0;
            UINT32 after = 0;
            CH2_TRY(FieldS32(c, end, &l));
            CH2_TRY(FieldS32(c, end, &b));
            CH2_TRY(FieldS32(c, end, &rt));
            CH2_TRY(FieldS32(c, end, &t));
            const AP_VIEW_CORNERS& v = s.sView;
            if (!s.bView || ap_CheckBoundingBoxesInMeters(v.sLowerLeft.ilongitude, v.sLowerLeft.ilatitude,
                                                          v.sUpperRight.ilongitude, v.sUpperRight.ilatitude, l, b,
                                                          rt, t) != 0) {
                ap_NextRecord(&r);
                continue;
            }
            CH2_TRY(ch2_FieldLong(c, end, &after));
            // A section's photos follow it, so its continuation lies further on; one
            // that leads back would scan the list forever, within a call or across calls.
            if (after <= at)
                return CH2_STATUS_BAD_RECORD;
            ap_SetRecordPointer(&r, after);
            continue;
        }
        if (type != AP_RECORD_PHOTO)
            return AP_STATUS_BAD_LIST;
        bool bAccepted = false;
        CH2_TRY(PhotoStep(&r, s, pPlace, pPhotos, &bAccepted));
        // When the block is full, the next record's address is saved, so a call with bFirst false
        // continues from there.
        if (pPhotos->iNoOfPhotos >= AP_MAX_PHOTOS) {
            pPlace->usNextEntryAddress = r.sChartContext.Address;
            return AP_STATUS_MORE;
        }
    }
}

ERRORCODE ScanInView(SINT chartId, BOOL bFirst, bool bLevel, DOUBLE dRange, bool bFile, AP_VIEW_CORNERS sView,
                     AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    if (pPlace == nullptr || pPhotos == nullptr)
        return CH2_STATUS_BAD_RECORD;
    SCAN s{true, bLevel, bFile, sView, 0};
    // ap_bViewLevel fails for a range that is not positive or not finite.
    if (bLevel && !ap_bViewLevel(dRange, &s.iLevel)) {
        // No level: no photo suits it. The scan ends here, empty.
        pPhotos->iNoOfPhotos = 0;
        if (bFirst)
            pPlace->usNextEntryIndex = 0;
        return pPlace->usNextEntryIndex != 0 ? AP_STATUS_SUCCESS : AP_STATUS_NONE;
    }
    return Scan(chartId, bFirst, s, pPlace, pPhotos);
}

ERRORCODE ListAll(SINT chartId, SINT iMost, BOOL bFirst, bool bFile, AP_SECTIONCONTEXT* pPlace,
                  AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    if (pPlace == nullptr || pPhotos == nullptr)
        return CH2_STATUS_BAD_RECORD;
    RECORDCONTEXT2 r;
    CH2_TRY(StartScan(chartId, bFirst, pPlace, pPhotos, &r));
    const SCAN s{false, false, bFile, {}, 0};
    for (;;) {
        // iMost caps the accepted entries over the whole listing, not per call. Reaching it
        // returns success without saving a position.
        if ((SINT)pPlace->usNextEntryIndex >= iMost)
            return AP_STATUS_SUCCESS;
        const UINT32 at = r.sChartContext.Address;
        SINT type = 0;
        CH2_TRY(ap_GetRecordTypeAndLength(&r, &type));
        if (type == CH2_RECORD_LINK)
            return ListEnd(at, pPlace);
        // Sections and any other records are stepped over; no view test is made here.
        if (type != AP_RECORD_PHOTO) {
            ap_NextRecord(&r);
            continue;
        }
        bool bAccepted = false;
        CH2_TRY(PhotoStep(&r, s, pPlace, pPhotos, &bAccepted));
        if (pPhotos->iNoOfPhotos >= AP_MAX_PHOTOS) {
            pPlace->usNextEntryAddress = r.sChartContext.Address;
            return AP_STATUS_MORE;
        }
    }
}

// Outcode of (x, y) against B: 1 above, 2 below, 4 right, 8 left.
UINT Outcode(S64 x, S64 y, S64 l, S64 b, S64 r, S64 t)
{
    UINT code = 0;
    if (y > t)
        code |= 1;
    else if (y < b)
        code |= 2;
    if (x > r)
        code |= 4;
    else if (x < l)
        code |= 8;
    return code;
}

UINT CornerCode(SLONG x, SLONG y, SLONG l, SLONG b, SLONG r, SLONG t)
{
    // When r < l, x and both sides pass through nv_AllAround before the comparison.
    if (r < l)
        return Outcode(nv_AllAround(x), y, nv_AllAround(l), b, nv_AllAround(r), t);
    return Outcode(x, y, l, b, r, t);
}

} // namespace

void ap_SetCheckFile(AP_CHECKFILE_FN pfn) { s_pfnCheckFile = pfn; }

BOOL ap_bViewLevel(DOUBLE dRange, SINT* pLevel)
{
    *pLevel = 0;
    if (!(dRange > 0.0) || !std::isfinite(dRange))
        return FALSE;
    *pLevel = (SINT)std::floor(kLevelOffset + std::log(dRange) * kLevelFactor);
    return TRUE;
}

ERRORCODE ap_GetBestTopdownPhotosInfoInViewInDevice(SINT chartId, BOOL bFirst, DOUBLE dRange,
                                                    AP_VIEW_CORNERS sView, AP_SECTIONCONTEXT* pPlace,
                                                    AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    return ScanInView(chartId, bFirst, true, dRange, true, sView, pPlace, pPhotos);
}

ERRORCODE ap_GetBestTopdownPhotosInfoInView(SINT chartId, BOOL bFirst, DOUBLE dRange, AP_VIEW_CORNERS sView,
                                            AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    return ScanInView(chartId, bFirst, true, dRange, false, sView, pPlace, pPhotos);
}

ERRORCODE ap_GetTopdownPhotosInfoInViewInDevice(SINT chartId, BOOL bFirst, AP_VIEW_CORNERS sView,
                                                AP_SECTIONCONTEXT* pPlace, AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    return ScanInView(chartId, bFirst, false, 0.0, true, sView, pPlace, pPhotos);
}

ERRORCODE ap_GetTopdownPhotosInfoInView(SINT chartId, BOOL bFirst, AP_VIEW_CORNERS sView, AP_SECTIONCONTEXT* pPlace,
                                        AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    return ScanInView(chartId, bFirst, false, 0.0, false, sView, pPlace, pPhotos);
}

ERRORCODE ap_GetAllTopDownHandles(SINT chartId, SINT iMost, BOOL bFirst, AP_SECTIONCONTEXT* pPlace,
                                  AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    return ListAll(chartId, iMost, bFirst, false, pPlace, pPhotos);
}

ERRORCODE ap_GetTopDownHandlesInDevice(SINT chartId, SINT iMost, BOOL bFirst, AP_SECTIONCONTEXT* pPlace,
                                       AP_TOPDOWN_INFO_PHOTOS* pPhotos)
{
    return ListAll(chartId, iMost, bFirst, true, pPlace, pPhotos);
}

namespace {

// Reads fields with a sticky error: after the first failure no further reads happen, each
// remaining field gets 0, and e keeps the first error.
struct INFO_READER {
    CHARTCONTEXT2* c;
    UINT32 end;
    ERRORCODE e = CH2_STATUS_SUCCESS;
    void Byte(UCHAR* p)
    {
        UINT v = 0;
        if (e == CH2_STATUS_SUCCESS)
            e = ch2_FieldByte(c, end, &v);
        *p = (UCHAR)v;
    }
    void Word(UINT16* p)
    {
        UINT v = 0;
        if (e == CH2_STATUS_SUCCESS)
            e = ch2_FieldWord(c, end, &v);
        *p = (UINT16)v;
    }
    void Long(UINT32* p)
    {
        UINT32 v = 0;
        if (e == CH2_STATUS_SUCCESS)
            e = ch2_FieldLong(c, end, &v);
        *p = v;
    }
    void Text8(UCHAR* p)
    {
        for (int i = 0; i < 8; i++)
            Byte(&p[i]);
        p[8] = '\0';
    }
};

} // namespace

ERRORCODE ap_ChartInfo(SINT chartId, AP_CHARTINFO* pInfo)
{
    if (pInfo == nullptr)
        return CH2_STATUS_BAD_RECORD;
    // Zeroed first, so every early return leaves a blank record.
    std::memset(pInfo, 0, sizeof *pInfo);
    const ERRORCODE presence = ap_ChartPresence(chartId);
    if (presence != AP_STATUS_SUCCESS)
        return presence;
    RECORDCONTEXT2 r;
    ap_SetRecordContext(&r, chartId, 0);
    SINT type = 0;
    CH2_TRY(ap_GetRecordTypeAndLength(&r, &type));
    // If the first record is deleted, the information record is searched for from the start of the
    // file.
    if (ap_IsRecordDeleted(&r)) {
        ap_SetRecordPointer(&r, 0);
        SINT found = 0;
        CH2_TRY(ap_FindRecord(&r, AP_RECORD_CHART_INFO, &found));
        if (found != AP_RECORD_CHART_INFO)
            return AP_STATUS_NO_INFO;
    } else if (type != AP_RECORD_CHART_INFO) {
        return AP_STATUS_NO_INFO;
    }
    // A record shorter than the fixed layout is refused before any field is read.
    if (r.ulRecordLength < AP_CHART_INFO_MIN_LENGTH)
        return AP_STATUS_INFO_SHORT;
    INFO_READER rd{&r.sChartContext, r.ulNextRecordAddress};
    CH2_TRY(ch2_FieldSkip(rd.c, rd.end, 4));
    rd.Byte(&pInfo->ucByte0);
    rd.Word(&pInfo->usWord1);
    rd.Long(&pInfo->ulLong2);
    for (UINT16& w : pInfo->usWords3)
        rd.Word(&w);
    rd.Text8(pInfo->cText4);
    rd.Text8(pInfo->cText5);
    for (UINT32& l : pInfo->ulLongs6)
        rd.Long(&l);
    for (UINT16& w : pInfo->usWords7)
        rd.Word(&w);
    rd.Byte(&pInfo->ucByte8);
    for (UINT16& w : pInfo->usWords9)
        rd.Word(&w);
    for (UCHAR& b : pInfo->ucBytes10)
        rd.Byte(&b);
    rd.Word(&pInfo->usWord11);
    for (UINT32& l : pInfo->ulLongs12)
        rd.Long(&l);
    rd.Word(&pInfo->usWord13);
    rd.Long(&pInfo->ulLong14);
    rd.Word(&pInfo->usWord15);
    return rd.e == CH2_STATUS_SUCCESS ? AP_STATUS_SUCCESS : rd.e;
}

UINT ap_CheckBoundingBoxesInMeters(SLONG slLeftA, SLONG slBottomA, SLONG slRightA, SLONG slTopA, SLONG slLeftB,
                                   SLONG slBottomB, SLONG slRightB, SLONG slTopB)
{
    // Outcodes of A's lower-left and upper-right corners against B. Both inside returns 2, and
    // codes with no bit in common return 1. A box wholly left of B has both codes 8, so the result
    // is 0 unless A's left exceeds its right.
    const UINT c1 = CornerCode(slLeftA, slBottomA, slLeftB, slBottomB, slRightB, slTopB);
    const UINT c2 = CornerCode(slRightA, slTopA, slLeftB, slBottomB, slRightB, slTopB);
    if (c1 == 0 && c2 == 0)
        return 2;
    if ((c1 & c2) == 0)
        return 1;
    return slLeftA > slRightA ? 1 : 0;
}
