// The information task on the manual clock, its steps run on the test thread
// and the menu task a recording mailbox: start-up publications and defaults,
// the factory reset, the run-system menus and the one-second blink, the box
// selection lists (sorting by the language's titles, the merge, the cap of
// 50), their menus, the settings mirrors and the column's row widths.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "graphics/g_color.h"
#include "info/t_info_internal.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_menu.h"

namespace {

// The fixture reads this mailbox itself, so it stands in for the menu task. Every register and
// unregister message the task sends to the menu ends up here.
constexpr MBOX kFakeMenu = M_MENU;
// Index of the German slot in a per-language text array. Title fills this slot, and the language
// test publishes this value as FCID_SLNG.
constexpr unsigned kGerman = 5;

// Records one register message. The descriptor is copied by value, so the record outlives the
// freed message.
struct Registered {
    MENU_TEXT name;
    MENU_TEXT tab;     // main-menu tab, or NULL
    MENU_TEXT subMenu; // sub-menu, or NULL
    MENU_DESCRIPTOR d;
};
struct Removed {
    MENU_TEXT name;
    MENU_TEXT subMenu;
};

// A title with its English text and a German one.
struct Title {
    ARRAY_OF_STRING_PTRS texts;
    // Every language slot first gets the English text, then the German slot gets its own text if
    // one is given. For example, Title("Heading", "Steuerkurs") reads "Steuerkurs" only at kGerman
    // and "Heading" everywhere else.
    Title(const char* en, const char* de = nullptr)
    {
        for (auto& t : texts)
            t = en;
        texts[kGerman] = de != nullptr ? de : en;
    }
};

// Never called. Its address is the renderer pointer stored in the database and registered with the
// task in ColumnWidthByRows.
void BoxRenderer() {}

class InfoTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kernel set-up and the binding of the info mailbox to its semaphore run once per
        // process, through call_once. The rest is redone for every test.
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_MBOX_DefineSema(M_INFO, SEMA_MBOX_INFO);
        });
        // With the manual clock, time moves only through L_CLOCK_Advance, so the blink test can
        // step to exactly 999 and 1000 ms.
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        T_INFO_vClearBoxRenderers();
        Drain();
        // Publishes the fake menu mailbox under FCID_TMNU, which makes the task send its menu
        // messages where Menu() can read them.
        Put(FCID_TMNU, kFakeMenu, D_MAILBOX);
    }
    void TearDown() override
    {
        // Clears the task state, leftover messages and the database, so no test sees another's
        // items or menus.
        tinfo::ResetState();
        Drain();
        H_DATABASE_vInit();
    }
    static void Drain()
    {
        // Frees every message still queued on both mailboxes, whatever its type.
        for (MBOX b : {(MBOX)M_INFO, kFakeMenu})
            while (MsgHeader* m = L_MBOX_Receive(b))
                H_MEMORY_vFree(m);
        // The wait list ends with a zero entry. Each semaphore is set back to pending so a stale
        // signal cannot run a handler in the next test.
        for (const SEMA* s = T_INFO_pWaitList(); *s != 0; s++)
            L_SEMA_SetPending(*s);
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    }
    static void Put(FOURCHARID id, U32 v, DATA_TYPE t = D_UNKNOWN, U32 prio = P_NORMAL,
                    const ARRAY_OF_STRING_PTRS* text = nullptr)
    {
        // Items never expire, so nothing times out while the manual clock is advanced. The
        // priority matters: a P_NVR value is kept over start-up defaults.
        H_DATABASE_bUpdateEverythingU32(id, v, prio, t, text, DB_NEVER_EXPIRES);
    }
    static void Send(CMD_ID cmd)
    {
        // The message comes from the kernel heap, so whoever receives it can free it with
        // H_MEMORY_vFree, as Drain and Menu do.
        auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
        m->Cmd = cmd;
        L_MBOX_Send(M_INFO, &m->msghdr, 3, 0);
    }
    static void SendNewData(FOURCHARID id, U32 value)
    {
        auto* m = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = id;
        m->dbValue.u32Val = value;
        m->bValid = TRUE;
        L_MBOX_Send(M_INFO, &m->Header.msghdr, 3, 0);
    }
    static void Pump()
    {
        // Does the task loop's work on the test thread. Each pass handles every signalled
        // semaphore, and passes repeat until one finds none. A handler that signals another
        // semaphore is therefore handled in the same Pump.
        for (bool any = true; any;) {
            any = false;
            for (const SEMA* s = T_INFO_pWaitList(); *s != 0; s++)
                if (L_SEMA_bSignalled(*s)) {
                    // The semaphore goes back to pending before its handler runs. A handler that
                    // signals it again is then seen on the next pass and not lost.
                    L_SEMA_SetPending(*s);
                    T_INFO_vHandleSemaphore(*s);
                    any = true;
                }
        }
    }
    static void Start(bool run = true)
    {
        T_INFO_vInit();
        // The run command is queued before the first Pump, so init work and the run are handled in
        // one go.
        if (run)
            Send(CMD_ID_RUN_SYSTEM);
        Pump();
    }
    static U32 U(FOURCHARID id, DB_ATTRIBUTES* attr = nullptr)
    {
        // Starts from a non-zero placeholder. A failed fetch then shows up as a wrong value as
        // well as a failed EXPECT.
        U32 v = 0xDEAD;
        EXPECT_TRUE(H_DATABASE_bFetchU32(id, &v, nullptr, attr)) << id;
        return v;
    }
    // Everything the task sent the menu task since the last call.
    void Menu(std::vector<Registered>* added, std::vector<Removed>* removed = nullptr)
    {
        while (MsgHeader* m = L_MBOX_Receive(kFakeMenu)) {
            // Every message starts with the generic header, so Cmd is read before the cast to the
            // specific type. Messages are freed even when not recorded, so a null list just
            // discards them.
            auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
            if (g->Cmd == CMD_ID_REGISTER_MENU_ITEM && added != nullptr) {
                auto* r = reinterpret_cast<MSG_ADD_MENU_ITEM*>(m);
                added->push_back({r->descriptor.pMenuName, r->pTabName, r->pSubMenuName, r->descriptor});
            } else if (g->Cmd == CMD_ID_UNREGISTER_MENU_ITEM && removed != nullptr) {
                auto* r = reinterpret_cast<MSG_REMOVE_MENU*>(m);
                removed->push_back({r->pMenuName, r->pSubMenuName});
            }
            H_MEMORY_vFree(m);
        }
    }
    static const Registered* Find(const std::vector<Registered>& items, MENU_TEXT name)
    {
        for (const Registered& r : items)
            if (r.name == name)
                return &r;
        return nullptr;
    }
    // The English titles (or another language's) of a list as registered.
    static std::vector<std::string> Titles(const Registered& r, unsigned lang = 0)
    {
        std::vector<std::string> out;
        const M_SELECTION_BOX_PARAMETERS& s = r.d.parameters.selectionBox;
        for (U32 i = 0; i < s.numberSelections; i++)
            out.push_back((*s.pSelectionList[i])[lang]);
        return out;
    }
};

