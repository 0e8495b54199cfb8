// The tools' command-line reader on the words of a small tool: values, operands,
// each refusal with what it says, --help, and a loop that forgets a word.
#include "tool_args.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Refusals print only the first line of this text, and only --help prints it all, including
// "More.".
const char kHelp[] = "usage: t FILE [NUM] [--n N] [--x X] [--p A,B] [--c a|b] [--flag]\n\nMore.\n";

struct Read {
    std::string file;
    long long num = 0, n = 0;
    double x = 0, a = 0, b = 0;
    int choice = -1;
    bool flag = false;
    bool stop = false;
    int status = 0;
    std::string out, err;
};

// "/bin/t" is prepended as the program word, and the expected messages name the tool "t". words is
// taken by value so the char pointers in argv stay valid while the Args object reads them.
Read ReadWords(std::vector<std::string> words, int usage = tool::kUsage)
{
    words.insert(words.begin(), "/bin/t");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    static const char* const choices[] = {"a", "b", nullptr};
    Read r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    tool::Args args((int)argv.size(), argv.data(), kHelp, usage);
    const char* file = nullptr;
    bool num = false;
    // Options are tried first. The first other word becomes FILE and the second becomes NUM, while
    // any later word is refused. (num = true) sets the flag inside the condition, so the NUM
    // branch runs once.
    while (args.More()) {
        if (args.Option("--n"))
            r.n = args.Int(0, 10);
        else if (args.Option("--x"))
            r.x = args.Real(-1, 1);
        else if (args.Option("--p"))
            args.Pair(&r.a, &r.b, -90, 90, -180, 180);
        else if (args.Option("--c"))
            r.choice = args.Choice(choices);
        else if (args.Option("--flag"))
            r.flag = true;
        else if (!file)
            file = args.Operand("FILE");
        else if (!num && (num = true))
            r.num = args.Int(-100, 100, "NUM");
        else
            args.Refuse();
    }
    // Need reports "missing FILE" when the loop never filled file.
    args.Need(file, "FILE");
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    r.file = file ? file : "";
    r.stop = args.Stop();
    r.status = args.Status();
    return r;
}

TEST(ToolArgs, ValuesAndOperandsInAnyOrder)
{
    // Int's bounds are inclusive, so 10 is accepted for --n. Pair reads two comma-separated
    // numbers, each with its own range.
    const Read r = ReadWords({"--n", "10", "f", "--x", "-0.5", "-7", "--p", "-1.5,179", "--c", "b", "--flag"});
    EXPECT_FALSE(r.stop);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("f", r.file);
    EXPECT_EQ(10, r.n);
    EXPECT_EQ(-0.5, r.x); // a value may look like an option
    EXPECT_EQ(-7, r.num); // a negative number is an operand, not an option
    EXPECT_EQ(-1.5, r.a);
    EXPECT_EQ(179, r.b);
    EXPECT_EQ(1, r.choice);
    EXPECT_TRUE(r.flag);
}

TEST(ToolArgs, EachRefusalSaysWhatAndGivesTheUsage)
{
    const struct {
        std::vector<std::string> words;
        const char* said;
    } cases[] = {
        {{"f", "--n", "11"}, "t: bad argument --n \"11\": a whole number from 0 to 10 wanted"},
        {{"f", "--n", "0x5"}, "bad argument --n \"0x5\""},
        {{"f", "--n", "abc"}, "bad argument --n \"abc\""},
        {{"f", "--x", "nan"}, "bad argument --x \"nan\": a number from -1 to 1 wanted"},
        {{"f", "--x", "0.5y"}, "bad argument --x \"0.5y\""},
        {{"f", "--p", "1,2x"}, "bad argument --p \"1,2x\""},
        {{"f", "--p", "91,0"}, "bad argument --p \"91,0\""},
        {{"f", "--c", "z"}, "bad argument --c \"z\": one of a, b wanted"},
        {{"f", "--n"}, "t: --n needs a value"},
        {{"f", "--bogus"}, "t: unknown option --bogus"},
        {{"--bogus", "f"}, "t: unknown option --bogus"},
        {{"f", "1", "extra"}, "t: unexpected argument extra"},
        {{"f", "abc"}, "bad argument NUM \"abc\""},
        {{}, "t: missing FILE"},
        {{"--flag"}, "t: missing FILE"},
    };
    // Every refusal stops the read with the given usage status. Only the first "t: " message
    // appears, followed by the usage line but not the rest of the help.
    for (const auto& c : cases) {
        const Read r = ReadWords(c.words);
        SCOPED_TRACE(c.said);
        EXPECT_TRUE(r.stop);
        EXPECT_EQ(tool::kUsage, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
        // The first refusal alone, then the usage paragraph.
        EXPECT_EQ(r.err.find("t: "), r.err.rfind("t: ")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("\nusage: t FILE [NUM]")) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("More.")) << r.err;
        EXPECT_EQ("", r.out);
    }
    // A caller's own usage status replaces kUsage in Status.
    EXPECT_EQ(64, ReadWords({"--bogus"}, 64).status);
}

