/*
 * Keeps PROFILE_NUM chart and sonar profiles, each a fixed list of settings keys with their
 * values. Defaults start from built-in values and are refreshed from the live database. Load
 * copies the defaults into every profile, overlays values stored under per-profile keys, then
 * picks the current profile from FCID_SUPC or FCID_SUPS. Switching profile writes to the live keys
 * only the values that differ, menu saves change the current profile in memory, and Save writes
 * every profile back to its stored keys.
 */
#include "core/h_items.h"
#include "kernel/l_seam.h"
#include "core/h_profile.h"

#include <string.h>

namespace {

// The order fixes each chart setting's slot index, which the RefreshSlots lists and the stored key
// numbers (slot + 1) depend on.
const FOURCHARID s_ChartKeys[CHART_SETTING_NUM] = {
    FCID_SNWD, FCID_SNCM, FCID_SCLG, FCID_SCSS, FCID_SCTC, FCID_SNUP, FCID_SAZM, FCID_SARS, FCID_SLAY, FCID_SCOR,
    FCID_SUHD, FCID_SDTM, FCID_SCCP, FCID_SCSN, FCID_SCDL, FCID_SCMB, FCID_SVOS, FCID_SNGA, FCID_SCSD, FCID_SNOS,
};

// FCID_SDSC appears twice, at slots 27 and 28, and lookups by key find only the first.
const FOURCHARID s_SonarKeys[SONAR_SETTING_NUM] = {
    FCID_STVG, FCID_SSIN, FCID_SSBL, FCID_SSNF, FCID_SSMD, FCID_SSWA, FCID_SRPS, FCID_SSFI, FCID_SSFS, FCID_SUDP,
    FCID_SSSP, FCID_SSS2, FCID_SSQL, FCID_SSBV, FCID_SSZW, FCID_SSDL, FCID_SSCL, FCID_SSPL, FCID_SSWV, FCID_SSSS,
    FCID_SSSN, FCID_SSSL, FCID_SITM, FCID_SSSC, FCID_SDSS, FCID_SDSN, FCID_SDSL, FCID_SDSC, FCID_SDSC, FCID_SSS8,
    FCID_SSS4, FCID_SSRW, FCID_SSSR, FCID_SSLD, FCID_SDPO, FCID_SSUD, FCID_SSBR,
};

// The stored number ("S" p nn) of each sonar slot.
const U8 s_SonarStoredNumber[SONAR_SETTING_NUM] = {
    21, 22, 23, 24, 58, 59, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
    38, 39, 40, 41, 42, 43, 44, 45, 47, 49, 50, 51, 52, 53, 54, 55, 56, 57,
};

// Maps a menu priority to the chart key it changes; H_PROFILE_bSaveChartMenuSetting refuses any
// priority not listed.
const FCID_MENU_PRIORITY_PAIR s_ChartMenuTable[] = {
    {FCID_SNWD, MENU_WAYPOINT_DECLUTTERING},
    {FCID_SNCM, MENU_CONT_NAV_MODE},
    {FCID_SCLG, MENU_LAT_LON_GRID},
    {FCID_SCSS, MENU_SPOT_SOUNDINGS},
    {FCID_SNUP, MENU_NORTH_UP_INDICATOR},
    {FCID_SAZM, MENU_AUTO_ZOOM},
    {FCID_SARS, MENU_AUTO_RANGE},
    {FCID_SCOR, MENU_CHART_ORIENTATION},
    {FCID_SUHD, MENU_NORTH_REFERENCE},
    {FCID_SDTM, MENU_MAP_DATUM},
    {FCID_SCCP, MENU_COURSE_PROJECTION_LINE},
    {FCID_SCSN, MENU_NAVAIDS_ON_BIRDS_EYE_VIEW},
    {FCID_SCDL, MENU_CHART_DETAIL_LEVEL},
    {FCID_SCMB, MENU_MAP_BORDERS},
    {FCID_SVOS, MENU_VESSEL_OFFSET},
    {FCID_SNGA, MENU_GRID_ROTATION},
    {FCID_SCSD, MENU_SHADED_DEPTH},
    {FCID_SNOS, MENU_OFFSET_SPEED},
};

// FCID_SSNF is reached from two priorities.
const FCID_MENU_PRIORITY_PAIR s_SonarMenuTable[] = {
    {FCID_SSNF, MENU_NOISE_FILTER},
    {FCID_SSNF, MENU_NOISE_FILTER_EXPRESS},
    {FCID_SRPS, MENU_PING_RATE},
    {FCID_SUDP, MENU_UNITS_DEPTH},
    {FCID_SDPO, MENU_DEPTH_OFFSET},
    {FCID_SSMD, MENU_MAX_DEPTH_TO_PING},
    {FCID_SSWA, MENU_WATER_TYPE},
};

// These are the sonar keys that H_PROFILE_bSaveSonarNonMenuSetting may change.
const FOURCHARID s_SonarNonMenuKeys[] = {
    FCID_SSWA, FCID_SSMD, FCID_SSSS, FCID_SSSN, FCID_SSSL, FCID_SITM, FCID_SDSS, FCID_SDSN, FCID_SDSL, FCID_SDSC,
};

// The defaults are copied into every profile on load and reset, and the restore functions compare
// against them.
CHART_PROFILE_TYPE s_ChartProfileDefault;
SONAR_PROFILE_TYPE s_SonarProfileDefault;
CHART_PROFILE_TYPE s_ChartProfiles[PROFILE_NUM];
SONAR_PROFILE_TYPE s_SonarProfiles[PROFILE_NUM];
// The pointers stay null until the matching load, and the update and menu-save functions refuse to
// act while they are null.
CHART_PROFILE_TYPE* s_pCurrentChartProfile = nullptr;
SONAR_PROFILE_TYPE* s_pCurrentSonarProfile = nullptr;
CHART_PROFILE_TYPE* s_pNextChartProfile = nullptr;
SONAR_PROFILE_TYPE* s_pNextSonarProfile = nullptr;
// Called with FALSE after each chart profile switch.
PROFILE_CHART_LAYER_SETUP s_pfnChartLayerSetup = nullptr;

template <typename P>
void InitDefault(P* profile, const FOURCHARID* keys, U32 n)
{
    for (U32 i = 0; i < n; ++i) {
        profile->Settings[i].fcid = keys[i];
        profile->Settings[i].value = DB_DATA_U32(0);
        // Every default is 0, except FCID_SLAY, which is all ones, and FCID_SNOS, which is 2.
        if (keys[i] == FCID_SLAY)
            profile->Settings[i].value = DB_DATA_U32(0xFFFFFFFFu);
        else if (keys[i] == FCID_SNOS)
            profile->Settings[i].value = DB_DATA_U32(2);
    }
}

void InitDefaults()
{
    InitDefault(&s_ChartProfileDefault, s_ChartKeys, CHART_SETTING_NUM);
    InitDefault(&s_SonarProfileDefault, s_SonarKeys, SONAR_SETTING_NUM);
}

// Runs InitDefaults during static initialisation, so the defaults exist before the first call.
const bool s_bDefaultsSet = (InitDefaults(), true);

template <typename P>
void RefreshSlots(P* profile, const U32* slots, U32 n)
{
    for (U32 i = 0; i < n; ++i) {
        FCID_DB_PAIR& pair = profile->Settings[slots[i]];
        DB_DATA_TYPE v;
        BOOLEAN valid = FALSE;
        // A live value replaces the default only when the fetch succeeds and marks it valid;
        // otherwise the previous default stays.
        if (H_DATABASE_bFetch(pair.fcid, &v, &valid, nullptr) && valid)
            pair.value = v;
    }
}

FOURCHARID StoredKey(U32 profile, U32 number)
{
    // Builds 'S', a profile digit counted from '1', and a two-digit decimal number. Profile 0 with
    // number 5 gives "S105", and profile 1 with number 58 gives "S258". The digits stay decimal
    // only for a profile below 9 and a number below 100.
    return MAKE_FOURCHARID('S', (char)('1' + profile), (char)('0' + number / 10), (char)('0' + number % 10));
}

template <typename P>
void LoadStored(P* profiles, const P& defaults, U32 n, FOURCHARID (*key)(U32, U32))
{
    for (U32 p = 0; p < PROFILE_NUM; ++p) {
        // Each profile starts from the defaults, so a key never stored keeps its default.
        profiles[p] = defaults;
        for (U32 s = 0; s < n; ++s) {
            DB_DATA_TYPE v;
            BOOLEAN valid = FALSE;
            if (H_DATABASE_bFetch(key(p, s), &v, &valid, nullptr) && valid)
                profiles[p].Settings[s].value = v;
        }
    }
}

template <typename P>
void SaveStored(const P* profiles, U32 n, FOURCHARID (*key)(U32, U32))
{
    for (U32 p = 0; p < PROFILE_NUM; ++p)
        for (U32 s = 0; s < n; ++s)
            H_DATABASE_bUpdateValue(key(p, s), profiles[p].Settings[s].value, P_NORMAL);
}

U32 CurrentNumber(FOURCHARID id)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    // An unset, invalid or out-of-range selection falls back to profile 0.
    if (!H_DATABASE_bFetchU32(id, &v, &valid, nullptr) || !valid || v >= PROFILE_NUM)
        return 0;
    return v;
}