TEST_F(InfoTask, StartPublishesMailboxDefaultsAndTheTimerBox)
{
    // A choice restored from flash is stronger than the start-up defaults.
    Put(FCID_SIS2, FCID_BSOG, D_FCID, P_NVR);
    // Without the run command, only the start-up publications happen.
    Start(false);
    DB_ATTRIBUTES attr{};
    EXPECT_EQ(U(FCID_TINF), (U32)M_INFO);
    const struct {
        FOURCHARID setting;
        FOURCHARID value;
    } defaults[] = {
        {FCID_SIS1, FCID_BHDG}, {FCID_SIS2, FCID_BSOG}, {FCID_SIS3, FCID_BTMO}, {FCID_SIS4, FCID_BPOS},
        {FCID_SIS5, FCID_BSOG}, {FCID_SC50, FCID_BHDG}, {FCID_SC51, FCID_QBRG}, {FCID_SC52, FCID_BTMO},
        {FCID_SC53, FCID_QCTD}, {FCID_SC54, FCID_QTSP},
    };
    for (const auto& d : defaults) {
        // Each setting must hold its value and be typed as a four-char key.
        EXPECT_EQ(U(d.setting, &attr), d.value) << d.setting;
        EXPECT_EQ(attr.DataType, D_FCID) << d.setting;
    }
    EXPECT_EQ(U(FCID_SDBO), (U32)DATA_BOXES_OVERLAY);
    EXPECT_EQ(U(FCID_SFMT), (U32)SMALL_TENTHS);
    EXPECT_EQ(U(FCID_ITAW, &attr), 0u);
    EXPECT_EQ(attr.DataType, D_TIME);
    // The task's own timer box, FCID_BTAW, points at FCID_ITAW, a D_TIME item starting at 0, and
    // carries Timer_ as its title.
    EXPECT_EQ(U(FCID_BTAW, &attr), FCID_ITAW);
    EXPECT_EQ(attr.DataType, D_FCID);
    EXPECT_EQ(attr.ppcText, &Timer_);

    // The factory reset overwrites the user's choices.
    Put(FCID_SDBO, DATA_BOXES_ON);
    // The reset writes FCID_BVLT to FCID_SIS2 over the restored FCID_BSOG, and puts the data-box
    // option back to overlay.
    Send(CMD_ID_RESET_POS);
    Pump();
    EXPECT_EQ(U(FCID_SIS2), FCID_BVLT);
    EXPECT_EQ(U(FCID_SDBO), (U32)DATA_BOXES_OVERLAY);
}

