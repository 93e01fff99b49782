#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixStreamWriter.h>
#include <Common/Base/System/Io/Platform/Stdio/zvStdioStreamReader.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /// The path with every '\\' turned into '/'.
    struct SystemPath
    {
        explicit SystemPath(const char* path) : m_buf(path) { m_buf.replaceChar('\\', '/'); }
        ZV_FORCE_INLINE const char* get() const { return m_buf.cString(); }
        zvStringBuf m_buf;
    };

    void fillEntry(zvFileSystem* fs, const char* path, const struct stat& st, zvFileSystem::PathInfo& entry)
    {
        const bool folder = S_ISDIR(st.st_mode);
        const zvUint64 mtime = zvUint64(st.st_mtim.tv_sec) * 1000000000ull + zvUint64(st.st_mtim.tv_nsec);
        const int special = !folder && !S_ISREG(st.st_mode) ? zvFileSystem::FLAG_SPECIAL : 0;
        entry.setAll(fs, path, folder ? zvFileSystem::FLAG_FOLDER : zvFileSystem::FLAG_FILE | special, mtime,
                     folder ? 0 : zvInt64(st.st_size));
    }

    class PosixImpl : public zvFileSystem::Iterator::Impl
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(PosixImpl)

        PosixImpl(zvFileSystem* fs, const char* folder, const char* wildcard)
            : m_fs(fs), m_folder(folder), m_wildcard(wildcard), m_dir(ZV_NULL), m_finished(false)
        {
            ZV_ASSERT(0x1E0BB0CD, !folder || zvString::strChr(folder, '*') == ZV_NULL, "Path part cannot contain a *");
            ZV_ASSERT(0x47F9DE01, !wildcard || zvString::strChr(wildcard, '*') != ZV_NULL,
                      "Wildcard must be null or contain a *");
        }

        ~PosixImpl() override
        {
            if (m_dir)
            {
                closedir(m_dir);
            }
        }

        bool next(zvFileSystem::PathInfo& entry) override
        {
            if (m_finished)
            {
                return false;
            }
            if (!m_dir)
            {
                SystemPath folder(m_folder.cString() ? m_folder.cString() : ".");
                m_dir = opendir(folder.get());
                if (!m_dir)
                {
                    m_finished = true;
                    return false;
                }
            }
            while (const dirent* d = readdir(m_dir))
            {
                if (!zvFileSystem::matchName(d->d_name, m_wildcard.cString()))
                {
                    continue;
                }
                zvStringBuf path(m_folder.cString());
                path.pathAppend(d->d_name);
                SystemPath sys(path.cString());
                struct stat st;
                if (::stat(sys.get(), &st) != 0)
                {
                    // Vanished or a dangling link: still listed, kind unknown.
                    entry.setAll(m_fs, path.cString(), 0, 0, -1);
                    return true;
                }
                fillEntry(m_fs, path.cString(), st, entry);
                return true;
            }
            closedir(m_dir);
            m_dir = ZV_NULL;
            m_finished = true;
            return false;
        }

    private:
        zvFileSystem* m_fs;
        zvStringPtr m_folder;
        zvStringPtr m_wildcard;
        DIR* m_dir;
        bool m_finished;
    };
} // namespace

zvStreamReader* zvPosixFileSystem::openReader(const char* path, int flags)
{
    if (!path)
    {
        return ZV_NULL;
    }
    SystemPath sys(path);
    std::FILE* f = std::fopen(sys.get(), "rbe");
    zvStreamReader* reader = f ? new zvStdioStreamReader(f) : ZV_NULL;
    return wrapReader(reader, flags);
}

zvStreamWriter* zvPosixFileSystem::openWriter(const char* path, int flags)
{
    if (!path)
    {
        return ZV_NULL;
    }
    SystemPath sys(path);
    const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | ((flags & OPEN_REPLACE_EXISTING) ? O_TRUNC : 0);
    const int fd = ::open(sys.get(), mode, 0666);
    if (fd < 0)
    {
        return ZV_NULL;
    }
    return wrapWriter(new zvPosixStreamWriter(fd), flags);
}

zvFileSystem::Result zvPosixFileSystem::remove(const char* path)
{
    SystemPath sys(path);
    return ::unlink(sys.get()) == 0 ? RESULT_OK : RESULT_ERROR;
}

