// Spot soundings, the track-and-route rule and the depth-value conversion.
#include "chartengine/pl_sounding.h"
#include "chartengine/ch2_attr.h"
#include "chartengine/ch2_s57.h"
#include "chartengine/feature_fixture.h"
#include "chartengine/pl_point_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each case converts a value from the display unit into the card's unit and cuts toward zero. Here
// card unit 2 acts as metres, 3 as feet and 4 as fathoms. 10 m into card 3 is 10 / 0.3048 = 32.8,
// cut to 32, and -32.8 is cut to -32, not -33. 10 fathoms into card 3 is exactly 60 ft, yet 59 is
// expected, so the computed product falls just short and is cut. The last two cases hold results
// at the 32-bit limits instead of wrapping.
TEST(DepthValue, ConvertsDisplayUnitToCardUnitTruncatingTowardZero)
{
    // in is converted in place, card is the layer's unit code, from is the unit it is shown in,
    // and out is the value expected back.
    struct Case {
        SLONG in;
        UCHAR card;
        PL_DEPTHUNIT from;
        SLONG out;
    } cases[] = {
        {10, 3, PL_METERS, 32},    {-10, 3, PL_METERS, -32}, {10, 2, PL_METERS, 10},  {10, 4, PL_METERS, 5},
        {100, 2, PL_FEET, 30},     {100, 4, PL_FEET, 16},    {7, 3, PL_FEET, 7},      {10, 2, PL_FATHOMS, 18},
        {10, 3, PL_FATHOMS, 59},   {-10, 2, PL_FATHOMS, -18}, {10, 4, PL_FATHOMS, 10},
        {INT32_MAX, 3, PL_FATHOMS, INT32_MAX}, {INT32_MIN, 3, PL_METERS, INT32_MIN},
    };
    for (const Case& c : cases) {
        // A copy, because the call writes its result through the pointer.
        SLONG v = c.in;
        EXPECT_EQ(pl_ConvertDepthValue(&v, c.card, c.from), CH2_STATUS_SUCCESS);
        EXPECT_EQ(v, c.out) << c.in << " unit " << int(c.card) << " from " << c.from;
    }
}

// Card units outside 2 to 4 are refused with PL_STATUS_BAD_UNIT. The value must come back exactly
// as given, not half converted.
TEST(DepthValue, UnknownUnitLeavesTheValue)
{
    for (UCHAR card : {0, 1, 5, 255}) {
        SLONG v = 10;
        EXPECT_EQ(pl_ConvertDepthValue(&v, card, PL_METERS), PL_STATUS_BAD_UNIT);
        EXPECT_EQ(v, 10);
    }
    SLONG v = 10;
    // A valid card unit with a display unit outside the enum is refused too. Both calls share one
    // variable, so the final check covers both.
    EXPECT_EQ(pl_ConvertDepthValue(&v, 2, static_cast<PL_DEPTHUNIT>(0)), PL_STATUS_BAD_UNIT);
    EXPECT_EQ(pl_ConvertDepthValue(&v, 2, static_cast<PL_DEPTHUNIT>(4)), PL_STATUS_BAD_UNIT);
    EXPECT_EQ(v, 10);
}

// The depth is turned from unit code from to unit code to (0 metres, 1 feet, 2 fathoms, as the
// notes show). It is rounded to thousandths and then split into a whole part and a tenths digit
// that is cut. Flag bit 0 hides the tenths; it is set when that digit is 0 or the depth reaches 30
// m or its equivalent, so 31.5 m gives 31, 5 and flag 1. Bit 1 marks a negative (drying) depth,
// whose magnitude is split, so -3.0 gives 3, 0 and flags 3.
TEST(SpotSounding, ConvertsCutsTenthsAndFlags)
{
    struct Case {
        DOUBLE depth;
        UINT16 from, to;
        UINT32 whole, tenths;
        UCHAR flags;
    } cases[] = {
        {2.96, 0, 0, 2, 9, 0},        // cut, not rounded
        {3.0, 0, 0, 3, 0, 1},         // no tenths digit
        {2.9996, 0, 0, 3, 0, 1},      // rounded to thousandths first
        {31.5, 0, 0, 31, 5, 1},       // beyond 30 m
        {30.0, 0, 0, 30, 0, 1},
        {29.9, 0, 0, 29, 9, 0},
        {98.4, 1, 1, 98, 4, 0},       // feet limit 98.425
        {98.5, 1, 1, 98, 5, 1},
        {-1.2, 0, 0, 1, 2, 2},        // drying
        {-3.0, 0, 0, 3, 0, 3},
        {10.0, 2, 1, 59, 9, 0},       // fathoms card shown in feet
        {10.0, 0, 2, 5, 4, 0},        // metres shown in fathoms: 5.47
        {16.5, 2, 2, 16, 5, 1},       // fathom limit 16.41
        {10.0, 1, 0, 3, 0, 1},        // feet shown in metres: 3.048
    };
    for (const Case& c : cases) {
        // Outputs start at 99 so a field the call leaves unwritten cannot pass by accident.
        UINT32 whole = 99, tenths = 99;
        UCHAR flags = 99;
        EXPECT_EQ(ConvertSpotSoundings(c.depth, c.from, c.to, &whole, &tenths, &flags), CH2_STATUS_SUCCESS);
        EXPECT_EQ(whole, c.whole) << c.depth;
        EXPECT_EQ(tenths, c.tenths) << c.depth;
        EXPECT_EQ(flags, c.flags) << c.depth;
    }
}