TEST_F(InfoTask, RunSystemRegistersItsMenusOnceAndStartsTheBlink)
{
    Start(false);
    // Before the system runs: no menus, no blink, box updates consumed.
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    Pump();
    L_CLOCK_Advance(3000);
    Pump();
    std::vector<Registered> items;
    Menu(&items);
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(T_INFO_bBlinkState());

    Send(CMD_ID_RUN_SYSTEM);
    // The second run command changes nothing, because the count of two registrations shows menus
    // are registered only on the first.
    Send(CMD_ID_RUN_SYSTEM);
    Pump();
    Menu(&items);
    ASSERT_EQ(items.size(), 2u) << "registered once";
    const Registered* digits = Find(items, &Digits_Format);
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(digits->tab, &::Setup);
    EXPECT_EQ(digits->d.menuPriority, MENU_DIGITS_FORMAT);
    EXPECT_EQ(digits->d.menuUserLevel, M_ADVANCED);
    EXPECT_EQ(digits->d.parameters.selectionBox.FourCharId, FCID_SFMT);
    EXPECT_EQ(Titles(*digits), (std::vector<std::string>{"Small tenths", "Large tenths", "No tenths"}));
    const Registered* depth = Find(items, &Units_Depth);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->d.menuPriority, MENU_UNITS_DEPTH);
    EXPECT_EQ(depth->d.menuUserLevel, M_BASIC);
    EXPECT_EQ(depth->d.parameters.selectionBox.FourCharId, FCID_SUDP);
    EXPECT_EQ(depth->d.parameters.selectionBox.pSelectionValueArray[2], (U32)U_FATHOMS);

    // Each second the phase flips and the view is asked to redraw.
    for (BOOLEAN expect : {TRUE, FALSE, TRUE}) {
        L_CLOCK_Advance(999);
        Pump();
        EXPECT_NE(T_INFO_bBlinkState(), expect);
        L_CLOCK_Advance(1);
        EXPECT_TRUE(L_SEMA_bSignalled(SEMA_TIMER_INFO));
        Pump();
        EXPECT_EQ(T_INFO_bBlinkState(), expect);
        EXPECT_TRUE(L_SEMA_bSignalled(SEMA_VIEW_UPDATE));
        // Set back to pending so each round checks its own redraw request.
        L_SEMA_SetPending(SEMA_VIEW_UPDATE);
    }
}

