// The info-box requests recorded for placing again, under the module's lock.
#pragma once
#include "ui/u_info.h"

namespace uinfo {

constexpr U32 NUM_BOXES = 5;

struct INFO_BOX_REQUESTS {
    U32 nRequests;
    FOURCHARID fcid[NUM_BOXES];
    U32 nWindow[NUM_BOXES];
};
extern INFO_BOX_REQUESTS s_requests;

} // namespace uinfo