// A depth too large for the counter holds whole at 0xFFFFFFFF / 1000 = 4294967, and NaN yields 0.
// The return status is not checked here.
TEST(SpotSounding, DepthBeyondTheCounterIsHeldNotUndefined)
{
    UINT32 whole = 0, tenths = 0;
    UCHAR flags = 0;
    ConvertSpotSoundings(1e300, 0, 0, &whole, &tenths, &flags);
    EXPECT_EQ(whole, 0xFFFFFFFFu / 1000);
    ConvertSpotSoundings(std::nan(""), 0, 0, &whole, &tenths, &flags);
    EXPECT_EQ(whole, 0u);
}

// The sounding as the point layer draws it, compared with the same figures printed by
// hand where the layout puts them: font 1 (6 x 11, descender 2) centred on the anchor,
// tenths in font 0 two pixels lower, the drying mark one pixel below the first digit.
struct Piece {
    // font is the font slot, and x and y are the position handed to Surface::Text. y grows upward,
    // as the lower tenths at 24 against 26 show.
    SINT font, x, y;
    const char* text;
};

// cardUnit is the layer's unit code, shown is the display unit and oldEyes the large-symbol
// toggle. expected holds the pieces printed by hand to build the reference image.
struct SoundingCase {
    const char* what;
    DOUBLE depth;
    UCHAR cardUnit;
    PL_DEPTHUNIT shown;
    PL_TOGGLE oldEyes;
    std::vector<Piece> expected;
};

class SoundingDraw : public ::testing::Test {
protected:
    // Installs fonts and art before each test, so the drawn and the hand-printed surfaces use the
    // same glyphs.
    void SetUp() override { plsurf::InstallArt(); }
};

TEST_F(SoundingDraw, FiguresAreLaidOutAroundTheAnchor)
{
    // Whole digits and tenths are centred together. "2" plus "9" span 6 + 6 = 12, so the whole
    // starts at 50 - 6 = 44 and the tenths at 50. "98" plus "4" span 18, giving 41 and 53, and a
    // lone "3" starts at 47.
    const SINT ax = 50, ay = 30;
    // Small: y0 = 30 - (11 - 2) / 2 = 26. Large: font 4 (12 x 21, descender 4), y0 = 30 - 8.
    const SoundingCase cases[] = {
        {"2.96 m", 2.96, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 44, 26, "2"}, {0, 50, 24, "9"}}},
        {"3.0 m", 3.0, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 47, 26, "3"}}},
        {"31.5 m", 31.5, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 44, 26, "31"}}},
        {"98.4 ft", 98.4, 3, PL_FEET, PL_TOGGLE_OFF, {{1, 41, 26, "98"}, {0, 53, 24, "4"}}},
        {"-1.2 m", -1.2, 2, PL_METERS, PL_TOGGLE_OFF, {{1, 44, 26, "1"}, {1, 44, 25, "_"}, {0, 50, 24, "2"}}},
        {"10 fm in feet", 10.0, 4, PL_FEET, PL_TOGGLE_OFF, {{1, 41, 26, "59"}, {0, 53, 24, "9"}}},
        {"2.96 m large", 2.96, 2, PL_METERS, PL_TOGGLE_ON, {{4, 38, 22, "2"}, {3, 50, 20, "9"}}},
    };
    for (const SoundingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // got receives the real drawing and want the hand-printed pieces; the two pixel arrays
        // must match exactly.
        plsurf::Surface got(100, 60), want(100, 60);
        for (const Piece& p : c.expected)
            want.Text(p.font, p.x, p.y, p.text);
        PLTK_WINDOWINFO wl{};
        wl.ptrGC = &got.gc;
        PLT_CONSTDBASE cdb{};
        cdb.DepthUnit = c.shown;
        cdb.OldEyesOn = c.oldEyes;
        cdb.DispMode = PL_DISPMODE_DAY;
        LAYERCONTEXT2 layer{};
        layer.ucUnitOfMeasure = c.cardUnit;
        FEATURECONTEXT2 f{};
        f.sFeatureRecordInfo.fValue = c.depth;
        // Colour 5 is set first, so the final check proves the call leaves the context at colour 0
        // rather than at whatever was current.
        gr_SetColor(&got.gc, 5);
        EXPECT_EQ(pl_DrawSounding(&wl, &cdb, &layer, &f, POINT{ax, ay}), CH2_STATUS_SUCCESS);
        EXPECT_FALSE(got.Blank());
        EXPECT_TRUE(got.px == want.px);
        EXPECT_EQ(got.gc.wlColor, 0u) << "colour back to 0";
    }
}