TEST(ToolArgs, HelpIsTheWholeTextOnStdoutBeforeAnyRefusal)
{
    // --help prints the whole kHelp to stdout with status 0, and the later --bogus is never
    // reported.
    const Read r = ReadWords({"--help", "--bogus"});
    EXPECT_TRUE(r.stop);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(kHelp, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, ReadWords({"f", "-h"}).status);
    // A refusal comes first when it stands first.
    EXPECT_EQ(tool::kUsage, ReadWords({"--n", "x", "--help"}).status);
}

// The loop body takes nothing, so on its next call More refuses the word and returns false. That
// is why the body runs exactly once instead of five times.
TEST(ToolArgs, AWordTheLoopDoesNotTakeIsRefused)
{
    std::string w0 = "/bin/t", w1 = "word";
    char* argv[] = {w0.data(), w1.data()};
    testing::internal::CaptureStderr();
    tool::Args args(2, argv, kHelp);
    int rounds = 0;
    while (args.More() && rounds < 5)
        rounds++; // takes nothing
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, rounds);
    EXPECT_TRUE(args.Stop());
    EXPECT_NE(std::string::npos, err.find("unexpected argument word")) << err;
}

// Operands fills out[] in the order of names. After "--" every word, a second "--" included, is an
// operand. That is why {"--","a","--","b"} takes "a" and "--" and refuses "b".
TEST(ToolArgs, OperandsAloneAreReadInOrder)
{
    static const char* const names[] = {"IN", "OUT", nullptr};
    const struct {
        std::vector<std::string> words;
        bool stop;
        const char* said;
        const char* read;
    } cases[] = {
        {{"a", "b"}, false, "", "a b"},
        {{"a"}, true, "t: missing OUT", ""},
        {{"a", "b", "c"}, true, "t: unexpected argument c", ""},
        {{"a", "--x"}, true, "t: unknown option --x", ""},
        // "--" ends the options: a path may begin with "-".
        {{"--", "-a", "--help"}, false, "", "-a --help"},
        {{"a", "--", "-"}, false, "", "a -"},
        {{"--", "a", "--", "b"}, true, "t: unexpected argument b", ""},
        {{"a", "--"}, true, "t: missing OUT", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "/bin/t");
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        const char* out[2] = {};
        testing::internal::CaptureStderr();
        tool::Args args((int)argv.size(), argv.data(), kHelp);
        args.Operands(out, names);
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.said);
        EXPECT_EQ(c.stop, args.Stop());
        // A position of 0 means the message opens stderr. An empty expectation is found at 0
        // whatever stderr holds.
        EXPECT_EQ(0u, err.find(c.said)) << err;
        if (!c.stop) {
            EXPECT_EQ(c.read, std::string(out[0]) + " " + out[1]);
        }
    }
}

// A folder of its own, taken away after the test.
class ToolOutFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (std::filesystem::temp_directory_path() / "tool_outfile_XXXXXX").string();
        // mkdtemp replaces the X's inside t itself, so t holds the created folder's name. The
        // ASSERT in SetUp ends the test if it fails.
        ASSERT_NE(nullptr, mkdtemp(t.data()));
        dir_ = t;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string At(const char* name) const { return dir_ + "/" + name; }
    void Put(const char* name, const char* text) const { std::ofstream(At(name)) << text; }
    std::string Text(const char* name) const
    {
        std::stringstream s;
        s << std::ifstream(At(name)).rdbuf();
        return s.str();
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names;
    }

    std::string dir_;
};

