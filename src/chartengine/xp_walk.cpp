/*
 * Resets an object-text list and walks the search results of one kind (points, lines or areas)
 * around a position. For each result it asks the visitor whether to load it, skip it or stop. Each
 * loaded object goes through xp_load_object_info, and the visitor is told which descriptor it
 * landed in. The search context lives inside the list, so the find calls and xp_end_of_search
 * share it. That is why the list must not be walked elsewhere during the loop.
 */
#include "chartengine/xp_walk.h"

#include <string.h>

ERRORCODE xp_WalkKind(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, SINT kind, POINT at, FLOAT fMaxDistance,
                      const XP_WALK_VISITOR* pVisitor)
{
    xp_reset_objectinfo_list(pList);
    SEARCHCONTEXT2* s = &pList->sSearchCtx;
    memset(s, 0, sizeof *s);
    s->sCriteria = SEARCHCRITERIA2{0, 0, CH2_SEARCH_EVERY_KIND, at.y, at.x, fMaxDistance};
    ERRORCODE result = CH2_STATUS_SUCCESS;
    // The first call starts a new search and later calls continue it. A skipped object still
    // clears the flag, because `continue` runs the loop step.
    for (BOOL first = TRUE;; first = FALSE) {
        const ERRORCODE e =
            kind == XP_WALK_POINTS  ? ch2_FindPoint(pMap, 0, &pList->sFeatureCtx, s, first, TRUE, TRUE)
            : kind == XP_WALK_AREAS ? ch2_FindArea(pMap, 0, &pList->sFeatureCtx, s, first, TRUE, TRUE, FALSE)
                                    : ch2_FindLine(pMap, 0, &pList->sFeatureCtx, s, first, TRUE, TRUE, FALSE);
        // Any non-success status ends the walk, but only an error status is returned; a plain end
        // of results leaves CH2_STATUS_SUCCESS.
        if (e != CH2_STATUS_SUCCESS) {
            if (CH2_bIsError(e))
                result = e;
            break;
        }
        // The nearest match's distance is read from slot iNearestIdx - 1 of the distance table.
        // Areas, and a result with index 0, report 0.
        const FLOAT d = kind != XP_WALK_AREAS && s->iNearestIdx > 0 ? s->fDistanceTable[s->iNearestIdx - 1] : 0;
        const XP_WALK_ANSWER answer = pVisitor != nullptr && pVisitor->pfnFound != nullptr
                                          ? pVisitor->pfnFound(pVisitor->pUser, &pList->sFeatureCtx, d)
                                          : XP_WALK_LOAD;
        if (answer == XP_WALK_STOP)
            break;
        if (answer == XP_WALK_SKIP)
            continue;
        const SINT before = pList->sObjsInfo.iMaxLines;
        const ERRORCODE l = xp_load_object_info(pMap, pList, kind);
        if (CH2_bIsError(l)) {
            result = l;
            break;
        }
        const SINT after = pList->sObjsInfo.iMaxLines;
        // An object that opens a group is counted when the group closes.
        const SINT index = after > before ? after - 1 : before;
        if (pVisitor != nullptr && pVisitor->pfnLoaded != nullptr && index >= 0 && index < XP_MAX_OBJECTS)
            pVisitor->pfnLoaded(pVisitor->pUser, index, &pList->sFeatureCtx, d);
    }
    // Runs on every exit from the loop, including stop and error, so a group the loader left open
    // is closed.
    xp_end_of_search(pList);
    return result;
}
