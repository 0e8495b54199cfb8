// Setting profiles: three chart and three sonar snapshots of user settings,
// kept as ordinary stored settings and switched by writing the differing
// values back into the live settings.
#pragma once
#include "kernel/l_seam.h"
#include "core/h_database.h"
#include "core/u_menu_ids.h"

constexpr U32 CHART_SETTING_NUM = 20;
constexpr U32 SONAR_SETTING_NUM = 37;
constexpr U32 PROFILE_NUM = 3;

typedef struct tag_FCID_DB_PAIR {
    FOURCHARID fcid;
    DB_DATA_TYPE value;
} FCID_DB_PAIR;

typedef struct tag_CHART_PROFILE_TYPE {
    FCID_DB_PAIR Settings[CHART_SETTING_NUM];
} CHART_PROFILE_TYPE;

typedef struct tag_SONAR_PROFILE_TYPE {
    FCID_DB_PAIR Settings[SONAR_SETTING_NUM];
} SONAR_PROFILE_TYPE;

typedef struct tag_FCID_MENU_PRIORITY_PAIR {
    FOURCHARID fcid;
    MENU_PRIORITY priority;
} FCID_MENU_PRIORITY_PAIR;

void H_PROFILE_vSetChartDefaultValue(void);
void H_PROFILE_vSetNavDefaultValue(void);
void H_PROFILE_vSetChartLayerDefaultValue(void);
void H_PROFILE_vSetSonarDefaultValue(void);

BOOLEAN H_PROFILE_bLoadChartProfile(void* pSrc);
BOOLEAN H_PROFILE_bLoadSonarProfile(void* pSrc);
BOOLEAN H_PROFILE_bSaveChartProfile(void* pDest);
BOOLEAN H_PROFILE_bSaveSonarProfile(void* pDest);

// nSelectProfile 0 to 2; any other number is refused with FALSE.
BOOLEAN H_PROFILE_bUpdateChartMenuSetting(U32 nSelectProfile);
BOOLEAN H_PROFILE_bUpdateSonarMenuSetting(U32 nSelectProfile);

BOOLEAN H_PROFILE_bSaveChartMenuSetting(MENU_PRIORITY priority, DB_DATA_TYPE value);
BOOLEAN H_PROFILE_bSaveSonarMenuSetting(MENU_PRIORITY priority, DB_DATA_TYPE value);
BOOLEAN H_PROFILE_bSaveSonarNonMenuSetting(FOURCHARID fcid, DB_DATA_TYPE value);
BOOLEAN H_PROFILE_bSaveChartNonMenuSetting(FOURCHARID fcid, DB_DATA_TYPE value);

BOOLEAN H_PROFILE_bRestoreChartMenuSetting(void);
BOOLEAN H_PROFILE_bRestoreSonarMenuSetting(void);
BOOLEAN H_PROFILE_bResetChartMenuSetting(void);
BOOLEAN H_PROFILE_bResetSonarMenuSetting(void);

// The stored key of a profile slot (profile 0 to 2), 0 when there is none.
FOURCHARID H_PROFILE_fcidChartKey(U32 profile, U32 slot);
FOURCHARID H_PROFILE_fcidSonarKey(U32 profile, U32 slot);
// TRUE when id is the stored key of some profile slot.
BOOLEAN H_PROFILE_bIsStoredKey(FOURCHARID id);

// The chart-layer set-up run after a chart profile switch; the chart layer
// module installs it.
typedef void (*PROFILE_CHART_LAYER_SETUP)(BOOLEAN bFlag);
void H_PROFILE_vSetChartLayerSetup(PROFILE_CHART_LAYER_SETUP fn);
// Back to the state of a fresh start (no profile loaded, zero defaults).
void H_PROFILE_vForget(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE H_PROFILE_CHART_LAYER_SETUP_SEAM;
