// The fishing-prediction menu's SPECIES choices, its two searches with the
// wait for their end, and the eleven preset searches.
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "core/h_items.h"
#include "fishing/sfs.h"
#include "fishing/t_gillmap_internal.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navscreens/t_nav_edit.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"

// Builds the SPECIES tab's selectors from the loaded lake's rule tables, runs the species and
// advanced searches, and loads the preset searches into the ADVANCED tab. Rule-table names are
// matched case-insensitively against fixed English text tables, so each selector choice points to
// a shared string object. Both searches read their settings from database values and mark the
// search as running under RES_SFS. They then call the engine and wait for the drawing to end the
// search, closing the menu on matches or keeping it open on none. Presets set the depth range and
// item values under RES_SFS, then move the highlight to the tab's first PNG_ACTION item.
#define SFS_T27(s) {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s}
// Each text repeats one English string in all 27 slots, so the first entry, which Match and
// SameTitle compare, is that string.
#define SFS_TEXT(name, s) const ARRAY_OF_STRING_PTRS name = SFS_T27(s)

using namespace tgillmap;

namespace {

// A reference to the shared state, bound once at static initialisation; every function here reads
// and writes through it.
T_GILLMAP_STATE& s_g = *T_GILLMAP_pState();

SFS_TEXT(Bluegill, "Bluegill"); SFS_TEXT(Brown_Trout, "Brown Trout"); SFS_TEXT(Catfish, "Catfish");
SFS_TEXT(Coho_Salmon, "Coho Salmon"); SFS_TEXT(Crappie, "Crappie"); SFS_TEXT(King_Salmon, "King Salmon");
SFS_TEXT(Kokanee, "Kokanee"); SFS_TEXT(Lake_Trout, "Lake Trout"); SFS_TEXT(Landlocked_Salmon, "Landlocked Salmon");
SFS_TEXT(Largemouth_Bass, "Largemouth Bass"); SFS_TEXT(Muskie, "Muskie"); SFS_TEXT(Northern_Pike, "Northern Pike");
SFS_TEXT(Pike_Muskie, "Pike/Muskie"); SFS_TEXT(Rainbow_Trout, "Rainbow Trout"); SFS_TEXT(Salmon, "Salmon");
SFS_TEXT(Smallmouth_Bass, "Smallmouth Bass"); SFS_TEXT(Spotted_Bass, "Spotted Bass");
SFS_TEXT(Steelhead, "Steelhead"); SFS_TEXT(Stripers_Hybrids, "Stripers/Hybrids"); SFS_TEXT(Stripers, "Stripers");
SFS_TEXT(Walleye, "Walleye"); SFS_TEXT(Yellow_Perch, "Yellow Perch");
// Match searches these tables by text, so a SPECIES choice's position comes from the lake's rule
// list, not from the order here.
const ARRAY_OF_STRING_PTRS* const s_AvailableSFSFishTypes[] = {
    &Bluegill,        &Brown_Trout, &Catfish,       &Coho_Salmon,   &Crappie,          &King_Salmon,
    &Kokanee,         &Lake_Trout,  &Landlocked_Salmon, &Largemouth_Bass, &Muskie,     &Northern_Pike,
    &Pike_Muskie,     &Rainbow_Trout, &Salmon,      &Smallmouth_Bass, &Spotted_Bass, &Steelhead,
    &Stripers_Hybrids, &Stripers,   &Walleye,       &Yellow_Perch};

SFS_TEXT(S_EarlyFall, "Early Fall"); SFS_TEXT(S_EarlyLateWinter, "Early/Late Winter"); SFS_TEXT(S_Fall, "Fall");
SFS_TEXT(S_FallWinter, "Fall/Winter"); SFS_TEXT(S_LateFall, "Late Fall");
SFS_TEXT(S_LtFallEarlyWinter, "Lt Fall/Early Winter"); SFS_TEXT(S_LateFallWinter, "Late Fall/Winter");
SFS_TEXT(S_LateSpringSummer, "Late Spring/Summer"); SFS_TEXT(S_LateSumerFall, "Late Sumer/Fall");
SFS_TEXT(S_LtWinterEarlySpring, "Lt Winter/Early Spring"); SFS_TEXT(S_MidFall, "Mid-Fall");
SFS_TEXT(S_MidToLateFall, "Mid to Late Fall"); SFS_TEXT(S_MidWinter1, "Mid-Winter"); SFS_TEXT(S_MidWinter2, "Mid Winter");
SFS_TEXT(S_Spring, "Spring"); SFS_TEXT(S_Summer, "Summer"); SFS_TEXT(S_Winter, "Winter");
SFS_TEXT(S_WinterEarlySpring, "Winter/Early Spring"); SFS_TEXT(S_SpringSummer, "Spring/Summer");
const ARRAY_OF_STRING_PTRS* const s_AvailableSFSSeasons[] = {
    &S_EarlyFall,  &S_EarlyLateWinter, &S_Fall,       &S_FallWinter, &S_LateFall, &S_LtFallEarlyWinter,
    &S_LateFallWinter, &S_LateSpringSummer, &S_LateSumerFall, &S_LtWinterEarlySpring, &S_MidFall,
    &S_MidToLateFall, &S_MidWinter1, &S_MidWinter2, &S_Spring, &S_Summer, &S_Winter, &S_WinterEarlySpring,
    &S_SpringSummer};

SFS_TEXT(T_Afternoon, "Afternoon"); SFS_TEXT(T_ColdFront, "Cold-Front Conditions");
SFS_TEXT(T_ColdTrend, "Cold Weather Trend"); SFS_TEXT(T_DawnDusk, "Dawn/Dusk"); SFS_TEXT(T_DawnDuskNight, "Dawn/Dusk/Night");
SFS_TEXT(T_Daytime, "Daytime"); SFS_TEXT(T_HighFlow, "High Flow"); SFS_TEXT(T_HighTide, "High Tide");
SFS_TEXT(T_IncomingHigh, "Incoming/High Tide"); SFS_TEXT(T_LowTide, "Low_Tide"); SFS_TEXT(T_Midday, "Midday");
SFS_TEXT(T_Morning, "Morning"); SFS_TEXT(T_MorningAfternoon, "Morning/Afternoon"); SFS_TEXT(T_LowFlow, "Low Flow");
SFS_TEXT(T_NormalHigh, "Normal Flow (high)"); SFS_TEXT(T_NormalLow, "Normal Flow (low)");
SFS_TEXT(T_NormalMod, "Normal Flow (mod)"); SFS_TEXT(T_OutgoingLow, "Outgoing/Low Tide");
SFS_TEXT(T_WarmSunny, "Warm/Sunny Conditions"); SFS_TEXT(T_WarmTrend, "Warm Weather Trend");
// None_ is listed so a rule time with that text matches it; SetTimes then shows such a first entry
// as Select.
const ARRAY_OF_STRING_PTRS* const s_AvailableSFSTimeOfDay[] = {
    &T_Afternoon, &T_ColdFront, &T_ColdTrend,  &T_DawnDusk,  &T_DawnDuskNight,  &T_Daytime,    &T_HighFlow,
    &T_HighTide,  &T_IncomingHigh, &T_LowTide, &T_Midday,    &T_Morning,        &T_MorningAfternoon, &T_LowFlow,
    &None_,       &T_NormalHigh, &T_NormalLow, &T_NormalMod, &T_OutgoingLow,    &T_WarmSunny,  &T_WarmTrend};

SFS_TEXT(W_Clear, "Clear Skies"); SFS_TEXT(W_Hazy, "Hazy Skies"); SFS_TEXT(V_Calm, "Calm"); SFS_TEXT(V_Windy, "Windy");
SFS_TEXT(A_Clear, "Clear"); SFS_TEXT(A_Murky, "Murky/Stained");
// Fixed copies these in order, so a selector value indexes them directly: 0 is Select (no
// condition), and 1 and 2 are the only entries the species search looks up.
const ARRAY_OF_STRING_PTRS* const s_AvailableWeatherCondition[] = {&Select, &W_Clear, &W_Hazy};
const ARRAY_OF_STRING_PTRS* const s_AvailableWindCondition[] = {&Select, &V_Calm, &V_Windy};
const ARRAY_OF_STRING_PTRS* const s_AvailableWaterCondition[] = {&Select, &A_Clear, &A_Murky};

// Seconds the no-results message stays up.
constexpr U32 kNoResultsSeconds = 4;
// Proximity distance choice d maps to kProximityMetres[d]: for example, 2 gives 100, and any
// choice of 5 or more gives 0.
constexpr int kProximityMetres[] = {25, 50, 100, 250, 500};
// The drawing ends a search within a frame; when the menu is not drawn the
// action ends it itself after 2 s of 2 ms polls.
U32 s_u32WaitPolls = 1000;
// Atomic because tests may set it while a search action runs.
std::atomic<T_GILLMAP_HOOK> s_pfnStartHook{nullptr};

template <size_t N>
const ARRAY_OF_STRING_PTRS* Match(const char* name, const ARRAY_OF_STRING_PTRS* const (&table)[N])
{
    // Compares case-insensitively against each entry's English text; the first match wins.
    for (const ARRAY_OF_STRING_PTRS* t : table)
        if (T_NAV_EDIT_s32StrcmpIgnoreCase(name, (*t)[0]) == 0)
            return t;
    // A name with no match still gets a choice, NotFound, so choice indices stay aligned with the
    // rule list.
    return &NotFound;
}

U32 Fetch(FOURCHARID fcid)
{
    // Starts at 0 and the fetch result is ignored, so an unset or unreadable value reads as 0, the
    // first choice.
    U32 v = 0;
    H_DATABASE_bFetchU32(fcid, &v, nullptr, nullptr);
    return v;
}

const SINGLE_FISH_INFO* SpeciesAt(U32 s)
{
    const SFS_FISH_SEARCH_INFO* r = s_g.pFishSearch;
    // Returns null when no lake is loaded or the index is beyond either the lake's species count
    // or the array's capacity; every rule lookup here goes through this.
    if (r == nullptr || s >= (U32)r->s32MaxFishInfo || s >= (U32)SFS_MAX_SPECIES)
        return nullptr;
    return &r->sFishInfo[s];
}

const FISH_INFO_SEASON* SeasonAt(U32 s, U32 t)
{
    const SINGLE_FISH_INFO* f = SpeciesAt(s);
    // Same double bound for seasons: the lake's count and the fixed capacity.
    if (f == nullptr || t >= (U32)f->s32FishSeason || t >= (U32)SFS_MAX_SEASONS)
        return nullptr;
    return &f->sFishSeason[t];
}

void SetSeasons(SFS_menu_item* n, U32 species)
{
    // Left with no choices when the species index is out of range.
    n->s16NumChoices = 0;
    if (const SINGLE_FISH_INFO* f = SpeciesAt(species))
        for (int i = 0; i < f->s32FishSeason && i < SFS_MAX_SEASONS && i < SFS_MAX_CHOICES; i++)
            n->pChoices[n->s16NumChoices++] = Match(f->sFishSeason[i].cFishInfoSeasonName, s_AvailableSFSSeasons);
}

void SetTimes(SFS_menu_item* n, U32 species, U32 season)
{
    n->s16NumChoices = 0;
    if (const FISH_INFO_SEASON* s = SeasonAt(species, season))
        for (int i = 0; i < s->s32FishTimeofDay && i < SFS_MAX_TIMES_OF_DAY && i < SFS_MAX_CHOICES; i++)
            n->pChoices[n->s16NumChoices++] =
                Match(s->sFishTimeofDay[i].cFishInfoTimeofDay, s_AvailableSFSTimeOfDay);
    // A leading none entry is shown as Select; other positions keep their matched text.
    if (n->s16NumChoices > 0 && SameTitle(n->pChoices[0], &None_))
        n->pChoices[0] = &Select;
}

SFS_menu_item* AddSpecies(const ARRAY_OF_STRING_PTRS* title, SFS_Menu_Type type, FOURCHARID fcid)
{
    // On a failed insert the new node is freed, and null is returned so callers skip filling it.
    SFS_menu_item* n = T_GILLMAP_pNewNode(title, type, fcid);
    if (!T_GILLMAP_vAddMenu(SPECIES, n, nullptr, nullptr)) {
        H_MEMORY_vFree(n);
        return nullptr;
    }
    // Resets the selector's database value to 0 so it starts on its first choice; action items
    // pass 0 and have no value.
    if (fcid != 0)
        H_DATABASE_bUpdateValueU32(fcid, 0, P_NORMAL);
    return n;
}

template <size_t N>
void Fixed(SFS_menu_item* n, const ARRAY_OF_STRING_PTRS* const (&list)[N])
{
    // Accepts AddSpecies's null so failed inserts can be chained straight into Fixed.
    if (n == nullptr)
        return;
    for (size_t i = 0; i < N; i++)
        n->pChoices[i] = list[i];
    n->s16NumChoices = (S16)N;
}

// Before the engine call: the search shows as running only with the last
// search's end already cleared, both under the lock the drawing reads them
// with, so a frame never ends this search with the last one's outcome.
void StartOfSearch()
{
    {
        L_MUTEX_Scope<RES_SFS> lock;
        Sfs_BeginSearch();
        s_g.bSearching = TRUE;
    }
    // Runs after the lock is released and before the engine call.
    if (T_GILLMAP_HOOK hook = s_pfnStartHook.load())
        hook();
}

// After the engine call: wait for the drawing to see the search finished,
// then close the menu on matches or keep it open on none. The drawing ends
// a search and records its outcome in one step under RES_SFS.
void EndOfSearch(bool bAdvanced)
{
    // Polls every 2 ms until the drawing takes the search off the running state or s_u32WaitPolls
    // runs out; 1000 polls is about 2 s.
    for (U32 i = 0; i < s_u32WaitPolls && s_g.bSearching.load(); i++)
        usleep(2000);
    bool bEndedHere = false, bNone = false;
    {
        L_MUTEX_Scope<RES_SFS> lock;
        // The exchange clears the running flag whoever ended it; bEndedHere is true only if the
        // drawing had not ended the search and the engine found no points.
        bEndedHere = s_g.bSearching.exchange(FALSE) && Sfs_GetTotalSearchResultPoints() == 0;
        // Either the drawing recorded no results, which is consumed here so the next search starts
        // clear, or this action found none itself.
        bNone = s_g.bNoResults.exchange(FALSE) || bEndedHere;
        // On matches the tab's highlight goes back to its first row before the menu closes.
        if (!bNone)
            s_g.tabs[s_g.s16CurrentTab].s16CurrentMenuIndex = 0;
    }
    // Shown outside the lock, and only when this action ended the search.
    if (bEndedHere)
        T_MESSAGEBOX_vSetupBasicMessage("No results found within search area.", kNoResultsSeconds);
    // With no results the menu stays open so the criteria can be changed.
    if (!bNone)
        T_GILLMAP_vCloseMenu();
    else if (bAdvanced)
        log_me("[%d]%s: here\n", __LINE__, __func__);
}

S32 ToFeet(U32 v)
{
    // Values are already feet unless the menu shows metres; otherwise they are converted and
    // rounded, so 10 would become 33.
    if (s_g.eCurrentDepthUnit != U_METRES)
        return (S32)v;
    return (S32)lround(dGenericConvert((double)v, U_METRES, U_FEET));
}

void ReturnToExecute()
{
    // Presets call this while already inside their own RES_SFS scope.
    L_MUTEX_LockWait(RES_SFS);
    // Collapses any open submenu and flyout before moving the highlight.
    if (s_g.pSelectedSubmenuItem != nullptr)
        s_g.pSelectedSubmenuItem->s16CurrentFlyoutSubMenuIndex = 0;
    s_g.pFirstFlyoutSubmenu = s_g.pSelectedFlyoutSubmenuItem = nullptr;
    s_g.pFirstSubmenu = s_g.pSelectedSubmenuItem = nullptr;
    SFS_TAB& tab = s_g.tabs[s_g.s16CurrentTab];
    // The first PNG_ACTION item in the tab becomes the highlight; if none exists, the previous
    // highlight stays.
    for (SFS_menu_item* p = tab.pFirstItem; p != nullptr; p = p->pNextMenu)
        if (p->eMenuType == PNG_ACTION) {
            s_g.pSelectedMenuItem = p;
            break;
        }
    if (s_g.pSelectedMenuItem != nullptr)
        s_g.pSelectedMenuItem->s16CurrentSubMenuIndex = 0;
    tab.s16CurrentMenuIndex = 7;
    L_MUTEX_Unlock(RES_SFS);
}

// One item value a preset writes: the item's title, its parent title in the ADVANCED tab, and the
// value.
struct Setting {
    const ARRAY_OF_STRING_PTRS* title;
    const ARRAY_OF_STRING_PTRS* parent;
    S16 value;
};

const Setting kStructureBoxes[] = {
    {&Points_Humps, &Structure, 1}, {&Inside_Bends_Holes, &Structure, 1}, {&Ledge_Drop_offs, &Structure, 1}};
const Setting kSpotBoxes[] = {{&Points_Humps, &Structure, 1},
                              {&Inside_Bends_Holes, &Structure, 1},
                              {&Ledge_Drop_offs, &Structure, 1},
                              {&Base_of_Drop_offs, &Structure, 1},
                              {&Limit_Search_to_Spot_on_Spots, &Structure, 1}};
// Shelves also switch Proximity and Distance on and set Distance_From to 8.
const Setting kShelves[] = {{&Flat, &Depth_Slope, 1},   {&Gradual, &Depth_Slope, 1},   {&Moderate, &Depth_Slope, 1},
                            {&Proximity, &Proximity, 1}, {&Distance, &Proximity, 1}, {&Distance_From, &Proximity, 8}};
const Setting kDrops[] = {{&Sharp_Slope, &Depth_Slope, 1}, {&Very_Sharp_Slope, &Depth_Slope, 1}};
const Setting kWeedline[] = {{&Points_Humps, &Structure, 1},
                             {&Inside_Bends_Holes, &Structure, 1},
                             {&Ledge_Drop_offs, &Structure, 1},
                             {&Base_of_Drop_offs, &Structure, 1}};

template <size_t N>
void Preset(S32 lower, S32 upper, const Setting (&settings)[N], bool bShelves)
{
    // One step for the drawing: it shows the menu before or after, not half set.
    L_MUTEX_Scope<RES_SFS> lock;
    // SetDepth takes upper first, so the preset's lower and upper are swapped back here.
    T_GILLMAP_vSetDepth(upper, lower);
    for (const Setting& s : settings)
        T_GILLMAP_vResetValue(s.title, s.parent, ADVANCED, s.value);
    // Shelf presets reveal the distance rows. All other presets except drops reveal the
    // spot-on-spots row; drops are recognised by which table was passed.
    if (bShelves) {
        T_GILLMAP_vShow(&Distance, &Proximity, TRUE);
        T_GILLMAP_vShow(&Distance_From, &Proximity, TRUE);
    } else if (&settings[0] != &kDrops[0]) {
        T_GILLMAP_vShow(&Limit_Search_to_Spot_on_Spots, &Structure, TRUE);
    }
    // Ends with the highlight on the action row so the search can be run at once.
    ReturnToExecute();
}

} // namespace

