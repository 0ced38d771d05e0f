#pragma once
// Removing a test's temporary tree whatever its tests did to it: folders made unreadable or unwritable
// are opened up again first. Only the folders themselves are changed, through a handle on the folder:
// a link is removed as a link and whatever it names (a system library, a file of the user's) stays as
// it was, mode included.
#include <QByteArray>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testtree
{

namespace detail
{

// Empties the folder open as fd (which it closes).
inline void emptyFolder(int fd)
{
    ::fchmod(fd, 0700);
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub
                = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                emptyFolder(sub);
            ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

} // namespace detail

// Removes the tree at path (given as the system's bytes). A link at path itself is removed, not followed.
inline void RemoveTree(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        detail::emptyFolder(fd);
    ::rmdir(path.constData());
}

} // namespace testtree
