// Date and time screen: sets the system clock from three time fields and
// three date fields. Opened by whoever calls the set-up from its own thread
// and routes the key changes of mailbox M_SYSTIME_EDIT to the key handler.
#pragma once
#include "ui/u_keyboard.h"
#include "ui/u_view.h"

typedef enum tag_DATE_TIME_MENU_STATE : S32 {
    EDIT_SAVE = 0,
    EDIT_DATE = 1,
    EDIT_TIME = 2,
    EDIT_HOURS = 3,
    EDIT_MINUTES = 4,
    EDIT_SECONDS = 5,
    EDIT_MONTH = 6,
    EDIT_DAY = 7,
    EDIT_YEAR = 8,
} DATE_TIME_MENU_STATE;

typedef struct tag_DATE_TIME_MENU_CTRL {
    DATE_TIME_MENU_STATE eMenuState;
    BOOLEAN bConfirm;         // the save question is shown
    BOOLEAN bDateTimeChanged; // a value was edited
} DATE_TIME_MENU_CTRL;

// The edited values: hours, minutes, seconds, month 1..12, day 1..31,
// year 0..38 (2000..2038).
typedef struct tag_DATE_TIME_VALUES {
    U32 u32Hours;
    U32 u32Minutes;
    U32 u32Seconds;
    U32 u32Month;
    U32 u32Day;
    U32 u32Year;
} DATE_TIME_VALUES;

void U_DATETIME_vDateTimeSetup(void);
// One key change; TRUE while the screen stays open.
BOOLEAN U_DATETIME_bHandleKeys(MSG_KEY_CHANGE* pMsg);
void U_DATETIME_vDrawDateTimeMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);

// Read-outs for tests and the draw callback.
DATE_TIME_MENU_CTRL U_DATETIME_GetCtrl(void);
DATE_TIME_VALUES U_DATETIME_GetValues(void);
BOOLEAN U_DATETIME_bIsOpen(void);
