// Bulk actions behind a confirmation: format, export, delete all; and the
// engine's own confirmation queue.
#include "reg_fixture.h"

#include <string.h>
#include <sys/stat.h>

#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_confirm_internal.h"
#include "ui/t_messagebox.h"
#include "ui/u_keyboard.h"

namespace {

// Each test resets the confirmation state. The wait and key-stop hooks are replaced with
// recorders, so the tests can see delays and key stops without any real waiting.
class Confirmations : public NavEngineTest {
protected:
    // These members are static because the hooks are capture-less lambdas converted to plain
    // function pointers, and those can only reach static data.
    static inline std::vector<TICKS> waits;
    static inline int keyStops = 0;

    void SetUp() override
    {
        NavEngineTest::SetUp();
        tnavconfirm::ResetState();
        waits.clear();
        keyStops = 0;
        tnavconfirm::s_confirm.pfnWait = [](TICKS t) { waits.push_back(t); };
        tnavconfirm::s_confirm.pfnStopKeys = [] { ++keyStops; };
    }
    void TearDown() override
    {
        tnavconfirm::ResetState();
        NavEngineTest::TearDown();
    }

    // Returns the text in the current language, which is what the shown box holds.
    static const char* en(const ARRAY_OF_STRING_PTRS& t) { return t[nCurrentLanguage()]; }

    // Answers the shown box; FALSE when none was shown.
    static bool Answer(bool yes)
    {
        const MESSAGEBOX_CONF_NODE* head = T_MESSAGEBOX_pHeadConf();
        if (head == nullptr)
            return false;
        MESSAGEBOX_ACTION a = yes ? head->pYes : head->pNo;
        const char* text = head->pStatement;
        if (a != nullptr)
            a();
        // The box goes once answered, as the message-box task does.
        T_MESSAGEBOX_vRemoveAllMatching(text);
        return true;
    }
    static std::string Question()
    {
        const MESSAGEBOX_CONF_NODE* head = T_MESSAGEBOX_pHeadConf();
        return head != nullptr ? head->pStatement : "";
    }

