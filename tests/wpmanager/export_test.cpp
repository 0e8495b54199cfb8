// Export of selected items: the confirmation and its answers, the ids the
// memory-card task gets, and the card it writes. A stand-in answers "TMMC"
// as the memory-card task will: message 72 runs the store's selected export,
// which fetches the ids from the manager.
#include "wpmanager/wpm_support.h"

#include <stdlib.h>

#include <string>

#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/h_memory.h"
#include "kernel/l_mbox.h"
#include "navdata/t_nav_data.h"
#include "platform/p_cmd_ids.h"
#include "ui/t_messagebox.h"
#include "ui/t_messagebox_internal.h"
#include "wpmanager/t_nav_group_export.h"
#include "wpmanager/t_nav_group_text.h"

namespace {

// Counts calls to the select-export callback installed in SetUp. It is a file-level static because
// that callback is a captureless lambda, which cannot capture test members. SetUp resets it for
// each test.
U32 s_fetches = 0;

class ExportTest : public WpmTest {
protected:
    std::string devroot, card;
    std::vector<U16> wpts;
    U16 group = NAV_ID_NONE, route = NAV_ID_NONE;

    void SetUp() override
    {
        WpmTest::SetUp();
        tmessagebox::ResetState();
        s_fetches = 0;
        devroot = tsupport::MakeTempDir("wpmexport");
        setenv("TARROW_DEVROOT", devroot.c_str(), 1);
        card = devroot + "/mnt/mmc0";
        mkdir((devroot + "/mnt").c_str(), 0777);
        mkdir(card.c_str(), 0777);
        // Registers FCID_TMMC with mailbox M_MMC, so the export finds a memory-card task to post
        // to. NoCardTaskTellsTheUser deletes this entry to test the missing-task path.
        H_DATABASE_bUpdateEverythingU32(FCID_TMMC, (U32)M_MMC, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        T_NAV_DATA_SELECT_SERVICES sel{};
        // The lambda captures nothing, so it converts to the plain function pointer the services
        // struct holds. It counts each fetch, then delegates to the manager's real handler.
        sel.pfnExportSelectedDataItems = [](SELECT_EXPORT_DATA* p) {
            s_fetches++;
            return T_NAV_GROUP_vExportSelectedDataItems(p);
        };
        T_NAV_DATA_vSetSelectServices(&sel);
        for (const char* n : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"})
            wpts.push_back(Add(Wpt(n, 1000 * (S32)wpts.size(), 500)));
        // INNER holds only DELTA. DELTA is also linked to the root below, so it is reachable both
        // directly and through the group.
        group = PokeGroup("INNER", Root(), {wpts[3]});
        ASSERT_TRUE(T_NAV_GROUP_DATA_bAddLink(Root(), group));
        // Route ids are offset by NAV_ID_ROUTE_BASE. TRIP visits ALPHA, BRAVO and ALPHA again:
        // three points, which CardNames reports as "R:TRIP/3".
        route = (U16)(NAV_ID_ROUTE_BASE + AddRoute(Rte("TRIP", {wpts[0], wpts[1], wpts[0]})));
        for (U16 w : wpts)
            T_NAV_GROUP_DATA_bAddLink(Root(), w);
        T_NAV_GROUP_DATA_bAddLink(Root(), route);
        T_NAV_GROUP_vSetup();
        Clicks();
    }
    void TearDown() override
    {
        // Frees any card messages still queued, so none reach the next test.
        while (MsgHeader* m = L_MBOX_Receive(M_MMC))
            H_MEMORY_vFree(m);
        T_NAV_DATA_vSetSelectServices(nullptr);
        tmessagebox::ResetState();
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(devroot);
        WpmTest::TearDown();
    }

    // The selection as the multi-selection leaves it when "Export Selected"
    // is chosen.
    void Select(const std::vector<U16>& ids)
    {
        T_NAV_GROUP_PAGE& p = Page();
        p.eMode = MODE_MULTI_SELECT;
        p.eMultiSelectMode = GROUP_MULTI_SELECT_EXPORT;
        p.u16SelectedCount = (U16)ids.size();
        // Every selected id gets the root as its parent, matching the links SetUp made.
        for (size_t i = 0; i < ids.size(); i++) {
            p.au16SelectedIDs[i] = ids[i];
            p.au16SelectedIDParents[i] = Root();
        }
    }
    // Plays the user's answer to the head confirmation: runs its Yes or No action, then removes
    // every queued box with the same statement. Returns false when no confirmation is pending.
    static bool Answer(bool yes)
    {
        const MESSAGEBOX_CONF_NODE* head = T_MESSAGEBOX_pHeadConf();
        if (head == nullptr)
            return false;
        MESSAGEBOX_ACTION a = yes ? head->pYes : head->pNo;
        // The statement is read before the action runs, since the action may change the queue.
        const char* text = head->pStatement;
        if (a != nullptr)
            a();
        T_MESSAGEBOX_vRemoveAllMatching(text);
        return true;
    }
    // The stand-in memory-card task: every message 72 runs the export.
    static U32 ServeCard()
    {
        U32 served = 0;
        // Only the export command triggers an export. Every message is freed whatever its command.
        while (MsgHeader* m = L_MBOX_Receive(M_MMC)) {
            if (reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd == CMD_ID_EXPORT_SELECTED_NAV_DATA) {
                T_NAV_DATA_bExportSelectedTracksWaypointsRoutes();
                served++;
            }
            H_MEMORY_vFree(m);
        }
        return served;
    }
    // Names of the slots and routes in the card's data file (big-endian
    // records: type, version, size, index, then the body).
    std::multiset<std::string> CardNames() const
    {
        std::multiset<std::string> out;
        FILE* f = fopen((card + "/TARROW/DATA.CWR").c_str(), "rb");
        if (f == nullptr)
            return out;
        std::vector<U8> b;
        U8 buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, f))
            b.insert(b.end(), buf, buf + n);
        fclose(f);
        // Stops once fewer than a header's bytes remain. Each step advances by the fixed size for
        // the record's type.
        for (size_t at = 0; at + NAV_REC_HEADER_BYTES <= b.size();) {
            const U8 type = b[at];
            const size_t size = type == NAV_REC_ROUTE ? NAV_REC_ROUTE_BYTES : NAV_REC_SLOT_BYTES;
            const U8* body = &b[at + NAV_REC_HEADER_BYTES];
            // A slot's name is up to 12 bytes at body offset 16. Slots whose low six status bits
            // mark a group body are skipped.
            if (type == NAV_REC_SLOT && (body[0] & 0x3F) != WPT_STATUS_GROUP_BODY)
                out.insert(std::string(reinterpret_cast<const char*>(body + 16), strnlen((const char*)body + 16, 12)));
            if (type == NAV_REC_ROUTE)
                out.insert("R:" + std::string(reinterpret_cast<const char*>(body + 8), strnlen((const char*)body + 8, 20)) +
                           "/" + std::to_string(body[3]));
            at += size;
        }
        return out;
    }
};

} // namespace

