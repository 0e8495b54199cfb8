// The object search over the writer's search card (--search): areas containing
// a point (twelve overlapping ones, a depth band with a hole), lines and points
// at equal distances across the batch boundary, the criteria, the layer choice,
// box mode, the identifier searches, and a card pulled out during a search.
//
// The card's search corner (card y below 100, south of the depth bands):
// areas 7001-7012 nested round (3300, 50); lines 7013-7022 hooks 20 units off
// (3600, 50), 7023 a hook 10 off, 7024 another at 20, 7025 a line 100 east;
// points 7026-7035 80 units east of (3900, 50), 7036 40 east, 7037 80 east,
// 7038 on the point. At power 14 a card unit is a view pixel.
#include "chartengine/ch2_find.h"

#include "chartengine/ch2_attr.h"
#include "chartengine/search_card.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using searchcard::Mx;
using searchcard::My;

constexpr UCHAR kAreaLayer = 118, kLineLayer = 25, kPointLayer = 176;
constexpr UCHAR kWRECKS = 159, kSOUNDG = 136;

struct Step {
    ERRORCODE status;
    ULONG uniqid; // 0: none expected
};

class Ch2Find : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(card.Load("--search"));
        map = std::make_unique<MAPCONTEXT2>();
        search = std::make_unique<SEARCHCONTEXT2>();
        std::memset(search.get(), 0, sizeof *search);
    }
    void View(POINT centreMM, SINT power = 14)
    {
        ASSERT_FALSE(CH2_bIsError(card.SetUp(map.get(), 0, power, centreMM)));
    }
    void Criteria(POINT posMM, UCHAR type = 0, ULONG id = 0, UINT16 valflag = CH2_SEARCH_EVERY_KIND, FLOAT maxDist = 0)
    {
        search->sCriteria = SEARCHCRITERIA2{type, id, valflag, posMM.y, posMM.x, maxDist};
    }
    ULONG Id(FEATURECONTEXT2* f)
    {
        ATTRIBUTEINFO2 a;
        if (ch2_GetSpecificAttribute(map.get(), f, &a, 191) != CH2_STATUS_SUCCESS)
            return 0;
        return a.uAttributeValue.ulUnsignedInteger;
    }
    // Calls the find until it stops answering success (at most 40 times); each
    // answer with the uniqid of the object handed out.
    template <typename F>
    std::vector<Step> Run(F find)
    {
        std::vector<Step> got;
        for (int i = 0; i < 40; i++) {
            FEATURECONTEXT2 out{};
            const ERRORCODE e = find(&out, i == 0 ? TRUE : FALSE);
            got.push_back({e, e == CH2_STATUS_SUCCESS ? Id(&out) : 0});
            if (e != CH2_STATUS_SUCCESS)
                break;
        }
        return got;
    }
    std::vector<Step> Areas(UCHAR layer, BOOL bAll = TRUE, BOOL bBox = FALSE)
    {
        return Run([&](FEATURECONTEXT2* f, BOOL first) {
            return ch2_FindArea(map.get(), layer, f, search.get(), first, TRUE, bAll, bBox);
        });
    }
    std::vector<Step> Lines(UCHAR layer, BOOL bBox)
    {
        return Run([&](FEATURECONTEXT2* f, BOOL first) {
            return ch2_FindLine(map.get(), layer, f, search.get(), first, TRUE, TRUE, bBox);
        });
    }
    std::vector<Step> Points(UCHAR layer, BOOL bFiltered = TRUE)
    {
        return Run([&](FEATURECONTEXT2* f, BOOL first) {
            return ch2_FindPoint(map.get(), layer, f, search.get(), first, bFiltered, TRUE);
        });
    }
    static std::vector<Step> Found(std::initializer_list<ULONG> ids)
    {
        std::vector<Step> v;
        for (ULONG id : ids)
            v.push_back({CH2_STATUS_SUCCESS, id});
        v.push_back({CH2_STATUS_END_OF_FEATURES, 0});
        return v;
    }

    searchcard::Card card;
    std::unique_ptr<MAPCONTEXT2> map;
    std::unique_ptr<SEARCHCONTEXT2> search;
};