// Test hooks: change the poll count and set the start hook.
void T_GILLMAP_vSetSearchWaitPolls(U32 u32Polls) { s_u32WaitPolls = u32Polls; }
void T_GILLMAP_vSetSearchStartHook(T_GILLMAP_HOOK pfn) { s_pfnStartHook = pfn; }

// Builds the SPECIES rows in display order. Seasons start from species 0 and times from species 0,
// season 0, matching the zeroed database values.
void T_GILLMAP_vSetupSpeciesTab(void)
{
    if (SFS_menu_item* n = AddSpecies(&Target_Species, SELECTOR, FCID_CS01)) {
        const SFS_FISH_SEARCH_INFO* r = s_g.pFishSearch;
        for (int i = 0; r != nullptr && i < r->s32MaxFishInfo && i < SFS_MAX_SPECIES; i++)
            n->pChoices[n->s16NumChoices++] = Match(r->sFishInfo[i].cFishSpeciesName, s_AvailableSFSFishTypes);
    }
    if (SFS_menu_item* n = AddSpecies(&Time_of_Year, SELECTOR, FCID_CS02))
        SetSeasons(n, 0);
    if (SFS_menu_item* n = AddSpecies(&Time_of_Day, SELECTOR, FCID_CS03))
        SetTimes(n, 0, 0);
    Fixed(AddSpecies(&Weather, SELECTOR, FCID_CS04), s_AvailableWeatherCondition);
    Fixed(AddSpecies(&Wind, SELECTOR, FCID_CS05), s_AvailableWindCondition);
    Fixed(AddSpecies(&Water, SELECTOR, FCID_CS06), s_AvailableWaterCondition);
    if (SFS_menu_item* n = AddSpecies(&Execute_Search, PNG_ACTION, 0))
        n->p2Function = T_GILLMAP_vExecSpeciesSearch;
}

