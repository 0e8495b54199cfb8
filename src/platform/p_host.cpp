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
    while (!r.empty() && r.back() == '/')
        r.pop_back();
    return r;
}

std::string P_HOST_DevicePath(const std::string& realPath)
{
    std::string root = P_HOST_DeviceRoot();
    if (root.empty())
        return realPath;
    if (!realPath.empty() && realPath.front() != '/')
        return root + "/" + realPath;
    return root + realPath;
}

bool P_HOST_bWaitReadable(int fd, int wakeFd)
{
    for (;;) {
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) >= 0)
            return (fds[1].revents & POLLIN) == 0;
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
    int err = errno;
    close(fd);
    if (rc != 0)
        return what + path + " is no frame buffer (" + strerror(err) + ")";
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
    if (!S_ISCHR(st.st_mode))
        return std::string("no keypad: ") + path + " is no input device";
    return std::string();
}

} // namespace

std::string P_HOST_LackingBoardDevices(const char* pcFrameBuffer, const char* pcKeypad)
{
    std::string lack = FrameBufferLack(pcFrameBuffer);
    const std::string keypad = KeypadLack(pcKeypad);
    if (!keypad.empty())
        lack += (lack.empty() ? "" : "; ") + keypad;
    return lack;
}

std::string P_HOST_LackingStandIns(void)
{
    if (P_HOST_DeviceRoot().empty())
        return P_HOST_LackingBoardDevices("/dev/fb0", "/dev/input/event6");
    const char* cwd = getenv("TARROW_CWD");
    if (cwd == nullptr || cwd[0] == '\0')
        return "no application folder: TARROW_DEVROOT is set but TARROW_CWD is not (it would be this "
               "machine's /usr/tarrow)";
    return std::string();
}
