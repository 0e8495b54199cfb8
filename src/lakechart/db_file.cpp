/*
 * Wraps opening, seeking, reading and closing of card files, and counts each call in db_stats;
 * times are measured only while Dbug is set, since GetClockTicks otherwise gives 0. db_fopen2
 * enters the file's key in the name table and makes it the current file. While a current file is
 * set, db_fseek only moves its logical position and db_fread goes through BufferedRead.
 * BufferedRead serves a read with the same entry, offset and length from the heap buffer, and
 * otherwise reads the medium and appends the bytes. db_fclose clears the current file, so later
 * reads go straight to the stream.
 */
#include "lakechart/db_file.h"

#include <ctype.h>
#include <string.h>

#include <string>

#include "core/ls_fs.h"
#include "kernel/l_clock.h"
#include "lakechart/cl_heap.h"
#include "lakechart/db_file_internal.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

DB_STATS db_stats;
int Dbug = 0;
// Both sizes start at the default, armed is 1 so the first db_fopen2 allocates, there is no buffer
// yet, and CurrentOpenFile is -1 (none).
DB_CACHE db_cache = {DB_DEFAULT_READ_BUFFER, DB_DEFAULT_READ_BUFFER, 1, nullptr, nullptr, 0, 0, {}, 0, -1, {}, {}};

namespace {

DB_CACHE& c = db_cache;
DB_STATS& st = db_stats;

// Unsigned subtraction, so a clock that wrapped between the two ticks still gives the right small
// difference.
int Elapsed(uint32_t since)
{
    return (int)(GetClockTicks() - since);
}

void CopyPath(char* out, const char* path)
{
    snprintf(out, DB_PATH_LENGTH, "%s", path);
}

} // namespace

uint32_t GetClockTicks(void)
{
    return Dbug ? (uint32_t)L_CLOCK_qwGetTimeInMillis() : 0;
}

FILE* cl_fopen(const char* path, const char* mode)
{
    // Card files are only read, and only where they lie: no link on the card
    // is followed. Their reads are given up once the card is seen going, so
    // a read that hangs on a pulled card does not hold the chart task.
    if (path == nullptr || mode == nullptr || mode[0] != 'r')
        return nullptr;
    return U_FILE_pfOpenInPlaceWithin(P_HOST_DevicePath(path).c_str());
}

FILE* db_fopen(const char* path, const char* mode)
{
    const uint32_t t0 = GetClockTicks();
    FILE* f = cl_fopen(path, mode);
    const int ms = Elapsed(t0);
    // numopen counts every attempt; nOpenFiles and openFile change only when the open succeeds.
    st.numopen++;
    if (f != nullptr) {
        st.nOpenFiles++;
        CopyPath(st.openFile, path);
    }
    if (ms > st.maxopentime)
        st.maxopentime = ms;
    return f;
}

void db_MakeKey(const char* path, char key[DB_KEY_LENGTH])
{
    // The key keeps the separator it was cut at; with no separator, "Lake12.BIN" becomes "lake12".
    const char* part = strrchr(path, '\\');
    if (part == nullptr)
        part = strrchr(path, '/');
    if (part == nullptr)
        part = path;
    size_t n = strlen(part);
    const char* dot = strrchr(part, '.');
    if (dot != nullptr)
        n = (size_t)(dot - part);
    if (n > DB_KEY_LENGTH - 1)
        n = DB_KEY_LENGTH - 1;
    for (size_t i = 0; i < n; i++)
        key[i] = (char)tolower((unsigned char)part[i]);
    key[n] = '\0';
}

