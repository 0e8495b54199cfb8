// An accessory simulator for firmware downloads on a pseudo-terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accsim.h"
#include "tool_args.h"

namespace {

const char kHelp[] = R"help(usage: accsim IMAGE_OUT [--refuse SEQUENCE:COUNT]

An accessory simulator on a pseudo-terminal: prints the terminal's path,
answers firmware-download frames written to it, and when the last block has
arrived writes the image it received to IMAGE_OUT and ends.

  --refuse SEQUENCE:COUNT  answer block SEQUENCE (0 to 32767) with an exception
                           COUNT times (0 to 1000) before taking it

Exit status: 0 the image received and written; 1 no terminal, the line closed
before the last block, or IMAGE_OUT not written; 2 usage.
)help";

// Set by main before Serve runs and read only by Finished, because the callback receives nothing
// but the Simulator.
const char* s_out;

// Runs as Serve's onFinished callback. It writes the image through OutFile, commits it and ends
// the process with 0, or with 1 if the file cannot be opened or committed. Serve therefore never
// returns to main after a complete download.
void Finished(accsim::Simulator& sim)
{
    tool::OutFile out("accsim", s_out);
    if (out.File() == nullptr)
        exit(1);
    fwrite(sim.image.data(), 1, sim.image.size(), out.File());
    if (!out.Commit())
        exit(1);
    printf("image %zu bytes, header word %08X, mode %u\n", sim.image.size(), (unsigned)sim.headerWord,
           (unsigned)sim.mode);
    exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    accsim::Simulator sim;
    s_out = nullptr;
    while (args.More()) {
        if (args.Option("--refuse")) {
            const char* v = args.Text();
            char end = 0;
            // sscanf gives 2 only when both numbers parse and nothing follows them. A trailing
            // character fills `end` and makes the count 3, so "5:2x" is refused.
            if (std::sscanf(v, "%d:%d%c", &sim.refuseSequence, &sim.refuseCount, &end) != 2 ||
                sim.refuseSequence < 0 || sim.refuseSequence > 32767 || sim.refuseCount < 0 || sim.refuseCount > 1000)
                args.Bad(v, "SEQUENCE:COUNT");
        } else if (!s_out) {
            s_out = args.Operand("IMAGE_OUT");
        } else {
            args.Refuse();
        }
    }
    args.Need(s_out, "IMAGE_OUT");
    if (args.Stop())
        return args.Status();
    // Said now rather than after a whole download.
    if (!tool::Writable("accsim", s_out))
        return 1;
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    // grantpt and unlockpt must both succeed before the far side's path can be opened.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("accsim: pseudo-terminal");
        return 1;
    }
    accsim::Raw(master);
    // The far side stays open here too, so the line does not close between users.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    accsim::Raw(slave);
    // ptsname gives the path of the far side, which is the path that users open.
    printf("%s\n", ptsname(master));
    fflush(stdout);
    std::atomic<bool> stop{false};
    // `stop` is never raised here, so Serve returns only when the line closes.
    accsim::Serve(master, sim, stop, Finished);
    close(slave);
    // Reaching this line means the line closed before Finished could end the process.
    return 1;
}
