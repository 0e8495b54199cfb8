// Reference pictures of every menu kind and control, drawn through the menu
// layers' callbacks and compared exactly with golden/menu_*.png.
// TARROW_UPDATE_GOLDEN=1 rewrites the references instead of comparing.
#include <gtest/gtest.h>
#include <png.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_unicode.h"
#include "core/u_wstring.h"
#include "graphics/g_color.h"
#include "graphics/g_buffers.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "keys_support.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_menu.h"
#include "ui/t_menu_internal.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_menu_draw.h"
#include "ui/u_menu_icons.h"
#include "support/t_support.h"

namespace {

// Test-only item ids; SetUp deletes and recreates them with fixed values before each test, and
// TearDown deletes them.
constexpr FOURCHARID FCID_XSLD = FOURCC("YSLD");
constexpr FOURCHARID FCID_XSEL = FOURCC("YSEL");
constexpr FOURCHARID FCID_XNUM = FOURCC("YNUM");
constexpr FOURCHARID FCID_XPRG = FOURCC("YPRG");

// Each list holds one range with a step of 1, then a zeroed entry: 0 to 100 for sliders and
// progress bars, and -50 to 200 for the numeric entry.
const MENU_LIMITS kPercent[] = {{U_NONE, 0.0f, 100.0f, 1.0f}, {U_NONE, 0, 0, 0}};
const MENU_LIMITS kSigned[] = {{U_NONE, -50.0f, 200.0f, 1.0f}, {U_NONE, 0, 0, 0}};
// Choices and values pair by index, so the stored value 2 set in SetUp selects the second choice,
// Custom.
const MENU_TEXT kChoices[] = {&Angler, &Custom, &Hidden};
const U32 kChoiceValues[] = {1, 2, 7};
BOOLEAN s_checked = TRUE;
BOOLEAN GetCheck(U32) { return s_checked; }
// The new state is both stored and returned, so each call flips the check box; SetUp puts it back
// to TRUE.
BOOLEAN SetCheck(U32) { return s_checked = !s_checked; }
void Nothing() {}

std::string ReferencePath(const std::string& name)
{
    // The reference path is built next to the test's source file, for example
    // <dir>/golden/menu_main_tabs.png.
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

class MenuDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        keystest::InitKernelOnce();
        // The font engine is started once for the whole suite, after the kernel.
        G_TRUETYPE_bInit();
    }
    void SetUp() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        // The character map is saved so that TearDown can restore it after a language such as
        // Russian switches sets.
        fontSet = G_TRUETYPE_nGetCharmap();
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        // The language entry is recreated with value 0 before the menu starts, so each test begins
        // in the same language.
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, 0, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        tmenu::ResetState();
        // Mail left in the menu mailbox by an earlier test is dropped before the task starts.
        keystest::Drain(M_MENU);
        StartMenuTask();
        for (FOURCHARID id : {FCID_XSLD, FCID_XSEL, FCID_XNUM, FCID_XPRG})
            H_DATABASE_vDeleteEntry(id);
        H_DATABASE_bUpdateEverythingFloat(FCID_XSLD, 40.0f, P_DEFAULT_SETTING, D_FLOAT, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_XSEL, 2, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingS32(FCID_XNUM, 25, P_DEFAULT_SETTING, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingFloat(FCID_XPRG, 75.0f, P_DEFAULT_SETTING, D_FLOAT, nullptr, DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingU32(FCID_CUSR, 3, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        s_checked = TRUE;
        // Each test gets its own full-screen bitmap, which TearDown frees.
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
    }
    // These hooks are virtual so that MenuScenario can run the menu on its own task; here, the
    // task's start and its mail both run on the test thread.
    virtual void StartMenuTask() { T_MENU_vStart(); }
    virtual void StopMenuTask() { Pump(); }
    void TearDown() override
    {
        // The menu is stopped before its state is reset and its subscriptions are dropped, so no
        // message is handled against a half-cleared menu.
        StopMenuTask();
        tmenu::ResetState();
        keystest::ForgetMenuTask();
        for (FOURCHARID id : {FCID_XSLD, FCID_XSEL, FCID_XNUM, FCID_XPRG, FCID_CUSR})
            H_DATABASE_vDeleteEntry(id);
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        G_TRUETYPE_vSelectFontSet(fontSet); // Russian picks the other set
        // This also switches off the manual clock on paths where the member's destructor has not
        // run yet.
        L_CLOCK_UseManualClock(FALSE);
    }
    static void Pump()
    {
        // Drain takes a snapshot, so any mail that handling sends back to M_MENU waits for the
        // next Pump.
        for (MsgHeader* m : keystest::Drain(M_MENU))
            T_MENU_vHandleMessage(m);
    }
    // The message goes straight to the handler and skips the mailbox, so a key takes effect before
    // the function returns.
    static void Key(U32 key, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP, U32 count = 1)
    {
        auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        memset((void*)k, 0, sizeof *k);
        k->header.Cmd = CMD_ID_KEY_CHANGE;
        k->key = key;
        k->state = state;
        k->cursor = cursor;
        k->count = count;
        T_MENU_vHandleMessage(&k->header.msghdr);
    }
    static void Press(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
    {
        // A press is a down followed by an up with the same cursor direction.
        Key(key, KEY_DOWN, cursor);
        Key(key, KEY_UP, cursor);
    }
    // A dark blue screen with every menu layer drawn over it in layer order.
    void Draw(bool confirm = false)
    {
        COLOR bg = 0x0010;
        // The fill covers the whole 800 by 480 screen, so nothing drawn by an earlier call
        // remains.
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(bmp, x, y) = bg;
        // Layers later in this list are drawn over earlier ones, and the confirmation goes on top
        // when asked for.
        T_MENU_vDrawHotMenuLayer(bmp, nullptr);
        T_MENU_vDrawMainMenuLayer(bmp, nullptr);
        T_MENU_vDrawSubMenuLayer(bmp, nullptr);
        T_MENU_vDrawQuickMenuLayer(bmp, nullptr);
        if (confirm)
            T_MENU_vDrawConfirmMenuLayer(bmp, nullptr);
    }
    COLOR At(int x, int y) const { return *G_BITMAP_pcolLogical(bmp, x, y); }
    std::vector<png_byte> Rgb() const
    {
        std::vector<png_byte> out;
        // Rows run from y 479 down to 0, so the bitmap's highest row becomes the first row of the
        // PNG.
        for (int y = 479; y >= 0; y--)
            for (int x = 0; x < 800; x++) {
                COLOR v = At(x, y);
                // Each 16-bit pixel splits into 5, 6 and 5 bits, and every channel is widened to 8
                // bits by repeating its top bits: red 31 becomes 248 | 7 = 255.
                unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                out.push_back((png_byte)((r << 3) | (r >> 2)));
                out.push_back((png_byte)((g << 2) | (g >> 4)));
                out.push_back((png_byte)((b << 3) | (b >> 2)));
            }
        return out;
    }
    void Write(const std::string& path) const
    {
        std::vector<png_byte> rgb = Rgb();
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = 800;
        img.height = 480;
        img.format = PNG_FORMAT_RGB;
        // A row stride of 0 leaves libpng to work it out from the width and the RGB format.
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
    }
    void ExpectMatchesReference(const std::string& name) const
    {
        // When the variable is set, every compared picture is also written to that folder for
        // inspection.
        if (const char* dump = getenv("TARROW_TEST_SHOTS"))
            Write(std::string(dump) + "/" + name + ".png");
        std::string path = ReferencePath(name);
        // In update mode the reference is rewritten and nothing is compared, so the test cannot
        // fail on a picture.
        if (getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
            Write(path);
            return;
        }
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
        img.format = PNG_FORMAT_RGB;
        // The buffer is sized from the reference's own header, and the size checks below make it
        // equal to the 800 * 480 * 3 bytes of Rgb.
        std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
        ASSERT_EQ(img.width, 800u);
        ASSERT_EQ(img.height, 480u);
        std::vector<png_byte> got = Rgb();
        size_t diff = 0;
        for (size_t i = 0; i < want.size(); i++)
            diff += want[i] != got[i];
        EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
    }
    // The Setup tab with one item of each editing control, plus two tabs
    // before and one after it.
    static void RegisterSetupTab(bool pump = true)
    {
        U_MENU_ICONS_vInit();
        // The tab priorities are 1, 3, the Setup priority and 10, and they fix the tabs' order;
        // the Setup items get priorities 1 to 5, so the rows are slider, selector, numeric,
        // progress bar and action.
        U_MENU_bRegisterTab(&::Views, (TAB_PRIORITY)1, &ViewTab_icon, M_BASIC);
        U_MENU_bRegisterTab(&::Alarms, (TAB_PRIORITY)3, &Alarm_icon, M_BASIC);
        U_MENU_bRegisterTab(&::Setup, SETUP_TAB_PRIORITY, &Setup_icon, M_BASIC);
        U_MENU_bRegisterTab(&::Accessories, (TAB_PRIORITY)10, &acc_icon, M_BASIC);
        U_MENU_bRegisterMainSliderMenu(&Max_Depth, &::Setup, MENU_PRIORITY_1, FCID_XSLD, kPercent, nullptr, nullptr,
                                       &Percent, M_BASIC);
        U_MENU_bRegisterMainSelectorMenu(&User_Mode, &::Setup, MENU_PRIORITY_2, FCID_XSEL, 3, kChoices,
                                         kChoiceValues, M_BASIC);
        U_MENU_bRegisterMainNumEntryMenu(&Local_Time_Zone, &::Setup, MENU_PRIORITY_3, FCID_XNUM, kSigned, nullptr,
                                         nullptr, nullptr, M_BASIC);
        U_MENU_bRegisterMainProgBarMenu(&Zoom_Level, &::Setup, MENU_PRIORITY_4, FCID_XPRG, kPercent, nullptr,
                                        nullptr, nullptr, M_BASIC);
        U_MENU_bRegisterMainActionMenu(&Restore_Defaults, &::Setup, MENU_PRIORITY_5, Nothing, TRUE, M_BASIC);
        // With pump false, the registrations stay in the mailbox, for a menu task running on its
        // own thread or for a caller that adds more items first.
        if (pump)
            Pump();
    }
    // Opens the main menu (no express menu) and moves down to row `row`.
    void OpenMainAt(int row)
    {
        Press(KEY_MENU);
        // The first move south takes the focus from the tabs to the first item, and each further
        // move goes one row down.
        Press(KEY_CURSOR, CURSOR_SOUTH);
        for (int i = 0; i < row; i++)
            Press(KEY_CURSOR, CURSOR_SOUTH);
        // The manual clock moves on 600 ms before anything is drawn.
        L_CLOCK_Advance(600);
    }
    BITMAP* bmp = nullptr;
    int fontSet = 0;
    // The clock is a member, so the manual clock is already on during SetUp and switches off when
    // the fixture is destroyed.
    keystest::ManualClock clock;
};

TEST_F(MenuDraw, MainMenuTabsFocused)
{
    RegisterSetupTab();
    Press(KEY_MENU);
    ASSERT_EQ(T_MENU_eActiveMenu(), MAIN_MENU);
    Draw();
    ExpectMatchesReference("menu_main_tabs");
}

// A tab whose title is long keeps it inside its frame; a tab without items
// says so.
TEST_F(MenuDraw, MainMenuOnALongTabWithoutItems)
{
    RegisterSetupTab();
    Press(KEY_MENU);
    L_CLOCK_Advance(600);
    Press(KEY_CURSOR, CURSOR_EAST);
    // The tab is checked by its priority: 10 is the one given to Accessories, which has no items.
    ASSERT_EQ(tmenu::s_menu.activeTab, 10);
    Draw();
    ExpectMatchesReference("menu_main_long_tab");
}

TEST_F(MenuDraw, MainMenuControls)
{
    RegisterSetupTab();
    const char* names[] = {"menu_ctl_slider", "menu_ctl_selector", "menu_ctl_numeric"};
    for (int row = 0; row < 3; row++) {
        // Rows 0, 1 and 2 are the slider, selector and numeric items, matched by index to the
        // names above.
        OpenMainAt(row);
        ASSERT_EQ(T_MENU_s32ActiveIndex(), row);
        Draw();
        ExpectMatchesReference(names[row]);
        // Two exits are needed to close the menu from an item, as the assertion below confirms.
        Press(KEY_EXIT);
        Press(KEY_EXIT);
        ASSERT_EQ(T_MENU_eActiveMenu(), NO_MENU);
        L_CLOCK_Advance(600);
        // After the clock moves on, the expired exit timer runs by hand so the menu has fully
        // closed before the next row is opened.
        T_MENU_vExitTimerExpired();
    }
}

// The five-zone combo box on the menu's ground in four set-ups: arrows in
// the side cells (the left one held) and up and down marks round a centre
// icon; a value with its unit; a disabled box; up and down texts without a
// title, so without the lines that frame the centre.
void ComboBoxes(BITMAP* bmp, U32 lastKey)
{
    // Only these two cases get lastKey and are drawn active: the icon box and the value box.
    U_MENU_ICONS_vInit();
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 800; x++)
            *G_BITMAP_pcolLogical(bmp, x, y) = gCOLOR_pcolColorTable[237];
    const COMBO_BOX_ACTION left{&Cvl_Tavro_Action_Arrow_Left, &arrow_left_highlight_icon, &Left, nullptr, nullptr, TRUE};
    const COMBO_BOX_ACTION right{&Cvl_Tavro_Action_Arrow, &arrow_right_highlight_icon, &Right, nullptr, nullptr, TRUE};
    const COMBO_BOX_ACTION leftText{nullptr, nullptr, &Left, nullptr, nullptr, FALSE};
    const COMBO_BOX_ACTION rightText{nullptr, nullptr, &Right, nullptr, nullptr, FALSE};
    M_COMBO_BOX_PARAMETERS icons{};
    icons.pTitle = &Zoom;
    icons.left = left;
    icons.right = right;
    icons.top = {&Cvl_Tavro_Footer_Up, nullptr, nullptr, nullptr, nullptr, FALSE};
    icons.lower = {&Cvl_Tavro_Footer_Down, nullptr, nullptr, nullptr, nullptr, FALSE};
    icons.pIcon = &Setup_icon;
    M_COMBO_BOX_PARAMETERS value{};
    value.pTitle = &Depth;
    value.left = leftText;
    value.right = rightText;
    value.bDisplayNumeric = TRUE;
    value.eUnitType = U_FEET;
    // The disabled box is a copy of the value box with another title and no number, drawn inactive
    // with key 0 and the last flag TRUE.
    M_COMBO_BOX_PARAMETERS disabled = value;
    disabled.pTitle = &Max_Depth;
    disabled.bDisplayNumeric = FALSE;
    M_COMBO_BOX_PARAMETERS upDown{};
    upDown.top = {&Cvl_Tavro_Footer_Up, nullptr, &Up, nullptr, nullptr, FALSE};
    upDown.lower = {&Cvl_Tavro_Footer_Down, nullptr, &Down, nullptr, nullptr, FALSE};
    DB_DATA_TYPE depth{};
    depth.fVal = 8.5f;
    // All four boxes are 300 by 180 and show the same 8.5 value, which only the box with the
    // numeric flag displays.
    U_MENU_vDrawControlComboBox(bmp, {50, 260}, depth, &icons, DF_FLOAT, 300, 180, TRUE, lastKey, FALSE);
    U_MENU_vDrawControlComboBox(bmp, {450, 260}, depth, &value, DF_FLOAT, 300, 180, TRUE, lastKey, FALSE);
    U_MENU_vDrawControlComboBox(bmp, {50, 40}, depth, &disabled, DF_FLOAT, 300, 180, FALSE, 0, TRUE);
    U_MENU_vDrawControlComboBox(bmp, {450, 40}, depth, &upDown, DF_FLOAT, 300, 180, FALSE, 0, FALSE);
}

TEST_F(MenuDraw, ComboBoxZones)
{
    ComboBoxes(bmp, CURSOR_WEST);
    ExpectMatchesReference("menu_ctl_combo");
}

// A cell shows its active icon only while the box is active, the cell acts
// continuously and the last key is its own: west, east, zoom in (top), zoom
// out (lower).
TEST_F(MenuDraw, ComboBoxCellShowsItsActiveIconOnlyWhileItsKeyIsHeld)
{
    // Only the first case is held: it is the only one that is active, continuous and keyed to the
    // left cell's own direction, west.
    struct Case {
        BOOLEAN active, continuous;
        U32 key;
        bool held;
    } const cases[] = {
        {TRUE, TRUE, CURSOR_WEST, true}, {FALSE, TRUE, CURSOR_WEST, false}, {TRUE, FALSE, CURSOR_WEST, false},
        {TRUE, TRUE, CURSOR_EAST, false}, {TRUE, TRUE, KEY_ZOOM_IN, false},
    };
    U_MENU_ICONS_vInit();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.active << c.continuous << " key " << c.key);
        M_COMBO_BOX_PARAMETERS box{};
        box.left = {&Cvl_Tavro_Action_Arrow_Left, &arrow_left_highlight_icon, nullptr, nullptr, nullptr,
                    c.continuous};
        // The screen is cleared first, then the box is drawn and its picture kept, then the screen
        // is cleared again for the expected drawing.
        Draw();
        U_MENU_vDrawControlComboBox(bmp, {100, 100}, DB_DATA_TYPE{}, &box, DF_FLOAT, 300, 180, c.active, c.key,
                                    FALSE);
        const std::vector<png_byte> got = Rgb();
        Draw();
        const ICON* shown = c.held ? &arrow_left_highlight_icon : &Cvl_Tavro_Action_Arrow_Left;
        // The box sits at (100, 100) and is 300 by 180, so its centre is (250, 190); the arrow is
        // placed 5 pixels inside the left edge and centred on y 190.
        POINT at{105, (PIXEL)(190 - (S32)G_ICON_u32GetHeight(shown) / 2)};
        G_ICON_vPut(bmp, shown, &at);
        const S32 cx = 250;
        // The two lines that frame the centre are expected at x 205 and 295, running from y 128 to
        // 252 in table colour 236.
        for (S32 x : {cx - 45, cx + 45}) {
            POINT a{(PIXEL)x, 190 - 62}, e{(PIXEL)x, 190 + 62};
            G_LINE_vDraw(bmp, gCOLOR_pcolColorTable[236], &a, &e);
        }
        // The box with no title or icons must match this hand-made drawing pixel for pixel.
        EXPECT_TRUE(got == Rgb());
    }
}

TEST_F(MenuDraw, ConfirmationOverTheMenu)
{
    RegisterSetupTab();
    // Row 4 is the Restore Defaults action, registered with its confirm flag TRUE, so going east
    // asks before acting.
    OpenMainAt(4);
    Press(KEY_CURSOR, CURSOR_EAST);
    Draw(true);
    ExpectMatchesReference("menu_confirm");
}

// An action list's choice asks with the choice and the item's title; the
// English picture is the one the unit always drew, the German one reads as
// a German sentence (the references follow the translations, as above).
TEST_F(MenuDraw, ActionListConfirmationInEnglishAndGerman)
{
    static const MENU_TEXT choices[] = {&Save, &Clear, &Appearance};
    static const pFun actions[] = {Nothing, Nothing, Nothing};
    // The third choice has no confirmation, so only the first two ask.
    static const BOOLEAN confirm[] = {TRUE, TRUE, FALSE};
    const struct {
        U32 lang;
        const char* name;
    } cases[] = {{LANGUAGE_ENGLISH, "menu_confirm_list"}, {LANGUAGE_GERMAN, "menu_confirm_list_de"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        H_DATABASE_bUpdateValueU32(FCID_SLNG, c.lang, P_NORMAL);
        Pump();
        // The tab and the extra list item go into the mailbox together and are handled by the
        // single Pump below; the list is the sixth item, row 5.
        RegisterSetupTab(false);
        U_MENU_bRegisterMainActionListMenu(&Current_Track, &::Setup, MENU_PRIORITY_6, choices, actions, 3, M_BASIC,
                                           0, confirm);
        Pump();
        OpenMainAt(5);
        Press(KEY_CURSOR, CURSOR_EAST);
        Press(KEY_CURSOR, CURSOR_EAST);
        // The second press east reaches a choice whose flag asks for confirmation, and this checks
        // that the question is open.
        ASSERT_TRUE(tmenu::s_menu.bConfirmActive);
        Draw(true);
        ExpectMatchesReference(c.name);
        // The menu restarts for each language, so the next case does not see this one's items or
        // open question.
        StopMenuTask();
        tmenu::ResetState();
        keystest::Drain(M_MENU);
        StartMenuTask();
    }
}

std::string Wide(const std::u16string& s)
{
    std::string out;
    // Each UTF-16 unit becomes two bytes, high byte first: 'A' (0x0041) gives 0x00 then 0x41. The
    // string keeps any zero bytes, so its length is always twice the unit count.
    for (char16_t u : s) {
        out += (char)(u >> 8);
        out += (char)(u & 0xFF);
    }
    return out;
}

// The question's words: a pair with a sentence of its own takes it, any other
// pair fills the template in the language's order, an action its title; all
// cut to the buffer, 8-bit or wide.
TEST_F(MenuDraw, ConfirmationTextOfEachKindOfItem)
{
    static const MENU_TEXT choices[] = {&Save, &Delete};
    const struct {
        U32 lang;
        MENU_CONTROL control;
        MENU_TEXT title;
        U32 choice;
        U32 size;
        std::string want;
    } cases[] = {
        {LANGUAGE_ENGLISH, M_ACTION_LIST, &Current_Track, 0, 200, "Save Current Track"},
        {LANGUAGE_ENGLISH, M_ACTION_LIST, &Route2, 1, 200, "Delete Route"},
        {LANGUAGE_ENGLISH, M_ACTION_LIST, &Max_Depth, 0, 200, "Save Max Depth"},
        {LANGUAGE_ENGLISH, M_ACTION_LIST, &Max_Depth, 0, 8, "Save Ma"},
        {LANGUAGE_ENGLISH, M_ACTION, &Restore_Defaults, 0, 200, "Restore Defaults"},
        {LANGUAGE_GERMAN, M_ACTION_LIST, &Current_Track, 0, 200, "Aktuellen Track speichern"},
        {LANGUAGE_GERMAN, M_ACTION_LIST, &Cursor_Waypoint, 1, 200, "Wegpunkt l\xF6schen"},
        {LANGUAGE_GERMAN, M_ACTION_LIST, &Max_Depth, 0, 200, "Max. Tiefe: Speichern"},
        {LANGUAGE_JAPANESE, M_ACTION_LIST, &Last_Route, 1, 200, Wide(u"ルートを削除")},
        {LANGUAGE_JAPANESE, M_ACTION_LIST, &Max_Depth, 0, 200, Wide(u"最大水深: 保存")},
        {LANGUAGE_JAPANESE, M_ACTION_LIST, &Max_Depth, 0, 8, Wide(u"最大水")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        H_DATABASE_bUpdateValueU32(FCID_SLNG, c.lang, P_NORMAL);
        Pump();
        const bool wide = c.lang == LANGUAGE_JAPANESE;
        // Japanese is the only case here expected to switch the strings to wide text, and that
        // decides how the result's length is measured.
        ASSERT_EQ(U_WSTRING_bIsUnicodeLanguage(), wide ? TRUE : FALSE);
        MENU_ITEM it{};
        it.pMenuTitle = c.title;
        it.control = c.control;
        it.value = DB_DATA_U32(c.choice);
        if (c.control == M_ACTION_LIST) {
            it.parameters.actionList.pActionListChoices = choices;
            // Both action-list cases share two choices, so choice 0 is Save and choice 1 is
            // Delete.
            it.parameters.actionList.numberChoices = 2;
        }
        char text[201]; // one byte past the largest buffer a case gives
        // The fill byte marks the buffer, and the check after the call finds any write at index
        // size, one past the end the call was given.
        memset(text, 0x55, sizeof text);
        tmenu::ConfirmText(&it, text, c.size);
        // Wide text is measured with the wide length function, which counts bytes, so it compares
        // directly with the Wide() results.
        const size_t n = wide ? U_WSTRING_u32w_strlen(text, TRUE) : strlen(text); // bytes
        EXPECT_EQ(std::string(text, n), c.want);
        EXPECT_EQ(text[c.size], 0x55) << "written past the buffer";
    }
}

TEST_F(MenuDraw, LanguageChangeShowsAtTheNextRedraw)
{
    H_DATABASE_bUpdateEverythingU32(FCID_SLNS, 1, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    RegisterSetupTab();
    OpenMainAt(1);
    Draw();
    // The English picture is kept so that the switch back can be compared with it exactly.
    std::vector<png_byte> english = Rgb();
    // Traditional Chinese: the texts and widths change with the next frame,
    // drawn with the CJK face.
    H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_CHINESE_TRADITIONAL, P_NORMAL);
    Pump();
    EXPECT_TRUE(U_WSTRING_bIsUnicodeLanguage());
    EXPECT_EQ(T_MENU_eActiveMenu(), MAIN_MENU);
    Draw();
    // This check fails if the new language did not reach the next frame at all, even when the
    // reference has been rewritten.
    EXPECT_NE(Rgb(), english);
    ExpectMatchesReference("menu_cjk");
    // And back: the same picture as before.
    H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL);
    Pump();
    EXPECT_FALSE(U_WSTRING_bIsUnicodeLanguage());
    Draw();
    // Switching back must give the first picture byte for byte, so nothing of the Chinese frame
    // remains.
    EXPECT_TRUE(Rgb() == english);
    H_DATABASE_vDeleteEntry(FCID_SLNS);
}

// The main menu on its Setup tab in the languages the README run starts in.
// The references follow the translations: TARROW_UPDATE_GOLDEN=1 with
// --gtest_filter=MenuDraw.MainMenuInGermanRussianJapanese rewrites them.
TEST_F(MenuDraw, MainMenuInGermanRussianJapanese)
{
    const struct {
        U32 lang;
        const char* name;
    } cases[] = {{LANGUAGE_GERMAN, "menu_main_de"}, {LANGUAGE_RUSSIAN, "menu_main_ru"},
                 {LANGUAGE_JAPANESE, "menu_main_ja"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        H_DATABASE_bUpdateValueU32(FCID_SLNG, c.lang, P_NORMAL);
        // The language is set and its change handled before the items are registered, so the menu
        // starts in that language.
        Pump();
        RegisterSetupTab();
        OpenMainAt(1);
        Draw();
        ExpectMatchesReference(c.name);
        // The menu restarts for each language, so the next case registers the tab into an empty
        // menu.
        StopMenuTask();
        tmenu::ResetState();
        keystest::Drain(M_MENU);
        StartMenuTask();
    }
}

// The language chosen with the menu's own Language item: at the next frame
// the menu and a note open over it read as they would had the unit started
// in that language, pixel for pixel.
TEST_F(MenuDraw, LanguageItemRedrawsTheMenuAndAnOpenNote)
{
    static const MENU_TEXT names[] = {&English, &Danish, &Dutch};
    static const U32 values[] = {LANGUAGE_ENGLISH, LANGUAGE_DANISH, LANGUAGE_DUTCH};
    auto open = [&](U32 lang) {
        RegisterSetupTab(false);
        // The item edits the language entry itself, so moving its selector changes the unit's
        // language.
        U_MENU_bRegisterMainSelectorMenu(&Language, &::Setup, MENU_SET_LANGUAGE, FCID_SLNG, 3, names, values,
                                         M_BASIC);
        Pump();
        // The note's text is taken from the yes text of the language passed in, so each opening
        // shows it in the matching language.
        T_MESSAGEBOX_vSetupInfoMessage(Yes[lang], 0);
        Press(KEY_MENU);
        Press(KEY_CURSOR, CURSOR_SOUTH);
        auto on = [] {
            const MENU_ITEM* it = T_MENU_pActiveItem(T_MENU_s32ActiveIndex());
            return it != nullptr && it->pMenuTitle == &Language;
        };
        // This looks for the Language row for up to eight more moves, and the assertion below
        // fails if it is not reached.
        for (int i = 0; i < 8 && !on(); i++)
            Press(KEY_CURSOR, CURSOR_SOUTH);
        L_CLOCK_Advance(600);
        ASSERT_TRUE(on());
    };
    auto draw = [&] {
        Draw();
        WINDOW_SPECIFICATION w = {};
        T_MESSAGEBOX_vDrawMessageBoxLayer(bmp, &w);
        return Rgb();
    };
    tmessagebox::ResetState();
    open(LANGUAGE_ENGLISH);
    const std::vector<png_byte> english = draw();
    // Going east moves the selector from English, the first value, to Danish, the second; the Pump
    // that follows handles the language change.
    Press(KEY_CURSOR, CURSOR_EAST);
    Pump();
    ASSERT_EQ(nCurrentLanguage(), (unsigned)LANGUAGE_DANISH);
    const std::vector<png_byte> switched = draw();

    StopMenuTask();
    tmenu::ResetState();
    tmessagebox::ResetState();
    keystest::Drain(M_MENU);
    StartMenuTask();
    // The language entry stays Danish through the restart, so this opening draws the menu and note
    // as a unit that started in Danish.
    open(LANGUAGE_DANISH);
    const std::vector<png_byte> fresh = draw();
    EXPECT_TRUE(english != fresh) << "the two languages must look different for the test to tell";
    EXPECT_TRUE(switched == fresh) << "a text of the menu or the note kept its old language";
    tmessagebox::ResetState();
}

TEST_F(MenuDraw, CharacterVariantFollowsTheNewLanguage)
{
    // The same entry is set before the language changes, in the same way as the test of the
    // language change above.
    H_DATABASE_bUpdateEverythingU32(FCID_SLNS, 1, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    struct Step {
        U32 lang;
        int charmap;
    } steps[] = {{LANGUAGE_BULGARIAN, 1},
                 {LANGUAGE_CHINESE_TRADITIONAL, 1},
                 {LANGUAGE_ENGLISH, 0},
                 {LANGUAGE_CHINESE_TRADITIONAL, 0},
                 {LANGUAGE_BULGARIAN, 1}};
    for (const Step& st : steps) {
        H_DATABASE_bUpdateValueU32(FCID_SLNG, st.lang, P_NORMAL);
        Pump();
        // The character map is checked only for 8-bit languages, so the value given for a Chinese
        // step is never compared.
        if (!U_WSTRING_bIsUnicodeLanguage()) {
            EXPECT_EQ(G_TRUETYPE_nGetCharmap(), st.charmap) << "language " << st.lang;
        }
    }
    // The test ends in English and removes its entry, so later tests are not left in another
    // language.
    H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL);
    Pump();
    H_DATABASE_vDeleteEntry(FCID_SLNS);
}

// The language list of the set-up menus: every language's own name.
const MENU_TEXT kLanguageNames[] = {
    &English, &Bulgarian, &Croatian, &Czech,      &Danish,    &Dutch,  &Estonian, &Finnish,
    &French,  &German,    &Greek,    &Hungarian,  &Italian,   &Latvian, &Lithuanian, &Norwegian,
    &Polish,  &Portuguese, &Russian, &Spanish,    &Swedish,   &Turkish,
};

// The pixels of a selector showing choice k, drawn into a cleared screen.
std::vector<COLOR> SelectorPixels(BITMAP* bmp, U8 k)
{
    // All 22 values are zero, and the selector is told which row to show only through k.
    static const U32 values[22] = {};
    M_SELECTION_BOX_PARAMETERS p{};
    p.pSelectionList = kLanguageNames;
    p.pSelectionValueArray = values;
    p.numberSelections = 22;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 800; x++)
            *G_BITMAP_pcolLogical(bmp, x, y) = 0;
    // The selector is drawn at (200, 200) with width 400 and height 20; only the window x 150 to
    // 649 by y 190 to 239 is sampled, which is 500 * 50 = 25000 pixels.
    U_MENU_vDrawControlSelectionBox(bmp, {200, 200}, k, &p, 400, 20, 0);
    std::vector<COLOR> px;
    for (int y = 190; y < 240; y++)
        for (int x = 150; x < 650; x++)
            px.push_back(*G_BITMAP_pcolLogical(bmp, x, y));
    return px;
}

// Each name is drawn through the variant it is stored in, so it looks the
// same whichever variant the current language reads its own texts through.
TEST_F(MenuDraw, LanguageNamesLookTheSameInEveryLanguage)
{
    const U32 others[] = {LANGUAGE_BULGARIAN, LANGUAGE_CZECH, LANGUAGE_RUSSIAN};
    for (U8 k = 0; k < 22; k++) {
        // English is set again for each name, so the reference pixels are always drawn in the same
        // language.
        H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL);
        Pump();
        const std::vector<COLOR> english = SelectorPixels(bmp, k);
        for (U32 lang : others) {
            SCOPED_TRACE(::testing::Message() << "name " << (int)k << " in language " << lang);
            H_DATABASE_bUpdateValueU32(FCID_SLNG, lang, P_NORMAL);
            Pump();
            EXPECT_TRUE(SelectorPixels(bmp, k) == english);
        }
    }
    H_DATABASE_bUpdateValueU32(FCID_SLNG, LANGUAGE_ENGLISH, P_NORMAL);
    Pump();
}

// Each name is stored as its own spelling in the variant it is drawn
// through, in every 8-bit slot; Czech keeps its caron.
TEST(LanguageNames, EachNameIsItsOwnSpellingInItsVariant)
{
    const struct {
        MENU_TEXT name;
        std::u16string text;
    } cases[] = {
        {&Czech, u"\u010Ce\u0161tina"},
        {&Bulgarian, u"\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438"},
        {&Russian, u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
        {&Croatian, u"Hrvatski"},
        {&Greek, u"E\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
        {&Turkish, u"T\u00FCrk\u00E7e"},
        {&Lithuanian, u"Lietuvi\u0173"},
    };
    for (const auto& c : cases) {
        // The trace falls back to an empty text when the name has no Unicode slot.
        SCOPED_TRACE((*c.name)[LANGUAGE_ENGLISH_UNICODE] != nullptr ? (*c.name)[0] : "");
        const int set = U_LANGUAGE_nNameFontSet(c.name);
        ASSERT_GE(set, 0);
        // A language whose texts are in that variant.
        const U32 writer = set == FONT_SET_2 ? LANGUAGE_CROATIAN : LANGUAGE_ENGLISH;
        std::u16string text = c.text;
        char want[64];
        U_UNICODE_vToCvl(want, reinterpret_cast<const UCHAR16*>(text.c_str()), sizeof want, writer);
        // All 22 8-bit slots must hold the same spelling, whichever language reads the name.
        for (U32 slot = 0; slot < 22; slot++)
            EXPECT_STREQ((*c.name)[slot], want) << "slot " << slot;
    }
    // A menu title that is not a language name has no font set, and -1 is returned for it.
    EXPECT_EQ(U_LANGUAGE_nNameFontSet(&Language), -1);
}

// The quick-setup list with a language's name as the value of a row and in
// its selector.
TEST_F(MenuDraw, QuickSetupLanguageList)
{
    static U32 values[22];
    for (U32 i = 0; i < 22; i++)
        values[i] = i;
    // With values 0 to 21 matching the list's indexes, 1 selects the second name and 3 the fourth,
    // Czech; the numeric item's entry stands in as a selector value here.
    H_DATABASE_bUpdateValueU32(FCID_XSEL, 1, P_NORMAL); // the second name
    H_DATABASE_bUpdateValueS32(FCID_XNUM, 3, P_NORMAL); // Czech
    U_MENU_bRegisterQuickSelectorMenu(&Language, MENU_PRIORITY_1, FCID_XSEL, 22, kLanguageNames, values, M_BASIC);
    U_MENU_bRegisterQuickSelectorMenu(&International_Mode, MENU_PRIORITY_2, FCID_XNUM, 22, kLanguageNames, values,
                                      M_BASIC);
    Pump();
    T_MENU_vActivateQuickMenu();
    Pump();
    Draw();
    ExpectMatchesReference("menu_quick_language");
}

TEST_F(MenuDraw, SubMenuRowsAndOpenChoiceList)
{
    RegisterSetupTab();
    static const MENU_TEXT presentation[] = {&Presentation};
    static const MENU_TEXT choices[] = {&Harbor, &Coastal, &Offshore};
    // The submenu is the sixth Setup item, row 5, and holds four rows in priority order; the
    // Weather row opens a list of three choices.
    U_MENU_bRegisterMainSubMenu(&Presentation, &::Setup, MENU_PRIORITY_6, presentation, presentation, nullptr, 1,
                                M_BASIC);
    U_MENU_bRegisterSubMenuCheckBoxMenu(&Demo_Balloons, &Presentation, nullptr, MENU_PRIORITY_1, 0, GetCheck, SetCheck,
                                        M_BASIC);
    U_MENU_bRegisterSubMenuSubMenu(&Weather, &Presentation, nullptr, MENU_PRIORITY_2, choices, choices, nullptr, 3,
                                   M_BASIC);
    U_MENU_bRegisterSubMenuSliderMenu(&Zoom_Range_Caps, &Presentation, nullptr, MENU_PRIORITY_3, FCID_XSLD, kPercent,
                                      nullptr, nullptr, nullptr, M_BASIC);
    U_MENU_bRegisterSubMenuLeftRightActionMenu(&Split_Position, &Presentation, nullptr, &Left, Nothing, Nothing,
                                               &Right, Nothing, Nothing, MENU_PRIORITY_4, M_BASIC);
    Pump();
    OpenMainAt(5);
    Press(KEY_CURSOR, CURSOR_EAST);
    ASSERT_EQ(T_MENU_eActiveMenu(), MAIN_SUB_MENU);
    // Going south reaches the second row, Weather, and the press east after the clock moves opens
    // its choice list.
    Press(KEY_CURSOR, CURSOR_SOUTH);
    L_CLOCK_Advance(600);
    Press(KEY_CURSOR, CURSOR_EAST);
    Draw();
    ExpectMatchesReference("menu_sub_choices");
}

TEST_F(MenuDraw, ExpressListScrollsToTheHighlightedRow)
{
    static const MENU_TEXT names[] = {&Harbor,    &Coastal,   &Offshore, &Weather, &Presentation,
                                      &Depthweave, &Spira,    &Left,     &Right,   &Upper};
    // The list has 11 rows: 10 actions at priorities 1 to 10, then the slider at 11.
    U_MENU_bRegisterExpressMenu(CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    for (int i = 0; i < 10; i++)
        U_MENU_bRegisterHotActionMenu(names[i], nullptr, (MENU_PRIORITY)(i + 1), Nothing, FALSE, M_BASIC,
                                      CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    U_MENU_bRegisterHotSliderMenu(&Zoom_Level, nullptr, (MENU_PRIORITY)11, FCID_XSLD, kPercent, nullptr, nullptr,
                                  &Percent, M_BASIC, CHART_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    Pump();
    U_MENU_vActivateSpecifiedHotMenu(CHART_VIEW_PRIORITY);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), EXPRESS_MENU);
    // Eight moves south put the highlight on the ninth row, which lies past the rows the list
    // shows at once, so the list has to scroll.
    for (int i = 0; i < 8; i++)
        Press(KEY_CURSOR, CURSOR_SOUTH);
    Draw();
    ExpectMatchesReference("menu_express");
    // Two more moves reach the eleventh row, the slider.
    Press(KEY_CURSOR, CURSOR_SOUTH);
    Press(KEY_CURSOR, CURSOR_SOUTH);
    L_CLOCK_Advance(600);
    Press(KEY_CURSOR, CURSOR_EAST); // working the slider hides the list
    Draw();
    ExpectMatchesReference("menu_express_compact");
}

// The review view's express menu: the view stays visible behind the mask,
// dimmed, not covered; other views get no mask at all.
TEST_F(MenuDraw, ReviewExpressMenuDimsTheViewBehindIt)
{
    U_MENU_bRegisterExpressMenu(CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    U_MENU_bRegisterHotActionMenu(&Delete_All_Images, nullptr, MENU_PRIORITY_1, Nothing, TRUE, M_BASIC,
                                  CAPTURE_REVIEW_VIEW_PRIORITY, SPLIT_FULL_WINDOW);
    Pump();
    // The current view entry is recreated, so the one the view task left does not decide which
    // mask is drawn.
    H_DATABASE_vDeleteEntry(FCID_CVEW);
    H_DATABASE_bUpdateEverythingS32(FCID_CVEW, CAPTURE_REVIEW_VIEW_PRIORITY, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    U_MENU_vActivateSpecifiedHotMenu(CAPTURE_REVIEW_VIEW_PRIORITY);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), EXPRESS_MENU);
    const COLOR white = 0xFFFF;
    struct Case {
        LAYER_ID view;
        bool dimmed;
    };
    // The express menu belongs to the review view in both cases; only the current view changes.
    for (const Case c : {Case{CAPTURE_REVIEW_VIEW_PRIORITY, true}, Case{CHART_VIEW_PRIORITY, false}}) {
        H_DATABASE_bUpdateValueS32(FCID_CVEW, c.view, P_NORMAL);
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 800; x++)
                *G_BITMAP_pcolLogical(bmp, x, y) = white;
        T_MENU_vDrawHotMenuLayer(bmp, nullptr);
        const COLOR v = At(5, 5); // clear of the menu box
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        if (!c.dimmed) {
            EXPECT_EQ(v, white) << c.view;
            continue;
        }
        // Dimmed means every channel lies strictly between zero and its maximum, so the white
        // below has been darkened but not blacked out.
        EXPECT_TRUE(r > 0 && r < 0x1F && g > 0 && g < 0x3F && b > 0 && b < 0x1F)
            << std::hex << v << ": the view behind the menu is dimmed, neither hidden nor untouched";
    }
    H_DATABASE_vDeleteEntry(FCID_CVEW);
}

TEST_F(MenuDraw, QuickInfoFloatingAndSingleCentred)
{
    U_MENU_bRegisterQuickSliderMenu(&Max_Depth, MENU_PRIORITY_1, FCID_XSLD, kPercent, nullptr, nullptr, &Percent,
                                    M_BASIC);
    U_MENU_bRegisterQuickSelectorMenu(&User_Mode, MENU_PRIORITY_2, FCID_XSEL, 3, kChoices, kChoiceValues, M_BASIC);
    U_MENU_bRegisterInfoMenu(&Waypoints_abbreviated);
    U_MENU_bRegisterInfoActionMenu(&Navigate_To_Start, &Waypoints_abbreviated, MENU_PRIORITY_1, Nothing, FALSE,
                                   M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Navigate_To_End, &Waypoints_abbreviated, MENU_PRIORITY_2, Nothing, TRUE, M_BASIC);
    U_MENU_bRegisterFloatingMenu(&GoTo_, nullptr, nullptr, FALSE, nullptr);
    U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Harbor, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Coastal, nullptr, MENU_PRIORITY_2, Nothing, FALSE, M_BASIC);
    Pump();

    T_MENU_vActivateQuickMenu();
    Pump();
    Draw();
    ExpectMatchesReference("menu_quick");
    // The menu is reset and started again before the info menu, and only the info and floating
    // menus are registered again, so the quick items are gone.
    tmenu::ResetState();
    T_MENU_vStart();
    U_MENU_bRegisterInfoMenu(&Waypoints_abbreviated);
    U_MENU_bRegisterInfoActionMenu(&Navigate_To_Start, &Waypoints_abbreviated, MENU_PRIORITY_1, Nothing, FALSE,
                                   M_BASIC);
    U_MENU_bRegisterInfoActionMenu(&Navigate_To_End, &Waypoints_abbreviated, MENU_PRIORITY_2, Nothing, TRUE, M_BASIC);
    U_MENU_bRegisterFloatingMenu(&GoTo_, nullptr, nullptr, FALSE, nullptr);
    U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Harbor, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Coastal, nullptr, MENU_PRIORITY_2, Nothing, FALSE, M_BASIC);
    Pump();

    static const MENU_TEXT actives[] = {&Navigate_To_Start, &Navigate_To_End};
    U_MENU_ActivateInfoMenu(&Waypoints_abbreviated, actives, 2, FALSE, nullptr);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), INFO_MENU);
    Draw();
    ExpectMatchesReference("menu_info");
    U_MENU_vClearMenus();
    Pump();

    // The floating menu is only checked to be active here and is not drawn.
    U_MENU_ActivateFloatingMenu(&GoTo_);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), FLOATING_MENU);
    U_MENU_vClearMenus();
    Pump();

    // Registering the single-centred selector opens it at once, as the assertion after the Pump
    // shows.
    U_MENU_bRegisterSingleCenteredMenuSelectorMenu(&Water_Type, FCID_XSEL, 3, kChoices, kChoiceValues, TRUE, FALSE);
    Pump();
    ASSERT_EQ(T_MENU_eActiveMenu(), SINGLE_CENTERED_MENU);
    Draw();
    ExpectMatchesReference("menu_single");
}

