// The board's sensors in a host device tree, for a running unit, following a script of times.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "sensorfeed_values.h"
#include "tool_args.h"

namespace {

const char kHelp[] = R"help(usage: TARROW_DEVROOT=DIR sensorfeed [--once] [--step MS] SCRIPT

The board's sensors in a host device tree, for a running unit: supply voltage,
water temperature and the paddle wheel's pulses follow the script SCRIPT, one
line per time, "SECONDS VOLTS CELSIUS PULSES_PER_SECOND" ('#' starts a
comment). Each line's values hold from its time until the next line's; after
the last line they hold until the program is stopped. The files are written
every step under $TARROW_DEVROOT/dev; the pulse count grows by the pulses of the
time passed.

  --once     write the first line's values and end
  --step MS  the step in milliseconds (1 to 60000; default 200)

Exit status: 0 stopped (or --once written); 1 SCRIPT unreadable or refused
(the line named), or the files cannot be written; 2 usage (also without
TARROW_DEVROOT).
)help";

// One script line: from second t until the next line's time, the supply is `volts`, the water is
// `celsius`, and the paddle wheel turns at `pulses` pulses per second.
struct Line {
    double t, volts, celsius, pulses;
};

// Set by the signal handler and read only after a write, so a stopped run still leaves the latest
// step's values in the files.
volatile sig_atomic_t s_stop = 0;
void Stop(int) { s_stop = 1; }

// Monotonic seconds, so a change to the wall clock cannot move the script; only differences from
// the start are used.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

bool ReadScript(const char* path, std::vector<Line>* out)
{
    FILE* f = fopen(path, "r");
    if (f == nullptr) {
        fprintf(stderr, "sensorfeed: cannot read %s: %s\n", path, strerror(errno));
        return false;
    }
    char buf[256];
    int n = 0;
    while (fgets(buf, sizeof buf, f) != nullptr) {
        n++;
        if (char* hash = strchr(buf, '#'))
            *hash = '\0';
        Line l;
        char extra;
        // The trailing %c catches a fifth word, so a line with extra words gives 5 and is refused.
        // A blank or comment-only line gives EOF. A line whose first word is not a number gives 0.
        // Both of these are skipped without counting as a line.
        const int got = sscanf(buf, "%lf %lf %lf %lf %c", &l.t, &l.volts, &l.celsius, &l.pulses, &extra);
        if (got == EOF || got == 0)
            continue;
        // Equal times are accepted; the later line wins, because the step's search advances while
        // the next time is at or below t.
        if (got != 4 || l.pulses < 0 || (!out->empty() && l.t < out->back().t)) {
            fprintf(stderr, "sensorfeed: %s:%d: want SECONDS VOLTS CELSIUS PULSES, times in order\n", path, n);
            fclose(f);
            return false;
        }
        out->push_back(l);
    }
    fclose(f);
    if (out->empty())
        fprintf(stderr, "sensorfeed: %s has no line\n", path);
    return !out->empty();
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    bool once = false;
    int stepMs = 200;
    const char* script = nullptr;
    while (args.More()) {
        if (args.Option("--once"))
            once = true;
        else if (args.Option("--step"))
            stepMs = (int)args.Int(1, 60000);
        else if (!script)
            script = args.Operand("SCRIPT");
        else
            args.Refuse();
    }
    args.Need(script, "SCRIPT");
    const char* root = getenv("TARROW_DEVROOT");
    if (root == nullptr || *root == 0)
        args.Fail("TARROW_DEVROOT is not set");
    if (args.Stop())
        return args.Status();
    std::vector<Line> lines;
    if (!tool::ReadableFile("sensorfeed", script) || !ReadScript(script, &lines))
        return 1;
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    const double start = Now();
    double last = 0, count = 0;
    for (;;) {
        // With --once the time is 0, so the last line timed at or before 0 is written, or the
        // first line if none is.
        const double t = once ? 0 : Now() - start;
        size_t k = 0;
        // The search restarts at the first line on every step. After the last time, k stays on the
        // last line, so its values hold.
        while (k + 1 < lines.size() && lines[k + 1].t <= t)
            k++;
        // The pulse count integrates the rate over the time since the last step. At 12 pulses/s
        // and a 200 ms step it grows by 2.4, and the fraction is kept in the double.
        count += lines[k].pulses * (t - last);
        last = t;
        // Going through uint64_t makes the count wrap modulo 2^32 instead of converting a
        // too-large double straight to 32 bits.
        const sensorfeed::Inputs in = {lines[k].volts, lines[k].celsius, (uint32_t)(uint64_t)count};
        if (!sensorfeed::Write(root, in)) {
            fprintf(stderr, "sensorfeed: cannot write the inputs under %s/dev\n", root);
            return 1;
        }
        if (once || s_stop)
            return 0;
        // Milliseconds are split for nanosleep: 1500 gives {1, 500000000}. A signal cuts the sleep
        // short, and the next pass writes once more and returns 0.
        struct timespec pause = {stepMs / 1000, (long)(stepMs % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
}
