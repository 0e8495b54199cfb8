// The object-text library over the writer's object-text card (--objtext): what an INFO
// press says at each place, in every language; the grouping of masters and slaves; a
// group still open when the search ends; the list's limits; the settings of one task
// untouched by another's.
#include "chartengine/xp_lib.h"

#include "../../tools/chartinfo_press.h"
#include "chartengine/ch2_text.h"
#include "chartengine/search_card.h"
#include "chartengine/xp_master.h"
#include "xp_descr_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using searchcard::Mx;
using searchcard::My;

// Places of the card (card units); the buoy group of the main card at (2600, 1800).
POINT Place(SINT index) { return POINT{Mx(4060), My(150 + 100 * index)}; }
// Place indexes in the order the card lays them out, 100 card units apart up the column at x 4060.
// For example, kAlone is 6, so Place(kAlone) is card (4060, 750), which is metres (1,101,500,
// 6,018,750). Inserting a name here shifts every later place.
enum PlaceIndex {
    kLightFogTopmark = 0, kLightTopmark, kFogTopmark, kLightFog, kFog, kTopmark, kAlone, kWreckPoint, kTwoLights,
    kLitchr21, kLitchr22, kLitchr23, kLitchr24, kFixed, kNoCharacter, kCardinalNorth, kCardinalEast,
    kCardinalSouth, kCardinalWest, kCardinalBeacon, kPsg, kPsgPhone, kNoColourPeriod, kNoColour, kFixedNoColour,
    kFixedNoRange, kOpenGroup,
};
// Card (2600, 1800) gives metres x 1,000,000 + 25 × 2600 = 1,065,000 and y 6,000,000 + 25 × 1800 =
// 6,045,000.
const POINT kHarbourBuoy{Mx(2600), My(1800)};

// Each test gets a freshly installed card, an empty map context and object list, and a resource
// context with the card's English texts loaded. Say and LoadPoints both rebuild the map context at
// the place before they search.
class XpLib : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Load returns false when the writer's output is empty, for example when the script could
        // not run. The bytes are cached per option string, so the writer runs once for every test
        // using the same options.
        ASSERT_TRUE(card.Load("--objtext"));
        map = std::make_unique<MAPCONTEXT2>();
        list = std::make_unique<XP_OBJSLIST_CONTEXT>();
        resource = std::make_unique<RESOURCECONTEXT2>();
        // Every field starts at zero; only the chart device id is set, to the chart the card was
        // installed as.
        std::memset(resource.get(), 0, sizeof *resource);
        resource->iChartDeviceId = searchcard::kChart;
        UINT32 n = 0;
        // n receives a count from the directory load and is not used afterwards.
        ASSERT_EQ(ch2_LoadLanguageDirectory(searchcard::kChart, resource.get(), &n), CH2_STATUS_SUCCESS);
        // English is the card language until a test selects another; names in the sentences are
        // taken from it.
        SelectCardLanguage("EN");
    }
    void SelectCardLanguage(const char* code)
    {
        // Selecting a language is not enough on its own; the text table must be loaded next for
        // names to change. These are ASSERTs inside a helper, so a failure returns from the
        // helper, not from the test.
        ASSERT_EQ(ch2_SelectLanguage(resource.get(), code), CH2_STATUS_SUCCESS);
        ASSERT_FALSE(CH2_bIsError(ch2_LoadTextResourceTable(resource.get())));
    }
    // The point sentences at the place, in the language.
    std::vector<std::string> Say(POINT at, SINT language = 0, SINT depthUnit = XP_DEPTH_METRES)
    {
        // EXPECT rather than ASSERT because this helper returns a vector; a failed set-up still
        // lets the press run, and the comparison then fails.
        EXPECT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, 14, at)));
        // The language and depth unit given here apply to the press that follows. The same
        // resource context fills both resource arguments.
        xp_Init(language, resource.get(), resource.get(), nullptr, depthUnit);
        std::vector<chartinfo::Entry> entries;
        // The press searches around the place with the same 0.3 that the direct searches below put
        // last in their criteria.
        EXPECT_EQ(chartinfo::Press(map.get(), list.get(), at, 0.3, &entries), CH2_STATUS_SUCCESS);
        std::vector<std::string> out;
        // Only point entries are kept. Their texts are Latin-1 and are converted to UTF-8 so the
        // expected strings can contain accented letters.
        for (const auto& e : entries)
            if (e.kind == chartinfo::kPoint)
                out.push_back(xpfix::Utf8(e.text.c_str()));
        return out;
    }
    // Loads the points found at the place without closing the search.
    void LoadPoints(POINT at)
    {
        ASSERT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, 14, at)));
        xp_Init(0, resource.get(), nullptr, nullptr, XP_DEPTH_METRES);
        // The list is reset and the search context zeroed so that nothing from an earlier search
        // in the same test carries over. The criteria then centre the search on the place, y
        // before x.
        xp_reset_objectinfo_list(list.get());
        std::memset(&list->sSearchCtx, 0, sizeof list->sSearchCtx);
        list->sSearchCtx.sCriteria = SEARCHCRITERIA2{0, 0, CH2_SEARCH_EVERY_KIND, at.y, at.x, 0.3};
        // The first call starts the search and later calls continue it; the loop stops at the
        // first non-success, which is how the end of the points appears.
        for (BOOL first = TRUE;; first = FALSE) {
            if (ch2_FindPoint(map.get(), 0, &list->sFeatureCtx, &list->sSearchCtx, first, TRUE, TRUE) !=
                CH2_STATUS_SUCCESS)
                break;
            // Each found point is loaded straight away, and xp_end_of_search is left to the
            // caller, so a test can inspect the list before the last group is closed.
            ASSERT_FALSE(CH2_bIsError(xp_load_object_info(map.get(), list.get(), 1)));
        }
    }
    const XP_OBJSLIST_INFO& Info() const { return list->sObjsInfo; }

    searchcard::Card card;
    std::unique_ptr<MAPCONTEXT2> map;
    std::unique_ptr<XP_OBJSLIST_CONTEXT> list;
    std::unique_ptr<RESOURCECONTEXT2> resource;
};

