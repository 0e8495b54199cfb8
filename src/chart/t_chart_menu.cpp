// The chart-source selector and the chart status questions.
#include "chart/t_chart_menu.h"

#include "chart/t_chart_menu_internal.h"
#include "chart/t_chart_readb.h"
#include "chart/t_chart_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "ui/u_menu.h"

namespace {

constexpr U32 kMaxChoices = MAX_CHART_SELECTIONS;

// Both the chart task and the navigation module build into these; the menu
// keeps pointers to them, so they live as long as the program.
MENU_TEXT s_apChoiceTexts[kMaxChoices];
U32 s_au32ChoiceValues[kMaxChoices];
U32 s_u32NumChoices = 0;

void Add(MENU_TEXT pText, CHART_SELECT_FILE_TYPE eValue)
{
    if (s_u32NumChoices >= kMaxChoices)
        return;
    s_apChoiceTexts[s_u32NumChoices] = pText;
    s_au32ChoiceValues[s_u32NumChoices] = eValue;
    ++s_u32NumChoices;
}

bool IsCardChoice(CHART_SELECT_FILE_TYPE e) { return e == CHART_SELECT_CHART || e == CHART_SELECT_FISHNCHIP; }

// The chosen card is gone: back to Auto, and tell the user.
void FallBackToAuto(T_CHART_STATE* st)
{
    H_DATABASE_bUpdateEverythingU32(FCID_SCSL, CHART_SELECT_AUTO, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    st->ChartSelect = CHART_SELECT_AUTO;
    if (T_CHART_pServices()->nav.pfnSetNavUINote != nullptr)
        T_CHART_pServices()->nav.pfnSetNavUINote(&Chart_Card_Not_Found);
}

BOOLEAN Valid(FOURCHARID id, DB_DATA_TYPE* pValue)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetch(id, pValue, &valid, nullptr) && valid;
}

} // namespace

void T_CHART_vRegisterChartSelectMenuItem(void)
{
    T_CHART_STATE* st = T_CHART_pState();
    // Only a vendor card in slot 0 can be chosen as the chart card.
    const BOOLEAN bChartCard = T_CHART_READB_bIsChartCard(0);
    if (!bChartCard && IsCardChoice(st->ChartSelect))
        FallBackToAuto(st);

    s_u32NumChoices = 0;
    Add(&Auto, CHART_SELECT_AUTO);
    Add(st->bLindel ? &Lindel : &Vexmap, CHART_SELECT_INTERNAL);
    if (bChartCard) {
        Add(&Chart_Card, CHART_SELECT_CHART);
        if (T_CHART_READB_bIsFishNChipCard(0))
            Add(&FishNChip_Card, CHART_SELECT_FISHNCHIP);
    }
    Add(&Shoalbook, CHART_SELECT_VANTELO_BASEMAP);
    U_MENU_bRegisterMainSelectorMenu(&Map_Source, &Chart, MENU_CHART_SELECT, FCID_SCSL, s_u32NumChoices,
                                     s_apChoiceTexts, s_au32ChoiceValues, M_BASIC);
}

void T_CHART_vCallRegisterChartSelectMenuItem(void) { T_CHART_vRegisterChartSelectMenuItem(); }

BOOLEAN T_CHART_bGPSNoFix(void)
{
    DB_DATA_TYPE fix = {}, v = {};
    if (!Valid(FCID_IPFI, &fix))
        return FALSE;
    if (fix.u32Val == 0 || !Valid(FCID_ILAT, &v) || !Valid(FCID_ILON, &v))
        return TRUE;
    return !Valid(FCID_IHDG, &v);
}

U32 T_CHART_MENU_u32ChoicesInternal(const MENU_TEXT** ppTexts, const U32** ppValues)
{
    if (ppTexts != nullptr)
        *ppTexts = s_apChoiceTexts;
    if (ppValues != nullptr)
        *ppValues = s_au32ChoiceValues;
    return s_u32NumChoices;
}