zvFileSystem::Result zvPosixFileSystem::rename(const char* from, const char* to)
{
    if (!from || !to)
    {
        return RESULT_ERROR;
    }
    SystemPath sysFrom(from);
    SystemPath sysTo(to);
    // A device or a pipe would be replaced by a plain file: such a path is written, never moved over.
    struct stat st;
    if (::stat(sysTo.get(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        return RESULT_ERROR;
    }
    return std::rename(sysFrom.get(), sysTo.get()) == 0 ? RESULT_OK : RESULT_ERROR;
}

zvStreamWriter* zvPosixFileSystem::openWriterBeside(const char* path, zvStringPtr& temporaryOut, zvStringPtr& realOut)
{
    if (!path)
    {
        return ZV_NULL;
    }
    SystemPath sys(path);
    char real[PATH_MAX];
    struct stat old;
    const bool existed = ::stat(sys.get(), &old) == 0;
    if (existed)
    {
        if (!S_ISREG(old.st_mode) || old.st_nlink > 1 || ::realpath(sys.get(), real) == ZV_NULL)
        {
            return ZV_NULL;
        }
    }
    else
    {
        struct stat link;
        if (::lstat(sys.get(), &link) == 0)
        {
            // A link to nothing yet: written through, which makes the file it names.
            return ZV_NULL;
        }
        // The folder resolved, the name kept.
        const char* whole = sys.get();
        const char* slash = std::strrchr(whole, '/');
        zvStringBuf folder(slash == ZV_NULL ? "." : (slash == whole ? "/" : whole));
        if (slash != ZV_NULL && slash != whole)
        {
            folder.setLength(int(slash - whole));
        }
        const char* name = slash == ZV_NULL ? whole : slash + 1;
        if (name[0] == '\0' || ::realpath(folder.cString(), real) == ZV_NULL)
        {
            return ZV_NULL;
        }
        const size_t length = std::strlen(real);
        const bool rooted = length > 0 && real[length - 1] == '/';
        if (length + 1 + std::strlen(name) >= sizeof(real))
        {
            return ZV_NULL;
        }
        std::snprintf(real + length, sizeof(real) - length, "%s%s", rooted ? "" : "/", name);
    }
    // The kit's paths read a '\\' as '/', so the move and the clean-up could not name a real path holding
    // one: such a file is written where it is.
    if (std::strchr(real, '\\') != ZV_NULL)
    {
        return ZV_NULL;
    }
    // A short name, so that a file named near the longest a folder takes still has one beside it.
    char temporary[PATH_MAX];
    const size_t folderLength = size_t(std::strrchr(real, '/') - real) + 1;
    if (folderLength + 16 > sizeof(temporary))
    {
        return ZV_NULL;
    }
    std::memcpy(temporary, real, folderLength);
    if (existed && ::geteuid() != 0 && ::geteuid() != old.st_uid)
    {
        // In a sticky folder another's file may be written but not moved over unless the folder is ours.
        temporary[folderLength] = '\0';
        struct stat dir;
        if (::stat(temporary, &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && ::geteuid() != dir.st_uid)
        {
            return ZV_NULL;
        }
    }
    static std::atomic<zvUint32> s_count{0};
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const zvUint32 seed = zvUint32(::getpid()) * 2654435761u ^ zvUint32(now.tv_nsec);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 32; ++attempt)
    {
        const zvUint32 tag = seed ^ (s_count.fetch_add(1, std::memory_order_relaxed) * 40503u);
        std::snprintf(temporary + folderLength, sizeof(temporary) - folderLength, ".zv%08x", unsigned(tag));
        // Private until it takes the old file's mode, so that nobody opens it meanwhile.
        fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
        {
            // Only a folder closed to new files is written where it is; a disk out of room or files would
            // have the real file truncated and then lost, so the save is refused.
            if (errno != EACCES && errno != EPERM && errno != EROFS)
            {
                realOut = real;
            }
            return ZV_NULL;
        }
    }
    if (fd < 0)
    {
        return ZV_NULL;
    }
    bool kept = true;
    if (existed)
    {
        // The owner only where allowed; before the mode, which a change of owner may clear bits of.
        // One who may not give the file its owner may still give it its group.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0)
        {
        }
        kept = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    zvStreamWriter* writer = ZV_NULL;
    if (kept)
    {
        temporaryOut = temporary;
        realOut = real;
        if (temporaryOut.getLength() > 0 && realOut.getLength() > 0)
        {
            writer = new zvPosixStreamWriter(fd);
        }
    }
    if (writer == ZV_NULL)
    {
        ::close(fd);
        ::unlink(temporary);
        temporaryOut = "";
        realOut = "";
    }
    return writer;
}

zvFileSystem::Result zvPosixFileSystem::mkdir(const char* path)
{
    SystemPath sys(path);
    return ::mkdir(sys.get(), 0777) == 0 ? RESULT_OK : RESULT_ERROR;
}

zvFileSystem::Result zvPosixFileSystem::stat(const char* path, PathInfo& entryOut)
{
    if (!path)
    {
        return RESULT_ERROR;
    }
    SystemPath sys(path);
    ZV_ASSERT(0x129E4884, zvString::strChr(sys.get(), '*') == ZV_NULL, "Use an iterator for wildcards");
    int len = sys.m_buf.getLength();
    while (len > 1 && sys.get()[len - 1] == '/')
    {
        --len;
    }
    sys.m_buf.setLength(len);
    struct stat st;
    if (::stat(sys.get(), &st) != 0)
    {
        return RESULT_ERROR;
    }
    fillEntry(this, path, st, entryOut);
    return RESULT_OK;
}

zvFileSystem::Iterator::Impl* zvPosixFileSystem::createIteratorImpl(const char* folder, const char* wildcard)
{
    return new PosixImpl(this, folder, wildcard);
}
