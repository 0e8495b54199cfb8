// The base-map update: copy, check, then replace.
#include "chart/u_chart_vantelo_update.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "basemap/zuz_block.h"
#include "basemap/zuz_dictionary.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_tile_index.h"
#include "basemap/zuz_vector_tile.h"
#include "basemap/zuz_quillon_interface.h"
#include "chart/u_chart_generic.h"
#include "chart/u_chart_vantelo.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_mutex.h"
#include "kernel/l_utils.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"

namespace {

const char* const kBaseName = "zadadar";
const char* const kTestBaseName = "test";
const char* const kTemporaryBaseName = "zadadar_new";
constexpr size_t kCopyBlock = 1 << 20;
// The largest set the built-in storage is meant to hold.
constexpr long long kMaxSetBytes = 4LL << 30;
// Left free beside a new set: the settings and navigation files share the storage.
constexpr long long kRoomMargin = 1 << 20;

long long s_roomForTest = -1;

// Read by the message box while the chart task copies.
volatile U32 s32CurrentUpdatePercentage = 0;

std::string AppFile(const char* pcBase) { return std::string(L_UTILS_cpGetPathnamePtr()) + "/" + pcBase + ".zuz"; }

std::string Segment(const std::string& base, int n) { return Quillon::ZuzSegmentFileName(base, n); }

// A link is no file of the set.
bool Exists(const std::string& path) { return U_FILE_eKindInPlace(path.c_str(), nullptr) == U_FILE_KIND_FILE; }

// The entry itself goes, a link named like a segment too (never what it
// names): a copy would otherwise be written through it.
bool Remove(const std::string& path)
{
    struct stat st = {};
    const U_FILE_KIND kind = U_FILE_eKindInPlace(path.c_str(), &st);
    if (kind != U_FILE_KIND_FILE && !(kind == U_FILE_KIND_LINK && S_ISLNK(st.st_mode)))
        return false;
    printf("delete file %s\n", path.c_str());
    return unlink(path.c_str()) == 0;
}

// The base file and every segment of a set that exist, gaps included.
void RemoveSet(const std::string& base)
{
    for (int n = 0; n <= U_CHART_VANTELO_MAX_SEGMENTS; ++n)
        Remove(Segment(base, n));
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// One file whole, or false; the copy then has the source's size. The kernel
// copies where it can; read and write carry on where it cannot.
bool CopyFile(const std::string& from, const std::string& to, std::vector<char>* pBuf)
{
    const int in = U_FILE_nOpenInPlace(from.c_str(), O_RDONLY);
    if (in < 0)
        return false;
    struct stat src;
    bool ok = fstat(in, &src) == 0;
    const int out = ok ? open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    ok = out >= 0;
    bool kernel = true;
    while (ok) {
        ssize_t r = -1;
        if (kernel) {
            r = copy_file_range(in, nullptr, out, nullptr, kCopyBlock, 0);
            if (r < 0 && errno != EINTR) {
                // Another file system or an old kernel: copy by hand from here on.
                kernel = false;
                continue;
            }
        } else {
            r = read(in, pBuf->data(), pBuf->size());
            if (r > 0)
                ok = WriteAll(out, pBuf->data(), (size_t)r);
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            ok = false;
        if (r <= 0)
            break;
    }
    if (out >= 0 && close(out) != 0)
        ok = false;
    close(in);
    struct stat dst;
    return ok && stat(to.c_str(), &dst) == 0 && dst.st_size == src.st_size;
}

// Walks every block a set reaches (its four chains, the tile tree and the
// tiles) and finds each one whole inside its segment file: a segment cut
// short on the card shows here, though the reader would only meet it when
// it draws there.
class SetWalk {
public:
    explicit SetWalk(Quillon::ZuzFile* pFile) : m_file(*pFile)
    {
        for (Quillon::Int64 n = 0; n < m_file.FileSegmentCount(); ++n) {
            struct stat st;
            const std::string name = m_file.getSegmentFileName((int)n);
            const bool file = U_FILE_eKindInPlace(name.c_str(), &st) == U_FILE_KIND_FILE;
            m_sizes.push_back(file ? (Quillon::Int64)st.st_size : -1);
        }
    }
    bool Run()
    {
        const Quillon::ZuzFileHeader& h = m_file.Header();
        for (Quillon::Int64 head : {h.DictionaryOffset, h.FeatureOffset, h.PresentationOffset, h.TileOffset})
            if (!Chain(head))
                return false;
        return true;
    }

private:
    static constexpr int kMaxDepth = 40;
    static constexpr size_t kMaxBlocks = 1u << 22;
    static constexpr Quillon::Int64 kHeaderBytes = 16;

    bool Inside(Quillon::Int64 offset, const Quillon::ZuzBlockHeader& h) const
    {
        const Quillon::Int64 seg = offset / m_file.FileSegmentSize();
        const Quillon::Int64 at = offset % m_file.FileSegmentSize();
        return h.DataSize >= 0 && seg < (Quillon::Int64)m_sizes.size() &&
               at + kHeaderBytes + h.DataSize <= m_sizes[(size_t)seg];
    }
    // The block's header at offset, when the whole block is there.
    bool Block(Quillon::Int64 offset, Quillon::ZuzBlockHeader* pHeader)
    {
        int fd = -1;
        return m_file.seekTo(offset, &fd).ok() && pHeader->Read(fd).ok() && Inside(offset, *pHeader);
    }
    // The compressed block at offset inflates whole (a stored one is whole
    // once its bytes are there).
    bool Whole(Quillon::Int64 offset)
    {
        int fd = -1;
        Quillon::ZuzBlock block;
        return m_file.seekTo(offset, &fd).ok() && block.Read(fd).ok();
    }
    // The tile at offset whole, its tables within the tile and every object a
    // draw follows within the tables.
    bool Tile(Quillon::Int64 offset)
    {
        Quillon::ZuzBlockHeader h;
        int fd = -1;
        Quillon::ZuzVectorTile tile;
        return Block(offset, &h) && m_file.seekTo(offset, &fd).ok() && tile.Read(fd).ok() && Objects(tile);
    }
    static bool Chains(const Quillon::ZuzVectorTile& t, Quillon::Int32 first, Quillon::Int32 count)
    {
        if (!t.ValidChainRange(first, count))
            return false;
        for (Quillon::Int32 c = first; c < first + count; ++c) {
            const Quillon::ChainStruct* chain = t.ChainStructAtIndex(c);
            if (chain == nullptr || !t.ValidVertexRange(chain->VertexIndex, chain->Count))
                return false;
        }
        return true;
    }
    bool Objects(const Quillon::ZuzVectorTile& t) const
    {
        using namespace Quillon;
        for (Int32 i = 0; i < t.ObjectTableCount(); ++i) {
            const VectorObjectStruct* o = t.VectorObjectAtIndex(i);
            if (o == nullptr)
                return false;
            const Int32 first = o->GeometryIndex, count = o->Count;
            switch (o->GeometryType) {
            case ZuzGeometryType_Point:
            case ZuzGeometryType_VirtualPoint:
                if (!t.ValidVertexRange(first, count))
                    return false;
                break;
            case ZuzGeometryType_Line:
            case ZuzGeometryType_VirtualLine:
                if (!Chains(t, first, count))
                    return false;
                break;
            case ZuzGeometryType_Area:
            case ZuzGeometryType_VirtualArea:
                if (!t.ValidRingRange(first, count))
                    return false;
                for (Int32 r = first; r < first + count; ++r) {
                    const RingStruct* ring = t.RingStructAtIndex(r);
                    if (ring == nullptr || !Chains(t, ring->ChainIndex, ring->Count))
                        return false;
                }
                break;
            default:
                continue; // not drawn
            }
            // A feature the table holds must read; one beyond it is passed over when drawn.
            ZuzFeature feature;
            if (m_file.featureTablePtr && o->FeatureId >= 0 &&
                (UInt32)o->FeatureId < m_file.featureTablePtr->Count() &&
                !m_file.featureTablePtr->AtIndex((UInt32)o->FeatureId, &feature).ok())
                return false;
        }
        return true;
    }
    bool Chain(Quillon::Int64 start)
    {
        bool ok = true;
        const Quillon::ZuzStatus st = m_file.WalkChain(
            start, [&](Quillon::Int64 offset, int, const Quillon::ZuzBlockHeader& h, bool* stop) {
                ok = Inside(offset, h) &&
                     (h.BlockId == Quillon::ZuzBlockId_TileIndex
                          ? Node(offset, 0)
                          : (h.Flags & Quillon::ZuzBlockFlags_Compressed) == 0 || Whole(offset));
                *stop = !ok;
                return Quillon::ZuzStatus::Ok();
            });
        return st.ok() && ok;
    }
    bool Node(Quillon::Int64 offset, int depth)
    {
        if (depth > kMaxDepth || m_seen.size() >= kMaxBlocks)
            return false;
        if (!m_seen.insert(offset).second)
            return true;
        Quillon::ZuzBlockHeader h;
        int fd = -1;
        Quillon::ZuzTileIndex node;
        if (!Block(offset, &h) || !m_file.seekTo(offset, &fd).ok() || !node.Read(fd).ok())
            return false;
        for (Quillon::Int64 child : node.children)
            if (child > 0 && !Node(child, depth + 1))
                return false;
        for (const auto& tile : node.tiles) {
            const Quillon::Int64 at = tile.second.Offset; // a packed record: copied out
            if (at > 0 && m_seen.insert(at).second && !Tile(at))
                return false;
        }
        return true;
    }

    Quillon::ZuzFile& m_file;
    std::vector<Quillon::Int64> m_sizes;
    std::unordered_set<Quillon::Int64> m_seen;
};

// Every string of the dictionary: features name them by index when drawn.
bool DictionaryWhole(const Quillon::ZuzFile& file)
{
    std::string text;
    for (Quillon::Int32 i = 0; i < file.currentDictionaryPtr->Count(); ++i)
        if (!file.currentDictionaryPtr->AtIndex((Quillon::UInt32)i, &text).ok())
            return false;
    return true;
}

// Every theme the settings can choose reads whole: colours, icons and text styles.
bool ThemesWhole(Quillon::ZuzFile* pFile)
{
    std::vector<Quillon::UInt32> themes;
    for (const auto& t : pFile->themeNameIndices)
        themes.push_back(t.second);
    for (Quillon::UInt32 theme : themes)
        if (!pFile->UpdateTheme(theme).ok())
            return false;
    return true;
}

// The set is a base map the reader accepts and every block the reader will
// come to is there and reads: its chains' blocks, each theme, the tile tree
// and each tile. A set damaged only where a later draw would read is refused
// here, not found out on the chart.
bool CheckSet(const std::string& base)
{
    char* name = const_cast<char*>(base.c_str());
    if (ZuzFile_Check(name) != 1)
        return false;
    Quillon::ZuzFile file;
    return file.Check(base) && file.Open(base).ok() && DictionaryWhole(file) && ThemesWhole(&file) &&
           SetWalk(&file).Run();
}

long long Room(const std::string& folder)
{
    if (s_roomForTest >= 0)
        return s_roomForTest;
    struct statvfs fs;
    if (statvfs(folder.c_str(), &fs) != 0)
        return 0;
    return (long long)fs.f_bavail * (long long)fs.f_frsize;
}

// The sizes of the source's files against what its header declares, what a
// base map can be and the room the built-in storage has: all before a byte
// is copied (a sparse file can claim gigabytes it never had).
U32 CheckSizes(const std::string& source, int segments)
{
    Quillon::ZuzFile file;
    if (!file.Check(source))
        return U_CHART_VANTELO_UPDATE_CHECK_FAILED;
    const long long segmentSize = file.FileSegmentSize();
    const long long declared = file.FileSegmentCount() < 1 ? 1 : file.FileSegmentCount();
    if (declared != segments + 1)
        return U_CHART_VANTELO_UPDATE_CHECK_FAILED;
    long long total = 0;
    for (int n = 0; n <= segments; ++n) {
        struct stat st;
        if (U_FILE_eKindInPlace(Segment(source, n).c_str(), &st) != U_FILE_KIND_FILE)
            return U_CHART_VANTELO_UPDATE_COPY_FAILED;
        if (st.st_size > segmentSize)
            return U_CHART_VANTELO_UPDATE_TOO_LARGE;
        total += st.st_size;
        if (total > kMaxSetBytes)
            return U_CHART_VANTELO_UPDATE_TOO_LARGE;
    }
    if (total + kRoomMargin > Room(L_UTILS_cpGetPathnamePtr()))
        return U_CHART_VANTELO_UPDATE_NO_ROOM;
    return U_CHART_VANTELO_UPDATE_OK;
}

// The segments of the folder's set, numbered without gaps: the count, or a
// negated status.
int CountSegments(const std::string& source)
{
    if (!Exists(source))
        return -(int)U_CHART_VANTELO_UPDATE_NO_SET;
    int segments = 0;
    for (int n = 1; n <= U_CHART_VANTELO_MAX_SEGMENTS; ++n) {
        if (!Exists(Segment(source, n)))
            continue;
        if (n != segments + 1)
            return -(int)U_CHART_VANTELO_UPDATE_MISSING_SEGMENT;
        segments = n;
    }
    return segments;
}

std::string SourceOf(const char* pcFolder)
{
    const std::string folder = pcFolder != nullptr ? pcFolder : "";
    return P_HOST_DevicePath(folder + "/" + kBaseName + ".zuz");
}

void Progress(double value) { s32CurrentUpdatePercentage = value >= 100.0 ? 100 : (U32)value; }

// Installs the checked temporary set: old segments the new set lacks go,
// the new segments take their places, the base file last.
U32 Install(const std::string& temp, int segments)
{
    const std::string installed = AppFile(kBaseName);
    for (int n = segments + 1; n <= U_CHART_VANTELO_MAX_SEGMENTS; ++n)
        Remove(Segment(installed, n));
    for (int n = segments; n >= 0; --n)
        if (rename(Segment(temp, n).c_str(), Segment(installed, n).c_str()) != 0)
            return U_CHART_VANTELO_UPDATE_INSTALL_FAILED;
    sync();
    return U_CHART_VANTELO_UPDATE_OK;
}

U32 Fail(const std::string& temp, U32 u32Status)
{
    RemoveSet(temp);
    Progress(100);
    return u32Status;
}

U32 CopyAll(const char* inDirectoryPath)
{
    const std::string source = SourceOf(inDirectoryPath);
    const std::string temp = AppFile(kTemporaryBaseName);
    RemoveSet(temp); // what an interrupted update left
    Progress(0);
    // Segments must be numbered without gaps: a set with a hole is incomplete.
    const int segments = CountSegments(source);
    if (segments < 0)
        return Fail(temp, (U32)-segments);
    const U32 sizes = CheckSizes(source, segments);
    if (sizes != U_CHART_VANTELO_UPDATE_OK)
        return Fail(temp, sizes);
    const double step = 100.0 / (segments + 1);
    std::vector<char> buf(kCopyBlock);
    for (int n = 0; n <= segments; ++n) {
        if (!CopyFile(Segment(source, n), Segment(temp, n), &buf))
            return Fail(temp, U_CHART_VANTELO_UPDATE_COPY_FAILED);
        // The last step waits for the check and the install.
        if (n < segments)
            Progress(step * (n + 1));
    }
    if (!CheckSet(temp))
        return Fail(temp, U_CHART_VANTELO_UPDATE_CHECK_FAILED);
    const U32 status = Install(temp, segments);
    if (status != U_CHART_VANTELO_UPDATE_OK)
        return Fail(temp, status);
    RemoveSet(AppFile(kTestBaseName));
    Progress(100);
    return U_CHART_VANTELO_UPDATE_OK;
}

} // namespace

U32 U_CHART_VANTELO_u32CheckCardSet(const char* pcFolder)
{
    const std::string source = SourceOf(pcFolder);
    const int segments = CountSegments(source);
    if (segments < 0)
        return (U32)-segments;
    const U32 sizes = CheckSizes(source, segments);
    if (sizes != U_CHART_VANTELO_UPDATE_OK)
        return sizes;
    return CheckSet(source) ? U_CHART_VANTELO_UPDATE_OK : U_CHART_VANTELO_UPDATE_CHECK_FAILED;
}

void U_CHART_VANTELO_vSetRoomForTest(long long llBytes) { s_roomForTest = llBytes; }

U32 U_CHART_GENERIC_u32InitUpdateMapdata(void)
{
    s32CurrentUpdatePercentage = 0;
    return 0;
}

U32 U_CHART_GENERIC_u32GetUpdateMapdataPercent(void) { return s32CurrentUpdatePercentage; }

S32 U_CHART_GENERIC_CopyAllChartFile(const char* inDirectoryPath) { return -(S32)CopyAll(inDirectoryPath); }

U32 U_CHART_GENERIC_u32UpdateVanteloEmbeddedData(const char* cFromPath)
{
    L_MUTEX_Scope<RES_CHART_GENERIC> lock;
    U_CHART_VANTELO_vBeginUpdate();
    const U32 status = CopyAll(cFromPath);
    // Its subscribers choose the chart source again, now with the new set.
    U32 select = 0;
    H_DATABASE_bFetchU32(FCID_SCSL, &select, nullptr, nullptr);
    H_DATABASE_bUpdateEverythingU32(FCID_SCSL, select, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_CHART_VANTELO_vEndUpdate();
    return status;
}