TEST_F(ExportTest, NoKeepsTheSelectionAndYesHandsOverExactlyItOnce)
{
    // The selection is CHARLIE, the INNER group and the TRIP route.
    Select({wpts[2], group, route});
    T_NAV_GROUP_vExportSelectedItems(0);
    EXPECT_TRUE(Clicks().good);
    EXPECT_STREQ(T_NAV_GROUP_TEXT_pc(&Chartplotter_save), T_MESSAGEBOX_pHeadConf()->pStatement);

    // No: the Export selection goes on with its entries.
    Page().pfnMultiSelectDone = nullptr;
    Page().eMultiSelectMode = GROUP_MULTI_SELECT_INVALID;
    ASSERT_TRUE(Answer(false));
    EXPECT_TRUE(Clicks().good);
    EXPECT_EQ(GROUP_MULTI_SELECT_EXPORT, Page().eMultiSelectMode);
    EXPECT_NE(nullptr, Page().pfnMultiSelectDone);
    EXPECT_EQ(3, Page().u16SelectedCount);
    // No must post nothing to the card task.
    EXPECT_EQ(0u, ServeCard());

    // Choosing "Export Selected" again and Yes.
    Page().pfnMultiSelectDone();
    ASSERT_TRUE(Answer(true));
    EXPECT_EQ(MODE_BROWSE, Page().eMode);
    EXPECT_EQ(0, Page().u16SelectedCount);
    EXPECT_EQ(0, Page().u16HighlightIndex);
    EXPECT_EQ(STATE_ITEM_LIST, Page().eInputState);

    // A new selection made before the card task gets there changes nothing.
    Select({wpts[0]});
    EXPECT_EQ(1u, ServeCard());
    EXPECT_EQ(1u, s_fetches);
    // INNER brings DELTA, and TRIP brings ALPHA and BRAVO. Home is on the card as well, though it
    // was not selected.
    const std::multiset<std::string> want = {"Home", "CHARLIE", "INNER", "DELTA", "ALPHA", "BRAVO", "R:TRIP/3"};
    EXPECT_EQ(want, CardNames());

    // A second fetch without a new confirmation hands over nothing.
    SELECT_EXPORT_DATA* again = static_cast<SELECT_EXPORT_DATA*>(calloc(1, sizeof(SELECT_EXPORT_DATA)));
    // Starts at 77 so the check proves the count is overwritten with 0, not left as it was.
    again->SelectedExportCount = 77;
    EXPECT_EQ(again, T_NAV_GROUP_vExportSelectedDataItems(again));
    EXPECT_EQ(0, again->SelectedExportCount);
    free(again);
}

