// The navigation engine's side of the menus: the names the go-to items and
// the travelled-route item show, and its part in closing menus and in GOTO.
#pragma once
#include "kernel/l_types.h"

// Installs the menu task's navigation services; called once at the
// navigation task's start.
void T_NAV_vInstallMenuServices(void);

// The narrow name of the record a go-to key ("IRT0".."IRT4", "CLRT",
// "CLWC", "ICWP") names; FALSE when the key names no stored record.
BOOLEAN T_NAV_bGoToRecordName(FOURCHARID key, char* pName, U32 u32Size);
// The narrow name of the stored route being travelled ("CCRT").
BOOLEAN T_NAV_bTravelledRouteName(char* pName, U32 u32Size);
