/*
 * Turns URLs into absolute form through libxml2, maps "file" URLs to normalised local paths, and
 * maps local paths back to URLs. HTParse resolves a URL against a base and checks its length.
 * HT_psUrlPath resolves the URL, keeps only "file" URLs without a host and normalises their path.
 * HTWWWToLocal puts the device root in front, and HTLocalToWWW takes it off again before adding
 * the access name. Every returned string is made by psDup with malloc, and the caller frees it
 * with free().
 */
#include "portinfo/ht_url.h"

#include <libxml/uri.h>
#include <libxml/xmlmemory.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "platform/p_host.h"

namespace {

// Copies the string with its terminator onto the heap; a failed malloc gives NULL, which every
// caller passes on as its own NULL result.
char* psDup(const std::string& s)
{
    char* p = (char*)malloc(s.size() + 1);
    if (p != nullptr)
        memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// "a//b/./c/../d" -> "/a/b/d"; ".." at the root stays at the root.
std::string sNormalise(const std::string& path)
{
    std::string out;
    size_t i = 0;
    // Using <= lets the part after the last '/' be handled too; an empty path yields one empty
    // part and so "/".
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // ".." cuts back to the last '/', dropping the previous part; when out is still empty,
            // rfind fails and erase(0) leaves it empty, which keeps ".." at the root.
            size_t k = out.rfind('/');
            out.erase(k == std::string::npos ? 0 : k);
        } else if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

} // namespace

char* HTParse(const char* url, const char* base)
{
    if (url == nullptr || strlen(url) >= (size_t)HT_MAX_URL)
        return nullptr;
    // An empty base is passed as NULL, so the URL is resolved on its own.
    xmlChar* built = xmlBuildURI((const xmlChar*)url, (base != nullptr && *base != '\0') ? (const xmlChar*)base : nullptr);
    if (built == nullptr)
        return nullptr;
    char* r = nullptr;
    // Resolving can make the URI longer than the input, so the length is checked again on the
    // built string.
    if (strlen((const char*)built) < (size_t)HT_MAX_URL)
        r = psDup((const char*)built);
    xmlFree(built);
    return r;
}

BOOLEAN HTURL_isAbsolute(const char* url)
{
    if (url == nullptr)
        return FALSE;
    const char* p = url;
    // A scheme starts with a letter and runs over letters, digits, '+', '-' and '.' up to ':'. So
    // "file:x" gives TRUE, while "/a/b" and "1x:" give FALSE; a drive name such as "c:" also
    // counts as a scheme.
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        return FALSE;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '+' ||
           *p == '-' || *p == '.')
        p++;
    return *p == ':' ? TRUE : FALSE;
}

char* HT_psUrlPath(const char* url, const char* base)
{
    char* abs = HTParse(url, base);
    if (abs == nullptr)
        return nullptr;
    char* result = nullptr;
    xmlURIPtr uri = xmlParseURI(abs);
    if (uri != nullptr && uri->scheme != nullptr && strcasecmp(uri->scheme, "file") == 0 && uri->path != nullptr &&
        uri->server == nullptr) {
        // xmlParseURI has unescaped the path already.
        result = psDup(sNormalise(uri->path));
    } else if (uri == nullptr && strncasecmp(abs, "file:", 5) == 0) {
        // Names the URI parser refuses (spaces, stray '%'): taken literally.
        const char* p = abs + 5;
        std::string s(p);
        size_t h = s.find_first_of("?#");
        if (h != std::string::npos)
            s.erase(h);
        if (s.rfind("//", 0) == 0) {
            size_t k = s.find('/', 2);
            s = (k == std::string::npos || k != 2) ? std::string() : s.substr(2);
        }
        if (!s.empty())
            result = psDup(sNormalise(s));
    }
    if (uri != nullptr)
        xmlFreeURI(uri);
    free(abs);
    return result;
}

char* HTWWWToLocal(const char* url, const char* base)
{
    char* path = HT_psUrlPath(url, base);
    if (path == nullptr)
        return nullptr;
    // P_HOST_DevicePath supplies the root; the result must stay under HT_MAX_URL, like every URL
    // here.
    std::string local = P_HOST_DevicePath(path);
    free(path);
    return local.size() < (size_t)HT_MAX_URL ? psDup(local) : nullptr;
}

char* HT_psNormalisePath(const char* path) { return path != nullptr ? psDup(sNormalise(path)) : nullptr; }

char* HTLocalToWWW(const char* local, const char* access)
{
    if (local == nullptr || access == nullptr)
        return nullptr;
    std::string path = sNormalise(local);
    std::string root = P_HOST_DeviceRoot();
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    if (!root.empty()) {
        std::string nroot = sNormalise(root);
        // The root is taken off only at a part boundary. With root "/dev", "/dev/a" becomes "/a"
        // but "/device/a" stays as it is, and a path equal to the root becomes "/".
        if (path.compare(0, nroot.size(), nroot) == 0 && (path.size() == nroot.size() || path[nroot.size()] == '/'))
            path.erase(0, nroot.size());
        if (path.empty())
            path.assign(1, '/');
    }
    // Example: access "file" and the remaining path "/a/b" give "file:/a/b".
    std::string url(access);
    url += ':';
    url.append(path);
    return url.size() < (size_t)HT_MAX_URL ? psDup(url) : nullptr;
}
