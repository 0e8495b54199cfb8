// A small layer of feature records in memory, and a map and layer context set
// up by hand so that one Mercator metre is one map pixel and one image pixel:
// map (0, 0)-(1,000,000, 1,000,000), view box (0, 0)-(1000, 1000) metres,
// chart view origin 0 and scaling 0, zoom level 5, image 1024 x 768.
#pragma once
#include "chartengine/ch2_feature.h"
#include "chartengine/mem_port.h"

#include <cstring>
#include <memory>

namespace featfix {

using memport::Bytes;

constexpr SINT kChart = 3;
constexpr UINT32 kFirstFeature = 12; // after memport::ChartStart()
constexpr UCHAR kType = 7;           // S-57 type used by the fixtures

// A length or count of the record's width w.
inline Bytes& Len(Bytes& b, int w, uint32_t v)
{
    if (w == 1)
        return b.u8(v);
    if (w == 2)
        return b.u16(v);
    return b.u32(v);
}

// Appends a record of the kind with the body; the length width is 1 byte for
// short bodies and 2 otherwise unless forced. flags adds header bits (the
// valid bit is set unless clear is asked).
inline void Record(Bytes& f, uint32_t kind, const Bytes& body, int width = 0, uint32_t flags = 0, bool valid = true)
{
    if (width == 0)
        width = body.size() <= 255 ? 1 : 2;
    uint32_t word = kind | flags | (valid ? 0x8000u : 0u) | (width == 1 ? 0u : width == 2 ? 0x40u : 0x80u);
    f.u16(word);
    Len(f, width, body.size());
    f.b.insert(f.b.end(), body.b.begin(), body.b.end());
}

inline void End(Bytes& f) { f.u16(0x8000).u8(0); }

// Attribute part with n bytes of list (0xA0, 0xA1, ...).
inline Bytes& Attributes(Bytes& b, int w, uint32_t n)
{
    Len(b, w, n);
    for (uint32_t i = 0; i < n; i++)
        b.u8(0xA0 + i);
    return b;
}

struct Contexts {
    MAPCONTEXT2 map;
    LAYERCONTEXT2 layer;
    FEATURECONTEXT2 feature;
};

inline std::unique_ptr<Contexts> MakeContexts()
{
    auto c = std::make_unique<Contexts>();
    std::memset(c.get(), 0, sizeof(Contexts));
    MAPCONTEXT2& m = c->map;
    m.sRecordContext.sChartContext.ChartId = kChart;
    m.sMapHeader.iChartDeviceId = kChart;
    m.sMapHeader.slRightInMercatorMeters = 1000000;
    m.sMapHeader.slTopInMercatorMeters = 1000000;
    m.sMapHeader.slResolutionX = 1000000;
    m.sMapHeader.slResolutionY = 1000000;
    m.sMapZoom.fEle = 1.0;
    m.sMapView.sLeftBottomInMM = {0, 0};
    m.sMapView.sRightTopInMM = {1000, 1000};
    m.sChartView.iZoomLevel = 5;
    m.sVideoSize = {1024, 768};
    LAYERCONTEXT2& l = c->layer;
    l.usCurrentState = LAYERSTATE_LAYERSPECIFIED2;
    l.sLayerInformation.ulAddressOfFirstFeatureRecord = kFirstFeature;
    l.sLayerInformation.sAttributesPresentMask[kType] = {0x11, 0x22};
    l.ucUnitOfMeasure = 2;
    return c;
}

// Installs the port with the file as the fixture's chart.
inline void Load(const Bytes& f)
{
    memport::Install();
    memport::SetFile(kChart, f.b);
}

} // namespace featfix
