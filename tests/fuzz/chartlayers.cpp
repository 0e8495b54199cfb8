// A chart file of arbitrary bytes through the layer walk, the layer count, the attribute
// readers and the port-services directory. Every walk must end with a status within a
// bound the file size sets (a walk that revisits records traps), and nothing may read
// outside the file.
//
// Bytes 12 to 15 give the first layer record; bytes 16 to 31 the view box; bytes 32 to
// 39 the place and length of an attribute list and its feature's zoom range and unit.
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/ch2_types.h"
#include "chart_bytes_port.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using chartfuzz::s_nSize;
using chartfuzz::s_pData;

uint32_t U32At(size_t at)
{
    if (at + 4 > s_nSize)
        return 0;
    return (uint32_t)s_pData[at] | (uint32_t)s_pData[at + 1] << 8 | (uint32_t)s_pData[at + 2] << 16 |
           (uint32_t)s_pData[at + 3] << 24;
}

void Attributes(MAPCONTEXT2* m, const LAYERCONTEXT2* layer)
{
    FEATURECONTEXT2 f;
    std::memset(&f, 0, sizeof f);
    ATTRIBUTEINFO2 out;
    f.ulAddressOfStartOfAttributes = U32At(32) % (uint32_t)(s_nSize + 1);
    f.usLengthOfAttributeData = (UINT16)U32At(36);
    f.sFeatureRecordInfo.cMinZoomLevel = (SCHAR)(s_nSize > 38 ? s_pData[38] & 0x0F : 0);
    f.sFeatureRecordInfo.cMaxZoomLevel = (SCHAR)(s_nSize > 38 ? s_pData[38] >> 4 : 0);
    f.ucUnitOfMeasure = layer->ucUnitOfMeasure;
    for (SINT type = 0; type < CH2_S57_TYPES; type++) {
        const ATTRIBUTESPRESENT2& mask = layer->sLayerInformation.sAttributesPresentMask[type];
        if (mask.ulAttributeBitMask1 == 0 && mask.ulAttributeBitMask2 == 0)
            continue;
        f.sFeatureRecordInfo.ucS57Type = (UCHAR)type;
        f.sAttributesPresentMask = mask;
        int calls = 0;
        for (BOOL first = TRUE;; first = FALSE) {
            const ERRORCODE e = ch2_GetAttribute(m, &f, &out, first);
            if (CH2_bIsError(e) || e == CH2_STATUS_NO_MORE_ATTRIBUTES)
                break;
            if (++calls > CH2_S57_MAX_ATTRIBUTES)
                __builtin_trap();
        }
        for (UINT p = 0; p < (UINT)CH2_S57_MAX_ATTRIBUTES; p++)
            if (const SINT code = ch2_AttributeAtPositionForS57(type, p))
                ch2_GetSpecificAttribute(m, &f, &out, (UINT16)code);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    chartfuzz::Install(data, size);

    auto m = std::make_unique<MAPCONTEXT2>();
    auto layer = std::make_unique<LAYERCONTEXT2>();
    std::memset(m.get(), 0, sizeof *m);
    std::memset(layer.get(), 0, sizeof *layer);
    m->sMapHeader.ulAddrOfTheFirstMapLayerRec = U32At(12);
    m->sMapView.sLeftBottomInMM = POINT{(S32)U32At(16), (S32)U32At(20)};
    m->sMapView.sRightTopInMM = POINT{(S32)U32At(24), (S32)U32At(28)};

    // Each layer returned moves past a record head and a 19-byte body.
    size_t layers = 0;
    for (SINT first = 1; ch2_GetLayer(m.get(), layer.get(), first) == CH2_STATUS_SUCCESS; first = 0) {
        if (++layers > size / 22 + 1)
            __builtin_trap();
        if (layers <= 4)
            Attributes(m.get(), layer.get());
    }
    ch2_CountLayers(m.get());

    BLUEPAGESCONTEXT2 bp;
    if (ch2_LoadBluePagesDirectory(0, &bp) == CH2_STATUS_SUCCESS) {
        UINT32 address = 0;
        size_t reads = 0;
        for (BOOL first = TRUE; ch2_GetBluePagesAddress(&bp, &address, first) == CH2_STATUS_SUCCESS; first = FALSE)
            if (++reads > size / 4 + 1)
                __builtin_trap();
    }
    chartfuzz::Uninstall();
    return 0;
}
