// The fishing-prediction task (66) and its three-tab menu over the chart:
// lake choice, species and advanced criteria, searches, results.
#pragma once
#include "kernel/l_types.h"

void T_GILLMAP_vMain(void);

// For the navigation task: opens the menu for entry u32Index of the cards'
// fishing lake list, loading that lake when it is not the loaded one (in the
// caller's thread).
void T_GILLMAP_vSetupGillmapMenu(U32 u32Index);
BOOLEAN T_GILLMAP_bMenuIsUp(void);
// The navigation task has withdrawn the keys and layer itself.
void T_GILLMAP_vResetGillmapMenuStatus(BOOLEAN bUp);
// The loaded lake's display name into pName (u32Size bytes); FALSE without a lake.
BOOLEAN T_GILLMAP_bLoadedGmqLake(char* pName, U32 u32Size);
