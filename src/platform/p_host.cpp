/*
 * Resolves board device paths against the root named by TARROW_DEVROOT. Before start-up opens
 * anything, it checks that the devices the unit needs exist and are of the right kind. Each check
 * returns either an empty string or one phrase per lacking device, and the phrases are joined with
 * "; ". A poll-based wait lets reader threads be woken to end.
 */
#include "platform/p_host.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string P_HOST_DeviceRoot(void)
{
    const char* root = getenv("TARROW_DEVROOT");
    if (root == nullptr)
        return std::string();
    std::string r(root);
    // Trailing slashes are stripped, so a root of "/r/" with "/dev/fb0" gives "/r/dev/fb0". A root
    // made only of slashes becomes empty and counts as unset.
    while (!r.empty() && r.back() == '/')
        r.pop_back();
    return r;
}

std::string P_HOST_DevicePath(const std::string& realPath)
{
    std::string root = P_HOST_DeviceRoot();
    if (root.empty())
        return realPath;
    // A relative path gets a slash inserted: "/r" with "dev/x" gives "/r/dev/x". An empty path
    // gives the root itself.
    if (!realPath.empty() && realPath.front() != '/')
        return root + "/" + realPath;
    return root + realPath;
}

bool P_HOST_bWaitReadable(int fd, int wakeFd)
{
    for (;;) {
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // True whenever wakeFd shows no POLLIN, so a hang-up or error on fd alone also returns
        // true. When both are ready, the result is false.
        if (poll(fds, 2, -1) >= 0)
            return (fds[1].revents & POLLIN) == 0;
        // An interrupted wait is restarted with freshly built descriptors.
        if (errno != EINTR)
            return false;
    }
}

namespace {

// The board's panel: 800 x 480 pixels of 16 bits.
constexpr unsigned kBoardWidth = 800, kBoardHeight = 480, kBoardDepth = 16;

std::string FrameBufferLack(const char* path)
{
    const std::string what = "no frame buffer of " + std::to_string(kBoardWidth) + "x" +
                             std::to_string(kBoardHeight) + " at " + std::to_string(kBoardDepth) + " bits: ";
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return what + path + ": " + strerror(errno);
    struct fb_var_screeninfo v;
    memset(&v, 0, sizeof v);
    int rc = ioctl(fd, FBIOGET_VSCREENINFO, &v);
    // errno is saved before close can change it.
    int err = errno;
    close(fd);
    if (rc != 0)
        return what + path + " is no frame buffer (" + strerror(err) + ")";
    // Any mismatch reports the actual mode, e.g. "/dev/fb0 is 1024x768 at 32 bits".
    if (v.xres != kBoardWidth || v.yres != kBoardHeight || v.bits_per_pixel != kBoardDepth) {
        char mode[64];
        snprintf(mode, sizeof mode, "%ux%u at %u bits", v.xres, v.yres, v.bits_per_pixel);
        return what + path + " is " + mode;
    }
    return std::string();
}

std::string KeypadLack(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return std::string("no keypad: ") + path + ": " + strerror(errno);
    // Existing is not enough: only a character device passes.
    if (!S_ISCHR(st.st_mode))
        return std::string("no keypad: ") + path + " is no input device";
    return std::string();
}

// The stand-in frame buffer is a plain file, made by the unit in its folder
// when missing.
std::string FrameBufferFileLack(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? std::string() : "no frame buffer: " + path + " is no plain file";
    const int err = errno;
    const std::string folder = path.substr(0, path.rfind('/'));
    // A missing file is accepted only when its folder exists, since the unit makes the file there.
    if (err == ENOENT && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::string();
    return "no frame buffer: " + path + ": " + strerror(err);
}

// The stand-in keypad is a FIFO that sendkey writes to, or an input device.
std::string KeypadStandInLack(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "no keypad: " + path + ": " + strerror(errno);
    // Either a FIFO or a character device passes.
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))
        return "no keypad: " + path + " is no FIFO";
    return std::string();
}

std::string Joined(std::string a, const std::string& b)
{
    // The separator goes only between two non-empty phrases: "a" and "" give "a", "" and "b" give
    // "b", and "a" and "b" give "a; b".
    if (!b.empty())
        a += (a.empty() ? "" : "; ") + b;
    return a;
}

} // namespace

std::string P_HOST_LackingBoardDevices(const char* pcFrameBuffer, const char* pcKeypad)
{
    return Joined(FrameBufferLack(pcFrameBuffer), KeypadLack(pcKeypad));
}

std::string P_HOST_LackingStandInDevices(const std::string& frameBuffer, const std::string& keypad)
{
    return Joined(FrameBufferFileLack(frameBuffer), KeypadStandInLack(keypad));
}

std::string P_HOST_LackingStandIns(void)
{
    if (P_HOST_DeviceRoot().empty())
        return P_HOST_LackingBoardDevices("/dev/fb0", "/dev/input/event6");
    std::string lack =
        P_HOST_LackingStandInDevices(P_HOST_DevicePath("/dev/fb0"), P_HOST_DevicePath("/dev/input/event6"));
    const char* cwd = getenv("TARROW_CWD");
    // Under a root, an unset or empty TARROW_CWD adds its own phrase after any device phrases.
    if (cwd == nullptr || cwd[0] == '\0')
        lack = Joined(lack, "no application folder: TARROW_DEVROOT is set but TARROW_CWD is not (it would be "
                            "this machine's /usr/tarrow)");
    return lack;
}
