// The information screen's port photo: the folder read from the card, the
// first file whose name begins with the photo number (any case, card 0
// before card 1), and a photo that counts only once it was decoded.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "chart/u_chart_generic.h"
#include "edit_fixture.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"

namespace {

using namespace tnavinfo;

// State for the fake decoder: whether it reports success and the path of every file it was asked
// to read. It lives in the global s_dec because the service hooks are capture-less lambdas that
// convert to plain function pointers.
struct Decoder {
    bool ok = true;
    std::vector<std::string> read;
};
Decoder s_dec;

class NavInfoPhoto : public NavEditTest {
protected:
    void SetUp() override
    {
        NavEditTest::SetUp();
        U_CHART_GENERIC_vSetChartSourceRudiraras();
        T_NAV_INFO_vReset(15);
        // Cleared on every SetUp so that each test starts with a decoder that succeeds and has an
        // empty read list.
        s_dec = Decoder{};
        T_NAV_INFO_SERVICES svc = {};
        // Reports 1280 x 960 for any path, so every photo the code under test measures has this
        // size.
        svc.pfnGetImageInfo = [](const char*, S32* w, S32* h) -> BOOLEAN {
            *w = 1280;
            *h = 960;
            return TRUE;
        };
        // Records each path it reads and checks the request: the source is 1280 wide as reported
        // above, and both the target rectangle and the bitmap match the size held in s_Photo.
        svc.pfnReadImage = [](const char* path, BITMAP* b, const T_CHART_PHOTO_RECT* src,
                              const T_CHART_PHOTO_RECT* dst) -> BOOLEAN {
            s_dec.read.push_back(path);
            EXPECT_EQ(1280, src->s32Width);
            EXPECT_EQ(s_Photo.w, dst->s32Width);
            EXPECT_EQ(s_Photo.h, dst->s32Height);
            EXPECT_EQ(s_Photo.w, b->pixels_wide);
            // Returning s_dec.ok lets a test make every decode fail.
            return s_dec.ok ? TRUE : FALSE;
        };
        T_NAV_INFO_vSetServices(&svc);
        // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/navinfo_photoXXXXXX";
        root = mkdtemp(tmpl);
        // The card folders are looked up under this root: a file made by Files for card 1 is
        // expected at root + "/mnt/mmc1/...".
        setenv("TARROW_DEVROOT", root.c_str(), 1);
    }
    void TearDown() override
    {
        T_NAV_INFO_vReset(15);
        T_NAV_INFO_vSetServices(nullptr);
        unsetenv("TARROW_DEVROOT");
        // Removes the temporary tree. system returns 0 only when rm succeeds.
        EXPECT_EQ(0, system(("rm -rf " + root).c_str()));
        NavEditTest::TearDown();
    }
    void Files(int card, const std::string& folder, std::initializer_list<const char*> names)
    {
        const std::string dir = root + "/mnt/mmc" + std::to_string(card) + "/" + folder;
        // The path is quoted for the shell, and -p also creates the parent folders.
        ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
        for (const char* n : names)
            std::ofstream(dir + "/" + n) << "jpeg";
    }
    static void Card(int card, bool in)
    {
        // Writes 1 or 0 into FCID_CSD0 for card 0 and FCID_CSD1 for any other card, with no
        // expiry.
        H_DATABASE_bUpdateEverythingU32(card == 0 ? FCID_CSD0 : FCID_CSD1, in ? 1 : 0, P_NORMAL, D_UNKNOWN, nullptr,
                                        DB_NEVER_EXPIRES);
    }
    static std::string Shown() { return s_Info.pPhotoName != nullptr ? s_Info.pPhotoName : "<none>"; }
    std::string root;
};

TEST_F(NavInfoPhoto, FolderFromTheCard)
{
    // PhotoFolder works in place: backslashes become slashes. It refuses a leading separator, a
    // ".." component and a control character such as a tab. Dots inside a name stay, and an empty
    // folder is accepted unchanged.
    struct Case {
        const char* in;
        const char* out; // nullptr: refused
    } cases[] = {
        {"photos\\port", "photos/port"},
        {"photos/port", "photos/port"},
        {"", ""},
        {"..\\..\\etc", nullptr},
        {"photos/../../etc", nullptr},
        {"/etc", nullptr},
        {"\\etc", nullptr},
        {"a..b/c", "a..b/c"},
        {"a\tb", nullptr},
    };
    for (const Case& c : cases) {
        // A zeroed 128-byte buffer, because PhotoFolder rewrites the text where it stands.
        char folder[128] = {};
        snprintf(folder, sizeof folder, "%s", c.in);
        EXPECT_EQ(c.out != nullptr, PhotoFolder(folder)) << c.in;
        if (c.out != nullptr) {
            EXPECT_STREQ(c.out, folder);
        }
    }
}

// The file number comes as an integer or, as the attribute table stores it,
// as a string of digits; a string that is no number gives no prefix.
TEST_F(NavInfoPhoto, FileNumberIntegerOrDigitStringGivesTheDecimalPrefix)
{
    struct Case {
        const char* str; // nullptr: an integer attribute
        long number;
        const char* out; // nullptr: no prefix
    };
    const Case cases[] = {
        {nullptr, 7, "7"},    {nullptr, 70, "70"},  {nullptr, -3, "-3"}, {"7", 0, "7"},
        {"007", 0, "7"},      {"70", 0, "70"},      {"", 0, nullptr},    {"7a", 0, nullptr},
        {"%s%n", 0, nullptr}, {"../7", 0, nullptr}, {"12345678901", 0, nullptr},
    };
    for (const Case& c : cases) {
        // Zeroed so that the string has its terminator after the copied characters and every
        // unused field is 0.
        ATTRIBUTEINFO2 a;
        memset(&a, 0, sizeof a);
        if (c.str != nullptr) {
            a.ucAttributeType = CH2_ATTR_STRING;
            a.uAttributeValue.sString.iNoOfCharsInString = (SINT)strlen(c.str);
            // Copies without a terminator: the length travels in iNoOfCharsInString.
            memcpy(a.uAttributeValue.sString.cString, c.str, strlen(c.str));
        } else {
            a.ucAttributeType = CH2_ATTR_SIGNED;
            a.uAttributeValue.slSignedInteger = (SLONG)c.number;
        }
        // Starts as "x" so that a refusal has to be seen clearing the buffer to "".
        char prefix[16] = "x";
        EXPECT_EQ(c.out != nullptr, PhotoPrefix(a, prefix, sizeof prefix)) << (c.str ? c.str : "int");
        EXPECT_STREQ(c.out != nullptr ? c.out : "", prefix) << (c.str ? c.str : "int");
    }
}

TEST_F(NavInfoPhoto, FirstFileBeginningWithTheNumberInAnyCase)
{
    // Of these, only "7A.JPG" begins with "7" once case is ignored. "17.jpg" holds a 7 but does
    // not begin with one.
    Files(1, "photos/port", {"8.jpg", "7A.JPG", "17.jpg"});
    Card(0, false);
    Card(1, true);
    T_NAV_INFO_vSetup(TRUE, TRUE);
    EXPECT_TRUE(LoadPhoto("7", "photos/port"));
    EXPECT_TRUE(s_Info.bPhotoPresent);
    EXPECT_EQ(root + "/mnt/mmc1/photos/port/7A.JPG", Shown());
    // One read: the single match was decoded and accepted.
    ASSERT_EQ(1u, s_dec.read.size());
    // Card 0 comes first once it is in; later matches change nothing.
    T_NAV_INFO_vReset(15);
    // Card 1 still holds 7A.JPG, so both cards now have a match.
    Files(0, "photos/port", {"7.jpg"});
    Card(0, true);
    s_dec.read.clear();
    T_NAV_INFO_vSetup(TRUE, TRUE);
    EXPECT_TRUE(LoadPhoto("7", "photos/port"));
    EXPECT_EQ(root + "/mnt/mmc0/photos/port/7.jpg", Shown());
    // Still one read: card 0 is searched first, and once its 7.jpg decodes, the 7A.JPG on card 1
    // is never tried.
    EXPECT_EQ(1u, s_dec.read.size());
}

TEST_F(NavInfoPhoto, APhotoThatCannotBeDecodedIsNotPresent)
{
    Files(0, "p", {"7.jpg", "70.jpg"});
    Card(0, true);
    // Every decode now fails, so neither match can count as present.
    s_dec.ok = false;
    T_NAV_INFO_vSetup(TRUE, TRUE);
    EXPECT_FALSE(LoadPhoto("7", "p"));
    EXPECT_FALSE(s_Info.bPhotoPresent);
    EXPECT_EQ("<none>", Shown());
    EXPECT_EQ(2u, s_dec.read.size()); // every match tried
}

TEST_F(NavInfoPhoto, NothingWithoutCardsOrWhenNotOpenedForAPhoto)
{
    Files(0, "p", {"7.jpg"});
    Card(0, false);
    T_NAV_INFO_vSetup(TRUE, TRUE);
    EXPECT_FALSE(LoadPhoto("7", "p"));
    T_NAV_INFO_vReset(15);
    Card(0, true);
    // FALSE as the first argument opens the information list instead of the photo view.
    T_NAV_INFO_vSetup(FALSE, TRUE); // the information list, not a photo
    EXPECT_FALSE(LoadPhoto("7", "p"));
    T_NAV_INFO_vReset(15);
    T_NAV_INFO_vSetup(TRUE, TRUE);
    EXPECT_FALSE(LoadPhoto("", "p")); // no number: nothing matches everything
    EXPECT_FALSE(LoadPhoto("7", "missing"));
    // None of the four refusals reached the decoder.
    EXPECT_TRUE(s_dec.read.empty());
}

} // namespace
