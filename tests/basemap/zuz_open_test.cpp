// Opening a file set, the settings file and its traces, closing, and the
// interface's life-cycle and version functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <future>
#include <mutex>

#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_file.h"
#include "basemap/web_mercator.h"
#include "basemap/zuz_quillon_interface.h"
#include "platform/dd_sd.h"
#include "platform/u_file.h"
#include "zuz_fixture_support.h"

using namespace Quillon;
using zuztest::TempDir;
using zuztest::ZuzImage;

namespace {

// What a hand-laid set leaves out.
enum Omit { kNothing = 0, kDictionary = 1, kDefinitions = 2 };

// A set with a dictionary of 43 strings (42 "Buoy"), four feature definitions
// (3 named Buoy with one attribute "Name") and no feature table.
void LaySet(ZuzImage* image, int omit = kNothing)
{
    // Fills every dictionary slot with "s<i>" so unnamed definitions print predictably (the traces
    // show "s10"), then overwrites the slots the header and definitions refer to.
    std::vector<std::string> strings;
    for (int i = 0; i < 43; i++)
        strings.push_back("s" + std::to_string(i));
    strings[0] = "BUILD-7";
    strings[1] = "ENG-B";
    strings[2] = "PART-X";
    strings[5] = "Name";
    strings[42] = "Buoy";
    if (!(omit & kDictionary))
        image->header.DictionaryOffset = image->Add(ZuzBlockId_Dictionary, zuztest::DictionaryData(strings));
    if (!(omit & kDefinitions)) {
        std::vector<zuztest::DefinitionSpec> defs = {
            {10, 0, {}}, {11, 0, {}}, {12, 0, {}}, {42, 0, {{5, ZuzAttributeFlag_Name, 4}}}};
        image->header.FeatureOffset = image->Add(ZuzBlockId_FeatureDefinitions, zuztest::DefinitionsData(defs));
    }
    // Dictionary indices of the strings the open returns as build number, engineering revision and
    // part name: BUILD-7, ENG-B and PART-X.
    image->header.BuildNumberIndex = 0;
    image->header.EngineeringRevIndex = 1;
    image->header.PartNameIndex = 2;
    image->header.SoftwareVersionMajor = 1;
    image->header.SoftwareVersionMinor = 2;
    image->header.SoftwareVersionBuild = 3;
    image->header.SoftwareVersionRevision = 4;
    // Comes back unchanged from ZuzFile_BuildNumberTimes1000, as 1234.
    image->header.BuildNumber = 1234;
    image->header.PartNumberMinor = 5;
    image->header.PartNumberMajor = 6;
}

class ZuzOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetIni writes into these folders, and the settings tests show the open reads zuz.ini
        // from there under the device root set below.
        mkdir((dir.path + "/mnt").c_str(), 0755);
        mkdir((dir.path + "/mnt/mmc0").c_str(), 0755);
    }
    void Lay(int omit = kNothing)
    {
        LaySet(&image, omit);
        image.Write(base);
    }
    void SetIni(const std::string& text) { zuztest::WriteFile(dir.path + "/mnt/mmc0/zuz.ini", text); }

    // Declared before root and base, which are built from dir.path. Members are constructed in
    // declaration order, so moving it down would hand them an unset path.
    TempDir dir{"zuzopen"};
    zuztest::DeviceRoot root{dir.path};
    std::string base = dir.File("zadadar.zuz");
    ZuzImage image;
};

TEST_F(ZuzOpenTest, OpenGivesTheVersionsAndPartNumbers)
{
    Lay();
    // Counted before the open so the check after ZuzFile_Close shows the handle gave back every
    // descriptor it took.
    int before = zuztest::OpenDescriptorCount();
    testing::internal::CaptureStdout();
    ZuzFileH h = ZuzFile_Open(base.data());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, h) << out;
    // no settings file: no traces; the missing feature table is only reported
    EXPECT_EQ("can't open feature table\n", out);
    EXPECT_EQ(1, ZuzFile_SoftwareVersionMajor(h));
    EXPECT_EQ(2, ZuzFile_SoftwareVersionMinor(h));
    EXPECT_EQ(3, ZuzFile_SoftwareVersionBuild(h));
    EXPECT_EQ(4, ZuzFile_SoftwareVersionRevision(h));
    EXPECT_STREQ("BUILD-7", ZuzFile_BuildNumber(h));
    EXPECT_STREQ("ENG-B", ZuzFile_EngineeringRev(h));
    EXPECT_STREQ("PART-X", ZuzFile_PartName(h));
    EXPECT_EQ(1234u, ZuzFile_BuildNumberTimes1000(h));
    EXPECT_EQ(5u, ZuzFile_PartNumberMinor(h));
    EXPECT_EQ(6u, ZuzFile_PartNumberMajor(h));
    ZuzFile* file = static_cast<ZuzFile*>(h);
    EXPECT_EQ(0, file->DebugLevel());
    // The open alone makes no theme current, so the index stays at 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, file->currentThemeNameIndex);
    // One per definition laid by LaySet, even though the set has no feature table.
    EXPECT_EQ(4u, file->featureDefinitions.size());
    ZuzFile_Close(h);
    EXPECT_EQ(before, zuztest::OpenDescriptorCount());
}

