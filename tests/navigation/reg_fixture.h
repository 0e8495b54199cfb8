// A fresh dictionary, store root and message-box queue for each test, with
// the other tasks' mailboxes published so what the engine sends can be read.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"
#include "ui/t_messagebox_internal.h"

// The notes the engine gave, as the alarm module's stand-in records them.
namespace standin_reg {
extern std::vector<const ARRAY_OF_STRING_PTRS*> notes;
}

class NavEngineTest : public ::testing::Test {
protected:
    std::string root;

    static void SetUpTestSuite()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            L_CLOCK_UseManualClock(TRUE);
        });
    }
    void SetUp() override
    {
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        root = tsupport::MakeTempDir("naveng");
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        T_NAV_vInitTracksWaypointsRoutes();
        tmessagebox::ResetState();
        for (auto [key, box] : kBoxes)
            Publish(key, box);
        DrainAll();
        standin_reg::notes.clear();
        for (SEMA s : {SEMA_KEYCLICK_GOOD, SEMA_KEYCLICK_BAD, SEMA_VIEW_UPDATE, SEMA_INFOBOX_UPDATE})
            L_SEMA_SetPending(s);
    }
    void TearDown() override
    {
        tmessagebox::ResetState();
        DrainAll();
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        H_DATABASE_vInit();
    }

    static void Publish(FOURCHARID key, MBOX box)
    {
        H_DATABASE_bUpdateEverythingU32(key, (U32)box, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    }
    static void Unpublish(FOURCHARID key) { H_DATABASE_vDeleteEntry(key); }

    // Takes every message of `box`; `keep` sees each before it is freed.
    template <typename F> static void Drain(MBOX box, F keep)
    {
        while (MsgHeader* m = L_MBOX_Receive(box)) {
            keep(reinterpret_cast<GENERIC_MESSAGE*>(m));
            H_MEMORY_vFree(m);
        }
    }
    static void DrainAll()
    {
        for (auto [key, box] : kBoxes)
            Drain(box, [](GENERIC_MESSAGE*) {});
    }
    static std::vector<CMD_ID> Commands(MBOX box)
    {
        std::vector<CMD_ID> out;
        Drain(box, [&](GENERIC_MESSAGE* g) { out.push_back(g->Cmd); });
        return out;
    }

    // TRUE when `s` was signalled since the last look; it is then cleared.
    static bool Signalled(SEMA s)
    {
        const bool was = L_SEMA_Signal(s) == -lsSEMA_OVERRUN;
        L_SEMA_SetPending(s);
        return was;
    }

    static constexpr std::pair<FOURCHARID, MBOX> kBoxes[] = {
        {FCID_TMNU, M_MENU}, {FCID_TKBD, M_KEYB}, {FCID_TVUE, M_VIEW}, {FCID_TNAV, M_NAV}, {FCID_TMMC, M_MMC}};
};
