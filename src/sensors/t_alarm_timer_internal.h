// The countdown timer's state, for the module and its tests.
#pragma once
#include <mutex>

#include "sensors/t_alarm_timer.h"

namespace talarmtimer {

struct TimerState {
    U32 u32TimerValue; // seconds ("STAW")
    U32 u32TimerValueHours, u32TimerValueMinutes, u32TimerValueSeconds;
    U32 u32TimerValueOld; // when the setup screen was opened
    U32 u32StartTimer, u32ExceedTimer; // millisecond clock
    BOOLEAN bTimerLaunched;
    BOOLEAN bTimerToConfirm; // the warning is up
    BOOLEAN bTimerDisplayed; // the setup screen is open
    BOOLEAN bExitWarning;    // "Save Changes?" is up
    TIMER_ITEM u8TimerHighlightItem;
    BOOLEAN bCursorPressed;
    CURSOR_POSITION cpCursorPosition;
    U8 u8ConfirmTimer; // seconds the warning has been up
    U8 u8Steps;        // redraws while the cursor is held
};

// Four tasks share the state: every reader and writer holds this lock, so a
// countdown is never seen running with a half-written start or end.
std::recursive_mutex& Lock();
TimerState& State();
void ResetState();

} // namespace talarmtimer
