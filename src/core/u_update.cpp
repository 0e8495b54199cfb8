/*
 * Reads and checks software-update image trailers and writes the hand-over file. bReadTrailer
 * opens a bare name inside a folder and passes the descriptor to bReadTrailerFd, which streams the
 * whole image once and keeps its last 512 bytes. bModelAccepted and u32TrailerVersion then read
 * the first "model" and "version" entries through FirstValue. Versions compare as integers in
 * thousandths, and u32CurrentVersion turns the running software's wide version text into the same
 * form. bWriteHandOver puts the chosen path into place through a side file and a rename.
 */
#include "core/u_update.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/u_model.h"
#include "core/u_version.h"
#include "platform/p_host.h"

namespace {

struct MODEL_NAME {
    U32 u32Model;
    const char* pcName;
};

// Only the models this program is built for.
constexpr MODEL_NAME sLinuxModelNames[] = {
    {599, "TR599"},
};

// Longest value kept; buffers are one larger for the terminator.
constexpr size_t kValueChars = 63;

// The value of the first entry "key=..." of the trailer: at most 63
// characters up to the first white space. Entries run from the first byte,
// each NUL-ended, to an empty one or the end of the 512 bytes.
bool FirstValue(const char* trailer, const char* key, char value[kValueChars + 1])
{
    if (trailer == nullptr)
        return false;
    const size_t keyLen = strlen(key);
    size_t at = 0;
    while (at < UPDATE_TRAILER_BYTES && trailer[at] != 0) {
        // strnlen stops at the trailer's end. An entry without a NUL therefore ends at byte 512,
        // and the next step leaves the loop.
        size_t len = strnlen(trailer + at, UPDATE_TRAILER_BYTES - at);
        const char* entry = trailer + at;
        // len > keyLen together with the '=' test keeps "model" from matching "modelx=...". A
        // "model=" entry with only spaces after it still matches, and it decides the search: the
        // function returns false without looking at later entries.
        if (len > keyLen && memcmp(entry, key, keyLen) == 0 && entry[keyLen] == '=') {
            auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
            size_t i = keyLen + 1;
            while (i < len && space(entry[i]))
                ++i;
            size_t n = 0;
            // Longer values are cut to 63 characters rather than refused.
            for (; i < len && n < kValueChars && !space(entry[i]); ++i)
                value[n++] = entry[i];
            value[n] = 0;
            return n > 0;
        }
        at += len + 1;
    }
    return false;
}

// True only for a non-empty run of ASCII digits, with no sign and no spaces.
bool Digits(const char* p, const char* end)
{
    if (p == end)
        return false;
    for (; p < end; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

} // namespace

const char* U_UPDATE_pcModelName(U32 u32Model)
{
    for (const MODEL_NAME& m : sLinuxModelNames)
        if (m.u32Model == u32Model)
            return m.pcName;
    return nullptr;
}

BOOLEAN U_UPDATE_bModelAccepted(const char* pTrailer, U32 u32Model)
{
    char value[kValueChars + 1];
    if (!FirstValue(pTrailer, "model", value))
        return FALSE;
    // The wildcard is checked before the name table, so "all" passes even for a model that has no
    // update name.
    if (strcmp(value, "all") == 0)
        return TRUE;
    const char* name = U_UPDATE_pcModelName(u32Model);
    return name != nullptr && strcmp(value, name) == 0 ? TRUE : FALSE;
}

U32 U_UPDATE_u32TrailerVersion(const char* pTrailer)
{
    char value[kValueChars + 1];
    if (!FirstValue(pTrailer, "version", value))
        return 0;
    const char* end = value + strlen(value);
    // At most nine digits keep the value below 10^9, inside U32. The text "0" passes and returns
    // 0, the same answer as a missing entry.
    if (!Digits(value, end) || end - value > 9)
        return 0;
    return (U32)strtoul(value, nullptr, 10);
}

U32 U_UPDATE_u32ParseVersionText(const char* pText)
{
    if (pText == nullptr)
        return 0;
    const char* dot = strchr(pText, '.');
    // A whole part of 1 to 6 digits keeps the result at most 999999 * 1000 + 999, which fits in
    // U32.
    if (dot == nullptr || !Digits(pText, dot) || dot - pText > 6)
        return 0;
    const char* end = pText + strlen(pText);
    // Thousandths: "1.9" is 1900, "1.009" is 1009.
    if (!Digits(dot + 1, end) || end - (dot + 1) > 3)
        return 0;
    // Short fractions are scaled to thousandths: "1.09" reads 9, and two multiplications make 90,
    // giving 1090. "12.5" gives 12500. An empty fraction such as "1." fails Digits, so the result
    // is 0.
    U32 frac = (U32)strtoul(dot + 1, nullptr, 10);
    for (ptrdiff_t n = end - (dot + 1); n < 3; ++n)
        frac *= 10;
    return (U32)strtoul(pText, nullptr, 10) * 1000 + frac;
}

U32 U_UPDATE_u32CurrentVersion(void)
{
    const VERSION_INFO* v = VERSION_pversion_infoGetCurrentVersion();
    // Each 16-bit unit gives one char, and the zeroed array always leaves a terminator. The loop
    // stops at the first zero unit and keeps only each unit's low byte.
    char text[sizeof v->version / 2 + 1] = {};
    // The record holds wide text, high byte first.
    for (size_t i = 0; i + 1 < sizeof v->version && (v->version[i] || v->version[i + 1]); i += 2)
        text[i / 2] = (char)v->version[i + 1];
    return U_UPDATE_u32ParseVersionText(text);
}

BOOLEAN U_UPDATE_bReadTrailerFd(int fd, char pTrailer[UPDATE_TRAILER_BYTES])
{
    struct stat st;
    // Only regular files pass; a directory, pipe or device fails before any read.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    if ((U64)st.st_size < UPDATE_TRAILER_BYTES || (U64)st.st_size > UPDATE_MAX_IMAGE_BYTES)
        return FALSE;
    // Rewinds, so the descriptor's earlier position does not matter; a descriptor that cannot seek
    // fails here.
    if (lseek(fd, 0, SEEK_SET) != 0)
        return FALSE;
    // A ring of the last 512 bytes, filled as the image streams past once.
    char ring[UPDATE_TRAILER_BYTES];
    U64 total = 0;
    char buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FALSE;
        }
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            ring[(total + (U64)i) % UPDATE_TRAILER_BYTES] = buf[i];
        total += (U64)n;
        if (total > UPDATE_MAX_IMAGE_BYTES)
            return FALSE;
    }
    // The byte count must equal the size fstat reported, so a file that grew or shrank while being
    // read is refused.
    if (total != (U64)st.st_size)
        return FALSE;
    // Unrolls the ring from its oldest byte. For example, with total = 1000, pTrailer[0] is
    // ring[488], which holds file byte 488, the first of the last 512.
    for (U32 i = 0; i < UPDATE_TRAILER_BYTES; ++i)
        pTrailer[i] = ring[(total + i) % UPDATE_TRAILER_BYTES];
    return TRUE;
}

