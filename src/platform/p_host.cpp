#include "platform/p_host.h"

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
