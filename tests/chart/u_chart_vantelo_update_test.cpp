// The base-map update from a card written by the base-map writer: a newer
// set replaces the installed one and is in use afterwards; a card whose set
// is incomplete, cut short or not a base map leaves the installed map as it
// was and says why; the chart task offers a newer card's set and copies it
// when the answer comes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basemap/zuz_fixture_support.h"
#include "chart/t_chart.h"
#include "chart/t_chart_state.h"
#include "chart/t_chart_state_support.h"
#include "chart/t_chart_task_support.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_vantelo.h"
#include "chart/u_chart_vantelo_update.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_utils.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"

namespace fs = std::filesystem;

namespace {

const zuztest::TempDir s_appRoot{"bmupdateapp"};
const int s_appRootSet = getenv("TARROW_CWD") == nullptr ? setenv("TARROW_CWD", s_appRoot.path.c_str(), 1) : 0;

const char* const kOld = "--segment-size 4096";                                  // many small segments
const char* const kNew = "--segment-size 16384 --part-minor 8 --build-number 124000"; // fewer, larger

std::vector<const ARRAY_OF_STRING_PTRS*> g_notes;
void RecordNote(const ARRAY_OF_STRING_PTRS* p) { g_notes.push_back(p); }

class VanteloUpdate : public ::testing::Test {
protected:
    zuztest::TempDir root{"bmupdate"};
    zuztest::DeviceRoot devroot{root.path};

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        ASSERT_NE(App(), "/usr/tarrow") << "the test program must not write the unit's own folder";
        EmptyApp();
        H_DATABASE_vInit();
        T_CHART_vResetStateForTest();
        U_CHART_GENERIC_vResetForTest();
        T_CHART_SERVICES svc = {};
        svc.nav.pfnSetNavUINote = RecordNote;
        T_CHART_vSetServices(&svc);
        g_notes.clear();
    }
    void TearDown() override
    {
        EmptyApp(); // the other tests of the program expect no installed map
        T_CHART_vSetServices(nullptr);
        U_CHART_GENERIC_vResetForTest();
        T_CHART_vResetStateForTest();
    }
    static std::string App() { return L_UTILS_cpGetPathnamePtr(); }
    static void EmptyApp()
    {
        for (const auto& e : fs::directory_iterator(App()))
            fs::remove_all(e.path());
    }
    void Installed(const std::string& flags) { ASSERT_TRUE(zuztest::WriteZuzSet(App(), flags)); }
    void CardSet(const std::string& flags)
    {
        fs::create_directories(root.path + "/mnt/mmc0");
        ASSERT_TRUE(zuztest::WriteZuzSet(root.path + "/mnt/mmc0", flags));
    }
    // Every file of a folder with its size and a hash of its bytes.
    static std::map<std::string, std::string> Files(const std::string& dir = App())
    {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string bytes = zuztest::ReadFile(e.path().string());
            out[e.path().filename().string()] =
                std::to_string(bytes.size()) + "/" + std::to_string(std::hash<std::string>{}(bytes));
        }
        return out;
    }
    static U32 Scsl()
    {
        U32 v = 99;
        H_DATABASE_bFetchU32(FCID_SCSL, &v, nullptr, nullptr);
        return v;
    }
};

