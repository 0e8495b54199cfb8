// The navigation edit screens above this library, reached through hooks
// filled at start-up: the selection lists, the AIS screens and the track
// screens. An empty entry is a screen that cannot open.
#pragma once
#include "core/u_language.h"
#include "geo/u_geometry.h"
#include "kernel/l_seam.h"
#include "kernel/l_types.h"
#include "navdata/t_nav_twr.h"

// A confirmation text, when given, is asked before the choice is carried out.
typedef void (*NAV_LAKE_SELECTED)(U32 nIndex);
typedef void (*NAV_GMQ_LAKE_SELECTED)(S32 s32Index);
typedef void (*NAV_WAYPOINT_SELECTED)(U32 nIndex);
typedef void (*NAV_POINT_SELECTED)(ST_POINT_TYPE_INDEX* ptSelectedIndex);
typedef struct tag_T_NAV_LIST_HOOKS {
    BOOLEAN (*pfnSelectLakeList)(NAV_LAKE_SELECTED pfnSelected, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                 const ARRAY_OF_STRING_PTRS* pTitle);
    BOOLEAN (*pfnSelectGmqLakeList)(NAV_GMQ_LAKE_SELECTED pfnSelected, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                    const ARRAY_OF_STRING_PTRS* pTitle);
    BOOLEAN (*pfnSelectWaypoint)(NAV_WAYPOINT_SELECTED pfnSelected, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                 const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bIncludeNetworked);
    // Waypoints and routes in one list; with bIncludeStartEnd each route by
    // its start and by its end. TRUE when the list has entries.
    BOOLEAN (*pfnSelectTWRPoint)(NAV_POINT_SELECTED pfnSelected, const ARRAY_OF_STRING_PTRS* pConfirmation,
                                 const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bIncludeNetworked,
                                 BOOLEAN bIncludeStartEnd, BOOLEAN bAllowFlyoutPositionMenu);
    // The lake's point in map metres and its chart scale step; FALSE for no lake.
    BOOLEAN (*pfnCopyLakeListPoint)(U32 nIndex, POINT* pptMM, S32* ps32Scale);
    // Fishing prediction: a lake package loaded and its name; its menu.
    BOOLEAN (*pfnLoadedGmqLake)(char* pName, U32 u32Size);
    S32 (*pfnExistingGmqLakeIndex)(const char* pName, S32 s32Start);
    void (*pfnSetupGillmapMenu)(S32 s32Index);
    // The AIS target list (FALSE when refused) and the CPA limits; the
    // current-track appearance and the track defaults.
    BOOLEAN (*pfnAisTargetList)(void);
    BOOLEAN (*pfnAisLimits)(void);
    BOOLEAN (*pfnCurrentTrackAppearance)(void);
    BOOLEAN (*pfnTrackDefaults)(void);
} T_NAV_LIST_HOOKS;
void T_NAV_vSetListHooks(const T_NAV_LIST_HOOKS* pHooks);
const T_NAV_LIST_HOOKS* T_NAV_pGetListHooks(void);

// The point list of the GoTo menu's navigation-data entry; FALSE when it did
// not open or is empty.
BOOLEAN T_NAV_bSelectTWRPoint(NAV_POINT_SELECTED pfnSelected, const ARRAY_OF_STRING_PTRS* pTitle);
// The AIS and track screens through their hooks: FALSE when refused.
BOOLEAN T_NAV_bOpenAisTargetList(void);
BOOLEAN T_NAV_bOpenAisLimits(void);
BOOLEAN T_NAV_bOpenCurrentTrackAppearance(void);
BOOLEAN T_NAV_bOpenTrackDefaults(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_NAV_LIST_SEAM;