template <typename P>
void WriteDiffering(const P& from, const P& to, U32 n)
{
    for (U32 s = 0; s < n; ++s)
        if (from.Settings[s].value.u64Raw != to.Settings[s].value.u64Raw)
            H_DATABASE_bUpdateValue(to.Settings[s].fcid, to.Settings[s].value, P_NORMAL);
}

template <typename P>
BOOLEAN StoreByKey(P* profile, U32 n, FOURCHARID fcid, DB_DATA_TYPE value)
{
    for (U32 s = 0; s < n; ++s) {
        // The search stops at the first match, so a key listed twice updates only its earlier
        // slot.
        if (profile->Settings[s].fcid == fcid) {
            profile->Settings[s].value = value;
            return TRUE;
        }
    }
    return FALSE;
}

const FCID_MENU_PRIORITY_PAIR* FindRow(const FCID_MENU_PRIORITY_PAIR* table, size_t n, MENU_PRIORITY priority)
{
    for (size_t i = 0; i < n; ++i)
        if (table[i].priority == priority)
            return &table[i];
    return nullptr;
}

} // namespace

FOURCHARID H_PROFILE_fcidChartKey(U32 profile, U32 slot)
{
    if (profile >= PROFILE_NUM || slot >= CHART_SETTING_NUM)
        return 0;
    // Chart slots map to numbers slot + 1, which is 1 to 20 for the listed keys, while the sonar
    // numbers run from 21 to 59. The two therefore never share a stored key. An out-of-range
    // request returns 0.
    return StoredKey(profile, slot + 1);
}

