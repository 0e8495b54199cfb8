// The manager's edit window: the value each field type steps to, the text
// cursor over position masks, the Save row, EXIT with "Save Changes?" and the
// name counters of new items, and the drawing of a form and of its character
// editor.
#include "wpmanager/wpm_draw_support.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "navscreens/t_nav_edit.h"
#include "ui/t_messagebox.h"
#include "wpmanager/t_nav_group_edit.h"

namespace {

// ---- step tables ----

struct StepCase {
    // Each case steps one value by one position and names the value it should land on.
    const char* what;
    GROUP_MGR_EDIT_TYPE type;
    U16 old;
    bool forward;
    U16 want;
    // Only list-backed types use list and n; the defaults leave both empty for the others.
    std::vector<U8> list = {};
    U16 n = 0;
};

class EditStepTest : public WpmDrawTest {};

TEST_F(EditStepTest, EachTypeStepsToItsNeighbourAndWraps)
{
    // Going by these cases, the 'M' type codes run from 0xFDD0 to 0xFDED with 0xFDD2 passed over
    // both ways, and 0xFDFF ('no type') sits between the last and the first. For the icon array
    // the value is an index into the list, and an index whose entry is 30 is passed over.
    const StepCase cases[] = {
        {"'0' reaches the blank after 9", EDIT_TYPE_00, '9', true, ' '},
        {"'0' blank then 0", EDIT_TYPE_00, ' ', true, '0'},
        {"'0' back from 0 is the blank", EDIT_TYPE_00, '0', false, ' '},
        {"'1' wraps", EDIT_TYPE_01, '1', true, '0'},
        {"'3' wraps back", EDIT_TYPE_03, '0', false, '3'},
        {"'5' wraps", EDIT_TYPE_05, '5', true, '0'},
        {"'7' cycles 0..7", EDIT_TYPE_07, '7', true, '0'},
        {"'7' back from 0", EDIT_TYPE_07, '0', false, '7'},
        {"'9' cycles 0..9", EDIT_TYPE_09, '9', true, '0'},
        {"a digit table without the value gives the alphabet's first", EDIT_TYPE_07, '8', true, 'A'},
        {"'C' Z to a", EDIT_TYPE_CHAR, 'Z', true, 'a'},
        {"'C' wraps at the end", EDIT_TYPE_CHAR, '+', true, 'A'},
        {"'C' back from A", EDIT_TYPE_CHAR, 'A', false, '+'},
        {"'C' NUL counts as a blank", EDIT_TYPE_CHAR, 0, true, '-'},
        {"'C' a character not in the alphabet", EDIT_TYPE_CHAR, '#', true, 'A'},
        {"'S' N to S", EDIT_TYPE_NS, 'N', true, 'S'},
        {"'S' S to N", EDIT_TYPE_NS, 'S', false, 'N'},
        {"'S' other characters stay", EDIT_TYPE_NS, '7', true, '7'},
        {"'W' E to W", EDIT_TYPE_EW, 'E', true, 'W'},
        {"'W' W to E", EDIT_TYPE_EW, 'W', true, 'E'},
        {"'M' skips the reserved code", EDIT_TYPE_MIXED_CHAR, 0xFDD1, true, 0xFDD3},
        {"'M' skips it going back", EDIT_TYPE_MIXED_CHAR, 0xFDD3, false, 0xFDD1},
        {"'M' last type to no type", EDIT_TYPE_MIXED_CHAR, 0xFDED, true, 0xFDFF},
        {"'M' above the last type to no type", EDIT_TYPE_MIXED_CHAR, 0xFDF0, true, 0xFDFF},
        {"'M' no type to the first", EDIT_TYPE_MIXED_CHAR, 0xFDFF, true, 0xFDD0},
        {"'M' back from the first", EDIT_TYPE_MIXED_CHAR, 0xFDD0, false, 0xFDFF},
        {"'M' back from no type", EDIT_TYPE_MIXED_CHAR, 0xFDFF, false, 0xFDED},
        {"'M' a letter forward", EDIT_TYPE_MIXED_CHAR, 'A', true, 0xFDD0},
        {"'M' a letter back", EDIT_TYPE_MIXED_CHAR, 'A', false, 0xFDED},
        {"'B' 0 to 1", EDIT_TYPE_YESNO, 0, true, 1},
        {"'B' 1 to 0", EDIT_TYPE_YESNO, 1, false, 0},
        {"'B' other values give 0", EDIT_TYPE_YESNO, 7, true, 0},
        {"'I' wraps at 71", EDIT_TYPE_ICON, 71, true, 0},
        {"'I' back from 0", EDIT_TYPE_ICON, 0, false, 71},
        {"'O' wraps in four bits", EDIT_TYPE_COLOR, 15, true, 0},
        {"'O' back from 0", EDIT_TYPE_COLOR, 0, false, 15},
        {"'T' wraps in two bits", EDIT_TYPE_TRACKSTYLE, 3, true, 0},
        {"'T' back from 0", EDIT_TYPE_TRACKSTYLE, 0, false, 3},
        {"'L' wraps forward", EDIT_TYPE_STRING_LIST, 8, true, 0, {}, 9},
        {"'L' wraps back", EDIT_TYPE_STRING_LIST, 0, false, 8, {}, 9},
        {"'L' of no choices", EDIT_TYPE_STRING_LIST, 3, true, 0, {}, 0},
        {"'V' wraps back", EDIT_TYPE_ICON_VAR, 0, false, 2, {}, 3},
        {"'A' skips the man-overboard icon", EDIT_TYPE_ICON_ARRAY, 0, true, 2, {29, 30, 31}, 3},
        {"'A' skips it going back", EDIT_TYPE_ICON_ARRAY, 2, false, 0, {29, 30, 31}, 3},
        {"'A' wraps past it", EDIT_TYPE_ICON_ARRAY, 2, true, 1, {30, 5, 6}, 3},
        {"'A' a list of nothing else stops", EDIT_TYPE_ICON_ARRAY, 0, true, 1, {30, 30}, 2},
        {"invalid", EDIT_TYPE_INVALID, 4, true, 255},
    };
    for (const StepCase& c : cases) {
        // The step function takes the count by pointer, so a local copy is passed; an empty list
        // is passed as null.
        const U16 n = c.n;
        const void* list = c.list.empty() ? nullptr : c.list.data();
        EXPECT_EQ(T_NAV_GROUP_cEditWindowStepValue(list, &n, c.old, c.type, c.forward ? TRUE : FALSE), c.want)
            << c.what;
    }
}

class EditUnicodeStepTest : public WpmDrawTest {
protected:
    // Sets the language to Japanese and turns on the Unicode mode; TearDown reverses both in the
    // opposite order, so later tests run in the 8-bit mode again.
    void SetUp() override
    {
        WpmDrawTest::SetUp();
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_JAPANESE, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        U_WSTRING_vSetUnicodeLanguage(TRUE);
    }
    void TearDown() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        WpmDrawTest::TearDown();
    }
};

