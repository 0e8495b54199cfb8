/*
 * Keeps the unit's profile record in one file-scope struct and moves it between three places. The
 * settings task supplies the owner lines through a mailbox exchange of a packed personalization
 * block. The database and current version info fill the rest through T_MMC_bFillProfileStruct. A
 * card's profile.txt holds the record as CR LF text, formatted and parsed here. On mount,
 * T_MMC_vProfileExchange parses the card file into a copy of the record and refreshes the record
 * from the unit. It then compares SEDU, SEIU and SENU to decide whether to adopt the card's owner
 * lines and whether to rewrite the file; the writer formats whatever the record holds, so it must
 * be filled first.
 */
#include "card/t_mmc_profile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/t_nvram.h"
#include "core/u_task_mailbox.h"
#include "core/u_update.h"
#include "core/u_version.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"

namespace {

// Pairs the four-letter tag written in the file with the database item fetched for it.
struct PROFILE_ID {
    const char* name;
    FOURCHARID id; // 0: not an item, the value is fixed
};

// Table order is file order.
constexpr PROFILE_ID s_ids[MMC_PROFILE_IDS] = {
    {"SEDB", FCID_SEDB}, {"SEDU", FCID_SEDU}, {"SEIB", FCID_SEIB}, {"SEIU", FCID_SEIU}, {"SENB", FCID_SENB},
    {"SENU", FCID_SENU}, {"SETB", FCID_SETB}, {"SLNG", FCID_SLNG}, {"SLNS", FCID_SLNS}, {"SMDL", FCID_SMDL},
    {"SIMT", FCID_SIMT}, {"WVER", 0},         {"RVER", 0},         {"TVER", 0},
};
// Positions in s_ids and u32IdVals: SEDU, SEIU, SENU and TVER sit at entries 1, 3, 5 and 13 of the
// table above, so reordering the table means changing these.
constexpr int kSEDU = 1, kSEIU = 3, kSENU = 5, kTVER = 13;
// Written as the record's format version; the formatter prints 1010 as "Ver.1.010".
constexpr int kFormatVersion = 1010;
// Separates owner lines inside the packed personalization block.
constexpr U8 kLineSep = 0x03;
constexpr PRIORITY kMsgPriority = 3;

// The unit's profile record shared by every function here; T_MMC_psProfileData hands out a
// read-only pointer to it.
MMC_PROFILE_DATA s_sProfileData;

// Copies at most size-1 bytes and always terminates, so a longer value is cut: with size 21 and
// len 30, 20 bytes are kept. size must be at least 1.
void CopyText(char* out, size_t size, const char* text, size_t len)
{
    if (len >= size)
        len = size - 1;
    memcpy(out, text, len);
    out[len] = 0;
}

// The version record holds wide text, high byte first.
void Narrow(char* out, size_t size, const BYTE* wide, size_t wideSize)
{
    size_t n = 0;
    // Takes the second (low) byte of each two-byte character and stops at a zero pair, at the end
    // of the wide buffer, or when only the terminator's byte is left; an odd trailing byte is
    // ignored.
    for (size_t i = 0; i + 1 < wideSize && (wide[i] || wide[i + 1]) && n + 1 < size; i += 2)
        out[n++] = (char)wide[i + 1];
    out[n] = 0;
}

// Zero when the settings task has no mailbox; callers treat that as no settings task.
MBOX SettingsMailbox()
{
    return U_TASK_MAILBOX_Find(FCID_TNVR);
}

// The block goes with the request (a write) and comes back in the answer
// (a read): a request given up is the settings task's, block and all.
bool Exchange(CMD_ID cmd, PERSONALIZATION_DATA_BLOCK* block)
{
    const MBOX nvr = SettingsMailbox();
    if (nvr == 0)
        return false;
    // The message is zeroed, so a read request carries an all-zero block.
    auto* msg = static_cast<MSG_READ_PERSONALIZED*>(H_MEMORY_pvMalloc(sizeof(MSG_READ_PERSONALIZED)));
    memset(msg, 0, sizeof *msg);
    msg->header.Cmd = cmd;
    if (cmd == CMD_ID_WRITE_PERSONALIZED)
        msg->block = *block;
    msg->bSuccess = FALSE;
    // Blocks on SEMA_MMC_MISC for the answer; any nonzero rc means no usable answer came.
    const ERC rc = L_MBOX_SendWait(nvr, &msg->header.msghdr, kMsgPriority, SEMA_MMC_MISC);
    if (rc != 0) {
        if (rc != -lsTIMEOUT) // not sent; a wait that gave up left it to the settings task
            H_MEMORY_vFree(msg);
        return false;
    }
    // The block is copied back only after a successful read, so on failure the caller's block
    // keeps what it held.
    const bool ok = msg->bSuccess != FALSE;
    if (ok && cmd == CMD_ID_READ_PERSONALIZED)
        *block = msg->block;
    H_MEMORY_vFree(msg);
    return ok;
}

void FetchOwnerLines(MMC_OWNER_LINES lines)
{
    // Zeroed first, so a missing settings task or a failed read leaves four empty lines.
    memset(lines, 0, sizeof(MMC_OWNER_LINES));
    PERSONALIZATION_DATA_BLOCK block = {};
    if (Exchange(CMD_ID_READ_PERSONALIZED, &block))
        T_MMC_vDecompressPersonalizationData(&block, lines);
}

std::string CardRoot(U32 slot)
{
    // Any slot other than 0 maps to the second card's mount point.
    return P_HOST_DevicePath(slot == 0 ? "/mnt/mmc0/" : "/mnt/mmc1/");
}

// The file's bytes when it is a regular file shorter than 512 bytes.
bool ReadProfileFile(U32 slot, std::string* text)
{
    const std::string path = CardRoot(slot) + "profile.txt";
    // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps the open from blocking on a FIFO;
    // fstat below then drops anything that is not a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    char buf[MMC_PROFILE_FILE_BYTES];
    ssize_t n = -1;
    // Only files of at most 511 bytes are read, with one read expected to return the whole file.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (off_t)MMC_PROFILE_FILE_BYTES)
        n = read(fd, buf, sizeof buf);
    close(fd);
    // n stays -1 when any check above failed; a read shorter than the file size also fails.
    if (n < 0 || n != st.st_size)
        return false;
    text->assign(buf, (size_t)n);
    return true;
}

// "0x" and up to eight hexadecimal digits.
U32 HexValue(const char* p)
{
    // An optional 0x or 0X prefix is skipped and at most eight hex digits are copied, so
    // "0x123456789" yields 0x12345678.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    char digits[9] = {};
    size_t n = 0;
    while (n < 8 && isxdigit((unsigned char)p[n])) {
        digits[n] = p[n];
        ++n;
    }
    return (U32)atoh(digits);
}

bool SameLines(const MMC_OWNER_LINES a, const MMC_OWNER_LINES b)
{
    // Compares only the first 20 characters of each of the four lines.
    for (int i = 0; i < 4; ++i)
        if (strncmp(a[i], b[i], MMC_PROFILE_LINE_CHARS) != 0)
            return false;
    return true;
}

bool SameProfile(const MMC_PROFILE_DATA& card, const MMC_PROFILE_DATA& unit)
{
    const MMC_VERSION_TEXTS &c = card.sVersionInfo, &u = unit.sVersionInfo;
    // The format version is compared as a number and each text only up to its field size.
    if (card.numVerNumX1000 != unit.numVerNumX1000 || strncmp(c.version, u.version, 40) != 0 ||
        strncmp(c.date, u.date, 40) != 0 || strncmp(c.rev, u.rev, 20) != 0 || strncmp(c.speed, u.speed, 20) != 0)
        return false;
    if (!SameLines(card.PersonalizationData, unit.PersonalizationData))
        return false;
    // All 14 identification values must match, the fixed ones included.
    return memcmp(card.u32IdVals, unit.u32IdVals, sizeof card.u32IdVals) == 0;
}

void Adopt(const MMC_PROFILE_DATA& card)
{
    // The lines are pushed to the settings task and copied into the record only when they differ
    // from the record's lines.
    if (!T_MMC_bComparePersonalizationData(card.PersonalizationData)) {
        T_MMC_vUpdatePersonalizationData(card.PersonalizationData);
        T_MMC_vCopyPersonalizationData(card.PersonalizationData);
    }
}

// The text up to the separator and the rest; false without the separator.
bool Split(const std::string& line, char sep, std::string* head, std::string* rest)
{
    // Splits at the first separator only: "Ver.1.2.3" with '.' gives "Ver" and "1.2.3".
    const size_t at = line.find(sep);
    if (at == std::string::npos)
        return false;
    *head = line.substr(0, at);
    *rest = line.substr(at + 1);
    return true;
}

bool ParseVersionLine(const std::string& line, MMC_VERSION_TEXTS* v)
{
    // Expects tag '.' value for each field in this order, the first three ended by ';' and the
    // last running to the line's end, as in "Ver.A;Dat.B;Rev.C;Spd.D".
    struct Field {
        const char* tag;
        char* out;
        size_t size;
        char end;
    } fields[] = {{"Ver", v->version, sizeof v->version, ';'},
                  {"Dat", v->date, sizeof v->date, ';'},
                  {"Rev", v->rev, sizeof v->rev, ';'},
                  {"Spd", v->speed, sizeof v->speed, 0}};
    std::string rest = line, tag, value;
    for (Field& f : fields) {
        // A missing or out-of-order tag fails the whole line, leaving earlier fields already
        // written.
        if (!Split(rest, '.', &tag, &rest) || tag != f.tag)
            return false;
        if (f.end != 0) {
            if (!Split(rest, f.end, &value, &rest))
                return false;
        } else {
            value = rest;
        }
        CopyText(f.out, f.size, value.c_str(), value.size());
    }
    return true;
}

} // namespace