// Each accessor answers a null handle with a fixed value: -1 for the version numbers, nullptr for
// the strings, and 0xFFFFFFFF for the build and part numbers. Close and Open take null as well.
TEST(ZuzInterface, ANullHandleIsSafe)
{
    EXPECT_EQ(-1, ZuzFile_SoftwareVersionMajor(nullptr));
    EXPECT_EQ(-1, ZuzFile_SoftwareVersionMinor(nullptr));
    EXPECT_EQ(-1, ZuzFile_SoftwareVersionBuild(nullptr));
    EXPECT_EQ(-1, ZuzFile_SoftwareVersionRevision(nullptr));
    EXPECT_EQ(nullptr, ZuzFile_BuildNumber(nullptr));
    EXPECT_EQ(nullptr, ZuzFile_EngineeringRev(nullptr));
    EXPECT_EQ(nullptr, ZuzFile_PartName(nullptr));
    EXPECT_EQ(0xFFFFFFFFu, ZuzFile_BuildNumberTimes1000(nullptr));
    EXPECT_EQ(0xFFFFFFFFu, ZuzFile_PartNumberMajor(nullptr));
    EXPECT_EQ(0xFFFFFFFFu, ZuzFile_PartNumberMinor(nullptr));
    ZuzFile_Close(nullptr);
    EXPECT_EQ(nullptr, ZuzFile_Open(nullptr));
}

TEST_F(ZuzOpenTest, CheckingLeavesNothingOpen)
{
    Lay();
    int before = zuztest::OpenDescriptorCount();
    // Gives 1 for a set that opens and 0 for a path with no file. The descriptor count afterwards
    // shows the check closes what it opened in both cases.
    EXPECT_EQ(1, ZuzFile_Check(base.data()));
    std::string missing = dir.File("none.zuz");
    EXPECT_EQ(0, ZuzFile_Check(missing.data()));
    EXPECT_EQ(before, zuztest::OpenDescriptorCount());
}

TEST_F(ZuzOpenTest, TwoOpensAreIndependent)
{
    Lay();
    testing::internal::CaptureStdout();
    ZuzFileH a = ZuzFile_Open(base.data());
    ZuzFileH b = ZuzFile_Open(base.data());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    ZuzFile* fb = static_cast<ZuzFile*>(b);
    // Each open has its own descriptor on the same file, so closing a below must leave b's
    // dictionary and strings readable. Shared state would show up as failures after
    // ZuzFile_Close(a).
    EXPECT_NE(static_cast<ZuzFile*>(a)->fileDescriptors[0].fileDescriptor, fb->fileDescriptors[0].fileDescriptor);
    ZuzFile_Close(a);
    std::string text;
    ASSERT_TRUE(fb->currentDictionaryPtr->AtIndex(42, &text).ok());
    EXPECT_EQ("Buoy", text);
    EXPECT_STREQ("BUILD-7", ZuzFile_BuildNumber(b));
    ZuzFile_Close(b);
}

// --- failures: NULL, the text on standard output, nothing left open ---

struct OpenFailure {
    const char* what;
    int omit;
    void (*spoil)(ZuzImage*); // after laying the set; may be NULL
    const char* text;
};

// Each case either leaves a block out of the set or spoils one header field after LaySet. The text
// need only appear somewhere in the captured output.
const OpenFailure kOpenFailures[] = {
    {"no dictionary", kDictionary, nullptr, "ZuzFile_Open: no dictionary\n"},
    {"no definitions", kDefinitions, nullptr, "ZuzFile_Open: no feature definitions\n"},
    {"header refused", kNothing, [](ZuzImage* i) { i->header.HeaderSize = 16; },
     "ZuzFile_Open: can't read file header\n"},
    {"tile size 0", kNothing, [](ZuzImage* i) { i->header.TileSize = 0; }, "ZuzFile_Open: bad TileSize 0\n"},
    {"version 3", kNothing, [](ZuzImage* i) { i->header.Version = 3; },
     "ZuzFile_Open: unsupported file version 3, minimum 4\n"},
};

