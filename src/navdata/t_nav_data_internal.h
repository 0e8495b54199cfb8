// State of the record module, open to its tests.
#pragma once
#include <stddef.h>

namespace tnavdata {

// Takes the working memory of a record stream (its record buffer and the
// copy of the store it is read from); NULL uses malloc. A test puts in one
// that fails.
extern void* (*g_pfnStreamAlloc)(size_t nBytes);

} // namespace tnavdata