TEST_F(ToolOutFile, AFileIsReplacedWholeOnlyByCommit)
{
    Put("a", "old");
    // The unusual mode lets the test show that the replacement keeps the old file's permission
    // bits.
    chmod(At("a").c_str(), 0640);
    {
        tool::OutFile out("t", At("a").c_str());
        ASSERT_NE(nullptr, out.File());
        std::fputs("half", out.File());
    } // dropped: what was there stays, and no temporary with it
    EXPECT_EQ("old", Text("a"));
    EXPECT_EQ(std::set<std::string>{"a"}, Names());

    // Only Commit replaces the file. Before it, writes go elsewhere, and dropping the object, as
    // in the block above, leaves no stray file in the folder.
    tool::OutFile out("t", At("a").c_str());
    std::fputs("new", out.File());
    EXPECT_TRUE(out.Commit());
    EXPECT_EQ("new", Text("a"));
    struct stat st;
    ASSERT_EQ(0, stat(At("a").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);

    // Through a link, as fopen() writes: the link stays.
    ASSERT_EQ(0, symlink("a", At("l").c_str()));
    tool::OutFile linked("t", At("l").c_str());
    std::fputs("linked", linked.File());
    EXPECT_TRUE(linked.Commit());
    EXPECT_TRUE(std::filesystem::is_symlink(At("l")));
    EXPECT_EQ("linked", Text("a"));
    EXPECT_EQ((std::set<std::string>{"a", "l"}), Names());
}

TEST_F(ToolOutFile, APathThatCannotBeWrittenIsNamedAndNothingIsMade)
{
    Put("f", "");
    ASSERT_EQ(0, mkdir(At("d").c_str(), 0755));
    ASSERT_EQ(0, mkfifo(At("p").c_str(), 0644));
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"f/x", "Not a directory"},
                 {"d", "Is a directory"},
                 {"p", "not a regular file"},
                 {"no/x", "No such file or directory"}};
    // For each path, Writable and OutFile both print the same message, so it appears twice.
    // Nothing new appears in the folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = At(c.name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(tool::Writable("t", path.c_str()));
        tool::OutFile out("t", path.c_str());
        EXPECT_EQ(nullptr, out.File());
        EXPECT_FALSE(out.Commit());
        const std::string said = "t: cannot write " + path + ": " + c.why + "\n";
        EXPECT_EQ(said + said, testing::internal::GetCapturedStderr());
        EXPECT_EQ((std::set<std::string>{"d", "f", "p"}), Names());
    }
    // A path that does not exist yet, in a folder that does, counts as writable.
    EXPECT_TRUE(tool::Writable("t", At("new").c_str()));
}

class ToolMade : public ToolOutFile {
protected:
    // Every path under the test's folder, relative to it.
    std::set<std::string> All() const
    {
        std::set<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
            all.insert(std::filesystem::relative(e.path(), dir_).string());
        return all;
    }
};

// A Made on the folder undoes, at scope end without Keep, every file, folder and link created
// after it. Files that existed stay, even when rewritten, as "old" shows with its new text.
TEST_F(ToolMade, WhatTheRunMadeGoesWhatWasThereStays)
{
    Put("old", "was");
    ASSERT_EQ(0, mkdir(At("keep").c_str(), 0755));
    Put("keep/x", "x");
    ASSERT_EQ(0, mkdir(At("outside").c_str(), 0755));
    const std::set<std::string> before = All();
    {
        tool::Made made(dir_.c_str());
        Put("old", "new");
        Put("new", "");
        Put("keep/y", "");
        ASSERT_EQ(0, mkdir(At("sub").c_str(), 0755));
        Put("sub/z", "");
        // A link the run made goes, not what it names.
        ASSERT_EQ(0, symlink(At("outside").c_str(), At("link").c_str()));
    }
    EXPECT_EQ(before, All());
    EXPECT_EQ("new", Text("old"));
}