TEST_F(XpLib, TheHarbourBuoyGroupReadsAsOneSentence)
{
    // The buoy and its light give one sentence, with the light's words following "having".
    const auto said = Say(kHarbourBuoy);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0], "Red lateral buoy (nun, i.e.conical shape) \"Harbour Entrance\" having red flashing light "
                       "with a period of 5 seconds and a range of 10 miles.");
}

TEST_F(XpLib, LanguagesOutsideOneToFourAreEnglish)
{
    const struct {
        SINT language;
        const char* start;
    } cases[] = {{0, "Red lateral buoy"}, {5, "Red lateral buoy"}, {10, "Red lateral buoy"}, {-1, "Red lateral buoy"},
                 {1, "Bouée latérale"}, {2, "Boya lateral"}, {3, "Rote Lateralboje"}, {4, "Boa laterale"}};
    // Here the language reaches the engine through xp_Init on each press, not through
    // xp_SetLanguage.
    for (const auto& c : cases) {
        const auto said = Say(kHarbourBuoy, c.language);
        ASSERT_FALSE(said.empty()) << c.language;
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(said[0].rfind(c.start, 0), 0u) << c.language << ": " << said[0];
    }
}

TEST_F(XpLib, NamesComeFromTheCardLanguage)
{
    // Italian names need both the card's Italian texts and engine language 4: the object words
    // come from the engine, the name comes from the card.
    SelectCardLanguage("IT");
    const auto said = Say(kHarbourBuoy, 4);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said[0].find("\"Entrata del porto\""), std::string::npos) << said[0];
    // A name the card's Italian (16-bit) lacks comes from its English, 8-bit.
    const auto alone = Say(Place(kAlone), 4);
    ASSERT_FALSE(alone.empty());
    EXPECT_NE(alone[0].find("\"Old Lighthouse\""), std::string::npos) << alone[0];
}

