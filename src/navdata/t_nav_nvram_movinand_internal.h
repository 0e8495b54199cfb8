// State of the flash record module, open to its tests.
#pragma once

namespace tnavnvram {

// Called after each file step of a closing batch (a file written, the list
// of changes put in place, a record renamed or deleted), so a test can cut
// the work off at any of them; NULL when unused.
extern void (*g_pfnBatchStep)(void);

} // namespace tnavnvram
