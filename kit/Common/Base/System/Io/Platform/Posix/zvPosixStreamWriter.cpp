/*
 * Writes go straight to one owned file descriptor, and m_fd being -1 is the only closed state. A
 * failed write or sync closes it, so isOk() carries errors that flush() cannot return.
 */
#include <Common/Base/System/Io/Platform/Posix/zvPosixStreamWriter.h>

#include <cerrno>
#include <unistd.h>

// Any negative fd becomes -1, because the other methods test for -1 alone.
zvPosixStreamWriter::zvPosixStreamWriter(int fd) : m_fd(fd < 0 ? -1 : fd) {}

zvPosixStreamWriter::~zvPosixStreamWriter()
{
    close();
}

void zvPosixStreamWriter::close()
{
    if (m_fd != -1)
    {
        ::close(m_fd);
        // Makes a second close, such as the destructor's after a failed write, do nothing.
        m_fd = -1;
    }
}

int zvPosixStreamWriter::write(const void* buf, int nbytes)
{
    if (m_fd == -1 || nbytes <= 0)
    {
        return 0;
    }
    ssize_t n;
    do
    {
        n = ::write(m_fd, buf, size_t(nbytes));
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
    {
        close();
        return 0;
    }
    // May be less than nbytes; the caller has to send the rest.
    return int(n);
}

void zvPosixStreamWriter::flush()
{
    // A write the disk could not keep shows only here; a device or a pipe, which keeps nothing, says EINVAL.
    if (m_fd == -1)
    {
        return;
    }
    int synced;
    do
    {
        synced = ::fsync(m_fd);
    } while (synced != 0 && errno == EINTR);
    if (synced != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
    {
        close();
    }
}

zvResult zvPosixStreamWriter::seek(int offset, int whence)
{
    if (m_fd == -1 || whence < 0 || whence > 2)
    {
        return ZV_FAILURE;
    }
    return ::lseek(m_fd, off_t(offset), whence) == off_t(-1) ? ZV_FAILURE : ZV_SUCCESS;
}

int zvPosixStreamWriter::tell() const
{
    if (m_fd == -1)
    {
        return -1;
    }
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    // Positions that do not fit an int are reported as -1.
    return (pos < 0 || pos > ZV_INT32_MAX) ? -1 : int(pos);
}
