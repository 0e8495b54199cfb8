/*
 * Each setter sets its own item and the shared FCID_CALL item to TRUE at normal priority, and
 * returns TRUE whatever the updates return.
 */
#include "chart/u_mapgenerator.h"

#include "core/h_database.h"
#include "core/h_items.h"

BOOLEAN U_MAPGENERATOR_bSetDwlUpdated(void)
{
    H_DATABASE_bUpdateValueU32(FCID_CDWD, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CALL, TRUE, P_NORMAL);
    return TRUE;
}

BOOLEAN U_MAPGENERATOR_bSetAclUpdated(void)
{
    H_DATABASE_bUpdateValueU32(FCID_CACD, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_CALL, TRUE, P_NORMAL);
    return TRUE;
}
