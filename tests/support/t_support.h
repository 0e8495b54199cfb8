// Shared helpers for the unit's tests.
#pragma once
#include <string>

namespace tsupport {
// A fresh empty folder under the build's temporary area; removed by the caller.
std::string MakeTempDir(const std::string& tag);
// Removes a folder tree.
void RemoveTree(const std::string& path);
// A test source's own path as an absolute one: a compiler cache may hand the
// compiler relative paths, so __FILE__ alone does not find files beside it.
std::string SourceFile(const char* pcFile);
}
