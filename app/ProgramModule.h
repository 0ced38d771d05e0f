#pragma once
// The program's private modules lie beside its real executable: /proc/self/exe leads through the link in
// bin/ to the program's folder.
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

// The module's path in Path; false when it does not fit or the program's own path is unknown.
inline bool ModulePathBesideProgram(const char *Name, char (&Path)[PATH_MAX + 1])
{
    const ssize_t n = ::readlink("/proc/self/exe", Path, PATH_MAX);
    if (n <= 0)
        return false;
    Path[n] = '\0';
    char *slash = std::strrchr(Path, '/');
    const size_t at = slash ? size_t(slash - Path) + 1 : 0;
    const size_t length = std::strlen(Name);
    if (at + length > PATH_MAX)
        return false;
    std::memcpy(Path + at, Name, length + 1);
    return true;
}

// Opens the module with its own symbols kept to itself; nullptr when it cannot be (then dlerror() says why,
// unless the program's own path is unknown).
inline void *OpenModuleBesideProgram(const char *Name)
{
    char path[PATH_MAX + 1];
    return ModulePathBesideProgram(Name, path) ? ::dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

// The entry named Entry of the module beside the program; nullptr when there is none (as above for why).
template <typename TEntry> TEntry EntryBesideProgram(const char *Module, const char *Entry)
{
    void *module = OpenModuleBesideProgram(Module);
    return module ? reinterpret_cast<TEntry>(::dlsym(module, Entry)) : nullptr;
}
