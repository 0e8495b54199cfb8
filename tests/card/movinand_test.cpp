/*
 * Drives the MoviNAND update unit end to end against real folders: a temporary device root holds
 * the card folder with its script movinand.inf, and the application folder holds the storage
 * folder mvn, its signature file and the raw image mvn.img. Each test fills the card and the
 * storage, then calls the unit's check and run functions the way the card task does. It then
 * inspects the files left behind, the unit's sub-message and the progress-hook calls. The fixture
 * clears the storage, stage folder, image and the unit's cached state before each test. It routes
 * the unit's progress hook through s_hook so that a test can act between pieces, for example
 * pulling the card partway through a copy. Helpers snapshot a whole folder tree into a map so that
 * storage can be compared before and after a run.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string.h>
#include <string>
#include <vector>

#include "card/u_movinand.h"
#include "core/h_database.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_utils.h"
#include "support/t_support.h"

namespace {

// The application root is read once per process: give the whole binary one.
const bool s_cwdSet = [] {
    // An outer TARROW_CWD is left alone. The lambda runs during static initialisation, before any
    // test reaches the kernel.
    if (getenv("TARROW_CWD") == nullptr) {
        // This process's folder, taken away when it exits.
        static std::string dir = tsupport::ProcessTempDir() + "app";
        setenv("TARROW_CWD", dir.c_str(), 1);
    }
    return true;
}();

// Every fixture's SetUp calls this, and call_once keeps kernel and database initialisation to a
// single run per process.
void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    });
}

void WriteFile(const std::string& path, const std::string& data)
{
    // The temporary stream truncates the file and writes raw bytes. Binary mode keeps line breaks
    // exactly as given, which matters for tests on "\n", "\r\n" and "\r".
    std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A missing file streams nothing, so the result is an empty string. The hook in the copy test
    // depends on this when it compares against "OLD".
    s << f.rdbuf();
    return s.str();
}

// Every file below a folder with its content.
void Snapshot(const std::string& dir, const std::string& rel, std::map<std::string, std::string>* out)
{
    std::string cmd;
    // A folder that can't be opened adds no entries.
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            std::string p = dir + "/" + n;
            struct stat st;
            // lstat means a link to a folder is not descended into. It is recorded through
            // ReadFile like a file.
            lstat(p.c_str(), &st);
            // Keys are paths relative to the top folder, joined with '/', for example
            // "charts/big.dat".
            if (S_ISDIR(st.st_mode))
                Snapshot(p, rel + n + "/", out);
            else
                (*out)[rel + n] = ReadFile(p);
        }
        closedir(d);
    }
}

std::map<std::string, std::string> Tree(const std::string& dir)
{
    std::map<std::string, std::string> m;
    Snapshot(dir, "", &m);
    return m;
}

std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = (char)((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return s;
}

// A test sets this to a closure. Hook is the plain function pointer handed to the unit, and it
// forwards each progress message only while a closure is set.
std::function<void(const char*)> s_hook;
void Hook(const char* msg)
{
    if (s_hook)
        s_hook(msg);
}

class Movinand : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOnce();
        // The storage folder, stage folder and raw image all live under this application path.
        app = L_UTILS_cpGetPathnamePtr();
        mkdir(app.c_str(), 0755);
        // Leftovers from an earlier test, including a failed run's stage folder or image, would
        // otherwise change what the unit sees.
        tsupport::RemoveTree(app + "/mvn");
        tsupport::RemoveTree(app + "/mvn.stage");
        unlink((app + "/mvn.img").c_str());
        mkdir((app + "/mvn").c_str(), 0755);
        storage = app + "/mvn";
        devroot = tsupport::MakeTempDir("mvncard");
        // hadRoot tells an unset variable apart from an empty one, so TearDown can restore exactly
        // what was there.
        const char* old = getenv("TARROW_DEVROOT");
        savedRoot = old ? old : "";
        hadRoot = old != nullptr;
        setenv("TARROW_DEVROOT", devroot.c_str(), 1);
        mkdir((devroot + "/mnt").c_str(), 0755);
        // Tests address this folder as card 0 when calling the unit.
        card = devroot + "/mnt/mmc0";
        mkdir(card.c_str(), 0755);
        // Without this, the unit would keep the storage state read by an earlier test instead of
        // reading the signature file again.
        U_MOVINAND_vForgetState();
        s_hook = nullptr;
        U_MOVINAND_vSetProgressHook(Hook);
    }
    void TearDown() override
    {
        // The hook is removed before s_hook is cleared, so the unit can't call into a closure from
        // a finished test.
        U_MOVINAND_vSetProgressHook(nullptr);
        s_hook = nullptr;
        if (hadRoot)
            setenv("TARROW_DEVROOT", savedRoot.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(devroot);
        tsupport::RemoveTree(app + "/mvn");
        unlink((app + "/mvn.img").c_str());
    }
    void Script(const std::string& text) { WriteFile(card + "/movinand.inf", text); }
    void Sig(const std::string& text) { WriteFile(storage + "/movinand.sig", text); }
    // Reads and runs the card's script the way the card task does, without
    // taking the unit over.
    bool Run(bool* proceeded = nullptr)
    {
        // Run is only reached when the check returns true. On a refused check the fields stay
        // null, which the confinement test asserts. The proceeded flag lets a test tell a refused
        // check apart from a failed run.
        MOVINAND_INF_DATA inf = {nullptr, nullptr, MOVINAND_METHOD_UNDEFINED};
        const bool go = U_MOVINAND_bCheckCard(0, &inf);
        if (proceeded)
            *proceeded = go;
        if (!go)
            return false;
        const bool ok = U_MOVINAND_bRunMethod(0, &inf);
        U_MOVINAND_vFreeInfData(&inf);
        return ok;
    }
    // A card with a data set of three files, the first over two pieces long.
    void DataSetCard()
    {
        mkdir((card + "/set").c_str(), 0755);
        mkdir((card + "/set/charts").c_str(), 0755);
        WriteFile(card + "/set/charts/big.dat", Pattern(2 * 1024 * 1024 + 300, 1));
        WriteFile(card + "/set/index.txt", "index\n");
        WriteFile(card + "/set/zone.dat", Pattern(5000, 2));
        // This signature file is ordinary data inside the set. After a copy, the storage signature
        // is the script's value, not this text.
        WriteFile(card + "/set/movinand.sig", "from the card");
    }

    std::string app, storage, devroot, card, savedRoot;
    bool hadRoot = false;
};

// The expected outcome for one script text. The file name and signature are null when parsing must
// fail.
struct ParseCase {
    const char* text;
    bool ok;
    const char* file;
    MOVINAND_METHOD method;
    const char* sig;
};

TEST_F(Movinand, ScriptParsing)
{
    // With 520 padding bytes, the SIGNATURE line starts 542 bytes into the file, beyond the 512
    // bytes the parser reads, even though it is well within ten lines.
    const std::string pad(520, 'x');
    // The table shows these parser rules. Keys are case-sensitive ("File" fails), but method names
    // are not. Spaces and "\r" around keys and values are trimmed. The first FILE line wins. A
    // blank SIGNATURE value is skipped in favour of a later one. An unknown method, a cut-off line
    // or an empty file fails.
    const ParseCase cases[] = {
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=ABC\n", true, "set", MOVINAND_METHOD_COPY, "ABC"},
        {"  FILE  =  my set  \r\n\r\nMETHOD = copy\rSIGNATURE= A B \n", true, "my set", MOVINAND_METHOD_COPY, "A B"},
        {"METHOD=Compare\nFILE=a\nFILE=b\nSIGNATURE=S", true, "a", MOVINAND_METHOD_COMPARE, "S"},
        {"FILE=img\nMETHOD=IMAGE\nSIGNATURE=S\n", true, "img", MOVINAND_METHOD_IMAGE, "S"},
        {"File=set\nMETHOD=COPY\nSIGNATURE=ABC\n", false, nullptr, MOVINAND_METHOD_UNDEFINED, nullptr},
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=\n", false, nullptr, MOVINAND_METHOD_UNDEFINED, nullptr},
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=  \nSIGNATURE=X", true, "set", MOVINAND_METHOD_COPY, "X"},
        {"FILE=set\nMETHOD=MOVE\nSIGNATURE=ABC\n", false, nullptr, MOVINAND_METHOD_UNDEFINED, nullptr},
        // Cut short on the card.
        {"FILE=set\nMETHOD=COPY\nSIGNAT", false, nullptr, MOVINAND_METHOD_UNDEFINED, nullptr},
        {"", false, nullptr, MOVINAND_METHOD_UNDEFINED, nullptr},
        // Only ten lines and 512 bytes are looked at.
        {"a\nb\nc\nd\ne\nf\ng\nh\nFILE=x\nMETHOD=COPY\nSIGNATURE=S\n", false, nullptr, MOVINAND_METHOD_UNDEFINED, nullptr},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        Script(c.text);
        MOVINAND_INF_DATA inf = {nullptr, nullptr, MOVINAND_METHOD_UNDEFINED};
        std::string path = card + "/movinand.inf";
        // The parser takes a non-const char*, which is why path.data() is passed here.
        ASSERT_EQ(c.ok, (bool)U_MOVINAND_bParseMovinandInf(path.data(), &inf));
        if (c.ok) {
            EXPECT_STREQ(c.file, inf.pFileName);
            EXPECT_EQ(c.method, inf.eMethod);
            EXPECT_STREQ(c.sig, inf.pSignature);
        } else {
            // A failed parse leaves no strings allocated in inf.
            EXPECT_EQ(nullptr, inf.pFileName);
            EXPECT_EQ(nullptr, inf.pSignature);
        }
        // The free runs after success and failure alike, so it has to accept null fields.
        U_MOVINAND_vFreeInfData(&inf);
    }
    // The window is checked by bytes as well as lines: the script is only four lines long, yet it
    // fails.
    Script("FILE=set\nMETHOD=COPY\n" + pad + "\nSIGNATURE=S\n");
    MOVINAND_INF_DATA inf = {nullptr, nullptr, MOVINAND_METHOD_UNDEFINED};
    std::string path = card + "/movinand.inf";
    EXPECT_FALSE(U_MOVINAND_bParseMovinandInf(path.data(), &inf));
}

struct DecideCase {
    const char* script;
    const char* sigFile; // nullptr: none
    bool proceeds;
};

TEST_F(Movinand, SignatureConditionAndCardConfinement)
{
    mkdir((card + "/set").c_str(), 0755);
    mkdir((app + "/outside").c_str(), 0755);
    symlink((app + "/outside").c_str(), (card + "/link").c_str());
    // COPY proceeds unless the storage signature equals the script's value exactly. COMPARE
    // proceeds only on an exact match. IMAGE with no storage signature does not proceed. A name
    // with "..", an absolute path, or a link leading off the card is refused whatever the method.
    const DecideCase cases[] = {
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=V1\n", nullptr, true},
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=V1\n", "V0", true},
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=V1\n", "V1", false},
        // The value never holds the line break the file ends with.
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=V1\n", "V1\n", true},
        {"FILE=set\nMETHOD=COMPARE\nSIGNATURE=V1\n", "V0", false},
        {"FILE=set\nMETHOD=COMPARE\nSIGNATURE=V1\n", "V1\n", false},
        {"FILE=set\nMETHOD=COMPARE\nSIGNATURE=V1\n", "V1", true},
        {"FILE=set\nMETHOD=IMAGE\nSIGNATURE=V1\n", nullptr, false},
        // Names that lead off the card.
        {"FILE=../mnt\nMETHOD=COPY\nSIGNATURE=V1\n", nullptr, false},
        {"FILE=set/../../mmc0\nMETHOD=COPY\nSIGNATURE=V1\n", nullptr, false},
        {"FILE=/etc\nMETHOD=COPY\nSIGNATURE=V1\n", nullptr, false},
        {"FILE=link\nMETHOD=COPY\nSIGNATURE=V1\n", nullptr, false},
        {"FILE=../../x.img\nMETHOD=IMAGE\nSIGNATURE=V1\n", "V1", false},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " / " + (c.sigFile ? c.sigFile : "(none)"));
        // Each case starts without a storage signature; Sig writes one only when the case names
        // it.
        unlink((storage + "/movinand.sig").c_str());
        if (c.sigFile)
            Sig(c.sigFile);
        Script(c.script);
        MOVINAND_INF_DATA inf = {nullptr, nullptr, MOVINAND_METHOD_UNDEFINED};
        EXPECT_EQ(c.proceeds, (bool)U_MOVINAND_bCheckCard(0, &inf));
        if (!c.proceeds) {
            EXPECT_EQ(nullptr, inf.pFileName);
            // Nothing to do: the card task carries on.
            EXPECT_FALSE(U_MOVINAND_bUpdateMoviNAND(0));
        }
        U_MOVINAND_vFreeInfData(&inf);
    }
    // Card 1 has no folder and no script under the device root.
    EXPECT_FALSE(U_MOVINAND_bUpdateMoviNAND(1)); // no script on that card
    tsupport::RemoveTree(app + "/outside");
}

TEST_F(Movinand, DirectoryCopyPutsTheSetInPlaceAndSignsItLast)
{
    DataSetCard();
    WriteFile(storage + "/kept.dat", "already here");
    Sig("OLD");
    Script("FILE=set\nMETHOD=COPY\nSIGNATURE=MOVINAND_SIGNATURE_VEXMAP v2\n");
    // While the files are written the storage still reads as before.
    bool sigSeenEarly = false;
    // The unit calls the hook once per progress message while it writes. Reading the signature at
    // each call proves it changes only after the last file is in place.
    s_hook = [&](const char*) {
        if (ReadFile(storage + "/movinand.sig") != "OLD")
            sigSeenEarly = true;
    };
    EXPECT_TRUE(Run());
    EXPECT_FALSE(sigSeenEarly);
    EXPECT_STREQ("Directory set was copied successfully", U_MOVINAND_pcSubMessage());

    // There are five entries: the three set files, the untouched kept.dat, and one movinand.sig
    // holding the script's signature rather than the set's copy.
    auto tree = Tree(storage);
    EXPECT_TRUE(Pattern(2 * 1024 * 1024 + 300, 1) == tree["charts/big.dat"]);
    EXPECT_EQ("index\n", tree["index.txt"]);
    EXPECT_TRUE(Pattern(5000, 2) == tree["zone.dat"]);
    EXPECT_EQ("already here", tree["kept.dat"]);
    // The signature is the script's, so the same card is not applied again.
    EXPECT_EQ("MOVINAND_SIGNATURE_VEXMAP v2", tree["movinand.sig"]);
    EXPECT_EQ(5u, tree.size());
    struct stat st;
    // After a successful copy, the stage folder is gone.
    EXPECT_NE(0, stat((app + "/mvn.stage").c_str(), &st));
    ASSERT_EQ(0, stat((storage + "/index.txt").c_str(), &st));
    // Copied files carry no execute bits, whatever mode they had on the card.
    EXPECT_EQ(0u, st.st_mode & 0111);
    // The cached state is recomputed from the new signature, whose text begins with the VEXMAP
    // marker.
    EXPECT_EQ(MOVINAND_STATE_VEXMAP, U_MOVINAND_eGetMovinandState(0));

    MOVINAND_INF_DATA inf = {nullptr, nullptr, MOVINAND_METHOD_UNDEFINED};
    // The same COPY script is now refused, because storage and script signatures match.
    EXPECT_FALSE(U_MOVINAND_bCheckCard(0, &inf));

    // A compare card of the same set now matches.
    Script("FILE=set\nMETHOD=COMPARE\nSIGNATURE=MOVINAND_SIGNATURE_VEXMAP v2\n");
    EXPECT_TRUE(Run());
    EXPECT_STREQ("Directory set was compared successfully", U_MOVINAND_pcSubMessage());
}

TEST_F(Movinand, CardPulledDuringCopyLeavesStorageAsItWas)
{
    struct Case {
        const char* script;
        bool image;
    } cases[] = {
        {"FILE=set\nMETHOD=COPY\nSIGNATURE=NEW\n", false},
        {"FILE=set.img\nMETHOD=COPY\nSIGNATURE=NEW\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        DataSetCard();
        // A 3 MiB+10 image, used by the second case, which copies an image file instead of a
        // folder.
        WriteFile(card + "/set.img", Pattern(3 * 1024 * 1024 + 10, 3));
        WriteFile(storage + "/zone.dat", "old zone");
        WriteFile(app + "/mvn.img", "old image");
        Sig("OLD");
        Script(c.script);
        const auto before = Tree(storage);
        int progress = 0;
        // The card goes away after the first piece.
        s_hook = [&](const char*) {
            // On the second progress call, after one piece has been written, the card files are
            // shortened to 100 bytes and the set folder is removed, so the next read from the card
            // fails.
            if (++progress == 2) {
                truncate((card + "/set.img").c_str(), 100);
                truncate((card + "/set/charts/big.dat").c_str(), 100);
                tsupport::RemoveTree(card + "/set");
            }
        };
        bool proceeded = false;
        // The check passed and the run failed, so the failure happened during the copy itself.
        EXPECT_FALSE(Run(&proceeded));
        EXPECT_TRUE(proceeded);
        EXPECT_NE('\0', U_MOVINAND_pcSubMessage()[0]);
        if (c.image) {
            EXPECT_STREQ("Read failed on image copy from set.img", U_MOVINAND_pcSubMessage());
        }
        // A failed copy leaves the storage byte-for-byte as before, keeps the old raw image, and
        // removes both the stage folder and mvn.img.new.
        EXPECT_TRUE(before == Tree(storage));
        EXPECT_EQ("old image", ReadFile(app + "/mvn.img"));
        struct stat st;
        EXPECT_NE(0, stat((app + "/mvn.stage").c_str(), &st));
        EXPECT_NE(0, stat((app + "/mvn.img.new").c_str(), &st));
        s_hook = nullptr;
    }
}

TEST_F(Movinand, ImageCopyAndCompare)
{
    const std::string image = Pattern(2 * 1024 * 1024 + 77, 4);
    WriteFile(card + "/set.img", image);
    Script("FILE=set.img\nMETHOD=COPY\nSIGNATURE=IMG1\n");
    std::vector<std::string> lines;
    s_hook = [&](const char* m) { lines.push_back(m); };
    EXPECT_TRUE(Run());
    EXPECT_STREQ("Image set.img was copied successfully", U_MOVINAND_pcSubMessage());
    EXPECT_TRUE(image == ReadFile(app + "/mvn.img"));
    EXPECT_EQ("IMG1", ReadFile(storage + "/movinand.sig"));
    ASSERT_FALSE(lines.empty());
    // Progress is reported as a percentage, starting at 0% and ending at 100%.
    EXPECT_EQ("Copying SD Image to MoviNAND (0%)", lines.front());
    EXPECT_EQ("Copying SD Image to MoviNAND (100%)", lines.back());

    Script("FILE=set.img\nMETHOD=COMPARE\nSIGNATURE=IMG1\n");
    EXPECT_TRUE(Run());
    EXPECT_STREQ("Image set.img was compared successfully", U_MOVINAND_pcSubMessage());

    std::string changed = image;
    // A single bit just past 1 MiB is flipped, so the sizes still match and only the data compare
    // can catch it.
    changed[1024 * 1024 + 5] ^= 1;
    WriteFile(card + "/set.img", changed);
    EXPECT_FALSE(Run());
    EXPECT_STREQ("File data mismatch on compare image set.img", U_MOVINAND_pcSubMessage());

    Script("FILE=gone.img\nMETHOD=COMPARE\nSIGNATURE=IMG1\n");
    EXPECT_FALSE(Run());
    EXPECT_STREQ("Couldn't find image/directory gone.img for compare", U_MOVINAND_pcSubMessage());
}

TEST_F(Movinand, DirectoryComparison)
{
    DataSetCard();
    Sig("S");
    Script("FILE=set\nMETHOD=COMPARE\nSIGNATURE=S\n");
    // Storage without the set's files.
    EXPECT_FALSE(Run());
    // 28 is the length of "Open file failed on compare ", so only the prefix is checked. The rest
    // names whichever file was opened first.
    EXPECT_EQ(0, strncmp("Open file failed on compare ", U_MOVINAND_pcSubMessage(), 28));

    std::string a = card + "/set", b = storage;
    mkdir((b + "/charts").c_str(), 0755);
    WriteFile(b + "/charts/big.dat", Pattern(2 * 1024 * 1024 + 300, 1));
    WriteFile(b + "/index.txt", "index\n");
    WriteFile(b + "/zone.dat", Pattern(5000, 2));
    WriteFile(b + "/movinand.sig", "from the card");
    WriteFile(b + "/extra.dat", "only in the storage");
    // Files that exist only in storage don't fail the comparison. Only the card's files are
    // checked.
    EXPECT_TRUE(U_MOVINAND_bCompareDirectory(a.data(), b.data()));
    EXPECT_EQ(card + "/set", a); // the names are left alone

    // One extra byte gives a size mismatch, which is reported before any data is compared.
    WriteFile(b + "/zone.dat", Pattern(5001, 2));
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(a.data(), b.data()));
    EXPECT_STREQ("File size mismatch on compare zone.dat", U_MOVINAND_pcSubMessage());
    // Same size with different bytes is reported as a data mismatch.
    WriteFile(b + "/zone.dat", Pattern(5000, 9));
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(a.data(), b.data()));
    EXPECT_STREQ("File data mismatch on compare zone.dat", U_MOVINAND_pcSubMessage());

    std::string missing = card + "/nothing";
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(missing.data(), b.data()));
    // The message keeps what fits its 100 bytes, however long the folders' names.
    const std::string told = "Couldn't find directories " + missing + "/ " + b + "/";
    // The sub-message buffer holds 100 bytes, so 99 characters are kept before the terminator.
    EXPECT_EQ(told.substr(0, 99), U_MOVINAND_pcSubMessage());

    // A deep card tree ends the comparison instead of the stack.
    std::string deep = card + "/deep";
    mkdir(deep.c_str(), 0755);
    std::string d = deep, e = b + "/deep";
    mkdir(e.c_str(), 0755);
    // 40 nested levels on both sides, so the comparison fails on depth, not on content.
    for (int i = 0; i < 40; ++i) {
        d += "/d";
        e += "/d";
        mkdir(d.c_str(), 0755);
        mkdir(e.c_str(), 0755);
    }
    std::string deepStorage = b + "/deep";
    EXPECT_FALSE(U_MOVINAND_bCompareDirectory(deep.data(), deepStorage.data()));
}

TEST_F(Movinand, StorageStatesAndImaging)
{
    struct {
        const char* sig;
        MOVINAND_STATE state;
        const char* text;
    } cases[] = {
        {nullptr, MOVINAND_STATE_BLANK, "MoviNAND Blank"},
        {"something", MOVINAND_STATE_INCOMPLETE, "MoviNAND Incomplete"},
        {"MOVINAND_SIGNATURE_VEXMAP", MOVINAND_STATE_VEXMAP, "Vexmap Complete"},
        {"MOVINAND_SIGNATURE_NVBMAP 7", MOVINAND_STATE_NVB, "NVB Complete"},
        {"MOVINAND_SIGNATURE_LNXMAP", MOVINAND_STATE_LINDEL, "Lindel Complete"},
    };
    for (const auto& c : cases) {
        unlink((storage + "/movinand.sig").c_str());
        if (c.sig)
            Sig(c.sig);
        U_MOVINAND_vForgetState();
        // Any text that starts with a known marker, even with extra text as in "NVBMAP 7", gives
        // that set's state. Other non-empty text gives INCOMPLETE, and a missing file gives BLANK.
        EXPECT_EQ(c.state, U_MOVINAND_eGetMovinandState(0));
        EXPECT_STREQ(c.text, U_MOVINAND_pcGetMovinandStateText(c.state));
    }
    // Kept for the run.
    unlink((storage + "/movinand.sig").c_str());
    // With no vForgetState call, the state cached from the last case, LINDEL, is returned even
    // though the file is gone.
    EXPECT_EQ(MOVINAND_STATE_LINDEL, U_MOVINAND_eGetMovinandState(0));

    // A Lindel set is not imaged.
    Sig("MOVINAND_SIGNATURE_LNXMAP");
    Script("FILE=out.img\nMETHOD=IMAGE\nSIGNATURE=MOVINAND_SIGNATURE_LNXMAP\n");
    EXPECT_FALSE(Run());
    EXPECT_STREQ("Nothing to image", U_MOVINAND_pcSubMessage());

    // The image ends with the 16 KiB block that holds the signature.
    Sig("MOVINAND_SIGNATURE_VEXMAP");
    U_MOVINAND_vForgetState();
    std::string raw = Pattern(3 * 1024 * 1024, 5);
    // at = 1048576 + 81920 = 1130496, which is a multiple of 16384, so the signature starts its
    // own block.
    const size_t at = 1024 * 1024 + 5 * 16384;
    raw.replace(at, 25, "MOVINAND_SIGNATURE_VEXMAP");
    WriteFile(app + "/mvn.img", raw);
    Script("FILE=out.img\nMETHOD=IMAGE\nSIGNATURE=MOVINAND_SIGNATURE_VEXMAP\n");
    EXPECT_TRUE(Run());
    EXPECT_STREQ("Image out.img was created successfully", U_MOVINAND_pcSubMessage());
    const std::string out = ReadFile(card + "/out.img");
    // The image stops at the end of that block: 1130496 + 16384 = 1146880 bytes, an exact prefix
    // of the raw image.
    EXPECT_EQ(at + 16384, out.size());
    EXPECT_TRUE(raw.substr(0, at + 16384) == out);
}

struct LinkCase {
    const char* what;
    const char* link;   // where the link is put: "card/...", "app/..."
    const char* script; // the card's script
    bool ok;            // the method's result
    const char* log;    // what the unit says about the link
};

// A link in place of a file the update writes or reads, pointing at a file
// off the card: that file is never written nor read, and the log says why.
TEST_F(Movinand, LinksOnTheCardOrInTheStorageAreNeverFollowed)
{
    const LinkCase cases[] = {
        {"image temporary", "card/out.img.tmp", "FILE=out.img\nMETHOD=IMAGE\nSIGNATURE=MOVINAND_SIGNATURE_VEXMAP\n", true,
         "out.img.tmp was a link, removed before writing"},
        {"signature temporary", "app/mvn/movinand.sig.tmp", "FILE=set\nMETHOD=COPY\nSIGNATURE=NEW\n", true,
         "movinand.sig.tmp was a link, removed before writing"},
        {"raw image temporary", "app/mvn.img.new", "FILE=set.img\nMETHOD=COPY\nSIGNATURE=NEW\n", true,
         "mvn.img.new was a link, removed before writing"},
        {"script", "card/movinand.inf", nullptr, false, "movinand.inf is a link, not followed"},
    };
    const std::string outside = devroot + "/outside.dat";
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        DataSetCard();
        WriteFile(card + "/set.img", Pattern(70000, 6));
        std::string raw = Pattern(1024 * 1024, 7);
        // The signature is placed at the start of the second 16 KiB block of the raw image.
        raw.replace(16384, 25, "MOVINAND_SIGNATURE_VEXMAP");
        WriteFile(app + "/mvn.img", raw);
        Sig("MOVINAND_SIGNATURE_VEXMAP");
        U_MOVINAND_vForgetState();
        // Off the card, and a script the card could not have run itself.
        const std::string kept = "FILE=set\nMETHOD=COPY\nSIGNATURE=FROM OUTSIDE\n";
        WriteFile(outside, kept);
        if (c.script)
            Script(c.script);
        else
            unlink((card + "/movinand.inf").c_str());
        const std::string where = c.link;
        // "card/..." maps under the card folder and anything else under the application folder.
        // The substring keeps the leading '/', so "app/mvn.img.new" becomes app + "/mvn.img.new".
        const std::string link = (where.compare(0, 5, "card/") == 0 ? card : app) + where.substr(where.find('/'));
        unlink(link.c_str());
        ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));

        // The unit logs to stdout, and capturing it lets the test look for the line about the
        // link.
        testing::internal::CaptureStdout();
        bool proceeded = false;
        const bool ok = Run(&proceeded);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.ok, ok) << U_MOVINAND_pcSubMessage();
        // Whether the run succeeds or fails, the file the link points at must keep its text.
        EXPECT_TRUE(kept == ReadFile(outside)) << "the file off the card was changed";
        EXPECT_NE(std::string::npos, log.find(c.log)) << log;
        unlink(link.c_str());
        tsupport::RemoveTree(card + "/set");
        unlink((card + "/out.img").c_str());
        unlink((app + "/mvn.img").c_str());
    }
}

} // namespace
