// Track forms: only what changed is written, the colour field follows the
// style, "Save As" copies a whole track with its appearance and date, and
// the copy is refused with a note when there is no slot or no block.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/u_lang_texts.h"
#include "form_support.h"
#include "navdata/store_faults.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_alarm.h"
#include "wpmanager/t_nav_group_text.h"
#include "wpmanager/t_nav_group_track.h"

namespace {

// Number of points in the track built by SetUp; later checked against the header's u16Count, the
// copy's count and the edit form's "500 Trackpoints" footer.
constexpr U32 kPoints = 500;

// Each test starts with one track at slot index, in a group G that hangs under the root and is the
// default group, with the group page entered and the highlight on that track.
class TrackEditTest : public FormTest {
protected:
    // Item ids on the group page: track is the id that TrackId gives for slot index, and group is
    // G's id; both stay NAV_ID_NONE until SetUp fills them.
    U16 group = NAV_ID_NONE, track = NAV_ID_NONE;
    U32 index = 0;

    void SetUp() override
    {
        FormTest::SetUp();
        // A track of 500 points, thin line in colour 5, linked into a group.
        std::unique_ptr<TRACK> t(new TRACK{});
        // The header is cleared before any point is added, so the count starts from zero and ends
        // at kPoints.
        U_NAV_vClearTrack(&t->sHeader);
        for (U32 i = 0; i < kPoints; i++)
            U_NAV_vAddTrackPoint(t.get(), POINT{(S32)i * 100, (S32)i * 37}, (U16)i, FALSE);
        // The date 1400000000 passed here is the one the "Save As" test expects to find unchanged
        // on the copy.
        index = T_NAV_nAddTrack(t.get(), 1400000000, "COAST", FALSE);
        ASSERT_LT(index, NAV_MAX_TRACKS);
        track = TrackId(index);
        ASSERT_TRUE(T_NAV_bSetTrackStyle(index, TRACK_STYLE_THIN_LINE));
        ASSERT_TRUE(T_NAV_bSetTrackColor(index, 5));
        T_NAV_vSetTrackVisibility(index, TRUE);
        group = PokeGroup("G", Root(), {track});
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), group));
        ASSERT_TRUE(T_NAV_GROUP_DATA_bSetDefaultGroup(group));
        T_NAV_GROUP_vSetup();
        T_NAV_GROUP_bEnterGroup(group, track);
        ASSERT_EQ(T_NAV_GROUP_u16HighlightedItem(), track);
        // The result is dropped here, so that later checks see only the clicks that come after
        // setup.
        Clicks();
    }
    // Path of the track's own file, which the colour test dates back and then checks for a
    // rewrite.
    std::string File(U32 i) const { return Path("tracks", i); }
    // The result of stat is not checked; st is zero-initialised, so a failed stat gives 0.
    static time_t MTime(const std::string& p)
    {
        struct stat st{};
        stat(p.c_str(), &st);
        return st.st_mtime;
    }
    // Reads the name from the header in memory, not from the track's file on flash.
    static std::string Name(U32 i) { return T_NAV_pGetTrackHeader(i)->sName; }
    // The stored track is copied into a buffer owned by the caller before
    // T_NAV_NVRAM_vReleaseTrack is called, so the result does not depend on the loader's buffer
    // after release.
    static std::unique_ptr<TRACK> Load(U32 i)
    {
        std::unique_ptr<TRACK> t(new TRACK{});
        BOOLEAN loaded = FALSE;
        const TRACK* s = T_NAV_NVRAM_pLoadTrackChecked(i, &loaded);
        memcpy(t.get(), s, sizeof *t);
        T_NAV_NVRAM_vReleaseTrack();
        EXPECT_TRUE(loaded);
        return t;
    }
    // A slot counts as used when its header's point count is nonzero; empty slots have a count of
    // 0.
    static U32 Tracks()
    {
        U32 n = 0;
        for (U32 i = 0; i < NAV_MAX_TRACKS; i++)
            if (T_NAV_pGetTrackHeader(i)->u16Count != 0)
                n++;
        return n;
    }
    // The save-as form with a name typed, saved from its Save row.
    void SaveAs(const char* name)
    {
        // The form for item 0 must be the save-as form (TRUE). One Down from the name reaches
        // Save, where the edit form needs four.
        T_NAV_GROUP_vSaveAsTrack(0);
        ASSERT_EQ(Open(), T_NAV_GROUP_pTrackForm(TRUE));
        SetText(Open()->pEditFields[0], name);
        Down();
        Right();
    }
};

