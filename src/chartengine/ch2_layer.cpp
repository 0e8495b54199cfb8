// Layer records of the current map, the layer count and the layer switches.
#include "chartengine/ch2_layer.h"

#include "chartengine/ch2_record.h"
#include "chartengine/ch2_try.h"

#include <array>

namespace {

// One name entry holds the name, up to four layer codes that carry it, and how many of those codes
// are used. The unused slots of codes are zero and are ignored.
struct LayerName {
    const char* name;
    UCHAR codes[4];
    UCHAR count;
};

constexpr LayerName kNames[] = {
    {"ILLEGAL Point", {0}, 1}, {"ILLEGAL Line", {1}, 1}, {"ILLEGAL Area", {2}, 1}, {"ILLEGAL Other", {3}, 1},
    {"Address Area", {6}, 1}, {"Admin Area", {9, 10}, 2}, {"Anchorage Area", {12, 13, 14}, 3},
    {"Annotation", {16}, 1}, {"Buildings", {20, 22}, 2}, {"Cables", {25, 26}, 2}, {"Control Point", {28}, 1},
    {"Cultural Feature", {32, 33, 34}, 3}, {"Depth", {37, 38}, 2}, {"ENCtrf", {42}, 1}, {"Ferry Way", {45, 46}, 2},
    {"Fish Area", {48, 49, 50}, 3}, {"Group", {55}, 1}, {"Lake", {58}, 1}, {"Land", {60, 61, 62}, 3},
    {"Landmark", {64, 65, 66}, 3}, {"Magnetic Anomalies", {68, 69, 70}, 3}, {"Manoeuvre", {75}, 1},
    {"Metadata", {78}, 1}, {"Military areas", {80, 82}, 2}, {"Nature of seabed", {84, 85, 86}, 3},
    {"Navaids", {88, 89, 90}, 3}, {"Obstruction", {92, 93, 94}, 3}, {"Offshore struct.", {96, 97, 98}, 3},
    {"Pipeline", {100, 101, 102}, 3}, {"Port", {104, 105, 106}, 3}, {"Railway", {109}, 1},
    {"Relief", {112, 113}, 2}, {"Restricted Area", {117, 118}, 2}, {"Road", {121}, 1}, {"Rocks", {124}, 1},
    {"Services", {128, 130}, 2}, {"Settlement", {132}, 1}, {"Shore line construction", {136, 137, 138}, 3},
    {"Spot Sounding", {140}, 1}, {"Tides and Current", {144, 145, 146}, 3}, {"Track Routes", {148, 149, 150}, 3},
    {"Transportation", {152}, 1}, {"Unsurveyed Areas", {158}, 1}, {"Various", {160, 161, 162}, 3},
    {"Vegetation", {164, 165, 166}, 3}, {"Waste Area", {168, 170}, 2}, {"Water Lines", {172, 173, 174}, 3},
    {"Wrecks", {176, 178}, 2}, {"Swept Area", {182}, 1},
};

// Builds the 256-entry code-to-name table at compile time. Every slot starts as the empty string,
// then each kNames entry writes its name into the codes it lists, so a code listed twice would end
// with the later name.
constexpr std::array<const char*, 256> BuildNames()
{
    std::array<const char*, 256> t{};
    for (auto& p : t)
        p = "";
    for (const LayerName& n : kNames)
        for (UCHAR i = 0; i < n.count; i++)
            t[n.codes[i]] = n.name;
    return t;
}

constexpr std::array<const char*, 256> kLayerNames = BuildNames();

// Each range is one layer id (code & 0xFC) with all four geometry values; for example, 36 to 39 is
// id 36 as point, line, area and other.
bool IsDepthRelated(UINT code)
{
    return (code >= 36 && code <= 39) || (code >= 112 && code <= 115) || (code >= 140 && code <= 143) ||
           (code >= 180 && code <= 183);
}

// Outcode of a point against the view box: bits for above, below, right, left.
SINT Outcode(SLONG x, SLONG y, const POINT& lb, const POINT& rt)
{
    // Only one of above/below and one of right/left can be set. For example, a point left of and
    // above the view gives 1 | 8 = 9.
    SINT code = 0;
    if (y > rt.y)
        code |= 1;
    else if (y < lb.y)
        code |= 2;
    if (x > rt.x)
        code |= 4;
    else if (x < lb.x)
        code |= 8;
    return code;
}

// Reinterprets the 32-bit value as signed, so 0xFFFFFFFF gives -1. *v is written even when the
// read fails.
ERRORCODE ReadSigned(CHARTCONTEXT2* c, SLONG* v)
{
    UINT32 u = 0;
    const ERRORCODE e = ch2_ReadLong(c, &u);
    *v = (SLONG)u;
    return e;
}

// Reads the body of a layer record (the context is at its first byte) into the layer.
ERRORCODE ReadLayerBody(RECORDCONTEXT2* r, LAYERCONTEXT2* pLayer)
{
    CHARTCONTEXT2* c = &r->sChartContext;
    MAPLAYER2* info = &pLayer->sLayerInformation;
    // The 19 fixed bytes must fit in the body. This also keeps the address at or before
    // ulNextRecordAddress once they are read, so the unsigned subtraction in the entry loop cannot
    // wrap.
    if (r->ulRecordLength < CH2_LAYER_FIXED_BYTES)
        return CH2_STATUS_BAD_RECORD;
    // The unit stays 0 unless a depth-related code with unit bits 0 to 2 sets it.
    pLayer->ucUnitOfMeasure = 0;
    UINT v = 0;
    CH2_TRY(ch2_ReadByte(c, &v));
    info->ucLayerCode = (UCHAR)v;
    if (IsDepthRelated(v)) {
        static const UCHAR kUnit[] = {2, 3, 4};
        // Bits 8 to 10 of the header word select the unit: 0, 1 and 2 give 2, 3 and 4, and 3 to 7
        // leave 0.
        const UINT unitBits = (r->usRecordType >> 8) & 7;
        if (unitBits < 3)
            pLayer->ucUnitOfMeasure = kUnit[unitBits];
        // Counts consecutive depth-area records, so three in a row give 1, 2, 3. Any other record
        // resets the count to 0, and ch2_GetLayer with first = 1 also resets it.
        if (v == CH2_LAYER_CODE_DEPTH_AREA)
            pLayer->iCurrentDepthLayerNumber++;
        else
            pLayer->iCurrentDepthLayerNumber = 0;
    } else {
        pLayer->iCurrentDepthLayerNumber = 0;
    }
    // The card order is the 2-byte description, two 4-byte addresses, then two signed 4-byte
    // limits.
    CH2_TRY(ch2_ReadWord(c, &v));
    info->usLayerDescription = (UINT16)v;
    CH2_TRY(ch2_ReadLong(c, &info->ulAddressOfFirstFeatureRecord));
    CH2_TRY(ch2_ReadLong(c, &info->ulAddressOfSpatialDataRecordOrCategoryOfAnnotation));
    CH2_TRY(ReadSigned(c, &info->slLimitLower));
    CH2_TRY(ReadSigned(c, &info->slLimitUpper));
    // Limits are stored in tenths, so 125 becomes 12.5.
    info->dLimitLower = info->slLimitLower * 0.1;
    info->dLimitUpper = info->slLimitUpper * 0.1;
    // Cleared first so that attribute types without an entry in this record read as having no
    // attributes.
    for (ATTRIBUTESPRESENT2& m : info->sAttributesPresentMask)
        m = ATTRIBUTESPRESENT2{0, 0};
    // Whole entries only: a short tail would read past the record.
    while (r->ulNextRecordAddress - c->Address >= CH2_LAYER_ENTRY_BYTES) {
        UINT type = 0;
        ATTRIBUTESPRESENT2 m{0, 0};
        CH2_TRY(ch2_ReadByte(c, &type));
        CH2_TRY(ch2_ReadLong(c, &m.ulAttributeBitMask1));
        CH2_TRY(ch2_ReadLong(c, &m.ulAttributeBitMask2));
        // Each entry is a type byte and two 32-bit masks. A later entry for the same type replaces
        // the earlier one, and the mask keeps the index within 0..255.
        info->sAttributesPresentMask[type & 0xFF] = m;
    }
    // Feature reading for this layer starts at its first feature record.
    pLayer->ulAddressOfNextFeature = info->ulAddressOfFirstFeatureRecord;
    return CH2_STATUS_SUCCESS;
}

// A depth in feet or fathoms converted to metres; one no metre value can hold
// (a damaged card) is no usable depth, like the "no value" codes.
SINT DepthInMetres(SLONG depth, double metresPerUnit)
{
    // Extreme card values can give a product outside the 32-bit signed range. The negated range
    // test also refuses NaN, since every comparison with NaN is false. The cast truncates toward
    // zero, so 100 at 0.3048 gives 30.48 and returns 30.
    const double metres = depth * metresPerUnit;
    if (!(metres > -2147483648.0 && metres < 2147483648.0))
        return 0;
    return (SINT)metres;
}

} // namespace

