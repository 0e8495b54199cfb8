// The display backlight: brightness levels 0 to 10 written to the kernel's
// PWM backlight files, and the "SBAK" setting that follows them.
#pragma once
#include "kernel/l_mbox.h"

typedef enum tag_DISPLAY_BACKLIGHT : U32 {
    DISPLAY_BACKLIGHT_OFF = 0,
    DISPLAY_BACKLIGHT_1 = 1,
    DISPLAY_BACKLIGHT_2 = 2,
    DISPLAY_BACKLIGHT_LOW = 3,
    DISPLAY_BACKLIGHT_4 = 4,
    DISPLAY_BACKLIGHT_5 = 5,
    DISPLAY_BACKLIGHT_MEDIUM = 6,
    DISPLAY_BACKLIGHT_7 = 7,
    DISPLAY_BACKLIGHT_8 = 8,
    DISPLAY_BACKLIGHT_HIGH = 9,
    DISPLAY_BACKLIGHT_MAX = 10,
    DISPLAY_BACKLIGHT_DEFAULT = 10,
} DISPLAY_BACKLIGHT;

typedef struct tag_BACKLIGHT_LEVELS {
    int analog;
    int digital; // what is written to the device
} BACKLIGHT_LEVELS;

extern const BACKLIGHT_LEVELS s_nBacklightLevels[DISPLAY_BACKLIGHT_MAX + 1];

// Board paths; each goes through P_HOST_DevicePath.
extern const char* const BRIGHTNESS_DIGITAL;
extern const char* const BACKLIGHT_PWM_RUN;
extern const char* const REVISION_BITS;

// Reads the board revision, creates "SBAK" and subscribes the mailbox to its
// changes, then applies the stored level (at least level 5).
void H_BACKLIGHT_vSetup(MBOX mailbox);
void H_BACKLIGHT_vChangeIntensity(U32 intensityIndex);
void H_BACKLIGHT_vEnableDisableBacklight(BOOLEAN bOn);
// Steps "SBAK" by the amount within 0..10; FALSE when nothing moved.
BOOLEAN H_BACKLIGHT_bChange(S32 s32Amount);
void H_BACKLIGHT_vSave(void);
void H_BACKLIGHT_vRestore(void);
void H_BACKLIGHT_vProcessRevisionBits(U32 RevisionBits);
// The revision read by the last set-up.
int H_BACKLIGHT_nRevisionBits(void);
