#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixStreamWriter.h>
#include <Common/Base/System/Io/Platform/Stdio/zvStdioStreamReader.h>

#include <cstdio>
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
