#pragma once

// Writes the pending writes of a packfile writer as a binary packfile for the
// options' target layout, in two passes over a seekable stream: objects
// first, leaving room for the tables that need every object's position.

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Common/Serialize/Packfile/zvPackfileWriter.h>

/// Offsets relative to the child's position at construction, so a packfile
/// written into the middle of a stream is relative to its own first byte.
class zvSubStreamWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSubStreamWriter)

    explicit zvSubStreamWriter(zvStreamWriter* child);

    bool isOk() const override { return m_child->isOk(); }
    int write(const void* buf, int nbytes) override { return m_child->write(buf, nbytes); }
    void flush() override { m_child->flush(); }
    bool seekTellSupported() const override { return m_child->seekTellSupported(); }
    zvResult seek(int offset, int whence) override;
    int tell() const override { return m_child->tell() - m_base; }

private:
    zvStreamWriter* m_child;
    int m_base;
};

class zvBinaryPackfileWriter : public zvPackfileWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvBinaryPackfileWriter)

    explicit zvBinaryPackfileWriter(const Options& options = Options());

    /// Fails without writing on a stream that cannot seek and tell, and
    /// after any inconsistency found while writing or any block the heap
    /// refused meanwhile.
    zvResult save(zvStreamWriter* writer, const Options& options) override;

    /// Writes fill bytes up to the next multiple of n (a power of two); returns the count.
    static int padTo(int n, zvStreamWriter* writer, zvUint8 fill);

    struct SaveContext;

private:
    zvResult saveAll(zvStreamWriter* writer, const Options& options);
    void writeClassNameEntry(SaveContext& ctx, const zvClass& klass, int sectionStart);
    zvResult writeSections(SaveContext& ctx);
    zvResult writeFixupsAndSectionHeaders(SaveContext& ctx, int sectionHeaderPos);
};