TEST_F(InfoTask, BoxMenusFollowTheDescriptorsAndTheDataBoxOption)
{
    // Static, so the text arrays stay at fixed addresses for as long as the registered lists may
    // point at them.
    static const Title heading("Heading"), speed("Speed"), bearing("Bearing"), qspeed("Speed");
    Start();
    std::vector<Registered> items;
    // Discards the menus registered by the run command.
    Menu(&items);
    Put(FCID_BHDG, FCID_IHDG, D_FCID, P_NORMAL, &heading.texts);
    Put(FCID_BSOG, FCID_ISOG, D_FCID, P_NORMAL, &speed.texts);
    // A box item with no title is left out of the lists, so FCID_BPOS never appears.
    Put(FCID_BPOS, 0, D_POINTER); // no title: not offered
    Put(FCID_QBRG, FCID_IBRG, D_FCID, P_NORMAL, &bearing.texts);
    Put(FCID_QVMG, FCID_IVMG, D_FCID, P_NORMAL, &qspeed.texts);
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    Pump();
    items.clear();
    std::vector<Removed> removed;
    Menu(&items, &removed);
    EXPECT_TRUE(removed.empty()) << "nothing to take away at the first build";
    const Registered* option = Find(items, &Digital_Readouts);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->d.menuPriority, MENU_READOUTS_OPTION);
    EXPECT_EQ(option->d.parameters.selectionBox.FourCharId, FCID_SDBO);
    EXPECT_EQ(Titles(*option), (std::vector<std::string>{"Boxes", "Overlay", "Off"}));
    // Overlay mode: the two sub-menus are for the super user.
    const Registered* select = Find(items, &Select_Readouts);
    const Registered* selectNav = Find(items, &Select_CNavigating_Readouts);
    ASSERT_NE(select, nullptr);
    ASSERT_NE(selectNav, nullptr);
    EXPECT_EQ(select->d.menuPriority, MENU_DIGITAL_READOUTS);
    EXPECT_EQ(selectNav->d.menuPriority, MENU_DIGITAL_NAV_READOUTS);
    EXPECT_EQ(select->d.menuUserLevel, M_SUPER_USER);
    EXPECT_EQ(std::string(Select_CNavigating_Readouts[0]), "Select Nav Readouts");

    const MENU_TEXT readouts[] = {&Readout_1, &Readout_2, &Readout_3, &Readout_4, &Readout_5};
    const MENU_TEXT navReadouts[] = {&Readout_CNavigating_1, &Readout_CNavigating_2, &Readout_CNavigating_3,
                                     &Readout_CNavigating_4, &Readout_CNavigating_5};
    for (int k = 0; k < 5; k++) {
        const Registered* r = Find(items, readouts[k]);
        const Registered* n = Find(items, navReadouts[k]);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(r->subMenu, &Select_Readouts);
        EXPECT_EQ(n->subMenu, &Select_CNavigating_Readouts);
        EXPECT_EQ(r->d.menuPriority, MENU_PRIORITY_0 + k);
        EXPECT_EQ(r->d.menuUserLevel, M_BASIC);
        EXPECT_EQ(r->d.parameters.selectionBox.FourCharId, fcidSelectionTrackChart[k]);
        EXPECT_EQ(n->d.parameters.selectionBox.FourCharId, fcidSelectionNavigation[k]);
        // "Off" sorts like any title; the merge keeps "B" before "Q" and one
        // "Off". "Timer" is the task's own alarm-timer box.
        EXPECT_EQ(Titles(*r), (std::vector<std::string>{"Heading", "Off", "Speed", "Timer"}));
        EXPECT_EQ(Titles(*n), (std::vector<std::string>{"Bearing", "Heading", "Off", "Speed", "Speed", "Timer"}));
        // Equal titles keep the B key first, so the first "Speed" (index 3) is FCID_BSOG and the
        // second (index 4) is FCID_QVMG. "Off" carries value 0, here at index 1 of the readout
        // list.
        EXPECT_EQ(n->d.parameters.selectionBox.pSelectionValueArray[3], FCID_BSOG);
        EXPECT_EQ(n->d.parameters.selectionBox.pSelectionValueArray[4], FCID_QVMG);
        EXPECT_EQ(r->d.parameters.selectionBox.pSelectionValueArray[1], 0u);
    }

    // "Boxes": the option alone does not rebuild; the next rebuild raises the
    // sub-menus' level after taking the ten readouts away.
    SendNewData(FCID_SDBO, DATA_BOXES_ON);
    Pump();
    items.clear();
    Menu(&items);
    EXPECT_TRUE(items.empty());
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    Pump();
    items.clear();
    removed.clear();
    Menu(&items, &removed);
    // Five track-chart and five navigation readouts are taken away, then registered again.
    EXPECT_EQ(removed.size(), 10u);
    EXPECT_EQ(Find(items, &Digital_Readouts), nullptr) << "the option's selector stays";
    ASSERT_NE(Find(items, &Select_Readouts), nullptr);
    EXPECT_EQ(Find(items, &Select_Readouts)->d.menuUserLevel, M_ADVANCED);
}

