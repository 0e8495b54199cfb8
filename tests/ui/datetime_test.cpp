// Date and time screen: rows, fields, wrap-around, the save question and
// what reaches the clock setter.
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "keys_support.h"
#include "kernel/l_clock.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_golden.h"
#include "ui/u_datetime.h"
#include "ui/u_menu_icons.h"

namespace {

using keystest::Signalled;

enum K { UP, DOWN, RIGHT, LEFT, EXIT, MENU };

void Press(K k)
{
    MSG_KEY_CHANGE m{};
    m.header.Cmd = CMD_ID_KEY_CHANGE;
    m.state = KEY_DOWN;
    m.count = 1;
    m.key = KEY_CURSOR;
    switch (k) {
    case UP: m.cursor = CURSOR_NORTH; break;
    case DOWN: m.cursor = CURSOR_SOUTH; break;
    case RIGHT: m.cursor = CURSOR_EAST; break;
    case LEFT: m.cursor = CURSOR_WEST; break;
    case EXIT: m.key = KEY_EXIT; break;
    case MENU: m.key = KEY_MENU; break;
    }
    U_DATETIME_bHandleKeys(&m);
}

void Presses(const std::vector<K>& keys)
{
    for (K k : keys)
        Press(k);
}

class DateTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        keystest::InitKernelOnce();
        U_DATETIME_vDateTimeSetup();
        Signalled(SEMA_KEYCLICK_GOOD);
        Signalled(SEMA_KEYCLICK_BAD);
    }
    void TearDown() override
    {
        if (U_DATETIME_bIsOpen()) {
            // Discard through the question so the next test opens afresh.
            Press(EXIT);
            Press(LEFT);
        }
    }
};

TEST_F(DateTime, ExitRightAfterOpeningClosesWithoutClick)
{
    Press(EXIT);
    EXPECT_FALSE(U_DATETIME_bIsOpen());
    EXPECT_FALSE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(Signalled(SEMA_KEYCLICK_BAD));
}