// The macros expand to kLayerNames[0] through kLayerNames[255] in four runs of 64. This copies the
// compile-time table into an array that other files can name.
const char* const sglS57LayerTable[256] = {
#define N(i) kLayerNames[i]
#define N8(i) N(i), N(i + 1), N(i + 2), N(i + 3), N(i + 4), N(i + 5), N(i + 6), N(i + 7)
#define N64(i) N8(i), N8(i + 8), N8(i + 16), N8(i + 24), N8(i + 32), N8(i + 40), N8(i + 48), N8(i + 56)
    N64(0), N64(64), N64(128), N64(192)
#undef N64
#undef N8
#undef N
};

// With first == 1 the walk rewinds to the map's first layer record. Any other value continues from
// the ulAddrOfTheNextMapLayerRec left by the previous call, so a walk must start with first == 1.
ERRORCODE ch2_GetLayer(MAPCONTEXT2* pMap, LAYERCONTEXT2* pLayer, SINT first)
{
    RECORDCONTEXT2* r = &pMap->sRecordContext;
    if (first == 1) {
        pMap->usCurrentLayerNumber = 1;
        pMap->ulAddrOfTheNextMapLayerRec = pMap->sMapHeader.ulAddrOfTheFirstMapLayerRec;
        pLayer->iCurrentDepthLayerNumber = 0;
    } else {
        // The layer number grows by one per call, not per group record passed.
        pMap->usCurrentLayerNumber++;
    }
    for (;;) {
        // Each pass restarts reading at the saved address, so the walk's position lives only in
        // pMap.
        SetRecordPointer(r, pMap->ulAddrOfTheNextMapLayerRec);
        SetRecordReadingType(r, CH2_READ_LAYER_FEATURE);
        SINT type = 0;
        CH2_TRY(GetRecordTypeAndLength(r, &type));
        if (type == CH2_RECORD_LINK)
            return CH2_STATUS_NO_MORE_LAYERS;
        // A group body holds two corners of a bounding box and the address to continue at when the
        // whole group is skipped.
        if (type == CH2_RECORD_GROUP) {
            if (r->ulRecordLength < CH2_GROUP_BODY_BYTES)
                return CH2_STATUS_BAD_RECORD;
            SLONG box[4];
            for (SLONG& v : box)
                CH2_TRY(ReadSigned(&r->sChartContext, &v));
            UINT32 continuation = 0;
            CH2_TRY(ch2_ReadLong(&r->sChartContext, &continuation));
            const POINT& lb = pMap->sMapView.sLeftBottomInMM;
            const POINT& rt = pMap->sMapView.sRightTopInMM;
            const SINT a = Outcode(box[0], box[1], lb, rt);
            const SINT b = Outcode(box[2], box[3], lb, rt);
            // A bit common to both outcodes means both corners lie beyond the same edge, so the
            // box is wholly outside the view: both corners left gives 8 & 8 = 8. Corners above and
            // below give 1 & 2 = 0, and that group is entered.
            if (a & b) {
                // The group's layers are skipped; a continuation that does not lead past
                // this record would walk the same records again.
                if (continuation < r->ulNextRecordAddress)
                    return CH2_STATUS_BAD_RECORD;
                pMap->ulAddrOfTheNextMapLayerRec = continuation;
            } else {
                // Entering the group means going on to the record right after the group head.
                pMap->ulAddrOfTheNextMapLayerRec = r->ulNextRecordAddress;
            }
            continue;
        }
        // Every other record type is read as a layer body. Only CH2_RECORD_LAYER ends the call;
        // other types fill pLayer and the walk goes on.
        CH2_TRY(ReadLayerBody(r, pLayer));
        pLayer->iLayerNumber = pMap->usCurrentLayerNumber;
        pLayer->usCurrentState = LAYERSTATE_LAYERSPECIFIED2;
        // The head is at least 3 bytes long, so this always moves forward.
        pMap->ulAddrOfTheNextMapLayerRec = r->ulNextRecordAddress;
        if (type == CH2_RECORD_LAYER)
            return CH2_STATUS_SUCCESS;
    }
}

