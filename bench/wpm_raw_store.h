// Store records written straight into the tables for the manager's
// benchmarks (memory only): a full store by the store's own functions would
// take minutes of file writes.
#pragma once
#include <string.h>

#include <vector>

#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_records.h"

inline GROUP_SLOT* RawSlot(U32 slot) { return reinterpret_cast<GROUP_SLOT*>(T_NAV_pGetWaypoint(slot)); }

// The items as the body chain of the group header in slot `header`, twelve to
// a body, each body in the slot freeSlot() gives; the header's other fields
// are the caller's.
template <class FreeSlot>
void PutGroupBodies(U32 header, const std::vector<U16>& items, FreeSlot&& freeSlot)
{
    U16 prev = NAV_ID_NONE;
    for (size_t i = 0; i < items.size(); i += 12) {
        const U32 b = freeSlot();
        GROUP_SLOT* body = RawSlot(b);
        memset(body, 0, sizeof *body);
        body->body.u8Status = WPT_STATUS_GROUP_BODY;
        body->body.u16NextIndex = NAV_ID_NONE;
        for (size_t k = 0; k < 12; k++)
            body->body.u16Item[k] = i + k < items.size() ? items[i + k] : NAV_ID_NONE;
        if (prev == NAV_ID_NONE)
            RawSlot(header)->header.u16FirstBodyIndex = (U16)(NAV_ID_GROUP_BASE + b);
        else
            RawSlot(NAV_u32GroupSlot(prev))->body.u16NextIndex = (U16)(NAV_ID_GROUP_BASE + b);
        prev = (U16)(NAV_ID_GROUP_BASE + b);
    }
}