TEST_F(InfoTask, LanguageChangeSortsByTheNewTitles)
{
    static const Title heading("Heading", "Steuerkurs"), speed("Speed", "Fahrt");
    Put(FCID_BHDG, FCID_IHDG, D_FCID, P_NORMAL, &heading.texts);
    Put(FCID_BSOG, FCID_ISOG, D_FCID, P_NORMAL, &speed.texts);
    Start();
    L_SEMA_Signal(SEMA_INFOBOX_UPDATE);
    Pump();
    std::vector<Registered> items;
    Menu(&items);
    EXPECT_EQ(Titles(*Find(items, &Readout_1)), (std::vector<std::string>{"Heading", "Off", "Speed", "Timer"}));
    // The language is written to the database and also announced as new data. The announcement
    // alone makes the task register the lists again.
    Put(FCID_SLNG, kGerman);
    SendNewData(FCID_SLNG, kGerman);
    Pump();
    items.clear();
    Menu(&items);
    const Registered* r = Find(items, &Readout_1);
    ASSERT_NE(r, nullptr);
    const std::string off = Off[kGerman];
    std::vector<std::string> expect = {"Fahrt", "Steuerkurs", off, Timer_[kGerman]};
    // The expected order is a 10-character strncmp on the German texts, as the task's sort is
    // asserted to use.
    std::sort(expect.begin(), expect.end(), [](const std::string& a, const std::string& b) {
        return strncmp(a.c_str(), b.c_str(), 10) < 0;
    });
    EXPECT_EQ(Titles(*r, kGerman), expect);
}

TEST_F(InfoTask, ListsNeverPassFiftyEntries)
{
    static std::vector<std::string> names;
    static std::vector<Title> titles;
    names.clear();
    titles.clear();
    // Reserving 60 keeps both vectors from reallocating. Titles hold pointers into names' strings,
    // and the database holds pointers to titles' text arrays, so moving either would leave those
    // pointers dangling.
    names.reserve(60);
    titles.reserve(60);
    for (int i = 0; i < 60; i++) {
        char name[16];
        snprintf(name, sizeof name, "T%02d", i);
        names.emplace_back(name);
        titles.emplace_back(names.back().c_str());
    }
    for (int i = 0; i < 60; i++) {
        // Keys BX00..BX59 and QX00..QX59 share the same 60 titles, so every title appears under
        // both letters.
        Put(MAKE_FOURCHARID('B', 'X', (char)('0' + i / 10), (char)('0' + i % 10)), FCID_IHDG, D_FCID, P_NORMAL,
            &titles[i].texts);
        Put(MAKE_FOURCHARID('Q', 'X', (char)('0' + i / 10), (char)('0' + i % 10)), FCID_IHDG, D_FCID, P_NORMAL,
            &titles[i].texts);
    }
    tinfo::ChoiceList b{}, q{}, merged{};
    // Sixty matching items exist, but each fetched list stops at 50.
    EXPECT_EQ(tinfo::FetchAllBeginningWith('B', &b, 0), 50);
    EXPECT_EQ(tinfo::FetchAllBeginningWith('Q', &q, 0), 50);
    // Merging 50 + 50 entries is capped at 50 as well.
    tinfo::Merge(b, q, &merged, 0);
    EXPECT_EQ(merged.count, 50);
    // Still sorted, "B" before "Q" on each title, "Off" once.
    int offs = 0;
    for (int i = 0; i < merged.count; i++) {
        // Value 0 is the "Off" entry. It must appear once, though each source list has its own.
        offs += merged.values[i] == 0;
        if (i == 0)
            continue;
        const int order = strncmp((*merged.titles[i - 1])[0], (*merged.titles[i])[0], 10);
        EXPECT_LE(order, 0) << i;
        if (order == 0) {
            // Among equal titles, a Q key must never precede a B key. The test takes the key's
            // leading letter from its low byte.
            EXPECT_FALSE((merged.values[i - 1] & 0xFF) == 'Q' && (merged.values[i] & 0xFF) == 'B') << i;
        }
    }
    EXPECT_EQ(offs, 1);
}

