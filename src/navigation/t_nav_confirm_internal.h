// State of the confirmation module, open to its tests.
#pragma once
#include "kernel/l_types.h"
#include "navigation/t_nav_confirm.h"
#include "ui/u_dialog.h"

namespace tnavconfirm {

constexpr U32 NAV_CONF_MAX_LINES = 10;

struct CONF_INFO_NODE {
    CONF_INFO_NODE* pNext;
    const char* pStatement;
    U32 nLang;
    U32 nLines;
    LINEOFTEXT lines[NAV_CONF_MAX_LINES];
    NAV_CONF_ACTION pYes; // right choice
    NAV_CONF_ACTION pNo;  // left choice
    const char* pTitle;
    const ICON* pTitleIcon;
    const char* pLeftChoice;
    const char* pRightChoice;
};

struct NAV_CONFIRM_STATE {
    BOOLEAN bProcessingData;
    CONF_INFO_NODE* pConf;
    // The pause that lets the view task draw a notice first.
    void (*pfnWait)(TICKS t);
    // Stops the keys for good before the wipe (the keyboard task ends).
    void (*pfnStopKeys)(void);
};
extern NAV_CONFIRM_STATE s_confirm;

void StopKeyboardTask(void);
// Empties the queue and puts the defaults back.
void ResetState(void);

} // namespace tnavconfirm
