// The information task's state and steps, for the module and its tests.
#pragma once
#include "core/u_language.h"
#include "info/t_info.h"
#include "kernel/l_mbox.h"
#include "kernel/l_timer.h"

namespace tinfo {

constexpr int MAX_CHOICES = 50;

// One selection list: titles and descriptor keys side by side, as the menu
// task reads them.
struct ChoiceList {
    const ARRAY_OF_STRING_PTRS* titles[MAX_CHOICES];
    U32 values[MAX_CHOICES];
    int count;
};

struct InfoTask {
    BOOLEAN bSystemRunning;
    BOOLEAN bFirstMenuBuild; // the box menus were never built
    TIMER_INFO* pBlinkTimer;
    ChoiceList b;      // "B" descriptors and "Off"
    ChoiceList q;      // "Q" descriptors and "Off"
    ChoiceList merged; // both, one "Off"
};

InfoTask& State();
// The state as at power-on (timer given back, mirrors cleared).
void ResetState();

// Collects "Off" and every titled descriptor whose key begins with cMatch,
// sorted by title in nLang (10 bytes of 8-bit text, 5 characters of wide
// text; equal titles keep their order). At most MAX_CHOICES entries.
int FetchAllBeginningWith(char cMatch, ChoiceList* pList, unsigned nLang);
// The "Q" list with the "B" entries sorted in, "B" first among equal titles,
// one "Off"; never more than MAX_CHOICES entries.
void Merge(const ChoiceList& b, const ChoiceList& q, ChoiceList* pMerged, unsigned nLang);

} // namespace tinfo

// The task's steps, as T_INFO_vMain runs them.
void T_INFO_vInit(void);
void T_INFO_vHandleMessage(MsgHeader* pMsg);
// One semaphore of the wait list, signalled and taken.
void T_INFO_vHandleSemaphore(SEMA s);
const SEMA* T_INFO_pWaitList(void);
// Rebuilds the two box lists and registers the box menus.
void T_INFO_vUpdateInfoboxChoices(void);
