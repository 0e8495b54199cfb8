// The sections most port-services tests start from.
#pragma once
#include "portinfo/bp_fixture.h"
#include "portinfo/bp_site.h"

namespace bp_test {

// Two languages, two graphic modes, groups two deep, a few items and sites.
inline Section SmallSection()
{
    Section s;
    s.languages = {{1, "English", {"Services", "Fuel", "Diesel", "Water", "Repairs", "Tel."}},
                   {7, "Italiano", {"Servizi", "Carburante", "Gasolio", "Acqua", "Riparazioni", "Telefono"}}};
    s.modes = {{1, {{100, {1, 2, 3, 4}}, {101, {5, 6, 7, 8}}}}, {2, {{200, {9, 9, 9, 9}}}}};
    // Groups: 1 services (top), 2 fuel under 1. Items: 1 diesel in 2, 2 water in 1, 3 repairs without group.
    s.groups = {{1, 1, 0}, {2, 2, 1}};
    s.items = {{3, 3, 2}, {4, 4, 1}, {5, 5, 0}};
    s.sites = {
        {BP_KIND_PORT, "Alpha", 1000000, 5000000, -200, 150, 4, 0, {{1, 0}, {2, 0}}},
        {BP_KIND_TIDE_STATION, "Bravo", 1010000, 5000000, 0, 0, 0, 0, {}},
        {BP_KIND_CURRENT_STATION, "Charlie", 990000, 5005000, 0, 0, 7, 0, {}},
        {BP_KIND_PORT, "delta", 1200000, 5100000, 0, 0, 0, 1, {{3, 0}}},
        {BP_KIND_LAKE_POND, "Echo", 1300000, 5200000, 0, 0, 0, 0, {}},
    };
    return s;
}

} // namespace bp_test
