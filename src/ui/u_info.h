// Which data box each of the five info boxes shows ("SIS1" to "SIS5").
#pragma once
#include "kernel/l_types.h"

// TRUE when the item is shown in a box, already or now; a filled box is
// never overwritten. Boxes are numbered 1 to 5.
BOOLEAN U_INFO_bSelectBox(FOURCHARID fcidItemToBeDisplayed, U32 u32Desired_window);
// Records the request (at most five) and places the item.
BOOLEAN U_INFO_bDisplayInInfoBox(FOURCHARID fcidItemToBeDisplayed, U32 u32Desired_window);
// Places every recorded request again, in the order recorded.
void U_INFO_vReinitializeInfoBoxes(void);
