// The card task's slot check over a fake device tree: a card already in the
// slot when the unit starts is mounted by the first check, a pulled card is
// unmounted and reported gone, each card is classified by itself, and the
// import is offered only to cards that come in later while not navigating.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "card/t_mmc.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/p_mount.h"
#include "ui/u_view.h"
#include "core/u_wstring.h"

#include <algorithm>
#include <string.h>
#include "platform/dd_sd.h"
#include "support/t_support.h"

namespace {

class CardSlotCheck : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
        });
        root = tsupport::MakeTempDir("slotcheck");
        for (const char* d : {"/dev", "/mnt", "/mnt/mmc0", "/mnt/mmc1", "/sys", "/sys/class", "/sys/class/mmc_host",
                              "/sys/class/mmc_host/mmc0", "/sys/class/mmc_host/mmc2", "/cards", "/cards/a"})
            ASSERT_EQ(0, mkdir((root + d).c_str(), 0755)) << d;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        DD_SD_vSetDelays(0, 0);
        DD_SD_vInit();
        for (FOURCHARID id : {FCID_CSD0, FCID_CSD1, FCID_CBMI, FCID_INIP, FCID_TVUE, FCID_CCHA})
            H_DATABASE_vDeleteEntry(id);
        P_MOUNT_vHostSetWriteProtected(FALSE);
        T_MMC_vSetPauseMs(0);
        T_MMC_vResetForTest(FALSE);
    }

    void TearDown() override
    {
        DD_SD_vStopWatch();
        DD_SD_vUmount(0);
        DD_SD_vUmount(1);
        P_MOUNT_vHostSetWriteProtected(FALSE);
        T_MMC_vSetNavDataCardHook(nullptr);
        T_MMC_vSetNavDataCardGoneHook(nullptr);
        H_DATABASE_vDeleteEntry(FCID_TVUE);
        while (MsgHeader* h = L_MBOX_Receive(M_VIEW))
            H_MEMORY_vFree(h);
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }

    void Insert(const char* card = "a")
    {
        const std::string folder = root + "/cards/" + card;
        mkdir(folder.c_str(), 0755);
        const std::string entry = root + "/sys/class/mmc_host/mmc0/mmc0:0001";
        ASSERT_EQ(0, mkdir(entry.c_str(), 0755));
        ASSERT_EQ(0, mkdir((entry + "/block").c_str(), 0755));
        ASSERT_EQ(0, mkdir((entry + "/block/mmcblk0").c_str(), 0755));
        std::ofstream(entry + "/type") << "SD\n";
        ASSERT_EQ(0, symlink(folder.c_str(), (root + "/dev/mmcblk0").c_str()));
        ASSERT_EQ(0, symlink(folder.c_str(), (root + "/dev/mmcblk0p1").c_str()));
    }

    void Pull()
    {
        unlink((root + "/dev/mmcblk0p1").c_str());
        unlink((root + "/dev/mmcblk0").c_str());
        tsupport::RemoveTree(root + "/sys/class/mmc_host/mmc0/mmc0:0001");
    }

    static bool Present(bool* known)
    {
        BOOLEAN v = FALSE, valid = FALSE;
        *known = H_DATABASE_bFetchBoolean(FCID_CSD0, &v, &valid, nullptr) && valid;
        return v != FALSE;
    }
};

TEST_F(CardSlotCheck, CardInTheSlotAtStartIsMountedAndReported)
{
    Insert();
    T_MMC_vHandleTimer();
    bool known = false;
    EXPECT_TRUE(Present(&known));
    EXPECT_TRUE(known);
    EXPECT_NE(NO_CARD_PRESENT, DD_SD_eReadCardType(0));

    Pull();
    T_MMC_vHandleTimer();
    EXPECT_FALSE(Present(&known));
    EXPECT_TRUE(known);
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
}

TEST_F(CardSlotCheck, EmptySlotsStayUnreported)
{
    T_MMC_vHandleTimer();
    bool known = true;
    EXPECT_FALSE(Present(&known));
    EXPECT_FALSE(known);
}

