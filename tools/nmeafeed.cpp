// Simulated GPS receiver: a boat on a straight course, one burst of
// sentences a second, to stdout or to a pseudo-terminal linked at a path
// (e.g. the internal receiver's device under TARROW_DEVROOT).
//   nmeafeed [--pty-link PATH] [--seconds N] [--talker GN] [--fast]
//            [--script speeds|borders|headings|fixloss] [--lat D] [--lon D]
//            [--speed KN] [--course DEG] [--rate N]
// --rate N sends N seconds of the boat's way each second of the clock (a
// time-lapse: the track of minutes in seconds); --fast sends without pause.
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

int main(int argc, char** argv)
{
    std::string link;
    long seconds = 0;
    bool fast = false;
    long rate = 1;
    std::string script;
    nmeafeed::Style style;
    nmeafeed::Boat boat;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--pty-link" && more)
            link = argv[++i];
        else if (a == "--seconds" && more)
            seconds = strtol(argv[++i], nullptr, 10);
        else if (a == "--talker" && more)
            style.talker = argv[++i];
        else if (a == "--fast")
            fast = true;
        else if (a == "--script" && more)
            script = argv[++i];
        else if (a == "--lat" && more)
            boat.lat = strtod(argv[++i], nullptr);
        else if (a == "--lon" && more)
            boat.lon = strtod(argv[++i], nullptr);
        else if (a == "--speed" && more)
            boat.speedKn = strtod(argv[++i], nullptr);
        else if (a == "--course" && more)
            boat.courseDeg = strtod(argv[++i], nullptr);
        else if (a == "--rate" && more && (rate = strtol(argv[i + 1], nullptr, 10)) >= 1 && rate <= 100)
            i++;
        else {
            fprintf(stderr, "usage: nmeafeed [--pty-link PATH] [--seconds N] [--talker GP|GN|GL] [--fast]"
                            " [--script speeds|borders|headings|fixloss] [--lat D] [--lon D]"
                            " [--speed KN] [--course DEG] [--rate 1-100]\n");
            return 1;
        }
    }
    int fd = STDOUT_FILENO;
    if (!link.empty()) {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
            perror("pty");
            return 1;
        }
        struct termios t;
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        unlink(link.c_str());
        if (symlink(ptsname(fd), link.c_str()) != 0) {
            perror(link.c_str());
            return 1;
        }
    }
    boat.utc = (long)time(nullptr);
    std::vector<std::string> scripted;
    if (!script.empty()) {
        scripted = nmeafeed::RunScript(nmeafeed::Script(script), boat, style);
        if (scripted.empty()) {
            fprintf(stderr, "nmeafeed: no script %s\n", script.c_str());
            return 1;
        }
        seconds = (long)scripted.size();
    }
    for (long n = 0; seconds <= 0 || n < seconds; n++) {
        const std::string burst = scripted.empty() ? nmeafeed::Second(boat, style) : scripted[(size_t)n];
        size_t done = 0;
        while (done < burst.size()) {
            const ssize_t w = write(fd, burst.data() + done, burst.size() - done);
            if (w <= 0)
                break;
            done += (size_t)w;
        }
        if (!link.empty()) {
            // Whatever the unit sends back is read and dropped.
            char sink[256];
            const int fl = fcntl(fd, F_GETFL);
            fcntl(fd, F_SETFL, fl | O_NONBLOCK);
            while (read(fd, sink, sizeof sink) > 0) {
            }
            fcntl(fd, F_SETFL, fl);
        }
        if (!fast)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / rate));
    }
    if (!link.empty())
        unlink(link.c_str());
    return 0;
}
