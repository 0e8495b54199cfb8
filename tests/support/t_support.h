// Shared helpers for the unit's tests.
#pragma once
#include <functional>
#include <string>

namespace tsupport {
// A fresh empty folder under the build's temporary area; removed by the caller.
std::string MakeTempDir(const std::string& tag);
// Removes a folder tree.
void RemoveTree(const std::string& path);
// A test source's own path as an absolute one: a compiler cache may hand the
// compiler relative paths, so __FILE__ alone does not find files beside it.
std::string SourceFile(const char* pcFile);

// A limit on how long a test waits for the code under test, scaled by the
// environment's TARROW_TEST_TIME_SCALE (a factor, 1 when unset; raise it on a
// slow or loaded machine). Limits only end a wait that failed: a wait ends as
// soon as its condition holds.
int ScaledMs(int ms);
// Checks pred every pollMs until it holds (TRUE) or ScaledMs(limitMs) of the
// steady clock have passed (FALSE, after a last check).
bool WaitUntil(const std::function<bool()>& pred, int limitMs, int pollMs = 1);
}