const MMC_PROFILE_DATA* T_MMC_psProfileData(void)
{
    return &s_sProfileData;
}

BOOLEAN T_MMC_bFillProfileStruct(void)
{
    MMC_PROFILE_DATA& p = s_sProfileData;
    // Rebuilt on each call: format version, narrowed version texts, database values, then owner
    // lines.
    p.numVerNumX1000 = kFormatVersion;
    const VERSION_INFO* v = VERSION_pversion_infoGetCurrentVersion();
    Narrow(p.sVersionInfo.version, sizeof p.sVersionInfo.version, v->version, sizeof v->version);
    Narrow(p.sVersionInfo.date, sizeof p.sVersionInfo.date, v->date, sizeof v->date);
    Narrow(p.sVersionInfo.speed, sizeof p.sVersionInfo.speed, v->speed, sizeof v->speed);
    Narrow(p.sVersionInfo.rev, sizeof p.sVersionInfo.rev, v->rev, sizeof v->rev);
    for (U32 i = 0; i < MMC_PROFILE_IDS; ++i) {
        // Entries without an item get the constant 3; an item the database cannot fetch is stored
        // as 0xFFFFFFFF.
        if (s_ids[i].id == 0) {
            p.u32IdVals[i] = 3;
            continue;
        }
        U32 value = 0;
        p.u32IdVals[i] = H_DATABASE_bFetchU32(s_ids[i].id, &value, nullptr, nullptr) ? value : 0xFFFFFFFFu;
    }
    FetchOwnerLines(p.PersonalizationData);
    // Always TRUE.
    return TRUE;
}

