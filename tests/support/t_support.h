// Shared helpers for the unit's tests.
#pragma once
#include <functional>
#include <string>
#include "support/t_support.h"

namespace tsupport {
// A fresh empty folder under /tmp (short paths, whatever TMPDIR is); removed
// by the caller.
std::string MakeTempDir(const std::string& tag);
// This process's own folder under /tmp, made on first use and removed at
// exit (a death test's child's, which ends without exit handlers, lies in its
// parent's); it ends with '/', as testing::TempDir() does, for fixed names in it.
const std::string& ProcessTempDir();
// Removes a folder tree.
void RemoveTree(const std::string& path);
// A folder MakeTempDir made, removed with all under it when the object goes:
// also when the test stops early at a failed ASSERT.
struct TempTree {
    explicit TempTree(const std::string& tag) : path(MakeTempDir(tag)) {}
    ~TempTree() { RemoveTree(path); }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    const std::string path;
};
// A test source's own path as an absolute one: a compiler cache may hand the
// compiler relative paths, so __FILE__ alone does not find files beside it.
std::string SourceFile(const char* pcFile);

// A limit on how long a test waits for the code under test, scaled by the
// environment's TARROW_TEST_TIME_SCALE (a factor, 1 when unset; raise it on a
// slow machine) or, when larger, by the load: the 1-minute load average, or
// the threads runnable now when more, per CPU this process may run on
// (LoadScale). Limits only end a wait that failed: a wait ends as soon as its
// condition holds.
int ScaledMs(int ms);
// The load per usable CPU, between 1 and kMaxLoadScale (a hung test still
// ends).
constexpr double kMaxLoadScale = 8.0;
double LoadScale();
// Checks pred every pollMs until it holds (TRUE) or ScaledMs(limitMs) of the
// steady clock have passed (FALSE, after a last check).
bool WaitUntil(const std::function<bool()>& pred, int limitMs, int pollMs = 1);
}