TEST_F(EditUnicodeStepTest, HemispheresAndTheLanguageAlphabet)
{
    // A zero count is passed by pointer because none of these types read a list.
    const U16 zero = 0;
    struct {
        const char* what;
        GROUP_MGR_EDIT_TYPE type;
        U16 old;
        bool forward;
        U16 want;
    } cases[] = {
        {"'S' N to S", EDIT_TYPE_NS, 'N', true, 'S'},
        {"'S' another character becomes 0", EDIT_TYPE_NS, '7', true, 0},
        {"'W' another character becomes 0", EDIT_TYPE_EW, 'N', true, 0},
        {"'U' 0 counts as a blank", EDIT_TYPE_CHAR_U, 0, true, '-'},
        {"'U' from the language's first letter", EDIT_TYPE_CHAR_U, u'ア', true, u'イ'},
        {"'U' back from the first letter wraps", EDIT_TYPE_CHAR_U, u'ア', false, '+'},
        {"'U' a character outside goes to the first", EDIT_TYPE_CHAR_U, 0x4E00, true, u'ア'},
    };
    // The list pointer is null because none of these types read a list.
    for (const auto& c : cases)
        EXPECT_EQ(T_NAV_GROUP_cEditWindowStepValue(nullptr, &zero, c.old, c.type, c.forward ? TRUE : FALSE), c.want)
            << c.what;
}

// ---- fixed-size text fields ----

TEST_F(EditStepTest, TextsAreCopiedInWholeCharactersAndAlwaysEnded)
{
    // The buffer is filled with 'x' first, so a missing terminator would show as trailing x's.
    char out[12];
    memset(out, 'x', sizeof out);
    // Sixteen characters into twelve bytes: eleven characters and the terminator.
    T_NAV_GROUP_EDIT_vCopyText(out, sizeof out, "ABCDEFGHIJKLMNOP", 16);
    EXPECT_STREQ(out, "ABCDEFGHIJK");
    // A record name that is not ended is read only to its size.
    const char name[4] = {'W', 'P', '0', '1'};
    T_NAV_GROUP_EDIT_vCopyText(out, sizeof out, name, sizeof name);
    EXPECT_STREQ(out, "WP01");
    // With room for one byte only the terminator fits.
    T_NAV_GROUP_EDIT_vCopyText(out, 1, "AB", 2);
    EXPECT_EQ(out[0], 0);
}

TEST_F(EditUnicodeStepTest, TwoByteNamesHoldTenBytesAndASixteenBitZero)
{
    // A type code and five characters: the name field keeps the code and four.
    const U16 src[] = {0xFDD5, 'A', 'B', 'C', 'D', 'E', 0};
    char wide[14];
    // Packs each unit high byte first into fourteen bytes.
    for (int i = 0; i < 7; i++) {
        wide[2 * i] = (char)(src[i] >> 8);
        wide[2 * i + 1] = (char)(src[i] & 0xFF);
    }
    char out[12];
    memset(out, 'x', sizeof out);
    // Twelve bytes of room hold ten bytes of name (the type code and four characters) plus a
    // two-byte zero; the fifth character is dropped.
    T_NAV_GROUP_EDIT_vCopyText(out, sizeof out, wide, sizeof wide);
    EXPECT_EQ(memcmp(out, wide, 10), 0);
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(out[11], 0);
    // An odd room never splits a character.
    memset(out, 'x', sizeof out);
    // Seven bytes of room: two whole units (four bytes) plus the two-byte zero make six; the
    // seventh byte is left over instead of holding half a character.
    T_NAV_GROUP_EDIT_vCopyText(out, 7, wide, sizeof wide);
    EXPECT_EQ(memcmp(out, wide, 4), 0);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 0);
    // Five units take ten bytes, plus two for the 16-bit zero: 12.
    EXPECT_EQ(T_NAV_GROUP_EDIT_u32TextBytes(5), 12u);
}

// ---- the window ----

// Labels of the track form's rows as an 8-bit language shows them.
struct Label {
    // Every language slot points at the same text, so the label reads the same whatever language
    // is chosen.
    ARRAY_OF_STRING_PTRS t;
    explicit Label(const char* s)
    {
        for (const char*& e : t)
            e = s;
    }
};
const Label kStyle("Style"), kColor("Color");

// Calls made to the callbacks below and the answers they give; SetUp resets them before each test.
int s_updates, s_saves, s_cancels, s_destroys, s_hooks;
U16 s_savedIndex, s_cancelledIndex;
bool s_updateAnswer, s_saveAnswer;

BOOLEAN UpdateFn(POPUP_EDIT_WINDOW*)
{
    s_updates++;
    return s_updateAnswer ? TRUE : FALSE;
}
BOOLEAN SaveFn(void*, U16 index)
{
    s_saves++;
    s_savedIndex = index;
    return s_saveAnswer ? TRUE : FALSE;
}
void CancelFn(U16 index)
{
    s_cancels++;
    s_cancelledIndex = index;
}
void DestroyFn(POPUP_WINDOW*) { s_destroys++; }
void HookFn(POPUP_EDIT_WINDOW*) { s_hooks++; }