// Each card is classified by itself: a write-protected card is tested for
// the chart folder too, rather than keeping the previous card's answer; a
// pulled card leaves the reset flags (nothing writable) and its items cleared.
TEST_F(CardSlotCheck, EachCardIsClassifiedByItself)
{
    struct Case {
        const char* card;
        bool chart;
        bool writeProtected;
    } cases[] = {{"plain", false, false}, {"chart", true, false}, {"plain", false, true}, {"chart", true, true},
                 {"plain", false, false}};
    ASSERT_EQ(0, mkdir((root + "/cards/plain").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/cards/chart").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/cards/chart/RUDIRARA").c_str(), 0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + (c.writeProtected ? " write-protected" : ""));
        P_MOUNT_vHostSetWriteProtected(c.writeProtected ? TRUE : FALSE);
        H_DATABASE_bUpdateEverythingU32(FCID_CBMI, 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Insert(c.card);
        T_MMC_vHandleTimer();
        CARD_FLAGS f = T_MMC_sCardFlags(0);
        EXPECT_TRUE(f.bCardPresent);
        EXPECT_EQ(c.chart, (bool)f.bCardRudiraras);
        EXPECT_EQ(c.chart, (bool)f.bQuestionAsked);
        EXPECT_EQ(c.writeProtected, (bool)f.bHardwareWP);
        EXPECT_FALSE(f.bRudirarasWP);
        EXPECT_EQ(!c.writeProtected, (bool)f.bWriteEnabled);
        bool known = false;
        EXPECT_TRUE(Present(&known));
        U32 cbmi = 9;
        EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_CBMI, &cbmi, nullptr, nullptr));
        EXPECT_EQ(0u, cbmi);
        // A second poll leaves a mounted card alone.
        T_MMC_vHandleTimer();
        EXPECT_TRUE(T_MMC_sCardFlags(0).bCardPresent);

        H_DATABASE_bUpdateEverythingVoidPointer(FCID_CCHA, &known, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        Pull();
        T_MMC_vHandleTimer();
        f = T_MMC_sCardFlags(0);
        EXPECT_FALSE(f.bCardPresent);
        EXPECT_FALSE(f.bWriteEnabled);
        EXPECT_FALSE(f.bQuestionAsked);
        EXPECT_TRUE(f.bHardwareWP);
        EXPECT_TRUE(f.bRudirarasWP);
        EXPECT_FALSE(Present(&known));
        void* chart = &known;
        EXPECT_TRUE(H_DATABASE_bFetchVoidPointer(FCID_CCHA, &chart, nullptr, nullptr));
        EXPECT_EQ(nullptr, chart);
        EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
    }
}

std::vector<S32> s_offers;
void Offer(S32 slot) { s_offers.push_back(slot); }

// Layers the card task asked the view task to register.
std::vector<LAYER_ID> Registered()
{
    std::vector<LAYER_ID> out;
    while (MsgHeader* h = L_MBOX_Receive(M_VIEW)) {
        auto* m = reinterpret_cast<MSG_REGISTER_LAYER*>(h);
        if (m->header.Cmd == CMD_ID_REGISTER_LAYER)
            out.push_back(m->layer);
        H_MEMORY_vFree(h);
    }
    return out;
}

