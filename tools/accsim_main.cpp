// An accessory simulator on a pseudo-terminal: prints the terminal's path,
// answers firmware-download frames written to it, and when the last block has
// arrived writes the image it received and ends.
//
//     accsim <image out> [--refuse SEQUENCE:COUNT]
//
// --refuse answers block SEQUENCE with an exception COUNT times before taking it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accsim.h"

namespace {

const char* s_out;

void Finished(accsim::Simulator& sim)
{
    FILE* f = fopen(s_out, "wb");
    if (!f || fwrite(sim.image.data(), 1, sim.image.size(), f) != sim.image.size()) {
        fprintf(stderr, "accsim: cannot write %s\n", s_out);
        exit(1);
    }
    fclose(f);
    printf("image %zu bytes, header word %08X, mode %u\n", sim.image.size(), (unsigned)sim.headerWord,
           (unsigned)sim.mode);
    exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: accsim <image out> [--refuse SEQUENCE:COUNT]\n");
        return 2;
    }
    s_out = argv[1];
    accsim::Simulator sim;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--refuse") == 0 && i + 1 < argc &&
            sscanf(argv[++i], "%d:%d", &sim.refuseSequence, &sim.refuseCount) == 2)
            continue;
        fprintf(stderr, "accsim: bad argument %s\n", argv[i]);
        return 2;
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("accsim: pseudo-terminal");
        return 1;
    }
    accsim::Raw(master);
    // The far side stays open here too, so the line does not close between users.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    accsim::Raw(slave);
    printf("%s\n", ptsname(master));
    fflush(stdout);
    std::atomic<bool> stop{false};
    accsim::Serve(master, sim, stop, Finished);
    close(slave);
    return 1;
}