U32 T_MMC_u32FormatProfile(const MMC_PROFILE_DATA* pProfile, char* pOut, U32 u32Size)
{
    const MMC_PROFILE_DATA& p = *pProfile;
    std::string text;
    char line[256];
    // 1010 is split into 1 and 010, printing "Profile:Ver.1.010".
    snprintf(line, sizeof line, "Profile:Ver.%1d.%03d%s", p.numVerNumX1000 / 1000, p.numVerNumX1000 % 1000, "\r\n");
    text += line;
    const MMC_VERSION_TEXTS& v = p.sVersionInfo;
    // The precisions stop each text at its field size even when the field has no terminator.
    snprintf(line, sizeof line, "Ver.%.40s%sDat.%.40s%sRev.%.20s%sSpd.%.20s%s", v.version, ";", v.date, ";", v.rev,
             ";", v.speed, "\r\n");
    text += line;
    for (U32 i = 0; i < MMC_PROFILE_IDS; ++i) {
        // Each ID line is tag, ';' and the value as 0x plus eight lowercase hex digits, e.g.
        // "SEDU;0x0000002a".
        snprintf(line, sizeof line, "%s%s0x%08x%s", s_ids[i].name, ";", p.u32IdVals[i], "\r\n");
        text += line;
    }
    for (int i = 0; i < 4; ++i) {
        snprintf(line, sizeof line, "P%1d%s%.20s%s", i + 1, ";", p.PersonalizationData[i], "\r\n");
        text += line;
    }
    // The text must fit with its terminator; a text of exactly u32Size characters returns 0 and
    // writes nothing.
    if (text.size() >= u32Size)
        return 0;
    memcpy(pOut, text.c_str(), text.size() + 1);
    return (U32)text.size();
}