FOURCHARID H_PROFILE_fcidSonarKey(U32 profile, U32 slot)
{
    if (profile >= PROFILE_NUM || slot >= SONAR_SETTING_NUM)
        return 0;
    return StoredKey(profile, s_SonarStoredNumber[slot]);
}

BOOLEAN H_PROFILE_bIsStoredKey(FOURCHARID id)
{
    for (U32 p = 0; p < PROFILE_NUM; ++p) {
        for (U32 s = 0; s < CHART_SETTING_NUM; ++s)
            if (H_PROFILE_fcidChartKey(p, s) == id)
                return TRUE;
        for (U32 s = 0; s < SONAR_SETTING_NUM; ++s)
            if (H_PROFILE_fcidSonarKey(p, s) == id)
                return TRUE;
    }
    return FALSE;
}

void H_PROFILE_vSetChartLayerSetup(PROFILE_CHART_LAYER_SETUP fn) { s_pfnChartLayerSetup = fn; }

void H_PROFILE_vForget(void)
{
    (void)s_bDefaultsSet;
    // Rebuilds the built-in defaults, dropping any database refreshes. It also clears the profile
    // pointers, so the menu calls fail until the next load.
    InitDefaults();
    s_pCurrentChartProfile = nullptr;
    s_pCurrentSonarProfile = nullptr;
    s_pNextChartProfile = nullptr;
    s_pNextSonarProfile = nullptr;
}

