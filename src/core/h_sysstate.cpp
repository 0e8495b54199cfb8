/*
 * Reads and writes the unit's operating state as the U32 dictionary item FCID_CCST.
 */
#include "core/h_sysstate.h"

#include "core/h_database.h"
#include "core/h_items.h"

BOOLEAN H_SYSSTATE_bFetch(SYSTEM_STATE* pState)
{
    U32 value = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_CCST, &value, &valid, nullptr) || !valid)
        return FALSE;
    if (pState)
        *pState = (SYSTEM_STATE)value;
    return TRUE;
}

BOOLEAN H_SYSSTATE_bSet(SYSTEM_STATE eState, U32 priority)
{
    // The update call reports TRUE when it did not take the value, so its result is inverted.
    return !H_DATABASE_bUpdateEverythingU32(FCID_CCST, eState, priority, D_UNKNOWN, nullptr,
                                            DB_NEVER_EXPIRES);
}
