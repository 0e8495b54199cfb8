/*
 * Builds the version record on request and detects, at start-up, whether the version stored in the
 * database differs from this build. GetCurrentVersion refills one static record on each call, so
 * every caller shares the returned pointer and a later call rewrites it. DetectVersionChange
 * compares SFVR with VERSION_STORED and writes the new value when they differ. It also caches the
 * two flags that the two Is getters return; both read FALSE until it has run.
 */
#include "core/u_version.h"

#include <cstdio>

#include "core/h_database.h"
#include "core/h_items.h"

namespace {

VERSION_INFO s_versionInfo;
BOOLEAN s_bVersionChanged = FALSE;
BOOLEAN s_bUpgradingToGroupedWaypointManagement = FALSE;

// ASCII into a wide text, cut to fit with its terminator.
void Widen(BYTE* out, size_t size, const char* text)
{
    size_t i = 0;
    // Stops while two units still fit, leaving room for the terminator. For example, size 20 holds
    // nine characters, with the terminator in bytes 18 and 19.
    for (; text[i] && (i + 2) * 2 <= size; ++i) {
        out[i * 2] = 0;
        out[i * 2 + 1] = (BYTE)text[i];
    }
    out[i * 2] = 0;
    out[i * 2 + 1] = 0;
}

bool FetchValid(FOURCHARID id, U32* value)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(id, value, &valid, nullptr) && valid;
}

} // namespace

const VERSION_INFO* VERSION_pversion_infoGetCurrentVersion(void)
{
    char text[24];
    snprintf(text, sizeof text, "%s%s", "800", "Mhz");
    Widen(s_versionInfo.speed, sizeof s_versionInfo.speed, text);
    S32 rev = 0;
    if (H_DATABASE_bFetchS32(FCID_CREV, &rev, nullptr, nullptr))
        snprintf(text, sizeof text, "%d", (int)rev);
    else
        snprintf(text, sizeof text, "---");
    Widen(s_versionInfo.rev, sizeof s_versionInfo.rev, text);
    snprintf(text, sizeof text, "%1d.%03d", (int)VERSION_MAJOR, (int)VERSION_MINOR);
    Widen(s_versionInfo.version, sizeof s_versionInfo.version, text);
    Widen(s_versionInfo.date, sizeof s_versionInfo.date, "Jan 21 2019");
    return &s_versionInfo;
}

BOOLEAN VERSION_bDetectVersionChange(void)
{
    U32 sfvr = 0, sags = 0, sage = 0;
    bool haveVersion = FetchValid(FCID_SFVR, &sfvr);
    s_bVersionChanged = !(haveVersion && sfvr == VERSION_STORED);
    s_bUpgradingToGroupedWaypointManagement =
        !(haveVersion && FetchValid(FCID_SAGS, &sags) && FetchValid(FCID_SAGE, &sage) && sage == sags);
    if (!s_bVersionChanged)
        return FALSE;
    H_DATABASE_bUpdateValueU32(FCID_SFVR, VERSION_STORED, P_NORMAL);
    return TRUE;
}

BOOLEAN VERSION_bIsVersionChanged(void)
{
    return s_bVersionChanged;
}

BOOLEAN VERSION_bIsUpgradingToGroupedWaypointManagement(void)
{
    return s_bUpgradingToGroupedWaypointManagement;
}
