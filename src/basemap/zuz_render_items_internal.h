// Module state of the render items, for the module and its tests.
#pragma once

namespace Quillon {

// Spreads the labels of successive chains along them (0 .. 3); process-wide.
extern int chainSelectionQuadrant;

} // namespace Quillon
