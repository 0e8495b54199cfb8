// Writes key events to the keypad device of a running unit (under
// $TARROW_DEVROOT): sendkey KEY [down|up|press]...
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/p_host.h"
#include "platform/dd_keyboard.h"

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

void Usage()
{
    fprintf(stderr, "usage: sendkey KEY [down|up|press] ...\nkeys:");
    for (const char* n : kNames)
        fprintf(stderr, " %s", n);
    fprintf(stderr, "\n");
}

bool IsAction(const char* word)
{
    return strcmp(word, "down") == 0 || strcmp(word, "up") == 0 || strcmp(word, "press") == 0;
}

struct Step {
    int index;
    const char* action;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        Usage();
        return 1;
    }
    // Every word is checked before the first key goes out, so a typing error
    // sends nothing and needs no running unit to be reported.
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        const int index = IndexOf(argv[i]);
        if (index < 0) {
            fprintf(stderr, "sendkey: unknown key %s\n", argv[i]);
            Usage();
            return 1;
        }
        const char* action = "press";
        if (i + 1 < argc && IndexOf(argv[i + 1]) < 0) {
            if (!IsAction(argv[i + 1])) {
                fprintf(stderr, "sendkey: unknown key or action %s\n", argv[i + 1]);
                Usage();
                return 1;
            }
            action = argv[++i];
        }
        steps.push_back({index, action});
    }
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
        else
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
