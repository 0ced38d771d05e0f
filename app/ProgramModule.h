#pragma once
// The program's private modules lie beside its real executable: /proc/self/exe leads through the link in
// bin/ to the program's folder.
#include <climits>
#include <string>
#include <unistd.h>

inline std::string ModuleBesideProgram(const char *Name)
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    std::string path = n > 0 ? std::string(buf, size_t(n)) : std::string();
    path.erase(path.find_last_of('/') + 1);
    return path + Name;
}
