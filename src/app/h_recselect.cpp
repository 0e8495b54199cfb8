/*
 * Takes a beam number and does nothing with it.
 */
#include "app/h_recselect.h"

void H_RECSELECT_vConnectElementToReceiver(U32 beam)
{
    (void)beam;
}