BOOLEAN T_MMC_bWriteProfileFile(int slot)
{
    if (slot != 0 && slot != 1)
        return FALSE;
    // With a 512-byte buffer a profile of 512 characters or more is not written, matching the
    // reader's limit.
    char text[MMC_PROFILE_FILE_BYTES] = {};
    const U32 len = T_MMC_u32FormatProfile(&s_sProfileData, text, sizeof text);
    if (len == 0)
        return FALSE;
    const std::string path = CardRoot((U32)slot) + "profile.txt";
    // O_TRUNC replaces any earlier profile; O_NOFOLLOW refuses to write through a symbolic link.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return FALSE;
    const bool ok = write(fd, text, len) == (ssize_t)len;
    // fsync runs even after a short write and close is always reached, so the descriptor is
    // released on every path.
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && ok && synced ? TRUE : FALSE;
}

BOOLEAN T_MMC_bParseProfile(const char* pText, U32 u32Length, MMC_PROFILE_DATA* pProfile)
{
    if (pText == nullptr || pProfile == nullptr)
        return FALSE;
    std::vector<std::string> lines;
    // Splits on CR LF; a last line without CR LF is kept, and text ending in CR LF adds no empty
    // line.
    const std::string text(pText, u32Length);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    size_t n = 0;
    // Yields lines in order and fails at the end or at the first empty line, so a blank line ends
    // the profile there.
    auto next = [&](std::string* line) {
        if (n >= lines.size() || lines[n].empty())
            return false;
        *line = lines[n++];
        return true;
    };
    std::string line, head, rest;
    // The first line's head, such as "Profile:Ver", is not checked; the rest after the first '.'
    // is the version text, e.g. "1.010".
    if (!next(&line) || !Split(line, '.', &head, &rest))
        return FALSE;
    pProfile->numVerNumX1000 = (int)U_UPDATE_u32ParseVersionText(rest.c_str());
    if (!next(&line) || !ParseVersionLine(line, &pProfile->sVersionInfo))
        return FALSE;
    // Needs 14 recognised ID lines or stops at TVER; lines whose first four characters match no
    // tag are skipped without counting, and a repeated tag counts again.
    for (U32 counted = 0; counted < MMC_PROFILE_IDS;) {
        if (!next(&line) || !Split(line, ';', &head, &rest))
            return FALSE;
        int found = -1;
        // Only the first four characters are compared, so "SEDUX" still matches SEDU.
        for (U32 i = 0; i < MMC_PROFILE_IDS; ++i)
            if (head.size() >= 4 && head.compare(0, 4, s_ids[i].name) == 0)
                found = (int)i;
        if (found < 0)
            continue;
        pProfile->u32IdVals[found] = HexValue(rest.c_str());
        ++counted;
        // TVER is last in file order, so reaching it ends the ID section; IDs not seen keep what
        // they held.
        if (found == kTVER)
            break;
    }
    // Four owner lines must follow, each 'P', a digit and ';'; the number picks the slot, so order
    // is free and a repeated number overwrites.
    for (int owner = 0; owner < 4; ++owner) {
        if (!next(&line) || !Split(line, ';', &head, &rest))
            return FALSE;
        if (head.size() < 2 || head[0] != 'P' || !isdigit((unsigned char)head[1]))
            return FALSE;
        // strtol reads every digit, so "P12" gives 12 and fails the range check.
        const long number = strtol(head.c_str() + 1, nullptr, 10);
        if (number < 1 || number > 4)
            return FALSE;
        CopyText(pProfile->PersonalizationData[number - 1], MMC_PROFILE_LINE_CHARS + 1, rest.c_str(), rest.size());
    }
    return TRUE;
}

BOOLEAN T_MMC_bComparePersonalizationData(const MMC_OWNER_LINES lines)
{
    return SameLines(lines, s_sProfileData.PersonalizationData) ? TRUE : FALSE;
}

