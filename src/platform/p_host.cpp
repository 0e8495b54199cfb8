#include "platform/p_host.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>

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
