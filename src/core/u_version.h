// The software version record and the start-up check for a new version.
#pragma once
#include "kernel/l_types.h"

// Each field is a wide text: 16-bit units, high byte first, ended by 0.
typedef struct tag_VERSION_INFO {
    BYTE version[40];
    BYTE date[40];
    BYTE speed[20];
    BYTE rev[20];
} VERSION_INFO;

constexpr U32 VERSION_MAJOR = 1;
constexpr U32 VERSION_MINOR = 900;
constexpr U32 VERSION_STORED = VERSION_MAJOR * 1000 + VERSION_MINOR; // as kept in "SFVR"

const VERSION_INFO* VERSION_pversion_infoGetCurrentVersion(void);
BOOLEAN VERSION_bDetectVersionChange(void);
BOOLEAN VERSION_bIsVersionChanged(void);
BOOLEAN VERSION_bIsUpgradingToGroupedWaypointManagement(void);