MATCHER(SameStep, "")
{
    return std::get<0>(arg).status == std::get<1>(arg).status && std::get<0>(arg).uniqid == std::get<1>(arg).uniqid;
}

void PrintTo(const Step& s, std::ostream* os) { *os << std::hex << "{0x" << s.status << ", " << std::dec << s.uniqid << "}"; }

TEST_F(Ch2Find, TwelveAreasAtAPointGiveTenThenTwoThenTheEnd)
{
    const POINT p{Mx(3300), My(50)};
    View(p);
    Criteria(p);
    std::vector<Step> got;
    std::vector<SINT> batchSizes;
    for (int i = 0; i < 14; i++) {
        FEATURECONTEXT2 out{};
        const ERRORCODE e = ch2_FindArea(map.get(), 0, &out, search.get(), i == 0, TRUE, TRUE, FALSE);
        got.push_back({e, e == CH2_STATUS_SUCCESS ? Id(&out) : 0});
        batchSizes.push_back(search->iNearestCount);
        if (e != CH2_STATUS_SUCCESS)
            break;
    }
    EXPECT_THAT(got, ::testing::Pointwise(SameStep(), Found({7001, 7002, 7003, 7004, 7005, 7006, 7007, 7008, 7009,
                                                             7010, 7011, 7012})));
    // The eleventh answer came from a second batch of two.
    ASSERT_EQ(batchSizes.size(), 13u);
    EXPECT_EQ(batchSizes[9], 10);
    EXPECT_EQ(batchSizes[10], 2);
    // Past the end it stays at the end.
    FEATURECONTEXT2 out{};
    EXPECT_EQ(ch2_FindArea(map.get(), 0, &out, search.get(), FALSE, TRUE, TRUE, FALSE), CH2_STATUS_END_OF_FEATURES);
}

TEST_F(Ch2Find, APointInTheHoleOfADepthAreaIsNotInsideIt)
{
    struct Case {
        POINT at;
        std::vector<Step> want;
    } cases[] = {
        {{Mx(3100), My(3100)}, Found({})},     // in the hole
        {{Mx(3300), My(3300)}, Found({1050})}, // in the band, beside the hole
        {{Mx(3199), My(3001)}, Found({})},     // just inside the hole's corner
        {{Mx(3201), My(3100)}, Found({1050})}, // just east of the hole
    };
    for (const Case& c : cases) {
        View(c.at);
        Criteria(c.at);
        EXPECT_THAT(Areas(0), ::testing::Pointwise(SameStep(), c.want)) << c.at.x << "," << c.at.y;
    }
}

// A round area of 100 vertices round (2000, 50), radius 30: its ring comes in two
// buffers of the vector reader, the second starting again at the first's last point.
TEST_F(Ch2Find, ARingLongerThanOneBufferStaysWhole)
{
    struct Case {
        double x, y;
        bool inside;
    } cases[] = {
        {2000, 75, true},  {2000, 85, false}, // north: the first buffer's edges
        {2000, 25, true},  {2000, 15, false}, // south: the second buffer's
        {2028, 49, true},  {2031, 50, false}, // by the closing edge
        {1972, 50, true},  {1969, 50, false}, // west, where the buffers meet
    };
    for (const Case& c : cases) {
        const POINT p{Mx(c.x), My(c.y)};
        View(p);
        Criteria(p);
        EXPECT_THAT(Areas(kAreaLayer), ::testing::Pointwise(SameStep(), c.inside ? Found({7039}) : Found({})))
            << c.x << "," << c.y;
    }
}