TEST_F(VanteloUpdate, NewerCardSetReplacesTheInstalledOneWhole)
{
    Installed(kOld);
    fs::path leftover = App() + "/zadadar_new.k03"; // an earlier update broken off
    zuztest::WriteFile(leftover.string(), "x");
    zuztest::WriteFile(App() + "/test.zuz", "old test set");
    CardSet(kNew);
    // The switch has the installed set open.
    EXPECT_EQ(2021u, U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber());
    H_DATABASE_bUpdateValueU32(FCID_SCSL, 4, P_NORMAL);
    DB_ATTRIBUTES before = {};
    H_DATABASE_bFetch(FCID_SCSL, nullptr, nullptr, &before);

    U_CHART_GENERIC_u32InitUpdateMapdata();
    EXPECT_EQ(0u, U_CHART_GENERIC_u32GetUpdateMapdataPercent());
    EXPECT_EQ(U_CHART_VANTELO_UPDATE_OK, U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0"));
    EXPECT_EQ(100u, U_CHART_GENERIC_u32GetUpdateMapdataPercent());

    // The application root holds exactly the card's set: the old segments
    // beyond the new count, the test set and the leftovers are gone.
    EXPECT_EQ(Files(root.path + "/mnt/mmc0"), Files());
    EXPECT_FALSE(U_CHART_VANTELO_bUpdatingData());
    EXPECT_EQ(4u, Scsl()); // written again for its subscribers
    // The next use opens the new set.
    EXPECT_EQ(nullptr, U_CHART_VANTELO_pInstance()->zuzFile);
    EXPECT_TRUE(U_CHART_GENERIC_bHasVanteloData());
    EXPECT_EQ(2021u, U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber());
    ASSERT_NE(nullptr, U_CHART_VANTELO_pInstance()->zuzFile);
    EXPECT_EQ(8u, ZuzFile_PartNumberMinor(U_CHART_VANTELO_pInstance()->zuzFile));
    EXPECT_EQ(124000u, U_CHART_GENERIC_u32GetVanteloDataSoftwareNumber("/usr/tarrow"));
}

// Links in the unit's folder named as the copy's files are removed first,
// never written through.
TEST_F(VanteloUpdate, LinksInTheWayAreRemovedNotWrittenThrough)
{
    Installed(kOld);
    CardSet(kNew);
    const std::string outside = root.path + "/outside.bin";
    zuztest::WriteFile(outside, "keep");
    for (const char* name : {"zadadar_new.zuz", "zadadar_new.k01"})
        fs::create_symlink(outside, App() + "/" + name);
    testing::internal::CaptureStdout();
    EXPECT_EQ(U_CHART_VANTELO_UPDATE_OK, U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("keep", zuztest::ReadFile(outside));
    EXPECT_EQ(Files(root.path + "/mnt/mmc0"), Files());
}

TEST_F(VanteloUpdate, BadCardKeepsTheInstalledMapAndSaysWhy)
{
    struct Case {
        const char* what;
        const char* flags; // nullptr: no set on the card
        U32 status;
    };
    const Case cases[] = {
        {"no set", nullptr, U_CHART_VANTELO_UPDATE_NO_SET},
        {"a hole in the segments", "--drop-segment 2", U_CHART_VANTELO_UPDATE_MISSING_SEGMENT},
        {"last segment missing", "--missing-segment", U_CHART_VANTELO_UPDATE_CHECK_FAILED},
        {"a segment cut short", "--truncated-segment 1", U_CHART_VANTELO_UPDATE_CHECK_FAILED},
        {"a tile segment cut short", "--truncated-segment 6", U_CHART_VANTELO_UPDATE_CHECK_FAILED},
        {"the last segment cut short", "--truncated-segment 11", U_CHART_VANTELO_UPDATE_CHECK_FAILED},
        {"base file cut short", "--short-file", U_CHART_VANTELO_UPDATE_CHECK_FAILED},
    };
    Installed(kOld);
    const auto installed = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root.path + "/mnt");
        if (c.flags != nullptr)
            CardSet(std::string(kNew) + " " + c.flags);
        U_CHART_GENERIC_u32InitUpdateMapdata();
        EXPECT_EQ(c.status, U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0"));
        EXPECT_EQ(-(S32)c.status, U_CHART_GENERIC_CopyAllChartFile("/mnt/mmc0"));
        EXPECT_EQ(installed, Files()); // nothing removed, no temporary file left
        EXPECT_FALSE(U_CHART_VANTELO_bUpdatingData());
        EXPECT_TRUE(U_CHART_GENERIC_bHasVanteloData());
        EXPECT_EQ(7u, U_CHART_GENERIC_u32GetVanteloDataVersionNumber("/usr/tarrow"));
    }
}

// Damage that only a draw would meet (a theme's icons, a tile of one level, a
// compressed block further down a chain, a string no header names): the set
// is neither offered nor installed.
TEST_F(VanteloUpdate, SetDamagedWhereOnlyADrawReadsIsRefused)
{
    const char* const cases[] = {
        "--png-damaged --broken-theme night",
        "--corrupt-zlib --target-block 769",
        "--dictionary-end-before-start",
        "--tile-end-past-block --broken-level 5",
        "--tile-vertex-index-past-table --broken-level 5",
        "--tile-chain-index-past-table --broken-level 5",
        "--tile-encoding-3 --broken-level 5",
    };
    for (const char* flags : cases) {
        SCOPED_TRACE(flags);
        EmptyApp();
        Installed(kOld);
        const auto installed = Files();
        fs::remove_all(root.path + "/mnt");
        CardSet(std::string(kNew) + " " + flags);
        T_CHART_pState()->u8BaseMapSlot = 0;
        T_CHART_pState()->bBasemapUpdatePopuped = FALSE;
        T_CHART_vCheckBasemapUpdate("/mnt/mmc0");
        EXPECT_EQ(0u, T_CHART_pState()->u8BaseMapSlot); // not offered
        EXPECT_EQ(U_CHART_VANTELO_UPDATE_CHECK_FAILED, U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0"));
        EXPECT_EQ(installed, Files());
    }
}

// A set whose files claim more than their header allows, more than a base map
// can be, or more than the storage holds is refused before a byte is copied.
TEST_F(VanteloUpdate, OversizedSetIsRefusedBeforeCopying)
{
    struct Case {
        const char* what;
        int segment;
        long long size; // the segment file made this long (sparse)
        long long room; // free room the check sees; -1: the storage's own
        U32 status;
    };
    const Case cases[] = {
        {"no room for it", -1, 0, 1000, U_CHART_VANTELO_UPDATE_NO_ROOM},
        {"a segment beyond its declared size", 1, 16385, -1, U_CHART_VANTELO_UPDATE_TOO_LARGE},
        {"a 5 GiB base file", 0, 5LL << 30, -1, U_CHART_VANTELO_UPDATE_TOO_LARGE},
    };
    Installed(kOld);
    const auto installed = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root.path + "/mnt");
        CardSet(kNew);
        if (c.segment >= 0) {
            const std::string name =
                root.path + "/mnt/mmc0/zadadar." + (c.segment == 0 ? std::string("zuz") : "k0" + std::to_string(c.segment));
            ASSERT_TRUE(fs::exists(name));
            fs::resize_file(name, (uintmax_t)c.size);
        }
        U_CHART_VANTELO_vSetRoomForTest(c.room);
        T_CHART_pState()->u8BaseMapSlot = 0;
        T_CHART_vCheckBasemapUpdate("/mnt/mmc0");
        EXPECT_EQ(0u, T_CHART_pState()->u8BaseMapSlot);
        // Stops at the first failure: without the check the big case would copy gigabytes.
        ASSERT_EQ(c.status, U_CHART_GENERIC_u32UpdateVanteloEmbeddedData("/mnt/mmc0"));
        EXPECT_EQ(installed, Files()); // nothing copied, nothing left
        U_CHART_VANTELO_vSetRoomForTest(-1);
    }
}

