// The chart-select catalogue: scan of the lake-chart cards, merge of the
// second card, whole-card records, closest lake, and the readers.
#include "chart/u_chart_catalog.h"

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chart/u_sfs.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "kernel/l_log.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace {

// Builds an in-memory catalogue of the chart layers found on the cards in slots 0 and 1, and
// answers index-based queries on it. U_CHART_GENERIC_vSetupChartSelect scans the first card with
// Builder::Pass and then merges the second card into the lakes already seen;
// U_CHART_GENERIC_vAddCard copies the current catalogue and appends whole-card records to the
// copy. Builds run one at a time under g_build, and each finished Catalogue is swapped in as an
// immutable shared snapshot under g_lock. Readers take a snapshot through Current(), so they never
// see a half-built catalogue. Cache ids come from g_ids, which a full setup resets and vAddCard
// continues.
constexpr const char* kLayerFolder = "shoalbk";
// FirstLine is given kPartialLine - 1, so at most 255 characters of a partial.txt become the
// partial layer id.
constexpr size_t kPartialLine = 256;
constexpr size_t kMinfoCode = 16;
// Mean Earth radius that DistanceM's haversine result is scaled by.
constexpr double kEarthRadiusM = 6371000.0;
constexpr double kPi = 3.14159265358979323846;

// A layer folder that holds partial.txt: the id is that file's first line and the path is the
// logical shoalbk folder with a trailing slash. Put cuts both to 63 characters.
typedef struct IncompleteLayerItemTag {
    char cLayerId[64];
    char cPath[64];
} INCOMPLETE_LAYERITEM;

// A second-card layer whose lake and layer code are already catalogued: id and path are those of
// the existing record, and the version is the second card's.
typedef struct DuplicateLayerItemTag {
    char cLayerId[64];
    char cPath[64];
    char cVersion[64];
} DUPLICATE_LAYERITEM;

// bIsLoaded gates most readers: while it is FALSE they report zero or null even if rec holds
// entries. rec stays in group order, and Reprioritize orders the records of a group by priority.
struct Catalogue {
    BOOLEAN bIsLoaded = FALSE;
    U32 u32NumGroups = 0;
    std::vector<LAYERITEM> rec;
    std::vector<INCOMPLETE_LAYERITEM> partial;
    std::vector<DUPLICATE_LAYERITEM> dup;
};
using Snapshot = std::shared_ptr<const Catalogue>;

// The catalogue in force and the one before it (texts handed out from it
// stay valid one build longer). g_build keeps builds one at a time.
std::mutex g_lock;
// Taken for a whole build so that two builds never interleave. g_lock guards only the pointer
// swap, so readers never wait for a card scan.
std::mutex g_build;
// Starts as an empty, unloaded catalogue, so Current() never returns null.
Snapshot g_current = std::make_shared<Catalogue>();
// Keeps the previous snapshot alive after a Publish.
Snapshot g_retired;

// The cache-id counters run on from a scan through the whole-card records.
struct CacheIds {
    // letter holds the next two-letter suffix for each slot. issued counts the ids handed out per
    // slot, and Room checks it against U_CHART_CATALOG_MAX_PER_SLOT.
    char letter[2][2] = {{'A', 'A'}, {'A', 'A'}};
    U32 issued[2] = {0, 0};
} g_ids;

// Copies the shared pointer under the lock. The caller's copy keeps that catalogue alive for as
// long as it is held, whatever is published meanwhile.
Snapshot Current()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_current;
}

// The outgoing catalogue moves to g_retired; the one retired before it is freed once its last
// holder lets go.
void Publish(std::shared_ptr<Catalogue> c)
{
    std::lock_guard<std::mutex> l(g_lock);
    g_retired = g_current;
    g_current = std::move(c);
}

// The field size comes from the array type. snprintf truncates to N - 1 bytes and always
// terminates the field.
template <size_t N> void Put(char (&field)[N], const std::string& text) { snprintf(field, N, "%s", text.c_str()); }

// At most n - 1 bytes of src, terminated.
void Cut(char* dst, size_t n, const char* src)
{
    // strnlen stops at n - 1, so src need not be terminated within n bytes. For example, Cut(dst,
    // 8, "ABCDEFGHIJ") stores "ABCDEFG".
    const size_t len = strnlen(src, n - 1);
    memcpy(dst, src, len);
    dst[len] = '\0';
}

// Every cache id a slot can issue, so the pointers handed out never go stale.
const char* InternCacheId(const char* id)
{
    // Holds 2 × 26 × 26 three-character ids, built once. For example, "1AC" maps to
    // table[1][0][2].
    static char table[2][26][26][4];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int s = 0; s < 2; ++s)
            for (int a = 0; a < 26; ++a)
                for (int b = 0; b < 26; ++b)
                    snprintf(table[s][a][b], 4, "%c%c%c", '0' + s, 'A' + a, 'A' + b);
    });
    // Anything other than a slot digit 0 or 1 followed by two capitals gives null. Otherwise the
    // result is static storage, not the cCacheID inside a snapshot.
    if (id == nullptr || (id[0] != '0' && id[0] != '1') || id[1] < 'A' || id[1] > 'Z' || id[2] < 'A' || id[2] > 'Z')
        return nullptr;
    return table[id[0] - '0'][id[1] - 'A'][id[2] - 'A'];
}

// ---- folders (a card is FAT: names match whatever their case)

struct Entry {
    std::string name;
    bool bDir;
};