TEST_F(ZuzOpenTest, AFailedOpenGivesNullAndSaysWhy)
{
    for (const OpenFailure& c : kOpenFailures) {
        // Starts each case from a fresh image so one case's omission or spoiled field does not
        // carry into the next.
        image = ZuzImage();
        LaySet(&image, c.omit);
        if (c.spoil)
            c.spoil(&image);
        image.Write(base);
        int before = zuztest::OpenDescriptorCount();
        testing::internal::CaptureStdout();
        ZuzFileH h = ZuzFile_Open(base.data());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nullptr, h) << c.what;
        EXPECT_NE(std::string::npos, out.find(c.text)) << c.what << ": " << out;
        EXPECT_EQ(before, zuztest::OpenDescriptorCount()) << c.what;
        // Null is accepted here, as ANullHandleIsSafe shows. Should an open wrongly succeed, this
        // closes it so later cases count descriptors from the same base.
        ZuzFile_Close(h);
    }
    std::string missing = dir.File("gone.zuz");
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, ZuzFile_Open(missing.data()));
    // A missing file is reported with its full path, and that line is the whole output.
    EXPECT_EQ("ZuzFile_Open: can't open " + missing + "\n", testing::internal::GetCapturedStdout());
}

// --- the settings file ---

struct IniCase {
    const char* text; // nullptr: no file
    int debugLevel;
};

class ZuzIniTest : public ZuzOpenTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(ZuzIniTest, TheSettingsFileSetsTheDebugLevelAndTheTraces)
{
    Lay();
    if (GetParam().text)
        SetIni(GetParam().text);
    // Opened through ZuzFile itself, whose ZuzStatus can be printed on failure, rather than
    // through the C interface.
    ZuzFile file;
    testing::internal::CaptureStdout();
    ZuzStatus s = file.Open(base);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(s.ok()) << s.what();
    EXPECT_EQ(GetParam().debugLevel, file.DebugLevel());
    bool traced = out.find("Feature Definitions:") != std::string::npos;
    // Traces appear exactly when the level is 1 or more, so level 0 and negative levels both stay
    // silent.
    EXPECT_EQ(GetParam().debugLevel >= 1, traced) << out;
}

// With no file the level is 0, but any file that is present gives 1 until a line sets it. A line
// counts only with the lowercase key, "=" and a number. Blanks, tabs and a trailing carriage
// return around them are skipped, "# seven" after the number is ignored, negatives are kept, and
// 99999999999999999999 clamps to INT_MAX. "debuglevel 5", "DebugLevel=4", "debuglevelx=4", a
// commented-out line and a bare "=5" change nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, ZuzIniTest,
    ::testing::Values(IniCase{nullptr, 0}, IniCase{"", 1}, IniCase{"# only a comment\n", 1},
                      IniCase{"debuglevel = 0\n", 0}, IniCase{"debuglevel=3\n", 3},
                      IniCase{"  \tdebuglevel\t =  2\r\n", 2}, IniCase{"debuglevel 5\n", 1},
                      IniCase{"DebugLevel=4\n", 1}, IniCase{"debuglevelx=4\n", 1}, IniCase{"debuglevel=-3\n", -3},
                      IniCase{"debuglevel=7 # seven\n", 7}, IniCase{"debuglevel=99999999999999999999\n", INT_MAX},
                      IniCase{"# debuglevel=0\n\n=5\n", 1}));

TEST_F(ZuzOpenTest, ASettingsFileLinkedOffTheCardIsNotRead)
{
    Lay();
    zuztest::WriteFile(dir.path + "/elsewhere.ini", "debuglevel=3\n");
    // The link sits where the settings file belongs but points outside the card folder. Level 0,
    // not the 1 that any file read gives, shows the link was not followed.
    ASSERT_EQ(0, symlink((dir.path + "/elsewhere.ini").c_str(), (dir.path + "/mnt/mmc0/zuz.ini").c_str()));
    ZuzFile file;
    testing::internal::CaptureStdout();
    ZuzStatus s = file.Open(base);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(s.ok()) << s.what();
    EXPECT_EQ(0, file.DebugLevel());
}