// The menu task's own thread: keys arrive in its mailbox as the keyboard
// task sends them, and the owner of the edited setting hears of the write.
class MenuScenario : public MenuDraw {
protected:
    // This mailbox stands for the owner of the edited setting and receives its new-data messages.
    static constexpr MBOX kOwner = M_ALARM;
    void StartMenuTask() override
    {
        // The mailbox is tied to its semaphore before the task starts waiting on it.
        L_MBOX_DefineSema(M_MENU, SEMA_MBOX_MENU);
        H_DATABASE_vDeleteEntry(FCID_TMNU);
        L_TASK_SetEntry(MENUTASK, T_MENU_vMain);
        ASSERT_EQ(L_TASK_Start(MENUTASK), 0);
        started = true;
        // The task counts as ready once its entry holds a valid value and it is waiting on the
        // mailbox's semaphore, so every key sent afterwards reaches a task that is idle. A failed
        // assertion returns from here without the wait.
        ASSERT_TRUE(keystest::WaitUntil([] {
            U32 v = 0;
            BOOLEAN valid = FALSE;
            return H_DATABASE_bFetchU32(FCID_TMNU, &v, &valid, nullptr) && valid &&
                   L_SEMA_GetWaitingTaskID(SEMA_MBOX_MENU) == MENUTASK;
        }));
    }
    void StopMenuTask() override
    {
        // A test whose start failed has no task to stop.
        if (!started)
            return;
        L_TASK_Terminate(MENUTASK);
        keystest::WaitUntil([] { return L_SEMA_GetWaitingTaskID(SEMA_MBOX_MENU) != MENUTASK; });
        // Gone once it can be started again; the stub entry ends at once.
        L_TASK_SetEntry(MENUTASK, L_TASK_StubEntry);
        // A start is refused with -lsTASK_START while the old task still runs, so a start that is
        // accepted shows it is gone; the stub entry ends at once.
        EXPECT_TRUE(keystest::WaitUntil([] { return L_TASK_Start(MENUTASK) != -lsTASK_START; }));
        keystest::Drain(M_MENU);
        keystest::Drain(kOwner);
        H_DATABASE_vDeleteEntry(FCID_TMNU);
    }
    static void Send(U32 key, KEY_STATE state, CURSOR_POSITION cursor = CURSOR_UP, U32 count = 1,
                     PRIORITY prio = 1)
    {
        auto* k = static_cast<MSG_KEY_CHANGE*>(H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE)));
        memset((void*)k, 0, sizeof *k);
        k->header.Cmd = CMD_ID_KEY_CHANGE;
        k->key = key;
        k->state = state;
        k->cursor = cursor;
        k->count = count;
        // The key goes through the mailbox at the given priority, so the task handles it on its
        // own thread and in mailbox order.
        ASSERT_EQ(L_MBOX_Send(M_MENU, &k->header.msghdr, prio, 0), 0);
    }
    static float UnitsValueOfSelection()
    {
        const MENU_ITEM* it = T_MENU_pActiveItem(T_MENU_s32ActiveIndex());
        // -1 means no item is selected.
        return it != nullptr ? it->unitsValue.fVal : -1.0f;
    }
    static int NewDataFor(FOURCHARID id)
    {
        int n = 0;
        for (MsgHeader* m : keystest::Drain(kOwner)) {
            auto* d = reinterpret_cast<MESSAGE_NEW_DATA*>(m);
            // Only new-data messages for the given id are counted, and every drained message is
            // freed, so a later call counts only newer mail.
            n += d->Header.Cmd == CMD_ID_NEW_DATA && d->FourCharId == id;
            H_MEMORY_vDumpMail(m);
        }
        return n;
    }
    bool started = false;
};