// An attribute position the engine's tables do not know (a buoy type's list is
// shorter than the card's mask): the value is left out and counted, the buoy, its
// light and every other object of the place are said all the same.
TEST_F(XpLib, AnUnknownAttributePositionLeavesOnlyThatValueOut)
{
    // The sentences from the unchanged card are taken first, as the reference.
    const std::vector<std::string> clean = Say(kHarbourBuoy);
    // The new card replaces chart kChart's bytes, so the resource context is zeroed and its
    // language directory read again.
    ASSERT_TRUE(card.Load("--objtext --defect attr-position-unknown"));
    // The texts moved with the longer lists.
    std::memset(resource.get(), 0, sizeof *resource);
    resource->iChartDeviceId = searchcard::kChart;
    UINT32 n = 0;
    ASSERT_EQ(ch2_LoadLanguageDirectory(searchcard::kChart, resource.get(), &n), CH2_STATUS_SUCCESS);
    SelectCardLanguage("EN");
    const std::vector<std::string> said = Say(kHarbourBuoy);
    EXPECT_EQ(said, clean);
    // Exactly one attribute and no feature record were skipped, so the loss stayed inside the
    // buoy's one value.
    EXPECT_EQ(map->sSkipped.ulAttributes, 1u);
    EXPECT_EQ(map->sSkipped.ulFeatureRecords, 0u);
}

TEST_F(XpLib, SentencesAtEachPlace)
{
    const struct {
        SINT place;
        const char* text;
    } cases[] = {
        {kLightFogTopmark, "Red-white safe water buoy (shape: spherical) \"Fairway\" having white isophase light with "
                           "a period of 4 seconds and a range of 8 miles and a siren as fog signal. Red topmark; "
                           "shape: sphere."},
        {kLightTopmark, "Green lateral beacon (stake, pole, perch or post) \"Ostra Pier\" having green flashing light "
                        "with a period of 3 seconds. Green topmark; shape: cone, point up."},
        {kFogTopmark, "Black-red-black caution buoy (shape: pillar) \"North Rock\" having an explosive fog signal. "
                      "Black topmark; shape: two spheres."},
        {kLightFog, "Yellow special purpose buoy (shape: spar) having yellow occulting light with a range of 3.5 "
                    "miles and fog signal."},
        {kTopmark, "Yellow installation buoy (shape: barrel). Black-red topmark; shape: two cones (points upward)."},
        {kAlone, "Green daymark \"Old Lighthouse\"."},
        {kWreckPoint, "Wreck (dangerous wreck, Value of sounding:12.50 m, always under water/submerged). Point of "
                      "Interest - Wreck "},
        {kLitchr21, "Red-white-green occulting alternating light with a period of 6 seconds and a range of 12 miles."},
        {kLitchr24, "Yellow-white-red-green group alternating light."},
        {kFixed, "White-red fixed light with a range of 15 miles."},
        {kNoCharacter, "Light."},
        {kCardinalNorth, "North cardinal buoy \"Outer Bank\"."},
        {kPsg, "Ostra Marina +1 555 0100 - 1 Quay Street Ostra OS1 2AB."},
        {kPsgPhone, "+1 555 0199 - ."},
        {kNoColourPeriod, "Flashing light with a period of 5 seconds."},
        {kNoColour, "Long-flashing light."},
        {kFixedNoColour, "Fixed light."},
        {kFixedNoRange, "Green fixed light."},
    };
    // Each listed place holds one point group, so exactly one sentence is expected. The place
    // index goes into each failure message.
    for (const auto& c : cases) {
        const auto said = Say(Place(c.place));
        // ASSERT rather than EXPECT, because said[0] is read next.
        ASSERT_EQ(said.size(), 1u) << c.place;
        EXPECT_EQ(said[0], c.text) << c.place;
    }
}

TEST_F(XpLib, LightCharacters21To24SayTheWordsOf17To20)
{
    const auto said = Say(Place(kLitchr22));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "White-red long-flashing alternating light with a period of 2.5 seconds.");
}

