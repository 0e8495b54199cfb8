/*
 * Drives the display backlight through sysfs files: the brightness level, the PWM run switch and
 * the board revision read at setup. The chosen level is kept in the database item FCID_SBAK. Setup
 * seeds that item, registers the mailbox for it and writes the stored level to the device. Change,
 * save and restore only alter the item in the database, while vChangeIntensity writes a level
 * index straight to the device.
 */
#include "core/h_backlight.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "kernel/l_log.h"
#include "platform/p_host.h"

// Indexed by level (DISPLAY_BACKLIGHT_*); only the digital member of each entry is written, as
// decimal text, to the brightness file.
const BACKLIGHT_LEVELS s_nBacklightLevels[DISPLAY_BACKLIGHT_MAX + 1] = {
    {1, 1}, {2, 2}, {4, 4}, {10, 10}, {25, 25}, {50, 50}, {75, 75}, {113, 113}, {150, 150}, {200, 200}, {250, 250},
};

const char* const BRIGHTNESS_DIGITAL = "/sys/class/backlight/pwm-backlight/brightness";
const char* const BACKLIGHT_PWM_RUN = "/sys/class/pwm/ehrpwm.2:0/run";
const char* const REVISION_BITS = "/sys/module/board/parameters/system_id";

namespace {

// Default level until H_BACKLIGHT_vSave stores one; H_BACKLIGHT_vRestore writes this value back.
DISPLAY_BACKLIGHT s_BacklightLevelSaved = DISPLAY_BACKLIGHT_DEFAULT;
// Set once by H_BACKLIGHT_vSetup; 0 when the revision file is missing or empty.
int s_nRevisionBits;

// Sysfs attributes take one write each; a missing file is skipped.
void WriteDevice(const char* path, const char* text)
{
    int fd = open(P_HOST_DevicePath(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return;
    // A write shorter than the text is only logged; nothing is retried.
    size_t n = std::char_traits<char>::length(text);
    if (write(fd, text, n) != (ssize_t)n)
        log_me("backlight: short write to %s", path);
    close(fd);
}

void WriteLevelValue(int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WriteDevice(BRIGHTNESS_DIGITAL, text);
}

int ReadRevision()
{
    int fd = open(P_HOST_DevicePath(REVISION_BITS).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // At most 4 characters are read into a zeroed 5-byte buffer, so atoi always sees a terminated
    // string.
    char text[5] = {};
    ssize_t n = read(fd, text, 4);
    close(fd);
    if (n <= 0)
        return 0;
    return atoi(text);
}

BOOLEAN FetchLevel(U32* level)
{
    BOOLEAN valid = FALSE;
    // A level counts only when the fetch succeeds and the item is marked valid.
    return H_DATABASE_bFetchU32(FCID_SBAK, level, &valid, nullptr) && valid;
}

} // namespace

void H_BACKLIGHT_vChangeIntensity(U32 intensityIndex)
{
    // Indices past DISPLAY_BACKLIGHT_MAX are ignored. This writes the device only and leaves
    // FCID_SBAK unchanged.
    if (intensityIndex > DISPLAY_BACKLIGHT_MAX)
        return;
    WriteLevelValue(s_nBacklightLevels[intensityIndex].digital);
}

void H_BACKLIGHT_vEnableDisableBacklight(BOOLEAN bOn)
{
    // Only a value of exactly 1 switches the PWM on; any other value writes "0".
    WriteDevice(BACKLIGHT_PWM_RUN, bOn == 1 ? "1" : "0");
}

void H_BACKLIGHT_vSetup(MBOX mailbox)
{
    s_nRevisionBits = ReadRevision();
    log_me("%s:%d Revision bits = 0x%08x", __FILE__, __LINE__, (unsigned)s_nRevisionBits);
    // The default is set and the mailbox registered before the level is fetched. If the fetch
    // still fails, the screen is set to the brightest level.
    H_DATABASE_bUpdateEverythingU32(FCID_SBAK, DISPLAY_BACKLIGHT_DEFAULT, P_DEFAULT_SETTING, D_UNKNOWN, &Light,
                                    DB_NEVER_EXPIRES);
    H_DATABASE_bRegisterForDataWithConditions(FCID_SBAK, mailbox, TRUE, FALSE, FALSE);
    U32 level = 0;
    if (!FetchLevel(&level)) {
        WriteLevelValue(s_nBacklightLevels[DISPLAY_BACKLIGHT_MAX].digital);
        return;
    }
    // Never come up too dark to find the menu again.
    if (level < DISPLAY_BACKLIGHT_5)
        level = DISPLAY_BACKLIGHT_5;
    // A level above the table is not written to the device, but it is still stored back below.
    if (level <= DISPLAY_BACKLIGHT_MAX)
        WriteLevelValue(s_nBacklightLevels[level].digital);
    H_DATABASE_bUpdateValueU32(FCID_SBAK, level, P_NORMAL);
}

BOOLEAN H_BACKLIGHT_bChange(S32 s32Amount)
{
    U32 level = 0;
    if (!FetchLevel(&level) || s32Amount == 0)
        return FALSE;
    S32 next;
    if (s32Amount > 0) {
        // Increases are refused above DISPLAY_BACKLIGHT_HIGH, and decreases are refused at OFF.
        // Otherwise the sum is clamped to 0..DISPLAY_BACKLIGHT_MAX, so a step of -3 from level 2
        // stores 0.
        if (level > DISPLAY_BACKLIGHT_HIGH)
            return FALSE;
        next = (S32)level + s32Amount;
        if (next > (S32)DISPLAY_BACKLIGHT_MAX)
            next = DISPLAY_BACKLIGHT_MAX;
    } else {
        if (level == DISPLAY_BACKLIGHT_OFF)
            return FALSE;
        next = (S32)level + s32Amount;
        if (next < 0)
            next = 0;
    }
    // Only the database item changes here; no device file is written.
    H_DATABASE_bUpdateValueU32(FCID_SBAK, (U32)next, P_NORMAL);
    return TRUE;
}

void H_BACKLIGHT_vSave(void)
{
    U32 level = 0;
    if (FetchLevel(&level))
        s_BacklightLevelSaved = (DISPLAY_BACKLIGHT)level;
}

void H_BACKLIGHT_vRestore(void)
{
    // Without an earlier save this stores DISPLAY_BACKLIGHT_DEFAULT.
    H_DATABASE_bUpdateValueU32(FCID_SBAK, s_BacklightLevelSaved, P_NORMAL);
}

void H_BACKLIGHT_vProcessRevisionBits(U32 RevisionBits)
{
    (void)RevisionBits; // one board revision only
}

int H_BACKLIGHT_nRevisionBits(void)
{
    return s_nRevisionBits;
}
