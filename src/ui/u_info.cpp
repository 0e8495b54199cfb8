// Info-box selection: put an item in the wanted box, else the next free one.
#include "ui/u_info.h"
#include "ui/u_info_internal.h"

#include <mutex>

#include "core/h_database.h"
#include "core/h_items.h"

namespace uinfo {
INFO_BOX_REQUESTS s_requests;
} // namespace uinfo

using namespace uinfo;

namespace {

const FOURCHARID fcidWindow[NUM_BOXES] = {FCID_SIS1, FCID_SIS2, FCID_SIS3, FCID_SIS4, FCID_SIS5};

std::mutex s_lock;

// A box whose setting cannot be fetched counts as taken.
bool Holds(U32 box, FOURCHARID* out)
{
    U32 v = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(fcidWindow[box], &v, &valid, nullptr))
        return false;
    *out = v;
    return true;
}

bool TryBox(U32 box, FOURCHARID item)
{
    FOURCHARID v = 1;
    if (!Holds(box, &v) || v != 0)
        return false;
    H_DATABASE_bUpdateValueU32(fcidWindow[box], item, P_NORMAL);
    return true;
}

} // namespace

BOOLEAN U_INFO_bSelectBox(FOURCHARID item, U32 w)
{
    // Box 0 is outside the table, like a box above 5.
    if (w > NUM_BOXES || w == 0)
        return FALSE;
    for (U32 b = 0; b < NUM_BOXES; b++) {
        FOURCHARID v = 0;
        if (Holds(b, &v) && v == item)
            return TRUE;
    }
    for (U32 b = w - 1; b < NUM_BOXES; b++)
        if (TryBox(b, item))
            return TRUE;
    for (U32 b = 0; b + 1 < w; b++)
        if (TryBox(b, item))
            return TRUE;
    return FALSE;
}

BOOLEAN U_INFO_bDisplayInInfoBox(FOURCHARID item, U32 w)
{
    {
        std::lock_guard<std::mutex> g(s_lock);
        if (s_requests.nRequests >= NUM_BOXES)
            return FALSE;
        s_requests.fcid[s_requests.nRequests] = item;
        s_requests.nWindow[s_requests.nRequests] = w;
        s_requests.nRequests++;
    }
    return U_INFO_bSelectBox(item, w);
}

void U_INFO_vReinitializeInfoBoxes(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    for (U32 i = 0; i < s_requests.nRequests; i++)
        U_INFO_bSelectBox(s_requests.fcid[i], s_requests.nWindow[i]);
}
