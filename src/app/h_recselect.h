// What remains of the sonar receiver selection in this build.
#pragma once
#include "kernel/l_types.h"

void H_RECSELECT_vConnectElementToReceiver(U32 beam);