// The chart task's side: the offer of a newer card set, and the copy when
// the answer comes through "IBMU".
class VanteloUpdateTask : public VanteloUpdate {
protected:
    static void MailU32(FOURCHARID id, U32 v)
    {
        auto* m = static_cast<MESSAGE_NEW_DATA*>(H_MEMORY_pvCalloc(1, sizeof(MESSAGE_NEW_DATA)));
        m->Header.Cmd = CMD_ID_NEW_DATA;
        m->FourCharId = id;
        m->dbValue = DB_DATA_U32(v);
        m->bValid = TRUE;
        ASSERT_EQ(lsOK, L_MBOX_Send(M_CHART, &m->Header.msghdr, 3, 0));
        T_CHART_vHandleMail(FALSE);
    }
    // The card task's "card in", with the navigation task's part: it clears
    // "CSLR" once the set-up asks for the catalogue.
    static void CardIn()
    {
        std::atomic<bool> done{false};
        std::thread nav([&] {
            while (!done) {
                BOOLEAN busy = FALSE;
                if (H_DATABASE_bFetchBoolean(FCID_CSLR, &busy, nullptr, nullptr) && busy)
                    H_DATABASE_bUpdateValueBoolean(FCID_CSLR, FALSE, P_NORMAL);
                if (L_CLOCK_ManualWaiters() > 0) // a clock the tests drive
                    L_CLOCK_Advance(2);
                std::this_thread::yield();
            }
        });
        MailU32(FCID_CSD0, TRUE);
        done = true;
        nav.join();
    }
    static U32 Ibmu()
    {
        U32 v = 99;
        H_DATABASE_bFetchU32(FCID_IBMU, &v, nullptr, nullptr);
        return v;
    }
};

