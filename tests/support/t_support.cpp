#include "t_support.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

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

int ScaledMs(int ms)
{
    static const double scale = [] {
        const char* text = getenv("TARROW_TEST_TIME_SCALE");
        const double f = text != nullptr ? strtod(text, nullptr) : 1.0;
        return f >= 1.0 ? f : 1.0;
    }();
    return (int)(ms * scale);
}

bool WaitUntil(const std::function<bool()>& pred, int limitMs, int pollMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(limitMs));
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return pred();
}
}