TEST_F(XpLib, BuoyWithLightFogSignalAndTopmarkIsOneDescriptorOfRule01)
{
    // After the search is closed, the whole group is one descriptor: the master first, with three
    // slaves and a flag for each kind of slave present.
    LoadPoints(Place(kLightFogTopmark));
    xp_end_of_search(list.get());
    ASSERT_EQ(Info().iMaxLines, 1);
    const XP_OBJ_DESCR& d = Info().sObjDescr[0];
    EXPECT_EQ(d.uiObjCode[0], 15);
    EXPECT_EQ(d.sMasterRelationInfo.isMaster, 1);
    EXPECT_EQ(d.sMasterRelationInfo.ucNoofSlaves, 3);
    EXPECT_EQ(d.sMasterRelationInfo.isLightPresent, 1);
    EXPECT_EQ(d.sMasterRelationInfo.isFogSignalPresent, 1);
    EXPECT_EQ(d.sMasterRelationInfo.isTopMarkPresent, 1);
    // The point layer's group count here equals the three slaves.
    EXPECT_EQ(Info().sPointLayerData[0].ucNoOfObjectsInGroup, 3);
    char viaTable[XP_TEXT_SIZE] = {}, rule01[XP_TEXT_SIZE] = {};
    // The text calls work on a copy, so the descriptor stored in the list is not changed by them.
    XP_OBJ_DESCR copy = d;
    ASSERT_EQ(xp_GetNaturalLanguageString_MasterSlaveObject(&copy, viaTable), XP_STATUS_SUCCESS);
    ASSERT_EQ(xp_masterslave_object_rule01(&copy, rule01), XP_STATUS_SUCCESS);
    // The table's choice for this group must produce the same text as calling rule 01 directly.
    EXPECT_STREQ(viaTable, rule01);
}

TEST_F(XpLib, ASecondLightMakesTheGroupInvalidAndIsNotStored)
{
    LoadPoints(Place(kTwoLights));
    xp_end_of_search(list.get());
    ASSERT_EQ(Info().iMaxLines, 1);
    // A second light marks the group invalid. Only the first light became a slave, so two object
    // lines are expected: the buoy and one light.
    EXPECT_EQ(Info().sPointLayerData[0].isValidGroup, 0);
    EXPECT_EQ(Info().sObjDescr[0].sMasterRelationInfo.ucNoofSlaves, 1);
    SINT objects = 0;
    for (SINT i = 0; i < Info().sObjDescr[0].iMaxLines; i++)
        objects += (Info().sObjDescr[0].ucObjType[i] & 0x0F) == XP_LINE_OBJECT;
    EXPECT_EQ(objects, 2);
}

TEST_F(XpLib, AGroupStillOpenWhenTheSearchEndsKeepsItsText)
{
    LoadPoints(Place(kOpenGroup));
    EXPECT_EQ(Info().iMaxLines, 0); // the light carried the group flag: the group is open
    xp_end_of_search(list.get());
    ASSERT_EQ(Info().iMaxLines, 1);
    char text[XP_TEXT_SIZE] = {};
    // The flag starts at 1 so the test can see the text call clear it to 0.
    SINT flag = 1;
    ASSERT_EQ(xp_GetNaturalLanguageString(&list->sObjsInfo.sObjDescr[0], text, &flag), XP_STATUS_SUCCESS);
    EXPECT_STREQ(text, "Red lateral buoy (nun, i.e.conical shape) \"Ostra Pier\" having red flashing light with a "
                       "period of 5 seconds and a range of 10 miles.");
    EXPECT_EQ(flag, 0);
}

TEST_F(XpLib, TheHundredAndFirstObjectIsIgnored)
{
    ASSERT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, 14, Place(kAlone))));
    xp_Init(0, resource.get(), nullptr, nullptr, XP_DEPTH_METRES);
    xp_reset_objectinfo_list(list.get());
    std::memset(&list->sSearchCtx, 0, sizeof list->sSearchCtx);
    list->sSearchCtx.sCriteria = SEARCHCRITERIA2{0, 0, CH2_SEARCH_EVERY_KIND, Place(kAlone).y, Place(kAlone).x, 0.3};
    // FindPoint is called only once, so each of the loads below reads that same first point again;
    // 100 loads fill the list.
    ASSERT_EQ(ch2_FindPoint(map.get(), 0, &list->sFeatureCtx, &list->sSearchCtx, TRUE, TRUE, TRUE),
              CH2_STATUS_SUCCESS);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(xp_load_object_info(map.get(), list.get(), 1), XP_STATUS_SUCCESS);
    ASSERT_EQ(Info().iMaxLines, 100);
    // A copy of the hundredth descriptor, compared byte for byte after one more load, shows the
    // extra object left no trace.
    const XP_OBJ_DESCR last = Info().sObjDescr[99];
    // The 101st load still reports success; the object is dropped without an error.
    EXPECT_EQ(xp_load_object_info(map.get(), list.get(), 1), XP_STATUS_SUCCESS);
    EXPECT_EQ(Info().iMaxLines, 100);
    EXPECT_EQ(std::memcmp(&last, &Info().sObjDescr[99], sizeof last), 0);
}