// The two calls differ only in their third argument, so every differing pixel belongs to the
// drying mark.
TEST_F(SoundingDraw, DryingMarkSitsOnePixelBelowTheFirstDigit)
{
    plsurf::Surface dry(60, 40), plain(60, 40);
    PLTK_WINDOWINFO wl{};
    wl.ptrGC = &dry.gc;
    PrintSpotSoundings(&wl, 30, 20, 1, 1, -1, PL_TOGGLE_OFF);
    wl.ptrGC = &plain.gc;
    PrintSpotSoundings(&wl, 30, 20, 0, 1, -1, PL_TOGGLE_OFF);
    // "1" at x0 = 27, y0 = 16; the mark is the underscore cell at (27, 15).
    plsurf::Surface mark(60, 40);
    mark.Text(1, 27, 15, "_");
    // At least one difference is required, so a call that draws no mark cannot pass with an empty
    // loop.
    SINT extra = 0;
    for (SINT y = 0; y < 40; y++)
        for (SINT x = 0; x < 60; x++)
            if (dry.at(x, y) != plain.at(x, y)) {
                extra++;
                // Each extra pixel must be inked in the hand-printed underscore, so the mark is
                // that glyph and nothing more.
                EXPECT_NE(mark.at(x, y), plsurf::kPaper) << x << "," << y;
                EXPECT_GE(x, 27);
                EXPECT_LT(x, 33) << "under the first cell only";
            }
    EXPECT_GT(extra, 0);
}

TEST_F(SoundingDraw, NightFiguresUseColour15)
{
    plsurf::Surface got(60, 40);
    PLTK_WINDOWINFO wl{};
    wl.ptrGC = &got.gc;
    PLT_CONSTDBASE cdb{};
    cdb.DepthUnit = PL_METERS;
    cdb.OldEyesOn = PL_TOGGLE_OFF;
    cdb.DispMode = PL_DISPMODE_NIGHT;
    LAYERCONTEXT2 layer{};
    layer.ucUnitOfMeasure = 2;
    FEATURECONTEXT2 f{};
    f.sFeatureRecordInfo.fValue = 8.0;
    EXPECT_EQ(pl_DrawSounding(&wl, &cdb, &layer, &f, POINT{30, 20}), CH2_STATUS_SUCCESS);
    SINT night = 0;
    // In night mode every pixel must be paper or palette entry 15. The count proves the figures
    // were drawn at all.
    for (COLOR c : got.px) {
        EXPECT_TRUE(c == plsurf::kPaper || c == plsurf::Palette()[15]);
        night += c == plsurf::Palette()[15];
    }
    EXPECT_GT(night, 0);
}

// ---- Tracks and routes ----


constexpr UCHAR kRDOCAL = 117, kRTPBCN = 124;
// Attribute codes of the fabricated list. COMCHA and ORIENT are written as 16-bit values, TRAFIC
// as one byte.
constexpr UINT16 kCOMCHA = 74, kORIENT = 110, kTRAFIC = 136;