TEST_F(ExportTest, HandOverTableSizesAndOrder)
{
    struct Case {
        const char* what;
        U16 selected;
        U16 handed;
        bool told;
    } cases[] = {
        {"empty", 0, 0, false},
        {"one", 1, 1, false},
        {"full record", 3000, 3000, false},
        {"more than the record holds", 3100, 3000, true},
    };
    for (const Case& c : cases) {
        // Closes the note the previous case may have raised, so the check below sees only this
        // case's note.
        T_NAV_GROUP_vExitAlarmMessage();
        std::vector<U16> ids;
        for (U16 i = 0; i < c.selected; i++)
            ids.push_back((U16)(2999 - i % 3000));
        Select(ids);
        // Runs the export directly, without the confirmation step.
        T_NAV_GROUP_vDoExportSelectedItems();
        SELECT_EXPORT_DATA* rec = static_cast<SELECT_EXPORT_DATA*>(calloc(1, sizeof(SELECT_EXPORT_DATA)));
        T_NAV_GROUP_vExportSelectedDataItems(rec);
        EXPECT_EQ(c.handed, rec->SelectedExportCount) << c.what;
        bool inOrder = true;
        for (U16 i = 0; i < rec->SelectedExportCount; i++)
            inOrder = inOrder && rec->SelectedExportIDs[i] == ids[i];
        EXPECT_TRUE(inOrder) << c.what;
        free(rec);
        const POPUP_ALARMWINDOW* note = T_NAV_GROUP_pAlarmWindow();
        const bool told = note != nullptr && note->parent.bActive &&
                          std::string(note->pStrMessage) == T_NAV_GROUP_TEXT_pc(&Wpm_Export_First_3000);
        EXPECT_EQ(c.told, told) << c.what;
        while (MsgHeader* m = L_MBOX_Receive(M_MMC))
            H_MEMORY_vFree(m);
    }
}

// Without a memory-card task the unit says the card is not available.
TEST_F(ExportTest, NoCardTaskTellsTheUser)
{
    // Removes the memory-card task, so the export finds no receiver.
    H_DATABASE_vDeleteEntry(FCID_TMMC);
    Select({wpts[0]});
    T_NAV_GROUP_vDoExportSelectedItems();
    // The user hears an error click and the page returns to browsing.
    EXPECT_TRUE(Clicks().bad);
    EXPECT_EQ(MODE_BROWSE, Page().eMode);
}