class EditWindowTest : public WpmDrawTest {
protected:
    // Larger than the field lengths used below (10 and 19), so padding a name to its full length
    // stays inside the array.
    char name[24] = "WP012";
    char lat[16] = "N 45 30 123 ";
    char lon[16] = "W 093 15 456 ";
    // Index 1 holds 30, the icon the 'A' type passes over.
    char icon = 1;       // index into kIcons
    char visible = 1;    // yes
    char colour = 9;
    char style = 2;
    char shown = 1;
    const U8 kIcons[4] = {7, 30, 12, 44};
    // Index 0 is hidden and index 1 visible, so shown = 1 starts visible.
    const ARRAY_OF_STRING_PTRS* kShown[2] = {&Hidden, &Visible};
    // Ends with a zeroed EDIT_FIELD; Focus skips that last entry and Open counts it as no row
    // because its label is null.
    std::vector<EDIT_FIELD> fields;
    POPUP_EDIT_WINDOW win{};

    void SetUp() override
    {
        WpmDrawTest::SetUp();
        s_updates = s_saves = s_cancels = s_destroys = s_hooks = 0;
        s_savedIndex = s_cancelledIndex = 0;
        s_updateAnswer = s_saveAnswer = true;
        *T_NAV_GROUP_pEditState() = T_NAV_GROUP_EDIT_STATE{};
        // Removes any leftover confirmation, so Asked() only sees this test's own question.
        T_MESSAGEBOX_vRemoveAllMatching("Save Changes?");
        H_DATABASE_vDeleteEntry(FCID_SIPF);
    }
    void TearDown() override
    {
        T_MESSAGEBOX_vRemoveAllMatching("Save Changes?");
        *T_NAV_GROUP_pEditState() = T_NAV_GROUP_EDIT_STATE{};
        WpmDrawTest::TearDown();
    }

    static EDIT_FIELD Field(const ARRAY_OF_STRING_PTRS* label, GROUP_MGR_EDIT_TYPE t, char* value, U16 len = 1,
                            const char* mask = nullptr)
    {
        EDIT_FIELD f{};
        f.name = label;
        // -1 means not focused; 0 is the field as a whole, and a value h > 0 is the cursor on
        // character h - 1.
        f.highlight = -1;
        f.type = t;
        f.string_len = len;
        f.value_string = value;
        f.candidate_mask = mask;
        // Each form field gets the counting hook, so tests can check how many values changed.
        f.pHookDataFunc = HookFn;
        return f;
    }

    // A waypoint form: name, latitude, longitude, icon, visibility, a static
    // row and Save.
    void OpenWaypointForm(const ARRAY_OF_STRING_PTRS* title = &Edit_Waypoint, S32 sipf = 6)
    {
        fields.clear();
        fields.push_back(Field(&Wpm_Name, EDIT_TYPE_CHAR, name, 10));
        fields.push_back(Field(&Latitude, EDIT_TYPE_CHAR, lat, 12, T_NAV_GROUP_EDIT_pcLatitudeMask(sipf)));
        fields.push_back(Field(&Longitude, EDIT_TYPE_CHAR, lon, 13, T_NAV_GROUP_EDIT_pcLongitudeMask(sipf)));
        EDIT_FIELD i = Field(&Wpm_Icon, EDIT_TYPE_ICON_ARRAY, &icon);
        i.pDisplayList = kIcons;
        i.nDisplayList = 4;
        fields.push_back(i);
        fields.push_back(Field(&Wpm_Visibility, EDIT_TYPE_YESNO, &visible));
        fields.push_back(Field(&Date, EDIT_TYPE_STATIC, nullptr));
        fields.push_back(Field(&Save, EDIT_TYPE_SAVE, nullptr));
        // The zeroed terminator that ends the list.
        fields.push_back(EDIT_FIELD{});
        fields[0].highlight = 0;
        // A height of 0 lets Open work the height out from the rows.
        Open(title, 410, 0);
    }
    // A track form: name, visibility list, style, colour and Save.
    void OpenTrackForm()
    {
        fields.clear();
        fields.push_back(Field(&Wpm_Name, EDIT_TYPE_CHAR, name, 19));
        EDIT_FIELD l = Field(&Wpm_Visibility, EDIT_TYPE_STRING_LIST, &shown);
        l.pDisplayList = kShown;
        l.nDisplayList = 2;
        fields.push_back(l);
        fields.push_back(Field(&kStyle.t, EDIT_TYPE_TRACKSTYLE, &style));
        fields.push_back(Field(&kColor.t, EDIT_TYPE_COLOR, &colour));
        fields.push_back(Field(&Save, EDIT_TYPE_SAVE, nullptr));
        fields.push_back(EDIT_FIELD{});
        fields[0].highlight = 0;
        Open(&Edit_Track, 410, 0);
    }
    void Open(const ARRAY_OF_STRING_PTRS* title, S32 w, S32 h)
    {
        win = POPUP_EDIT_WINDOW{};
        win.parent.strTitle = title;
        win.parent.nWidth = w;
        S32 rows = 0;
        for (const EDIT_FIELD& f : fields)
            rows += f.name != nullptr && !f.bInactive;
        win.parent.nHeight = h != 0 ? h : 40 + 54 * rows;
        win.parent.ptAnchor = T_NAV_GROUP_ptEditWindowAnchor(w, win.parent.nHeight);
        win.parent.pDestoryFunc = DestroyFn;
        win.pEditFields = fields.data();
        win.pUpdateDataFunc = UpdateFn;
        win.pSaveFunc = SaveFn;
        win.pCancelFunc = CancelFn;
        // 12 is the index the save and cancel callbacks should receive.
        win.u32Index = 12;
        T_NAV_GROUP_vOpenEditWindow(&win);
        // Drains the clicks of opening, so each test starts with none.
        Clicks();
    }
    BOOLEAN Press(U32 key, CURSOR_POSITION c = (CURSOR_POSITION)0)
    {
        MSG_KEY_CHANGE k = Key(key, c);
        POPUP_WINDOW* p = T_NAV_GROUP_pPage()->pPopupWindow;
        // Calls the open popup's own key handler; the result says whether the key was consumed.
        return p->pKeyHandleFunc(p, &k);
    }
    void Right() { Press(KEY_CURSOR, CURSOR_EAST); }
    void Left() { Press(KEY_CURSOR, CURSOR_WEST); }
    void Up() { Press(KEY_CURSOR, CURSOR_NORTH); }
    void Down() { Press(KEY_CURSOR, CURSOR_SOUTH); }
    S32 Focus() const
    {
        // The first field with highlight >= 0, the terminator excluded; -1 when none.
        for (size_t i = 0; i + 1 < fields.size(); i++)
            if (fields[i].highlight >= 0)
                return (S32)i;
        return -1;
    }
    void FocusOn(size_t i)
    {
        for (EDIT_FIELD& f : fields)
            f.highlight = -1;
        fields[i].highlight = 0;
    }
    static U32 Counter(FOURCHARID id)
    {
        // v starts at 0 and the fetch's result is not checked, so a missing entry reads as 0.
        U32 v = 0;
        H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
        return v;
    }
    static void SetCounter(FOURCHARID id, U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, NULL, DB_NEVER_EXPIRES);
    }
    // The head of the confirmation list, null when nothing has been asked.
    static const MESSAGEBOX_CONF_NODE* Asked() { return T_MESSAGEBOX_pHeadConf(); }
};

