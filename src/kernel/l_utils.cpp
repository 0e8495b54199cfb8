#include "kernel/l_utils.h"

#include <stdlib.h>
#include <string>

namespace {

std::string ReadRoot()
{
    const char* env = getenv("TARROW_CWD");
    std::string r = (env != nullptr && env[0] != '\0') ? env : "/usr/tarrow";
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

// Read once: the root must not change under running tasks.
std::string& Root()
{
    static std::string root = ReadRoot();
    return root;
}

} // namespace

const char* L_UTILS_cpGetPathnamePtr(void)
{
    return Root().c_str();
}

void L_UTILS_vRereadPathnameInChild(void)
{
    Root() = ReadRoot();
}
