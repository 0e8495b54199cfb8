// One INFO press on a vector chart, as the information screen does it: for points,
// areas and lines in turn, the objects found round the position are loaded into the
// object-text list (a group left open by the search is closed), and every descriptor
// gets its sentence. Shared by tools/chartinfo and the benchmark.
#pragma once
#include "chartengine/ch2_find.h"
#include "chartengine/ch2_zoom.h"
#include "chartengine/xp_lib.h"
#include "chartengine/xp_util.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace chartinfo {

enum Kind { kPoint = 1, kLine = 2, kArea = 3 };

struct Member {
    UCHAR type;      // object code
    double distance; // nautical miles (0 for areas)
};

struct Entry {
    Kind kind;
    std::vector<Member> members; // the objects of one descriptor, as found
    std::string text;
    ERRORCODE status;
};

inline const char* KindName(Kind k) { return k == kPoint ? "point" : k == kLine ? "line" : "area"; }

// View pixels per nautical mile round the position (lines are measured in pixels).
inline double PixelsPerMile(MAPCONTEXT2* map, POINT at)
{
    POINT east{at.x + 1852, at.y}, a{}, b{};
    if (CH2_bIsError(ch2_MeterToPixel(map, &at, &a)) || CH2_bIsError(ch2_MeterToPixel(map, &east, &b)))
        return 1;
    const double d = (double)b.x - (double)a.x;
    return d > 0 ? d : 1;
}

// The list (several hundred kilobytes) is the caller's; xp_Init must have been called.
// The list keeps the descriptors of the last kind searched.
inline ERRORCODE Press(MAPCONTEXT2* map, XP_OBJSLIST_CONTEXT* list, POINT at, double radiusMiles,
                       std::vector<Entry>* out, std::initializer_list<Kind> kinds = {kPoint, kArea, kLine})
{
    const double ppm = PixelsPerMile(map, at);
    for (Kind kind : kinds) {
        xp_reset_objectinfo_list(list);
        SEARCHCONTEXT2* s = &list->sSearchCtx;
        std::memset(s, 0, sizeof *s);
        const double limit = kind == kPoint ? radiusMiles : kind == kLine ? radiusMiles * ppm : 0;
        s->sCriteria = SEARCHCRITERIA2{0, 0, CH2_SEARCH_EVERY_KIND, at.y, at.x, limit};
        std::vector<std::vector<Member>> members(XP_MAX_OBJECTS);
        for (BOOL first = TRUE;; first = FALSE) {
            ERRORCODE e = kind == kPoint  ? ch2_FindPoint(map, 0, &list->sFeatureCtx, s, first, TRUE, TRUE)
                          : kind == kArea ? ch2_FindArea(map, 0, &list->sFeatureCtx, s, first, TRUE, TRUE, FALSE)
                                          : ch2_FindLine(map, 0, &list->sFeatureCtx, s, first, TRUE, TRUE, FALSE);
            if (e != CH2_STATUS_SUCCESS) {
                if (CH2_bIsError(e))
                    return e;
                break;
            }
            const double d = s->iNearestIdx > 0 ? s->fDistanceTable[s->iNearestIdx - 1] : 0;
            const SINT before = list->sObjsInfo.iMaxLines;
            e = xp_load_object_info(map, list, kind);
            if (CH2_bIsError(e))
                return e;
            const SINT after = list->sObjsInfo.iMaxLines;
            const SINT at = after > before ? after - 1 : before;
            if (at < XP_MAX_OBJECTS)
                members[at].push_back({list->sFeatureCtx.sFeatureRecordInfo.ucS57Type,
                                       kind == kLine ? d / ppm : d});
        }
        xp_end_of_search(list);
        for (SINT i = 0; i < list->sObjsInfo.iMaxLines; i++) {
            Entry entry{kind, members[i], {}, 0};
            char text[XP_TEXT_SIZE] = {};
            SINT flag = 1;
            entry.status = xp_GetNaturalLanguageString(&list->sObjsInfo.sObjDescr[i], text, &flag);
            entry.text = text;
            out->push_back(std::move(entry));
        }
    }
    return CH2_STATUS_SUCCESS;
}

} // namespace chartinfo
