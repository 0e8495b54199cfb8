// Root passes permission checks by its capabilities: while a
// WithoutPermissionOverride lives, its thread works without them
// (capabilities are per thread), so a read-only folder binds root too.
#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tsupport {

class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        if (syscall(SYS_capget, &head, saved) != 0)
            return;
        __user_cap_data_struct less[2] = {saved[0], saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            less[cap / 32].effective &= ~(1u << (cap % 32));
        ok = syscall(SYS_capset, &head, less) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (ok)
            syscall(SYS_capset, &head, saved);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    bool ok = false;

private:
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
};

} // namespace tsupport
