// The bird's-eye views of the chart source in use: none over the built-in
// base map, the full view alone over a lake chart, the full view and both
// chart-plus-bird's-eye views over vendor chart cards.
#pragma once

// Registers or removes them; called by the run-time registrations and when
// the chart source or the open chart changes.
void T_NAV_vRefreshBirdEyesViews(void);