    static void SetCounters(U32 v)
    {
        for (FOURCHARID k : {FCID_SGID, FCID_SWCN, FCID_SRCN, FCID_SWID})
            H_DATABASE_bUpdateValueU32(k, v, P_NORMAL);
    }
    static std::vector<U32> Counters()
    {
        std::vector<U32> out;
        for (FOURCHARID k : {FCID_SGID, FCID_SWCN, FCID_SRCN, FCID_SWID}) {
            // The 0xDEAD starting value makes a failed fetch show up as a mismatch instead of
            // passing by chance.
            U32 v = 0xDEAD;
            H_DATABASE_bFetchU32(k, &v, nullptr, nullptr);
            out.push_back(v);
        }
        return out;
    }
};

// The question must come first, with no command sent until Yes. Yes then brings one wipe command,
// one key stop, a 1000-tick wait and a layer registration for the notice.
TEST_F(Confirmations, FormatAsksThenShowsTheNoticeStopsKeysAndHandsTheWipeToTheTask)
{
    T_NAV_vWipeNav();
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(Question(), en(Continue_Nav_Confirm));
    EXPECT_TRUE(Commands(M_NAV).empty());

    ASSERT_TRUE(Answer(true));
    EXPECT_EQ(Commands(M_NAV), (std::vector<CMD_ID>{CMD_ID_NAV_WIPE_FLASH}));
    EXPECT_EQ(keyStops, 1);
    EXPECT_EQ(waits, (std::vector<TICKS>{1000}));
    bool notice = false;
    Drain(M_VIEW, [&](GENERIC_MESSAGE* g) { notice |= g->Cmd == CMD_ID_REGISTER_LAYER; });
    EXPECT_TRUE(notice);
}

// A format that could not wipe anything puts why in place of the formatting
// notice (on its layer, so the notice goes first) and holds it long enough
// to be read.
TEST_F(Confirmations, FormatThatFailedShowsWhyInPlaceOfTheNotice)
{
    // The busy notice is started first so the failure can be seen replacing it. Clearing the waits
    // keeps only the failure's own delay.
    T_NAV_vStartFormatBusy();
    waits.clear();
    T_NAV_vShowFormatFailed();
    std::vector<std::pair<CMD_ID, DRAW_FUNCTION*>> seen; // what the view task was asked for that layer
    Drain(M_VIEW, [&](GENERIC_MESSAGE* g) {
        if (g->Cmd == CMD_ID_REGISTER_LAYER) {
            const auto* m = reinterpret_cast<const MSG_REGISTER_LAYER*>(g);
            if (m->layer == CONFIRM_MENU_LAYER)
                seen.emplace_back(g->Cmd, m->pDrawFunction);
        } else if (g->Cmd == CMD_ID_UNREGISTER_LAYER) {
            if (reinterpret_cast<const MSG_UNREGISTER_LAYER*>(g)->layer == CONFIRM_MENU_LAYER)
                seen.emplace_back(g->Cmd, nullptr);
        }
    });
    // The order matters: the busy notice is registered, removed, and then the failure notice takes
    // the same layer.
    const std::vector<std::pair<CMD_ID, DRAW_FUNCTION*>> want = {
        {CMD_ID_REGISTER_LAYER, T_NAV_vBusyFormatNoticeDisplay},
        {CMD_ID_UNREGISTER_LAYER, nullptr},
        {CMD_ID_REGISTER_LAYER, T_NAV_vFormatFailedNoticeDisplay},
    };
    EXPECT_TRUE(seen == want) << seen.size() << " layer requests";
    EXPECT_EQ(waits, (std::vector<TICKS>{5000}));
}

TEST_F(Confirmations, FormatAnsweredNoLeavesEverything)
{
    T_NAV_vWipeNav();
    ASSERT_TRUE(Answer(false));
    EXPECT_TRUE(Commands(M_NAV).empty());
    EXPECT_EQ(keyStops, 0);
}

TEST_F(Confirmations, FormatWithoutTheNavigationTaskKeepsTheKeys)
{
    T_NAV_vWipeNav();
    // The navigation task is removed after the question but before the answer, so the check
    // happens when Yes is given. The click from asking is consumed here.
    Unpublish(FCID_TNAV);
    Signalled(SEMA_KEYCLICK_GOOD);
    ASSERT_TRUE(Answer(true));
    EXPECT_EQ(keyStops, 0);
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Signalled(SEMA_KEYCLICK_GOOD));
}

TEST_F(Confirmations, ExportGoesToTheMemoryCardTask)
{
    T_NAV_vExportAllNavData();
    EXPECT_EQ(Question(), en(Chartplotter_save));
    Signalled(SEMA_KEYCLICK_GOOD);
    ASSERT_TRUE(Answer(true));
    EXPECT_EQ(Commands(M_MMC), (std::vector<CMD_ID>{CMD_ID_EXPORT_NAV_DATA}));
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_FALSE(Signalled(SEMA_KEYCLICK_BAD));
    // A successful export leaves no note behind.
    EXPECT_TRUE(standin_reg::notes.empty());
}

TEST_F(Confirmations, ExportWithoutTheMemoryCardTaskIsRefusedWithANote)
{
    Unpublish(FCID_TMMC);
    T_NAV_vExportAllNavData();
    Signalled(SEMA_KEYCLICK_GOOD);
    ASSERT_TRUE(Answer(true));
    EXPECT_TRUE(Commands(M_MMC).empty());
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(Signalled(SEMA_KEYCLICK_GOOD));
    EXPECT_EQ(standin_reg::notes, (std::vector<const ARRAY_OF_STRING_PTRS*>{&Export_unavailable}));
}

