// URL helpers of the page reader and the HTML task, over libxml2's URI
// functions. Only "file" URLs name local files; every path that comes out is
// normalised (no "." or ".." parts, no empty parts), so a ".." chain stops at
// the root.
#pragma once
#include "kernel/l_types.h"

constexpr int HT_MAX_URL = 512; // URLs of this length or more are refused

// The URL made absolute against base (NULL or empty: none); heap string the
// caller frees with free(), NULL when it cannot be made or is too long.
char* HTParse(const char* url, const char* base);
// TRUE when the URL names its scheme.
BOOLEAN HTURL_isAbsolute(const char* url);
// The normalised local path of a "file" URL (any letter case) resolved against
// base, without the device root; NULL for other schemes or no path. Heap string.
char* HT_psUrlPath(const char* url, const char* base);
// As HT_psUrlPath, with the device root put in front: the file to open.
char* HTWWWToLocal(const char* url, const char* base);
// A path without "." or ".." parts or empty parts (heap string).
char* HT_psNormalisePath(const char* path);
// A local file name (device root taken off again) as access + ":" + path.
char* HTLocalToWWW(const char* local, const char* access);
