#pragma once
// The platform's file-attribute bits, and how an entry of this file system earns them.
#include <QtGlobal>

constexpr quint32 FILE_ATTRIBUTE_READONLY = 0x1;
constexpr quint32 FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr quint32 FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr quint32 FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr quint32 FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr quint32 FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr quint32 FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr quint32 FILE_ATTRIBUTE_SPARSE_FILE = 0x200;
constexpr quint32 FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr quint32 FILE_ATTRIBUTE_COMPRESSED = 0x800;
constexpr quint32 FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr quint32 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;
constexpr quint32 FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
constexpr quint32 FILE_ATTRIBUTE_VIRTUAL = 0x10000;

// Linux keeps no attribute word: folders are DIRECTORY, ordinary files ARCHIVE (as Windows shows user
// files), devices, fifos and sockets SYSTEM (devices also DEVICE); a dot name adds HIDDEN, a missing owner
// write permission READONLY, a symbolic link REPARSE_POINT; an entry left with no bit is NORMAL.
// Mode is a st_mode value (of the link's target for a link whose target exists).
quint32 AttributesFromMode(unsigned Mode, bool DotName, bool Link);
