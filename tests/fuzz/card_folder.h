// A folder of card files from one fuzz input: repeated records of
// [name index byte][length U16 LE][bytes], the name taken from the target's
// own list (the index wraps). A later record of a name replaces the earlier
// one. tools/fuzzpack.py packs a folder the card writers made into this form.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fuzzcard {

// A fresh temporary folder, made once per process and removed when it exits
// (empty when it cannot be made).
inline const std::string& Root(const char* tag)
{
    // Never destroyed: the exit handler runs after static destructors.
    static std::string* root = new std::string;
    static pid_t owner;
    if (root->empty()) {
        std::string tmpl = std::string("/tmp/tarrow-") + tag + "-XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr) {
            *root = tmpl;
            owner = getpid();
            // A forked child that exits leaves its parent's folder alone.
            atexit([] {
                std::error_code ec;
                if (getpid() == owner)
                    std::filesystem::remove_all(*root, ec);
            });
        }
    }
    return *root;
}

// Empties folder and writes the input's files into it.
inline void Write(const std::string& folder, const char* const* names, size_t count, const uint8_t* data, size_t size)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    size_t at = 0;
    while (at + 3 <= size) {
        const char* name = names[data[at] % count];
        size_t len = data[at + 1] | (data[at + 2] << 8);
        at += 3;
        if (len > size - at)
            len = size - at;
        const std::filesystem::path path = folder + "/" + name;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fwrite(data + at, 1, len, f);
            fclose(f);
        }
        at += len;
    }
}

} // namespace fuzzcard