// Two identical questions are queued. One Yes must clear both boxes and send a single export.
TEST_F(Confirmations, YesToOneExportDropsTheSameQuestionQueuedBehindIt)
{
    T_NAV_vExportAllNavData();
    T_NAV_vExportAllNavData();
    const MESSAGEBOX_CONF_NODE* head = T_MESSAGEBOX_pHeadConf();
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->pNext, nullptr);
    head->pYes(); // the answer removes both boxes itself
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_EQ(Commands(M_MMC).size(), 1u);
}

TEST_F(Confirmations, ExportOfTheSelectionNeedsNoQuestion)
{
    T_NAV_vExportSelectNavData();
    EXPECT_EQ(Commands(M_MMC), (std::vector<CMD_ID>{CMD_ID_EXPORT_SELECTED_NAV_DATA}));
}

TEST_F(Confirmations, DeleteAllWhileNavigatingIsRefusedAndTouchesNothing)
{
    SetCounters(7);
    // A value of 2 in this item makes delete-all refuse outright: no box is shown, a note explains
    // the refusal, and the counters are untouched.
    H_DATABASE_bUpdateValueU32(FCID_INIP, 2, P_NORMAL);
    T_NAV_vDeleteAllNavData();
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_BAD));
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_EQ(standin_reg::notes, (std::vector<const ARRAY_OF_STRING_PTRS*>{&Delete_Canceled_By_Nav}));
    EXPECT_EQ(Counters(), (std::vector<U32>{7, 7, 7, 7}));
}

// The name counters start again only once everything they number has gone:
// not after No, nor after a Yes whose delete-all could not begin.
TEST_F(Confirmations, NameCountersResetOnlyOnceEverythingWent)
{
    WAYPOINT w{};
    w.u8Status = WPT_STATUS_STORED;
    // Only five name bytes are copied, and the rest of the zero-initialised record stays zero.
    memcpy(w.sName, "WP007", 5);
    ASSERT_NE(T_NAV_u16WaypointAdd(&w, FALSE, FALSE), NAV_ID_NONE);
    SetCounters(7);

    T_NAV_vDeleteAllNavData();
    EXPECT_EQ(Question(), en(Delete_All_TW));
    ASSERT_TRUE(Answer(false));
    EXPECT_EQ(Counters(), (std::vector<U32>{7, 7, 7, 7}));
    EXPECT_TRUE(T_NAV_bWaypointsExist());

    // Something in the place of the erase's mark: the erase cannot begin.
    const std::string mark = root + "/naverase";
    ASSERT_EQ(0, mkdir(mark.c_str(), 0777));
    ASSERT_EQ(0, mkdir((mark + "/stuck").c_str(), 0777));
    T_NAV_vDeleteAllNavData();
    ASSERT_TRUE(Answer(true));
    EXPECT_EQ(Counters(), (std::vector<U32>{7, 7, 7, 7})) << "nothing was deleted";
    EXPECT_TRUE(T_NAV_bWaypointsExist());
    ASSERT_EQ(0, rmdir((mark + "/stuck").c_str()));
    ASSERT_EQ(0, rmdir(mark.c_str()));

    waits.clear();
    T_NAV_vDeleteAllNavData();
    ASSERT_TRUE(Answer(true));
    // After a real delete-all the counters restart at 1, 1, 1 and 0, and the busy notice has come
    // and gone with one 1000-tick wait.
    EXPECT_EQ(Counters(), (std::vector<U32>{1, 1, 1, 0}));
    EXPECT_FALSE(T_NAV_bWaypointsExist());
    // The busy notice came and went around the work.
    EXPECT_FALSE(T_NAV_bIsBusyNotice());
    EXPECT_EQ(waits, (std::vector<TICKS>{1000}));
}

// ---- the engine's own queue ----

int s_yes = 0, s_no = 0;
void Yes() { ++s_yes; }
void No() { ++s_no; }

