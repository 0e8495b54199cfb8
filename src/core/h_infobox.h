// How a data box is drawn: its background style and where its value goes.
// Shared by every module that draws boxes through the information library.
#pragma once
#include "kernel/l_types.h"

typedef enum tag_INFO_BOX_STYLE : U32 {
    IBS_NONE = 1,
    IBS_GRAY_ROUNDED_BORDER = 2,
    IBS_GRAY_ROUNDED_BORDER_SANS_BACKGROUND = 3,
    IBS_ALWAYS_BLACK_ROUNDED_BAR = 4,
    IBS_DK_GRAY_ROUNDED_BAR = 5,
    IBS_LT_GRAY_ROUNDED_BAR = 6,
    IBS_WHITE_ROUNDED_BAR = 7,
    IBS_BLACK_BAR = 8,
    IBS_RED_BAR = 9,
    IBS_WHITE_BAR = 10,
    IBS_ALWAYS_WHITE_BAR = 11,
    IBS_SEMITRANSPARENT_TAVRO_DARK_GRAY_BAR = 12,
    IBS_SEMITRANSPARENT_GRAY_ROUNDED_BORDER = 13,
    IBS_TAVRO_LIGHT_GRAY_BAR = 14,
    IBS_TAVRO_DARK_GRAY_BAR = 15,
    IBS_TAVRO_CORVELL_YELLOW_BAR = 16,
} INFO_BOX_STYLE;

typedef enum tag_INFO_JUSTIFICATION : U32 {
    INSTRUMENTATION_JUSTIFY_LEFT = 1,
    INSTRUMENTATION_JUSTIFY_CENTER = 2,
    INSTRUMENTATION_JUSTIFY_RIGHT = 3,
    INSTRUMENTATION_JUSTIFY_RIGHT_NO_TICK = 4,
    JUSTIFY_LEFT = 6,
    JUSTIFY_RIGHT = 8,
} INFO_JUSTIFICATION;

// Stacking direction handed to a composite box's renderer.
typedef enum tag_VIB_DIRECTION : S32 {
    VIBD_DOWN = 0,
    VIBD_RIGHT = 1,
} VIB_DIRECTION;
