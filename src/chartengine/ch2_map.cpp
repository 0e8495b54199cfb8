// Map directory loading and map header reading.
#include "chartengine/ch2_map.h"

#include "chartengine/ch2_record.h"

#include <cmath>
#include <cstring>

namespace {

constexpr SLONG kMaxX = NV_HALF_WORLD_MM;
constexpr SLONG kMaxYHeader = NV_MAX_Y_MM + 1; // the header check allows one metre more
// The double machine epsilon, added before floor so that a log2 landing just under an exact
// integer still floors to that integer.
constexpr double kEpsilon = 2.220446049250313e-16;

// Rounds to single precision and back.
double ToSingle(double v) { return (double)(float)v; }

// Works in 64 bits so the most negative SLONG yields its magnitude instead of overflowing.
S64 Abs64(S64 v) { return v < 0 ? -v : v; }

// Finds the map directory record of a chart file and checks that its body lies in the
// file and lists a sane number of maps. On success r is at the body.
ERRORCODE FindDirectory(SINT chartId, RECORDCONTEXT2* r, SINT* pCount)
{
    // The search starts at address 0, the start of the file's record chain.
    SetRecordContext(r, chartId, 0);
    SINT found = 0;
    ERRORCODE e = FindRecord(r, CH2_RECORD_MAP_DIRECTORY, &found);
    if (CH2_bIsError(e))
        return e;
    if (found != CH2_RECORD_MAP_DIRECTORY)
        return CH2_STATUS_NO_MAP_DIRECTORY;
    // Each entry is a 4-byte address, and a remainder under 4 bytes is ignored: a length of 14
    // gives 3 maps.
    const UINT32 count = r->ulRecordLength / 4;
    if (count > (UINT32)CH2_MAX_MAPS)
        return CH2_STATUS_BAD_RECORD;
    if (count > 0) {
        // The whole list must be in the file before anyone sizes a directory by it.
        CHARTCONTEXT2 probe = r->sChartContext;
        // The probe reads the list's last byte through a copy, so r stays at the body. For 3
        // entries at body address 1000 it reads byte 1011.
        probe.Address = r->ulRecordAddress + count * 4 - 1;
        UINT last = 0;
        e = ch2_ReadByte(&probe, &last);
        if (CH2_bIsError(e))
            return e;
    }
    *pCount = (SINT)count;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ReadWord(RECORDCONTEXT2* r, UINT* v) { return ch2_ReadWord(&r->sChartContext, v); }
ERRORCODE ReadLong(RECORDCONTEXT2* r, UINT32* v) { return ch2_ReadLong(&r->sChartContext, v); }

} // namespace

ERRORCODE ch2_GetMapDirectoryCount(CHARTCONFIG2* pChart, SINT* pCount)
{
    ERRORCODE e = ch2_ChartPresence(pChart->iChartId);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    RECORDCONTEXT2 r{};
    SINT count = 0;
    e = FindDirectory(pChart->iChartId, &r, &count);
    if (CH2_bIsError(e))
        return e;
    *pCount = count;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_LoadMapDirectory(CHARTCONFIG2* pChart, MAPDIRECTORY2* pDirectory, SINT* pCount)
{
    // The caller's array must be consistent: nonnegative sizes, a count not above capacity, and
    // storage present whenever capacity is positive.
    if (pDirectory->iMaxMaps < 0 || pDirectory->iNumOfMaps < 0 || pDirectory->iNumOfMaps > pDirectory->iMaxMaps ||
        (pDirectory->iMaxMaps > 0 && pDirectory->sMapHeader == nullptr))
        return CH2_STATUS_BAD_RECORD;
    ERRORCODE e = ch2_ChartPresence(pChart->iChartId);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    RECORDCONTEXT2 list{};
    SINT count = 0;
    e = FindDirectory(pChart->iChartId, &list, &count);
    if (CH2_bIsError(e))
        return e;

    ERRORCODE result = CH2_STATUS_SUCCESS;
    // New headers are appended after the maps already held. When the array fills, the rest of the
    // list is left unread and CH2_STATUS_DIRECTORY_FULL comes back after the count is reported.
    for (SINT i = 0; i < count; i++) {
        if (pDirectory->iNumOfMaps >= pDirectory->iMaxMaps) {
            result = CH2_STATUS_DIRECTORY_FULL;
            break;
        }
        UINT32 address = 0;
        e = ReadLong(&list, &address);
        if (CH2_bIsError(e))
            return e;
        RECORDCONTEXT2 header{};
        SetRecordContext(&header, pChart->iChartId, address);
        // The map id is the position in the file's list (i), not the slot in the directory.
        e = ch2_ReadMapHeader(&header, i, &pDirectory->sMapHeader[pDirectory->iNumOfMaps]);
        if (CH2_bIsError(e))
            return e;
        pDirectory->iNumOfMaps++;
    }
    if (pCount != nullptr)
        *pCount = pDirectory->iNumOfMaps;
    // Presence is tested again after the reads, so a chart that went away during the load answers
    // that status instead of the collected one.
    e = ch2_ChartPresence(pChart->iChartId);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    return result;
}

ERRORCODE ch2_ClearMapDirectory(MAPDIRECTORY2* pDirectory)
{
    pDirectory->iNumOfMaps = 0;
    // Zeroes every slot up to capacity, not just the filled ones.
    if (pDirectory->sMapHeader != nullptr && pDirectory->iMaxMaps > 0)
        std::memset(pDirectory->sMapHeader, 0, sizeof(MAPHEADER2) * (size_t)pDirectory->iMaxMaps);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_ReadMapHeader(RECORDCONTEXT2* r, SINT mapIndex, MAPHEADER2* h)
{
    SINT type = 0;
    ERRORCODE e = GetRecordTypeAndLength(r, &type);
    if (CH2_bIsError(e))
        return e;
    if (type != CH2_RECORD_MAP_HEADER)
        return CH2_STATUS_NO_MAP_HEADER;
    // The body is 6 two-byte words and 10 four-byte longs, which makes 52 bytes.
    if (r->ulRecordLength < CH2_MAP_HEADER_BODY)
        return CH2_STATUS_BAD_RECORD; // the fields would run into the next record

    MAPHEADER2 m{};
    m.iChartDeviceId = r->sChartContext.ChartId;
    m.iMapId = mapIndex;
    m.iMaxScale = 0;
    // The chain stops at the first failing read and returns its status; w and l hold the raw
    // values in read order.
    UINT w[6] = {};
    UINT32 l[10] = {};
    // Field order of the record body.
    if (CH2_bIsError(e = ReadWord(r, &w[0])) || CH2_bIsError(e = ReadWord(r, &w[1])) ||
        CH2_bIsError(e = ReadLong(r, &l[0])) || CH2_bIsError(e = ReadLong(r, &l[1])) ||
        CH2_bIsError(e = ReadLong(r, &l[2])) || CH2_bIsError(e = ReadLong(r, &l[3])) ||
        CH2_bIsError(e = ReadWord(r, &w[2])) || CH2_bIsError(e = ReadWord(r, &w[3])) ||
        CH2_bIsError(e = ReadLong(r, &l[4])) || CH2_bIsError(e = ReadLong(r, &l[5])) ||
        CH2_bIsError(e = ReadWord(r, &w[4])) || CH2_bIsError(e = ReadWord(r, &w[5])) ||
        CH2_bIsError(e = ReadLong(r, &l[6])) || CH2_bIsError(e = ReadLong(r, &l[7])) ||
        CH2_bIsError(e = ReadLong(r, &l[8])) || CH2_bIsError(e = ReadLong(r, &l[9])))
        return e;
    m.usMapCode = (UINT16)w[0];
    // The map type is reinterpreted as a signed 16-bit value.
    m.usMapType = (SINT16)(UINT16)w[1];
    m.slLeftInMercatorMeters = (SLONG)l[0];
    m.slBottomInMercatorMeters = (SLONG)l[1];
    m.slRightInMercatorMeters = (SLONG)l[2];
    m.slTopInMercatorMeters = (SLONG)l[3];
    m.usMapTitle = (UINT16)w[2];
    m.usMapNotes = (UINT16)w[3];
    // A resolution of n is stored as n << CH2_MAX_OVZ, so a valid stored value is never below 1 <<
    // CH2_MAX_OVZ.
    const SLONG resX = (SLONG)l[4];
    const SLONG resY = (SLONG)l[5];
    // Out-of-range sizes are stored as 0: no pixel size, so zoom and conversions refuse
    // the map instead of overflowing.
    m.slResolutionX = resX >= 1 && resX <= CH2_MAX_RESOLUTION ? resX << CH2_MAX_OVZ : 0;
    m.slResolutionY = resY >= 1 && resY <= CH2_MAX_RESOLUTION ? resY << CH2_MAX_OVZ : 0;
    m.usIntendedUsage = (UINT16)w[4];
    m.usUsageLimitations = (UINT16)w[5];
    m.slRangeUpper = (SINT)l[6];
    m.slRangeLower = (SINT)l[7];
    m.ulAddressOfSpatialDataRecordForMap = l[8];
    m.ulAddrOfTheFirstMapLayerRec = l[9];
    // These defaults remain when the map is unusable. fMinField also keeps -14 when the field
    // calculation below is refused.
    m.sEnvLim.iMaxScale = CH2_MAX_SCALE_LIMIT;
    m.sEnvLim.iMaxOvz = CH2_MAX_OVZ;
    m.fMaxField = 6.0;
    m.fMinField = -14.0;
    *h = m;

    // The first copy already went to *h, so an unusable map keeps the card values and default
    // fields there.
    if (!ch2_IsMapUsable(&m))
        return CH2_STATUS_SUCCESS; // kept with the values above, marked unusable

    // The power that shows the whole map height on 512 pixels; slResolutionY >= 2^14
    // here, so the logarithm's argument is at least 32.
    m.iMaxScale = (SINT)std::floor(std::log2((double)m.slResolutionY / CH2_DEFAULT_AREA) + kEpsilon);
    // Mercator height matching the map's width.
    const double ratio = (double)m.slResolutionY / (double)m.slResolutionX;
    // The height is scaled by resX / resY: 1000 tall with resY twice resX gives 500.
    const double hd = ((double)m.slTopInMercatorMeters - (double)m.slBottomInMercatorMeters) / ratio;
    // Computed in 64 bits so the sum cannot overflow before the range test.
    const S64 top = (S64)m.slBottomInMercatorMeters + (S64)std::trunc(hd);
    double field = 0;
    if (Abs64(top) <= NV_MAX_Y_MM &&
        ch2_CalcField(m.slBottomInMercatorMeters, (SLONG)top, m.iMaxScale, m.iMaxScale, &field) == CH2_STATUS_SUCCESS) {
        m.fMaxField = field;
        // With b = 0 the distance is divided by 2^iMaxScale, while with a = b above it is taken
        // whole.
        ch2_CalcField(m.slBottomInMercatorMeters, (SLONG)top, m.iMaxScale, 0, &m.fMinField);
    } else {
        m.fMaxField = 0;
    }
    *h = m;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_SetMapHeader(MAPCONTEXT2* m, const MAPHEADER2* pHeader)
{
    m->sMapHeader = *pHeader;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_GetMapHeader(MAPCONTEXT2* m, MAPHEADER2* pHeader)
{
    *pHeader = m->sMapHeader;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_ClearMapHeader(MAPCONTEXT2* m)
{
    m->usNumberOfLayers = 0;
    m->usCurrentLayerNumber = 0;
    m->sMapHeader = MAPHEADER2{};
    // Ids of -1 mark the context as holding no map.
    m->sMapHeader.iChartDeviceId = -1;
    m->sMapHeader.iMapId = -1;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_CalcField(SLONG y1, SLONG y2, SINT a, SINT b, FLOAT* pOut)
{
    // Both y values must lie within the Mercator limit; otherwise *pOut is 0.
    if (Abs64(y1) > NV_MAX_Y_MM || Abs64(y2) > NV_MAX_Y_MM) {
        *pOut = 0;
        return CH2_STATUS_MERCATOR_Y;
    }
    auto latitude = [](SLONG y) {
        return std::atan(std::tan(2.0 * std::atan(std::exp(y * 1.5677942451917318e-07)) - 1.570796327) * 1.0067642927);
    };
    // The two latitudes' absolute difference is scaled into a distance, so the order of y1 and y2
    // does not matter.
    const double d = std::fabs(latitude(y2) - latitude(y1)) * 57.29577951308 * 111136.2;
    S64 shift = (S64)a - b;
    shift = shift > 2000 ? 2000 : shift < -2000 ? -2000 : shift; // beyond a double's range anyway
    *pOut = ToSingle(std::ldexp(d, (int)-shift));
    return CH2_STATUS_SUCCESS;
}

BOOL ch2_IsMapUsable(const MAPHEADER2* h)
{
    const SLONG l = h->slLeftInMercatorMeters, r = h->slRightInMercatorMeters;
    const SLONG b = h->slBottomInMercatorMeters, t = h->slTopInMercatorMeters;
    // Anything below 1 << CH2_MAX_OVZ is the 0 that ch2_ReadMapHeader stores for an out-of-range
    // size.
    if (h->slResolutionX < (1 << CH2_MAX_OVZ) || h->slResolutionY < (1 << CH2_MAX_OVZ))
        return FALSE;
    if (Abs64(l) > kMaxX || Abs64(r) > kMaxX || Abs64(b) > kMaxYHeader || Abs64(t) > kMaxYHeader)
        return FALSE;
    // Right may be less than left, so only equality is refused; bottom must be strictly below top.
    return t > b && l != r;
}
