/*
 * Turns the keypad driver's raw key states into per-key press, release and repeat events. Each
 * H_KEYBOARD_bProcessKeys scan reads the raw states into s_bState and feeds the plain keys and the
 * combined cursor through H_KEYBOARD_bCheck. That call updates the shared s_keyState table and
 * raises a key's changed flag on an edge or a timed repeat. H_KEYBOARD_bFetchKeyEvent then hands
 * these events out one per call. H_KEYBOARD_vSetupKey sets each key's repeat, acceleration and
 * cursor mode, and H_KEYBOARD_vInit takes the starting state before the driver opens.
 */
#include "platform/h_keyboard.h"

#include "kernel/l_clock.h"
#include "platform/dd_keyboard.h"

namespace {

H_KEY_STATE s_keyState[HKEY_NUM_KEYS];
BOOLEAN s_bState[DKEY_NUM_KEYS];
std::atomic<U32> s_keyType{3};

constexpr S32 kFirstRepeatMs = 500;
constexpr S32 kRepeatMs = 125;

TICKS Now()
{
    return (TICKS)L_CLOCK_qwGetTimeInTicks();
}

// The cursor's first repeat delay is 200 while the key type is 3 and 400 for any other type; every
// other repeating key waits 500.
S32 FirstCountDown(HKEY_ID key)
{
    if (key != HKEY_CURSOR)
        return kFirstRepeatMs;
    return s_keyType.load(std::memory_order_relaxed) == 3 ? 200 : 400;
}

struct CursorEntry {
    CURSOR_POSITION direction;
    U8 held;
};
// Indexed by the raw buttons as bits: up 1, down 2, left 4, right 8. Up with right is 9, giving
// CURSOR_NORTH_EAST with two held. Opposite pairs (3, 12) and three or more buttons give
// CURSOR_ILLEGAL, and 0 gives CURSOR_UP.
const CursorEntry kCursorTable[16] = {
    {CURSOR_UP, 0},         {CURSOR_NORTH, 1},      {CURSOR_SOUTH, 1},      {CURSOR_ILLEGAL, 0},
    {CURSOR_WEST, 1},       {CURSOR_NORTH_WEST, 2}, {CURSOR_SOUTH_WEST, 2}, {CURSOR_ILLEGAL, 0},
    {CURSOR_EAST, 1},       {CURSOR_NORTH_EAST, 2}, {CURSOR_SOUTH_EAST, 2}, {CURSOR_ILLEGAL, 0},
    {CURSOR_ILLEGAL, 0},    {CURSOR_ILLEGAL, 0},    {CURSOR_ILLEGAL, 0},    {CURSOR_ILLEGAL, 0},
};

} // namespace

BOOLEAN H_KEYBOARD_bCheck(HKEY_ID hKey, BOOLEAN bKeyState)
{
    if (hKey < 0 || hKey >= HKEY_NUM_KEYS)
        return FALSE;
    H_KEY_STATE& k = s_keyState[hKey];
    // A release reports only once, on the transition out of down. This includes the zeroed state a
    // key has before its first scan.
    if (!bKeyState) {
        if (k.state == KEY_UP)
            return FALSE;
        k.state = KEY_UP;
        k.changed = TRUE;
        return TRUE;
    }
    // The first down scan reports the press and starts the repeat timer; later down scans report
    // only when a repeat falls due.
    if (k.state != KEY_DOWN) {
        k.state = KEY_DOWN;
        k.changed = TRUE;
        // A key without repeat reports count 0.
        if (k.repeat) {
            k.count_down = FirstCountDown(hKey);
            k.acceleration_count = 1;
            k.elapsed = Now();
        }
        return TRUE;
    }
    if (!k.repeat)
        return FALSE;
    TICKS now = Now();
    // With count_down 500 and a scan 520 ticks after the last, count_down becomes -20, the repeat
    // fires, and it becomes 105 for the next period.
    k.count_down -= (S32)(now - k.elapsed);
    k.elapsed = now;
    if (k.count_down > 0)
        return FALSE;
    k.count_down += kRepeatMs; // the overshoot carries into the next period
    k.changed = TRUE;
    // Without acceleration the count stays at 1 for every repeat.
    if (k.accelerate)
        k.acceleration_count++;
    return TRUE;
}