TEST_F(EditWindowTest, CursorPassesOverTheBlanksOfEveryPositionMask)
{
    struct {
        S32 sipf;
        const char* text;
        std::vector<S16> stops; // positions the cursor visits going right
    } cases[] = {
        {5, "N 45 12345 ", {1, 3, 4, 6, 7, 8, 9, 10}},
        {6, "N 45 30 123 ", {1, 3, 4, 6, 7, 9, 10, 11}},
        {7, "N 45 30 12 ", {1, 3, 4, 6, 7, 9, 10}},
    };
    for (const auto& c : cases) {
        strcpy(lat, c.text);
        OpenWaypointForm(&Edit_Waypoint, c.sipf);
        FocusOn(1);
        // The length is cut to the text itself, so the cursor stops at the text's last character
        // instead of growing it.
        fields[1].string_len = (U16)strlen(c.text);
        std::vector<S16> seen;
        for (size_t k = 0; k < c.stops.size(); k++) {
            Right();
            seen.push_back(fields[1].highlight);
        }
        EXPECT_EQ(seen, c.stops) << "SIPF " << c.sipf;
        EXPECT_EQ(std::string(lat), c.text) << "moving changes nothing";
        // Back to the start over the same stops, then the field as a whole.
        std::vector<S16> back;
        for (size_t k = 0; k < c.stops.size(); k++) {
            Left();
            back.push_back(fields[1].highlight);
        }
        // Going back retraces the stops without the last (the starting point) and then reaches 0,
        // the field as a whole.
        std::vector<S16> want(c.stops.rbegin() + 1, c.stops.rend());
        want.push_back(0);
        EXPECT_EQ(back, want) << "SIPF " << c.sipf;
        // Closed before the next case opens the form again.
        T_NAV_GROUP_vEditWindowClose(&win);
    }
}

TEST_F(EditWindowTest, StepsInTheEditorFollowThePositionsType)
{
    OpenWaypointForm();
    FocusOn(1);
    // Highlight 1 is character 0, the hemisphere.
    Right(); // hemisphere
    Clicks();
    Up();
    EXPECT_EQ(lat[0], 'S');
    EXPECT_FALSE(Clicks().first) << "no tone while stepping characters";
    Right(); // '7' tens of degrees
    Up();
    Up();
    Up();
    Up();
    // From '4', four steps in 0..7 go 5, 6, 7 and back to 0.
    EXPECT_EQ(lat[2], '0') << "from 4, four steps wrap in 0..7";
    Right(); // '9'
    Down();
    EXPECT_EQ(lat[3], '4');
    EXPECT_TRUE(win.bDirty);
    // Six value steps (one, four and one) ran the hook six times; the cursor moves did not run it.
    EXPECT_EQ(s_hooks, 6);
    EXPECT_EQ(std::string(lat), "S 04 30 123 ");
}

TEST_F(EditWindowTest, ANameGrowsByABlankAtItsEnd)
{
    strcpy(name, "AB");
    OpenWaypointForm();
    // Two moves reach B, the last character.
    Right();
    Right();
    EXPECT_EQ(std::string(name), "AB");
    // A third move past the end appends a blank and puts the cursor on it.
    Right();
    EXPECT_EQ(fields[0].highlight, 3);
    EXPECT_EQ(std::string(name), "AB ");
    Up();
    // Stepping forward from a blank gives '-', the character after it in the name alphabet.
    EXPECT_EQ(std::string(name), "AB-");
    // Past the last position the editing ends after the update with a bad click.
    for (int k = 0; k < 7; k++)
        Right();
    Clicks();
    s_updates = 0;
    // One more move past the last position runs the update once, returns to the field as a whole
    // and gives the bad click.
    Right();
    EXPECT_EQ(s_updates, 1);
    EXPECT_EQ(fields[0].highlight, 0);
    EXPECT_TRUE(Clicks().second);
    // Each move past the old end appended a blank, so the name is padded to its full ten.
    EXPECT_EQ(strlen(name), 10u);
}

TEST_F(EditWindowTest, LeftOnANameAsAWholeIsRefused)
{
    OpenWaypointForm();
    Left();
    auto c = Clicks();
    EXPECT_TRUE(c.second);
    EXPECT_EQ(fields[0].highlight, 0);
}