BOOLEAN U_UPDATE_bReadTrailer(const char* pFolder, const char* pName, char pTrailer[UPDATE_TRAILER_BYTES])
{
    // A bare name only: a '/' could reach a subfolder or outside pFolder.
    if (pFolder == nullptr || pName == nullptr || *pName == 0 || strchr(pName, '/') != nullptr)
        return FALSE;
    std::string path = pFolder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += pName;
    // No waiting on a pipe, no following a link planted under the name.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    // The descriptor is closed whatever the read result.
    const BOOLEAN ok = U_UPDATE_bReadTrailerFd(fd, pTrailer);
    close(fd);
    return ok;
}

const char* U_UPDATE_pcHandOverPath(void)
{
    // thread_local, so the returned pointer stays valid until the same thread calls again.
    static thread_local std::string path;
    path = P_HOST_DevicePath("/tmp/up_fname.txt");
    return path.c_str();
}

BOOLEAN U_UPDATE_bWriteHandOver(const char* pImagePath)
{
    if (pImagePath == nullptr || *pImagePath == 0)
        return FALSE;
    const std::string target = U_UPDATE_pcHandOverPath();
    const std::string aside = target + ".new";
    // Removes a side file left by an earlier failed attempt, since O_EXCL below refuses an
    // existing file.
    unlink(aside.c_str());
    const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        perror("fopen failed:");
        return FALSE;
    }
    const size_t len = strlen(pImagePath);
    // One write call; a short write counts as failure and is not retried.
    bool ok = write(fd, pImagePath, len) == (ssize_t)len;
    if (!ok)
        perror("fprintf failed:");
    // Syncing before the rename means the name never points at a file whose contents are not yet
    // on storage.
    if (ok && fsync(fd) != 0) {
        perror("fflush failed:");
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        perror("fclose failed:");
        ok = false;
    }
    // The rename replaces a link at the name rather than writing through it.
    if (ok && rename(aside.c_str(), target.c_str()) != 0) {
        perror("rename failed:");
        ok = false;
    }
    if (!ok)
        unlink(aside.c_str());
    return ok ? TRUE : FALSE;
}