void H_PROFILE_vSetChartDefaultValue(void)
{
    // The chart, nav and layer lists together cover chart slots 0 to 19 exactly once; slot 4 is
    // FCID_SCTC.
    static const U32 slots[] = {2, 3, 9, 10, 11, 13, 14};
    RefreshSlots(&s_ChartProfileDefault, slots, sizeof slots / sizeof slots[0]);
}

void H_PROFILE_vSetNavDefaultValue(void)
{
    static const U32 slots[] = {0, 1, 5, 6, 7, 8, 12, 15, 16, 17, 18, 19};
    RefreshSlots(&s_ChartProfileDefault, slots, sizeof slots / sizeof slots[0]);
}

void H_PROFILE_vSetChartLayerDefaultValue(void)
{
    static const U32 slots[] = {4};
    RefreshSlots(&s_ChartProfileDefault, slots, 1);
}

void H_PROFILE_vSetSonarDefaultValue(void)
{
    U32 slots[SONAR_SETTING_NUM];
    for (U32 i = 0; i < SONAR_SETTING_NUM; ++i)
        slots[i] = i;
    RefreshSlots(&s_SonarProfileDefault, slots, SONAR_SETTING_NUM);
}

BOOLEAN H_PROFILE_bLoadChartProfile(void*)
{
    LoadStored(s_ChartProfiles, s_ChartProfileDefault, CHART_SETTING_NUM, H_PROFILE_fcidChartKey);
    // The selection is read after the profiles are filled, so the current pointer lands on freshly
    // loaded data.
    s_pCurrentChartProfile = &s_ChartProfiles[CurrentNumber(FCID_SUPC)];
    return TRUE;
}

BOOLEAN H_PROFILE_bLoadSonarProfile(void*)
{
    LoadStored(s_SonarProfiles, s_SonarProfileDefault, SONAR_SETTING_NUM, H_PROFILE_fcidSonarKey);
    s_pCurrentSonarProfile = &s_SonarProfiles[CurrentNumber(FCID_SUPS)];
    return TRUE;
}

BOOLEAN H_PROFILE_bSaveChartProfile(void*)
{
    // Writes every value of every profile, changed or not.
    SaveStored(s_ChartProfiles, CHART_SETTING_NUM, H_PROFILE_fcidChartKey);
    return TRUE;
}

BOOLEAN H_PROFILE_bSaveSonarProfile(void*)
{
    // The two "SDSC" slots share one live key but keep their own stored key.
    SaveStored(s_SonarProfiles, SONAR_SETTING_NUM, H_PROFILE_fcidSonarKey);
    return TRUE;
}

BOOLEAN H_PROFILE_bUpdateChartMenuSetting(U32 nSelectProfile)
{
    if (s_pCurrentChartProfile == nullptr || nSelectProfile >= PROFILE_NUM)
        return FALSE;
    s_pNextChartProfile = &s_ChartProfiles[nSelectProfile];
    // The live keys get the new profile's values wherever they differ from the old profile's,
    // which relies on the live keys still matching the old profile.
    WriteDiffering(*s_pCurrentChartProfile, *s_pNextChartProfile, CHART_SETTING_NUM);
    if (s_pfnChartLayerSetup != nullptr)
        s_pfnChartLayerSetup(FALSE);
    s_pCurrentChartProfile = s_pNextChartProfile;
    return TRUE;
}

