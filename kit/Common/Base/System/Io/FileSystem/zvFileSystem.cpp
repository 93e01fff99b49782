/*
 * Holds the part of the file system that does not depend on a backend: path records, the folder
 * iterator, the buffering wrappers and the name filter. Iterator asks the backend's
 * createIteratorImpl for one folder at a time and copes with folders queued meanwhile; listFolder
 * simply drains such an iterator into a listing. Operations that a backend may lack have defaults
 * here that report so.
 */
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Reader/Buffered/zvBufferedStreamReader.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>

#include <cstring>

void zvFileSystem::PathInfo::setPath(zvFileSystem* fs, const char* path)
{
    ZV_ASSERT(0x08692BCC, !path || zvString::endsWith(path, "/") == false, "zvString::endsWith(path, \"/\")==false");
    // Flags, time and size keep their earlier values; only setAll replaces them.
    m_fs = fs;
    m_path = path;
}

void zvFileSystem::PathInfo::setAll(zvFileSystem* fs, const char* path, int flags, zvUint64 mtime, zvInt64 size)
{
    m_fs = fs;
    m_path = path;
    m_flags = flags;
    m_mtime = mtime;
    m_size = size;
}

const char* zvFileSystem::PathInfo::getName() const
{
    const char* path = m_path.cString();
    if (!path)
    {
        return ZV_NULL;
    }
    ZV_ASSERT(0x73B2865A, !zvString::endsWith(path, "/"), "m_path.endsWith(\"/\") == zvFalse32");
    const char* slash = std::strrchr(path, '/');
    // "a/b.txt" gives "b.txt". The result points into m_path, so it is good only while that string
    // is unchanged.
    if (!slash || slash[1] == 0)
    {
        return path;
    }
    return slash + 1;
}

zvStreamReader* zvFileSystem::PathInfo::openReader(int flags) const
{
    return m_fs ? m_fs->openReader(m_path.cString(), flags) : ZV_NULL;
}

zvStreamWriter* zvFileSystem::PathInfo::openWriter(int flags) const
{
    return m_fs ? m_fs->openWriter(m_path.cString(), flags) : ZV_NULL;
}

void zvFileSystem::FolderListing::addEntry(const PathInfo& entry)
{
    ZV_ASSERT(0x76231193, m_fs != ZV_NULL, "m_fs");
    m_entries.pushBack(entry);
}

zvFileSystem::Iterator::Iterator(zvFileSystem* fs, const char* top, const char* wildcard)
    : m_fs(fs), m_wildcard(wildcard), m_impl(ZV_NULL)
{
    ZV_ASSERT(0x2B9FB1B7, wildcard == ZV_NULL || zvString::strChr(wildcard, '/') == ZV_NULL,
              "wildcard==ZV_NULL || zvString::strChr(wildcard, '/')==ZV_NULL");
    // The reference keeps the file system alive between calls, because next() goes back to it for
    // each queued folder.
    if (m_fs)
    {
        m_fs->addReference();
    }
    pushFolder(top);
}

zvFileSystem::Iterator::~Iterator()
{
    if (m_impl)
    {
        m_impl->removeReference();
    }
    if (m_fs)
    {
        m_fs->removeReference();
    }
}

void zvFileSystem::Iterator::pushFolder(const char* folder)
{
    // A null top is allowed and leaves the iterator empty until a folder is pushed.
    if (folder)
    {
        m_folders.pushBack(zvStringPtr(folder));
    }
}

bool zvFileSystem::Iterator::next()
{
    // Each round either yields an entry of the open folder or closes it and opens another. An
    // empty folder, or one for which the backend returns null, just leads to the next round.
    for (;;)
    {
        while (m_impl)
        {
            if (m_impl->next(m_entry))
            {
                return true;
            }
            m_impl->removeReference();
            m_impl = ZV_NULL;
        }
        // This end is not final: pushing another folder afterwards lets next() go on.
        if (m_folders.isEmpty() || !m_fs)
        {
            return false;
        }
        // Folders are taken from the back, once the current one is exhausted: pushing a and then b
        // visits b first. The path is held in a local because popBack removes the queued one.
        zvStringPtr folder(m_folders.back());
        m_impl = m_fs->createIteratorImpl(folder.cString(), m_wildcard);
        m_folders.popBack();
    }
}

zvFileSystem::Result zvFileSystem::remove(const char*)
{
    return RESULT_NOT_IMPLEMENTED;
}

zvFileSystem::Result zvFileSystem::rename(const char*, const char*)
{
    return RESULT_NOT_IMPLEMENTED;
}

zvStreamWriter* zvFileSystem::openWriterBeside(const char*, zvStringPtr&, zvStringPtr&)
{
    // Both output strings stay untouched; a set realOut would tell the caller that the save must
    // fail.
    return ZV_NULL;
}

zvFileSystem::Result zvFileSystem::mkdir(const char*)
{
    return RESULT_NOT_IMPLEMENTED;
}

zvStreamReader* zvFileSystem::wrapReader(zvStreamReader* reader, int flags)
{
    ZV_ASSERT(0x5B74FB14, (flags & ~OPEN_BUFFERED) == 0, "(flags & ~OPEN_BUFFERED) == 0");
    if ((flags & OPEN_BUFFERED) && reader)
    {
        // The wrapper is built before the caller's reference is dropped; in the reverse order the
        // reader could be destroyed before it is wrapped.
        zvBufferedStreamReader* buffered = new zvBufferedStreamReader(reader, READER_BUFFER_SIZE);
        reader->removeReference();
        return buffered;
    }
    return reader;
}

zvStreamWriter* zvFileSystem::wrapWriter(zvStreamWriter* writer, int flags)
{
    if ((flags & OPEN_BUFFERED) && writer)
    {
        zvBufferedStreamWriter* buffered = new zvBufferedStreamWriter(writer, WRITER_BUFFER_SIZE);
        writer->removeReference();
        return buffered;
    }
    return writer;
}

zvResult zvFileSystem::listFolder(const char* folder, FolderListing& listing)
{
    // Must come before the loop, as addEntry asserts that the listing has a file system.
    listing.m_fs = this;
    Iterator it(this, folder, ZV_NULL);
    while (it.next())
    {
        listing.addEntry(it.current());
    }
    return ZV_SUCCESS;
}

bool zvFileSystem::matchName(const char* name, const char* wildcard)
{
    // Letting "." through would make a caller that pushes every folder it meets visit the same one
    // endlessly.
    if (!name || name[0] == 0 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
    {
        return false;
    }
    if (!wildcard)
    {
        return true;
    }
    ZV_ASSERT(0x61CEE828, zvString::strChr(wildcard, '?') == ZV_NULL, "zvString::strChr(wildcard, '?') == ZV_NULL");
    ZV_ASSERT(0x374596BD, zvString::strChr(name, '*') == ZV_NULL, "name cannot contain wildcards");
    ZV_ASSERT(0x268FADA4, wildcard[0] == '*', "only simple patterns currently supported (*.xxx)");
    const char* suffix = wildcard[0] == '*' ? wildcard + 1 : wildcard;
    ZV_ASSERT(0x7F34A731, zvString::strChr(suffix, '*') == ZV_NULL, "only simple patterns currently supported (*.xxx)");
    return zvString::endsWith(name, suffix);
}
