// The manager page as the view task draws it: the frame with its bars, the
// item list, the chart preview, the information rows of the highlighted
// item, and the popups over them.
#pragma once
#include "graphics/g_bitmap.h"
#include "graphics/g_truetype.h"
#include "ui/u_view.h"

// The layer's draw callback; nothing while the manager is closed. Holds
// RES_NAV_DATA for the whole frame.
void T_NAV_GROUP_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
void T_NAV_GROUP_vDrawMainFrame(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
// Makes the default group the current directory, as a frame does when the
// current one has gone; the highlight is cleared unless the list has the focus.
void T_NAV_GROUP_vSetDirectoryForRender(void);
// The note, then the popup window, each when active.
void T_NAV_GROUP_vDrawPopup(BITMAP* pBitmap);

// Where the popup a RIGHT opens is anchored: beside the highlighted row of
// the list as the page lays it out, or the options bar while it has the
// focus. The keys take it from the page state itself, so a RIGHT sent
// before the redraw that follows a move opens beside the row moved to.
POINT T_NAV_GROUP_ptPopupAnchor(void);
// The page of rows, its scroll bar and the group-path bar, anchored at the
// lower-left corner of the path bar, nWidth wide.
void T_NAV_GROUP_vDrawItemList(BITMAP* pBitmap, POINT* pptAnchor, U32 nWidth);
// TRUE when the item counts as selected in the directory: the directory
// itself, the item there, or the grandparent or any group above it is in
// the selection. The parent walk is bounded and stops at a repeat.
BOOLEAN T_NAV_GROUP_bItemSelected(U16 itemID, U16 parentID, U16 grandparentID);

// The boxes and lines of the manager's windows, colours as indexes of the
// colour table; an empty box draws nothing.
void T_NAV_GROUP_vBox(BITMAP* pBitmap, U32 u32Colour, S32 x, S32 y, S32 w, S32 h, BOOLEAN bFilled);
void T_NAV_GROUP_vLine(BITMAP* pBitmap, U32 u32Colour, S32 x0, S32 y0, S32 x1, S32 y1);

// Fills the page's parts table with the drawing, the preview, the popups and
// the selection test (start-up).
void T_NAV_GROUP_vInstallPageParts(void);

// Layout constants shared with the tests.
constexpr S32 GROUP_MGR_ROW_H = 41;
constexpr S32 GROUP_MGR_NAME_CUT_WIDTH = 232; // names this wide are cut to 9 characters + "..."
constexpr S32 GROUP_MGR_LIST_TOP_ROW_Y = 290;  // row 0's lower edge
// "XO" origin offset of the frame (2 without data boxes): read by the list.
U32 T_NAV_GROUP_u32XOriginOffset(void);
// Cuts a name (8-bit or wide by the language) to what a row shows.
void T_NAV_GROUP_vShortenName(char* pName, U32 u32Size, const FONT_DEF* pFont);