// Entries of a folder without "." and "..", in name order when asked.
bool List(const std::string& hostDir, std::vector<Entry>* out, bool bSorted)
{
    // Cleared before the open is tried, so a false result always comes with an empty list.
    out->clear();
    // Listed where it lies: a link, on the way or in the folder, is neither
    // a file nor a folder of it.
    DIR* d = U_FILE_pdOpenDirInPlace(hostDir.c_str());
    if (d == nullptr)
        return false;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        // The kind is judged relative to the open folder, and links and unknown kinds are dropped.
        const U_FILE_KIND kind = U_FILE_eKindIn(d, e->d_name, nullptr);
        if (kind == U_FILE_KIND_LINK || kind == U_FILE_KIND_NONE)
            continue;
        out->push_back({e->d_name, kind == U_FILE_KIND_FOLDER});
    }
    closedir(d);
    // The comparison is byte-wise, so capitalised names sort before lower-case ones; Pass and the
    // lake sub-folders rely on this order.
    if (bSorted)
        std::sort(out->begin(), out->end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

// Returns the first entry of the requested kind whose name matches without regard to case. The
// pointer points into list and is valid only while list is unchanged.
const Entry* Find(const std::vector<Entry>& list, const char* name, bool bDir)
{
    for (const Entry& e : list)
        if (e.bDir == bDir && strcasecmp(e.name.c_str(), name) == 0)
            return &e;
    return nullptr;
}

// The "shoalbk" folder of a logical folder, by its real name; empty when none.
std::string LayerFolderOf(const std::string& logical)
{
    std::vector<Entry> list;
    // The folder is listed through its host path, but the result is built from the logical path
    // and the card's real spelling. For example, "/mnt/mmc0/Lake" holding "SHOALBK" gives
    // "/mnt/mmc0/Lake/SHOALBK".
    if (!List(P_HOST_DevicePath(logical), &list, false))
        return std::string();
    const Entry* e = Find(list, kLayerFolder, true);
    return e != nullptr ? logical + "/" + e->name : std::string();
}

// A record's "%s/shoalbk": its path ends in "/" already.
bool RecordFolderExists(const LAYERITEM& r)
{
    // Trailing slashes are trimmed down to one character, so "/mnt/mmc0/Lake/" becomes
    // "/mnt/mmc0/Lake". Each call lists the folder on the card again, so a removed card makes
    // readers fail here.
    std::string p = r.cPath;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return !LayerFolderOf(p).empty();
}

// Plain ASCII ranges, independent of locale; used to vet the prefix that goes into file names.
bool IsAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// ---- one build

class Builder {
public:
    // The Builder owns the catalogue being built until Take hands it to Publish. It always works
    // on a fresh or copied Catalogue, never on a published one.
    explicit Builder(std::shared_ptr<Catalogue> c) : m_c(std::move(c)) {}
    Catalogue& C() { return *m_c; }
    std::shared_ptr<Catalogue> Take() { return std::move(m_c); }

    // bCS is set for a slot that produced a record or a readable minfo file. bGmq is set when the
    // slot root has "lakes" and U_SFS_bIsGillmapCard agrees. u32Group counts the lake groups
    // during a pass.
    BOOLEAN bCS[2] = {FALSE, FALSE};
    BOOLEAN bGmq[2] = {FALSE, FALSE};
    U32 u32Group = 0;

    // Room for one more record of a slot; logs once when the catalogue or the
    // slot is full.
    bool Room(U32 slot)
    {
        // The whole-catalogue cap is checked before the slot cap, and each cap logs at most once
        // per Builder.
        if (C().rec.size() >= U_CHART_CATALOG_MAX_RECORDS) {
            if (!m_bFullLogged)
                log_me("[%d]%s: catalogue full at %u records, no more added", __LINE__, __func__,
                       (unsigned)U_CHART_CATALOG_MAX_RECORDS);
            m_bFullLogged = true;
            return false;
        }
        // Counted by ids issued, so the records of Pass and of AddCard share the same limit.
        if (g_ids.issued[slot] >= U_CHART_CATALOG_MAX_PER_SLOT) {
            if (!m_bSlotFullLogged[slot])
                log_me("[%d]%s: slot %u has %u records, no more catalogued", __LINE__, __func__, (unsigned)slot,
                       (unsigned)U_CHART_CATALOG_MAX_PER_SLOT);
            m_bSlotFullLogged[slot] = true;
            return false;
        }
        return true;
    }

    // The id is the slot digit followed by two letters. For example, slot 1 at 'A','Z' gives "1AZ"
    // and leaves 'B','A' for the next id, "1BA". The letters stop advancing once the first letter
    // reaches 'Z'.
    void SetCacheId(LAYERITEM& r, U32 slot)
    {
        char (&l)[2] = g_ids.letter[slot];
        snprintf(r.cCacheID, sizeof r.cCacheID, "%u%c%c", (unsigned)slot, l[0], l[1]);
        // issued grows on every call, including after the letters have stopped advancing.
        ++g_ids.issued[slot];
        if (l[0] < 'Z') {
            if (l[1] < 'Z') {
                ++l[1];
            } else {
                l[1] = 'A';
                ++l[0];
            }
        }
    }

    // Records are dropped with a log once U_CHART_CATALOG_MAX_PARTIAL is reached. The logged
    // number is the index of the new entry.
    void AddPartial(const std::string& id, const std::string& path)
    {
        if (C().partial.size() >= U_CHART_CATALOG_MAX_PARTIAL) {
            log_me("[%d]%s: partial list full, %s left out", __LINE__, __func__, path.c_str());
            return;
        }
        INCOMPLETE_LAYERITEM p;
        memset(&p, 0, sizeof p);
        Put(p.cLayerId, id);
        Put(p.cPath, path);
        C().partial.push_back(p);
        log_me("[%d]%s: %d cPath %s", __LINE__, __func__, (int)C().partial.size() - 1, p.cPath);
    }

    // Keeps the id and path of the record already catalogued, together with the version found on
    // the second card.
    void AddDuplicate(const LAYERITEM& of, const char* version)
    {
        if (C().dup.size() >= U_CHART_CATALOG_MAX_DUPLICATE) {
            log_me("[%d]%s: duplicate list full, %s left out", __LINE__, __func__, of.cLayerId);
            return;
        }
        DUPLICATE_LAYERITEM d;
        memset(&d, 0, sizeof d);
        Put(d.cLayerId, of.cLayerId);
        Put(d.cPath, of.cPath);
        Put(d.cVersion, version);
        C().dup.push_back(d);
    }

    // One insertion-sort step: the record at last moves back past contiguous predecessors of the
    // same group with a strictly higher priority. Equal priorities keep their arrival order, and
    // the step stops at a group boundary. For example, a group with priorities [1, 5] and a new 3
    // becomes [1, 3, 5].
    void Reprioritize(U32 last)
    {
        std::vector<LAYERITEM>& r = C().rec;
        const LAYERITEM moving = r[last];
        U32 i = last;
        while (i > 0 && r[i - 1].u32Grouping == moving.u32Grouping && r[i - 1].s32Priority > moving.s32Priority) {
            r[i] = r[i - 1];
            --i;
        }
        r[i] = moving;
    }

    // First record of group g; record 0 when none carries it.
    U32 FirstOfGroup(U32 g) const
    {
        const std::vector<LAYERITEM>& r = m_c->rec;
        for (U32 i = 0; i < r.size(); ++i)
            if (r[i].u32Grouping == g)
                return i;
        return 0;
    }

    // For each group, its first record's lake name and group lake id are compared with the
    // layer's. On a match, the search looks for the layer code between that record and the record
    // just before the next group's first one. A code found there is a duplicate: it is noted in
    // the dup list and its index is returned with bNewLayer FALSE. If the code is not found, the
    // end-of-group insert position is returned with bNewLake FALSE. If no lake matches, the result
    // is -1 and both flags stay TRUE.
    S32 FindExistingLayerIndex(const char* lake, const char* code, const char* gid, const char* version,
                               BOOLEAN* bNewLake, BOOLEAN* bNewLayer, S32* grouping)
    {
        *grouping = -1;
        *bNewLake = TRUE;
        *bNewLayer = TRUE;
        const std::vector<LAYERITEM>& r = C().rec;
        // The lakes so far, the first card's and those the second added.
        const U32 groups = C().bIsLoaded ? u32Group : 0;
        for (U32 g = 0; g <= groups && !r.empty(); ++g) {
            const U32 first = FirstOfGroup(g);
            if (strcmp(r[first].cLakeName, lake) != 0 || strcmp(r[first].cGroupLakeId, gid) != 0)
                continue;
            *bNewLake = FALSE;
            *grouping = (S32)r[first].u32Grouping;
            bool hasLast = true;
            U32 last = (U32)r.size() - 1;
            // The range ends just before the first record of group g + 1. When that group starts
            // at record 0 or is absent, hasLast turns false and the lake's first index is
            // returned.
            if (C().bIsLoaded && g + 1 < groups) {
                bool found = false;
                for (U32 i = 0; i < r.size(); ++i)
                    if (r[i].u32Grouping == g + 1) {
                        found = true;
                        hasLast = i > 0;
                        last = i > 0 ? i - 1 : 0;
                        break;
                    }
                if (!found)
                    hasLast = false;
            }
            if (hasLast)
                for (U32 k = first; k <= last; ++k)
                    if (strcmp(r[k].cLayerType, code) == 0) {
                        *bNewLayer = FALSE;
                        AddDuplicate(r[k], version);
                        return (S32)k;
                    }
            log_me("[%d]%s: *bNewLake = %d, add new lake %s %s", __LINE__, __func__, (int)*bNewLake, lake, gid);
            // For example, if the lake's group spans records 4..6 and the next group starts at 7,
            // a new code for that lake returns 7, where RecordMerge inserts it.
            return hasLast ? (S32)(last + 1) : (S32)first;
        }
        log_me("[%d]%s: *bNewLake = %d, add new lake %s %s", __LINE__, __func__, (int)*bNewLake, lake, gid);
        return -1;
    }

    void Pass(U32 slot, bool bMerge, bool bSingle);
    void AddCard(SH_MAP_CARD_TYPE eCard, U32 slot);

private:
    bool Layer(U32 slot, const std::string& folder, bool bOwn, bool bMerge);
    // The record of a layer folder from its metadata, with its path and cache id;
    // false when it is left out (path too long, no room, unreadable).
    bool ReadRecord(U32 slot, const std::string& folder, const std::string& meta, LAYERITEM* pr);
    bool RecordPlain(U32 slot, const std::string& folder, const std::string& meta, bool bOwn);
    bool RecordMerge(U32 slot, const std::string& folder, const std::string& meta, const std::string& minfo, bool bOwn);

    std::shared_ptr<Catalogue> m_c;
    bool m_bFullLogged = false;
    bool m_bSlotFullLogged[2] = {false, false};
    // Set through U_CHART_GENERIC_bReadMetaData and reset by Pass for each top folder; together
    // with m_bLastNewLake it decides whether Pass advances u32Group.
    BOOLEAN m_bValidLake = FALSE;
    // Whether the last merged layer started a new lake; set by RecordMerge even when it then drops
    // the layer.
    bool m_bLastNewLake = false;
};

// Reading stops at the first CR or LF, at max characters, or at end of file. The result is empty
// when the file does not open or starts with a line end.
std::string FirstLine(const std::string& hostFile, size_t max)
{
    std::string line;
    FILE* f = U_FILE_pfReadInPlace(hostFile.c_str(), U_CHART_GENERIC_TEXT_MAX);
    if (f == nullptr)
        return line;
    int c;
    while (line.size() < max && (c = fgetc(f)) != EOF && c != '\n' && c != '\r')
        line.push_back((char)c);
    fclose(f);
    return line;
}

// Lines 1 and 3 of a layer information file: lake name and the layer code
// without its line end. FALSE when it does not open.
bool ReadMinfo(const std::string& hostFile, char (&lake)[64], char (&code)[kMinfoCode])
{
    FILE* f = U_FILE_pfReadInPlace(hostFile.c_str(), U_CHART_GENERIC_TEXT_MAX);
    if (f == nullptr)
        return false;
    // Zeroed first, so a short file or a failed parse leaves empty strings rather than old data.
    memset(lake, 0, sizeof lake);
    memset(code, 0, sizeof code);
    char line[256];
    for (int n = 1; n <= 3 && fgets(line, sizeof line, f) != nullptr; ++n) {
        // For a line longer than the buffer, the rest is consumed so that the next fgets starts on
        // the following line.
        const bool whole = strchr(line, '\n') != nullptr;
        if (!whole) {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
        }
        if (n == 1) {
            char county[32], state[32];
            sscanf(line, "%63[^,],%31[^,],%31s", lake, county, state);
        } else if (n == 3) {
            Cut(code, sizeof code, line);
            // The line end goes; a code of one character stays whole.
            size_t len = strlen(code);
            while (len > 0 && (code[len - 1] == '\n' || code[len - 1] == '\r'))
                code[--len] = '\0';
        }
    }
    fclose(f);
    return true;
}

// Flow: locate the shoalbk folder. A partial.txt makes it a partial entry and never a record.
// setup.bin supplies a two-character prefix, and "<prefix>mdata.bin" must exist.
// "<prefix>minfo.txt" is optional for a plain pass but required when merging. Returns whether a
// record was added.
bool Builder::Layer(U32 slot, const std::string& folder, bool bOwn, bool bMerge)
{
    std::vector<Entry> files;
    const std::string sbLogical = LayerFolderOf(folder);
    if (sbLogical.empty() || !List(P_HOST_DevicePath(sbLogical), &files, false))
        return false;
    const std::string sbHost = P_HOST_DevicePath(sbLogical);
    if (const Entry* p = Find(files, "partial.txt", false)) {
        const std::string id = FirstLine(sbHost + "/" + p->name, kPartialLine - 1);
        if (!id.empty())
            AddPartial(id, sbLogical + "/");
        // Returns false even when the id is empty, so a folder holding partial.txt never yields a
        // record.
        return false;
    }
    const Entry* setup = Find(files, "setup.bin", false);
    const char* prefix = setup != nullptr ? U_CHART_GENERIC_pGetPrefix((sbHost + "/" + setup->name).c_str()) : nullptr;
    // The prefix comes off the card and ends up in file names.
    if (prefix == nullptr || !IsAlnum(prefix[0]) || !IsAlnum(prefix[1]))
        return false;
    char name[16];
    // "XXmdata.bin" is 11 characters plus the terminator, which fits the 16-byte buffer.
    snprintf(name, sizeof name, "%c%cmdata.bin", prefix[0], prefix[1]);
    const Entry* meta = Find(files, name, false);
    if (meta == nullptr)
        return false;
    snprintf(name, sizeof name, "%c%cminfo.txt", prefix[0], prefix[1]);
    const Entry* minfo = Find(files, name, false);
    const std::string metaHost = sbHost + "/" + meta->name;
    if (bMerge)
        return RecordMerge(slot, folder, metaHost, minfo != nullptr ? sbHost + "/" + minfo->name : std::string(), bOwn);
    return RecordPlain(slot, folder, metaHost, bOwn);
}

bool Builder::ReadRecord(U32 slot, const std::string& folder, const std::string& meta, LAYERITEM* pr)
{
    // The folder plus "/" plus the terminator must fit cPath; a path that would be cut is skipped
    // instead.
    if (folder.size() + 1 >= sizeof(LAYERITEM::cPath)) {
        log_me("[%d]%s: path too long, %s left out", __LINE__, __func__, folder.c_str());
        return false;
    }
    // Room is checked before any metadata is read, so a full catalogue costs no file reads.
    if (!Room(slot))
        return false;
    LAYERITEM& r = *pr;
    memset(&r, 0, sizeof r);
    r.eCardType = CHARTSELECT;
    if (!U_CHART_GENERIC_bReadMetaData(meta.c_str(), &r, &m_bValidLake, TRUE, nullptr, nullptr))
        return false;
    // When the metadata has no descriptor, one is looked up from the layer type.
    if (r.cLayerDescriptor[0] == '\0')
        Put(r.cLayerDescriptor, U_CHART_GENERIC_pcFindLayerDescriptor(r.cLayerType));
    Put(r.cPath, folder + "/");
    // The id is issued only after a successful read, so failed layers consume no cache ids.
    SetCacheId(r, slot);
    return true;
}

bool Builder::RecordPlain(U32 slot, const std::string& folder, const std::string& meta, bool bOwn)
{
    LAYERITEM r;
    if (!ReadRecord(slot, folder, meta, &r))
        return false;
    // Every layer of a plain pass joins the current lake group.
    r.u32Grouping = u32Group;
    bCS[slot] = TRUE;
    const U32 n = (U32)C().rec.size();
    C().rec.push_back(r);
    // The lake's own shoalbk layer stays where it was appended; layers from sub-folders are sorted
    // into their group by priority.
    if (!bOwn && n != 0)
        Reprioritize(n);
    return true;
}

bool Builder::RecordMerge(U32 slot, const std::string& folder, const std::string& meta, const std::string& minfo,
                          bool bOwn)
{
    char lake[64] = {}, code[kMinfoCode] = {};
    // The minfo file is read before the metadata, so a readable minfo marks the slot as
    // chart-select even if the layer is dropped later.
    const bool bInfo = !minfo.empty() && ReadMinfo(minfo, lake, code);
    if (bInfo)
        bCS[slot] = TRUE;
    char gid[20] = {}, version[64] = {};
    BOOLEAN dummy = FALSE;
    // This read collects only the group lake id and version for the duplicate check; no record is
    // filled, no room is used and no id is issued.
    if (!U_CHART_GENERIC_bReadMetaData(meta.c_str(), nullptr, &dummy, FALSE, gid, version) || !bInfo)
        return false;
    BOOLEAN bNewLake = TRUE, bNewLayer = TRUE;
    S32 grouping = -1;
    const S32 k = FindExistingLayerIndex(lake, code, gid, version, &bNewLake, &bNewLayer, &grouping);
    m_bLastNewLake = bNewLake == TRUE;
    if (bOwn)
        log_me("[%d]%s: bNewLake = %d, layer type %s", __LINE__, __func__, (int)bNewLake, code);
    // A duplicate is already listed by FindExistingLayerIndex, so nothing is added here.
    if (k >= 0 && !bNewLayer) {
        if (!bOwn)
            log_me("[%d]%s: found dupe at index %d, lake is %s, layer %s", __LINE__, __func__, (int)k, lake, code);
        return false;
    }
    LAYERITEM r;
    // Read before anything moves: a layer that does not read leaves the catalogue as it was.
    if (!ReadRecord(slot, folder, meta, &r))
        return false;
    std::vector<LAYERITEM>& recs = C().rec;
    const U32 n = (U32)recs.size();
    if (!bNewLake) {
        log_me("[%d]%s: new layer %s for lake %s, entry number %d", __LINE__, __func__, code, lake, (int)k);
        r.u32Grouping = (U32)grouping;
        // k is clamped to n, so the insert position always lies within the vector.
        const U32 at = std::min((U32)k, n);
        recs.insert(recs.begin() + at, r);
        if (bOwn)
            log_me("[%d]%s: record %d: %s %s %s %s %s %s %s %s %d %d %d", __LINE__, __func__, (int)at, r.cLakeName,
                   r.cCountyName, r.cStateName, r.cPath, r.cLayerType, r.cLayerDescriptor, r.cCacheID, r.cLayerId,
                   (int)r.s32Priority, (int)r.u32GroupID, (int)r.u32Grouping);
    } else {
        // A lake not seen before takes u32Group, which Pass advances after the folder when the
        // lake turns out new.
        r.u32Grouping = grouping >= 0 ? (U32)grouping : u32Group;
        recs.push_back(r);
    }
    // Reprioritize runs on index n, the last record after either the insert or the append.
    if (n != 0)
        Reprioritize(n);
    return true;
}

void Builder::Pass(U32 slot, bool bMerge, bool bSingle)
{
    char root[16];
    // The slot number picks the mount root, "/mnt/mmc0" or "/mnt/mmc1"; top-level entries are
    // visited in sorted order.
    snprintf(root, sizeof root, "/mnt/mmc%u", (unsigned)slot);
    std::vector<Entry> top;
    if (!List(P_HOST_DevicePath(root), &top, true))
        return;
    for (const Entry& d : top) {
        // Matched with exact case, unlike other names, and whether file or folder; it is never
        // treated as a lake.
        if (d.name == "lakes") {
            if (U_SFS_bIsGillmapCard(slot)) {
                bGmq[slot] = TRUE;
                if (bSingle)
                    log_me("[%d]%s: slot %u holds fishing-prediction data", __LINE__, __func__, (unsigned)slot);
            }
            continue;
        }
        if (!d.bDir)
            continue;
        // Each top-level folder is one lake: first its own shoalbk folder (bOwn), then every other
        // sub-folder as a further layer of the same lake.
        m_bValidLake = FALSE;
        m_bLastNewLake = false;
        const std::string lake = std::string(root) + "/" + d.name;
        Layer(slot, lake, true, bMerge);
        std::vector<Entry> subs;
        if (List(P_HOST_DevicePath(lake), &subs, true))
            for (const Entry& s : subs)
                if (s.bDir && strcasecmp(s.name.c_str(), kLayerFolder) != 0)
                    Layer(slot, lake + "/" + s.name, false, bMerge);
        // The group counter advances only if the metadata marked the lake valid. When merging, the
        // last layer must also have started a new lake, so a folder whose layers all join lakes of
        // card 0 adds no group.
        if (m_bValidLake && (!bMerge || m_bLastNewLake)) {
            ++u32Group;
            if (bMerge)
                log_me("[%d]%s: lake++", __LINE__, __func__);
        }
    }
}

void LogRecords(const Catalogue& c, const char* fn)
{
    for (size_t i = 0; i < c.rec.size(); ++i) {
        const LAYERITEM& r = c.rec[i];
        log_me("[%d]%s: record %d: %s %s %s %s %s %s %s %s %s %d %d %d", __LINE__, fn, (int)i, r.cLakeName,
               r.cCountyName, r.cStateName, r.cPath, r.cLayerType, r.cLayerDescriptor, r.cCacheID, r.cLayerId,
               r.cVersion, (int)r.s32Priority, (int)r.u32GroupID, (int)r.u32Grouping);
    }
}

// The record stands for a whole card or card folder: the name fills the lake and group ids, and
// the code fills the type, id, version, county and state. Zeroed first so that no stale field
// remains.
void WholeCardRecord(LAYERITEM& r, const char* name, const char* code, const std::string& path, SH_MAP_CARD_TYPE e)
{
    memset(&r, 0, sizeof r);
    Put(r.cLakeName, name);
    Put(r.cGroupLakeId, name);
    Put(r.cPath, path);
    Put(r.cLayerType, code);
    Put(r.cLayerId, code);
    Put(r.cVersion, code);
    Put(r.cCountyName, code);
    Put(r.cStateName, code);
    Put(r.cLayerDescriptor, U_CHART_GENERIC_pcFindLayerDescriptor(code));
    r.eCardType = e;
}

// Works on a copy of the current catalogue. Every record added by one call shares the group number
// u32NumGroups, which is incremented at the end even if no record fit.
void Builder::AddCard(SH_MAP_CARD_TYPE eCard, U32 slot)
{
    const char* pcName = U_CHART_GENERIC_pcChartCardName(slot);
    std::string name = pcName != nullptr ? pcName : "";
    log_me("[%d]%s: card type %d, devicenum %d, records %d, card name %s", __LINE__, __func__, (int)eCard, (int)slot,
           (int)C().rec.size(), name.c_str());
    char root[16];
    snprintf(root, sizeof root, "/mnt/mmc%u/", (unsigned)slot);
    const U32 group = C().u32NumGroups;
    LAYERITEM r;
    if (Room(slot)) {
        // An AERIVO card gets code "AER" with priority 5 and display type 2; any other card gets
        // "2D" with priority 1 and display type 1.
        const bool aer = eCard == AERIVO;
        WholeCardRecord(r, name.c_str(), aer ? "AER" : "2D", root, eCard);
        r.s32Priority = aer ? 5 : 1;
        r.u32GroupDisplayType = aer ? 2 : 1;
        SetCacheId(r, slot);
        r.u32Grouping = group;
        C().rec.push_back(r);
    }
    // A SHOALBOOK_PLUS card adds a second "AER" record for its "aer/" folder, with the card name
    // followed by "+".
    if (eCard == SHOALBOOK_PLUS && Room(slot)) {
        WholeCardRecord(r, (name + "+").c_str(), "AER", std::string(root) + "aer/", SHOALBOOK_PLUS);
        r.s32Priority = 5;
        r.u32GroupDisplayType = 2;
        SetCacheId(r, slot);
        r.u32Grouping = group;
        C().rec.push_back(r);
    }
    if (eCard == BRIMTRACES) {
        std::vector<Entry> list;
        // In the order the file system lists them.
        List(P_HOST_DevicePath(std::string(root)), &list, false);
        // Each folder other than shoalbk that holds a shoalbk folder and fits cPath becomes a
        // record. Its code is the folder name and its priority comes from
        // U_CHART_GENERIC_u32ShorelinePriority, and it is sorted into the group. Room is checked
        // last, so only eligible folders count toward the limits.
        for (const Entry& d : list) {
            if (!d.bDir || strcasecmp(d.name.c_str(), kLayerFolder) == 0)
                continue;
            const std::string folder = std::string(root) + d.name;
            if (LayerFolderOf(folder).empty() || folder.size() + 1 >= sizeof(LAYERITEM::cPath) || !Room(slot))
                continue;
            WholeCardRecord(r, name.c_str(), d.name.c_str(), folder + "/", BRIMTRACES);
            r.u32GroupDisplayType = 1;
            r.s32Priority = (S32)U_CHART_GENERIC_u32ShorelinePriority(d.name.c_str());
            SetCacheId(r, slot);
            r.u32Grouping = group;
            C().rec.push_back(r);
            Reprioritize((U32)C().rec.size() - 1);
        }
    }
    ++C().u32NumGroups;
    // Adding a card to an empty catalogue makes it loaded, so readers start to see it.
    if (!C().rec.empty())
        C().bIsLoaded = TRUE;
    for (size_t i = 0; i < C().rec.size(); ++i) {
        const LAYERITEM& x = C().rec[i];
        log_me("[%d]%s: record %d: %s %s %s %s %s %s %s %s %d %d", __LINE__, __func__, (int)i, x.cLakeName,
               x.cCountyName, x.cStateName, x.cPath, x.cLayerType, x.cLayerDescriptor, x.cCacheID, x.cLayerId,
               (int)x.s32Priority, (int)x.u32Grouping);
    }
}

// The record, when the catalogue is loaded and has it.
const LAYERITEM* Rec(const Snapshot& c, U32 i)
{
    return c->bIsLoaded && i < c->rec.size() ? &c->rec[i] : nullptr;
}

// Haversine distance in metres. min(1.0, h) keeps asin within its domain when rounding pushes h
// just above 1. For example, one degree of latitude gives about 111,195 m.
double DistanceM(const POSITION& a, const POSITION& b)
{
    const double k = kPi / 180.0;
    const double dlat = (b.lat - a.lat) * k, dlon = (b.lon - a.lon) * k;
    const double h = sin(dlat / 2) * sin(dlat / 2) + cos(a.lat * k) * cos(b.lat * k) * sin(dlon / 2) * sin(dlon / 2);
    return 2 * kEarthRadiusM * asin(sqrt(std::min(1.0, h)));
}

} // namespace

