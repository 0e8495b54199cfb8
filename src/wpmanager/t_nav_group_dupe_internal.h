// The copy helpers that the sharing operations use with the paste.
#pragma once
#include <vector>

#include "kernel/l_types.h"
#include "navdata/u_nav_records.h"

namespace tnavgroupdupe {

// What one conversion added to the store, newest last.
struct Journal {
    std::vector<U16> waypoints; // slots added
    std::vector<U16> routes;    // indices added
    std::vector<U16> groups;    // group ids made (headers and their bodies)
    U16 u16OldDefault = NAV_ID_NONE;
    bool bDefaultMoved = false;
};

// Takes back everything the journal lists (and empties it).
void Undo(Journal& j);
// The waypoint with the sharing given: itself, an equal stored one (when
// bFindEqual), or a new copy listed in the journal; 0xFFFF when missing or
// the store is full.
U16 ConvertWaypoint(U16 id, bool notShared, Journal& j, bool bFindEqual = true);
// The route with the sharing given and its points converted: itself, an
// identical stored route, or a new one; 0xFFFF when missing or full.
U16 ConvertRoute(U16 id, bool notShared, Journal& j);
// A group's member ids in chain order, each body read once.
std::vector<U16> Members(U16 group);
// TRUE when the group's own chain links the id.
bool DirectMember(U16 group, U16 id);

} // namespace tnavgroupdupe
