#pragma once

// The file system of POSIX hosts: stdio readers, file-descriptor writers,
// stat and directory iteration. Backslashes in paths are taken as '/'.

#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>

class zvPosixFileSystem : public zvFileSystem
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvPosixFileSystem)

    zvStreamReader* openReader(const char* path, int flags = OPEN_BUFFERED) override;
    zvStreamWriter* openWriter(const char* path, int flags = OPEN_BUFFERED | OPEN_REPLACE_EXISTING) override;
    Result remove(const char* path) override;
    Result rename(const char* from, const char* to) override;
    zvStreamWriter* openWriterBeside(const char* path, zvStringPtr& temporaryOut, zvStringPtr& realOut) override;
    Result mkdir(const char* path) override;
    /// Trailing separators are ignored; the entry keeps the path as given.
    Result stat(const char* path, PathInfo& entryOut) override;
    Iterator::Impl* createIteratorImpl(const char* folder, const char* wildcard) override;
};