void U_CHART_GENERIC_vSetupChartSelect(U32 u32Device0, U32 u32Device1, BOOLEAN* bCS0, BOOLEAN* bCS1, BOOLEAN* bGmq0,
                                       BOOLEAN* bGmq1)
{
    std::lock_guard<std::mutex> build(g_build);
    // The id counters reset, so a full setup issues ids from "0AA" and "1AA" again.
    g_ids = CacheIds();
    Builder b(std::make_shared<Catalogue>());
    Catalogue& c = b.C();
    bool bSecondOnly = u32Device1 != 0 && u32Device0 == 0;
    // With both cards present, card 0 is scanned plainly first. If it yields records, the
    // catalogue is marked loaded before card 1 is merged, so FindExistingLayerIndex searches card
    // 0's lakes. If card 0 yields nothing, card 1 is scanned alone.
    if (u32Device0 != 0 && u32Device1 != 0) {
        b.Pass(0, false, false);
        if (!c.rec.empty()) {
            c.bIsLoaded = TRUE;
            b.Pass(1, true, false);
            log_me("[%d]%s: number of entries = %d, number of lakes = %d", __LINE__, __func__, (int)c.rec.size(),
                   (int)b.u32Group);
            c.u32NumGroups = b.u32Group;
        } else {
            bSecondOnly = true;
        }
    }
    // A single card is scanned without merging: slot 0 when only device 0 is set, and slot 1 when
    // only device 1 is set or card 0 was empty. With both devices 0, an empty catalogue is
    // published.
    if (!c.bIsLoaded && (bSecondOnly || (u32Device0 != 0 && u32Device1 == 0))) {
        const U32 slot = bSecondOnly ? 1 : 0;
        b.Pass(slot, false, true);
        log_me("[%d]%s: number of entries = %d, number of lakes = %d", __LINE__, __func__, (int)c.rec.size(),
               (int)b.u32Group);
        c.u32NumGroups = b.u32Group;
        if (!c.rec.empty())
            c.bIsLoaded = TRUE;
    }
    LogRecords(c, __func__);
    for (size_t i = 0; i < c.partial.size(); ++i)
        log_me("[%d]%s: %d %s %s", __LINE__, __func__, (int)i, c.partial[i].cPath, c.partial[i].cLayerId);
    *bCS0 = b.bCS[0];
    *bCS1 = b.bCS[1];
    *bGmq0 = b.bGmq[0];
    *bGmq1 = b.bGmq[1];
    // Published even when empty, replacing whatever catalogue was in force.
    Publish(b.Take());
}