// Only the unbroken run of layer records is counted. The first record of another type, a group
// included, ends the walk with success, while a link at the start answers
// CH2_STATUS_NO_MORE_LAYERS.
ERRORCODE ch2_CountLayers(MAPCONTEXT2* pMap)
{
    RECORDCONTEXT2* r = &pMap->sRecordContext;
    pMap->usNumberOfLayers = 0;
    pMap->usCurrentLayerNumber = 0;
    // Every slot starts unused, so a map with fewer than four depth changes keeps CH2_DEPTH_UNUSED
    // in the remaining slots.
    for (SINT& d : pMap->slDepthValuesList)
        d = CH2_DEPTH_UNUSED;
    SetRecordPointer(r, pMap->sMapHeader.ulAddrOfTheFirstMapLayerRec);
    SetRecordReadingType(r, CH2_READ_LAYER_FEATURE);
    SINT type = 0;
    CH2_TRY(GetRecordTypeAndLength(r, &type));
    if (type == CH2_RECORD_LINK)
        return CH2_STATUS_NO_MORE_LAYERS;
    bool haveDepth = false;
    SINT lastDepth = 0;
    while (type == CH2_RECORD_LAYER) {
        if (r->ulRecordLength < CH2_LAYER_FIXED_BYTES)
            return CH2_STATUS_BAD_RECORD;
        CHARTCONTEXT2* c = &r->sChartContext;
        UINT code = 0;
        CH2_TRY(ch2_ReadByte(c, &code));
        // Skips the 2-byte description and the two 4-byte addresses to reach the limits.
        CH2_TRY(MoveRecordPointer(r, 10));
        SLONG lower = 0, upper = 0;
        CH2_TRY(ReadSigned(c, &lower));
        CH2_TRY(ReadSigned(c, &upper));
        // The count stops at 0xFFFF instead of wrapping to 0.
        if (pMap->usNumberOfLayers < 0xFFFF)
            pMap->usNumberOfLayers++;
        // A depth-area layer whose limits are both 0 adds no depth.
        if (code == CH2_LAYER_CODE_DEPTH_AREA && !(lower == 0 && upper == 0)) {
            SINT value = 0;
            // A lower limit above 0x7FFFFFFD gives 0, the same result DepthInMetres gives for
            // values that cannot be held.
            if (lower <= 0x7FFFFFFD) {
                // These are the same unit bits ReadLayerBody reads. Values 1 and 2 are converted;
                // any other value keeps the limit as read.
                const UINT unitBits = (r->usRecordType >> 8) & 7;
                if (unitBits == 1)
                    value = DepthInMetres(lower, 0.3048000000012192);
                else if (unitBits == 2)
                    value = DepthInMetres(lower, 1.8280867578532185);
                else
                    value = lower;
            }
            // A value is pushed only when it differs from the last one pushed, so the list keeps
            // the latest four changes. Limits 50, 50, 100 leave 100, 50 and two unused slots.
            if (!haveDepth || value != lastDepth) {
                pMap->slDepthValuesList[3] = pMap->slDepthValuesList[2];
                pMap->slDepthValuesList[2] = pMap->slDepthValuesList[1];
                pMap->slDepthValuesList[1] = pMap->slDepthValuesList[0];
                pMap->slDepthValuesList[0] = value;
                haveDepth = true;
                lastDepth = value;
            }
        }
        CH2_TRY(GetNextRecordTypeAndLength(r, &type));
    }
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_SetAllLayersOn(MAPCONTEXT2* pMap)
{
    // Eight 32-bit words hold one bit per layer code 0..255.
    for (UINT32& w : pMap->ulLayerOnOffFlags)
        w = 0xFFFFFFFFu;
    return CH2_LAYER_SETTER_DONE;
}

ERRORCODE ch2_SetAllLayersOff(MAPCONTEXT2* pMap)
{
    for (UINT32& w : pMap->ulLayerOnOffFlags)
        w = 0;
    return CH2_LAYER_SETTER_DONE;
}

ERRORCODE ch2_SetLayerOn(MAPCONTEXT2* pMap, SINT code)
{
    // For example, code 70 sets bit 6 of word 2.
    if (code >= 0 && code < 256)
        pMap->ulLayerOnOffFlags[code / 32] |= 1u << (code % 32);
    return CH2_LAYER_SETTER_DONE;
}

ERRORCODE ch2_SetLayerOff(MAPCONTEXT2* pMap, SINT code)
{
    if (code >= 0 && code < 256)
        pMap->ulLayerOnOffFlags[code / 32] &= ~(1u << (code % 32));
    return CH2_LAYER_SETTER_DONE;
}

BOOL ch2_IsLayerOn(MAPCONTEXT2* pMap, SINT code)
{
    if (code < 0 || code >= 256)
        return FALSE;
    // Codes outside 0..255 answer FALSE, the same as codes switched off.
    return (pMap->ulLayerOnOffFlags[code / 32] >> (code % 32)) & 1 ? TRUE : FALSE;
}

ERRORCODE ch2_CopyLayerOnOffFlags(MAPCONTEXT2* pTo, MAPCONTEXT2* pFrom)
{
    // Copies all 256 switches and touches no other map state.
    for (SINT i = 0; i < 8; i++)
        pTo->ulLayerOnOffFlags[i] = pFrom->ulLayerOnOffFlags[i];
    return CH2_LAYER_SETTER_DONE;
}

// For example, code 38 gives geometry 2.
SINT ch2_GetLayerTypeFromLayerCode(SINT code) { return code & 3; }

// For example, code 38 gives id 36.
SINT ch2_GetLayerIDFromLayerCode(SINT code) { return code & 0xFC; }

const char* ch2_GetLayerTextDescription(SINT code)
{
    if (code < 0 || code >= 256)
        return "";
    return sglS57LayerTable[code];
}
