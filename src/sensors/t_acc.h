// The accessory task: keeps the list of accessories the unit knows (the
// built-in sensors and links, and every accessory announced under an "X..."
// item), and the diagnostic view "Accessory Test" that lists them as
// CONNECTED or UNCONNECTED.
#pragma once
#include "core/u_language.h"
#include "ui/u_view.h"

typedef struct supportedAccessory {
    const ARRAY_OF_STRING_PTRS* pAccessoryName;
    BOOLEAN bConnected;
    FOURCHARID FourCharId; // the item that proves the accessory present
    U8 unitID;             // accessory-bus address; 0: known by its item
    struct supportedAccessory* next;
    BOOLEAN bShowVer;
} SUPPORTED_ACCESSORY;

// Entry of ACCTASK (mailbox 23, published as "TAUX").
void T_ACC_vMain(void);

// The list's head, in name order. Nothing calls it yet.
SUPPORTED_ACCESSORY* T_ACC_pGetAccoryList(void);
// Refreshes the connection states of the list.
void T_ACC_vUpdateAccessoryStatus(void);
// View 153's drawing (view task).
void T_ACC_vDrawInventoryView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