TEST_F(DateTime, NavigationAndWrapAround)
{
    struct Case {
        const char* name;
        std::vector<K> keys;
        DATE_TIME_MENU_STATE state;
        DATE_TIME_VALUES values;
        bool lastGood;
    };
    const Case cases[] = {
        {"up in time row is refused", {UP}, EDIT_TIME, {0, 0, 0, 0, 0, 0}, false},
        {"down to save row", {DOWN, DOWN}, EDIT_SAVE, {0, 0, 0, 0, 0, 0}, true},
        {"down in save row is refused", {DOWN, DOWN, DOWN}, EDIT_SAVE, {0, 0, 0, 0, 0, 0}, false},
        {"up from save to time", {DOWN, DOWN, UP, UP}, EDIT_TIME, {0, 0, 0, 0, 0, 0}, true},
        {"seconds right goes to the date row", {RIGHT, RIGHT, RIGHT, RIGHT}, EDIT_DATE, {0, 0, 0, 0, 0, 0}, true},
        {"year right goes to save", {DOWN, RIGHT, RIGHT, RIGHT, RIGHT}, EDIT_SAVE, {0, 0, 0, 0, 0, 0}, true},
        {"left walks back to the row", {RIGHT, RIGHT, LEFT, LEFT}, EDIT_TIME, {0, 0, 0, 0, 0, 0}, true},
        {"left in a row is refused", {DOWN, LEFT}, EDIT_DATE, {0, 0, 0, 0, 0, 0}, false},
        {"hours wrap 0 down to 23", {RIGHT, DOWN}, EDIT_HOURS, {23, 0, 0, 0, 0, 0}, true},
        {"hours wrap 23 up to 0", {RIGHT, DOWN, UP}, EDIT_HOURS, {0, 0, 0, 0, 0, 0}, true},
        {"minutes wrap 0 down to 59", {RIGHT, RIGHT, DOWN}, EDIT_MINUTES, {0, 59, 0, 0, 0, 0}, true},
        {"seconds up", {RIGHT, RIGHT, RIGHT, UP, UP}, EDIT_SECONDS, {0, 0, 2, 0, 0, 0}, true},
        {"month up from blank is 1, then down wraps to 12", {DOWN, RIGHT, UP, DOWN}, EDIT_MONTH, {0, 0, 0, 12, 0, 0}, true},
        {"month 12 up wraps to 1", {DOWN, RIGHT, UP, DOWN, UP}, EDIT_MONTH, {0, 0, 0, 1, 0, 0}, true},
        {"day from blank down wraps to 31", {DOWN, RIGHT, RIGHT, DOWN}, EDIT_DAY, {0, 0, 0, 0, 31, 0}, true},
        {"year 0 down wraps to 38", {DOWN, RIGHT, RIGHT, RIGHT, DOWN}, EDIT_YEAR, {0, 0, 0, 0, 0, 38}, true},
        {"year 38 up wraps to 0", {DOWN, RIGHT, RIGHT, RIGHT, DOWN, UP}, EDIT_YEAR, {0, 0, 0, 0, 0, 0}, true},
        {"other keys are refused", {MENU}, EDIT_TIME, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (U_DATETIME_bIsOpen()) {
            Press(EXIT);
            Press(LEFT);
        }
        U_DATETIME_vDateTimeSetup();
        Presses(c.keys);
        EXPECT_TRUE(U_DATETIME_bIsOpen());
        EXPECT_EQ(U_DATETIME_GetCtrl().eMenuState, c.state);
        DATE_TIME_VALUES v = U_DATETIME_GetValues();
        EXPECT_EQ(v.u32Hours, c.values.u32Hours);
        EXPECT_EQ(v.u32Minutes, c.values.u32Minutes);
        EXPECT_EQ(v.u32Seconds, c.values.u32Seconds);
        EXPECT_EQ(v.u32Month, c.values.u32Month);
        EXPECT_EQ(v.u32Day, c.values.u32Day);
        EXPECT_EQ(v.u32Year, c.values.u32Year);
        Signalled(SEMA_KEYCLICK_GOOD);
        Signalled(SEMA_KEYCLICK_BAD);
        // Replay the last key alone to read its click.
        std::vector<K> head(c.keys.begin(), c.keys.end() - 1);
        Press(EXIT);
        Press(LEFT);
        U_DATETIME_vDateTimeSetup();
        Presses(head);
        Signalled(SEMA_KEYCLICK_GOOD);
        Signalled(SEMA_KEYCLICK_BAD);
        Press(c.keys.back());
        EXPECT_EQ(Signalled(SEMA_KEYCLICK_GOOD), c.lastGood);
        EXPECT_EQ(Signalled(SEMA_KEYCLICK_BAD), !c.lastGood);
    }
}

// Enters hh:mm:ss and month/day/20yy from a freshly opened screen, ending on
// the save row.
void Enter(U32 h, U32 mi, U32 s, U32 mo, U32 d, U32 y)
{
    const U32 vals[6] = {h, mi, s, mo, d, y};
    Press(RIGHT);
    for (int i = 0; i < 6; ++i) {
        for (U32 n = 0; n < vals[i]; ++n)
            Press(UP);
        if (i == 2)
            Press(RIGHT); // seconds -> date row
        Press(RIGHT);
    }
    ASSERT_EQ(U_DATETIME_GetCtrl().eMenuState, EDIT_SAVE);
}

TEST_F(DateTime, ChangedThenExitAsksAndRightSaves)
{
    // Feb 31st 2024 is taken and normalised by the conversion to March 2nd.
    Enter(12, 34, 56, 2, 31, 24);
    Press(EXIT);
    EXPECT_TRUE(U_DATETIME_GetCtrl().bConfirm);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    Press(EXIT); // in the save row with the question shown
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    Press(RIGHT);
    EXPECT_FALSE(U_DATETIME_bIsOpen());
    EXPECT_EQ(L_UTILS_u32RecordedSysDate(), 1709382896u); // 2024-03-02 12:34:56 UTC
}

TEST_F(DateTime, ChangedThenExitAndLeftDiscards)
{
    L_UTILS_nSetSysDateNow(1000000000u);
    Press(RIGHT);
    Press(RIGHT);
    Press(UP); // one minute
    Press(EXIT);
    ASSERT_TRUE(U_DATETIME_GetCtrl().bConfirm);
    Press(LEFT);
    EXPECT_FALSE(U_DATETIME_bIsOpen());
    EXPECT_FALSE(U_DATETIME_GetCtrl().bDateTimeChanged);
    EXPECT_EQ(L_UTILS_u32RecordedSysDate(), 1000000000u);
}

TEST_F(DateTime, SaveWithoutChangeIsRefused)
{
    Presses({DOWN, DOWN, RIGHT});
    EXPECT_TRUE(U_DATETIME_bIsOpen());
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
}

TEST_F(DateTime, ManualSettingWithinAnHourOfTheLastStillApplies)
{
    // 2030-01-01 00:00:00 first through the filtered setter, then a user
    // correction of one minute.
    L_UTILS_vSetSysDate(1893456000u);
    ASSERT_EQ(L_UTILS_u32RecordedSysDate(), 1893456000u);
    Enter(0, 1, 0, 1, 1, 30);
    Press(RIGHT);
    EXPECT_FALSE(U_DATETIME_bIsOpen());
    EXPECT_EQ(L_UTILS_u32RecordedSysDate(), 1893456060u);
}

// In a wide language the fields' digits and the colons between them are the
// wide texts of those characters: the hours field and the colon after it
// match the same characters drawn alone, pixel for pixel.
TEST_F(DateTime, DigitsAndColonsDrawnInAWideLanguage)
{
    G_TRUETYPE_bInit();
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH_UNICODE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_WSTRING_vSetUnicodeLanguage(TRUE);
    BITMAP* screen = G_BUFFERS_pCreateFullScreenBitmap();
    BITMAP* want = G_BUFFERS_pCreateFullScreenBitmap();
    auto clear = [](BITMAP* b) {
        for (S32 y = 0; y < 480; y++)
            for (S32 x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(b, x, y) = 0;
    };
    clear(screen);
    U_DATETIME_vDrawDateTimeMenu(screen, nullptr);
    const S32 x = 400, y = 265; // the hours field, 72 px wide, as the screen places it
    // The same characters alone on the screen's ground.
    const COLOR ground = *G_BITMAP_pcolLogical(screen, x + 66, y + 24);
    for (S32 py = 0; py < 480; py++)
        for (S32 px = 0; px < 800; px++)
            *G_BITMAP_pcolLogical(want, px, py) = ground;
    char ascii[8], wide[16];
    snprintf(ascii, sizeof ascii, "%02u", U_DATETIME_GetValues().u32Hours);
    U_WSTRING_vAscii2Unicode(wide, ascii, sizeof wide, TRUE);
    // Centred in the field, the colon in the 18 px before the next one.
    const S32 w = (S32)G_TRUETYPE_M_u32GetWidth(wide, arialuni_size38_font_def_ptr);
    POINT at{x + (72 - w) / 2, y + 6};
    G_STRING_vPut(want, gCOLOR_pcolColorTable[35], &at, arialuni_size38_font_def_ptr, (const BYTE*)wide);
    U_WSTRING_vAscii2Unicode(wide, ":", sizeof wide, TRUE);
    at = POINT{x + 72 + (18 - (S32)G_TRUETYPE_M_u32GetWidth(wide, arialuni_size38_font_def_ptr)) / 2, y + 6};
    G_STRING_vPut(want, gCOLOR_pcolColorTable[35], &at, arialuni_size38_font_def_ptr, (const BYTE*)wide);
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    S32 differ = 0, drawn = 0;
    for (S32 py = y + 4; py <= y + 43; py++)
        for (S32 px = x + 4; px <= x + 88; px++) {
            if (px >= x + 68 && px <= x + 73)
                continue; // the field's right border
            const COLOR got = *G_BITMAP_pcolLogical(screen, px, py), w = *G_BITMAP_pcolLogical(want, px, py);
            differ += got != w;
            drawn += w != ground;
        }
    G_BUFFERS_vFreeFullScreenBitmap(screen);
    G_BUFFERS_vFreeFullScreenBitmap(want);
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(differ, 0) << drawn;
}

// The screen as a boater sees it, with the minutes field and then the save
// row selected, and its save question with the confirm icon beside
// "Confirm": the digits inside their fields, the rows inside the window.
TEST_F(DateTime, ScreenAndItsSaveQuestion)
{
    G_TRUETYPE_bInit();
    H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    BITMAP* screen = G_BUFFERS_pCreateFullScreenBitmap();
    auto draw = [&] {
        for (S32 y = 0; y < 480; y++)
            for (S32 x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(screen, x, y) = 0x0010;
        U_DATETIME_vDrawDateTimeMenu(screen, nullptr);
    };
    Presses({RIGHT, DOWN, RIGHT, DOWN, DOWN});
    draw();
    tsupport::ExpectMatchesGolden(*screen, tsupport::GoldenPath(__FILE__, "datetime_fields"), "datetime_fields");
    Presses({LEFT, LEFT, DOWN, DOWN});
    ASSERT_EQ(U_DATETIME_GetCtrl().eMenuState, EDIT_SAVE);
    draw();
    tsupport::ExpectMatchesGolden(*screen, tsupport::GoldenPath(__FILE__, "datetime_save"), "datetime_save");
    Press(EXIT);
    ASSERT_TRUE(U_DATETIME_GetCtrl().bConfirm);
    draw();
    tsupport::ExpectMatchesGolden(*screen, tsupport::GoldenPath(__FILE__, "datetime_question"), "datetime_question");
    // The icon's own pixels where the question puts it.
    U_MENU_ICONS_vInit();
    BITMAP* alone = G_BUFFERS_pCreateFullScreenBitmap();
    for (S32 y = 0; y < 480; y++)
        for (S32 x = 0; x < 800; x++)
            *G_BITMAP_pcolLogical(alone, x, y) = *G_BITMAP_pcolLogical(screen, x, y);
    POINT at{280, (480 - 138) / 2 + 49}; // left in the question box, beside "Confirm"
    G_ICON_vPut(alone, &confirm_icon, &at);
    S32 differ = 0;
    for (S32 y = 0; y < 480; y++)
        for (S32 x = 0; x < 800; x++)
            differ += *G_BITMAP_pcolLogical(alone, x, y) != *G_BITMAP_pcolLogical(screen, x, y);
    EXPECT_EQ(differ, 0) << "the confirm icon is drawn where the question places it";
    G_BUFFERS_vFreeFullScreenBitmap(alone);
    G_BUFFERS_vFreeFullScreenBitmap(screen);
}

} // namespace