TEST_F(VanteloUpdateTask, NewerCardIsOfferedAndCopiedOnTheAnswer)
{
    Installed(kOld);
    CardSet(kNew);
    // The installed set is open already: its part number still counts.
    EXPECT_EQ(2021u, U_CHART_GENERIC_u32GetCurrentVanteloDataPartNumber());
    T_CHART_vCheckBasemapUpdate("/mnt/mmc0");
    EXPECT_EQ(1u, T_CHART_pState()->u8BaseMapSlot);
    EXPECT_TRUE(T_CHART_pState()->bBasemapUpdatePopuped);

    MailU32(FCID_IBMU, 2);
    EXPECT_EQ(3u, Ibmu());
    EXPECT_FALSE(T_CHART_pState()->bUpdatingBaseMap);
    EXPECT_TRUE(g_notes.empty());
    EXPECT_EQ(8u, U_CHART_GENERIC_u32GetVanteloDataVersionNumber("/usr/tarrow"));

    // The same set again is no update.
    T_CHART_pState()->u8BaseMapSlot = 0;
    T_CHART_pState()->bBasemapUpdatePopuped = FALSE;
    T_CHART_vCheckBasemapUpdate("/mnt/mmc0");
    EXPECT_EQ(0u, T_CHART_pState()->u8BaseMapSlot);
}

// Only a later version is offered, at start and when the card goes in: the
// installed version again, or an older one, is no update.
TEST_F(VanteloUpdateTask, OnlyALaterVersionIsOffered)
{
    struct Case {
        const char* installed;
        const char* card;
        bool offered;
    };
    const Case cases[] = {
        {kOld, kOld, false},
        {kNew, kOld, false},
        {kNew, "--part-minor 8 --build-number 123000", false},
        {kOld, kNew, true},
        {kOld, "--build-number 125000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.card);
        EmptyApp();
        U_CHART_GENERIC_vResetForTest();
        fs::remove_all(root.path + "/mnt");
        Installed(c.installed);
        CardSet(c.card);
        T_CHART_pState()->u8BaseMapSlot = 0;
        T_CHART_pState()->bBasemapUpdatePopuped = FALSE;
        T_CHART_vCheckBasemapUpdate("/mnt/mmc0");
        EXPECT_EQ(c.offered ? 1u : 0u, T_CHART_pState()->u8BaseMapSlot) << "at start";
        T_CHART_pState()->u8BaseMapSlot = 0;
        T_CHART_pState()->bBasemapUpdatePopuped = FALSE;
        CardIn();
        EXPECT_EQ(c.offered ? 1u : 0u, T_CHART_pState()->u8BaseMapSlot) << "card in";
    }
}

TEST_F(VanteloUpdateTask, FailedCopyIsReported)
{
    Installed(kOld);
    CardSet(std::string(kNew) + " --truncated-segment 1");
    T_CHART_pState()->u8BaseMapSlot = 1;
    MailU32(FCID_IBMU, 2);
    EXPECT_EQ(3u, Ibmu()); // the box closes
    ASSERT_EQ(1u, g_notes.size());
    EXPECT_EQ(&Basemap_Update_Failed, g_notes[0]);
    EXPECT_EQ(7u, U_CHART_GENERIC_u32GetVanteloDataVersionNumber("/usr/tarrow"));
}

} // namespace
