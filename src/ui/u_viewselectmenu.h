// The view-selection menu: the express menu of the virtual display view,
// listing every registered view whose display flag is on.
#pragma once
#include "ui/u_menu.h"

typedef struct tag_View {
    const ARRAY_OF_STRING_PTRS* pSubMenuItem;
    const ARRAY_OF_STRING_PTRS* pParentMenuItem;
    MENU_PRIORITY pri; // the view's LAYER_ID
    pFun fun;
    FOURCHARID fcid;
    BOOLEAN bRegistered;
} VIEW;

constexpr U32 VIEW_SELECT_ROWS = 24;

class CViewSelectMenu {
public:
    static CViewSelectMenu* pGetInstance();
    void vSetViewRegisteration(U32 LayerID, BOOLEAN bRegister);
    void vRegisterMenuItem();
    void vUnRegisterMenuItem();
    template <LAYER_ID VIEW_ID, FOURCHARID FLAG>
    static void vSetView();

private:
    CViewSelectMenu() {}
    ~CViewSelectMenu() {}
};

BOOLEAN bMoreThenOneEngine(void);
// The row table (tests read it).
const VIEW* CViewSelectMenu_pTable(void);