TEST_F(XpLib, ANonSlaveClosesTheOpenGroupAndIsStoredAfresh)
{
    // The wreck's point of interest is a slave; a daymark is not.
    ASSERT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, 14, Place(kLightFog))));
    xp_Init(0, resource.get(), nullptr, nullptr, XP_DEPTH_METRES);
    xp_reset_objectinfo_list(list.get());
    // Each call restarts the search at a new place, with first only when i is 0, but keeps the
    // list, so an open group carries over from one place to the next.
    auto loadAt = [&](POINT at, int take) {
        std::memset(&list->sSearchCtx, 0, sizeof list->sSearchCtx);
        list->sSearchCtx.sCriteria = SEARCHCRITERIA2{0, 0, CH2_SEARCH_EVERY_KIND, at.y, at.x, 0.3};
        for (int i = 0; i < take; i++) {
            ASSERT_EQ(ch2_FindPoint(map.get(), 0, &list->sFeatureCtx, &list->sSearchCtx, i == 0, FALSE, TRUE),
                      CH2_STATUS_SUCCESS);
            ASSERT_FALSE(CH2_bIsError(xp_load_object_info(map.get(), list.get(), 1)));
        }
    };
    loadAt(Place(kLightFog), 2); // the buoy and its light; the group stays open
    EXPECT_EQ(Info().iMaxLines, 0);
    loadAt(Place(kAlone), 1);    // a daymark: closes the group, then stands alone
    ASSERT_EQ(Info().iMaxLines, 2);
    // The closed group kept its one light as a slave; the daymark, code 40 (kDaymark), follows as
    // a descriptor of its own.
    EXPECT_EQ(Info().sObjDescr[0].sMasterRelationInfo.ucNoofSlaves, 1);
    EXPECT_EQ(Info().sObjDescr[1].uiObjCode[0], 40);
}

TEST_F(XpLib, ACardPulledOutWhileLoadingLeavesNoHalfObject)
{
    ASSERT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, 14, Place(kLightFog))));
    xp_Init(0, resource.get(), nullptr, nullptr, XP_DEPTH_METRES);
    xp_reset_objectinfo_list(list.get());
    std::memset(&list->sSearchCtx, 0, sizeof list->sSearchCtx);
    list->sSearchCtx.sCriteria =
        SEARCHCRITERIA2{0, 0, CH2_SEARCH_EVERY_KIND, Place(kLightFog).y, Place(kLightFog).x, 0.3};
    auto next = [&](BOOL first) {
        return ch2_FindPoint(map.get(), 0, &list->sFeatureCtx, &list->sSearchCtx, first, TRUE, TRUE);
    };
    ASSERT_EQ(next(TRUE), CH2_STATUS_SUCCESS); // the buoy
    ASSERT_EQ(xp_load_object_info(map.get(), list.get(), 1), XP_STATUS_SUCCESS);
    // The master's line count before the failed load, used to check that a half-read light does
    // not extend it.
    const SINT masterLines = Info().sObjDescr[0].iMaxLines;
    ASSERT_EQ(next(FALSE), CH2_STATUS_SUCCESS); // its light
    // With a count, RemoveAtRead makes the in-memory port fail a read, and the load is then
    // expected to return CH2_STATUS_CARD_REMOVED.
    memport::RemoveAtRead(2);
    EXPECT_EQ(xp_load_object_info(map.get(), list.get(), 1), CH2_STATUS_CARD_REMOVED);
    // Reset to -1 straight away so the later searches and loads read normally.
    memport::RemoveAtRead(-1);
    // The buoy keeps what it had and is counted; the light is left out.
    ASSERT_EQ(Info().iMaxLines, 1);
    EXPECT_EQ(Info().sObjDescr[0].iMaxLines, masterLines);

    // A single object cut short is not counted, and the next one starts afresh.
    ASSERT_EQ(next(FALSE), CH2_STATUS_SUCCESS); // the fog signal, now on its own
    memport::RemoveAtRead(2);
    EXPECT_EQ(xp_load_object_info(map.get(), list.get(), 1), CH2_STATUS_CARD_REMOVED);
    memport::RemoveAtRead(-1);
    EXPECT_EQ(Info().iMaxLines, 1);
    // The same found point is loaded again without a new search, and this time it completes.
    EXPECT_EQ(xp_load_object_info(map.get(), list.get(), 1), XP_STATUS_SUCCESS);
    ASSERT_EQ(Info().iMaxLines, 2);
    // 56 is kFogSignal. It is stored as a single object, not as a master.
    EXPECT_EQ(Info().sObjDescr[1].uiObjCode[0], 56);
    EXPECT_EQ(Info().sObjDescr[1].sMasterRelationInfo.isMaster, 0);
}

