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

std::string SourceFile(const char* pcFile)
{
    std::string file = pcFile;
    if (!file.empty() && file[0] == '/')
        return file;
    const size_t at = file.find("tests/");
    return at == std::string::npos ? file : std::string(TARROW_SOURCE_ROOT "/") + file.substr(at);
}
}
