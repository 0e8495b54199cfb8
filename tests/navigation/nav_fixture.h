// A navigation task over a fresh dictionary and a store in a temporary root;
// the task runs in the test thread, one event or message at a time.
#pragma once
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "geo/u_convert.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_settings.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "standin_task.h"
#include "support/t_support.h"

namespace navtest {

// Records every call the navigation task makes into its hooks, with the arguments of those hooks
// that take any; each SetUp replaces it with a fresh Hooked.
struct Hooked {
    int groupShutdown = 0, groupReset = 0, visibleRebuild = 0, groupNewData = 0;
    int editReset = 0, infoReset = 0, keys = 0, cursor = 0, mob = 0, simulation = 0, startTrack = 0;
    int keyboardStopped = 0;
    std::vector<U32> editResetSettings; // the priorities the settings reset passed
    // This is what pfnIsRecordingTrack reports; tests set it to steer the task.
    bool recording = false;
    std::vector<U16> cursorWaypoints;
    std::vector<int> exitStatus;
};
// An inline variable, so every translation unit that includes the header shares this one instance.
inline Hooked g_hooked;

// The captureless lambdas convert to the plain function pointers the hook table holds; each one
// only records into g_hooked.
inline void InstallRecordingHooks()
{
    T_NAV_TASK_HOOKS h = {};
    h.pfnGroupShutdown = [] { g_hooked.groupShutdown++; };
    h.pfnGroupReset = [] { g_hooked.groupReset++; };
    h.pfnGroupCheckWaypointInVisibleGroup = [] { g_hooked.visibleRebuild++; };
    h.pfnGroupHandleNewData = [](const MESSAGE_NEW_DATA*) { g_hooked.groupNewData++; };
    h.pfnEditReset = [] { g_hooked.editReset++; };
    h.pfnEditResetSettings = [](U32 p) { g_hooked.editResetSettings.push_back(p); };
    h.pfnInfoReset = [] { g_hooked.infoReset++; };
    h.pfnHandleKeys = [](MsgHeader*) { g_hooked.keys++; };
    h.pfnHandleCursor = [](MsgHeader*) { g_hooked.cursor++; };
    h.pfnUpdateCursorWaypoint = [](U16 n) { g_hooked.cursorWaypoints.push_back(n); };
    h.pfnStartMOB = [] { g_hooked.mob++; };
    h.pfnInitSimulation = [] { g_hooked.simulation++; };
    h.pfnStartTrack = [] { g_hooked.startTrack++; };
    h.pfnIsRecordingTrack = []() -> BOOLEAN { return g_hooked.recording ? TRUE : FALSE; };
    h.pfnStopKeyboard = [] { g_hooked.keyboardStopped++; };
    // Records the exit status instead of ending the process, so a test can check it.
    h.pfnExit = [](const char*, int, int status) { g_hooked.exitStatus.push_back(status); };
    T_NAV_vSetTaskHooks(&h);
}

// Receives until the mailbox is empty and frees each message with H_MEMORY_vDumpMail.
inline void DrainMailbox(MBOX m)
{
    while (MsgHeader* msg = L_MBOX_Receive(m))
        H_MEMORY_vDumpMail(msg);
}

class KernelEnvironment : public ::testing::Environment {
public:
    // Runs once per test binary: starts the kernel, switches it to the manual clock and sets up
    // the unit conversion.
    void SetUp() override
    {
        L_KERNEL_vInit();
        L_CLOCK_UseManualClock(TRUE);
        U_CONVERT_vInitialiseConversionUtility();
    }
};

class NavTaskTest : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        H_DATABASE_vInit();
        H_DATABASE_bUpdateValueU32(FCID_CCST, 3, P_NORMAL);
        root = tsupport::MakeTempDir("navtask");
        T_NAV_NVRAM_vSetRoot(root.c_str());
        T_NAV_vSetServices(NULL);
        T_NAV_DATA_vInstallServices();
        T_NAV_GROUP_DATA_vResetModule();
        // memset zeroes the task state, so T_NAV_TASK_STATE has to stay a struct that can be
        // zeroed byte by byte.
        memset(T_NAV_pTaskState(), 0, sizeof(T_NAV_TASK_STATE));
        *T_NAV_SETTINGS_pState() = T_NAV_SETTINGS_STATE{};
        g_standinTask = StandinTaskCalls{};
        g_hooked = Hooked{};
        InstallRecordingHooks();
        DrainMailbox(M_NAV);
    }
    // The hooks are removed and the store root is unset before the directory is deleted; the
    // dictionary is then reset for the next test.
    void TearDown() override
    {
        DrainMailbox(M_NAV);
        T_NAV_vSetTaskHooks(nullptr);
        T_NAV_NVRAM_vSetRoot(NULL);
        tsupport::RemoveTree(root);
        H_DATABASE_vInit();
    }
    // Calloc leaves every field other than Cmd zero.
    static GENERIC_MESSAGE* Command(CMD_ID cmd)
    {
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
        m->Cmd = cmd;
        return m;
    }
    static MESSAGE_NEW_DATA* NewData(FOURCHARID id, DB_DATA_TYPE v, BOOLEAN valid = TRUE)
    {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = id;
        m->dbValue = v;
        m->bValid = valid;
        return m;
    }
    static void Deliver(FOURCHARID id, DB_DATA_TYPE v, BOOLEAN valid = TRUE)
    {
        // The handler runs in the test thread, so its effects on the dictionary and the mailboxes
        // are visible as soon as this returns.
        T_NAV_vHandleMessage(&NewData(id, v, valid)->Header.msghdr);
    }
    static bool Fetch(FOURCHARID id, DB_DATA_TYPE* v, DB_ATTRIBUTES* attr = nullptr)
    {
        BOOLEAN valid = FALSE;
        // Succeeds only when the item exists and is marked valid.
        return H_DATABASE_bFetch(id, v, &valid, attr) && valid;
    }
    static U32 U(FOURCHARID id)
    {
        DB_DATA_TYPE v = {};
        // EXPECT lets the test go on, and a missing item then reads as 0 from the zeroed v.
        EXPECT_TRUE(Fetch(id, &v)) << "item missing";
        return v.u32Val;
    }
    static float F(FOURCHARID id)
    {
        DB_DATA_TYPE v = {};
        EXPECT_TRUE(Fetch(id, &v)) << "item missing";
        return v.fVal;
    }
};

} // namespace navtest