// One traffic feature whose attributes (COMCHA, ORIENT, TRAFIC as given) lie in a chart
// file with one English text block holding text 12 "Ch 16".
struct Track {
    std::unique_ptr<featfix::Contexts> c = featfix::MakeContexts();
    std::unique_ptr<RESOURCECONTEXT2> res = std::make_unique<RESOURCECONTEXT2>();
    // Preset to index 77 with zero zooms, so a test can tell whether the rule wrote the symbol.
    GBITMAPINFO sym{0, 77, 0, 0};
    // A pivot the rule must leave alone when it chooses no symbol.
    PIXELPOS pivot{-5, -5};
    // Filled with 'X' in the constructor, so a missing write or missing terminator shows.
    UCHAR text[PL_TEXT_SIZE];
    plsurf::Surface s{10, 10};
    GR_CONTEXT* gc = &s.gc;

    // Writes the values of the given attributes in the order COMCHA, ORIENT, TRAFIC, then a text
    // block holding text 12. It marks the same codes in the presence mask and points the single
    // English language at the block.
    Track(UCHAR type, std::optional<UINT16> comcha, std::optional<double> orient, std::optional<UCHAR> trafic,
          bool textBeyondFile = false, bool cutList = false)
    {
        std::memset(text, 'X', sizeof text);
        featfix::Bytes f = memport::ChartStart();
        const uint32_t listAt = f.size();
        std::vector<UINT16> present;
        if (comcha) {
            f.u16(*comcha);
            present.push_back(kCOMCHA);
        }
        if (orient) {
            SINT divisor = 1;
            UCHAR units[2];
            ch2_GetAttributeDetailsFromAttributeCode(kORIENT, &divisor, units);
            // ORIENT is stored as degrees times the attribute's divisor, rounded half up; a zero
            // divisor counts as 1. With a divisor of 10, 45.0 is written as 450.
            f.u16((uint32_t)(*orient * (divisor ? divisor : 1) + 0.5));
            present.push_back(kORIENT);
        }
        if (trafic) {
            f.u8(*trafic);
            present.push_back(kTRAFIC);
        }
        // With cutList the declared length is one byte short, so reading the last value runs past
        // the list.
        const uint32_t listLen = f.size() - listAt - (cutList ? 1 : 0);
        const uint32_t blockAt = f.size();
        featfix::Bytes body;
        // Body: first and last text number (9 to 20), then text 12 with its length 5 and its
        // characters.
        body.u16(9).u16(20).u16(12).u16(5);
        for (char ch : std::string("Ch 16"))
            body.u8((uint8_t)ch);
        featfix::Record(f, CH2_RECORD_TEXT_BLOCK, body);
        featfix::End(f);
        featfix::Load(f);

        FEATURECONTEXT2& fc = c->feature;
        fc.sFeatureRecordInfo.ucS57Type = type;
        // Positions 0 to 31 set bit 31 - p of the first mask and 32 to 63 set bit 63 - p of the
        // second. Position 2 sets bit 29 and position 33 sets bit 30. Attributes the type does not
        // list get no bit.
        for (UINT16 code : present) {
            const SINT p = ch2_PositionOfAttributeInList(type, code);
            if (p < 0)
                continue;
            if (p < 32)
                fc.sAttributesPresentMask.ulAttributeBitMask1 |= 1u << (31 - p);
            else
                fc.sAttributesPresentMask.ulAttributeBitMask2 |= 1u << (63 - p);
        }
        fc.ulAddressOfStartOfAttributes = listAt;
        fc.usLengthOfAttributeData = (UINT16)listLen;

        std::memset(res.get(), 0, sizeof *res);
        res->iChartDeviceId = featfix::kChart;
        res->sLanguageDirectory.iNumOfLanguages = 1;
        res->sLanguageDirectory.sLanglist[0].cLanguage[0] = 'E';
        res->sLanguageDirectory.sLanglist[0].cLanguage[1] = 'N';
        // With textBeyondFile the table address lies 100 bytes past the end of the file, so the
        // channel text read fails.
        res->sLanguageDirectory.sLanglist[0].ulAddressOfTheResourceTable = textBeyondFile ? f.size() + 100 : blockAt;
    }
    ERRORCODE Run(PL_TOGGLE oldEyes = PL_TOGGLE_OFF)
    {
        // gc is passed by address, since the call takes a pointer to the context pointer.
        return plr_DrawTrackRoute(&gc, &c->map, res.get(), &c->feature, &sym, &pivot, text, oldEyes);
    }
};