// A Made on a path removes that path and the folders created above it, while other things made
// alongside, such as out.png in the first cases, are left. Keep leaves everything. Each case
// clears a and out.png itself because the folder is shared across the loop.
TEST_F(ToolMade, AnOutputTheRunMadeGoesWithTheFoldersMadeAboveItUnlessKept)
{
    const std::set<std::string> folder = {"a", "a/b", "a/b/c", "a/b/c/f"}, file = {"out.png"};
    const struct {
        const char* path;
        bool keep;
        std::set<std::string> left;
    } cases[] = {{"a/b/c", false, file},
                 {"a/b/c/", false, file},
                 {"out.png", false, folder},
                 {"a/b/c", true, {"a", "a/b", "a/b/c", "a/b/c/f", "out.png"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        {
            tool::Made made(At(c.path).c_str());
            std::filesystem::create_directories(At("a/b/c"));
            Put("a/b/c/f", "");
            Put("out.png", "");
            if (c.keep)
                made.Keep();
        }
        EXPECT_EQ(c.left, All());
        std::filesystem::remove_all(At("a"));
        std::filesystem::remove(At("out.png"));
    }
}

// Writes `text` whole at `path`, as a tool does.
bool Write(const std::string& path, const char* text)
{
    tool::OutFile out("t", path.c_str());
    if (out.File() != nullptr)
        std::fputs(text, out.File());
    return out.Commit();
}

// While a Made is alive, committed writes are held back. Here a keeps its old text and o.png stays
// absent until every Made has called Keep, and by the scope's end both files hold their last
// writes.
TEST_F(ToolMade, TheFilesARunWritesWaitForItsLastKeep)
{
    Put("a", "old a");
    {
        tool::Made folder(dir_.c_str());
        tool::Made png(At("o.png").c_str());
        ASSERT_TRUE(Write(At("a"), "half"));
        ASSERT_TRUE(Write(At("a"), "new a")); // written again: the last writing is the file
        ASSERT_TRUE(Write(At("o.png"), "png"));
        EXPECT_EQ("old a", Text("a"));
        EXPECT_TRUE(folder.Keep());
        EXPECT_EQ("old a", Text("a")); // the png's run is not over
        EXPECT_EQ(0u, Names().count("o.png"));
        EXPECT_TRUE(png.Keep());
    }
    EXPECT_EQ("new a", Text("a"));
    EXPECT_EQ("png", Text("o.png"));
    EXPECT_EQ((std::set<std::string>{"a", "o.png"}), Names());
}

TEST_F(ToolMade, ARunThatFailsLeavesTheFilesItWouldReplaceAsTheyWere)
{
    Put("a", "old a");
    Put("b", "old b");
    const std::set<std::string> before = All();
    // Dropped before its Keep.
    {
        tool::Made made(dir_.c_str());
        ASSERT_TRUE(Write(At("a"), "new a"));
        ASSERT_TRUE(Write(At("n"), "new n"));
    }
    EXPECT_EQ(before, All());
    EXPECT_EQ("old a", Text("a"));
    // Ended before its Keep.
    EXPECT_EXIT(
        {
            tool::Made made(dir_.c_str());
            Write(At("a"), "new a");
            std::exit(1);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(before, All());
    EXPECT_EQ("old a", Text("a"));
    // A folder made where a file goes after it was written: refused before any file moves in.
    testing::internal::CaptureStderr();
    {
        tool::Made made(dir_.c_str());
        ASSERT_TRUE(Write(At("a"), "new a"));
        ASSERT_TRUE(Write(At("d"), "new d"));
        ASSERT_EQ(0, mkdir(At("d").c_str(), 0755));
        EXPECT_FALSE(made.Keep());
    }
    EXPECT_EQ("t: cannot write " + At("d") + ": Is a directory\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ("old a", Text("a"));
    EXPECT_EQ((std::set<std::string>{"a", "b", "d"}), Names());
}

TEST_F(ToolMade, WhatTheRunMadeGoesWhenTheProgramExitsBeforeKeep)
{
    // The child exits without Keep and without unwinding the stack, yet out and out/sub are both
    // gone afterwards.
    EXPECT_EXIT(
        {
            tool::Made made(At("out").c_str());
            std::filesystem::create_directories(At("out/sub"));
            std::exit(1);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(std::set<std::string>{}, All());
}

} // namespace