void T_MMC_vCopyPersonalizationData(const MMC_OWNER_LINES lines)
{
    // strnlen caps each line at 20 characters.
    for (int i = 0; i < 4; ++i)
        CopyText(s_sProfileData.PersonalizationData[i], MMC_PROFILE_LINE_CHARS + 1, lines[i],
                 strnlen(lines[i], MMC_PROFILE_LINE_CHARS));
}

void T_MMC_vCompressPersonalizationData(const MMC_OWNER_LINES lines, PERSONALIZATION_DATA_BLOCK* pBlock)
{
    // Packs each line's text up to 20 characters back to back, with 0x03 after the first three:
    // "A", "", "B", "" become 'A',03,03,'B',03 then zero fill.
    auto* out = reinterpret_cast<U8*>(pBlock);
    memset(out, 0, sizeof *pBlock);
    size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t len = strnlen(lines[i], MMC_PROFILE_LINE_CHARS);
        memcpy(out + n, lines[i], len);
        n += len;
        if (i < 3)
            out[n++] = kLineSep;
    }
}

void T_MMC_vDecompressPersonalizationData(const PERSONALIZATION_DATA_BLOCK* pBlock, MMC_OWNER_LINES lines)
{
    memset(lines, 0, sizeof(MMC_OWNER_LINES));
    const auto* in = reinterpret_cast<const U8*>(pBlock);
    const size_t size = sizeof *pBlock;
    size_t at = 0;
    for (int taken = 0; taken < 4 && at < size && in[at] != 0; ++taken) {
        if (in[at] == kLineSep) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < size && in[end] != 0 && in[end] != kLineSep)
            ++end;
        CopyText(lines[taken], MMC_PROFILE_LINE_CHARS + 1, reinterpret_cast<const char*>(in + at), end - at);
        at = end < size && in[end] == kLineSep ? end + 1 : end;
    }
}

void T_MMC_vUpdatePersonalizationData(const MMC_OWNER_LINES lines)
{
    // Without a settings task nothing is packed; a failed exchange is not reported.
    if (SettingsMailbox() == 0)
        return;
    PERSONALIZATION_DATA_BLOCK block;
    T_MMC_vCompressPersonalizationData(lines, &block);
    Exchange(CMD_ID_WRITE_PERSONALIZED, &block);
}

void T_MMC_vProfileExchange(U32 slot, BOOLEAN bWriteEnabled)
{
    if (slot >= 2)
        return;
    std::string text;
    // The card copy starts as the unit's record, so fields the file leaves out keep the unit's
    // values.
    MMC_PROFILE_DATA card = s_sProfileData;
    if (!ReadProfileFile(slot, &text) || !T_MMC_bParseProfile(text.data(), (U32)text.size(), &card)) {
        // No readable profile: the card gets the unit's.
        if (bWriteEnabled) {
            T_MMC_bFillProfileStruct();
            T_MMC_bWriteProfileFile((int)slot);
        }
        return;
    }
    // Refreshed after parsing, so the comparisons below use the unit's current values.
    T_MMC_bFillProfileStruct();
    const U32* c = card.u32IdVals;
    const U32* u = s_sProfileData.u32IdVals;
    // Three cases on SEDU, SEIU and SENU: all equal to the unit's adopts the card's lines and
    // rewrites only on a difference; all zero adopts without writing; zero, zero and SENU 1 adopts
    // and always writes. Any other values touch neither unit nor card.
    if (c[kSEDU] == u[kSEDU] && c[kSEIU] == u[kSEIU] && c[kSENU] == u[kSENU]) {
        Adopt(card);
        // After Adopt the record holds the card's lines, so only version or ID differences trigger
        // a rewrite, which writes the unit's values with the card's lines.
        if (bWriteEnabled && !SameProfile(card, s_sProfileData))
            T_MMC_bWriteProfileFile((int)slot);
    } else if (c[kSEDU] == 0 && c[kSEIU] == 0 && c[kSENU] == 0) {
        Adopt(card);
    } else if (c[kSEDU] == 0 && c[kSEIU] == 0 && c[kSENU] == 1) {
        Adopt(card);
        if (bWriteEnabled)
            T_MMC_bWriteProfileFile((int)slot);
    } else {
        log_me("[%d]%s: slot %u holds another unit's profile", __LINE__, __func__, (unsigned)slot);
    }
}
