// Lake packages: the card's package unpacked into the one-lake cache on the
// unit, and the cached lake loaded at start.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "chart/u_sfs.h"
#include "fishing/sfs_fishsearch.h"
#include "fishing/sfs_utm.h"
#include "kernel/h_tick.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

// Zeroed by vInitLakeData, so every reset clears the whole raster. vCopyFile also uses it as its
// file buffer; its size, 1024 × 10240 = 10485760 bytes, equals SFS_COPY_MAX, so any file that
// passes the copy's size check fits.
unsigned char SfsResult[SFS_RESULT_BYTES];

namespace {

// The unit's cache root. It is meant to hold one lake folder: vLoadLakeFromInternal loads only the
// first entry it finds here, and bLoadLake empties the root before it unpacks.
const char pcLakePathOnUnit[] = "/usr/tarrow/gmqresult";
const char pcLakeGridFileName[] = "grid.txt";
const char pcLakeXmlFileName[] = "fish.xml";
const char pcLakeBmpFileName[] = "preview.bmp";
const char pcLakePngFileName[] = "preview.png";
const char pcLakeInfoFileName[] = "lakeinfo.txt";
const char kStars[] = "***************************************************";

// Shared 16 KiB input and output buffers for s32DecodeLakeFile: one zlib chunk read and one chunk
// inflated per pass.
constexpr size_t kChunk = 16384;
unsigned char in[kChunk];
unsigned char out[kChunk];

// Every built path must fit these 256 bytes, terminator included, or the caller gives up.
typedef char PATH[256];

// A folder or display name from a card: pasted into paths and walked by
// the cache deletion, so a plain name only.
bool PlainName(const char* name)
{
    // Rejects the empty name, names over 127 characters, any name with a slash, and "." and "..".
    // For example "../x" fails on its slash, so a card name can never leave its folder.
    const size_t len = strlen(name);
    return len >= 1 && len <= SFS_NAME_MAX && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

bool Path(PATH p, const char* a, const char* b, const char* c)
{
    // snprintf returns the length it wanted. A result of 256 or more means the path was cut short,
    // and a result of 0 or less means it failed; both make Path false.
    const int n = c != nullptr ? snprintf(p, sizeof(PATH), "%s/%s/%s", a, b, c) : snprintf(p, sizeof(PATH), "%s/%s", a, b);
    return n > 0 && (size_t)n < sizeof(PATH);
}

FILE* Open(const char* logical, const char* mode)
{
    // Only the first mode character is checked: "r" and "rb" go through U_FILE_pfOpenInPlace, and
    // every other mode goes through fopen. Both take the device path of the logical name.
    return mode[0] == 'r' ? U_FILE_pfOpenInPlace(P_HOST_DevicePath(logical).c_str())
                          : fopen(P_HOST_DevicePath(logical).c_str(), mode);
}

int Elapsed(uint32_t start)
{
    // The subtraction is done on unsigned 32-bit values before the cast, so a timer that wrapped
    // between start and now still gives the right small difference.
    return (int)(H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - start);
}

bool GridInRange(const CReadGridFile::Lake_Data& g)
{
    // Zone 0 is rejected. Only zones 1 to 60 and -60 to -1 pass, with the sign telling the
    // hemisphere.
    return g.iNumberCols >= 1 && g.iNumberCols <= SFS_MAX_GRID_WIDTH && g.iNumberRows >= 1 &&
           g.iNumberRows <= SFS_MAX_GRID_HEIGHT && g.s32CellSize > 0 &&
           ((g.s32UtmZone >= 1 && g.s32UtmZone <= 60) || (g.s32UtmZone >= -60 && g.s32UtmZone <= -1));
}

// Removes one cache folder's files, then the folder.
void RemoveFolder(const char* logical, int line)
{
    // The folder is cleared one level deep: each entry is unlinked, then the folder itself is
    // removed. The rmdir only succeeds once the folder is empty.
    const std::string real = P_HOST_DevicePath(logical);
    if (DIR* d = opendir(real.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
                continue;
            PATH p;
            // An entry whose path does not fit is skipped and stays, so the folder stays too.
            if (!Path(p, logical, e->d_name, nullptr))
                continue;
            printf("[%d]%s: deleting %s\n", line, "vDeleteOldLakeDirectory", p);
            unlink(P_HOST_DevicePath(p).c_str());
        }
        closedir(d);
    }
    printf("[%d]%s: deleting %s\n", line, "vDeleteOldLakeDirectory", logical);
    rmdir(real.c_str());
}

} // namespace

// Resets load and search state and clears the display name. It leaves the path name, sequence
// number, rule tables, header and lake record untouched, which is why callers restore the name
// when they want it kept.
void CFishSearch::vInitLakeData()
{
    m_bLakeLoaded.store(false, std::memory_order_release);
    m_bLakeSearchFinished.store(false, std::memory_order_release);
    m_dUtmLeftBottomX = m_dUtmLeftBottomY = m_dUtmRightTopX = m_dUtmRightTopY = 0;
    m_dLeftBottomLat = m_dLeftBottomLong = m_dRightTopLat = m_dRightTopLong = 0;
    m_bUtmProjection = false;
    m_LoadingTimeinMs = 0;
    m_SearchTimeinMs = 0;
    m_LoadingPercentage = 0;
    m_SearchPercentage = 0;
    m_u32Width = m_u32Height = 0;
    m_s32MaxDepth = 0;
    m_u32TotalPoints = 0;
    m_s32MatchCount = 0;
    m_s32CellSize = 0;
    m_s32UtmZone = 0;
    m_bPreviewBitmapLoaded = false;
    m_pcCurrentLakeName[0] = '\0';
    memset(SfsResult, 0, sizeof SfsResult);
}

void CFishSearch::vGetUtmPosition(double dLat, double dLong, double* pdUtmX, double* pdUtmY)
{
    // Uses the loaded lake's zone; before any load the zone is 0.
    ConvertLatLontoUtmDouble(dLat, dLong, m_s32UtmZone, pdUtmX, pdUtmY);
}

// The lake's box from its grid file; false when unreadable or out of range.
bool CFishSearch::bSetGeometry(const char* pcGridPath)
{
    CReadGridFile reader;
    CReadGridFile::Lake_Data g{};
    // The grid's size must equal m_u32Width and m_u32Height, so both callers set those before
    // calling.
    if (!reader.bGetLakeDataFromGrid(pcGridPath, g) || !GridInRange(g) || (uint32_t)g.iNumberRows != m_u32Height ||
        (uint32_t)g.iNumberCols != m_u32Width)
        return false;
    m_s32CellSize = g.s32CellSize;
    m_bUtmProjection = g.bUtmProjection;
    m_s32UtmZone = g.s32UtmZone;
    // The grid's dUtmXCenter and dUtmYCenter are taken as the lower-left corner. The right and top
    // edges add size × cell size; for example 1000 columns of 5 m put the right edge 5000 m east.
    m_dUtmLeftBottomX = g.dUtmXCenter;
    m_dUtmLeftBottomY = g.dUtmYCenter;
    m_dUtmRightTopX = g.dUtmXCenter + (double)m_u32Width * m_s32CellSize;
    m_dUtmRightTopY = g.dUtmYCenter + (double)m_u32Height * m_s32CellSize;
    ConvertUTMtoLatLonDouble(m_dUtmLeftBottomX, m_dUtmLeftBottomY, &m_dLeftBottomLat, &m_dLeftBottomLong, m_s32UtmZone);
    ConvertUTMtoLatLonDouble(m_dUtmRightTopX, m_dUtmRightTopY, &m_dRightTopLat, &m_dRightTopLong, m_s32UtmZone);
    return true;
}

int CFishSearch::s32DecodeLakeFile(FILE* source, FILE* dest, uint64_t u64Cap)
{
    z_stream strm{};
    int ret = inflateInit(&strm);
    if (ret != Z_OK)
        return ret;
    uint64_t readSoFar = 0, written = 0;
    do {
        // Progress runs on compressed bytes read against the header's size: 3 MiB read of 12 MiB
        // gives 25. A header size of 0 leaves the percentage where it was.
        m_LoadingTimeinMs = Elapsed(m_LoadingTimeStartinMs);
        strm.avail_in = (uInt)fread(in, 1, kChunk, source);
        if (ferror(source)) {
            inflateEnd(&strm);
            return -1;
        }
        // End of file before Z_STREAM_END leaves the loop, and the truncated stream returns
        // Z_DATA_ERROR at the end.
        if (strm.avail_in == 0)
            break;
        readSoFar += strm.avail_in;
        if (m_header.compress_filesize != 0)
            m_LoadingPercentage = (int)(100.0 * (double)readSoFar / (double)m_header.compress_filesize);
        strm.next_in = in;
        do {
            strm.avail_out = kChunk;
            strm.next_out = out;
            ret = inflate(&strm, Z_NO_FLUSH);
            // No dictionary is ever supplied, so a stream that needs one counts as corrupt data.
            if (ret == Z_NEED_DICT)
                ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
                inflateEnd(&strm);
                return ret;
            }
            const size_t have = kChunk - strm.avail_out;
            written += have;
            // More than the header promised, or than the grid can hold: not this lake.
            if (written > u64Cap) {
                inflateEnd(&strm);
                return Z_DATA_ERROR;
            }
            if (fwrite(out, 1, have, dest) != have || ferror(dest)) {
                printf("something wrong during write file\n");
                inflateEnd(&strm);
                return -1;
            }
        } while (strm.avail_out == 0);
    } while (ret != Z_STREAM_END);
    printf("ret %d\n", ret);
    inflateEnd(&strm);
    // Returns 0 only for a complete stream; otherwise a zlib code, or -1 for a read or write
    // failure.
    return ret == Z_STREAM_END ? 0 : Z_DATA_ERROR;
}