// A chart card brings the certification notice, in the wide languages only;
// a second chart card while it is up keeps the one notice.
TEST_F(CardSlotCheck, ChartCardNoticeInTheWideLanguagesOnly)
{
    H_DATABASE_bUpdateEverythingU32(FCID_TVUE, M_VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    ASSERT_EQ(0, mkdir((root + "/cards/chart").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/cards/chart/RUDIRARA").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root + "/cards/plain").c_str(), 0755));
    struct Step {
        const char* card;
        bool wide;
        bool registers;
    } steps[] = {
        {"chart", false, false}, // 8-bit text: no notice
        {"plain", true, false},  // not a chart card
        {"chart", true, true},
        {"chart", true, false}, // already up: its time starts again
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.card) + (s.wide ? " wide" : ""));
        U_WSTRING_vSetUnicodeLanguage(s.wide ? TRUE : FALSE);
        Registered();
        Insert(s.card);
        T_MMC_vHandleTimer();
        const std::vector<LAYER_ID> layers = Registered();
        const bool registered =
            std::find(layers.begin(), layers.end(), MMC_WARNING_MESSAGE_LAYER) != layers.end();
        EXPECT_EQ(s.registers, registered);
        EXPECT_EQ(s.wide && strcmp(s.card, "chart") == 0, T_MMC_bCardWarningShown() != FALSE);
        Pull();
        T_MMC_vHandleTimer();
    }
    U_WSTRING_vSetUnicodeLanguage(FALSE);
}

// The import is offered only for a card with navigation files that comes in
// after the first poll while "INIP" reads 0; while navigating (or "INIP"
// unknown) the refusal note goes up instead.
TEST_F(CardSlotCheck, ImportOfferedOnlyToLaterCardsWhileNotNavigating)
{
    struct Case {
        const char* name;
        bool atPowerOn;
        int inip; // -1: no item
        bool navFiles;
        bool offered;
        bool refused;
    } cases[] = {
        {"card at power-on", true, 0, true, false, false},
        {"later, not navigating", false, 0, true, true, false},
        {"later, navigating", false, 3, true, false, true},
        {"later, INIP unknown", false, -1, true, false, true},
        {"later, no navigation files", false, 3, false, false, false},
    };
    T_MMC_vSetNavDataCardHook(Offer);
    H_DATABASE_bUpdateEverythingU32(FCID_TVUE, M_VIEW, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string card = root + "/cards/" + c.name;
        ASSERT_EQ(0, mkdir(card.c_str(), 0755));
        if (c.navFiles) {
            ASSERT_EQ(0, mkdir((card + "/TARROW").c_str(), 0755));
            std::ofstream(card + "/TARROW/ROUTES.cwr") << "x";
        }
        if (c.inip >= 0)
            H_DATABASE_bUpdateEverythingU32(FCID_INIP, (U32)c.inip, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        else
            H_DATABASE_vDeleteEntry(FCID_INIP);
        T_MMC_vResetForTest(c.atPowerOn ? FALSE : TRUE);
        s_offers.clear();
        Registered();
        Insert(c.name);
        T_MMC_vHandleTimer();
        EXPECT_EQ(c.offered ? std::vector<S32>{0} : std::vector<S32>{}, s_offers);
        EXPECT_EQ(c.refused ? std::vector<LAYER_ID>{MMC_MESSAGE_LAYER} : std::vector<LAYER_ID>{}, Registered());
        bool known = false;
        EXPECT_TRUE(Present(&known));
        Pull();
        T_MMC_vHandleTimer();
    }
}

std::vector<std::pair<S32, bool>> s_gone; // slot, and whether it was unmounted then
void Gone(S32 slot) { s_gone.push_back({slot, DD_SD_eReadCardType((U32)slot) == NO_CARD_PRESENT}); }

// A pulled card is told to the store once, after its unmount, so that a
// question about it ends; a card that stays is not.
TEST_F(CardSlotCheck, PulledCardIsToldGoneOnceUnmounted)
{
    T_MMC_vSetNavDataCardGoneHook(Gone);
    s_gone.clear();
    Insert();
    T_MMC_vHandleTimer();
    T_MMC_vHandleTimer();
    EXPECT_TRUE(s_gone.empty());
    Pull();
    T_MMC_vHandleTimer();
    T_MMC_vHandleTimer();
    EXPECT_EQ((std::vector<std::pair<S32, bool>>{{0, true}}), s_gone);
}

// The card trees of tools/cardkinds.py as a later card meets the mount
// steps while not navigating: the chart card is told by its folder and gets
// no profile; only navigation files bring the import offer.
TEST_F(CardSlotCheck, CardTreesMeetTheMountSteps)
{
    struct Case {
        const char* kind;
        bool chart;
        bool offered;
        bool profile;
    } cases[] = {
        {"memcard", false, false, true},
        {"rudirara", true, false, false},
        {"navdata", false, true, true},
        {"navother", false, false, true},
    };
    T_MMC_vSetNavDataCardHook(Offer);
    H_DATABASE_bUpdateEverythingU32(FCID_INIP, 0, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_SYSSTATE_bSet(STATE_NORMAL_RUN, P_NORMAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string card = root + "/cards/" + c.kind;
        ASSERT_EQ(0, system((std::string(TARROW_PYTHON) + " " + TARROW_CARDKINDS_PY + " " + c.kind + " " + card).c_str()));
        T_MMC_vResetForTest(TRUE);
        s_offers.clear();
        Insert(c.kind);
        T_MMC_vHandleTimer();
        bool known = false;
        EXPECT_TRUE(Present(&known));
        EXPECT_EQ(c.chart, (bool)T_MMC_sCardFlags(0).bCardRudiraras);
        EXPECT_EQ(c.offered ? std::vector<S32>{0} : std::vector<S32>{}, s_offers);
        EXPECT_EQ(c.profile, access((card + "/profile.txt").c_str(), F_OK) == 0);
        Pull();
        T_MMC_vHandleTimer();
    }
    H_DATABASE_vDeleteEntry(FCID_CCST);
}

// After shutdown the cards are unmounted and polls are ignored.
TEST_F(CardSlotCheck, ShutdownUnmountsAndStopsPolling)
{
    Insert();
    T_MMC_vHandleTimer();
    ASSERT_NE(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
    auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvCalloc(1, sizeof(GENERIC_MESSAGE)));
    m->Cmd = CMD_ID_SHUTDOWN;
    T_MMC_vHandleMessage(&m->msghdr);
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
    Pull();
    Insert();
    T_MMC_vHandleTimer();
    EXPECT_EQ(NO_CARD_PRESENT, DD_SD_eReadCardType(0));
}

} // namespace
