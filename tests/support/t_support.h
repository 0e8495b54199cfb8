// Shared helpers for the unit's tests.
#pragma once
#include <string>

namespace tsupport {
// A fresh empty folder under the build's temporary area; removed by the caller.
std::string MakeTempDir(const std::string& tag);
// Removes a folder tree.
void RemoveTree(const std::string& path);
// The folder of a source file as __FILE__ names it. A compiler cache may hand
// the compiler paths relative to the build tree, so a relative name is taken
// from there.
std::string SourceDir(const char* file);
}