// Ten objects at one distance, then a nearer one, then another at that distance:
// the nearer one comes first, the tenth at the far distance opens the second
// batch, and nothing comes twice.
TEST_F(Ch2Find, EqualDistancesContinueIntoTheNextBatchInTheOrderFound)
{
    const POINT lp{Mx(3600), My(50)}, pp{Mx(3900), My(50)};
    struct Case {
        const char* what;
        POINT at;
        int kind; // 0 lines, 1 lines in box mode, 2 points
        FLOAT maxDist;
        std::vector<Step> want;
    } cases[] = {
        {"lines", lp, 0, 0, Found({7023, 7013, 7014, 7015, 7016, 7017, 7018, 7019, 7020, 7021, 7022, 7024})},
        {"lines by vertices", lp, 1, 0,
         Found({7023, 7013, 7014, 7015, 7016, 7017, 7018, 7019, 7020, 7021, 7022, 7024, 7025})},
        {"lines by vertices within 50 pixels", lp, 1, 50,
         Found({7023, 7013, 7014, 7015, 7016, 7017, 7018, 7019, 7020, 7021, 7022, 7024})},
        {"lines within 15 pixels", lp, 0, 15, Found({7023})},
        {"points", pp, 2, 0,
         Found({7038, 7036, 7026, 7027, 7028, 7029, 7030, 7031, 7032, 7033, 7034, 7035, 7037})},
    };
    for (const Case& c : cases) {
        View(c.at);
        Criteria(c.at, 0, 0, CH2_SEARCH_EVERY_KIND, c.maxDist);
        const std::vector<Step> got = c.kind == 2 ? Points(kPointLayer) : Lines(kLineLayer, c.kind == 1);
        EXPECT_THAT(got, ::testing::Pointwise(SameStep(), c.want)) << c.what;
    }
}