TEST_F(EditWindowTest, UpAndDownSkipWhatCannotBeReached)
{
    OpenWaypointForm();
    // A disabled field and an inactive one are both passed over when moving up and down.
    fields[1].bDisabled = TRUE;
    fields[2].bInactive = TRUE;
    Down();
    EXPECT_EQ(Focus(), 3);
    EXPECT_TRUE(Clicks().first);
    FocusOn(4);
    // From visibility, Down passes over the static row and lands on Save.
    Down(); // the static row is passed over
    EXPECT_EQ(Focus(), 6);
    Down();
    // Save is the last row: Down stays there with a bad click.
    EXPECT_EQ(Focus(), 6);
    EXPECT_TRUE(Clicks().second);
    FocusOn(3);
    Up();
    // Up from the icon passes over the two unreachable rows back to the name.
    EXPECT_EQ(Focus(), 0);
    Up();
    EXPECT_TRUE(Clicks().second);
}

TEST_F(EditWindowTest, OneValueFieldsRightTakesThePreviousLeftTheNext)
{
    OpenTrackForm();
    FocusOn(1); // visibility list
    // On a one-value list Right takes the previous value: 1 becomes 0.
    Right();
    EXPECT_EQ(shown, 0);
    Left();
    EXPECT_EQ(shown, 1);
    // Left takes the next one, wrapping at the list's two entries back to 0.
    Left();
    EXPECT_EQ(shown, 0);
    OpenWaypointForm();
    FocusOn(3); // icon list: index 1 holds the man-overboard icon
    icon = 0;
    // From index 0, Left would give index 1, which holds the passed-over icon, so it lands on 2.
    Left();
    EXPECT_EQ(icon, 2);
    Right();
    EXPECT_EQ(icon, 0);
    EXPECT_TRUE(win.bDirty);
    // Three steps on the track form and two here give five; the counter is not reset when a form
    // reopens.
    EXPECT_EQ(s_hooks, 5);
}

TEST_F(EditWindowTest, TrackStyleDecidesWhetherTheFourthFieldShows)
{
    OpenTrackForm();
    FocusOn(2);
    const struct {
        bool right;
        char want;
        bool inactive;
    } steps[] = {{false, 3, false}, {false, 0, true}, {false, 1, false}, {true, 0, true}};
    for (const auto& s : steps) {
        if (s.right)
            Right();
        else
            Left();
        EXPECT_EQ(style, s.want);
        EXPECT_EQ(fields[3].bInactive != FALSE, s.inactive) << "style " << (int)s.want;
    }
}

TEST_F(EditWindowTest, YesNoFieldMovesThenStepsOnItsLastPosition)
{
    OpenWaypointForm();
    FocusOn(4);
    // Right first moves the cursor into the yes/no field without changing its value.
    Right();
    EXPECT_EQ(fields[4].highlight, 1);
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(Clicks().first);
    Right();
    EXPECT_EQ(visible, 0);
    EXPECT_TRUE(Clicks().second) << "right on the last position steps with a bad click";
    // Left on that position steps the value back to 1 with a good click instead of moving.
    Left();
    EXPECT_EQ(visible, 1);
    EXPECT_TRUE(Clicks().first);
    // With the cursor on a yes/no value, Down leaves the field, passes the static row and reaches
    // Save.
    Down(); // no character editor on these fields: the focus moves on
    EXPECT_EQ(Focus(), 6);
}

TEST_F(EditWindowTest, SaveRowUpdatesSavesAndCloses)
{
    OpenWaypointForm();
    FocusOn(6);
    // A refusing update keeps the window open, saves nothing and gives a bad click.
    s_updateAnswer = false;
    Right();
    EXPECT_TRUE(win.parent.bActive);
    EXPECT_EQ(s_saves, 0);
    EXPECT_TRUE(Clicks().second);
    s_updateAnswer = true;
    Right();
    EXPECT_EQ(s_saves, 1);
    // The save receives the window's index.
    EXPECT_EQ(s_savedIndex, 12);
    EXPECT_EQ(s_destroys, 1);
    EXPECT_FALSE(win.parent.bActive);
    EXPECT_TRUE(Clicks().first);
}

TEST_F(EditWindowTest, SaveRowWithoutSaveFunctionOnlyCloses)
{
    OpenWaypointForm();
    win.pSaveFunc = nullptr;
    FocusOn(6);
    // Without a save function the update is not run either; the window just closes.
    Right();
    EXPECT_EQ(s_updates, 0);
    EXPECT_FALSE(win.parent.bActive);
}