TEST_F(TrackEditTest, EditFormShowsTheStoredTrack)
{
    // The edit form is the FALSE variant of T_NAV_GROUP_pTrackForm. Its fields are, in order:
    // name, visibility, style and colour.
    T_NAV_GROUP_vEditTrack(0);
    POPUP_EDIT_WINDOW* w = Open();
    ASSERT_EQ(w, T_NAV_GROUP_pTrackForm(FALSE));
    EXPECT_STREQ(T_NAV_GROUP_TEXT_pc(w->parent.strTitle), "Edit Track");
    EXPECT_EQ(w->parent.nWidth, 420);
    EXPECT_EQ(w->parent.nHeight, 388);
    EXPECT_EQ(Text(w->pEditFields[0]), "COAST");
    // 19 characters for the name in a one-byte language; the wide-name test expects 9.
    EXPECT_EQ(w->pEditFields[0].string_len, 19);
    EXPECT_EQ(w->pEditFields[0].left_part_percent, 21);
    EXPECT_EQ(w->pEditFields[1].value_string[0], 1);
    EXPECT_EQ(w->pEditFields[2].value_string[0], TRACK_STYLE_THIN_LINE);
    EXPECT_EQ(w->pEditFields[3].value_string[0], 5);
    ASSERT_NE(w->parent.ppStrFooter, nullptr);
    // Only the "Created: " prefix is checked (rfind at 0), so the date format does not matter. The
    // footer list ends with a null entry.
    EXPECT_EQ(std::string(w->parent.ppStrFooter[0]).rfind("Created: ", 0), 0u);
    EXPECT_STREQ(w->parent.ppStrFooter[1], "500 Trackpoints");
    EXPECT_EQ(w->parent.ppStrFooter[2], nullptr);
}

TEST_F(TrackEditTest, ChangingOnlyTheColourWritesOnlyTheColour)
{
    // An old file time shows whether the track's file was written again.
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, File(index).c_str(), old, 0), 0);
    T_NAV_GROUP_vEditTrack(0);
    ASSERT_NE(Open(), nullptr);
    Down();
    Down();
    Down();
    EXPECT_EQ(T_NAV_GROUP_pEditFocusedField(Open()), &Open()->pEditFields[3]);
    Left(); // colour forward: 5 -> 6
    // From the colour field, one Down reaches the Save row and Right presses it; the form then
    // closes.
    Down();
    Right(); // Save
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(Clicks().good);
    // Only the colour moves, from 5 to 6; style, visibility and name keep SetUp's values.
    EXPECT_EQ(T_NAV_nGetTrackColor(index), 6);
    EXPECT_EQ(T_NAV_nGetTrackStyle(index), TRACK_STYLE_THIN_LINE);
    EXPECT_TRUE(T_NAV_bGetTrackVisibility(index));
    EXPECT_EQ(Name(index), "COAST");
    EXPECT_EQ(MTime(File(index)), 946684800) << "the track's file was not rewritten";
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), track);
}

TEST_F(TrackEditTest, RenameWritesTheNameIntoTheTracksFile)
{
    T_NAV_GROUP_vEditTrack(0);
    ASSERT_NE(Open(), nullptr);
    // The trailing spaces are trimmed before storing, so the stored name is "HARBOUR RUN".
    SetText(Open()->pEditFields[0], "HARBOUR RUN   ");
    Down();
    Right(); // visibility: Visible -> Hidden
    // Three Downs move from visibility past style and colour to Save.
    Down();
    Down();
    Down();
    Right();
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(Name(index), "HARBOUR RUN");
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(index));
    // Reading from flash shows that the new name went into the track's own file and that all 500
    // points are still there.
    const auto stored = Load(index); // what flash holds
    EXPECT_STREQ(stored->sHeader.sName, "HARBOUR RUN");
    EXPECT_EQ(stored->sHeader.u16Count, kPoints);
}

TEST_F(TrackEditTest, ColourFieldFollowsTheStyle)
{
    // stored is the style written before the form opens. The two flags give the colour field's
    // inactive state when the form opens and after one step forward of the style.
    struct Case {
        U8 stored;
        bool inactiveAtOpening;
        bool inactiveAfterStepForward;
    };
    // Left steps a one-value field forward: 0 -> 1, 3 -> 0.
    for (const Case& c : {Case{TRACK_STYLE_BREADCRUMBS, true, false}, Case{TRACK_STYLE_WIDE_LINE, false, true},
                          Case{TRACK_STYLE_SHORT_DASHED_LINE, false, false}}) {
        SCOPED_TRACE((int)c.stored);
        ASSERT_TRUE(T_NAV_bSetTrackStyle(index, c.stored));
        // Forgets the window left open by the previous case so that vEditTrack opens a new form.
        Page().pPopupWindow = nullptr;
        T_NAV_GROUP_vEditTrack(0);
        POPUP_EDIT_WINDOW* w = Open();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pEditFields[3].bInactive != FALSE, c.inactiveAtOpening);
        Down();
        Down();
        ASSERT_EQ(T_NAV_GROUP_pEditFocusedField(w), &w->pEditFields[2]);
        // The colour field's inactive flag changes as soon as the style steps, before anything is
        // saved.
        Left();
        EXPECT_EQ(w->pEditFields[3].bInactive != FALSE, c.inactiveAfterStepForward);
    }
}

