// Writes key events to the keypad device of a running unit.
//
// "tap" puts the key down, waits until the unit's log shows the key seen down,
// and lets it go at once: the unit scans key states, so a down and up written
// together can fall between two scans and be missed, while a key held past the
// repeat delay (200 ms for the cursor) repeats. A script waiting on the log
// itself is too slow for that on a loaded machine.
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/p_host.h"
#include "platform/dd_keyboard.h"
#include "tool_args.h"

namespace {

const char* const kNames[DKEY_NUM_KEYS] = {"POWER", "MENU",     "EXIT", "VIEW", "ZOOM_IN", "ZOOM_OUT", "MARK",
                                           "GOTO", "INFO", "CURSOR_UP", "CURSOR_DOWN", "CURSOR_LEFT", "CURSOR_RIGHT"};

int IndexOf(const char* name)
{
    for (int i = 0; i < DKEY_NUM_KEYS; ++i)
        if (strcasecmp(name, kNames[i]) == 0)
            return i;
    return -1;
}

bool Send(int fd, int index, int value)
{
    struct input_event ev = {};
    ev.type = EV_KEY;
    ev.code = DD_KEYBOARD_u16CodeOfIndex(index);
    ev.value = value;
    return write(fd, &ev, sizeof ev) == (ssize_t)sizeof ev;
}

// The key names are listed from the table they are read by.
std::string Help()
{
    std::string keys;
    for (const char* n : kNames)
        keys += std::string(" ") + n;
    return "usage: sendkey [--log FILE [--wait SECONDS]] KEY [down|up|press|tap] ...\n"
           "keys:" + keys + "\n"
           "\n"
           "Writes key events to the keypad device of a running unit\n"
           "($TARROW_DEVROOT/dev/input/event6). Each KEY (any case) is pressed (down,\n"
           "0.1 s, up) unless an action follows it: down, up, press, or tap: down, then\n"
           "up as soon as the unit's log FILE shows the key seen down. Every word is\n"
           "checked before the first key goes out.\n"
           "\n"
           "  --log FILE       the unit's log, for tap\n"
           "  --wait SECONDS   how long a tap waits for the log (above 0, up to 3600; default 10)\n"
           "\n"
           "Exit status: 0 sent; 1 a bad command line, a log FILE that is missing or no\n"
           "regular file, no unit reading the keypad, or a write failed; 3 a tap's key\n"
           "never showed in the log (it was let go).\n";
}

bool IsAction(const char* word)
{
    return strcmp(word, "down") == 0 || strcmp(word, "up") == 0 || strcmp(word, "press") == 0 ||
           strcmp(word, "tap") == 0;
}

// The name the unit's keyboard task logs a key by: the four cursor keys are
// one key there.
std::string LogName(int index)
{
    std::string name = kNames[index];
    return name.compare(0, 7, "CURSOR_") == 0 ? "CURSOR" : name;
}

long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The unit's log read on from a byte offset; complete lines only.
class LogTail {
public:
    LogTail(const char* path) : path_(path)
    {
        struct stat st;
        if (stat(path, &st) == 0)
            offset_ = st.st_size;
        notify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (notify_ >= 0)
            inotify_add_watch(notify_, path, IN_MODIFY);
    }
    ~LogTail()
    {
        if (notify_ >= 0)
            close(notify_);
    }
    // "key NAME down" in a line written since the tail began.
    bool Seen(const std::string& name)
    {
        const std::string want = "key " + name + " down";
        int fd = open(path_, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char buf[4096];
        ssize_t n;
        while ((n = pread(fd, buf, sizeof buf, offset_)) > 0) {
            offset_ += n;
            pending_.append(buf, (size_t)n);
        }
        close(fd);
        size_t start = 0, end;
        bool seen = false;
        while (!seen && (end = pending_.find('\n', start)) != std::string::npos) {
            // The unit ends its lines with CR LF.
            size_t len = end - start;
            if (len > 0 && pending_[end - 1] == '\r')
                --len;
            const std::string line = pending_.substr(start, len);
            for (size_t at = line.find(want); at != std::string::npos; at = line.find(want, at + 1)) {
                const size_t after = at + want.size();
                if (after == line.size() || line[after] == ',')
                    seen = true;
            }
            start = end + 1;
        }
        pending_.erase(0, start);
        return seen;
    }
    // Until the log grows, or a short while (a missed notice costs no more).
    void Wait()
    {
        struct pollfd p = {notify_, POLLIN, 0};
        if (notify_ < 0 || poll(&p, 1, 20) <= 0)
            return;
        char drain[4096];
        while (read(notify_, drain, sizeof drain) > 0) {
        }
    }

private:
    const char* path_;
    off_t offset_ = 0;
    int notify_ = -1;
    std::string pending_;
};

struct Step {
    int index;
    const char* action;
};

} // namespace

int main(int argc, char** argv)
{
    // Every word is checked before the first key goes out, so a typing error
    // sends nothing and needs no running unit to be reported.
    const std::string help = Help();
    tool::Args args(argc, argv, help.c_str(), tool::kFailed);
    const char* log = nullptr;
    double wait_s = 10;
    std::vector<Step> steps;
    bool acted = true; // the last key has its action
    while (args.More()) {
        if (args.Option("--log")) {
            log = args.Text();
        } else if (args.Option("--wait")) {
            wait_s = args.Real(0.001, 3600);
        } else {
            const char* word = args.Peek();
            const int index = IndexOf(word);
            if (index >= 0) {
                steps.push_back({index, "press"});
                acted = false;
            } else if (!acted && IsAction(word)) {
                steps.back().action = word;
                acted = true;
            } else if (word[0] == '-') {
                args.Refuse();
                continue;
            } else {
                args.Fail(acted ? "unknown key %s" : "unknown key or action %s", word);
                continue;
            }
            args.Text();
        }
    }
    args.Need(!steps.empty(), "KEY");
    for (const Step& s : steps)
        if (strcmp(s.action, "tap") == 0 && log == nullptr)
            args.Fail("tap needs --log FILE");
    if (args.Stop())
        return args.Status();
    // A log that is no regular file (a FIFO would keep a tap waiting for a writer past --wait) is
    // refused before a key goes out.
    if (log != nullptr && !tool::ReadableFile("sendkey", log))
        return 1;
    std::string path = P_HOST_DevicePath("/dev/input/event6");
    // Non-blocking: fails at once when no unit is reading the keypad.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "sendkey: cannot open %s: %s\n", path.c_str(), strerror(errno));
        return 1;
    }
    for (const Step& s : steps) {
        bool ok;
        if (strcmp(s.action, "down") == 0)
            ok = Send(fd, s.index, 1);
        else if (strcmp(s.action, "up") == 0)
            ok = Send(fd, s.index, 0);
        else if (strcmp(s.action, "tap") == 0) {
            LogTail tail(log);
            const long long deadline = NowMs() + (long long)(wait_s * 1000);
            ok = Send(fd, s.index, 1);
            bool seen = false;
            while (ok && !(seen = tail.Seen(LogName(s.index))) && NowMs() < deadline)
                tail.Wait();
            // Let go even when the unit never saw it: no key is left held.
            ok = Send(fd, s.index, 0) && ok;
            if (ok && !seen) {
                fprintf(stderr, "sendkey: %s never logged key %s down\n", log, LogName(s.index).c_str());
                close(fd);
                return 3;
            }
        } else
            ok = Send(fd, s.index, 1) && (usleep(100000) == 0) && Send(fd, s.index, 0);
        if (!ok) {
            fprintf(stderr, "sendkey: write failed: %s\n", strerror(errno));
            close(fd);
            return 1;
        }
    }
    close(fd);
    return 0;
}