void U_CHART_GENERIC_vAddCard(SH_MAP_CARD_TYPE eCard, U32 u32DeviceNum)
{
    // Only slots 0 and 1 exist; other device numbers are ignored.
    if (u32DeviceNum > 1)
        return;
    std::lock_guard<std::mutex> build(g_build);
    // Readers keep the old catalogue until Publish. g_ids is not reset, so ids continue from the
    // last build.
    Builder b(std::make_shared<Catalogue>(*Current()));
    b.AddCard(eCard, u32DeviceNum);
    Publish(b.Take());
}

// ---- readers

U32 U_CHART_GENERIC_u32NumOfRecords(void)
{
    const Snapshot c = Current();
    // Returns 0 while the catalogue is not loaded, even if records exist.
    return c->bIsLoaded ? (U32)c->rec.size() : 0;
}

U32 U_CHART_GENERIC_u32GetChartSelectGroups(void)
{
    const Snapshot c = Current();
    return c->bIsLoaded ? c->u32NumGroups : 0;
}

U32 U_CHART_GENERIC_u32NumberLayers(U32 u32Grouping)
{
    const Snapshot c = Current();
    if (!c->bIsLoaded)
        return 0;
    return (U32)std::count_if(c->rec.begin(), c->rec.end(),
                              [&](const LAYERITEM& r) { return r.u32Grouping == u32Grouping; });
}