// ---- Loading single attributes ----

ATTRIBUTEINFO2 ListAttribute(UINT16 code, int count)
{
    ATTRIBUTEINFO2 a{};
    a.usAttributeCode = code;
    a.ucAttributeType = XP_ATTR_LIST;
    a.uAttributeValue.sList.iNoInList = count;
    for (int i = 0; i < count; i++)
        a.uAttributeValue.sList.ucAttributeListValue[i] = (UCHAR)(1 + i % 13);
    return a;
}

TEST(XpLoadAttributes, AListOfMoreThanFifteenValuesKeepsItsFirstFifteen)
{
    XP_OBJ_DESCR d{};
    const ATTRIBUTEINFO2 a = ListAttribute(72, 40);
    ASSERT_EQ(xp_load_attributes(&d, &a, CH2_STATUS_SUCCESS), XP_STATUS_SUCCESS);
    ASSERT_EQ(d.iMaxLines, 1);
    const auto& list = d.unObjValue[0].unAttributeValue.sList;
    // Forty values are cut to XP_MAX_LIST, and the first ones are kept in order.
    EXPECT_EQ(list.iNoInList, XP_MAX_LIST);
    for (int i = 0; i < XP_MAX_LIST; i++)
        EXPECT_EQ(list.ucAttributeListValue[i], 1 + i % 13);
}

TEST(XpLoadAttributes, FullDescriptorsAndDroppedValues)
{
    XP_OBJ_DESCR d{};
    ATTRIBUTEINFO2 marks{};
    marks.usAttributeCode = 103;
    marks.ucAttributeType = XP_ATTR_ENUM;
    marks.uAttributeValue.ucEnum = 11;
    EXPECT_EQ(xp_load_attributes(&d, &marks, CH2_STATUS_SUCCESS), XP_STATUS_SUCCESS);
    EXPECT_EQ(d.iMaxLines, 0); // "system of marks" 11 leaves no line
    marks.uAttributeValue.ucEnum = 1;
    EXPECT_EQ(xp_load_attributes(&d, &marks, CH2_STATUS_SUCCESS), XP_STATUS_SUCCESS);
    EXPECT_EQ(d.iMaxLines, 1);

    // A list that would take the lines past 99 ends the object as full.
    d.iMaxLines = 95;
    // Five list values on top of 95 lines would pass 99, so the load reports the descriptor as
    // full.
    const ATTRIBUTEINFO2 list = ListAttribute(72, 5);
    EXPECT_EQ(xp_load_attributes(&d, &list, CH2_STATUS_SUCCESS), XP_STATUS_DESCRIPTOR_FULL);
    // At XP_MAX_LINES even a one-line enum is refused, and the line count does not move.
    d.iMaxLines = XP_MAX_LINES;
    EXPECT_EQ(xp_load_attributes(&d, &marks, CH2_STATUS_SUCCESS), XP_STATUS_DESCRIPTOR_FULL);
    EXPECT_EQ(d.iMaxLines, XP_MAX_LINES);
}

// ---- Sentences of hand-made descriptors ----

