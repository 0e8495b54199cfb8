// The base-map update: copy, check, then replace.
#include "chart/u_chart_vantelo_update.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "basemap/zuz_block.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_tile_index.h"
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

// Read by the message box while the chart task copies.
volatile U32 s32CurrentUpdatePercentage = 0;

std::string AppFile(const char* pcBase) { return std::string(L_UTILS_cpGetPathnamePtr()) + "/" + pcBase + ".zuz"; }

std::string Segment(const std::string& base, int n) { return Quillon::ZuzSegmentFileName(base, n); }

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Remove(const std::string& path)
{
    if (!Exists(path))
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
            m_sizes.push_back(stat(name.c_str(), &st) == 0 ? (Quillon::Int64)st.st_size : -1);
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
    bool Chain(Quillon::Int64 start)
    {
        bool ok = true;
        const Quillon::ZuzStatus st = m_file.WalkChain(
            start, [&](Quillon::Int64 offset, int, const Quillon::ZuzBlockHeader& h, bool* stop) {
                ok = Inside(offset, h) && (h.BlockId != Quillon::ZuzBlockId_TileIndex || Node(offset, 0));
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
            Quillon::ZuzBlockHeader th;
            if (tile.second.Offset > 0 && !Block(tile.second.Offset, &th))
                return false;
        }
        return true;
    }

    Quillon::ZuzFile& m_file;
    std::vector<Quillon::Int64> m_sizes;
    std::unordered_set<Quillon::Int64> m_seen;
};

// The copied set is a base map the reader accepts and holds every block it names.
bool CheckSet(const std::string& base)
{
    char* name = const_cast<char*>(base.c_str());
    if (ZuzFile_Check(name) != 1)
        return false;
    ZuzFileH h = ZuzFile_Open(name);
    if (h == nullptr)
        return false;
    ZuzFile_Close(h);
    Quillon::ZuzFile file;
    return file.Check(base) && SetWalk(&file).Run();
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
    const std::string folder = inDirectoryPath != nullptr ? inDirectoryPath : "";
    const std::string source = P_HOST_DevicePath(folder + "/" + kBaseName + ".zuz");
    const std::string temp = AppFile(kTemporaryBaseName);
    RemoveSet(temp); // what an interrupted update left
    Progress(0);
    if (!Exists(source))
        return Fail(temp, U_CHART_VANTELO_UPDATE_NO_SET);
    // Segments must be numbered without gaps: a set with a hole is incomplete.
    int segments = 0;
    for (int n = 1; n <= U_CHART_VANTELO_MAX_SEGMENTS; ++n) {
        if (!Exists(Segment(source, n)))
            continue;
        if (n != segments + 1)
            return Fail(temp, U_CHART_VANTELO_UPDATE_MISSING_SEGMENT);
        segments = n;
    }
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