// Fills at most u32AllocatedLayers nodes with the group's records in catalogue order. Lake name,
// layer type and descriptor are cut to 31, 7 and 63 characters before conversion to wide text.
// Returns TRUE even when no node is filled.
BOOLEAN U_CHART_GENERIC_vGetChartSelectLayers(LAYERINFONODE* pLayerInfo, U32 u32Grouping, U32 u32AllocatedLayers)
{
    const Snapshot c = Current();
    if (!c->bIsLoaded || pLayerInfo == nullptr)
        return FALSE;
    U32 n = 0;
    for (U32 i = 0; i < c->rec.size() && n < u32AllocatedLayers; ++i) {
        const LAYERITEM& r = c->rec[i];
        if (r.u32Grouping != u32Grouping)
            continue;
        LAYERINFONODE& node = pLayerInfo[n++];
        memset(&node, 0, sizeof node);
        node.u32Index = i;
        node.s32GroupIndex = (S32)r.u32Grouping;
        char cut[64];
        Cut(cut, 32, r.cLakeName);
        U_WSTRING_vAscii2Unicode(node.cLakeName, cut, sizeof node.cLakeName - 2, FALSE);
        Cut(cut, 8, r.cLayerType);
        U_WSTRING_vAscii2Unicode(node.cLayerName, cut, sizeof node.cLayerName - 2, FALSE);
        Cut(cut, 64, r.cLayerDescriptor);
        U_WSTRING_vAscii2Unicode(node.cLayerDescriptor, cut, sizeof node.cLayerDescriptor - 2, FALSE);
    }
    return TRUE;
}

