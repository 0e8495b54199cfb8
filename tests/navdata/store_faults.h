// Faults of the store's flash for tests: files a write cannot replace for a
// while, a write failing at a chosen step, the group slots a link into a
// group writes, and the store's own notes as it gives them.
#pragma once
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/h_database.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_records.h"

namespace navfaults {

// Paths the device refuses the store's erase to remove (each and all under
// it), for an erase that cannot end yet: the erase removes a folder in a
// file's place. The store fixture hands RemoveFault to the store.
inline std::vector<std::string>& Unremovable()
{
    static std::vector<std::string> paths;
    return paths;
}
inline int RemoveFault(const char* pPath)
{
    const std::string p = pPath;
    const auto& u = Unremovable();
    return std::any_of(u.begin(), u.end(), [&](const std::string& x) { return p == x || p.rfind(x + "/", 0) == 0; })
               ? EIO
               : 0;
}
inline void Removable(const std::string& path)
{
    auto& u = Unremovable();
    u.erase(std::remove(u.begin(), u.end(), path), u.end());
}

// Store files held for a while: a folder (holding one) stands in each file's
// place, so that neither a write, which renames over the file, nor a
// removal (the erase's too, which the device refuses) gets through. Lift() takes the folders away and puts back what
// each file held (the store never saw it go), unless it was blocked to stay
// gone; the end of the holder's life lifts too.
class BlockedFiles {
public:
    BlockedFiles() = default;
    BlockedFiles(const BlockedFiles&) = delete;
    BlockedFiles& operator=(const BlockedFiles&) = delete;
    ~BlockedFiles() { Lift(); }

    void Block(const std::string& path, bool putBack = true)
    {
        struct stat st;
        const bool kept = putBack && stat(path.c_str(), &st) == 0;
        std::vector<char> bytes;
        if (kept) {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        unlink(path.c_str());
        m_held.push_back({path, {kept, bytes}});
        Unremovable().push_back(path);
        ASSERT_EQ(0, mkdir(path.c_str(), 0777)) << path;
        ASSERT_EQ(0, mkdir((path + "/stuck").c_str(), 0777)) << path;
    }
    void Lift()
    {
        for (const auto& [path, was] : m_held) {
            Removable(path);
            rmdir((path + "/stuck").c_str());
            EXPECT_EQ(0, rmdir(path.c_str())) << path;
            if (was.first) {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(was.second.data(), (std::streamsize)was.second.size());
            }
        }
        m_held.clear();
    }

private:
    std::vector<std::pair<std::string, std::pair<bool, std::vector<char>>>> m_held;
};

// The store's record writes into one folder, counted while this lives: the
// n-th fails as the device would (EIO), every other goes ahead. A folder in
// a file's place fails only the first write of that file; this reaches any
// step of a change that writes the same file twice.
class FailingWrite {
public:
    FailingWrite(const std::string& folder, int nth)
    {
        State() = {folder + "/", nth, 0};
        tnavnvram::g_pfnWriteFault = Fault;
    }
    FailingWrite(const FailingWrite&) = delete;
    FailingWrite& operator=(const FailingWrite&) = delete;
    ~FailingWrite() { tnavnvram::g_pfnWriteFault = NULL; }
    // The writes into the folder so far, the failed one included.
    static int Tried() { return State().seen; }

private:
    struct Count {
        std::string prefix;
        int nth = 0;
        int seen = 0;
    };
    static Count& State()
    {
        static Count c;
        return c;
    }
    static int Fault(const char* pPath)
    {
        Count& c = State();
        if (std::string(pPath).rfind(c.prefix, 0) != 0)
            return 0;
        return ++c.seen == c.nth ? EIO : 0;
    }
};

// A full flash while this lives: every write of the store (its records
// and its lists) fails as the device would (ENOSPC); removals go ahead.
class FullFlash {
public:
    FullFlash() { tnavnvram::g_pfnWriteFault = [](const char*) { return ENOSPC; }; }
    FullFlash(const FullFlash&) = delete;
    FullFlash& operator=(const FullFlash&) = delete;
    ~FullFlash() { tnavnvram::g_pfnWriteFault = NULL; }
};

// The slots a link into a group may write: its header and every body of its
// chain (the root's not-shared part included).
inline std::vector<U32> GroupSlots(U16 group)
{
    std::vector<U32> out;
    const GROUP_SLOT* g = T_NAV_pGetGroupSlot(group);
    if (g == nullptr || g->header.u8Status != WPT_STATUS_GROUP_HEADER)
        return out;
    out.push_back(NAV_u32GroupSlot(group));
    for (U16 b = g->header.u16FirstBodyIndex; NAV_bIsGroupId(b);) {
        const U32 s = NAV_u32GroupSlot(b);
        const GROUP_SLOT* body = T_NAV_pGetGroupSlot(b);
        if (std::find(out.begin(), out.end(), s) != out.end() || body == nullptr ||
            body->body.u8Status != WPT_STATUS_GROUP_BODY)
            break;
        out.push_back(s);
        b = body->body.u16NextIndex;
    }
    return out;
}

// A dictionary item beside the store ("CLWC", "CLRT"): whether it is
// there, and its value.
inline std::pair<bool, U32> StoreItem(FOURCHARID k)
{
    U32 v = 0;
    const bool there = H_DATABASE_bFetchU32(k, &v, NULL, NULL) != FALSE;
    return {there, there ? v : 0};
}

// The store's own notes go to pfn while this lives (by default into Said()).
class StoreNotesTo {
public:
    explicit StoreNotesTo(void (*pfn)(const char*) = Record) : m_kept(*T_NAV_pGetServices())
    {
        Said().clear();
        T_NAV_SERVICES svc = m_kept;
        svc.pfnSetNavUIRawNote = pfn;
        T_NAV_vSetServices(&svc);
    }
    StoreNotesTo(const StoreNotesTo&) = delete;
    StoreNotesTo& operator=(const StoreNotesTo&) = delete;
    ~StoreNotesTo() { T_NAV_vSetServices(&m_kept); }

    static std::vector<std::string>& Said()
    {
        static std::vector<std::string> said;
        return said;
    }
    static void Record(const char* text) { Said().push_back(text); }

private:
    const T_NAV_SERVICES m_kept;
};

} // namespace navfaults