// The settings file is read whole; one larger than it can be is taken as
// none, one at that size is read.
TEST_F(ZuzOpenTest, ASettingsFileAboveItsSizeIsNotRead)
{
    Lay();
    for (const bool over : {false, true}) {
        std::string text = "debuglevel=3\n";
        // Padding with '#' after the newline makes the rest one comment line. The file is then
        // exactly kIniMaxBytes (read, level 3) or one byte more (refused, level 0 and a "not read"
        // message).
        text.resize(ZuzFile::kIniMaxBytes + (over ? 1 : 0), '#');
        SetIni(text);
        ZuzFile file;
        testing::internal::CaptureStdout();
        ZuzStatus s = file.Open(base);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(s.ok()) << s.what();
        EXPECT_EQ(over ? 0 : 3, file.DebugLevel()) << over;
        EXPECT_EQ(over, out.find("its kind can have: not read") != std::string::npos);
    }
}

TEST_F(ZuzOpenTest, ALineLongerThanTheBufferArrivesInPieces)
{
    Lay();
    // the first 119 bytes are a comment; the rest is read as a line of its own
    SetIni("#" + std::string(118, 'a') + "debuglevel=5\n");
    ZuzFile file;
    testing::internal::CaptureStdout();
    ZuzStatus s = file.Open(base);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(s.ok()) << s.what();
    // Level 5 shows the tail after the first 119 bytes was parsed as a fresh line, not dropped
    // with the comment it began in.
    EXPECT_EQ(5, file.DebugLevel());
}

TEST_F(ZuzOpenTest, MinTileSizeSetsThePyramidsRatioWithinItsBounds)
{
    Lay(); // TileSize 256
    // The ratio is mintilesize divided by the set's TileSize of 256, so 128 gives 0.5 and 384
    // gives 1.5. Sizes 2048 and 20 fall outside the bounds and leave the default, as do a missing
    // "=" and a negative size.
    struct {
        const char* text;
        double ratio;
    } cases[] = {
        {"mintilesize=128\n", 0.5},
        {"mintilesize = 384\n", 1.5},
        {"mintilesize=2048\n", WebMercator::defaultMinRatio}, // ratio 8: outside
        {"mintilesize=20\n", WebMercator::defaultMinRatio},   // ratio 0.078: outside
        {"mintilesize 128\n", WebMercator::defaultMinRatio},  // no "="
        {"mintilesize=-128\n", WebMercator::defaultMinRatio},
    };
    for (const auto& c : cases) {
        // The ratio is held by WebMercator, not by the ZuzFile, so it is reset before each case
        // and after the loop. Otherwise a case that leaves it alone would see the previous case's
        // value, and later tests would inherit it.
        WebMercator::SetMinRatio(WebMercator::defaultMinRatio);
        SetIni(c.text);
        ZuzFile file;
        testing::internal::CaptureStdout();
        ZuzStatus s = file.Open(base);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(s.ok()) << s.what();
        EXPECT_DOUBLE_EQ(c.ratio, WebMercator::MinRatio()) << c.text;
    }
    WebMercator::SetMinRatio(WebMercator::defaultMinRatio);
}

// WriteZuzSet builds a complete set, so unlike the hand-laid one it has a feature table, theme
// names and query icons.
TEST(ZuzWriterSet, TheWritersSetOpensWithItsNumbersAndThemes)
{
    TempDir dir("zuzset");
    ASSERT_TRUE(zuztest::WriteZuzSet(dir.path, "--segment-size 65536"));
    zuztest::DeviceRoot root(dir.path);
    std::string base = dir.File("zadadar.zuz");
    ASSERT_EQ(1, ZuzFile_Check(base.data()));
    testing::internal::CaptureStdout();
    ZuzFileH h = ZuzFile_Open(base.data());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, h) << out;
    EXPECT_STREQ("BUILD-123", ZuzFile_BuildNumber(h));
    EXPECT_STREQ("ENG-A", ZuzFile_EngineeringRev(h));
    EXPECT_STREQ("PART-NAME", ZuzFile_PartName(h));
    EXPECT_EQ(123000u, ZuzFile_BuildNumberTimes1000(h));
    EXPECT_EQ(7u, ZuzFile_PartNumberMinor(h));
    EXPECT_EQ(2021u, ZuzFile_PartNumberMajor(h));
    EXPECT_EQ(4, ZuzFile_SoftwareVersionRevision(h));
    ZuzFile* file = static_cast<ZuzFile*>(h);
    EXPECT_TRUE(file->featureTablePtr);
    EXPECT_FALSE(file->featureDefinitions.empty());
    EXPECT_FALSE(file->themeNameIndices.empty());
    EXPECT_TRUE(file->queryResponseIcons);
    EXPECT_EQ(nullptr, file->textStyles); // the first draw chooses the theme
    ZuzFile_Close(h);
}