const char* U_CHART_GENERIC_pGetChartSelectLakeName(U32 u32Grouping)
{
    const Snapshot c = Current();
    if (!c->bIsLoaded)
        return nullptr;
    // Searched from the end, so the name comes from the group's last record.
    for (size_t i = c->rec.size(); i-- > 0;)
        if (c->rec[i].u32Grouping == u32Grouping)
            return c->rec[i].cLakeName;
    return nullptr;
}

// Returns the first record's id; the loaded check sits inside the loop, so an unloaded catalogue
// always gives null.
const char* U_CHART_GENERIC_pGetGroupLakeID(U32 u32Grouping)
{
    const Snapshot c = Current();
    for (const LAYERITEM& r : c->rec)
        if (c->bIsLoaded && r.u32Grouping == u32Grouping)
            return r.cGroupLakeId;
    return nullptr;
}

U32 U_CHART_GENERIC_u32GetGroupingFromIndex(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    // 0 on a miss cannot be told apart from group 0.
    return r != nullptr ? r->u32Grouping : 0;
}

U32 U_CHART_GENERIC_u32GetGroupDisplayIDFromIndex(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    return r != nullptr ? r->u32GroupDisplayType : 1;
}

SH_MAP_CARD_TYPE U_CHART_GENERIC_eGetCardTypeFromIndex(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    return r != nullptr ? r->eCardType : UNKNOWN;
}