// One-way traffic (TRAFIC 3) steps through symbols 1 to 16 every 22.5 degrees: 0 gives 1, 45 gives
// 3 and 337.5 gives 16. Two-way (TRAFIC 4) repeats every 180 degrees over 17 to 24, so 200 acts
// like 20 and gives 17. 360 gives no symbol. Other traffic or no attributes give 0, and any other
// object gives 25.
TEST(TrackRoute, SymbolByTrafficAndOrientation)
{
    struct Case {
        const char* what;
        UCHAR type;
        std::optional<double> orient;
        std::optional<UCHAR> trafic;
        UCHAR symbol;
    } cases[] = {
        {"one-way 45", kRDOCAL, 45.0, 3, 3},
        {"one-way 0", kRDOCAL, 0.0, 3, 1},
        {"one-way 337.5", kRDOCAL, 337.5, 3, 16},
        {"one-way 360", kRDOCAL, 360.0, 3, PL_NO_SYMBOL},
        {"one-way without orientation", kRDOCAL, std::nullopt, 3, 1},
        {"two-way 200", kRDOCAL, 200.0, 4, 17},
        {"two-way 179.9", kRDOCAL, 179.9, 4, 24},
        {"two-way 22.5", kRDOCAL, 22.5, 4, 18},
        {"two-way 360", kRDOCAL, 360.0, 4, PL_NO_SYMBOL},
        {"other traffic", kRDOCAL, 90.0, 1, 0},
        {"nothing", kRDOCAL, std::nullopt, std::nullopt, 0},
        {"other object", kRTPBCN, std::nullopt, std::nullopt, 25},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case runs with large symbols off and on; only the table and its pivot table change.
        for (PL_TOGGLE eyes : {PL_TOGGLE_OFF, PL_TOGGLE_ON}) {
            Track t(k.type, std::nullopt, k.orient, k.trafic);
            EXPECT_FALSE(CH2_bIsError(t.Run(eyes)));
            EXPECT_EQ(t.sym.ndx, k.symbol);
            EXPECT_EQ(t.sym.type, eyes == PL_TOGGLE_ON ? PL_BMP_OE_TRACKROUTE : PL_BMP_TRACKROUTE);
            EXPECT_EQ(t.sym.zx, 1);
            EXPECT_EQ(t.sym.zy, 1);
            if (k.symbol == PL_NO_SYMBOL) {
                EXPECT_EQ(t.pivot.px, -5) << "no pivot without a symbol";
                continue;
            }
            // The pivot must be the entry for the chosen index in the pivot table that matches the
            // toggle.
            const PIXELPOS want = (eyes == PL_TOGGLE_ON ? OE_Pivot_Table_TrackRoute : Pivot_Table_TrackRoute)[k.symbol];
            EXPECT_EQ(t.pivot.px, want.px);
            EXPECT_EQ(t.pivot.py, want.py);
        }
    }
}

TEST(TrackRoute, ChannelTextFromComcha)
{
    plsurf::InstallArt();
    // With COMCHA 12 the rule fetches text 12, "Ch 16", and resets the context colour to 0 from
    // the 9 set here.
    Track t(kRDOCAL, 12, 45.0, 3);
    gr_SetColor(t.gc, 9);
    EXPECT_EQ(t.Run(), CH2_STATUS_SUCCESS);
    EXPECT_STREQ((const char*)t.text, "Ch 16");
    EXPECT_EQ(t.gc->wlColor, 0u);

    Track none(kRDOCAL, std::nullopt, 45.0, 3);
    none.text[0] = 0;
    // Without COMCHA the status returned is that of the last attribute read, and the text stays
    // empty.
    EXPECT_EQ(none.Run(), CH2_STATUS_ATTRIBUTE_ABSENT) << "the last read's status";
    EXPECT_EQ(none.text[0], 0);
}

TEST(TrackRoute, FailedTextReadLeavesAnEmptyText)
{
    // A text read past the end of the file returns an error and clears the text. The symbol chosen
    // before the read (3 for one-way at 45 degrees) is kept.
    Track t(kRDOCAL, 12, 45.0, 3, /*textBeyondFile=*/true);
    EXPECT_TRUE(CH2_bIsError(t.Run()));
    EXPECT_EQ(t.text[0], 0);
    EXPECT_EQ(t.sym.ndx, 3) << "the symbol stays chosen";
}

TEST(TrackRoute, UnreadableAttributeSetsNoSymbol)
{
    // The short list fails before any symbol is chosen, so the preset index 77 survives.
    Track t(kRDOCAL, 12, 45.0, 3, false, /*cutList=*/true);
    EXPECT_EQ(t.Run(), CH2_STATUS_BAD_RECORD);
    EXPECT_EQ(t.sym.ndx, 77);
}

} // namespace