FILE* db_fopen2(const char* path)
{
    if (path == nullptr)
        return nullptr;
    char key[DB_KEY_LENGTH];
    db_MakeKey(path, key);
    // Called on every open, but only the first call after arming allocates; later calls return at
    // once.
    InitReadBuffer(0);
    if (c.READ_BUFFER_SIZE <= 0 || c.pReadBuffer == nullptr) {
        c.CurrentOpenFile = -1;
        return db_fopen(path, "rb");
    }

    int entry = -1;
    for (int i = 0; i < c.NumOpenedFiles; i++)
        if (strcmp(c.OpenedFiles[i], key) == 0) {
            entry = i;
            break;
        }
    if (entry < 0) {
        // Entry numbers are about to be reused, so every cached read is dropped with the table.
        if (c.NumOpenedFiles >= DB_NAME_IN_USE) {
            // Table full: start again with an empty cache.
            c.nInBuffer = c.ReadBufferLength = 0;
            entry = 0;
            c.NumOpenedFiles = 1;
        } else {
            entry = c.NumOpenedFiles++;
            // A new entry number may still tag cached reads from before the table was last
            // emptied; they are set to -1 so they never match this file.
            for (int i = 0; i < c.nInBuffer; i++)
                if (c.pReadBufferIndex[i].entry == entry)
                    c.pReadBufferIndex[i].entry = -1;
        }
        memcpy(c.OpenedFiles[entry], key, sizeof key);
    }

    c.CurrentOpenFile = entry;
    FILE* f = db_fopen(path, "rb");
    long length = -1;
    // The length is found by seeking to the end; a file that cannot seek, or is longer than
    // INT32_MAX, is refused because cache offsets are int32.
    if (f != nullptr && fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    if (f == nullptr || length < 0 || length > INT32_MAX || fseek(f, 0, SEEK_SET) != 0) {
        if (f != nullptr)
            db_fclose(f);
        c.FilePos[entry] = -1;
        c.CurrentOpenFile = -1;
        return nullptr;
    }
    c.FilePos[entry] = 0;
    c.FileLength[entry] = (int32_t)length;
    return f;
}

int db_fseek(FILE* stream, long offset, int whence)
{
    // The stream is ignored here, and SEEK_CUR leaves the position unchanged but still returns 0.
    if (c.CurrentOpenFile >= 0) {
        // Buffered: only the logical position moves.
        if (whence == SEEK_SET)
            c.FilePos[c.CurrentOpenFile] = (int32_t)offset;
        else if (whence == SEEK_END)
            c.FilePos[c.CurrentOpenFile] = (int32_t)(c.FileLength[c.CurrentOpenFile] + offset);
        return 0;
    }
    if (stream == nullptr)
        return -1;
    const uint32_t t0 = GetClockTicks();
    const int r = fseek(stream, offset, whence);
    const int ms = Elapsed(t0);
    st.numseek++;
    if (ms > st.maxseektime)
        st.maxseektime = ms;
    return r;
}

int BufferedRead(FILE* stream, int entry, int length, void* buffer)
{
    if (length <= 0 || buffer == nullptr || stream == nullptr)
        return 0;
    if (c.READ_BUFFER_SIZE <= 0 || c.pReadBuffer == nullptr || entry < 0 || entry >= DB_NAME_ENTRIES)
        return (int)fread(buffer, 1, (size_t)length, stream);

    const int32_t offset = c.FilePos[entry];
    for (int i = 0; i < c.nInBuffer; i++) {
        const DB_CACHE_ENTRY& e = c.pReadBufferIndex[i];
        // Only an exact match hits: an 8-byte read at offset 0 does not serve a 4-byte read there.
        // A cached short read returns its short count again.
        if (e.entry == entry && e.offset == offset && e.length == length) {
            memcpy(buffer, c.pReadBuffer + e.data, (size_t)e.got);
            c.FilePos[entry] += e.got;
            return e.got;
        }
    }

    // Longer than the whole cache: read past it.
    if (length >= c.READ_BUFFER_SIZE) {
        if (offset < 0 || fseek(stream, offset, SEEK_SET) != 0)
            return -1;
        const int n = (int)fread(buffer, 1, (size_t)length, stream);
        if (n > 0) {
            st.actualRead += n;
            c.FilePos[entry] += n;
        }
        return n;
    }

    // The test uses >=, so the buffer never fills to the last byte. On eviction the current file
    // moves to entry 0; for example, entry 5 becomes 0, and CurrentOpenFile follows it.
    if (c.nInBuffer >= DB_CACHE_ENTRIES || c.ReadBufferLength + length >= c.READ_BUFFER_SIZE) {
        c.nInBuffer = c.ReadBufferLength = 0;
        if (c.NumOpenedFiles > 0) {
            // Keep only the file in use, as entry 0.
            memmove(c.OpenedFiles[0], c.OpenedFiles[entry], DB_KEY_LENGTH);
            c.FilePos[0] = c.FilePos[entry];
            c.FileLength[0] = c.FileLength[entry];
            c.NumOpenedFiles = 1;
            entry = 0;
            c.CurrentOpenFile = 0;
        }
    }

    // The index slot is filled before the read, but nInBuffer grows only when bytes came, so a
    // failed read leaves the slot free for the next one.
    DB_CACHE_ENTRY& e = c.pReadBufferIndex[c.nInBuffer];
    e.entry = entry;
    e.offset = offset;
    e.length = length;
    e.got = 0;
    e.data = c.ReadBufferLength;
    if (offset < 0)
        return -1;
    const int r = fseek(stream, offset, SEEK_SET);
    if (r != 0)
        return r < 0 ? r : -1;
    const int n = (int)fread(c.pReadBuffer + c.ReadBufferLength, 1, (size_t)length, stream);
    e.got = n;
    if (n > 0) {
        memcpy(buffer, c.pReadBuffer + c.ReadBufferLength, (size_t)n);
        st.actualRead += n;
        c.ReadBufferLength += n;
        c.FilePos[entry] += n;
        c.nInBuffer++;
    }
    return n;
}

int db_fread(void* buffer, int site, int length, FILE* stream)
{
    const uint32_t t0 = GetClockTicks();
    const int n = BufferedRead(stream, c.CurrentOpenFile, length, buffer);
    const int ms = Elapsed(t0);
    // Out-of-range sites are counted under site 0; totread adds the bytes asked for, not the bytes
    // got.
    if (site < 0 || site >= DB_READ_SITES)
        site = 0;
    st.readloc[site]++;
    st.readtim[site] += ms;
    st.numreads++;
    if (length > 0)
        st.totread += length;
    st.totreadtime += ms;
    const int cur = c.CurrentOpenFile;
    if (cur >= 0 && cur < DB_NAME_ENTRIES) {
        if (length > 0)
            st.filecnt[cur] += length;
        st.filetim[cur] += ms;
    }
    return n;
}

int db_fread2(void* buffer, int site, int length, FILE* stream, int buffered)
{
    if (buffered)
        return db_fread(buffer, site, length, stream) > 0;
    if (length <= 0 || buffer == nullptr || stream == nullptr)
        return 0;
    return fread(buffer, 1, (size_t)length, stream) > 0;
}

int db_fclose(FILE* stream)
{
    st.openFile[0] = '\0';
    // Cleared even for a null stream, so the layer stops buffering whatever the close returns.
    c.CurrentOpenFile = -1;
    if (stream == nullptr)
        return EOF;
    if (st.nOpenFiles > 0)
        st.nOpenFiles--;
    return LS_fclose(stream);
}

void InitReadBuffer(int release)
{
    if (release) {
        if (c.pReadBuffer != nullptr)
            cl_free(c.pReadBuffer);
        if (c.pReadBufferIndex != nullptr)
            cl_free(c.pReadBufferIndex);
        c.pReadBuffer = nullptr;
        c.pReadBufferIndex = nullptr;
        c.nInBuffer = c.ReadBufferLength = 0;
        c.NumOpenedFiles = 0;
        c.CurrentOpenFile = -1;
        // Restoring the configured size gives a card that fell back to unbuffered another try at
        // the next allocation.
        c.READ_BUFFER_SIZE = c.configuredSize;
        c.armed = 1;
        return;
    }
    if (!c.armed)
        return;
    c.armed = 0;
    c.nInBuffer = c.ReadBufferLength = 0;
    if (c.READ_BUFFER_SIZE <= 0)
        return;
    // The buffer is allocated only if the index was; if either fails, both stay null and the size
    // becomes 0, which sends db_fopen2 down its unbuffered path.
    c.pReadBufferIndex = (DB_CACHE_ENTRY*)cl_malloc(sizeof(DB_CACHE_ENTRY) * DB_CACHE_ENTRIES);
    if (c.pReadBufferIndex != nullptr)
        c.pReadBuffer = (unsigned char*)cl_malloc((unsigned)c.READ_BUFFER_SIZE);
    if (c.pReadBuffer == nullptr) {
        if (c.pReadBufferIndex != nullptr)
            cl_free(c.pReadBufferIndex);
        c.pReadBufferIndex = nullptr;
        c.READ_BUFFER_SIZE = 0; // unbuffered for this card
    }
}

void db_EmptyReadCache(void)
{
    c.nInBuffer = c.ReadBufferLength = 0;
}

void db_ClearNameTable(void)
{
    db_EmptyReadCache();
    c.NumOpenedFiles = 0;
}

void db_SetReadBufferSize(int bytes)
{
    c.configuredSize = bytes > 0 ? bytes : 0;
    // While a card holds the cache (not armed), the new size waits for the next release.
    if (c.armed)
        c.READ_BUFFER_SIZE = c.configuredSize;
}

int db_GetReadBufferSize(void)
{
    return c.READ_BUFFER_SIZE;
}

void db_ResetStats(void)
{
    const int open = st.nOpenFiles;
    memset(&st, 0, sizeof st);
    st.nOpenFiles = open; // files still open stay counted
}

void SortFileTimes(void)
{
    bool used[DB_NAME_ENTRIES] = {};
    const int n = c.NumOpenedFiles < DB_NAME_ENTRIES ? c.NumOpenedFiles : DB_NAME_ENTRIES;
    // Selection of the eight highest filetim values; on a tie the lower entry wins, and unfilled
    // places get NumOpenedFiles. For example, filetim {5, 9, 9} with three entries gives ord 1, 2,
    // 0, 3, 3, 3, 3, 3.
    for (int k = 0; k < 8; k++) {
        int best = -1;
        for (int e = 0; e < n; e++)
            if (!used[e] && (best < 0 || st.filetim[e] > st.filetim[best]))
                best = e;
        if (best < 0) {
            st.ord[k] = c.NumOpenedFiles;
        } else {
            st.ord[k] = best;
            used[best] = true;
        }
    }
}

int16_t cl_freadS16(FILE* stream)
{
    uint8_t b[2];
    if (db_fread(b, 1, 2, stream) != 2)
        return 0;
    // Built byte by byte, so the result does not depend on the host's byte order: bytes FE FF give
    // -2.
    return (int16_t)(b[0] | b[1] << 8);
}

int32_t cl_freadS32(FILE* stream)
{
    uint8_t b[4];
    if (db_fread(b, 1, 4, stream) != 4)
        return 0;
    return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}
