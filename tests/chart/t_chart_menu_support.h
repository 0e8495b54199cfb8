// Test support of the chart-source selector: the list it built last.
#pragma once
#include <vector>

#include "chart/t_chart_menu_internal.h"

namespace chart_menu_test {

struct Choice {
    MENU_TEXT text;
    U32 value;
    bool operator==(const Choice& o) const { return text == o.text && value == o.value; }
};

inline std::vector<Choice> Choices()
{
    const MENU_TEXT* texts = nullptr;
    const U32* values = nullptr;
    const U32 n = T_CHART_MENU_u32ChoicesInternal(&texts, &values);
    std::vector<Choice> out;
    for (U32 i = 0; i < n; ++i)
        out.push_back({texts[i], values[i]});
    return out;
}

} // namespace chart_menu_test
