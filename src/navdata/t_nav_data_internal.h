// State of the record module, open to its tests.
#pragma once
#include <stddef.h>

namespace tnavdata {

// Takes the working memory of a record stream (its record buffer and the
// copy of the store it is read from); NULL uses malloc. A test puts in one
// that fails.
extern void* (*g_pfnStreamAlloc)(size_t nBytes);

// Asked before each change a card export makes in the card folder, or an
// import makes settling an unfinished export there: pcOp is "make" (a
// folder), "aside", "commit", "in", "back" (a move) or "remove", pcName the
// entry. FALSE fails that change as a card would; NULL: every change is
// made. A test puts in one that fails or stops the process.
extern bool (*g_pfnCardStep)(const char* pcOp, const char* pcName);

} // namespace tnavdata
