// Helpers of the key tests: the kernel once per process, the keypad FIFO
// stand-in, polling, the manual clock and semaphore checks.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kernel/l_mbox.h"
#include "ui/u_view.h"

namespace keystest {

// Input event types (the kernel header's key names clash with KEY_UP/KEY_DOWN).
constexpr U16 kEvKey = 1;
constexpr U16 kEvRel = 2;

// Kernel and data dictionary, once per process.
void InitKernelOnce();
// A temp device root with the keypad FIFO, set as TARROW_DEVROOT; the driver
// started on it. Returns the write end.
int KeypadWriter();
// Writes one native input event.
void WriteEvent(int fd, U16 type, U16 code, S32 value);
bool WaitUntil(const std::function<bool()>& pred, int boundMs = 5000);
// TRUE when the semaphore was signalled since the last check; clears it.
bool Signalled(SEMA s);
// Every message waiting in a mailbox, in order; the caller frees them.
std::vector<MsgHeader*> Drain(MBOX box);
// Takes back what T_KEYBOARD_vStart and its run-system step gave out: the
// published mailbox, the item subscriptions, and the mail waiting in it.
// Otherwise later tests' key registrations and item changes pile up there.
void ForgetKeyboardTask();
// The same for T_MENU_vStart (the menu's state itself is tmenu::ResetState's)
// and for the view task's start-up: a view left current there would show
// through every later drawing of the menu.
void ForgetMenuTask();
void ForgetViewTask();
// Registers a full-window layer with the view task, drawn by `draw` with `c`
// in its user word; waits for the answer on `reply`.
void RegisterLayer(LAYER_ID view, COLOR c, DRAW_FUNCTION* draw, SEMA reply);

struct ManualClock {
    ManualClock();
    ~ManualClock();
};

} // namespace keystest
