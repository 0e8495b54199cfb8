// Chart files for the chart tests: a device root in a temporary folder with
// the two card mount points and the application root, and files of known
// bytes written into it.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "chart/u_chart_catalog.h"
#include "support/t_support.h"

namespace chart_test {

// The byte at file address a of a pattern file: differs between neighbours
// and between blocks, so a byte taken from the wrong place shows.
inline uint8_t PatternByte(uint32_t a) { return (uint8_t)(a * 7u + (a >> 14) * 13u + 1u); }

inline void MakeDirs(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    MakeDirs(path.substr(0, path.rfind('/')));
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::vector<uint8_t> Pattern(uint32_t size)
{
    std::vector<uint8_t> v(size);
    for (uint32_t a = 0; a < size; a++)
        v[a] = PatternByte(a);
    return v;
}

// A file of size bytes that holds only a 4-byte block number at the start of
// each 16 KiB block (sparse elsewhere).
inline void WriteNumberedBlocks(const std::string& path, uint32_t blocks)
{
    MakeDirs(path.substr(0, path.rfind('/')));
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    for (uint32_t b = 0; b < blocks; b++) {
        fseek(f, (long)b * 16384, SEEK_SET);
        uint8_t le[4] = {(uint8_t)b, (uint8_t)(b >> 8), (uint8_t)(b >> 16), (uint8_t)(b >> 24)};
        fwrite(le, 1, 4, f);
    }
    fseek(f, (long)blocks * 16384 - 1, SEEK_SET);
    fputc(0, f);
    fclose(f);
}

// Grows a file to size bytes with fill after what it holds.
inline void PadFile(const std::string& path, size_t size, char fill)
{
    FILE* f = fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr) << path;
    fseek(f, 0, SEEK_END);
    const long at = ftell(f);
    ASSERT_LE((size_t)at, size) << path;
    const std::vector<char> more(size - (size_t)at, fill);
    if (!more.empty())
        fwrite(more.data(), 1, more.size(), f);
    fclose(f);
}

// TARROW_DEVROOT pointing at a fresh folder for the life of the record.
class DeviceRoot {
public:
    DeviceRoot() : m_root(tsupport::MakeTempDir("chart"))
    {
        const char* old = getenv("TARROW_DEVROOT");
        m_bHadOld = old != nullptr;
        if (m_bHadOld)
            m_old = old;
        setenv("TARROW_DEVROOT", m_root.c_str(), 1);
    }
    ~DeviceRoot()
    {
        if (m_bHadOld)
            setenv("TARROW_DEVROOT", m_old.c_str(), 1);
        else
            unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(m_root);
    }
    const std::string& Root() const { return m_root; }
    // "<root>/mnt/mmc<slot>/" + rel
    std::string Card(int slot, const std::string& rel) const
    {
        return m_root + "/mnt/mmc" + std::to_string(slot) + "/" + rel;
    }

private:
    std::string m_root;
    std::string m_old;
    bool m_bHadOld = false;
};

// The lake-chart catalogue as a start finds it, for a test that built one
// from its cards: no slot offered, nothing listed.
inline void EmptyCatalogue()
{
    BOOLEAN b[4];
    U_CHART_GENERIC_vSetupChartSelect(0, 0, &b[0], &b[1], &b[2], &b[3]);
}

} // namespace chart_test
