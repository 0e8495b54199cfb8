// Setting profiles: switching writes only what differs, menu and non-menu
// saves, reset and reload, and three profiles of each kind kept through the
// settings files across a restart.
#include "core/h_profile.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/h_items.h"
#include "core/h_nvram.h"

namespace {

// Reads a key by its four-character text. 0xDEAD stands for a missing or invalid key, so a test
// can tell absence from a stored zero.
U32 Live(const char (&key)[5])
{
    U32 v = 0xDEAD;
    BOOLEAN valid = FALSE;
    H_DATABASE_bFetchU32(FOURCC(key), &v, &valid, nullptr);
    return valid ? v : 0xDEAD;
}

void SetLive(const char (&key)[5], U32 v)
{
    // Stores with normal priority and no expiry, so the value stays live for the whole test.
    H_DATABASE_bUpdateEverythingU32(FOURCC(key), v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// Counts calls of the chart layer setup hook, made on every chart profile switch.
int s_layerSetups = 0;
void LayerSetup(BOOLEAN) { ++s_layerSetups; }

class Profiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        H_DATABASE_vInit();
        // The profile module's loaded state is dropped too, so every test starts with no profile
        // loaded.
        H_PROFILE_vForget();
        s_layerSetups = 0;
        H_PROFILE_vSetChartLayerSetup(LayerSetup);
    }
    // The hook is removed so no later test calls into this file's counter.
    void TearDown() override { H_PROFILE_vSetChartLayerSetup(nullptr); }
};

TEST_F(Profiles, StoredKeysOfTheSlots)
{
    // Chart key text is "S", then the profile number plus one, then the slot plus one in two
    // digits, so profile 2, slot 8 is "S309". Sonar keys do not follow one run: slot 3 is "S124"
    // but slot 4 is "S158".
    struct {
        bool chart;
        U32 profile, slot;
        const char* key;
    } cases[] = {
        {true, 0, 0, "S101"}, {true, 0, 19, "S120"}, {true, 2, 8, "S309"},
        {false, 0, 0, "S121"}, {false, 0, 3, "S124"}, {false, 0, 4, "S158"}, {false, 0, 5, "S159"},
        {false, 1, 6, "S225"}, {false, 1, 20, "S239"}, {false, 1, 26, "S245"}, {false, 2, 27, "S347"},
        {false, 2, 28, "S349"}, {false, 2, 29, "S350"}, {false, 2, 36, "S357"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const FOURCHARID k = c.chart ? H_PROFILE_fcidChartKey(c.profile, c.slot) : H_PROFILE_fcidSonarKey(c.profile, c.slot);
        EXPECT_EQ(H_ITEMS_KeyFromText(c.key), k);
    }
    // Profile 3 and sonar slot 37 lie outside the tables and give key 0.
    EXPECT_EQ(0u, H_PROFILE_fcidChartKey(3, 0));
    EXPECT_EQ(0u, H_PROFILE_fcidSonarKey(0, 37));
}

TEST_F(Profiles, SwitchingWritesTheDifferingSettings)
{
    // Before any profile is loaded, switching and saving all fail.
    EXPECT_FALSE(H_PROFILE_bUpdateChartMenuSetting(1)); // nothing loaded yet
    EXPECT_FALSE(H_PROFILE_bSaveChartMenuSetting(MENU_LAT_LON_GRID, DB_DATA_U32(7)));
    EXPECT_FALSE(H_PROFILE_bSaveSonarNonMenuSetting(FCID_SSWA, DB_DATA_U32(1)));

    SetLive("SCLG", 3);
    SetLive("SUPC", 0);
    // The live "SCLG" is 3 when the defaults are set, and profile 1 later shows 3 for it.
    H_PROFILE_vSetChartDefaultValue();
    ASSERT_TRUE(H_PROFILE_bLoadChartProfile(nullptr));
    EXPECT_TRUE(H_PROFILE_bSaveChartMenuSetting(MENU_LAT_LON_GRID, DB_DATA_U32(7)));
    EXPECT_TRUE(H_PROFILE_bSaveChartNonMenuSetting(FCID_SLAY, DB_DATA_U32(0x55)));
    EXPECT_TRUE(H_PROFILE_bSaveChartNonMenuSetting(FCID_SCOR, DB_DATA_U32(9))); // not kept
    // A sonar menu item is refused by the chart table.
    EXPECT_FALSE(H_PROFILE_bSaveChartMenuSetting(MENU_PING_RATE, DB_DATA_U32(1)));

    SetLive("SCOR", 42);
    ASSERT_TRUE(H_PROFILE_bUpdateChartMenuSetting(1));
    EXPECT_EQ(3u, Live("SCLG"));          // profile 1 holds the default
    EXPECT_EQ(0xFFFFFFFFu, Live("SLAY")); // the layer mask's default
    EXPECT_EQ(42u, Live("SCOR"));         // equal in both: untouched
    // One switch, one call of the layer setup.
    EXPECT_EQ(1, s_layerSetups);

    ASSERT_TRUE(H_PROFILE_bUpdateChartMenuSetting(0));
    EXPECT_EQ(7u, Live("SCLG"));
    EXPECT_EQ(0x55u, Live("SLAY"));

    // The same profile again writes nothing but still sets the layers up.
    SetLive("SCLG", 99);
    ASSERT_TRUE(H_PROFILE_bUpdateChartMenuSetting(0));
    EXPECT_EQ(99u, Live("SCLG"));
    // Three switches so far, each calling the layer setup once, including the one that wrote
    // nothing.
    EXPECT_EQ(3, s_layerSetups);
    // Profile 3 is out of range and is refused.
    EXPECT_FALSE(H_PROFILE_bUpdateChartMenuSetting(3));

    // Sonar: menu keys by table, non-menu keys by list only.
    ASSERT_TRUE(H_PROFILE_bLoadSonarProfile(nullptr));
    EXPECT_TRUE(H_PROFILE_bSaveSonarMenuSetting(MENU_PING_RATE, DB_DATA_U32(4)));
    EXPECT_TRUE(H_PROFILE_bSaveSonarNonMenuSetting(FCID_SDSC, DB_DATA_U32(6)));
    EXPECT_TRUE(H_PROFILE_bSaveSonarNonMenuSetting(FCID_SSIN, DB_DATA_U32(8)));
    EXPECT_FALSE(H_PROFILE_bSaveSonarMenuSetting(MENU_LAT_LON_GRID, DB_DATA_U32(1)));
    // "SSIN" is set live to 5 before switching to profile 2 and back. It ends as 5, not the saved
    // 8, because the non-menu list does not hold it, while the listed "SDSC" returns as 6.
    SetLive("SSIN", 5);
    ASSERT_TRUE(H_PROFILE_bUpdateSonarMenuSetting(2));
    ASSERT_TRUE(H_PROFILE_bUpdateSonarMenuSetting(0));
    // The ping-rate menu item reads back through "SRPS".
    EXPECT_EQ(4u, Live("SRPS"));
    EXPECT_EQ(6u, Live("SDSC"));
    EXPECT_EQ(5u, Live("SSIN"));
}

// The settings task's round: what is in the dictionary goes to the files and
// comes back into a fresh dictionary.
void Persist(const std::vector<FOURCHARID>& keys)
{
    // Only keys that are present and valid are written; the rest are skipped rather than stored as
    // empty.
    for (FOURCHARID k : keys) {
        NVR_ENTRY e;
        e.id = k;
        BOOLEAN valid = FALSE;
        if (H_DATABASE_bFetch(k, &e.data, &valid, nullptr) && valid) {
            ASSERT_TRUE(H_NVRAM_bWriteFCID(&e));
        }
    }
    // The write-back carries the written entries into the settings files.
    H_NVRAM_vFlashWriteBack();
}

void Restart()
{
    // The files are closed before the dictionary and profile state are cleared, then reopened, and
    // every stored entry is copied back as a never-expiring normal value.
    H_NVRAM_vClose();
    H_DATABASE_vInit();
    H_PROFILE_vForget();
    ASSERT_EQ(STATE_ACTIVE, H_NVRAM_eInit());
    NVR_ENTRY e;
    for (U32 i = 0; H_NVRAM_bReadSEntry(i, &e); ++i)
        H_DATABASE_bUpdateEverything(e.id, e.data, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

TEST_F(Profiles, ThreeProfilesOfEachKindSurviveARestart)
{
    // The store is erased first so entries from an earlier test cannot appear after the restart.
    H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
    H_NVRAM_eInit();
    ASSERT_TRUE(H_PROFILE_bLoadChartProfile(nullptr));
    ASSERT_TRUE(H_PROFILE_bLoadSonarProfile(nullptr));
    // For profile p the saves give "SDTM" 10+p, "SNOS" 20+p, "SSWA" 30+p and "SDSC" 40+p. The loop
    // leaves profile 2 current for both kinds.
    for (U32 p = 0; p < 3; ++p) {
        ASSERT_TRUE(H_PROFILE_bUpdateChartMenuSetting(p));
        ASSERT_TRUE(H_PROFILE_bUpdateSonarMenuSetting(p));
        H_PROFILE_bSaveChartMenuSetting(MENU_MAP_DATUM, DB_DATA_U32(10 + p));
        H_PROFILE_bSaveChartMenuSetting(MENU_OFFSET_SPEED, DB_DATA_U32(20 + p));
        H_PROFILE_bSaveSonarMenuSetting(MENU_WATER_TYPE, DB_DATA_U32(30 + p));
        H_PROFILE_bSaveSonarNonMenuSetting(FCID_SDSC, DB_DATA_U32(40 + p));
    }
    ASSERT_TRUE(H_PROFILE_bSaveChartProfile(nullptr));
    ASSERT_TRUE(H_PROFILE_bSaveSonarProfile(nullptr));
    // "SUPC" 2 and "SUPS" 1 make chart profile 2 and sonar profile 1 the stored current ones.
    SetLive("SUPC", 2);
    SetLive("SUPS", 1);
    std::vector<FOURCHARID> keys = {FCID_SUPC, FCID_SUPS};
    for (U32 p = 0; p < 3; ++p) {
        for (U32 s = 0; s < CHART_SETTING_NUM; ++s)
            keys.push_back(H_PROFILE_fcidChartKey(p, s));
        for (U32 s = 0; s < SONAR_SETTING_NUM; ++s)
            keys.push_back(H_PROFILE_fcidSonarKey(p, s));
    }
    Persist(keys);
    Restart();

    ASSERT_TRUE(H_PROFILE_bLoadChartProfile(nullptr));
    ASSERT_TRUE(H_PROFILE_bLoadSonarProfile(nullptr));
    // The stored current profiles are current again.
    ASSERT_TRUE(H_PROFILE_bRestoreChartMenuSetting());
    ASSERT_TRUE(H_PROFILE_bRestoreSonarMenuSetting());
    // Chart profile 2 gives 12 and 22; sonar profile 1 gives 31 and 41.
    EXPECT_EQ(12u, Live("SDTM"));
    EXPECT_EQ(22u, Live("SNOS"));
    EXPECT_EQ(31u, Live("SSWA"));
    EXPECT_EQ(41u, Live("SDSC"));
    for (U32 p = 0; p < 3; ++p) {
        ASSERT_TRUE(H_PROFILE_bUpdateChartMenuSetting(p));
        ASSERT_TRUE(H_PROFILE_bUpdateSonarMenuSetting(p));
        EXPECT_EQ(10 + p, Live("SDTM"));
        EXPECT_EQ(20 + p, Live("SNOS"));
        EXPECT_EQ(30 + p, Live("SSWA"));
        EXPECT_EQ(40 + p, Live("SDSC"));
    }

    // A reset goes back to the defaults; a load reads the stored keys again.
    ASSERT_TRUE(H_PROFILE_bResetChartMenuSetting());
    ASSERT_TRUE(H_PROFILE_bUpdateChartMenuSetting(0));
    EXPECT_EQ(12u, Live("SDTM")); // profile 2 and 0 now both default: nothing written
    // Loading reads the stored slot keys again, so profile 0's 10 comes back.
    ASSERT_TRUE(H_PROFILE_bLoadChartProfile(nullptr));
    ASSERT_TRUE(H_PROFILE_bUpdateChartMenuSetting(0));
    EXPECT_EQ(10u, Live("SDTM"));

    // The store is erased and closed at the end so no later test finds these keys.
    H_NVRAM_vClose();
    H_NVRAM_bScratchNVR(NVR_SCRATCH_CODE_1, NVR_SCRATCH_CODE_2);
    H_NVRAM_vClose();
}

} // namespace
