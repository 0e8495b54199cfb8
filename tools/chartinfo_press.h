// One INFO press on a vector chart, as the information screen does it: for points,
// areas and lines in turn, the library's object walk loads the objects found round
// the position into the object-text list, and every descriptor gets its sentence.
// Shared by tools/chartinfo and the benchmark.
#pragma once
#include "chartengine/ch2_find.h"
#include "chartengine/ch2_zoom.h"
#include "chartengine/xp_lib.h"
#include "chartengine/xp_util.h"
#include "chartengine/xp_walk.h"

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
// The list keeps the descriptors of the last kind searched. The walk itself is the
// library's (xp_WalkKind); this gathers what the tool prints.
inline ERRORCODE Press(MAPCONTEXT2* map, XP_OBJSLIST_CONTEXT* list, POINT at, double radiusMiles,
                       std::vector<Entry>* out, std::initializer_list<Kind> kinds = {kPoint, kArea, kLine})
{
    const double ppm = PixelsPerMile(map, at);
    struct Gather {
        std::vector<std::vector<Member>> members;
        Kind kind;
        double ppm;
    };
    for (Kind kind : kinds) {
        Gather g{std::vector<std::vector<Member>>(XP_MAX_OBJECTS), kind, ppm};
        XP_WALK_VISITOR v{};
        v.pUser = &g;
        v.pfnLoaded = [](void* user, SINT i, const FEATURECONTEXT2* f, FLOAT d) {
            Gather* g = static_cast<Gather*>(user);
            g->members[(size_t)i].push_back({f->sFeatureRecordInfo.ucS57Type, g->kind == kLine ? d / g->ppm : d});
        };
        const double limit = kind == kPoint ? radiusMiles : kind == kLine ? radiusMiles * ppm : 0;
        const ERRORCODE e = xp_WalkKind(map, list, kind, at, (FLOAT)limit, &v);
        if (CH2_bIsError(e))
            return e;
        for (SINT i = 0; i < list->sObjsInfo.iMaxLines; i++) {
            Entry entry{kind, g.members[(size_t)i], {}, 0};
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