const char* U_CHART_GENERIC_pGetLayerID(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    return r != nullptr ? r->cLayerType : nullptr;
}

const char* U_CHART_GENERIC_pGetChartCacheID(U32 u32Index)
{
    // Indices of 2^31 and above are rejected before the lookup.
    if ((S32)u32Index < 0)
        return nullptr;
    const LAYERITEM* r = Rec(Current(), u32Index);
    if (r == nullptr || !RecordFolderExists(*r))
        return nullptr;
    log_me("[%d]%s: pCacheID %s", __LINE__, __func__, r->cCacheID);
    // The interned pointer is static storage, so it outlives every snapshot, unlike the other
    // returned texts.
    return InternCacheId(r->cCacheID);
}

const char* U_CHART_GENERIC_pGetLayerPath(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    // Unlike U_CHART_GENERIC_pGetChartPath below, this checks on the card that the record's
    // shoalbk folder still exists.
    return r != nullptr && RecordFolderExists(*r) ? r->cPath : nullptr;
}

const char* U_CHART_GENERIC_pGetChartPath(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    return r != nullptr ? r->cPath : nullptr;
}

const char* U_CHART_GENERIC_pGetProductLayerID(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    // Only chart-select layer records whose folder still exists give a product id; whole-card
    // records give null.
    return r != nullptr && r->eCardType == CHARTSELECT && RecordFolderExists(*r) ? r->cLayerId : nullptr;
}

const char* U_CHART_GENERIC_pGetProductLayerVersion(U32 u32Index)
{
    const LAYERITEM* r = Rec(Current(), u32Index);
    return r != nullptr && r->eCardType == CHARTSELECT && RecordFolderExists(*r) ? r->cVersion : nullptr;
}

BOOLEAN U_CHART_GENERIC_bChartValid(S32 s32Index)
{
    if (s32Index < 0)
        return FALSE;
    const LAYERITEM* r = Rec(Current(), (U32)s32Index);
    return r != nullptr && RecordFolderExists(*r) ? TRUE : FALSE;
}

U32 U_CHART_GENERIC_u32FirstLayerOfType(SH_MAP_CARD_TYPE eType)
{
    const Snapshot c = Current();
    // Returns 0 both when record 0 matches and when nothing matches.
    for (U32 i = 0; c->bIsLoaded && i < c->rec.size(); ++i)
        if (c->rec[i].eCardType == eType)
            return i;
    return 0;
}