TEST_F(InfoTask, MirrorsFollowTheirSettingsOnceRunning)
{
    Put(FCID_SPAL, 3);
    // Chirp labels follow only the low byte: 0x100 leaves them off, and 0x01 at the end turns them
    // on.
    Put(FCID_CCLO, 0x100); // low byte 0
    Start(false);
    EXPECT_EQ(gCOLOR_pcolColorTable[128], (COLOR)0x0000);
    EXPECT_EQ(gCOLOR_pcolColorTable[129], (COLOR)0x5AF5);
    EXPECT_TRUE(T_INFO_bUseInvertedXTEBoatIcon());
    EXPECT_FALSE(T_INFO_bChirpLabelOn());
    EXPECT_EQ(T_INFO_eDataBoxOption(), DATA_BOXES_OVERLAY);
    // Before the run command, data-box changes are ignored.
    SendNewData(FCID_SDBO, DATA_BOXES_ON); // ignored before the system runs
    Pump();
    EXPECT_EQ(T_INFO_eDataBoxOption(), DATA_BOXES_OVERLAY);
    Send(CMD_ID_RUN_SYSTEM);
    const struct {
        U32 palette;
        COLOR c128, c131;
        BOOLEAN inverted;
    } palettes[] = {{2, 0x2815, 0xFFFF, TRUE}, {1, 0xFFFF, 0x0000, FALSE}, {7, 0xFFFF, 0x0000, FALSE}};
    for (const auto& p : palettes) {
        SendNewData(FCID_SPAL, p.palette);
        Pump();
        EXPECT_EQ(gCOLOR_pcolColorTable[128], p.c128) << p.palette;
        EXPECT_EQ(gCOLOR_pcolColorTable[131], p.c131) << p.palette;
        EXPECT_EQ(T_INFO_ePalette(), p.palette);
        EXPECT_EQ(T_INFO_bUseInvertedXTEBoatIcon(), p.inverted) << p.palette;
    }
    SendNewData(FCID_SDBO, DATA_BOXES_ON);
    SendNewData(FCID_CCLO, 0x01);
    Pump();
    EXPECT_EQ(T_INFO_eDataBoxOption(), DATA_BOXES_ON);
    EXPECT_TRUE(T_INFO_bChirpLabelOn());
}

// Rows 382..482 are box 1, 286..386 box 2, 190..290 box 3, 94..194 box 4,
// -2..98 box 5.
TEST_F(InfoTask, ColumnWidthByRows)
{
    Put(FCID_BHDG, FCID_IHDG, D_FCID);
    Put(FCID_IHDG, 0, D_HEADING);
    // The box points at an item that does not exist, so any row range touching only box 2 gets
    // width 0. For example, rows 300..381 miss box 1 (382..482) and box 3 (190..290).
    Put(FCID_BSOG, FCID_ISOG, D_FCID); // "ISOG" never written
    H_DATABASE_bUpdateEverythingVoidPointer(FCID_BPOS, reinterpret_cast<void*>(BoxRenderer), P_NORMAL, D_POINTER,
                                            nullptr, DB_NEVER_EXPIRES);
    // FCID_BTIM holds a pointer but is never registered as a renderer, so box 4 gives 0 for rows
    // 100..150.
    H_DATABASE_bUpdateEverythingVoidPointer(FCID_BTIM, reinterpret_cast<void*>(BoxRenderer), P_NORMAL, D_POINTER,
                                            nullptr, DB_NEVER_EXPIRES);
    T_INFO_bRegisterBoxRenderer(FCID_BPOS, reinterpret_cast<const void*>(BoxRenderer));
    // Box 1 heading, box 2 a speed item that does not exist, box 3 a
    // registered renderer, box 4 a pointer never registered, box 5 off.
    const FOURCHARID boxes[5] = {FCID_BHDG, FCID_BSOG, FCID_BPOS, FCID_BTIM, 0};
    for (int k = 0; k < 5; k++)
        Put(fcidSelectionTrackChart[k], boxes[k], D_FCID);
    Put(FCID_SC50, FCID_BHDG, D_UNKNOWN); // not key-typed
    const struct {
        S32 lo, hi, trackChart, sonar;
    } cases[] = {
        {400, 410, 162, 162}, {382, 382, 162, 162}, {300, 381, 0, 0},  {250, 260, 162, 162},
        {100, 150, 0, 0},     {0, 90, 0, 0},         {-10, 500, 162, 162}, {483, 600, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(T_INFO_nBoxWidth_TrackChartView(c.lo, c.hi), c.trackChart) << c.lo << ".." << c.hi;
        EXPECT_EQ(T_INFO_nBoxWidth_SonarView(c.lo, c.hi), c.sonar) << c.lo << ".." << c.hi;
    }
    // Not looked at: the option and the view.
    Put(FCID_SDBO, DATA_BOXES_OFF);
    Put(FCID_CVEW, 5, D_SIGNED32);
    EXPECT_EQ(T_INFO_nBoxWidth_TrackChartView(400, 410), 162);
}

} // namespace
