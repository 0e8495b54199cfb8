#include "t_support.h"

#include <filesystem>
#include <stdlib.h>

namespace tsupport {
std::string MakeTempDir(const std::string& tag)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / ("tarrow-" + tag + "-XXXXXX")).string();
    char* p = mkdtemp(tmpl.data());
    return p ? std::string(p) : std::string();
}

void RemoveTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string SourceDir(const char* file)
{
    std::string path = file;
    if (!path.empty() && path[0] != '/')
        path = std::string(TARROW_BUILD_DIR) + "/" + path;
    return path.substr(0, path.find_last_of('/'));
}
}