bool CFishSearch::vCopyFile(const char* pSourcePath, const char* pTargetPath, const char* pFileName)
{
    PATH src, dst;
    // Both paths name the same lake folder, under different roots.
    if (!Path(src, pSourcePath, m_pcCurrentLakePathName, pFileName) ||
        !Path(dst, pTargetPath, m_pcCurrentLakePathName, pFileName))
        return false;
    printf("cOriginalFilePath %s, %s, size %d\n", src, dst, 0);
    FILE* f = Open(src, "rb");
    // A missing source is not an error here. The reload requires all six files, so the lake then
    // stays unloaded.
    if (f == nullptr)
        return true; // the reload reports the missing file
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    // A zero-byte file passes (fread of 0 returns 0) and copies as an empty file.
    if (size < 0 || size > SFS_COPY_MAX || fseek(f, 0, SEEK_SET) != 0 ||
        fread(SfsResult, 1, (size_t)size, f) != (size_t)size) {
        fclose(f);
        return false;
    }
    fclose(f);
    FILE* t = Open(dst, "wb");
    if (t == nullptr)
        return true;
    const bool ok = fwrite(SfsResult, 1, (size_t)size, t) == (size_t)size;
    // A failed close counts as a failed copy, since buffered bytes may not have reached the file.
    return fclose(t) == 0 && ok;
}

