// The engine's early returns inside its own modules.
#pragma once
#include "chartengine/ch2_types.h"

// Returns any status but success at once (reads answer success or an error).
#define CH2_TRY_SUCCESS(expr)                                                                                          \
    do {                                                                                                               \
        const ERRORCODE e_ = (expr);                                                                                   \
        if (e_ != CH2_STATUS_SUCCESS)                                                                                  \
            return e_;                                                                                                 \
    } while (0)

// Returns an error at once; soft statuses go on.
#define CH2_TRY(expr)                                                                                                  \
    do {                                                                                                               \
        const ERRORCODE e_ = (expr);                                                                                   \
        if (CH2_bIsError(e_))                                                                                          \
            return e_;                                                                                                 \
    } while (0)