TEST_F(TrackEditTest, SaveAsCopiesTheWholeTrackWithItsAppearanceAndDate)
{
    // The appearance is moved away from SetUp's values (wide line, colour 9, hidden), so the copy
    // can only match by taking it from the source track.
    ASSERT_TRUE(T_NAV_bSetTrackStyle(index, TRACK_STYLE_WIDE_LINE));
    ASSERT_TRUE(T_NAV_bSetTrackColor(index, 9));
    T_NAV_vSetTrackVisibility(index, FALSE);
    const U32 before = Tracks();
    SaveAs("COAST 2");
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(Clicks().good);
    ASSERT_EQ(Tracks(), before + 1);
    // NAV_MAX_TRACKS means "not found". The scan keeps the last used slot other than the original.
    U32 copy = NAV_MAX_TRACKS;
    for (U32 i = 0; i < NAV_MAX_TRACKS; i++)
        if (i != index && T_NAV_pGetTrackHeader(i)->u16Count != 0)
            copy = i;
    ASSERT_LT(copy, NAV_MAX_TRACKS);
    EXPECT_EQ(Name(copy), "COAST 2");
    EXPECT_EQ(T_NAV_pGetTrackHeader(copy)->u16Count, kPoints);
    // The copy keeps the original's date of 1400000000, not the time the copy was made.
    EXPECT_EQ(T_NAV_pGetTrackHeader(copy)->u32DateTime, 1400000000u);
    EXPECT_EQ(T_NAV_nGetTrackStyle(copy), TRACK_STYLE_WIDE_LINE);
    EXPECT_EQ(T_NAV_nGetTrackColor(copy), 9);
    EXPECT_FALSE(T_NAV_bGetTrackVisibility(copy));
    // Both tracks are read back from flash, and their whole aDelta arrays are compared byte for
    // byte.
    const auto a = Load(index), b = Load(copy);
    EXPECT_EQ(memcmp(a->aDelta, b->aDelta, sizeof a->aDelta), 0) << "every point copied";
    EXPECT_EQ(Name(index), "COAST");
    // Linked into the current directory; the highlight stays on the old track.
    const std::vector<U16> listed = List();
    EXPECT_NE(std::find(listed.begin(), listed.end(), TrackId(copy)), listed.end());
    EXPECT_EQ(T_NAV_GROUP_u16HighlightedItem(), track);
}

TEST_F(TrackEditTest, SaveAsWithTheOldNameIsRefused)
{
    const U32 before = Tracks();
    T_NAV_GROUP_vSaveAsTrack(0);
    ASSERT_NE(Open(), nullptr);
    // "COAST  " is still the old name once its trailing spaces go, so it is refused.
    SetText(Open()->pEditFields[0], "COAST  ");
    Down();
    Right();
    // The form stays open with a bad click and a note, so another name can be typed.
    EXPECT_NE(Open(), nullptr) << "the window stays";
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Notes(), std::vector<std::string>{"You must specify a new name"});
    EXPECT_EQ(Tracks(), before);
}

TEST_F(TrackEditTest, SaveAsIsRefusedWithANoteWhenTheStoreOrThePoolsAreFull)
{
    for (const char* what : {"no track slot", "no block"}) {
        SCOPED_TRACE(what);
        std::vector<void*> taken;
        // Every empty slot is filled with a "FULL" track, so the store has no free slot.
        if (std::string(what) == "no track slot") {
            for (U32 i = 0; i < NAV_MAX_TRACKS; i++)
                if (T_NAV_pGetTrackHeader(i)->u16Count == 0)
                    PokeTrack(i, "FULL");
        } else {
            while (void* p = H_MEMORY_pvMallocNoWait(sizeof(TRACK)))
                taken.push_back(p);
            ASSERT_FALSE(taken.empty());
        }
        const Snapshot before = Snap();
        const U32 tracks = Tracks();
        // Drains notes and clicks from the setup above, so the checks see only those from the
        // refused save.
        Notes();
        Clicks();
        SaveAs("ANOTHER");
        EXPECT_EQ(Open(), T_NAV_GROUP_pTrackForm(TRUE)) << "the form stays";
        EXPECT_TRUE(Clicks().bad);
        EXPECT_EQ(Notes(), std::vector<std::string>{"No more tracks can be saved. Out of track memory."});
        EXPECT_EQ(Tracks(), tracks);
        EXPECT_TRUE(Snap().slots == before.slots) << "nothing linked";
        // KEY_EXIT closes the form. Then the blocks are freed so the next case and later tests can
        // allocate.
        Press(KEY_EXIT);
        EXPECT_EQ(Open(), nullptr);
        for (void* p : taken)
            H_MEMORY_vFree(p);
    }
}