TEST_F(MenuScenario, HoldEastOnASliderThenReleaseWritesOnceAtOwnerPriority)
{
    RegisterSetupTab(false); // the task takes them from its mailbox
    keystest::Drain(kOwner);
    // The owner registers for the slider's entry, so each write to the item shows up as new data
    // in its mailbox.
    H_DATABASE_bRegisterForDataWithConditions(FCID_XSLD, kOwner, TRUE, FALSE, FALSE);
    // Keys outrank registrations in the mailbox: this one queues behind them.
    Send(KEY_MENU, KEY_DOWN, CURSOR_UP, 1, 3);
    ASSERT_TRUE(keystest::WaitUntil(
        [] { return T_MENU_eActiveMenu() == MAIN_MENU && T_MENU_s32NumActiveItems() == 5; }));
    Send(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH); // from the tabs to the items
    Send(KEY_CURSOR, KEY_UP, CURSOR_SOUTH);
    ASSERT_TRUE(keystest::WaitUntil([] { return T_MENU_bItemsHaveFocus() == TRUE; }))
        << T_MENU_eActiveMenu() << " " << T_MENU_s32NumActiveItems();
    // This waits until the menu has published that it is open before the clock moves on.
    ASSERT_TRUE(keystest::WaitUntil([] {
        U32 v = 0;
        return H_DATABASE_bFetchU32(FCID_CMNU, &v, nullptr, nullptr) && v == MAIN_MENU;
    }));
    L_CLOCK_Advance(600);
    // 25 repeats: 19 single steps, then 1, 2 ... 6.
    for (U32 count = 1; count <= 25; count++)
        Send(KEY_CURSOR, KEY_DOWN, CURSOR_EAST, count);
    // Starting from 40, the 19 single steps reach 59 and the steps of 1 to 6 add 21, giving 80;
    // until the release, only the menu's own copy holds it.
    ASSERT_TRUE(keystest::WaitUntil([] { return UnitsValueOfSelection() == 80.0f; })) << UnitsValueOfSelection();
    float stored = -1;
    H_DATABASE_bFetchFloat(FCID_XSLD, &stored, nullptr, nullptr);
    EXPECT_FLOAT_EQ(stored, 40.0f) << "nothing is written while the key is held";
    EXPECT_EQ(NewDataFor(FCID_XSLD), 0);
    Send(KEY_CURSOR, KEY_UP, CURSOR_EAST, 25);
    ASSERT_TRUE(keystest::WaitUntil([] {
        float v = -1;
        return H_DATABASE_bFetchFloat(FCID_XSLD, &v, nullptr, nullptr) && v == 80.0f;
    }));
    // The release causes exactly one new-data message to the owner.
    ASSERT_TRUE(keystest::WaitUntil([&] { return NewDataFor(FCID_XSLD) == 1; }));
    // The menu wrote as the item's owner (priority 2): a weaker writer is refused.
    EXPECT_TRUE(H_DATABASE_bUpdateValueFloat(FCID_XSLD, 5.0f, P_SELECTED_GPS_OVERRIDE));
    EXPECT_FALSE(H_DATABASE_bUpdateValueFloat(FCID_XSLD, 80.0f, P_NORMAL));
    Draw();
    ExpectMatchesReference("menu_scenario_slider");
}