BOOLEAN H_PROFILE_bUpdateSonarMenuSetting(U32 nSelectProfile)
{
    if (s_pCurrentSonarProfile == nullptr || nSelectProfile >= PROFILE_NUM)
        return FALSE;
    s_pNextSonarProfile = &s_SonarProfiles[nSelectProfile];
    WriteDiffering(*s_pCurrentSonarProfile, *s_pNextSonarProfile, SONAR_SETTING_NUM);
    s_pCurrentSonarProfile = s_pNextSonarProfile;
    return TRUE;
}

BOOLEAN H_PROFILE_bSaveChartMenuSetting(MENU_PRIORITY priority, DB_DATA_TYPE value)
{
    const FCID_MENU_PRIORITY_PAIR* row =
        FindRow(s_ChartMenuTable, sizeof s_ChartMenuTable / sizeof s_ChartMenuTable[0], priority);
    if (row == nullptr || row->fcid == 0 || s_pCurrentChartProfile == nullptr)
        return FALSE;
    // The value goes only to the current profile in memory; neither the live key nor the stored
    // key is written here.
    return StoreByKey(s_pCurrentChartProfile, CHART_SETTING_NUM, row->fcid, value);
}

BOOLEAN H_PROFILE_bSaveSonarMenuSetting(MENU_PRIORITY priority, DB_DATA_TYPE value)
{
    const FCID_MENU_PRIORITY_PAIR* row =
        FindRow(s_SonarMenuTable, sizeof s_SonarMenuTable / sizeof s_SonarMenuTable[0], priority);
    if (row == nullptr || row->fcid == 0 || s_pCurrentSonarProfile == nullptr)
        return FALSE;
    return StoreByKey(s_pCurrentSonarProfile, SONAR_SETTING_NUM, row->fcid, value);
}

BOOLEAN H_PROFILE_bSaveSonarNonMenuSetting(FOURCHARID fcid, DB_DATA_TYPE value)
{
    if (s_pCurrentSonarProfile == nullptr)
        return FALSE;
    for (FOURCHARID k : s_SonarNonMenuKeys)
        if (k == fcid)
            StoreByKey(s_pCurrentSonarProfile, SONAR_SETTING_NUM, fcid, value);
    return TRUE;
}

BOOLEAN H_PROFILE_bSaveChartNonMenuSetting(FOURCHARID fcid, DB_DATA_TYPE value)
{
    // Only FCID_SLAY is kept; any other key returns TRUE without effect.
    if (fcid == FCID_SLAY && s_pCurrentChartProfile != nullptr)
        StoreByKey(s_pCurrentChartProfile, CHART_SETTING_NUM, fcid, value);
    return TRUE;
}

BOOLEAN H_PROFILE_bRestoreChartMenuSetting(void)
{
    // Writes to the live keys those current-profile values that differ from the defaults.
    if (s_pCurrentChartProfile != nullptr)
        WriteDiffering(s_ChartProfileDefault, *s_pCurrentChartProfile, CHART_SETTING_NUM);
    return TRUE;
}

BOOLEAN H_PROFILE_bRestoreSonarMenuSetting(void)
{
    if (s_pCurrentSonarProfile != nullptr)
        WriteDiffering(s_SonarProfileDefault, *s_pCurrentSonarProfile, SONAR_SETTING_NUM);
    return TRUE;
}

BOOLEAN H_PROFILE_bResetChartMenuSetting(void)
{
    // Every profile, the current one included, becomes a copy of the defaults in memory. Nothing
    // reaches the database until a save or a switch.
    for (CHART_PROFILE_TYPE& p : s_ChartProfiles)
        p = s_ChartProfileDefault;
    return TRUE;
}

BOOLEAN H_PROFILE_bResetSonarMenuSetting(void)
{
    for (SONAR_PROFILE_TYPE& p : s_SonarProfiles)
        p = s_SonarProfileDefault;
    return TRUE;
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(H_PROFILE_CHART_LAYER_SETUP_SEAM, "H_PROFILE_vSetChartLayerSetup", s_pfnChartLayerSetup);