U32 U_CHART_GENERIC_u32FirstLayerOfGroup(U32 u32Grouping)
{
    const Snapshot c = Current();
    for (U32 i = 0; c->bIsLoaded && i < c->rec.size(); ++i)
        if (c->rec[i].u32Grouping == u32Grouping)
            return i;
    return 0;
}

U32 U_CHART_GENERIC_u32IndexFromCacheID(const char* pCacheID)
{
    const Snapshot c = Current();
    // Ignores bIsLoaded; a miss returns rec.size(), one past the last index.
    for (U32 i = 0; pCacheID != nullptr && i < c->rec.size(); ++i)
        if (strcmp(c->rec[i].cCacheID, pCacheID) == 0)
            return i;
    return (U32)c->rec.size();
}

S32 U_CHART_GENERIC_s32GetIndexFromProductLayerID(const char* pProductID)
{
    const Snapshot c = Current();
    for (U32 i = 0; pProductID != nullptr && i < c->rec.size(); ++i)
        if (strcmp(c->rec[i].cLayerId, pProductID) == 0)
            return (S32)i;
    return (S32)c->rec.size();
}

// Neither the partial count nor the duplicate count below depends on bIsLoaded.
U32 U_CHART_GENERIC_u32NumOfPartialRecords(void) { return (U32)Current()->partial.size(); }
U32 U_CHART_GENERIC_u32NumOfDuplicateRecords(void) { return (U32)Current()->dup.size(); }

const char* U_CHART_GENERIC_pGetPartialProductLayerID(U32 u32Index)
{
    const Snapshot c = Current();
    return u32Index < c->partial.size() ? c->partial[u32Index].cLayerId : nullptr;
}

const char* U_CHART_GENERIC_pGetDuplicateProductLayerID(U32 u32Index)
{
    const Snapshot c = Current();
    return u32Index < c->dup.size() ? c->dup[u32Index].cLayerId : nullptr;
}

const char* U_CHART_GENERIC_pGetDuplicateProductLayerVersion(U32 u32Index)
{
    const Snapshot c = Current();
    return u32Index < c->dup.size() ? c->dup[u32Index].cVersion : nullptr;
}

const char* U_CHART_GENERIC_pGetPartialLayerPath(const char* pProductLayerID)
{
    const Snapshot c = Current();
    log_me("[%d]%s: s_PartialLayers.u32NumRecords %d", __LINE__, __func__, (int)c->partial.size());
    if (pProductLayerID == nullptr)
        return nullptr;
    for (const INCOMPLETE_LAYERITEM& p : c->partial) {
        log_me("[%d]%s: %s %s", __LINE__, __func__, p.cLayerId, pProductLayerID);
        // Compared only over the length of the query, so "AB" matches a stored "ABC", and an empty
        // query matches the first entry.
        if (strncmp(p.cLayerId, pProductLayerID, strlen(pProductLayerID)) == 0)
            return p.cPath;
    }
    return nullptr;
}

BOOLEAN U_CHART_GENERIC_bGetRecord(U32 u32Index, LAYERITEM* pRecord)
{
    const Snapshot c = Current();
    // Copies the record whether or not the catalogue is loaded.
    if (u32Index >= c->rec.size() || pRecord == nullptr)
        return FALSE;
    *pRecord = c->rec[u32Index];
    return TRUE;
}

void U_CHART_GENERIC_vFindClosestLake(U32* u32BaseLayer, S32* s32OverlayLayer)
{
    *u32BaseLayer = 0;
    *s32OverlayLayer = -1;
    const Snapshot c = Current();
    S32 lat = 0, lon = 0;
    // Returns with base 0 and overlay -1 when the catalogue is unloaded or empty, or when the
    // database has no valid position.
    if (!c->bIsLoaded || c->rec.empty() || !H_DATABASE_bFetchValidS32(FCID_ILAT, &lat) ||
        !H_DATABASE_bFetchValidS32(FCID_ILON, &lon))
        return;
    const std::vector<LAYERITEM>& r = c->rec;
    POINT boatMM;
    boatMM.x = lon;
    boatMM.y = lat;
    POSITION boat;
    // The boat's stored position, given in metres, is converted to degrees so it can be compared
    // with the records' dLat and dLon.
    nv_MeterToDegr(&boatMM, &boat);
    auto distance = [&](U32 i) { return (float)DistanceM(boat, POSITION{r[i].dLat, r[i].dLon}); };
    auto firstChartSelect = [&](U32 from, U32 group, bool anyGroup) -> S32 {
        for (U32 i = from; i < r.size(); ++i)
            if (r[i].eCardType == CHARTSELECT && (anyGroup || r[i].u32Grouping == group))
                return (S32)i;
        return -1;
    };
    S32 first = firstChartSelect(0, 0, true);
    U32 best = first >= 0 ? (U32)first : 0;
    float bestD = distance(best);
    U32 from = best + 1;
    best = 0; // the candidate is index 0 of group 0, measured at the first lake's position
    // From group 1 on, each group's first chart-select record at or after from is measured, and a
    // closer one becomes best. from only moves forward, which relies on the records being in group
    // order.
    for (U32 g = 1; c->u32NumGroups >= 2 && g < c->u32NumGroups; ++g) {
        const S32 i = firstChartSelect(from, g, false);
        if (i < 0)
            continue;
        from = (U32)i + 1;
        const float d = distance((U32)i);
        if (d < bestD) {
            bestD = d;
            best = (U32)i;
        }
    }
    *u32BaseLayer = best;
    const U32 group = r[best].u32Grouping;
    // The last "AER" record in the contiguous run of best's group becomes the overlay.
    for (U32 i = best; i < r.size() && r[i].u32Grouping == group; ++i)
        if (strncmp(r[i].cLayerType, "AER", 3) == 0)
            *s32OverlayLayer = (S32)i;
    // When an AER layer exists, the roles swap: it becomes the base and best the overlay. For
    // example, with best 4 and record 6 "AER", the base is 6 and the overlay 4.
    if (*s32OverlayLayer >= 0) {
        const U32 aer = (U32)*s32OverlayLayer;
        *s32OverlayLayer = (S32)best;
        *u32BaseLayer = aer;
    }
}
