// The command line of a tool: its options and operands, --help, and the
// refusals every tool shares (an unknown option, an extra or missing operand,
// a value that is not a number or out of range), each named on stderr with the
// usage.
//
//   tool::Args args(argc, argv, kHelp);
//   while (args.More()) {
//       if (args.Option("--zoom"))
//           zoom = args.Int(0, 30);
//       else if (!path)
//           path = args.Operand("FILE");
//       else
//           args.Refuse();
//   }
//   args.Need(path, "FILE");
//   if (args.Stop())
//       return args.Status();
//
// A word "--" ends the options: the words after it are operands, even one that
// begins with "-".
//
// After a refusal the reading stops and every later call is a no-op (a text
// is empty, a number its range's low end), so a tool checks Stop() once, after
// its loop.
#pragma once
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace tool {

// The statuses the tools share; a tool's help says which it uses, and any of its own.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

class Args {
public:
    // help: the whole --help text, its first paragraph the usage shown with a refusal.
    // usage: the status of a refused command line.
    Args(int argc, char** argv, const char* help, int usage = kUsage);

    // True while a word is left and neither --help nor a refusal ended the reading.
    bool More();
    // The next word, not taken (empty at the end).
    const char* Peek() const { return !stopped_ && at_ < argc_ ? argv_[at_] : ""; }
    // The next word is the option `name`: taken, and its values follow.
    bool Option(const char* name);
    // The next word as a text, a whole number or a number in [lo, hi]: the value
    // of the option just taken, or the operand `what` when one is given (an
    // operand that looks like an option is refused as one).
    const char* Text(const char* what = nullptr);
    long long Int(long long lo, long long hi, const char* what = nullptr, int base = 10);
    double Real(double lo, double hi, const char* what = nullptr);
    // "A,B": two numbers, each in its range.
    void Pair(double* a, double* b, double alo, double ahi, double blo, double bhi, const char* what = nullptr);
    // One of `choices` (ended by a null); its index.
    int Choice(const char* const* choices, const char* what = nullptr);
    // The next word as the operand `what`; a word that looks like an option is refused.
    const char* Operand(const char* what);
    // A tool of operands alone: every word in order into out[i], the operand
    // names[i] (names ends with a null); a missing or an extra one is refused.
    void Operands(const char** out, const char* const* names);
    // The next word, which nothing took: an unknown option or an extra operand.
    void Refuse();
    // The operand `what` was not given; Need says so when `given` is false.
    void Missing(const char* what);
    void Need(bool given, const char* what)
    {
        if (!given)
            Missing(what);
    }
    // The value `value` of the option just taken (or of `what`) is not what the tool wants.
    void Bad(const char* value, const char* wanted, const char* what = nullptr);
    // A command line the tool refuses for a reason of its own (printf-like).
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The reading ended with --help or a refusal: the tool ends with Status().
    bool Stop() const { return stopped_; }
    int Status() const { return status_; }
    const char* Name() const { return name_; }

private:
    const char* Next(const char* what);
    const char* Label(const char* what) const;
    void Refused();

    int argc_;
    char** argv_;
    const char* help_;
    const char* name_;
    const char* option_ = nullptr;
    int usage_;
    int at_ = 1;
    int seen_ = 0;
    bool stopped_ = false;
    bool operands_ = false; // "--" was met
    int status_ = kDone;
};

// `path` can be opened for reading; when not, says so on stderr, naming it.
bool Readable(const char* tool, const char* path);

// `path` is a regular file that can be opened for reading: a FIFO would keep the tool waiting for a
// writer, a folder or a device is no file to read. When not, says so on stderr, naming it.
bool ReadableFile(const char* tool, const char* path);

// `path` can be written: the folder it goes in is there and takes files, and nothing but a regular
// file this user could write is at it. When not, says so on stderr, naming it. Checked before the
// work by a tool that writes only at its end.
bool Writable(const char* tool, const char* path);

// An output file written whole or not at all. The writer fills File(), a temporary beside `path`
// (beside what a link at `path` names) named ".<pid>.<random>.tmp", and Commit() moves it into place,
// keeping the mode a file there had. A file there that could not be opened to write (read-only to
// this user, immutable) is refused like a folder or a FIFO. While a Made is unkept the move waits
// for the last Keep(), so that a run failing partway changes no file. What fails (the temporary, a
// write, the move) is said on stderr naming `path`, and no temporary is left: not after a failure,
// nor when the OutFile goes, or the program exits, before its Commit() (or the Keep() it waits for).
// A temporary whose process is gone was left by a run killed before its end: the first OutFile of
// a run in that folder takes it away.
class OutFile {
public:
    OutFile(const char* tool, const char* path);
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Null when the temporary cannot be made (said on stderr).
    std::FILE* File() const { return file_; }
    // The file is written whole: in place, or waiting for the last Keep().
    bool Commit();

private:
    void Say(int error) const;
    void Drop();

    const char* tool_;
    std::string path_;
    std::string temp_;
    std::string target_;
    std::FILE* file_ = nullptr;
};

// What a run makes at and under an output path (a folder it fills, or a file), taken away unless
// the run succeeded: everything that was not there when the Made was set up, the path itself and
// the folders made above it included. What was there stays as it was when written through OutFile,
// whose files wait for the last Keep() to move into place (a file written otherwise keeps what the
// run wrote). The taking away, and of the waiting files, happens when the Made goes, or the program
// exits, before its Keep().
//
// What a failure leaves, for a tool's help: nothing that was there is changed. Killed before the
// end, a run leaves hidden .*.tmp files, which the next run writing in their folder takes away (see
// OutFile), and the folders it made; killed while the files move in, some are new and the rest old.
class Made {
public:
    explicit Made(const char* path);
    ~Made();
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;

    // The run succeeded: what it made stays; the last Keep() moves the waiting files into place, all
    // or none: false when one cannot be (said on stderr, naming it). Those moved before are then taken
    // out again, the old files put back, and what the run made is taken away.
    bool Keep();

private:
    friend class OutFile;
    static std::vector<Made*>& Unkept();
    void Undo();

    std::string top_;
    std::set<std::string> had_;
    bool kept_ = false;
};

// The tool's answer apart from what the unit's code prints on its way (the
// kernel's log, trace lines), which goes to standard output: from here that
// goes to standard error, and the stream returned writes to the standard
// output the tool was given. Null when that cannot be set up (said on stderr).
std::FILE* AnswerStream(const char* tool);

} // namespace tool