// Builds a key-down message. The cursor direction only matters for KEY_CURSOR.
MSG_KEY_CHANGE Key(U32 key, CURSOR_POSITION c = CURSOR_UP)
{
    MSG_KEY_CHANGE k{};
    k.key = key;
    k.state = KEY_DOWN;
    k.cursor = c;
    return k;
}

TEST_F(Confirmations, OwnQueueAnswersByKeyInOrder)
{
    s_yes = s_no = 0;
    // With nothing queued, keys are not taken; the same key is tried again at the end, once the
    // queue has emptied.
    MSG_KEY_CHANGE k = Key(KEY_EXIT);
    EXPECT_FALSE(T_NAV_CONF_bHandleKeys(&k));

    T_NAV_CONF_vShowOptions(nullptr, nullptr, "first", "No", "Yes", No, Yes);
    T_NAV_CONF_vShowOptions(nullptr, nullptr, "second", "No", "Yes", No, Yes);
    T_NAV_CONF_vShowOptions(nullptr, nullptr, "third", "No", "Yes", No, Yes);
    std::vector<U32> keys;
    Drain(M_KEYB, [&](GENERIC_MESSAGE* g) {
        if (g->Cmd == CMD_ID_REGISTER_FOR_KEYS)
            keys.push_back(reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(g)->keys);
    });
    // Keys are registered only once, when the first box appears. The later boxes join the same
    // queue.
    EXPECT_EQ(keys, (std::vector<U32>{0xFFEF, KEY_CURSOR})); // once, for the first

    struct Step {
        MSG_KEY_CHANGE key;
        int yes, no;
        bool refused;
    };
    // Menu and north are refused with a bad click. Exit answers No, east answers Yes and west
    // answers No. Each answer moves to the next queued box, so three answers empty the queue and
    // release the keys.
    const Step steps[] = {
        {Key(KEY_MENU), 0, 0, true},
        {Key(KEY_CURSOR, CURSOR_NORTH), 0, 0, true},
        {Key(KEY_EXIT), 0, 1, false},
        {Key(KEY_CURSOR, CURSOR_EAST), 1, 1, false},
        {Key(KEY_CURSOR, CURSOR_WEST), 1, 2, false},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(T_NAV_CONF_bHandleKeys(&s.key));
        EXPECT_EQ(s_yes, s.yes);
        EXPECT_EQ(s_no, s.no);
        EXPECT_EQ(Signalled(SEMA_KEYCLICK_BAD), s.refused);
        EXPECT_TRUE(Signalled(SEMA_VIEW_UPDATE));
    }
    EXPECT_EQ(tnavconfirm::s_confirm.pConf, nullptr);
    bool released = false;
    Drain(M_KEYB, [&](GENERIC_MESSAGE* g) { released |= g->Cmd == CMD_ID_UNREGISTER_FOR_KEYS; });
    EXPECT_TRUE(released);
    EXPECT_FALSE(T_NAV_CONF_bHandleKeys(&k));
}

TEST_F(Confirmations, OwnQueueRemovesMatchingStatements)
{
    T_NAV_CONF_vShowOptions(nullptr, nullptr, "same", nullptr, nullptr, nullptr, nullptr);
    T_NAV_CONF_vShowOptions(nullptr, nullptr, "other", nullptr, nullptr, nullptr, nullptr);
    T_NAV_CONF_vShowOptions(nullptr, nullptr, "same", nullptr, nullptr, nullptr, nullptr);
    T_NAV_CONF_vRemoveAllMatching("same");
    ASSERT_NE(tnavconfirm::s_confirm.pConf, nullptr);
    EXPECT_STREQ(tnavconfirm::s_confirm.pConf->pStatement, "other");
    EXPECT_EQ(tnavconfirm::s_confirm.pConf->pNext, nullptr);
    // A choice without an action still clicks.
    MSG_KEY_CHANGE k = Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_TRUE(T_NAV_CONF_bHandleKeys(&k));
    EXPECT_TRUE(Signalled(SEMA_KEYCLICK_GOOD));
}

} // namespace
