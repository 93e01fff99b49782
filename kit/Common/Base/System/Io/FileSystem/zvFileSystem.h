#pragma once

// The replaceable file-system singleton: every file the kit opens, removes,
// creates, inspects or lists goes through it. Paths are UTF-8 with '/' or
// '\' separators.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Object/zvSingleton.h>

class zvStreamReader;
class zvStreamWriter;

class zvFileSystem : public zvReferencedObject, public zvSingleton<zvFileSystem>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvFileSystem)

    enum Result
    {
        RESULT_OK = 0,
        RESULT_ERROR = 1,
        RESULT_NOT_IMPLEMENTED = 2
    };

    enum OpenFlags
    {
        /// Wrap the stream in a buffering stream.
        OPEN_BUFFERED = 1,
        /// Writers only: replace an existing file instead of writing over its start.
        OPEN_REPLACE_EXISTING = 2
    };

    enum PathFlags
    {
        FLAG_FILE = 1,
        FLAG_FOLDER = 2,
        /// With FLAG_FILE: a device, a pipe or a socket, which no file may be moved over.
        FLAG_SPECIAL = 4
    };

    /// What stat and folder iteration report about one path.
    struct PathInfo
    {
        PathInfo() : m_fs(ZV_NULL), m_mtime(0), m_size(-1), m_flags(0) {}

        /// The path must not end in '/'.
        void setPath(zvFileSystem* fs, const char* path);
        void setAll(zvFileSystem* fs, const char* path, int flags, zvUint64 mtime, zvInt64 size);
        /// The text after the last '/', or the whole path.
        const char* getName() const;
        ZV_FORCE_INLINE const char* getFullPath() const { return m_path.cString(); }
        ZV_FORCE_INLINE bool isFile() const { return (m_flags & FLAG_FILE) != 0; }
        ZV_FORCE_INLINE bool isFolder() const { return (m_flags & FLAG_FOLDER) != 0; }
        ZV_FORCE_INLINE bool isSpecial() const { return (m_flags & FLAG_SPECIAL) != 0; }
        zvStreamReader* openReader(int flags = OPEN_BUFFERED) const;
        zvStreamWriter* openWriter(int flags = OPEN_BUFFERED) const;

        /// Not counted.
        zvFileSystem* m_fs;
        zvStringPtr m_path;
        /// Nanoseconds since 1970-01-01 00:00 UTC; 0 when unknown.
        zvUint64 m_mtime;
        /// Bytes; -1 when unknown.
        zvInt64 m_size;
        int m_flags;
    };

    struct FolderListing
    {
        FolderListing() : m_fs(ZV_NULL) {}
        void addEntry(const PathInfo& entry);
        ZV_FORCE_INLINE const zvArray<PathInfo>& getEntries() const { return m_entries; }

        zvArray<PathInfo> m_entries;
        zvFileSystem* m_fs;
    };

    /// Walks the folders pushed onto it (the top folder first); it does not
    /// descend into subfolders by itself.
    class Iterator
    {
    public:
        class Impl : public zvReferencedObject
        {
        public:
            /// Fills entry with the next accepted name; false at the end.
            virtual bool next(PathInfo& entry) = 0;
        };

        /// wildcard is borrowed: null or a simple suffix pattern like "*.txt".
        Iterator(zvFileSystem* fs, const char* top, const char* wildcard = ZV_NULL);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;

        bool next();
        ZV_FORCE_INLINE const PathInfo& current() const { return m_entry; }
        /// Queues a folder (typically current().getFullPath()) to be visited.
        void pushFolder(const char* folder);

    private:
        zvFileSystem* m_fs;
        const char* m_wildcard;
        Impl* m_impl;
        PathInfo m_entry;
        zvArray<zvStringPtr> m_folders;
    };

    /// Null when the file cannot be opened.
    virtual zvStreamReader* openReader(const char* path, int flags = OPEN_BUFFERED) = 0;
    virtual zvStreamWriter* openWriter(const char* path, int flags = OPEN_BUFFERED | OPEN_REPLACE_EXISTING) = 0;
    virtual Result remove(const char* path);
    /// Moves the file at from to the path to, replacing what is there in one step; RESULT_ERROR when to is a
    /// folder or special, or the move fails.
    virtual Result rename(const char* from, const char* to);
    /// A writer of a file made anew (never one standing there) beside the real file that path names, links
    /// followed, with that file's mode and, where allowed, its owner; its name goes to temporaryOut and the real
    /// file's to realOut, for a rename once the bytes are whole. Null when no file can be made there, or when the
    /// file has other names, which a move would leave with the old bytes: such a file is written where it is.
    /// Null with realOut set when the file system refused the new file for a cause (no room, no files left)
    /// that writing the real file would meet after truncating it: the save fails instead.
    virtual zvStreamWriter* openWriterBeside(const char* path, zvStringPtr& temporaryOut, zvStringPtr& realOut);
    /// Creates one folder; an existing folder is an error.
    virtual Result mkdir(const char* path);
    virtual Result stat(const char* path, PathInfo& entryOut) = 0;
    virtual Iterator::Impl* createIteratorImpl(const char* folder, const char* wildcard) = 0;

    /// Wraps reader in a 16384-byte buffered reader when OPEN_BUFFERED is set;
    /// the caller's reference passes to the result.
    zvStreamReader* wrapReader(zvStreamReader* reader, int flags);
    /// Wraps writer in a 4096-byte buffered writer when OPEN_BUFFERED is set.
    zvStreamWriter* wrapWriter(zvStreamWriter* writer, int flags);
    /// Appends every entry of the folder (not recursive).
    zvResult listFolder(const char* folder, FolderListing& listing);

    /// False for "", "." and ".."; true for a null wildcard; otherwise whether
    /// name ends with the wildcard minus its leading '*'.
    static bool matchName(const char* name, const char* wildcard);

    static constexpr int READER_BUFFER_SIZE = 16384;
    static constexpr int WRITER_BUFFER_SIZE = 4096;
};