// --- blocks damaged beyond what the check sees, from the writer ---

struct DamagedCase {
    const char* flags;
    const char* text; // nullptr: may open or not, but never crash
};

class ZuzDamagedSetTest : public ::testing::TestWithParam<DamagedCase> {};

// The damage lies inside blocks that ZuzFile_Check lets through, so the check still returns 1. The
// open must then refuse with the row's text after "ZuzFile_Open: ".
TEST_P(ZuzDamagedSetTest, TheCheckPassesAndTheOpeningRefusesIt)
{
    TempDir dir("zuzdmg");
    ASSERT_TRUE(zuztest::WriteZuzSet(dir.path, GetParam().flags));
    std::string base = dir.File("zadadar.zuz");
    EXPECT_EQ(1, ZuzFile_Check(base.data()));
    int before = zuztest::OpenDescriptorCount();
    testing::internal::CaptureStdout();
    ZuzFileH h = ZuzFile_Open(base.data());
    std::string out = testing::internal::GetCapturedStdout();
    if (GetParam().text != nullptr) {
        EXPECT_EQ(nullptr, h) << GetParam().flags;
        EXPECT_NE(std::string::npos, out.find("ZuzFile_Open: ")) << out;
        EXPECT_NE(std::string::npos, out.find(GetParam().text)) << out;
    }
    // Close takes null, so this runs in every case, and the descriptor count must match whether or
    // not the damaged set opened.
    ZuzFile_Close(h);
    EXPECT_EQ(before, zuztest::OpenDescriptorCount());
}

// Each flag tells WriteZuzSet how to damage the set. Rows with a nullptr text pass as long as the
// open returns and leaves no descriptor open.
INSTANTIATE_TEST_SUITE_P(
    Variants, ZuzDamagedSetTest,
    ::testing::Values(DamagedCase{"--negative-datasize", "corrupt block"},
                      DamagedCase{"--oversized-datasize", "Can't read data"},
                      DamagedCase{"--short-compressed", "corrupt block"},
                      DamagedCase{"--corrupt-zlib", "decompression failed"},
                      DamagedCase{"--huge-inflation 65", "block inflates beyond 67108864 bytes"},
                      // the walks stop at the block seen before; whether the set then opens depends on
                      // which blocks came first
                      DamagedCase{"--looping-chain", nullptr},
                      DamagedCase{"--next-missing-segment", "beyond the file set"},
                      DamagedCase{"--no-dictionary", "no dictionary"},
                      DamagedCase{"--no-feature-definitions", "no feature definitions"},
                      DamagedCase{"--truncated-zlib", nullptr}, DamagedCase{"--empty-compressed", nullptr}));

// Without texture maps the open still succeeds; only the query-response icons are absent.
TEST(ZuzWriterSet, WithoutTextureMapsTheSetOpensWithoutQueryIcons)
{
    TempDir dir("zuzset");
    ASSERT_TRUE(zuztest::WriteZuzSet(dir.path, "--no-texture-maps"));
    zuztest::DeviceRoot root(dir.path);
    std::string base = dir.File("zadadar.zuz");
    testing::internal::CaptureStdout();
    ZuzFileH h = ZuzFile_Open(base.data());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, h) << out;
    EXPECT_FALSE(static_cast<ZuzFile*>(h)->queryResponseIcons);
    ZuzFile_Close(h);
}

TEST_F(ZuzOpenTest, TheOpeningTracesListVersionsAndDefinitions)
{
    Lay();
    // A comment-only settings file sets the level to 1, which turns the traces on.
    SetIni("# traces\n");
    testing::internal::CaptureStdout();
    ZuzFileH h = ZuzFile_Open(base.data());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, h);
    // The feature table message comes before the traces. "3 0" is attribute 0 of definition 3,
    // named by dictionary index 5.
    EXPECT_EQ("can't open feature table\n"
              "Software Version: Major, Minor, Build, Revision = 1, 2, 3, 4\n"
              "Build Number, Part Number Minor, Part Number Major = 1234, 5, 6\n"
              "Build Number string: \"BUILD-7\"\n"
              "Engineering Rev string: \"ENG-B\"\n"
              "Part Name string: \"PART-X\"\n"
              "Feature Definitions:\n"
              "0 name = \"s10\" (10)\n"
              "1 name = \"s11\" (11)\n"
              "2 name = \"s12\" (12)\n"
              "3 name = \"Buoy\" (42)\n"
              "3 0 name = \"Name\" (5)\n",
              out);
    ZuzFile_Close(h);
}

} // namespace