// A copy whose link into the directory cannot be written would be swept
// away by the next start: it is taken back, with the store's note. Two
// starts later the store holds the one track it held.
TEST_F(TrackEditTest, ACopyWhoseLinkCannotBeWrittenIsTakenBack)
{
    // While this object lives, the store's notes go to T_NAV_ALARM_vSetNavUIRawNote, where Notes()
    // collects the "Could not save" text.
    navfaults::StoreNotesTo storeNotes(T_NAV_ALARM_vSetNavUIRawNote);
    // The group on flash too, so that starts find the track linked.
    for (U32 s : navfaults::GroupSlots(group)) {
        // A group slot's id is NAV_ID_GROUP_BASE plus its slot number.
        const U16 id = (U16)(NAV_ID_GROUP_BASE + s);
        const GROUP_SLOT slot = *T_NAV_pGetGroupSlot(id);
        // Each in-memory slot is written back through the setter, so the files on flash hold the
        // group as memory does.
        ASSERT_TRUE(T_NAV_bSetGroupSlot(id, &slot));
    }
    const U32 tracks = Tracks();
    navfaults::BlockedFiles blocked;
    for (U32 s : navfaults::GroupSlots(group))
        ASSERT_NO_FATAL_FAILURE(blocked.Block(Path("wpts", s)));
    Notes();
    Clicks();
    SaveAs("COAST 2");
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(Notes(), std::vector<std::string>{"Could not save navigation data"});
    EXPECT_EQ(Tracks(), tracks);
    // The block is lifted before the restarts, so they read the files normally and the track count
    // shows only what was stored.
    blocked.Lift();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Restart();
        EXPECT_EQ(Tracks(), tracks);
        EXPECT_EQ(Name(index), "COAST");
    }
}

TEST_F(TrackEditTest, SaveAsOfSomethingElseAddsNothing)
{
    const U16 w = PokeWpt("WPT");
    ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(group, w));
    T_NAV_GROUP_bEnterGroup(group, w);
    const U32 tracks = Tracks();
    TRACK_HEADER h{};
    strcpy(h.sName, "X");
    // w is a waypoint, so it cannot be copied as a track.
    EXPECT_FALSE(T_NAV_GROUP_bSaveAsTrackCopy(&h, w));
    // Both calls are refused, and the track count is unchanged.
    EXPECT_FALSE(T_NAV_GROUP_bSaveAsTrackCopy(&h, (U16)(track ^ 0x0040))) << "another unit's track";
    EXPECT_EQ(Tracks(), tracks);
}

TEST_F(TrackEditTest, UnicodeNameIsNineWideCharacters)
{
    wpm::UseTwoByteLanguage(true);
    // "SEA" as three two-byte units with the zero byte first in each, ended by a zero unit.
    const char wide[] = {0, 'S', 0, 'E', 0, 'A', 0, 0};
    ASSERT_TRUE(T_NAV_vRenameTrack(index, wide));
    for (BOOLEAN saveAs : {FALSE, TRUE}) {
        SCOPED_TRACE(saveAs ? "save as" : "edit");
        Page().pPopupWindow = nullptr;
        if (saveAs)
            T_NAV_GROUP_vSaveAsTrack(0);
        else
            T_NAV_GROUP_vEditTrack(0);
        ASSERT_NE(Open(), nullptr);
        EDIT_FIELD& f = Open()->pEditFields[0];
        EXPECT_EQ(f.type, EDIT_TYPE_CHAR_U);
        // The length is counted in two-byte units: nine of them.
        EXPECT_EQ(f.string_len, 9);
        EXPECT_EQ(memcmp(f.value_string, wide, sizeof wide), 0);
        // Nine units fill the field; the record's name is ended after them.
        char nine[20] = {};
        for (int k = 0; k < 9; k++)
            nine[2 * k + 1] = (char)('A' + k);
        memcpy(f.value_string, nine, sizeof nine);
        // The update function copies the field into the form's record. For save-as the record is a
        // TRACK_HEADER; for edit it is a TRACK_INFO.
        ASSERT_TRUE(Open()->pUpdateDataFunc(Open()));
        const char* name = saveAs ? static_cast<TRACK_HEADER*>(Open()->pData)->sName
                                  : static_cast<TRACK_INFO*>(Open()->pData)->trackHeader.sName;
        // All 20 bytes must match, so the record's name holds all nine units and the ending zero
        // unit.
        EXPECT_EQ(memcmp(name, nine, sizeof nine), 0);
    }
    wpm::UseTwoByteLanguage(false);
}

} // namespace
