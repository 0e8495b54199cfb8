#include "kernel/l_utils.h"

#include <stdlib.h>
#include <string>

const char* L_UTILS_cpGetPathnamePtr(void)
{
    // Read once: the root must not change under running tasks.
    static const std::string root = [] {
        const char* env = getenv("TARROW_CWD");
        std::string r = (env != nullptr && env[0] != '\0') ? env : "/usr/tarrow";
        while (r.size() > 1 && r.back() == '/')
            r.pop_back();
        return r;
    }();
    return root.c_str();
}