// The owner takes the floating menu away while it is open and the view task
// keeps drawing it (GOTO and MARK do): the menu closes before its items are
// freed, so no drawing reads an item that is gone.
TEST_F(MenuScenario, FloatingMenuTakenAwayWhileItIsDrawn)
{
    U_MENU_bRegisterFloatingMenu(&GoTo_, nullptr, nullptr, FALSE, nullptr);
    U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Harbor, nullptr, MENU_PRIORITY_1, Nothing, FALSE, M_BASIC);
    U_MENU_bRegisterFloatingActionMenu(&GoTo_, &Coastal, nullptr, MENU_PRIORITY_2, Nothing, FALSE, M_BASIC);
    U_MENU_ActivateFloatingMenu(&GoTo_);
    ASSERT_TRUE(keystest::WaitUntil(
        [] { return T_MENU_eActiveMenu() == FLOATING_MENU && T_MENU_s32NumActiveItems() == 2; }));
    Send(KEY_CURSOR, KEY_DOWN, CURSOR_SOUTH);
    Send(KEY_CURSOR, KEY_UP, CURSOR_SOUTH);
    ASSERT_TRUE(keystest::WaitUntil([] { return T_MENU_s32ActiveIndex() == 1; }));
    // A second thread acts as the view task: it keeps drawing the menu layer into its own bitmap
    // while the menu task removes the menu.
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    BITMAP* own = G_BUFFERS_pCreateFullScreenBitmap();
    std::thread view([&] {
        while (!stop.load()) {
            T_MENU_vDrawSubMenuLayer(own, nullptr);
            frames++;
        }
    });
    // The menu is removed only after at least one frame has been drawn, so the removal overlaps
    // real drawing.
    ASSERT_TRUE(keystest::WaitUntil([&] { return frames.load() > 0; }));
    U_MENU_bUnregisterFloatingMenu(&GoTo_);
    const bool closed = keystest::WaitUntil([] { return T_MENU_eActiveMenu() == NO_MENU; });
    const int before = frames.load();
    // At least three more frames are drawn after the close before the thread stops, so frames
    // after the removal are covered too.
    keystest::WaitUntil([&] { return frames.load() > before + 2; });
    stop = true;
    view.join();
    G_BUFFERS_vFreeFullScreenBitmap(own);
    ASSERT_TRUE(closed);
    EXPECT_EQ(T_MENU_s32NumActiveItems(), 0);
    Draw();
    int left = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 800; x++)
            left += At(x, y) != 0x0010;
    EXPECT_EQ(left, 0) << "pixels of the menu left on the screen";
}

} // namespace