TEST_F(Ch2Find, LineDistancesAreToTheFootOfThePerpendicularOrToVertices)
{
    const POINT p{Mx(3600), My(50)};
    View(p);
    Criteria(p);
    FEATURECONTEXT2 out{};
    ASSERT_EQ(ch2_FindLine(map.get(), kLineLayer, &out, search.get(), TRUE, TRUE, TRUE, FALSE), CH2_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(search->fDistanceTable[0], 10.0);
    EXPECT_DOUBLE_EQ(search->fDistanceTable[1], 20.0);
    ASSERT_EQ(ch2_FindLine(map.get(), kLineLayer, &out, search.get(), TRUE, TRUE, TRUE, TRUE), CH2_STATUS_SUCCESS);
    EXPECT_NEAR(search->fDistanceTable[0], 14.1421, 1e-4);
    EXPECT_NEAR(search->fDistanceTable[1], 28.2843, 1e-4);
}

TEST_F(Ch2Find, CriteriaChooseTheObjects)
{
    const POINT pp{Mx(3900), My(50)};
    // Map 0's soundings: one (kind 44) at (1100, 500).
    const POINT sp{Mx(1100), My(500)};
    struct Case {
        const char* what;
        POINT at;
        UCHAR layer, type;
        ULONG id;
        UINT16 valflag;
        std::vector<Step> want;
    } cases[] = {
        {"by identifier", pp, kPointLayer, 0, 7036, 2, Found({7036})},
        {"identifier nobody has", pp, kPointLayer, 0, 123456, 2, Found({})},
        {"by type, other type", pp, kPointLayer, kSOUNDG, 0, 2, Found({})},
        {"point kinds left out", pp, kPointLayer, kWRECKS, 0, CH2_SEARCH_NO_POINTS, Found({})},
        {"soundings left out", sp, 140, 0, 0, CH2_SEARCH_NO_SOUNDINGS, Found({})},
    };
    for (const Case& c : cases) {
        View(c.at);
        Criteria(c.at, c.type, c.id, c.valflag);
        EXPECT_THAT(Points(c.layer), ::testing::Pointwise(SameStep(), c.want)) << c.what;
    }
    // Soundings carry no uniqid: look at their kind instead.
    View(sp);
    Criteria(sp, kSOUNDG, 0, CH2_SEARCH_EVERY_KIND);
    FEATURECONTEXT2 out{};
    ASSERT_EQ(ch2_FindPoint(map.get(), 140, &out, search.get(), TRUE, TRUE, TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(out.usRecordTypeOfFeature, CH2_FEATURE_SOUNDING);
    EXPECT_EQ(search->fDistanceTable[0], 0.0);
    // The area and line searches drop the sounding rule's value on a first call.
    Criteria(sp, 0, 0, CH2_SEARCH_EVERY_KIND);
    ch2_FindArea(map.get(), 0, &out, search.get(), TRUE, TRUE, TRUE, FALSE);
    EXPECT_EQ(search->sCriteria.usVALFLAG, 0);
}

TEST_F(Ch2Find, LayersSwitchedOffAreSearchedOnlyWhenAllLayersAreAsked)
{
    const POINT p{Mx(3300), My(50)};
    View(p);
    Criteria(p);
    ch2_SetAllLayersOff(map.get());
    EXPECT_THAT(Areas(0, FALSE), ::testing::Pointwise(SameStep(), Found({})));
    ch2_SetLayerOn(map.get(), kAreaLayer);
    EXPECT_EQ(Areas(0, FALSE).size(), 13u);
    EXPECT_EQ(Areas(kAreaLayer - 4, TRUE).size(), 1u); // another layer code: nothing
}

TEST_F(Ch2Find, BoxModeEndsAtTheFirstMatchingArea)
{
    const POINT p{Mx(3300), My(50)};
    View(p);
    Criteria(p);
    EXPECT_THAT(Areas(kAreaLayer, TRUE, TRUE), ::testing::Pointwise(SameStep(), Found({7001})));
    // The land's box (x up to 1462) lies west of the point: a distance, and only the land.
    FEATURECONTEXT2 out{};
    ASSERT_EQ(ch2_FindArea(map.get(), 62, &out, search.get(), TRUE, FALSE, TRUE, TRUE), CH2_STATUS_SUCCESS);
    EXPECT_EQ(Id(&out), 1u);
    EXPECT_EQ(search->iNearestCount, 1);
    // To the box's nearest corner, (1462, 100).
    POINT corner{Mx(1462), My(100)}, at = p;
    FLOAT want = 0;
    ASSERT_EQ(ch2_LinearDistance(map.get(), &at, &corner, TRUE, &want), CH2_STATUS_SUCCESS);
    EXPECT_GT(want, 10.0);
    EXPECT_NEAR(search->fDistanceTable[0], want, 0.01);
}

TEST_F(Ch2Find, ANeverStartedContextAnswers8104)
{
    const POINT p{Mx(3300), My(50)};
    View(p);
    memport::RemoveAtRead(-1); // counts reads from here
    FEATURECONTEXT2 out{};
    EXPECT_EQ(ch2_FindArea(map.get(), 0, &out, search.get(), FALSE, TRUE, TRUE, FALSE), CH2_STATUS_SEARCH_NOT_STARTED);
    EXPECT_EQ(ch2_FindLine(map.get(), 0, &out, search.get(), FALSE, TRUE, TRUE, FALSE), CH2_STATUS_SEARCH_NOT_STARTED);
    EXPECT_EQ(ch2_FindPoint(map.get(), 0, &out, search.get(), FALSE, TRUE, TRUE), CH2_STATUS_SEARCH_NOT_STARTED);
    EXPECT_EQ(memport::Reads(), 0);
}

TEST_F(Ch2Find, ACardPulledOutEndsTheSearchWithNothingStaleLeft)
{
    const POINT p{Mx(3300), My(50)};
    View(p);
    Criteria(p);
    FEATURECONTEXT2 out{};
    ASSERT_EQ(ch2_FindArea(map.get(), 0, &out, search.get(), TRUE, TRUE, TRUE, FALSE), CH2_STATUS_SUCCESS);
    for (int i = 1; i < 10; i++)
        ASSERT_EQ(ch2_FindArea(map.get(), 0, &out, search.get(), FALSE, TRUE, TRUE, FALSE), CH2_STATUS_SUCCESS);
    memport::RemoveAtRead(40); // during the second batch
    EXPECT_EQ(ch2_FindArea(map.get(), 0, &out, search.get(), FALSE, TRUE, TRUE, FALSE), CH2_STATUS_CARD_REMOVED);
    EXPECT_EQ(ch2_FindArea(map.get(), 0, &out, search.get(), FALSE, TRUE, TRUE, FALSE), CH2_STATUS_END_OF_FEATURES);
}

TEST_F(Ch2Find, PointByIdentifierOverTheWholeChart)
{
    struct Case {
        ULONG id;
        ERRORCODE want;
        SLONG x, y; // of a point found
    } cases[] = {
        {7036, CH2_STATUS_SUCCESS, Mx(3940), My(50)},
        {100, CH2_STATUS_SUCCESS, Mx(2600), My(1800)}, // the buoy
        {131, CH2_STATUS_SUCCESS, Mx(150), My(150)},   // inside a group box far from any view
        {7012, CH2_STATUS_SUCCESS, 0, 0},              // an area
        {999999, CH2_STATUS_ID_NOT_FOUND, 0, 0},
    };
    for (const Case& c : cases) {
        FEATURECONTEXT2 f{};
        MAPCONTEXT2 m{};
        EXPECT_EQ(ch2_FindPointByID(searchcard::kChart, &card.directory, c.id, &m, &f), c.want) << c.id;
        if (c.want != CH2_STATUS_SUCCESS)
            continue;
        EXPECT_EQ(m.sMapHeader.iMapId, 0);
        EXPECT_EQ(m.sRecordContext.sChartContext.ChartId, searchcard::kChart);
        *map = m;
        EXPECT_EQ(Id(&f), c.id);
        if (c.x) {
            EXPECT_EQ(f.sFeatureRecordInfo.lLongitudeCoordinates, c.x) << c.id;
            EXPECT_EQ(f.sFeatureRecordInfo.lLatitudeCoordinates, c.y) << c.id;
        }
    }
    // Another chart's maps are not searched.
    FEATURECONTEXT2 f{};
    MAPCONTEXT2 m{};
    EXPECT_EQ(ch2_FindPointByID(searchcard::kChart + 1, &card.directory, 7036, &m, &f), CH2_STATUS_ID_NOT_FOUND);
}

TEST_F(Ch2Find, PointByIdentifierWithinABox)
{
    const POINT lb{Mx(3850), My(0)}, rt{Mx(4000), My(100)};
    FEATURECONTEXT2 f{};
    MAPCONTEXT2 m{};
    EXPECT_EQ(ch2_FindPointByIDInArea(searchcard::kChart, &card.directory, 7036, lb, rt, &m, &f), CH2_STATUS_SUCCESS);
    EXPECT_EQ(f.sFeatureRecordInfo.lLongitudeCoordinates, Mx(3940));
    EXPECT_EQ(ch2_FindPointByIDInArea(searchcard::kChart, &card.directory, 100, lb, rt, &m, &f),
              CH2_STATUS_ID_NOT_FOUND);
    const ULONG ids[] = {100, 555, 7037};
    EXPECT_EQ(ch2_FindPointByMultipeIDsInArea(searchcard::kChart, &card.directory, ids, 3, lb, rt, &m, &f),
              CH2_STATUS_SUCCESS);
    *map = m;
    EXPECT_EQ(Id(&f), 7037u);
}

TEST(Ch2FindBoxes, CornersAgainstABoxInMetres)
{
    struct Case {
        SINT x0, y0, x1, y1, left, bottom, right, top, want;
    } cases[] = {
        {10, 10, 20, 20, 0, 0, 100, 100, 2},                    // both inside
        {-50, 10, -20, 20, 0, 0, 100, 100, 0},                  // both west
        {-50, 10, 50, 20, 0, 0, 100, 100, 1},                   // across the west edge
        {50, 150, 20, 160, 0, 0, 100, 100, 1},                  // both north, first x beyond the second
        {20, 150, 50, 160, 0, 0, 100, 100, 0},                  // both north
        {150, 10, 180, 20, 0, 0, 100, 100, 0},                  // both east
        {20000000, 10, 20010000, 20, 19990000, 0, -20000000, 100, 2}, // box across the 180th meridian
        {-20030000, 10, -20010000, 20, 19990000, 0, -20000000, 100, 2},
        {0, 10, 10, 20, 19990000, 0, -20000000, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ch2_CheckBoundingBoxesInMeters(c.x0, c.y0, c.x1, c.y1, c.left, c.bottom, c.right, c.top), c.want)
            << c.x0 << " " << c.x1;
}

} // namespace
