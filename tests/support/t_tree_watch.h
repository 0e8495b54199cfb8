// Watches a folder tree for opens: whoever opens the tree's folders or files
// (this process or the unit under test) while the watch lives is recorded,
// so a test can show that nothing reached a folder a card's link names.
// Header only.
#pragma once
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace tsupport {

class TreeWatch {
public:
    // Watches root and every folder below it as they are now (links are not
    // followed). Valid() is false when the watch could not be set.
    explicit TreeWatch(const std::string& root) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_bValid = m_fd >= 0 && Add(root);
    }
    ~TreeWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    bool Valid() const { return m_bValid; }

    // What was opened since the watch began (or the last call): one path a
    // line, a folder opened for listing as the folder itself.
    std::vector<std::string> Opened()
    {
        std::vector<std::string> out;
        alignas(struct inotify_event) char buf[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (const char* p = buf; p < buf + n;) {
                const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(p);
                if ((e->mask & IN_OPEN) != 0) {
                    const std::string& dir = m_dirs[e->wd];
                    out.push_back(e->len > 0 ? dir + "/" + e->name : dir);
                }
                p += sizeof(struct inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    bool Add(const std::string& dir)
    {
        const int wd = inotify_add_watch(m_fd, dir.c_str(), IN_OPEN | IN_DONT_FOLLOW | IN_ONLYDIR);
        if (wd < 0)
            return false;
        m_dirs[wd] = dir;
        DIR* d = opendir(dir.c_str());
        if (d == nullptr)
            return false;
        bool ok = true;
        std::vector<std::string> subs;
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st;
            const std::string path = dir + "/" + e->d_name;
            if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                subs.push_back(path);
        }
        closedir(d);
        for (const std::string& s : subs)
            ok = Add(s) && ok;
        // The listing above is the watch's own: its events are dropped.
        Opened();
        return ok;
    }

    int m_fd;
    bool m_bValid = false;
    std::map<int, std::string> m_dirs;
};

} // namespace tsupport
