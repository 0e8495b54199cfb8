// Simulated GPS receiver: a boat on a straight course, one burst of sentences a second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "nmeafeed_streams.h"
#include "tool_args.h"

namespace {

const char kHelp[] = R"help(usage: nmeafeed [--pty-link PATH] [--seconds N] [--talker GP|GN|GL] [--fast]
                [--script speeds|borders|headings|fixloss] [--lat D] [--lon D]
                [--speed KN] [--course DEG] [--rate N]

A simulated GPS receiver: a boat on a straight course, one burst of NMEA
sentences a second, to stdout or to a pseudo-terminal linked at a path (e.g.
the internal receiver's device under TARROW_DEVROOT).

  --pty-link PATH   a pseudo-terminal, linked at PATH (replacing what is there)
  --seconds N       stop after N seconds of sentences (0, the default, runs on)
  --talker T        the talker: GP (the default), GN or GL
  --fast            send without pause
  --script S        a scripted run instead of the straight course: speeds,
                    borders, headings or fixloss
  --lat D, --lon D  the start in degrees (-90 to 90, -180 to 180)
  --speed KN        the speed in knots (0 to 100)
  --course DEG      the course in degrees true (0 to 360)
  --rate N          N seconds of the boat's way each second of the clock (1 to
                    100; a time-lapse: the track of minutes in seconds)

Exit status: 0 the seconds asked for were sent; 1 no pseudo-terminal, or PATH
cannot be linked; 2 usage.
)help";

} // namespace

int main(int argc, char** argv)
{
    std::string link;
    long seconds = 0;
    bool fast = false;
    long rate = 1;
    std::string script;
    nmeafeed::Style style;
    nmeafeed::Boat boat;
    tool::Args args(argc, argv, kHelp);
    // Both lists end in nullptr. The index that Choice returns is used to pick the stored name.
    static const char* const talkers[] = {"GP", "GN", "GL", nullptr};
    static const char* const scripts[] = {"speeds", "borders", "headings", "fixloss", nullptr};
    while (args.More()) {
        if (args.Option("--pty-link"))
            link = args.Text();
        else if (args.Option("--seconds"))
            seconds = (long)args.Int(0, 100000000);
        else if (args.Option("--talker"))
            style.talker = talkers[args.Choice(talkers)];
        else if (args.Option("--fast"))
            fast = true;
        else if (args.Option("--script"))
            script = scripts[args.Choice(scripts)];
        else if (args.Option("--lat"))
            boat.lat = args.Real(-90, 90);
        else if (args.Option("--lon"))
            boat.lon = args.Real(-180, 180);
        else if (args.Option("--speed"))
            boat.speedKn = args.Real(0, 100);
        else if (args.Option("--course"))
            boat.courseDeg = args.Real(0, 360);
        else if (args.Option("--rate"))
            rate = (long)args.Int(1, 100);
        else
            args.Refuse();
    }
    if (args.Stop())
        return args.Status();
    // Without --pty-link the bursts go to stdout.
    int fd = STDOUT_FILENO;
    if (!link.empty()) {
        // O_NOCTTY stops the pseudo-terminal from becoming this process's controlling terminal.
        // grantpt and unlockpt must succeed before the other side can be opened.
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
            perror("nmeafeed: pty");
            return 1;
        }
        struct termios t;
        tcgetattr(fd, &t);
        // Raw mode, so the terminal layer neither alters the CR LF endings nor echoes bytes back.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        // Whatever is at PATH is removed first, because symlink fails on a name that already
        // exists. The link points at the device that ptsname names.
        unlink(link.c_str());
        if (symlink(ptsname(fd), link.c_str()) != 0) {
            perror(("nmeafeed: " + link).c_str());
            return 1;
        }
    }
    // Clock time replaces Boat's default, so the sentences carry the current UTC.
    boat.utc = (long)time(nullptr);
    std::vector<std::string> scripted;
    if (!script.empty()) {
        scripted = nmeafeed::RunScript(nmeafeed::Script(script), boat, style);
        if (scripted.empty()) {
            fprintf(stderr, "nmeafeed: no script %s\n", script.c_str());
            return 1;
        }
        // A script sets the run length to its burst count, overriding --seconds. For example,
        // speeds gives 25.
        seconds = (long)scripted.size();
    }
    // With seconds at 0 the loop never ends on its own.
    for (long n = 0; seconds <= 0 || n < seconds; n++) {
        const std::string burst = scripted.empty() ? nmeafeed::Second(boat, style) : scripted[(size_t)n];
        size_t done = 0;
        while (done < burst.size()) {
            // A partial write is continued from where it stopped. A zero or failed write drops the
            // rest of this burst.
            const ssize_t w = write(fd, burst.data() + done, burst.size() - done);
            if (w <= 0)
                break;
            done += (size_t)w;
        }
        if (!link.empty()) {
            // Whatever the unit sends back is read and dropped.
            char sink[256];
            // Non-blocking only while draining, so the read loop stops once nothing is waiting.
            // The saved flags are restored afterwards, so writes block again.
            const int fl = fcntl(fd, F_GETFL);
            fcntl(fd, F_SETFL, fl | O_NONBLOCK);
            while (read(fd, sink, sizeof sink) > 0) {
            }
            fcntl(fd, F_SETFL, fl);
        }
        if (!fast)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / rate));
    }
    // The link is removed when the requested seconds have all been sent.
    if (!link.empty())
        unlink(link.c_str());
    return 0;
}