BOOLEAN H_KEYBOARD_bProcessKeys(void)
{
    DD_KEYBOARD_vGetState(s_bState);
    struct {
        HKEY_ID key;
        DKEY raw;
    } const plain[] = {
        {HKEY_POWER, DKEY_POWER},     {HKEY_MENU, DKEY_MENU},       {HKEY_VIEW, DKEY_VIEW},
        {HKEY_EXIT, DKEY_EXIT},       {HKEY_ZOOM_IN, DKEY_ZOOM_IN}, {HKEY_ZOOM_OUT, DKEY_ZOOM_OUT},
        {HKEY_MARK, DKEY_MARK},       {HKEY_INFO, DKEY_INFO},       {HKEY_GOTO, DKEY_GOTO},
    };
    BOOLEAN any = FALSE;
    // The |= keeps every key checked, so no key's edge is missed when an earlier one already
    // reported.
    for (const auto& p : plain)
        any |= H_KEYBOARD_bCheck(p.key, s_bState[p.raw]);

    unsigned combo = (s_bState[DKEY_CURSOR_UP] ? 1u : 0u) | (s_bState[DKEY_CURSOR_DOWN] ? 2u : 0u) |
                     (s_bState[DKEY_CURSOR_LEFT] ? 4u : 0u) | (s_bState[DKEY_CURSOR_RIGHT] ? 8u : 0u);
    H_KEY_STATE& c = s_keyState[HKEY_CURSOR];
    CURSOR_POSITION dir = kCursorTable[combo].direction;
    // In four-way mode a two-button diagonal is treated as illegal rather than as a direction.
    if (c.c_mode == CURSOR_4 && kCursorTable[combo].held == 2)
        dir = CURSOR_ILLEGAL;
    // A change of direction is an event by itself, even while the cursor key stays down.
    if (dir != c.cursor) {
        c.cursor = dir;
        c.changed = TRUE;
        any = TRUE;
    }
    // The cursor counts as down while any of its four buttons is held, illegal combinations
    // included.
    any |= H_KEYBOARD_bCheck(HKEY_CURSOR, combo != 0);
    return any;
}

void H_KEYBOARD_vSetupKey(HKEY_ID key, BOOLEAN bRepeat, BOOLEAN bAccelerate, CURSOR_MODE cursor_mode)
{
    if (key < 0 || key >= HKEY_NUM_KEYS)
        return;
    H_KEY_STATE& k = s_keyState[key];
    k.c_mode = cursor_mode;
    k.accelerate = bAccelerate;
    k.repeat = bRepeat;
    k.changed = FALSE;
    // Setting up a key drops any event it has pending and restarts its repeat timing.
    if (bRepeat) {
        k.count_down = FirstCountDown(key);
        k.acceleration_count = 1;
        k.elapsed = Now();
    } else {
        k.count_down = 0;
        k.acceleration_count = 0;
        k.elapsed = 0;
    }
}

BOOLEAN H_KEYBOARD_bFetchKeyEvent(HKEY_ID* phKey, KEY_STATE* pState, U32* pu32RepeatCount, CURSOR_POSITION* pCursor)
{
    // Keys are scanned from the lowest number, so the power key is served first; each call returns
    // one event and clears its flag.
    for (S32 i = 0; i < HKEY_NUM_KEYS; ++i) {
        H_KEY_STATE& k = s_keyState[i];
        if (!k.changed)
            continue;
        k.changed = FALSE;
        if (phKey)
            *phKey = (HKEY_ID)i;
        if (pState)
            *pState = k.state;
        if (pu32RepeatCount)
            *pu32RepeatCount = k.acceleration_count;
        if (pCursor)
            *pCursor = k.cursor;
        return TRUE;
    }
    return FALSE;
}

BOOLEAN H_KEYBOARD_bIsDown(HKEY_ID hKey)
{
    return (hKey >= 0 && hKey < HKEY_NUM_KEYS && s_keyState[hKey].state == KEY_DOWN) ? TRUE : FALSE;
}

BOOLEAN H_KEYBOARD_bIsPowerPressed(void)
{
    // This reads the driver directly, apart from the scan and without touching s_bState.
    BOOLEAN raw[DKEY_NUM_KEYS];
    DD_KEYBOARD_vGetState(raw);
    return raw[DKEY_POWER];
}

BOOLEAN H_KEYBOARD_bSleepUntilChange(SEMA s)
{
    // Any key still down, the cursor included, keeps the scan running so its repeats and release
    // are seen.
    for (const H_KEY_STATE& k : s_keyState)
        if (k.state == KEY_DOWN)
            return FALSE;
    return DD_KEYBOARD_bWakeOnChange(s, s_bState);
}

void H_KEYBOARD_vStayAwake(void)
{
    DD_KEYBOARD_bWakeOnChange(0, nullptr);
}

void H_KEYBOARD_vSetCursorKeyMode(U32 mode)
{
    s_keyType.store(mode, std::memory_order_relaxed);
}

void H_KEYBOARD_vInit(void)
{
    for (S32 i = 0; i < HKEY_NUM_KEYS; ++i) {
        H_KEY_STATE& k = s_keyState[i];
        k = H_KEY_STATE{};
        k.cursor = CURSOR_UP;
        k.c_mode = (i == HKEY_CURSOR) ? CURSOR_4 : NOT_CURSOR_KEY;
    }
    // This first scan moves every key from the zeroed state to up or down.
    H_KEYBOARD_bProcessKeys();
    // Keys already held at start are thus marked down without an event; their later release still
    // reports.
    for (auto& k : s_keyState)
        k.changed = FALSE;
    // The reader opens the keypad only after the starting state is taken: a
    // press that reaches it as it opens is a press, not a key held at start.
    DD_KEYBOARD_vInit();
}
