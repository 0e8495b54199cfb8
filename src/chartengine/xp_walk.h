// The object walk of an INFO press on a vector chart: the objects of one kind
// (points, lines or areas) found round a position are loaded into an
// object-text list, each after the caller said whether it wants it. Shared by
// the information screen, tools/chartinfo and the benchmark.
#pragma once
#include "chartengine/ch2_find.h"
#include "chartengine/xp_lib.h"

// Kinds, as xp_load_object_info numbers them.
enum : SINT { XP_WALK_POINTS = 1, XP_WALK_LINES = 2, XP_WALK_AREAS = 3 };

typedef enum { XP_WALK_LOAD = 0, XP_WALK_SKIP = 1, XP_WALK_STOP = 2 } XP_WALK_ANSWER;

typedef struct tag_XP_WALK_VISITOR {
    // Asked for each object found (pFeature; its distance in nautical miles for
    // points, view pixels for lines, 0 for areas). NULL loads every one.
    XP_WALK_ANSWER (*pfnFound)(void* pUser, const FEATURECONTEXT2* pFeature, FLOAT fDistance);
    // Told the descriptor an object was loaded into; may be NULL.
    void (*pfnLoaded)(void* pUser, SINT iDescriptor, const FEATURECONTEXT2* pFeature, FLOAT fDistance);
    void* pUser;
} XP_WALK_VISITOR;

// Resets the list, then searches the objects of the kind nearest the position
// (Mercator metres) within fMaxDistance (the search's unit for the kind; 0 no
// limit), every layer, filtered by the view, and loads those the visitor
// keeps; a group left open by the search is closed. Success, or the first
// error of the search or of the loading (the objects loaded so far stay).
ERRORCODE xp_WalkKind(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, SINT kind, POINT at, FLOAT fMaxDistance,
                      const XP_WALK_VISITOR* pVisitor);