namespace {

// A card read that hangs in the kernel until let go.
struct Hang {
    // Guards every other field; the reader thread and the test thread touch them only under it.
    std::mutex m;
    std::condition_variable cv;
    // Set once a read has entered HangingRead, which the test waits for before pulling the card.
    bool bIn = false;
    // Once true, every read held in HangingRead goes on to the real pread.
    bool bLetGo = false;
    int nInside = 0; // reads still within the stand-in
};
// The hook is a plain function pointer with no context argument, so the Hang it waits on is
// reached through this global, which points at a test's local Hang.
Hang* s_pHang = nullptr;

// Marks itself inside, wakes the test, and blocks until let go. It then does the real pread so the
// caller still gets the bytes it asked for.
ssize_t HangingRead(int fd, void* pBuf, size_t n, off_t offset)
{
    {
        Hang* pHang = s_pHang;
        std::unique_lock<std::mutex> lock(pHang->m);
        pHang->bIn = true;
        pHang->nInside++;
        pHang->cv.notify_all();
        pHang->cv.wait(lock, [pHang] { return pHang->bLetGo; });
        // The decrement and notify wake LetGo's destructor, which must not return and free the
        // Hang while this thread still uses it.
        pHang->nInside--;
        pHang->cv.notify_all();
    }
    return pread(fd, pBuf, n, offset);
}

} // namespace

// A set on a card is read as any other; once a read of it hangs and the
// card's slot shows no card, the check gives up instead of holding its caller
// (the chart task checks a card's set at every insertion). Card slot 1 is
// used only here, as the watch keeps the slot empty for the rest of the run.
TEST_F(ZuzOpenTest, AReadHangingOnAPulledCardIsGivenUp)
{
    // The set goes into card slot 1's folder, the slot unmounted below.
    mkdir((dir.path + "/mnt/mmc1").c_str(), 0755);
    std::string card = dir.path + "/mnt/mmc1/zadadar.zuz";
    LaySet(&image);
    image.Write(card);
    ASSERT_EQ(ZuzFile_Check(card.data()), 1);
    // The set opens normally from the card before any hook is installed.
    ZuzFileH h = ZuzFile_Open(card.data());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZuzFile_PartNumberMajor(h), 6u);
    ZuzFile_Close(h);

    Hang hang;
    s_pHang = &hang;
    // Declared before letGo so it is destroyed after it. A std::async future waits for its thread
    // on destruction, and that thread returns only once LetGo has released the hanging read.
    std::future<int> checking; // outlives the let-go below
    // From here the file layer's reads go through HangingRead, including the check's read on the
    // other thread.
    U_FILE_vSetReadHook(HangingRead);
    // The stand-in goes and the hanging read ends, however the test ends.
    struct LetGo {
        Hang& hang;
        ~LetGo()
        {
            // Removes the hook before releasing the held read, so no later read can hang with
            // nothing left to let it go.
            U_FILE_vSetReadHook(nullptr);
            std::unique_lock<std::mutex> lock(hang.m);
            hang.bLetGo = true;
            hang.cv.notify_all();
            // The reader thread outlives the test: it must be done with the
            // stand-in before the stand-in goes.
            hang.cv.wait(lock, [this] { return hang.nInside == 0; });
        }
    } letGo{hang};
    // The check runs on its own thread so this thread can pull the card while the check is stuck
    // in a read.
    checking = std::async(std::launch::async, [&card] { return ZuzFile_Check(card.data()); });
    {
        std::unique_lock<std::mutex> lock(hang.m);
        // Guards against a read that never reaches the stand-in, not a timing.
        ASSERT_TRUE(hang.cv.wait_for(lock, std::chrono::seconds(60), [&hang] { return hang.bIn; }))
            << "the card's set was not read on the reader thread";
    }
    // Unmounts slot 1 while the check's read is still held; the check must return without that
    // read finishing.
    DD_SD_vUmount(1);
    ASSERT_EQ(checking.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the check still waits on the pulled card";
    // Any result but 1 shows the check gave up. LetGo releases the still-held read on the way out.
    EXPECT_NE(checking.get(), 1);
}
