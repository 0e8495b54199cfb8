// The current track's look and the track defaults: the rows shown by
// visibility and style, the value steps, the random default colour and what
// saving writes.
#include "edit_fixture.h"
#include "edit_golden.h"

#include "core/u_lang_texts.h"
#include "graphics/g_buffers.h"
#include "graphics/gfx_canvas.h"

namespace {

using namespace tnavedit;

// The setups read the stored values, so each helper writes its settings before opening its screen.
// Defaults takes visibility as a U32 because it is stored as all ones or zero.
class TrackLook : public NavEditTest {
protected:
    static void Current(BOOLEAN visible, U32 style, U32 color)
    {
        H_DATABASE_bUpdateValueBoolean(FCID_SCTV, visible, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SNCP, style, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SNCC, color, P_NORMAL);
        T_NAV_EDIT_vCurrentTrackAppearanceSetup();
    }
    static void Defaults(U32 visible, U32 style, U32 setting, U32 color)
    {
        H_DATABASE_bUpdateValueU32(FCID_SNDV, visible, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SNDS, style, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SNRC, setting, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_SNDC, color, P_NORMAL);
        T_NAV_EDIT_vTrackDefaultsSetup();
    }
    // Renders into a throwaway canvas. No pixel is checked; this only runs the drawing for the
    // state reached.
    static void Draw()
    {
        gfxtest::Canvas c(800, 480);
        T_NAV_EDIT_vRender(&c.bm, nullptr);
    }
};

TEST_F(TrackLook, RowsFollowVisibilityAndStyle)
{
    const struct {
        bool defaults;
        BOOLEAN visible;
        U32 style;
        // down lists the row reached after each Down from the visibility row. A repeated SAVE
        // shows that Down stays on the save row. Style 0 drops the colour row, a hidden current
        // track leaves only save, and the defaults keep style and colour rows even when not
        // visible.
        std::vector<TRK_EDIT_STATE> down;
    } cases[] = {
        {false, TRUE, 2, {TRK_EDIT_STYLE, TRK_EDIT_COLOR, TRK_EDIT_SAVE, TRK_EDIT_SAVE}},
        {false, TRUE, 0, {TRK_EDIT_STYLE, TRK_EDIT_SAVE, TRK_EDIT_SAVE}},
        {false, FALSE, 2, {TRK_EDIT_SAVE, TRK_EDIT_SAVE}},
        {true, FALSE, 2, {TRK_EDIT_STYLE, TRK_EDIT_COLOR, TRK_EDIT_SAVE}},
        {true, TRUE, 0, {TRK_EDIT_STYLE, TRK_EDIT_SAVE}},
    };
    for (const auto& c : cases) {
        if (c.defaults)
            Defaults(c.visible ? 0xFFFFFFFF : 0, c.style, 3, 3);
        else
            Current(c.visible, c.style, 3);
        std::vector<TRK_EDIT_STATE> seen;
        for (size_t i = 0; i < c.down.size(); i++) {
            Down();
            seen.push_back(s_TrkEdit.eState);
        }
        EXPECT_EQ(c.down, seen) << c.defaults << c.visible << c.style;
        Draw();
        // And back up to the visibility row.
        while (s_TrkEdit.eState != TRK_EDIT_VISIBILITY)
            Up();
        T_NAV_EDIT_vResetState();
    }
}

// Worked: style 1 goes Left to 0 and stays at 0, then Right returns it to 1. Colour 15 refuses
// Left, and Right lowers it to 14. Saving writes SNCC 14 and SNCP 1. SCTV, deleted just before,
// stays absent, so unchanged visibility is not written.
TEST_F(TrackLook, CurrentTrackStepsAndSavesOnlyWhatChanged)
{
    Current(TRUE, 1, 15);
    Clicked();
    EXPECT_TRUE(Right());
    EXPECT_EQ(2, Clicked()) << "visible already: refused, and the row's click";
    Down();
    EXPECT_TRUE(Left());
    EXPECT_EQ(0u, s_TrkEdit.u32Style);
    Left();
    EXPECT_EQ(0u, s_TrkEdit.u32Style) << "at the end";
    Right(); // back to 1, as stored
    Down(); // colour
    Clicked();
    EXPECT_TRUE(Left());
    EXPECT_EQ(2, Clicked()) << "15 is the top";
    Right(); // lowers
    EXPECT_EQ(14u, s_TrkEdit.u32ActualColor);
    Down();
    H_DATABASE_vDeleteEntry(FCID_SCTV); // untouched: not written
    EXPECT_TRUE(Right());
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    EXPECT_EQ(14u, U(FCID_SNCC));
    EXPECT_EQ(1u, U(FCID_SNCP)) << "changed and changed back: written as it is";
    BOOLEAN v = FALSE;
    EXPECT_FALSE(H_DATABASE_bFetchBoolean(FCID_SCTV, &v, nullptr, nullptr));
}

TEST_F(TrackLook, TheDefaultColourGoesRandomPastFifteen)
{
    // From setting 15, Left goes to 16, which turns on random colour with an actual colour of 14
    // or less. A further Left is refused, and Right returns to 15 with random off. Saving writes
    // 16 and the actual colour in force.
    Defaults(0xFFFFFFFF, 2, 15, 15);
    Down();
    Down();
    ASSERT_EQ(TRK_EDIT_COLOR, s_TrkEdit.eState);
    Clicked();
    EXPECT_TRUE(Left());
    EXPECT_EQ(1, Clicked());
    EXPECT_TRUE(s_TrkEdit.bUseRandomColor);
    EXPECT_EQ(16u, s_TrkEdit.u32ColorSetting);
    EXPECT_LE(s_TrkEdit.u32ActualColor, 14u);
    Draw();
    EXPECT_TRUE(Left());
    EXPECT_EQ(2, Clicked()) << "already random";
    Right();
    EXPECT_EQ(15u, s_TrkEdit.u32ColorSetting);
    EXPECT_FALSE(s_TrkEdit.bUseRandomColor);
    Left();
    EXPECT_TRUE(s_TrkEdit.bUseRandomColor);
    Down();
    Right(); // save
    EXPECT_EQ(16u, U(FCID_SNRC));
    EXPECT_LE(U(FCID_SNDC), 14u) << "the random colour in force";
}

// For each stored value, the cursor key toggles visibility. Exit then asks, and Yes stores the
// opposite: all ones becomes 0, and 0 becomes all ones.
TEST_F(TrackLook, VisibilityIsStoredAsAllOnesOrZero)
{
    for (U32 stored : {0xFFFFFFFFu, 0u}) {
        Defaults(stored, 2, 3, 3);
        Press(KEY_CURSOR, stored ? CURSOR_WEST : CURSOR_EAST);
        EXPECT_TRUE(Press(KEY_EXIT));
        ASSERT_TRUE(Answer(true));
        EXPECT_EQ(stored ? 0u : 0xFFFFFFFFu, U(FCID_SNDV));
    }
}

// Visibility is toggled off and back on, yet Exit still asks. Answering No closes the screen and
// leaves SCTV TRUE.
TEST_F(TrackLook, AnyChangeAsksEvenWhenUndone)
{
    Current(TRUE, 2, 3);
    Left();
    Right(); // back to visible
    EXPECT_TRUE(Press(KEY_EXIT));
    EXPECT_EQ(NAV_EDIT_CURRENT_TRACK_APPEARANCE, T_NAV_EDIT_eState()) << "asking";
    ASSERT_TRUE(Answer(false));
    EXPECT_EQ(NAV_EDIT_NONE, T_NAV_EDIT_eState());
    BOOLEAN v = FALSE;
    EXPECT_TRUE(H_DATABASE_bFetchValidBoolean(FCID_SCTV, &v));
    EXPECT_TRUE(v);
}

TEST_F(TrackLook, DrawingsMatchTheirReferences)
{
    const struct {
        const char* name;
        bool defaults;
        int downs;
    } cases[] = {{"track_current_style", false, 1}, {"track_defaults_color", true, 2}};
    for (const auto& c : cases) {
        if (c.defaults)
            Defaults(0xFFFFFFFF, 2, 16, 4);
        else
            Current(TRUE, 1, 9);
        for (int i = 0; i < c.downs; i++)
            Down();
        gfxtest::Canvas canvas(800, 480, 0);
        T_NAV_EDIT_vRender(&canvas.bm, nullptr);
        editgolden::ExpectMatches(canvas, c.name);
        // Closes the screen, so the next case's setup starts from a closed screen.
        T_NAV_EDIT_vResetState();
    }
}

} // namespace
