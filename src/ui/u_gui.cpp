// Plain entry points of the view-selection menu.
#include "ui/u_gui.h"

#include "ui/t_view.h"
#include "ui/u_viewselectmenu.h"

void GUI_vRegisterSelectViewMenu(void)
{
    // Each entry point forwards to the one shared instance that pGetInstance returns.
    CViewSelectMenu::pGetInstance()->vRegisterMenuItem();
}

void GUI_vUnRegisterSelectViewMenu(void)
{
    CViewSelectMenu::pGetInstance()->vUnRegisterMenuItem();
}

void GUI_vSetViewRegisteration(U32 LayerID, BOOLEAN bRegister)
{
    CViewSelectMenu::pGetInstance()->vSetViewRegisteration(LayerID, bRegister);
}

void GUI_vInstall(void)
{
    // From now on, the view task's layer reports reach that instance through
    // GUI_vSetViewRegisteration.
    T_VIEW_vSetViewRegistrationHook(GUI_vSetViewRegisteration);
}