// Rebuilds the choices of Time_of_Year or Time_of_Day for the species and season now selected; any
// other title leaves the tab unchanged.
void T_GILLMAP_vModifyMenu(const ARRAY_OF_STRING_PTRS* pTitle)
{
    L_MUTEX_Scope<RES_SFS> lock;
    SFS_menu_item* n = T_GILLMAP_pFindNode(pTitle, nullptr, SPECIES);
    if (n == nullptr)
        return;
    if (SameTitle(pTitle, &Time_of_Year))
        SetSeasons(n, Fetch(FCID_CS01));
    else if (SameTitle(pTitle, &Time_of_Day))
        SetTimes(n, Fetch(FCID_CS01), Fetch(FCID_CS02));
    else
        return;
    // The rebuilt selector and the three condition selectors go back to their first choice, since
    // old indices may not fit the new lists.
    T_GILLMAP_vResetValue(pTitle, nullptr, SPECIES, 0);
    for (const ARRAY_OF_STRING_PTRS* t : {&Weather, &Wind, &Water})
        T_GILLMAP_vResetValue(t, nullptr, SPECIES, 0);
}

void T_GILLMAP_vExecSpeciesSearch(void)
{
    // Species, season and time-of-day choice indices, used directly as rule-table indices.
    const U32 s = Fetch(FCID_CS01), t = Fetch(FCID_CS02), d = Fetch(FCID_CS03);
    const FISH_INFO_SEASON* season = SeasonAt(s, t);
    if (season == nullptr || d >= (U32)season->s32FishTimeofDay || d >= (U32)SFS_MAX_TIMES_OF_DAY) {
        // The rule tables of this lake hold no such entry.
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // The chosen time's rules; a working copy of its search ranges is adjusted below so the lake's
    // tables stay unchanged.
    const FISH_INFO_SPECIES_CONDITION& c = season->sFishTimeofDay[d].sSpeciesCondition;
    const U32 chosen[3] = {Fetch(FCID_CS04), Fetch(FCID_CS05), Fetch(FCID_CS06)};
    const ARRAY_OF_STRING_PTRS* const* tables[3] = {s_AvailableWeatherCondition, s_AvailableWindCondition,
                                                    s_AvailableWaterCondition};
    FISH_INFO_SPECIES_SEARCH_INFO local = c.sFishSpeciesSearchInfo;
    // Only when at least one of weather, wind or water is chosen; Select (0) and out-of-range
    // values add nothing.
    if (chosen[0] != 0 || chosen[1] != 0 || chosen[2] != 0) {
        int sum = 0;
        for (int k = 0; k < 3; k++) {
            if (chosen[k] == 0 || chosen[k] > 2)
                continue;
            const char* text = (*tables[k][chosen[k]])[0];
            for (int i = 0; i < c.s32SearchInfoOthers && i < SFS_MAX_ADJUSTMENTS; i++)
                if (T_NAV_EDIT_s32StrcmpIgnoreCase(c.sOtherInfo[i].cSearchInfoName, text) == 0) {
                    // Depth changes of matched conditions add up, cast to S16. For example, +2 for
                    // clear skies and -5 for windy give -3, so a 10 to 20 range becomes 7 to 17.
                    sum += (S16)c.sOtherInfo[i].s32ChangeInDepth;
                    break;
                }
        }
        // Every range of the time is shifted by the same sum.
        for (int i = 0; i < local.s32SearchInfo && i < SFS_MAX_CONDITIONS; i++) {
            local.sSearchInfo[i].m_minDepth += sum;
            local.sSearchInfo[i].m_maxDepth += sum;
        }
    }
    StartOfSearch();
    Sfs_SearchLakeBySpieces(&local);
    EndOfSearch(false);
}

void T_GILLMAP_vExecAdvancedSearch(void)
{
    CAdvancedSearchData* a = s_g.pAdvancedSearch;
    if (a == nullptr)
        return;
    // Starts from the engine's defaults; fields skipped below keep them.
    Sfs_InitAdvanceSearch(a);
    // Any nonzero database value counts as checked.
    auto b = [](FOURCHARID id) { return (S32)(Fetch(id) != 0 ? 1 : 0); };
    a->bCovesBaysSideChannel = b(FCID_CS12);
    a->bEntireLake = b(FCID_CS08);
    // With the entire lake chosen, the three region flags are left at their defaults.
    if (a->bEntireLake == 0) {
        a->bInlets = b(FCID_CS09);
        a->bMainLakeChannel = b(FCID_CS10);
        a->bCovesBaysWithInlets = b(FCID_CS11);
    }
    a->s32DepthEnum = (S32)Fetch(FCID_CS39);
    // Depth modes 1 and 2 use a single depth value as the lower bound; mode 3 uses the start and
    // end values; other modes set no depth.
    if (a->s32DepthEnum == 1 || a->s32DepthEnum == 2) {
        a->s32DepthLower = ToFeet(Fetch(FCID_CS40));
    } else if (a->s32DepthEnum == 3) {
        a->s32DepthLower = ToFeet(Fetch(FCID_CS13));
        a->s32DepthHigher = ToFeet(Fetch(FCID_CS14));
    }
    a->bFlat = b(FCID_CS15);
    a->bGradual = b(FCID_CS16);
    a->bModerate = b(FCID_CS17);
    a->bSharp = b(FCID_CS18);
    a->bVerySharp = b(FCID_CS19);
    a->bNorth = b(FCID_CS20);
    a->bNortheast = b(FCID_CS21);
    a->bEast = b(FCID_CS22);
    a->bSoutheast = b(FCID_CS23);
    a->bSouth = b(FCID_CS24);
    a->bSouthwest = b(FCID_CS25);
    a->bWest = b(FCID_CS26);
    a->bNorthwest = b(FCID_CS27);
    a->s32SunExposure = (S32)Fetch(FCID_CS28);
    if (a->s32SunExposure > 0) {
        // Season and time are read only when sun exposure is set, and pass to the engine one
        // higher than the menu index.
        a->s32Season = (S32)Fetch(FCID_CS29) + 1;
        a->s32TimeOfDay = (S32)Fetch(FCID_CS30) + 1;
    }
    a->s32ProximityEnum = (S32)Fetch(FCID_CS31);
    if (a->s32ProximityEnum > 0) {
        const U32 d = Fetch(FCID_CS38);
        a->s32ProximityDistance = d < 5 ? kProximityMetres[d] : 0;
        a->s32ProximitySearchType = (S32)Fetch(FCID_CS32);
    } else {
        // With no proximity chosen, the search type is set to CS_PROXIMITY_TYPE_NS and distance is
        // left at its default.
        a->s32ProximitySearchType = CS_PROXIMITY_TYPE_NS;
    }
    a->bPointsHumps = b(FCID_CS33);
    a->bInsideBends = b(FCID_CS34);
    a->bLedgesLips = b(FCID_CS35);
    a->bBasesOfDropoffs = b(FCID_CS36);
    // Spot-on-spots is read only when at least one structure box is checked.
    if (a->bPointsHumps || a->bInsideBends || a->bLedgesLips || a->bBasesOfDropoffs)
        a->bSpotsOnSpots = b(FCID_CS37);
    StartOfSearch();
    Sfs_SearchLakeAdvanceSearch(a);
    EndOfSearch(true);
}

void T_GILLMAP_vSetDepth(S32 s32Upper, S32 s32Lower)
{
    // Preset depths are in feet and are clamped to the lake's maximum depth in feet before any
    // conversion. For example, with a maximum of 40, a 31 to 45 preset becomes 31 to 40.
    const S32 max = Sfs_GetMaxDepth(U_FEET);
    s32Upper = s32Upper > max ? max : s32Upper;
    s32Lower = s32Lower > max ? max : s32Lower;
    if (s_g.eCurrentDepthUnit == U_METRES) {
        s32Upper = (S32)lround(dGenericConvert((double)s32Upper, U_FEET, U_METRES));
        s32Lower = (S32)lround(dGenericConvert((double)s32Lower, U_FEET, U_METRES));
    }
    // Writes start and end, selects depth mode 3, then shows the start and end rows in place of
    // the single depth row.
    T_GILLMAP_vResetValue(&Depth_Start, &Depth_Slope, ADVANCED, (S16)s32Lower);
    T_GILLMAP_vResetValue(&Depth_End, &Depth_Slope, ADVANCED, (S16)s32Upper);
    T_GILLMAP_vResetValue(&Depth_Range, &Depth_Slope, ADVANCED, 3);
    T_GILLMAP_vShow(&Depth, &Depth_Slope, FALSE);
    T_GILLMAP_vShow(&Depth_Start, &Depth_Slope, TRUE);
    T_GILLMAP_vShow(&Depth_End, &Depth_Slope, TRUE);
}

// Each preset gives lower and upper depths in feet and a value table; shelf presets pass true to
// show the distance rows.
void T_GILLMAP_vLoadShallowStructure(void) { Preset(0, 15, kStructureBoxes, false); }
void T_GILLMAP_vLoadShallowSpots(void) { Preset(0, 15, kSpotBoxes, false); }
void T_GILLMAP_vLoadShallowShelves(void) { Preset(4, 15, kShelves, true); }
void T_GILLMAP_vLoadMidDepthStructure(void) { Preset(16, 30, kStructureBoxes, false); }
void T_GILLMAP_vLoadMidDepthSpots(void) { Preset(16, 30, kSpotBoxes, false); }
void T_GILLMAP_vLoadDeepStructure(void) { Preset(31, 45, kStructureBoxes, false); }
void T_GILLMAP_vLoadDeepSpots(void) { Preset(31, 45, kSpotBoxes, false); }
void T_GILLMAP_vLoadDeepShelves(void) { Preset(16, 25, kShelves, true); }
void T_GILLMAP_vLoadOtherDrops(void) { Preset(5, 40, kDrops, false); }
void T_GILLMAP_vLoadOtherWeedline(void) { Preset(9, 15, kWeedline, false); }
void T_GILLMAP_vLoadOtherThermocline(void) { Preset(22, 28, kWeedline, false); }
