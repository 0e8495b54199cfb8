// Where the data-box column ends and which box renderers may be called:
// both read only the dictionary, so every layer can ask.
#include "core/h_databox.h"

#include <gtest/gtest.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_clock.h"

namespace {

// Fixture with a manual clock, a reset database and an empty renderer registry, so box state never
// carries from one test to the next.
class DataBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        H_DATABASE_vInit();
        T_INFO_vClearBoxRenderers();
    }
    void TearDown() override
    {
        H_DATABASE_vInit();
        T_INFO_vClearBoxRenderers();
        L_CLOCK_UseManualClock(FALSE);
    }
    // Writes a key-typed (D_FCID) item, the form a box selection or descriptor must have to count.
    static void Key(FOURCHARID id, FOURCHARID value)
    {
        H_DATABASE_bUpdateEverythingU32(id, value, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
    }
    static void Value(FOURCHARID id, U32 value, DATA_TYPE type = D_UNKNOWN)
    {
        H_DATABASE_bUpdateEverythingU32(id, value, P_NORMAL, type, nullptr, DB_NEVER_EXPIRES);
    }
};

// Two distinct functions whose addresses tell the registered renderer apart from another function.
void BoxRenderer() {}
void OtherFunction() {}

// The origin is 160 when a data-box column is shown and 0 otherwise. It depends on the "SDBO"
// option and the view. While "INIP" is non-zero the navigation selections decide; otherwise the
// track-chart ones do. A box counts only when its key names an item that exists, as the battery
// cases show.
TEST_F(DataBoxTest, XOriginFollowsOptionViewSelectionAndNavigation)
{
    // Sentinel meaning that "SDBO" is left unwritten, as in the self-test case.
    constexpr U32 kNoValue = 0xFFFFFFFF; // the setting is not written
    struct Case {
        const char* what;
        U32 option;         // "SDBO"
        S32 view;           // "CVEW"
        U32 navigating;     // "INIP"
        bool battery;       // "BVLT" published
        U32 origin;
    };
    const FOURCHARID kDefaults[5] = {FCID_BHDG, FCID_BVLT, FCID_BTMO, FCID_BPOS, FCID_BSOG};
    const FOURCHARID kOff[5] = {0, 0, 0, 0, 0};
    const FOURCHARID kBattery2[5] = {0, FCID_BVLT, 0, 0, 0};
    const FOURCHARID kNav[5] = {0, 0, 0, 0, FCID_QTSP};
    const Case cases[] = {
        {"fresh unit: overlay, no column", DATA_BOXES_OVERLAY, 23, 0, true, 0},
        {"boxes with defaults", DATA_BOXES_ON, 23, 0, true, 160},
        {"boxes, all off", DATA_BOXES_ON, 23, 0, true, 0},
        {"box 2 names a battery not yet published", DATA_BOXES_ON, 23, 0, false, 0},
        {"... until the battery task publishes it", DATA_BOXES_ON, 23, 0, true, 160},
        {"navigating: the navigation boxes decide (all off)", DATA_BOXES_ON, 23, 1, true, 0},
        {"navigating: box 5 names a descriptor", DATA_BOXES_ON, 23, 1, true, 160},
        {"GPS diagnostic view with boxes off", DATA_BOXES_OFF, 152, 0, true, 160},
        {"self test view, no option at all", kNoValue, 151, 0, true, 160},
        {"view 5", DATA_BOXES_ON, 5, 0, true, 0},
        {"view 6", DATA_BOXES_ON, 6, 0, true, 0},
        {"view 7", DATA_BOXES_ON, 7, 0, true, 160},
        {"capture review", DATA_BOXES_ON, 155, 0, true, 0},
        {"gauge view 159", DATA_BOXES_ON, 159, 0, true, 0},
        {"view 160", DATA_BOXES_ON, 160, 0, true, 160},
        {"the chart without readouts", DATA_BOXES_ON, 48, 0, true, 0},
    };
    // The boxes of each case, in the same order: "SIS1".."SIS5" and "SC50".."SC54".
    const FOURCHARID* sis[] = {kDefaults, kDefaults, kOff, kBattery2, kBattery2, kDefaults, kDefaults, kDefaults,
                               kDefaults, kDefaults, kDefaults, kDefaults, kDefaults, kDefaults, kDefaults,
                               kDefaults};
    const FOURCHARID* sc5[] = {kOff, kOff, kOff, kOff, kOff, kOff, kNav, kOff,
                               kOff, kOff, kOff, kOff, kOff, kOff, kOff, kOff};
    static_assert(sizeof sis / sizeof sis[0] == sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        // Each case starts from an empty database so the settings of one case cannot affect the
        // next.
        H_DATABASE_vInit();
        if (c.option != kNoValue)
            Value(FCID_SDBO, c.option);
        H_DATABASE_bUpdateEverythingS32(FCID_CVEW, c.view, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
        // fcidSelectionTrackChart and fcidSelectionNavigation hold the five box setting keys of
        // each selection; a 0 entry turns that box off.
        for (int k = 0; k < 5; k++) {
            Key(fcidSelectionTrackChart[k], sis[i][k]);
            Key(fcidSelectionNavigation[k], sc5[i][k]);
        }
        Value(FCID_INIP, c.navigating);
        // Every descriptor except the battery one is published for each case; "BVLT" is written
        // only when the case says the battery task has published it.
        for (FOURCHARID d : {FCID_BHDG, FCID_BTMO, FCID_BPOS, FCID_BSOG, FCID_QTSP})
            Key(d, FCID_IHDG);
        if (c.battery)
            Key(FCID_BVLT, FCID_IVLT);
        EXPECT_EQ(T_INFO_u32XOrigin(), c.origin) << c.what;
    }
}

// A selection is valid only when the setting exists, is typed D_FCID, is non-zero and names an
// item that exists. Box index 2 is "SIS3"; indexes -1 and 5 are outside the five boxes, and box 5
// reports key 0.
TEST_F(DataBoxTest, SelectionNeedsAKeyTypedSettingNamingAnExistingItem)
{
    Key(FCID_BHDG, FCID_IHDG);
    struct Case {
        const char* what;
        DATA_TYPE type;
        U32 value;
        bool written;
        BOOLEAN valid;
    };
    const Case cases[] = {
        {"names a descriptor", D_FCID, FCID_BHDG, true, TRUE},
        {"off", D_FCID, 0, true, FALSE},
        {"names nothing written", D_FCID, FCID_BSOG, true, FALSE},
        {"not key-typed", D_UNKNOWN, FCID_BHDG, true, FALSE},
        {"setting missing", D_FCID, FCID_BHDG, false, FALSE},
    };
    for (const Case& c : cases) {
        // The setting is deleted first so the "setting missing" case really finds no item.
        H_DATABASE_vDeleteEntry(FCID_SIS3);
        if (c.written)
            Value(FCID_SIS3, c.value, c.type);
        EXPECT_EQ(T_INFO_bFCIDIsValidSelection(FCID_SIS3), c.valid) << c.what;
        EXPECT_EQ(T_INFO_bFCIDIsValidBoxSelection(2), c.valid) << c.what;
    }
    EXPECT_FALSE(T_INFO_bFCIDIsValidBoxSelection(-1));
    EXPECT_FALSE(T_INFO_bFCIDIsValidBoxSelection(5));
    EXPECT_EQ(T_INFO_fcidSelectedBox(5), 0u);
}

// An item counts as non-zero only while it is valid; "INIP" has a 1-second time-out, so after 2 s
// and a sweep it counts as zero and the track-chart selection is current again.
TEST_F(DataBoxTest, NonZeroNeedsAValidItem)
{
    EXPECT_FALSE(T_INFO_bFCIDNonZero(FCID_INIP));
    H_DATABASE_bUpdateEverythingU32(FCID_INIP, 2, P_NORMAL, D_UNKNOWN, nullptr, 1);
    EXPECT_TRUE(T_INFO_bFCIDNonZero(FCID_INIP));
    EXPECT_EQ(T_INFO_pCurrentSelection(), fcidSelectionNavigation);
    L_CLOCK_Advance(2000);
    H_DATABASE_vSendAllInvalidData();
    EXPECT_FALSE(T_INFO_bFCIDNonZero(FCID_INIP));
    EXPECT_EQ(T_INFO_pCurrentSelection(), fcidSelectionTrackChart);
    Value(FCID_INIP, 0);
    EXPECT_FALSE(T_INFO_bFCIDNonZero(FCID_INIP));
}

// Only the function a publisher registered under that very descriptor key is
// ever handed out to be called.
TEST_F(DataBoxTest, OnlyRegisteredRenderersOfDescriptorKeysAreCalled)
{
    void* const renderer = reinterpret_cast<void*>(BoxRenderer);
    void* const other = reinterpret_cast<void*>(OtherFunction);
    // Registration is accepted only for a descriptor key with a non-null function.
    EXPECT_TRUE(T_INFO_bRegisterBoxRenderer(FCID_BPOS, renderer));
    EXPECT_FALSE(T_INFO_bRegisterBoxRenderer(FCID_CCHA, renderer)) << "not a descriptor key";
    EXPECT_FALSE(T_INFO_bRegisterBoxRenderer(FCID_QCTD, nullptr));
    struct Case {
        const char* what;
        FOURCHARID key;
        DATA_TYPE type;
        void* value;
        bool write;
        const void* expect;
    };
    // A function is handed out only when the item is D_POINTER typed and holds exactly the
    // function registered under that key. The cases run in order on one database, so the D_FCID
    // case retypes "BPOS".
    const Case cases[] = {
        {"registered renderer", FCID_BPOS, D_POINTER, renderer, true, renderer},
        {"another function under the key", FCID_BPOS, D_POINTER, other, true, nullptr},
        {"pointer item that is no descriptor", FCID_CCHA, D_POINTER, renderer, true, nullptr},
        {"descriptor key never registered", FCID_QCTD, D_POINTER, renderer, true, nullptr},
        {"key-typed descriptor", FCID_BPOS, D_FCID, renderer, true, nullptr},
        {"descriptor missing", FCID_BTIM, D_POINTER, renderer, false, nullptr},
    };
    for (const Case& c : cases) {
        if (c.write)
            H_DATABASE_bUpdateEverythingVoidPointer(c.key, c.value, P_NORMAL, c.type, nullptr, DB_NEVER_EXPIRES);
        EXPECT_EQ(T_INFO_pBoxRenderer(c.key), c.expect) << c.what;
    }
}

// The blink phase is one shared value; the test ends with it off so later readers start from
// FALSE.
TEST_F(DataBoxTest, BlinkPhaseIsSharedAcrossReaders)
{
    T_INFO_vSetBlinkState(FALSE);
    EXPECT_FALSE(T_INFO_bBlinkState());
    T_INFO_vSetBlinkState(TRUE);
    EXPECT_TRUE(T_INFO_bBlinkState());
    T_INFO_vSetBlinkState(FALSE);
}

} // namespace
