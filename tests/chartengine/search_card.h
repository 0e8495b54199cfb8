// A card written by the test card writer, held in memory as one chart of the
// in-memory port, with its map directory and a map context set up for a view
// as the chart task does it (header, zoom, view about a centre, chart view,
// layer count, video size 1024 x 768).
//
// Map 0 of the writer spans 4096 card units from (1,000,000, 6,000,000) at
// 25 m a unit; at zoom power 14 one card unit is one view pixel.
#pragma once
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_zoom.h"
#include "chartengine/mem_port.h"
#include "support/t_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace searchcard {

constexpr SINT kChart = 5;
constexpr SINT kMaxMaps = 8;

inline SLONG Mx(double cu) { return (SLONG)(1000000 + 25 * cu); }
inline SLONG My(double cu) { return (SLONG)(6000000 + 25 * cu); }

// The writer's output for the options, read once per option string.
inline const std::vector<uint8_t>& CardBytes(const std::string& options)
{
    static std::vector<std::pair<std::string, std::vector<uint8_t>>> cache;
    for (auto& e : cache)
        if (e.first == options)
            return e.second;
    const std::string dir = tsupport::MakeTempDir("search_card");
    const std::string cmd =
        std::string(TARROW_PYTHON) + " " + TARROW_CHARTCARD_PY + " " + options + " " + dir + " > /dev/null";
    std::vector<uint8_t> bytes;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(dir + "/RUDIRARA/CHARTS/TESTCARD.NV2", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    tsupport::RemoveTree(dir);
    cache.emplace_back(options, std::move(bytes));
    return cache.back().second;
}

struct Card {
    std::vector<MAPHEADER2> headers = std::vector<MAPHEADER2>(kMaxMaps);
    MAPDIRECTORY2 directory{0, kMaxMaps, nullptr};

    // Installs the card as chart kChart and loads its map directory.
    bool Load(const std::string& options)
    {
        const std::vector<uint8_t>& bytes = CardBytes(options);
        if (bytes.empty())
            return false;
        memport::Install();
        memport::SetFile(kChart, bytes);
        directory.sMapHeader = headers.data();
        ch2_ClearMapDirectory(&directory);
        CHARTCONFIG2 chart{kChart, FALSE, 1};
        return ch2_LoadMapDirectory(&chart, &directory, nullptr) == CH2_STATUS_SUCCESS && directory.iNumOfMaps > 0;
    }

    // The map context of map m at the power, the view centred on the metres.
    ERRORCODE SetUp(MAPCONTEXT2* pMap, SINT m, SINT power, POINT centreMM) const
    {
        std::memset(pMap, 0, sizeof *pMap);
        pMap->sRecordContext.sChartContext.ChartId = kChart;
        ch2_ClearMapHeader(pMap);
        ch2_SetMapHeader(pMap, &headers[m]);
        ch2_ClearMapZoom(pMap);
        ch2_ClearMapView(pMap);
        ch2_ClearChartView(pMap);
        ERRORCODE e = ch2_CalcMapZoom(pMap, power, 1024, 768);
        if (CH2_bIsError(e))
            return e;
        POINT centre{};
        e = ch2_MeterToPixel(pMap, &centreMM, &centre);
        if (CH2_bIsError(e))
            return e;
        // Whole card units, as the chart task places the view.
        BOOL bCentred = FALSE;
        e = ch2_CalcMapView(pMap, &centre, 0, &bCentred);
        if (CH2_bIsError(e))
            return e;
        pMap->sMapView.sPointScreenOrg.x &= ~((1 << CH2_MAX_OVZ) - 1);
        pMap->sMapView.sPointScreenOrg.y &= ~((1 << CH2_MAX_OVZ) - 1);
        e = ch2_CalcChartView(pMap);
        if (CH2_bIsError(e))
            return e;
        e = ch2_CountLayers(pMap);
        pMap->sVideoSize = {1024, 768};
        return e;
    }
};

} // namespace searchcard