TEST(XpText, DataQualityObjectsSayOnlyTheSentenceEnd)
{
    // Null resources are enough because none of these descriptors has a text-id line.
    xp_Init(0, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
    // Codes 81 to 90 inclusive: ten objects, each expected to say only the full stop.
    for (UINT16 code = 81; code <= 90; code++) {
        xpfix::Descr d;
        d.Object(code);
        char text[XP_TEXT_SIZE] = {};
        SINT flag = 1;
        ASSERT_EQ(xp_GetNaturalLanguageString(&d.d, text, &flag), XP_STATUS_SUCCESS);
        EXPECT_STREQ(text, ".") << code;
        EXPECT_EQ(flag, 0);
    }
}

TEST(XpText, MasterAloneIsItsOwnSentence)
{
    xp_Init(0, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
    xpfix::Descr d;
    d.Object(14).List(72, {4}).Enum(2, 2);
    // Marked as a master with no slaves, it still closes its own sentence with a full stop.
    d.d.sMasterRelationInfo.isMaster = 1;
    char text[XP_TEXT_SIZE] = {};
    SINT flag = 1;
    ASSERT_EQ(xp_GetNaturalLanguageString(&d.d, text, &flag), XP_STATUS_SUCCESS);
    EXPECT_STREQ(text, "Green lateral buoy (can, i.e. cylindrical shape).");
}

TEST(XpText, ALateralBuoyWithoutColoursIsItsClassName)
{
    xp_Init(0, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
    xpfix::Descr d;
    // An empty colour list gives no colour word, so the sentence starts with the capitalised class
    // name.
    d.Object(14).List(72, {}).Enum(2, 1);
    char text[XP_TEXT_SIZE] = {};
    SINT flag = 1;
    ASSERT_EQ(xp_GetNaturalLanguageString(&d.d, text, &flag), XP_STATUS_SUCCESS);
    EXPECT_STREQ(text, "Lateral buoy.");
}

TEST(XpText, RockAndAnchorageTexts)
{
    xp_Init(0, nullptr, nullptr, nullptr, XP_DEPTH_METRES);
    const struct {
        xpfix::Descr d;
        const char* text;
    } cases[] = {
        {xpfix::Descr().Object(154).Enum(151, 3), "Rocks (always under water/submerged)."},
        {xpfix::Descr().Object(154).Enum(151, 6), "Rocks."},
        {xpfix::Descr().Object(1).List(7, {1}), "Anchorage area (unrestricted anchorage)."},
        {xpfix::Descr().Object(1).List(120, {1}), "Anchorage area (anchoring prohibited)."},
        {xpfix::Descr().Object(42), "Depth contour."},
        {xpfix::Descr().Object(42).Float(138, 10, 2), "Depth contour (10 m)."},
    };
    for (const auto& c : cases) {
        xpfix::Descr d = c.d;
        char text[XP_TEXT_SIZE] = {};
        SINT flag = 1;
        ASSERT_EQ(xp_GetNaturalLanguageString(&d.d, text, &flag), XP_STATUS_SUCCESS);
        EXPECT_STREQ(text, c.text);
    }
}

// ---- One task's settings ----

TEST(XpSettings, AnotherTasksInitDoesNotChangeThisTasksLanguageOrDepthUnit)
{
    xpfix::Descr d;
    d.Object(42).Float(138, 10, 2);
    std::string before, after;
    std::thread describer([&] {
        xp_Init(3, nullptr, nullptr, nullptr, XP_DEPTH_FEET);
        char text[XP_TEXT_SIZE] = {};
        SINT flag = 1;
        xp_GetNaturalLanguageString(&d.d, text, &flag);
        before = text;
        // The chart task prepares a detailed render meanwhile.
        std::thread chartTask([] { xp_Init(0, nullptr, nullptr, nullptr, XP_DEPTH_FATHOMS); });
        chartTask.join();
        std::memset(text, 0, sizeof text);
        xp_GetNaturalLanguageString(&d.d, text, &flag);
        after = text;
        char end[XP_TEXT_SIZE];
        // A phrase constructor run after the other thread's xp_Init still gives the describer's
        // German.
        xp_RunPhraseConstructor(XP_PHRASE_HAVING, &d.d, end);
        EXPECT_STREQ(end, "mit"); // German's word for "having"
    });
    describer.join();
    // 10 m read as 32.81 ft (10 / 0.3048 = 32.808) shows the feet setting applied to the value
    // with unit 2.
    EXPECT_EQ(before, "Tiefenlinie (32.81 ft)."); // German, in feet
    EXPECT_EQ(after, before);
}

} // namespace