bool CFishSearch::vCreateLakeDirectory()
{
    PATH dir;
    if (!Path(dir, pcLakePathOnUnit, m_pcCurrentLakePathName, nullptr))
        return false;
    // The root's parents too: on the host the device root starts empty.
    std::string real = P_HOST_DevicePath(pcLakePathOnUnit);
    // Creates each parent prefix in turn, for example "/a" then "/a/b" for "/a/b/c". mkdir errors,
    // such as folders that already exist, are ignored; a later Open reports any real failure.
    for (size_t i = 1; i < real.size(); ++i)
        if (real[i] == '/')
            mkdir(real.substr(0, i).c_str(), 0777);
    mkdir(real.c_str(), 0777);
    mkdir(P_HOST_DevicePath(dir).c_str(), 0777);
    return true;
}

bool CFishSearch::bIfFileExist(const char* pPath)
{
    struct stat st;
    return stat(P_HOST_DevicePath(pPath).c_str(), &st) == 0;
}

void CFishSearch::vDeleteOldLakeDirectory()
{
    // A missing root means there is nothing to delete.
    DIR* d = opendir(P_HOST_DevicePath(pcLakePathOnUnit).c_str());
    if (d == nullptr)
        return;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        PATH p;
        if (!Path(p, pcLakePathOnUnit, e->d_name, nullptr))
            continue;
        struct stat st;
        // lstat does not follow links, so only real folders are emptied; a link is removed as an
        // entry.
        if (lstat(P_HOST_DevicePath(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            RemoveFolder(p, __LINE__);
        } else {
            // Not a lake folder (or a link to one): only the entry goes.
            printf("[%d]%s: deleting %s\n", __LINE__, "vDeleteOldLakeDirectory", p);
            unlink(P_HOST_DevicePath(p).c_str());
        }
    }
    closedir(d);
}

void CFishSearch::vWriteLakeInfo()
{
    PATH p;
    if (!Path(p, pcLakePathOnUnit, m_pcCurrentLakePathName, pcLakeInfoFileName))
        return;
    FILE* f = Open(p, "wb");
    if (f == nullptr)
        return;
    // Written raw as the 144-byte struct in the unit's own byte order; bReadLakeInfo reads it back
    // the same way.
    fwrite(&m_singleLakeInfo, 1, sizeof m_singleLakeInfo, f);
    fclose(f);
}

bool CFishSearch::bReadLakeInfo()
{
    PATH p;
    if (!Path(p, pcLakePathOnUnit, m_pcCurrentLakePathName, pcLakeInfoFileName))
        return false;
    FILE* f = Open(p, "rb");
    if (f == nullptr)
        return false;
    const bool ok = fread(&m_singleLakeInfo, 1, sizeof m_singleLakeInfo, f) == sizeof m_singleLakeInfo;
    fclose(f);
    // The terminator is forced even after a short read, so later strlen and memcpy calls stay
    // inside the 128 bytes.
    m_singleLakeInfo.cLakeName[sizeof m_singleLakeInfo.cLakeName - 1] = '\0';
    return ok;
}

bool CFishSearch::bLoadLake(const char* path, const char* lake, const char* pLakeName)
{
    m_LoadingTimeStartinMs = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    // The sequence number changes before anything else, so a holder of the old number no longer
    // matches, even if this load fails.
    m_s32SfsSearchSeqNo++;
    vInitLakeData();
    printf("bLoadLake %s, %s, %s\n", path, lake, pLakeName);
    // Names from a card become paths: plain names that fit, or no load.
    if (!PlainName(lake) || strlen(pLakeName) > SFS_NAME_MAX)
        return false;
    memcpy(m_pcCurrentLakePathName, lake, strlen(lake) + 1);
    memcpy(m_pcCurrentLakeName, pLakeName, strlen(pLakeName) + 1);

    PATH gmq, grid, dec, folder;
    // The unpacked cell file is "<root>/<lake>/<lake>.dec".
    const int n = snprintf(dec, sizeof dec, "%s/%s/%s.dec", pcLakePathOnUnit, lake, lake);
    if (!Path(gmq, path, lake, "data.gmq") || !Path(grid, path, lake, pcLakeGridFileName) ||
        !Path(folder, pcLakePathOnUnit, lake, nullptr) || n <= 0 || (size_t)n >= sizeof dec)
        return false;
    FILE* src = Open(gmq, "rb");
    if (src == nullptr)
        return false;
    unsigned char h[12];
    if (fread(h, 1, sizeof h, src) != sizeof h) {
        fclose(src);
        return false;
    }
    // Assembled byte by byte, so the result does not depend on the host's byte order: bytes 00 10
    // 00 00 give 4096.
    m_header.compress_filesize = (uint32_t)h[0] | (uint32_t)h[1] << 8 | (uint32_t)h[2] << 16 | (uint32_t)h[3] << 24;
    m_header.uncompress_filesize = (uint32_t)h[4] | (uint32_t)h[5] << 8 | (uint32_t)h[6] << 16 | (uint32_t)h[7] << 24;
    // Values from 0x8000 up become negative after the int16 cast and fail the check below.
    m_header.width = (int16_t)(h[8] | h[9] << 8);
    m_header.height = (int16_t)(h[10] | h[11] << 8);
    if (m_header.width < 1 || m_header.width > SFS_MAX_GRID_WIDTH || m_header.height < 1 ||
        m_header.height > SFS_MAX_GRID_HEIGHT) {
        fclose(src);
        return false;
    }
    m_u32Width = (uint32_t)m_header.width;
    m_u32Height = (uint32_t)m_header.height;
    // The grid is checked before the cache is touched.
    if (!bSetGeometry(grid)) {
        fclose(src);
        vInitLakeData();
        // vInitLakeData cleared the display name; it is restored so the status still names the
        // lake that failed.
        memcpy(m_pcCurrentLakeName, pLakeName, strlen(pLakeName) + 1);
        return false;
    }

    // The old cache goes only after the header and grid have passed.
    vDeleteOldLakeDirectory();
    vCreateLakeDirectory();
    FILE* dst = Open(dec, "wb");
    if (dst == nullptr) {
        fclose(src);
        return false;
    }
    // The cap is the smaller of the header's promise and 32 bytes a cell. A 1000 × 800 grid allows
    // at most 25,600,000 bytes.
    const uint64_t cap = std::min<uint64_t>(m_header.uncompress_filesize, 32ull * m_u32Width * m_u32Height);
    // The 12 header bytes are skipped; inflate starts at the compressed stream.
    int ret = fseek(src, 12, SEEK_SET) == 0 ? s32DecodeLakeFile(src, dst, cap) : -1;
    fclose(src);
    // Read before fclose, because the position after writing is the decoded length.
    long length = ftell(dst);
    if (fclose(dst) != 0)
        ret = -1;
    // A partial lake must not load as a whole one.
    if (ret != 0 || length < 0 || length % (long)sizeof(CSfsData) != 0) {
        printf("lake %s not unpacked (%d): the cached lake is removed\n", lake, ret);
        RemoveFolder(folder, __LINE__);
        return false;
    }
    // The count includes skip records: 1,600,000 bytes gives 100,000.
    m_u32TotalPoints = (uint32_t)(length / (long)sizeof(CSfsData));

    m_s32MaxDepth = 0;
    if (FILE* f = Open(dec, "rb")) {
        CSfsData r;
        // Skip records hold a distance in place of a depth, so they are left out of the maximum.
        // If the file cannot be reopened the maximum stays 0.
        while (fread(&r, 1, sizeof r, f) == sizeof r)
            if (r.delta != 0xFFFF && (int32_t)r.depth > m_s32MaxDepth)
                m_s32MaxDepth = r.depth;
        fclose(f);
    }
    printf("max depth of this lake: %d\n", m_s32MaxDepth);

    for (const char* name : {pcLakeGridFileName, pcLakeXmlFileName, pcLakeBmpFileName, pcLakePngFileName}) {
        // Grid, rule file and both pictures come from the card folder. Any failed copy removes the
        // whole cached lake.
        if (!vCopyFile(path, pcLakePathOnUnit, name)) {
            printf("lake %s: %s not copied: the cached lake is removed\n", lake, name);
            RemoveFolder(folder, __LINE__);
            return false;
        }
    }

    // Zeroed first so the name's unused tail is zeros in the raw file.
    memset(&m_singleLakeInfo, 0, sizeof m_singleLakeInfo);
    m_singleLakeInfo.s32Width = (int32_t)m_u32Width;
    m_singleLakeInfo.s32Height = (int32_t)m_u32Height;
    m_singleLakeInfo.s32TotalPoints = (int32_t)m_u32TotalPoints;
    memcpy(m_singleLakeInfo.cLakeName, pLakeName, strlen(pLakeName) + 1);
    m_singleLakeInfo.s32MaxDepth = m_s32MaxDepth;
    vWriteLakeInfo();

    const uint32_t start = m_LoadingTimeStartinMs;
    // Reloads from the cache, the same path as start-up; whether it succeeded shows only in
    // bIsLakeLoaded.
    vLoadLakeFromInternal();
    // Overrides the reload's own time, so the reported time covers unpacking and reloading.
    m_LoadingTimeinMs = Elapsed(start);
    printf("decompress finished, used time %d\n", m_LoadingTimeinMs.load());
    return true;
}

void CFishSearch::vLoadLakeFromInternal()
{
    printf("%s\n%s\nstart loading lake from internal\n%s\n%s\n", kStars, kStars, kStars, kStars);
    vInitLakeData();
    m_pcCurrentLakePathName[0] = '\0';
    DIR* d = opendir(P_HOST_DevicePath(pcLakePathOnUnit).c_str());
    if (d == nullptr)
        return;
    // Only the first entry other than "." and ".." is considered, in readdir's order. If that
    // entry is not a plain name, no lake loads.
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        if (PlainName(e->d_name))
            memcpy(m_pcCurrentLakePathName, e->d_name, strlen(e->d_name) + 1);
        break;
    }
    closedir(d);
    if (m_pcCurrentLakePathName[0] == '\0')
        return;

    const char* lake = m_pcCurrentLakePathName;
    PATH paths[6];
    bool ok = Path(paths[0], pcLakePathOnUnit, lake, pcLakeGridFileName);
    const int n = snprintf(paths[1], sizeof paths[1], "%s/%s/%s.dec", pcLakePathOnUnit, lake, lake);
    ok = ok && n > 0 && (size_t)n < sizeof paths[1];
    ok = ok && Path(paths[2], pcLakePathOnUnit, lake, pcLakeXmlFileName);
    ok = ok && Path(paths[3], pcLakePathOnUnit, lake, pcLakeBmpFileName);
    ok = ok && Path(paths[4], pcLakePathOnUnit, lake, pcLakePngFileName);
    ok = ok && Path(paths[5], pcLakePathOnUnit, lake, pcLakeInfoFileName);
    if (!ok)
        return;
    // All six files must exist: grid, cell file, rules, both pictures and the lake record.
    for (const PATH& p : paths) {
        if (!bIfFileExist(p)) {
            printf("some file is missing\n");
            for (const PATH& q : paths)
                printf("files %s\n", q);
            return;
        }
    }

    const bool info = bReadLakeInfo();
    // A recorded depth of 0 is replaced by 999.
    if (m_singleLakeInfo.s32MaxDepth == 0)
        m_singleLakeInfo.s32MaxDepth = 999;
    CReadGridFile reader;
    CReadGridFile::Lake_Data g{};
    const bool grid = reader.bGetLakeDataFromGrid(paths[0], g);
    // The preview is read before the checks. A failed check resets the flag through vInitLakeData.
    m_bPreviewBitmapLoaded = bLoadBmpFile(paths[3]);
    printf("width height %d, %d, %d, %d \n", g.iNumberRows, m_singleLakeInfo.s32Height, g.iNumberCols,
           m_singleLakeInfo.s32Width);
    // The record's size must match the grid's, and a negative point count is rejected.
    const bool sizes = info && grid && g.iNumberRows == m_singleLakeInfo.s32Height &&
                       g.iNumberCols == m_singleLakeInfo.s32Width && m_singleLakeInfo.s32TotalPoints >= 0;
    if (sizes) {
        m_u32Width = (uint32_t)m_singleLakeInfo.s32Width;
        m_u32Height = (uint32_t)m_singleLakeInfo.s32Height;
    }
    // bSetGeometry compares against the sizes set just above. On failure everything is reset and
    // the path is cleared.
    if (!sizes || !bSetGeometry(paths[0])) {
        vInitLakeData();
        m_pcCurrentLakePathName[0] = '\0';
        return;
    }

    FILE* f = Open(paths[1], "rb");
    // Geometry is already set here, but the lake is not marked loaded.
    if (f == nullptr)
        return;
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    fclose(f);
    m_s32MaxDepth = m_singleLakeInfo.s32MaxDepth;
    m_u32TotalPoints = (uint32_t)m_singleLakeInfo.s32TotalPoints;
    // The cell file must hold exactly the recorded count: 100,000 points need 1,600,000 bytes.
    if (length < 0 || length % (long)sizeof(CSfsData) != 0 ||
        (long)m_singleLakeInfo.s32TotalPoints != length / (long)sizeof(CSfsData)) {
        printf("%s file might broken\n", paths[1]);
        return;
    }

    // The parse result is not checked; a missing or empty rule file leaves the tables empty.
    bParseXmlFile(paths[2]);
    memcpy(m_pcCurrentLakeName, m_singleLakeInfo.cLakeName, strlen(m_singleLakeInfo.cLakeName) + 1);
    m_LoadingPercentage = 100;
    // A start-up load measures no time, so it reports 101.
    if (m_LoadingTimeinMs == 0)
        m_LoadingTimeinMs = 101;
    printf("****************Lake %s was loaded, total points %d, max depth %d!********************\n",
           m_pcCurrentLakeName, (int)m_u32TotalPoints, (int)m_s32MaxDepth);
    // The search results of the old lake go (raster, count, finished flag).
    memset(SfsResult, 0, sizeof SfsResult);
    m_s32MatchCount = 0;
    m_bLakeSearchFinished.store(false, std::memory_order_release);
    m_s32SfsSearchSeqNo++;
    m_bLakeLoaded.store(true, std::memory_order_release);
}