// A save the store refuses, by any of the ways to save: the refused click and
// the window stays with the edit and its new name's number; leaving it then
// gives the number back.
TEST_F(EditWindowTest, StoreThatRefusesTheRecordGivesTheRefusedClick)
{
    const struct Case {
        const char* what;
        std::function<void()> save;
    } cases[] = {
        {"right on Save",
         [this] {
             // Each lambda saves the new waypoint one way; the store refuses every time because
             // the save answers false.
             FocusOn(6);
             Right();
         }},
        {"mark",
         [this] {
             // Mark saves only a window opened by mark, so the flag is set first.
             T_NAV_GROUP_pEditState()->bMarkFlag = TRUE;
             Press(KEY_MARK);
             EXPECT_TRUE(T_NAV_GROUP_pEditState()->bMarkFlag);
         }},
        {"save changes yes",
         [this] {
             FocusOn(4);
             // A value change makes the window dirty, so EXIT asks "Save Changes?" and Yes saves.
             Left();
             Press(KEY_EXIT);
             ASSERT_NE(Asked(), nullptr);
             Clicks();
             Asked()->pYes();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Re-running TearDown and SetUp gives each case a fresh window, counters and edit state.
        TearDown();
        SetUp();
        // The new waypoint's name took number 12 and the counter moved to 13.
        SetCounter(FCID_SWID, 13);
        T_NAV_GROUP_pEditState()->bNewWaypointCreated = TRUE;
        T_NAV_GROUP_pEditState()->s32OldWaypointCount2Name = 12;
        OpenWaypointForm(&Create_New_Waypoint);
        win.u32Index = 0xFFFF;
        s_saveAnswer = false;
        c.save();
        auto clicks = Clicks();
        EXPECT_TRUE(clicks.second);
        EXPECT_FALSE(clicks.first);
        EXPECT_EQ(s_saves, 1);
        EXPECT_TRUE(win.parent.bActive);
        EXPECT_EQ(T_NAV_GROUP_pPage()->pPopupWindow, &win.parent);
        EXPECT_EQ(s_destroys + s_cancels, 0);
        // The counter stays advanced while the window stays open for another try.
        EXPECT_EQ(Counter(FCID_SWID), 13u) << "held while the window is open";
        EXPECT_TRUE(T_NAV_GROUP_pEditState()->bNewWaypointCreated);
        Press(KEY_EXIT);
        // Only the case that changed a value is dirty; for it, EXIT asks first and No cancels.
        if (win.bDirty) {
            ASSERT_NE(Asked(), nullptr);
            Asked()->pNo();
        }
        EXPECT_FALSE(win.parent.bActive);
        EXPECT_EQ(s_saves, 1);
        EXPECT_EQ(s_cancels, 1);
        EXPECT_EQ(s_destroys, 1);
        // Leaving without a save gives number 12 back.
        EXPECT_EQ(Counter(FCID_SWID), 12u);
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bNewWaypointCreated);
    }
}

struct CounterCase {
    const char* what;
    // The name counter for the case and whether it belongs to a new group rather than a new
    // waypoint.
    FOURCHARID id;
    bool group;
};

class EditCounterTest : public EditWindowTest, public ::testing::WithParamInterface<CounterCase> {
protected:
    void MarkNew()
    {
        T_NAV_GROUP_EDIT_STATE* s = T_NAV_GROUP_pEditState();
        // The new item was named with 7 and the counter moved to 8.
        SetCounter(GetParam().id, 8);
        if (GetParam().group) {
            s->bNewGroupCreated = TRUE;
            s->s32OldGroupCount2Name = 7;
        } else {
            s->bNewWaypointCreated = TRUE;
            s->s32OldWaypointCount2Name = 7;
        }
    }
    bool Pending() const
    {
        const T_NAV_GROUP_EDIT_STATE* s = T_NAV_GROUP_pEditState();
        // Whether a new item of the case's kind still waits for save or cancel.
        return (GetParam().group ? s->bNewGroupCreated : s->bNewWaypointCreated) != FALSE;
    }
};

TEST_P(EditCounterTest, CleanExitCancelsAndPutsTheCounterBack)
{
    MarkNew();
    OpenWaypointForm(&Create_New_Waypoint);
    Press(KEY_EXIT);
    EXPECT_EQ(s_cancels, 1);
    EXPECT_EQ(s_cancelledIndex, 12);
    EXPECT_EQ(s_destroys, 1);
    EXPECT_FALSE(win.parent.bActive);
    // An unchanged window exits without asking.
    EXPECT_EQ(Asked(), nullptr);
    EXPECT_EQ(Counter(GetParam().id), 7u);
    EXPECT_FALSE(Pending());
    EXPECT_TRUE(Clicks().first);
}

TEST_P(EditCounterTest, SaveChangesYesKeepsTheAdvancedCounter)
{
    MarkNew();
    OpenWaypointForm(&Create_New_Waypoint);
    Clicks();
    // Left on the name as a whole is refused and does not make the window dirty.
    Left(); // the name as a whole: refused, nothing changes
    EXPECT_TRUE(Clicks().second);
    FocusOn(4);
    // Left on visibility changes a value, which makes the window dirty.
    Left();
    ASSERT_TRUE(win.bDirty);
    Press(KEY_EXIT);
    ASSERT_NE(Asked(), nullptr);
    EXPECT_STREQ(Asked()->pStatement, "Save Changes?");
    // The counter is not put back while the question is open.
    EXPECT_EQ(Counter(GetParam().id), 8u) << "not put back before the answer";
    EXPECT_TRUE(win.parent.bActive);
    Asked()->pYes();
    EXPECT_EQ(s_updates, 1);
    EXPECT_EQ(s_saves, 1);
    EXPECT_EQ(s_cancels, 0);
    EXPECT_FALSE(win.parent.bActive);
    // A saved item keeps its number, so the counter stays advanced.
    EXPECT_EQ(Counter(GetParam().id), 8u);
    EXPECT_FALSE(Pending());
}

TEST_P(EditCounterTest, SaveChangesNoCancelsAndPutsTheCounterBack)
{
    MarkNew();
    OpenWaypointForm(&Create_New_Waypoint);
    FocusOn(4);
    Left();
    Press(KEY_EXIT);
    ASSERT_NE(Asked(), nullptr);
    Asked()->pNo();
    EXPECT_EQ(s_saves, 0);
    EXPECT_EQ(s_cancels, 1);
    EXPECT_FALSE(win.parent.bActive);
    EXPECT_EQ(Counter(GetParam().id), 7u);
}

TEST_P(EditCounterTest, SaveChangesYesRefusedByTheUpdateKeepsTheWindow)
{
    MarkNew();
    OpenWaypointForm(&Create_New_Waypoint);
    FocusOn(4);
    Left();
    Press(KEY_EXIT);
    ASSERT_NE(Asked(), nullptr);
    // The update refuses after the question was asked, so Yes keeps the window and the new item
    // stays pending.
    s_updateAnswer = false;
    Clicks();
    Asked()->pYes();
    EXPECT_TRUE(Clicks().second);
    EXPECT_TRUE(win.parent.bActive);
    EXPECT_EQ(s_saves, 0);
    EXPECT_TRUE(Pending());
    EXPECT_EQ(Counter(GetParam().id), 8u);
}

INSTANTIATE_TEST_SUITE_P(Counters, EditCounterTest,
                         ::testing::Values(CounterCase{"group", FCID_SGID, true},
                                           CounterCase{"waypoint", FCID_SWID, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(EditWindowTest, ExitAndInfoEndTheEditingOnceTheValuesAreAccepted)
{
    for (U32 key : {KEY_EXIT, KEY_INFO}) {
        OpenWaypointForm();
        // Opens the character editor on the name (highlight 1).
        Right();
        ASSERT_EQ(fields[0].highlight, 1);
        s_updateAnswer = false;
        // A refusing update keeps the editor open on the same character.
        Press(key);
        EXPECT_EQ(fields[0].highlight, 1) << "refused: editing goes on";
        EXPECT_TRUE(Clicks().second);
        s_updateAnswer = true;
        Press(key);
        // Once accepted, the editing ends on the field as a whole; the window itself stays open
        // and nothing is asked.
        EXPECT_EQ(fields[0].highlight, 0);
        EXPECT_TRUE(win.parent.bActive);
        EXPECT_FALSE(T_NAV_GROUP_pEditState()->bEditMenuChange);
        EXPECT_EQ(Asked(), nullptr);
        // Closed before the loop opens the form again.
        T_NAV_GROUP_vEditWindowClose(&win);
    }
    // INFO outside the editor is consumed and does nothing.
    OpenWaypointForm();
    EXPECT_TRUE(Press(KEY_INFO));
    EXPECT_TRUE(win.parent.bActive);
    auto c = Clicks();
    EXPECT_FALSE(c.first || c.second);
}

TEST_F(EditWindowTest, MarkSavesOnlyAWindowOpenedByMark)
{
    OpenWaypointForm();
    // Without the mark flag, mark does nothing to the window.
    Press(KEY_MARK);
    EXPECT_TRUE(win.parent.bActive);
    EXPECT_EQ(s_saves, 0);
    T_NAV_GROUP_pEditState()->bMarkFlag = TRUE;
    s_updateAnswer = false;
    // With the flag set, a refusing update keeps both the window and the flag.
    Press(KEY_MARK);
    EXPECT_TRUE(win.parent.bActive);
    EXPECT_TRUE(T_NAV_GROUP_pEditState()->bMarkFlag);
    s_updateAnswer = true;
    Press(KEY_MARK);
    EXPECT_FALSE(win.parent.bActive);
    EXPECT_EQ(s_saves, 1);
    EXPECT_FALSE(T_NAV_GROUP_pEditState()->bMarkFlag);
}

TEST_F(EditWindowTest, OtherKeysAreRefusedAndDiagonalsIgnored)
{
    OpenWaypointForm();
    Press(KEY_GOTO);
    // A key the window has no use for gives a bad click.
    EXPECT_TRUE(Clicks().second);
    // A diagonal is ignored: no click and no focus change.
    Press(KEY_CURSOR, CURSOR_NORTH_EAST);
    auto c = Clicks();
    EXPECT_FALSE(c.first || c.second);
    EXPECT_EQ(Focus(), 0);
}

TEST_F(EditWindowTest, ConfirmationActionsWithoutAWindowOnlyClick)
{
    // With no popup open, the confirmation actions touch no callback and give only a good click.
    T_NAV_GROUP_pPage()->pPopupWindow = nullptr;
    T_NAV_GROUP_vEditWindowSaveAndExit(0);
    T_NAV_GROUP_vEditWindowCancelAndExit(0);
    EXPECT_EQ(s_saves + s_cancels, 0);
    EXPECT_TRUE(Clicks().first);
}

TEST_F(EditWindowTest, EditorHeadingByLabelAndTitle)
{
    OpenWaypointForm();
    const struct {
        const ARRAY_OF_STRING_PTRS* label;
        const ARRAY_OF_STRING_PTRS* title;
        const char* want;
    } cases[] = {
        {&Latitude, &Edit_Waypoint, "Edit Latitude"},
        {&Longitude, &Save_as_Waypoint, "Edit Longitude"},
        {&Wpm_Name, &Edit_Waypoint, "Edit Waypoint Name"},
        {&Name_, &Create_New_Waypoint, "Edit Waypoint Name"},
        {&Wpm_Name, &Save_as_Route, "Edit Route Name"},
        {&Wpm_Name, &New_Route, "Edit Route Name"},
        {&Wpm_Name, &Save_as_Track, "Edit Track Name"},
        {&Wpm_Name, &Create_New_Group, "Edit Group Name"},
        {&Wpm_Name, &Search_By_Name, "Name"},
        {&Date_dmy, &Wpm_Search_By, "Date"},
        {&Wpm_Name, &Wpm_Search_By, "Unknown"},
        {&Wpm_Icon, &Edit_Waypoint, "Unknown"},
    };
    for (const auto& c : cases) {
        win.parent.strTitle = c.title;
        fields[0].name = c.label;
        // The heading depends on the label and the window title: latitude and longitude give their
        // own headings whatever the title, a name label follows the title's item kind, and any
        // pairing not listed gives "Unknown".
        EXPECT_STREQ((*T_NAV_GROUP_pEditorHeading(&win, &fields[0]))[0], c.want) << (*c.label)[0];
    }
}

// ---- drawing ----

TEST_F(EditWindowTest, WaypointFormAsDrawn)
{
    OpenWaypointForm();
    // The static row shows the string it is given.
    fields[5].value_string = const_cast<char*>("04/05/26");
    FocusOn(3);
    T_NAV_GROUP_vEditWindowDraw(&win.parent, bmp);
    // With no character editor drawn, the flag stays FALSE.
    EXPECT_FALSE(T_NAV_GROUP_pEditState()->bEditMenuChange);
    ExpectMatchesReference("wpm_edit_waypoint_form");
}

TEST_F(EditWindowTest, TrackFormAsDrawn)
{
    strcpy(name, "Trip to the island");
    OpenTrackForm();
    FocusOn(3);
    T_NAV_GROUP_vEditWindowDraw(&win.parent, bmp);
    ExpectMatchesReference("wpm_edit_track_form");
}

TEST_F(EditWindowTest, CharacterEditorAsDrawn)
{
    OpenWaypointForm();
    Right();
    // Three moves open the editor on the name's third character.
    Right();
    Right();
    // Cleared first, so the draw has to set it itself.
    T_NAV_GROUP_pEditState()->bEditMenuChange = FALSE;
    T_NAV_GROUP_vEditWindowDraw(&win.parent, bmp);
    EXPECT_TRUE(T_NAV_GROUP_pEditState()->bEditMenuChange);
    ExpectMatchesReference("wpm_edit_name_editor");
}

TEST_F(EditWindowTest, InactiveRowsTakeNoPlace)
{
    OpenWaypointForm();
    // The form's height minus its fixed 40 gives the top edge of the first row.
    const S32 top = win.parent.ptAnchor.y + win.parent.nHeight - 40;
    FocusOn(1);
    T_NAV_GROUP_vEditWindowDraw(&win.parent, bmp);
    // Table(241) is the colour the test expects for the focused row's outline.
    const COLOR focusLine = Table(241);
    // The second row is focused, so the outline sits one row (54 pixels) below the first row's
    // edge.
    EXPECT_EQ(At(win.parent.ptAnchor.x + 1, top - 54 - 1), focusLine) << "second row outlined";
    Clear();
    fields[0].bInactive = TRUE;
    T_NAV_GROUP_vEditWindowDraw(&win.parent, bmp);
    // With the first row inactive, the focused row moves up and takes the first row's place.
    EXPECT_EQ(At(win.parent.ptAnchor.x + 1, top - 1), focusLine) << "now the first row";
}

class EditUnicodeWindowTest : public EditWindowTest {
protected:
    void SetUp() override
    {
        EditWindowTest::SetUp();
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        // Sets the language to Korean in the Unicode mode for the two-byte name tests.
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, LANGUAGE_KOREAN, P_DEFAULT_SETTING, D_UNSIGNED32, nullptr,
                                        DB_NEVER_EXPIRES);
        U_WSTRING_vSetUnicodeLanguage(TRUE);
    }
    void TearDown() override
    {
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        H_DATABASE_vDeleteEntry(FCID_SLNG);
        EditWindowTest::TearDown();
    }
    static std::vector<U16> Units(const char* s, size_t n)
    {
        std::vector<U16> v;
        for (size_t i = 0; i < n; i++)
            v.push_back((U16)(((U8)s[2 * i] << 8) | (U8)s[2 * i + 1]));
        return v;
    }
};

// A two-byte waypoint name: the type code first, then the language's letters.
TEST_F(EditUnicodeWindowTest, TypeCodeAndLettersOfATwoByteName)
{
    // The no-type code 0xFDFF, then 'A' and a 16-bit zero, in a twelve-byte buffer.
    char wide[12] = {(char)0xFD, (char)0xFF, 0, 'A', 0, 0};
    fields.clear();
    // The mask "MUUUU" makes the first position a type code and the rest letters of the language.
    fields.push_back(Field(&Wpm_Name, EDIT_TYPE_MIXED_CHAR, wide, 5, "MUUUU"));
    fields.push_back(Field(&Save, EDIT_TYPE_SAVE, nullptr));
    fields.push_back(EDIT_FIELD{});
    fields[0].highlight = 0;
    Open(&Edit_Waypoint, 410, 0);
    Right();
    Up();
    Up();
    Up();
    // From 0xFDFF three steps give 0xFDD0, 0xFDD1 and then 0xFDD3.
    EXPECT_EQ(Units(wide, 1)[0], 0xFDD3) << "0xFDD0, 0xFDD1, then past the reserved code";
    Right();
    Right(); // the end of the text: a blank
    EXPECT_EQ(Units(wide, 4), (std::vector<U16>{0xFDD3, 'A', ' ', 0}));
    // Stepping back from the blank gives '9', the character before it in the name alphabet.
    Down();
    EXPECT_EQ(Units(wide, 3)[2], '9') << "the blank's predecessor in the name alphabet";
    T_NAV_GROUP_vEditWindowDraw(&win.parent, bmp);
    ExpectMatchesReference("wpm_edit_unicode_editor");
}

// The name of a waypoint record is 12 bytes: a type code and four characters
// fill it with the 16-bit terminator; walking and stepping to the end of the
// field never writes past it.
TEST_F(EditUnicodeWindowTest, ATwoByteNameNeverOutgrowsItsRecord)
{
    struct {
        char name[12];
        // Four bytes of 0x5A right after the twelve-byte name catch any write past the record.
        char guard[4];
    } buf;
    memset(&buf, 0, sizeof buf);
    memset(buf.guard, 0x5A, sizeof buf.guard);
    buf.name[0] = (char)0xFD;
    buf.name[1] = (char)0xFF;
    fields.clear();
    // The mask lists six positions while the field holds five, so the field's length sets the end.
    fields.push_back(Field(&Wpm_Name, EDIT_TYPE_MIXED_CHAR, buf.name, 5, "MUUUUU"));
    fields.push_back(Field(&Save, EDIT_TYPE_SAVE, nullptr));
    fields.push_back(EDIT_FIELD{});
    fields[0].highlight = 0;
    Open(&Create_New_Waypoint, 410, 0);
    // Five moves and steps set the type code and then four letters.
    for (int k = 0; k < 5; k++) {
        Right();
        Up();
    }
    // A move past the fifth position ends the editing.
    Right();
    EXPECT_EQ(fields[0].highlight, 0) << "the editing ended past the fifth position";
    // Bytes 10 and 11 hold the 16-bit zero that ends the name.
    EXPECT_EQ(Units(buf.name, 6)[5], 0) << "ended by a 16-bit zero";
    EXPECT_NE(Units(buf.name, 5)[4], 0) << "four characters after the type code";
    for (char g : buf.guard)
        EXPECT_EQ(g, 0x5A);
}

} // namespace
