/*
 * Writes one object at a time in the layout of a target platform by passing it through an object
 * copier that converts from the host layout. For a target other than the host, a shared, counted
 * cache supplies class records laid out for the target: the copier reads by the host record and
 * writes by its copy. A class record that is itself written goes through the copier twice, once
 * for its bytes and once for its relocations, and both passes have to end at the same offset.
 */
#include <Common/Serialize/Serialize/Platform/zvPlatformObjectWriter.h>

#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/Writer/OffsetOnly/zvOffsetOnlyStreamWriter.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include <cstring>

zvPlatformObjectWriter::Cache::~Cache()
{
    for (void* copy : m_copies)
    {
        zvDeepCopier::freeClone(copy);
    }
}

zvClass* zvPlatformObjectWriter::Cache::getPlatformClass(const zvClass* hostClass,
                                                         const zvStructureLayout::LayoutRules& rules)
{
    void* copy = ZV_NULL;
    // A hit is returned without a look at rules, so one cache has to serve a single target layout.
    if (m_platformClassFromHostClass.get(hostClass, &copy).isSuccess())
    {
        return static_cast<zvClass*>(copy);
    }
    copy = zvDeepCopier::cloneObject(hostClass, zvClassClass, &m_platformClassFromHostClass);
    if (copy == ZV_NULL)
    {
        return ZV_NULL;
    }
    m_copies.pushBack(copy);
    zvClass* platformClass = static_cast<zvClass*>(copy);
    zvStructureLayout(rules).computeLayoutIfNew(*platformClass, m_platformClassComputed, true);
    return platformClass;
}

zvPlatformObjectWriter::zvPlatformObjectWriter(const zvStructureLayout::LayoutRules& layout, Cache* cache,
                                               int copierFlags)
    : m_copier(new zvObjectCopier(zvStructureLayout::HostLayoutRules, layout, copierFlags)), m_cache(ZV_NULL)
{
    // For the host layout m_cache stays null even when a cache is passed in; writeObject then uses
    // klass for both sides of the copy.
    if (layout == zvStructureLayout::HostLayoutRules)
    {
        return;
    }
    if (cache != ZV_NULL)
    {
        // A shared cache gets a reference for this writer, which the destructor drops; a cache
        // made below is released by that same call.
        cache->addReference();
        m_cache = cache;
    }
    else
    {
        m_cache = new Cache();
    }
}

zvPlatformObjectWriter::~zvPlatformObjectWriter()
{
    if (m_copier != ZV_NULL)
    {
        m_copier->removeReference();
    }
    if (m_cache != ZV_NULL)
    {
        m_cache->removeReference();
    }
}

zvResult zvPlatformObjectWriter::writeObject(zvStreamWriter* writer, const void* data, const zvClass& klass,
                                             zvRelocationInfo& reloc)
{
    if (m_copier == ZV_NULL || (m_cache == ZV_NULL && !(getLayout() == zvStructureLayout::HostLayoutRules)))
    {
        return ZV_FAILURE;
    }
    if (m_cache == ZV_NULL)
    {
        const zvResult r = m_copier->copyToLayout(data, klass, writer, klass, reloc);
        return (r.isSuccess() && writer->isOk()) ? ZV_SUCCESS : ZV_FAILURE;
    }
    const zvStructureLayout::LayoutRules& rules = getLayout();
    const zvClass* target = m_cache->getPlatformClass(&klass, rules);
    if (target == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    if (std::strcmp(klass.getName(), "zvClass") != 0)
    {
        const zvResult r = m_copier->copyToLayout(data, klass, writer, *target, reloc);
        return (r.isSuccess() && writer->isOk()) ? ZV_SUCCESS : ZV_FAILURE;
    }

    // A class record: its bytes come from its target copy, its relocations
    // from the caller's record, which is what the packfile writer knows.
    target = m_cache->getPlatformClass(&zvClassClass, rules);
    const zvClass* recordCopy = m_cache->getPlatformClass(static_cast<const zvClass*>(data), rules);
    if (target == ZV_NULL || recordCopy == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // The first pass writes the bytes from recordCopy. Its relocations would name the copy's
    // pointers, so they go to discarded.
    const int before = writer->tell();
    zvRelocationInfo discarded;
    if (m_copier->copyToLayout(recordCopy, klass, writer, *target, discarded).isFailure())
    {
        return ZV_FAILURE;
    }
    zvOffsetOnlyStreamWriter counter;
    // Starting the counter at the same offset makes the relocations recorded in reloc fit the
    // bytes already written: a record begun at offset 256 is counted from 256 again.
    counter.seek(before, zvStreamWriter::STREAM_SET);
    const zvResult r = m_copier->copyToLayout(data, klass, &counter, *target, reloc);
    ZV_ASSERT(0x2E8A41C7, counter.tell() == writer->tell(),
              "writer == origWriter || writer->tell() == origWriter->tell()");
    // The offsets are compared here as well, so a mismatch fails the write even where the assert
    // does nothing.
    return (r.isSuccess() && counter.isOk() && counter.tell() == writer->tell()) ? ZV_SUCCESS : ZV_FAILURE;
}

zvResult zvPlatformObjectWriter::writeRaw(zvStreamWriter* writer, const void* data, int numBytes)
{
    return writer->write(data, numBytes) == numBytes ? ZV_SUCCESS : ZV_FAILURE;
}
