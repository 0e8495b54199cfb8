// Fuzzes the card-file reader: the input is read as a data file record by
// record (slots and routes), then as a track file.
#include <stdint.h>
#include <stdlib.h>

#include "navdata/t_nav_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TRACK* track = static_cast<TRACK*>(malloc(sizeof(TRACK)));
    if (size > (1u << 20) || track == NULL)
        return 0;
    NAV_CARD_RECORD r;
    U32 at = 0;
    for (int k = 0; k < 100000; k++) {
        r.pTrack = NULL;
        U32 used = 0;
        NAV_READ_RESULT e = T_NAV_DATA_eReadItem(data + at, (U32)size - at, (U32)size, &r, &used);
        if (e == NAV_READ_END || e == NAV_READ_BAD)
            break;
        if (used == 0 || used > size - at)
            abort();
        at += used;
        if (e == NAV_READ_RECORD && r.header.u8Type == NAV_REC_ROUTE && r.route.nCount > NAV_MAX_ROUTE_POINTS)
            abort();
    }
    r.pTrack = track;
    U32 used = 0;
    if (T_NAV_DATA_eReadItem(data, (U32)size, (U32)size, &r, &used) == NAV_READ_RECORD && r.header.u8Type == NAV_REC_TRACK &&
        (track->sHeader.u16Count > TRACK_MAX_POINTS || track->sHeader.u16FirstDelta >= TRACK_DELTA_COUNT))
        abort();
    return 0;
}
