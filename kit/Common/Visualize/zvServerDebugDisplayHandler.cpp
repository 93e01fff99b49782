/*
 * Turns debug-display calls into length-prefixed packets on a client's output stream. Single
 * packets go through send, which holds m_outstreamLock while one is written; the batch calls take
 * that lock themselves and join many packets into larger writes. A zvSharedTransformPackets lets
 * several handlers reuse packed transforms, and its lock is taken only after the stream lock.
 * Geometry offered by key waits in m_geometriesAwaitingRequests, moves to
 * m_geometriesAwaitingDeparture when consumeCommand reads a request, and is built and sent by step
 * within the client's part size and budget.
 */
#include <Common/Visualize/zvServerDebugDisplayHandler.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>
#include <Common/Visualize/Serialize/zvDisplayTransformBlock.h>
#include <Common/Visualize/Shape/zvDisplayGeometry.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>
#include <Common/Visualize/zvVisualDebuggerProtocol.h>

#include <cstring>

using namespace zvVisualDebuggerProtocol;

namespace
{
    // Seven 32-bit floats. The batch paths copy this many bytes per transform, so it has to match
    // what writeTransform emits.
    constexpr int TRANSFORM_SIZE = 28;
    /// updateGeometry's packet: length, command, transform, id, tag.
    constexpr int TRANSFORM_PACKET = 4 + 1 + TRANSFORM_SIZE + 12;
    constexpr int VECTOR_SIZE = 12;
    // Caps one portion in sendRequestedGeometries when neither the step budget nor the part size
    // sets a lower limit.
    constexpr int PART_LIMIT = 100000000;

    // The number of text bytes to send: 0 for null, and at most MAX_STRING_LENGTH, so longer text
    // is cut. Callers compute it once and use it for both the packet length and writeText, which
    // keeps the two in agreement.
    int textLength(const char* text)
    {
        if (text == ZV_NULL)
            return 0;
        const int n = zvString::strLen(text);
        return n < MAX_STRING_LENGTH ? n : MAX_STRING_LENGTH;
    }

    // Writes a 16-bit length and then the bytes without a terminator. A null text is accepted with
    // length 0, since it is then not read.
    void writeText(zvDisplaySerializeOStream& os, const char* text, int length)
    {
        os.write16u(zvUint16(length));
        if (length > 0)
            os.writeRaw(text, length);
    }

    // The length counts the command byte and the payload but not its own four bytes. A remove
    // packet has 1 + 8 (id) + 4 (tag) = 13 and takes 17 bytes on the stream. A field added to a
    // packet must be added to its length as well, or the reader loses step with the packets that
    // follow.
    void header(zvDisplaySerializeOStream& os, int length, zvUint8 command)
    {
        os.write32(length);
        os.write8u(command);
    }

    void writeMatrix(zvDisplaySerializeOStream& os, const zvMatrix4f& m)
    {
        zvFloat32 f[16];
        m.get4x4ColumnMajor(f);
        os.writeArrayFloat32(f, 16);
    }

    // Must give exactly what writeList emits, because it goes into the packet length before the
    // list is written: 4 bytes for the count plus each geometry's size. Geometries of 30 and 50
    // bytes give 84.
    int listSize(const zvArrayBase<zvDisplayGeometry*>& list)
    {
        int size = 4;
        for (const zvDisplayGeometry* g : list)
            size += zvDisplaySerializeOStream::computeDisplayGeometrySize(g);
        return size;
    }

    void writeList(zvDisplaySerializeOStream& os, const zvArrayBase<zvDisplayGeometry*>& list)
    {
        os.write32(list.getSize());
        for (const zvDisplayGeometry* g : list)
            os.writeDisplayGeometry(g);
    }

    /// Drops convexes that came without geometry, with one report each.
    void dropEmptyConvexes(zvArrayBase<zvDisplayGeometry*>& list, const char* report)
    {
        // Runs backwards, so whatever removeAt moves into the gap has already been checked.
        for (int i = list.getSize() - 1; i >= 0; --i)
        {
            zvDisplayGeometry* g = list[i];
            if (g->getType() == ZV_DISPLAY_CONVEX && g->getGeometry() == ZV_NULL)
            {
                ZV_REPORT(0xFFFFFFFF, report);
                // The list owns one reference on each entry, so it is given back before the slot
                // goes.
                g->removeReference();
                list.removeAt(i);
            }
        }
    }

    // Gives back the references the builder handed over and empties the list for the next portion.
    // The callers free the storage when their loop ends.
    void releaseList(zvInplaceArray<zvDisplayGeometry*, 8>& list)
    {
        for (zvDisplayGeometry* g : list)
            g->removeReference();
        list.clear();
    }

    // Immediate-mode ids are ints but travel as 64 bits. The conversion keeps the sign, so -1 is
    // sent as eight 0xFF bytes.
    zvInt64 immediateId(int id)
    {
        return zvInt64(id);
    }
} // namespace

// Part size and budget start at 0, which means whole geometries and no limit per step until the
// client sends GEOMETRY_REQUEST_SETTINGS. The streams are stored but not owned.
zvServerDebugDisplayHandler::zvServerDebugDisplayHandler(zvDisplaySerializeOStream* outStream,
                                                         zvDisplaySerializeIStream* inStream)
    : zvProcess(false), m_outstreamLock(new zvCriticalSection(1000)), m_continueData(ZV_NULL), m_partSize(0),
      m_stepBudget(0), m_requestMode(false)
{
    m_outStream = outStream;
    m_inStream = inStream;
}

// Between steps an entry is in one of the two lists only and carries one reference on its builder,
// so each list releases its own. m_continueData is set here if a geometry was still partly sent.
zvServerDebugDisplayHandler::~zvServerDebugDisplayHandler()
{
    delete m_outstreamLock;
    for (const UnbuiltGeometryInfo& e : m_geometriesAwaitingRequests)
        e.m_builder->removeReference();
    for (const UnbuiltGeometryInfo& e : m_geometriesAwaitingDeparture)
        e.m_builder->removeReference();
    if (m_continueData != ZV_NULL)
        m_continueData->removeReference();
    m_hashCountMap.clearAndDeallocate();
    m_geometriesAwaitingRequests.clearAndDeallocate();
    m_geometriesAwaitingDeparture.clearAndDeallocate();
    m_batch.clearAndDeallocate();
    if (m_shared != ZV_NULL)
        m_shared->removeReference();
}

// Runs write under the lock, so packets from different threads cannot mix. The callback must write
// the header and the full payload. Success means that the stream still reports OK afterwards;
// without a stream nothing is written and the call fails.
template <typename F> zvResult zvServerDebugDisplayHandler::send(F&& write)
{
    zvCriticalSectionLock lock(m_outstreamLock);
    if (m_outStream == ZV_NULL)
        return ZV_FAILURE;
    write(*m_outStream);
    return m_outStream->isOk() ? ZV_SUCCESS : ZV_FAILURE;
}

// Writes the optional key, the list, and an optional transform followed by id and tag. Without a
// transform, id and tag are left out too, so callers that send only a key or a bare part pass
// zeros or unused values. For a list of 84 bytes the length is 1 + 8 + 84 = 93 with a key alone
// and 1 + 84 + 40 = 125 with a transform alone.
zvResult zvServerDebugDisplayHandler::sendGeometryList(zvUint8 command, const zvArrayBase<zvDisplayGeometry*>& list,
                                                       const zvUint64* key, const zvTransformf* transform,
                                                       zvDisplayId id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            const int tail = transform != ZV_NULL ? TRANSFORM_SIZE + 12 : 0;
            header(os, 1 + (key != ZV_NULL ? 8 : 0) + listSize(list) + tail, command);
            if (key != ZV_NULL)
                os.writeKey64(*key);
            writeList(os, list);
            if (transform != ZV_NULL)
            {
                os.writeTransform(*transform);
                os.write64u(id);
                os.write32(tag);
            }
        });
}

zvResult zvServerDebugDisplayHandler::addGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                                  const zvTransformf& transform, zvDisplayId id, int tag, zvUlong,
                                                  zvGeometry::GeometryType geometryType)
{
    // Only GEOMETRY_DYNAMIC_VERTICES gets its own command; other types go out as ADD_GEOMETRY.
    const zvUint8 command =
        geometryType == zvGeometry::GEOMETRY_DYNAMIC_VERTICES ? zvUint8(ADD_GEOMETRY_DYNAMIC) : zvUint8(ADD_GEOMETRY);
    return sendGeometryList(command, geometries, ZV_NULL, &transform, id, tag);
}

// Adds the same geometries under count ids, ids[i] with transforms[i] and, when colors is given, a
// colour packet directly behind each add. The packets are assembled by hand in m_batch, so the
// layout must stay equal to that of addGeometry and setGeometryColor. The lock is held throughout,
// which keeps each add next to its colour.
zvResult zvServerDebugDisplayHandler::addGeometries(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                                    const zvTransformf* transforms, const zvDisplayId* ids,
                                                    const Color* colors, int count, int tag,
                                                    zvGeometry::GeometryType geometryType)
{
    if (count <= 0)
        return ZV_SUCCESS;
    if (transforms == ZV_NULL || ids == ZV_NULL)
        return ZV_FAILURE;
    zvCriticalSectionLock lock(m_outstreamLock);
    if (m_outStream == ZV_NULL)
        return ZV_FAILURE;
    // Falls back to the base class from index first on. The arrays advance and the count shrinks
    // together, so ids already written are not sent twice.
    const auto oneByOne = [&](int first)
    {
        return zvDebugDisplayHandler::addGeometries(geometries, transforms + first, ids + first,
                                                    colors != ZV_NULL ? colors + first : ZV_NULL, count - first, tag,
                                                    geometryType);
    };
    // The code below copies integers in memory order, which a byte-swapped stream cannot take.
    if (m_outStream->isByteSwapped())
        return oneByOne(0);
    // Every id's add carries the same list bytes, written here once in the stream's order.
    zvArray<char> list;
    {
        zvDisplaySerializeOStream os(list);
        writeList(os, geometries);
        // These bytes are repeated for every id and their size goes into every length, so they are
        // used only when they agree with listSize.
        if (!os.isOk() || list.getSize() != listSize(geometries))
        {
            list.clearAndDeallocate();
            return oneByOne(0);
        }
    }
    // Held in 64 bits so that a huge list is caught by the range test below instead of
    // overflowing. The 4 + 17 is the length prefix and length of a colour packet.
    const zvInt64 addLength = 1 + zvInt64(list.getSize()) + TRANSFORM_SIZE + 12;
    const zvInt64 perId = 4 + addLength + (colors != ZV_NULL ? 4 + 17 : 0);
    // A chunk of ids packs its transforms together and leaves in one write of at most about 64 KiB.
    constexpr int CHUNK = 64;
    constexpr zvInt64 CHUNK_BYTES = 64 << 10;
    // Takes 64 ids per write if they fit into 65536 bytes, otherwise as many as fit, and at least
    // one. A list of 2000 bytes without colours gives 2045 per id; 64 of them would need 130880,
    // so the chunk is 65536 / 2045 = 32.
    const int chunk = perId * CHUNK <= CHUNK_BYTES ? CHUNK : perId <= CHUNK_BYTES ? int(CHUNK_BYTES / perId) : 1;
    zvResult result = ZV_SUCCESS;
    if (addLength > ZV_INT32_MAX || perId * chunk > ZV_INT32_MAX)
    {
        result = oneByOne(0);
        list.clearAndDeallocate();
        return result;
    }
    const zvUint8 addCommand =
        geometryType == zvGeometry::GEOMETRY_DYNAMIC_VERTICES ? zvUint8(ADD_GEOMETRY_DYNAMIC) : zvUint8(ADD_GEOMETRY);
    const zvInt32 addLength32 = zvInt32(addLength), colorLength = 17, tag32 = tag;
    const zvUint8 colorCommand = SET_COLOR_GEOMETRY;
    const size_t listBytes = size_t(list.getSize());
    zvFloat32 packed[CHUNK * 7];
    for (int first = 0; first < count; first += chunk)
    {
        const int n = count - first < chunk ? count - first : chunk;
        const int bytes = int(perId * n);
        m_batch.setSize(bytes);
        if (m_batch.getSize() != bytes)
        {
            // Without room to pack, the rest go one by one: the same bytes.
            result = oneByOne(first);
            break;
        }
        // Each transform becomes seven floats, so that of entry i starts at packed + 7 * i.
        zvDisplaySerializeOStream::packTransforms(transforms + first, n, packed);
        char* p = m_batch.begin();
        for (int i = 0; i < n; ++i)
        {
            const zvUint64 id = ids[first + i];
            // The one-byte command leaves the later fields at unaligned addresses, hence memcpy
            // instead of typed stores.
            std::memcpy(p, &addLength32, 4);
            std::memcpy(p + 4, &addCommand, 1);
            std::memcpy(p + 5, list.begin(), listBytes);
            p += 5 + listBytes;
            std::memcpy(p, packed + 7 * i, TRANSFORM_SIZE);
            std::memcpy(p + TRANSFORM_SIZE, &id, 8);
            std::memcpy(p + TRANSFORM_SIZE + 8, &tag32, 4);
            p += TRANSFORM_SIZE + 12;
            if (colors != ZV_NULL)
            {
                const zvUint32 color = colors[first + i];
                // The colour packet has its length at 0, command at 4, colour at 5, id at 9 and
                // tag at 17, 21 bytes in all.
                std::memcpy(p, &colorLength, 4);
                std::memcpy(p + 4, &colorCommand, 1);
                std::memcpy(p + 5, &color, 4);
                std::memcpy(p + 9, &id, 8);
                std::memcpy(p + 17, &tag32, 4);
                p += 21;
            }
        }
        m_outStream->writeRaw(m_batch.begin(), bytes);
        if (!m_outStream->isOk())
        {
            result = ZV_FAILURE;
            break;
        }
    }
    list.clearAndDeallocate();
    return result;
}

zvResult zvServerDebugDisplayHandler::addGeometryInstance(zvDisplayId originalId, const zvTransformf& transform,
                                                          zvDisplayId id, int tag, zvUlong)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 1 + 8 + TRANSFORM_SIZE + 8 + 4, INSTANCE_GEOMETRY);
            os.write64u(originalId);
            os.writeTransform(transform);
            os.write64u(id);
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::setGeometryPickable(bool isPickable, zvDisplayId id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 14, SET_PICKABLE);
            os.write8u(isPickable ? 1 : 0);
            os.write64u(id);
            os.write32(tag);
        });
}

// Sends nothing and fails whatever the arguments are.
zvResult zvServerDebugDisplayHandler::setGeometryProperty(zvUint32, zvUint32, zvUint32, zvUint32)
{
    return ZV_FAILURE;
}

zvResult zvServerDebugDisplayHandler::setGeometryColor(Color color, zvDisplayId id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 17, SET_COLOR_GEOMETRY);
            os.write32u(color);
            os.write64u(id);
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::setGeometryTransparency(float alpha, zvDisplayId id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 17, SET_TRANSPARENCY);
            os.writeFloat32(alpha);
            os.write64u(id);
            os.write32(tag);
        });
}

// The length is 1 + 8 (id) + 64 (matrix) + 4 (tag) = 77. The id comes before the matrix here,
// whereas updateGeometry writes its transform first.
zvResult zvServerDebugDisplayHandler::updateGeometryMatrix(const zvMatrix4f& transform, zvDisplayId id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 77, UPDATE_MATRIX);
            os.write64u(id);
            writeMatrix(os, transform);
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::updateGeometry(const zvTransformf& transform, zvDisplayId id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 1 + TRANSFORM_SIZE + 12, UPDATE_TRANSFORM);
            os.writeTransform(transform);
            os.write64u(id);
            os.write32(tag);
        });
}

// Writes the packets that updateGeometry would, but in one go. Without a shared record they are
// built in m_batch. With one, the first handler to bring these values packs them into the record,
// and the next handler with equal values writes the same bytes without packing. Both arrays must
// hold count entries.
zvResult zvServerDebugDisplayHandler::updateGeometries(const zvTransformf* transforms, const zvDisplayId* ids,
                                                       int count, int tag)
{
    if (count <= 0)
        return ZV_SUCCESS;
    zvCriticalSectionLock lock(m_outstreamLock);
    if (m_outStream == ZV_NULL)
        return ZV_FAILURE;
    // Packing copies in memory order and needs count * 45 to fit an int; other cases are left to
    // the base class.
    if (m_outStream->isByteSwapped() || count > ZV_INT32_MAX / TRANSFORM_PACKET)
        return zvDebugDisplayHandler::updateGeometries(transforms, ids, count, tag);
    if (m_shared == ZV_NULL)
    {
        // Without room to pack, the packets go one by one: the same bytes.
        if (!packTransformPackets(transforms, ids, count, tag, m_batch))
            return zvDebugDisplayHandler::updateGeometries(transforms, ids, count, tag);
        m_outStream->writeRaw(m_batch.begin(), m_batch.getSize());
        return m_outStream->isOk() ? ZV_SUCCESS : ZV_FAILURE;
    }
    // Another client's packets serve when they were made from the same transforms, ids and tag.
    zvCriticalSectionLock shared(m_shared->m_lock);
    zvSharedTransformPackets& s = *m_shared;
    // The size is tested first, so memcmp cannot run past a shorter record; m_transforms is always
    // resized along with m_ids, so one test covers both. Bytes are compared, not values: a 0 that
    // became -0 merely causes another packing.
    const bool same = s.m_tag == tag && s.m_ids.getSize() == count &&
                      std::memcmp(s.m_ids.begin(), ids, sizeof(zvDisplayId) * size_t(count)) == 0 &&
                      std::memcmp(s.m_transforms.begin(), transforms, sizeof(zvTransformf) * size_t(count)) == 0;
    if (!same)
    {
        // m_packets is about to be overwritten. A batch number left standing would let
        // updateGeometriesPacked take the new packets for those of the old batch.
        s.m_batch = 0;
        s.m_tag = tag;
        s.m_ids.setSize(count);
        s.m_transforms.setSize(count);
        if (s.m_ids.getSize() != count || s.m_transforms.getSize() != count ||
            !packTransformPackets(transforms, ids, count, tag, s.m_packets))
        {
            // No ids match an empty record, so no client is served what was packed before.
            s.m_ids.setSize(0);
            s.m_transforms.setSize(0);
            s.m_packets.setSize(0);
            return zvDebugDisplayHandler::updateGeometries(transforms, ids, count, tag);
        }
        // Copies are kept, so a later call can be compared by content even if the caller has
        // changed or freed its arrays.
        std::memcpy(s.m_ids.begin(), ids, sizeof(zvDisplayId) * size_t(count));
        std::memcpy(s.m_transforms.begin(), transforms, sizeof(zvTransformf) * size_t(count));
    }
    m_outStream->writeRaw(s.m_packets.begin(), s.m_packets.getSize());
    return m_outStream->isOk() ? ZV_SUCCESS : ZV_FAILURE;
}

// Converts 64 transforms at a time through a stack buffer, and assemblePackets returns where the
// next group starts. 100 transforms take passes of 64 and 36 and fill 4500 bytes. False means that
// out could not be resized; count * 45 must already be known to fit an int.
bool zvServerDebugDisplayHandler::packTransformPackets(const zvTransformf* transforms, const zvDisplayId* ids,
                                                       int count, int tag, zvArray<char>& out)
{
    out.setSize(count * TRANSFORM_PACKET);
    if (out.getSize() != count * TRANSFORM_PACKET)
        return false;
    char* p = out.begin();
    constexpr int CHUNK = 64;
    zvFloat32 packed[CHUNK * 7];
    for (int first = 0; first < count; first += CHUNK)
    {
        const int n = count - first < CHUNK ? count - first : CHUNK;
        zvDisplaySerializeOStream::packTransforms(transforms + first, n, packed);
        p = zvDisplayTransformBlock::assemblePackets(packed, ids + first, n, tag, p);
    }
    return true;
}

// Like packTransformPackets, but the transforms already are seven floats each, so no conversion
// buffer is needed. The same limit on count applies.
bool zvServerDebugDisplayHandler::packedTransformPackets(const zvFloat32* packed, const zvDisplayId* ids, int count,
                                                         int tag, zvArray<char>& out)
{
    out.setSize(count * TRANSFORM_PACKET);
    if (out.getSize() != count * TRANSFORM_PACKET)
        return false;
    zvDisplayTransformBlock::assemblePackets(packed, ids, count, tag, out.begin());
    return true;
}

// Uses the stream's typed writes, so it serves byte-swapped streams as well. The caller must hold
// m_outstreamLock and have checked m_outStream for null. Writing stops once the stream no longer
// reports OK.
zvResult zvServerDebugDisplayHandler::writePackedOneByOne(const zvFloat32* packed, const zvDisplayId* ids, int count,
                                                          int tag)
{
    zvDisplaySerializeOStream& os = *m_outStream;
    for (int i = 0; i < count && os.isOk(); ++i)
    {
        header(os, 1 + TRANSFORM_SIZE + 12, UPDATE_TRANSFORM);
        os.writeArrayFloat32(packed + 7 * i, 7);
        os.write64u(ids[i]);
        os.write32(tag);
    }
    return os.isOk() ? ZV_SUCCESS : ZV_FAILURE;
}

// Tries a block queued on the step writer first, then packets shared with other handlers, then
// packets of its own, and single packets when there is no room or the stream is swapped. packed
// holds seven floats per id. A nonzero batch identifies the contents of the two arrays, so a
// caller that refills the same arrays must pass a new number.
zvResult zvServerDebugDisplayHandler::updateGeometriesPacked(const zvFloat32* packed, const zvDisplayId* ids, int count,
                                                             int tag, zvUint64 batch)
{
    if (count <= 0)
        return ZV_SUCCESS;
    if (packed == ZV_NULL || ids == ZV_NULL)
        return ZV_FAILURE;
    zvCriticalSectionLock lock(m_outstreamLock);
    if (m_outStream == ZV_NULL)
        return ZV_FAILURE;
    if (m_outStream->isByteSwapped() || count > ZV_INT32_MAX / TRANSFORM_PACKET)
        return writePackedOneByOne(packed, ids, count, tag);
    if (queueTransformBlock(packed, ids, count, tag, batch))
        return m_outStream->isOk() ? ZV_SUCCESS : ZV_FAILURE;
    // Batch 0 gives the arrays no identity, so nothing can be shared. 1200 transforms then leave
    // in writes of 512, 512 and 176.
    if (m_shared == ZV_NULL || batch == 0)
    {
        // A chunk at a time through a block that stays in the cache: the stream's copy is the only pass
        // over the whole step's packets, and a chunk this large is copied without reading the target first.
        constexpr int CHUNK = 512;
        for (int first = 0; first < count; first += CHUNK)
        {
            const int n = count - first < CHUNK ? count - first : CHUNK;
            // Without room to pack, the rest go one by one: the same bytes.
            if (!packedTransformPackets(packed + 7 * size_t(first), ids + first, n, tag, m_batch))
                return writePackedOneByOne(packed + 7 * size_t(first), ids + first, count - first, tag);
            m_outStream->writeRaw(m_batch.begin(), m_batch.getSize());
            if (!m_outStream->isOk())
                return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }
    zvCriticalSectionLock shared(m_shared->m_lock);
    zvSharedTransformPackets& s = *m_shared;
    // Compares the batch number and the addresses, not the contents, which is much cheaper than
    // the memcmp in updateGeometries but depends on the caller's numbering.
    const bool same = s.m_batch == batch && s.m_tag == tag && s.m_batchPacked == packed && s.m_batchIds == ids &&
                      s.m_packets.getSize() == count * TRANSFORM_PACKET;
    if (!same)
    {
        // The packets no longer hold what updateGeometries compares them by, nor any batch until packed.
        s.m_ids.setSize(0);
        s.m_transforms.setSize(0);
        s.m_batch = 0;
        if (!packedTransformPackets(packed, ids, count, tag, s.m_packets))
        {
            s.m_packets.setSize(0);
            return writePackedOneByOne(packed, ids, count, tag);
        }
        // Recorded only once packing has succeeded. After a failure m_batch stays 0, which no call
        // reaching this point can match.
        s.m_tag = tag;
        s.m_batch = batch;
        s.m_batchPacked = packed;
        s.m_batchIds = ids;
    }
    m_outStream->writeRaw(s.m_packets.begin(), s.m_packets.getSize());
    return m_outStream->isOk() ? ZV_SUCCESS : ZV_FAILURE;
}

// Offers the caller's block to the step writer as it is, without a copy made here. If the writer
// does not take it, the block's arrays and batch number go through updateGeometriesPacked. An
// empty block counts as success.
zvResult zvServerDebugDisplayHandler::updateGeometriesBlock(zvDisplayTransformBlock* block, int tag)
{
    if (block == ZV_NULL)
        return ZV_FAILURE;
    if (block->getCount() <= 0)
        return ZV_SUCCESS;
    {
        // The inner scope gives up the lock before the fallback, which acquires it for itself.
        zvCriticalSectionLock lock(m_outstreamLock);
        if (m_outStream == ZV_NULL)
            return ZV_FAILURE;
        if (!m_outStream->isByteSwapped() && takesBlocks() && m_stepWriter->writeTransformBlock(block, tag))
            return m_outStream->isOk() ? ZV_SUCCESS : ZV_FAILURE;
    }
    return updateGeometriesPacked(block->getPacked(), block->getIds(), block->getCount(), tag, block->getBatch());
}

// Blocks are used only while the stream writes through m_stepWriter itself. With a different
// writer in place, a queued block would not go where the stream's other packets go. m_outStream is
// used unchecked, so callers test it for null first.
bool zvServerDebugDisplayHandler::takesBlocks() const
{
    return m_stepWriter != ZV_NULL && m_outStream->getStreamWriter() == m_stepWriter && m_stepWriter->takesBlocks();
}

// Copies the transforms into a pooled block and passes that to the step writer. False makes
// updateGeometriesPacked write packets instead. Called with m_outstreamLock held.
bool zvServerDebugDisplayHandler::queueTransformBlock(const zvFloat32* packed, const zvDisplayId* ids, int count,
                                                      int tag, zvUint64 batch)
{
    if (!takesBlocks())
        return false;
    zvDisplayTransformBlock* block = ZV_NULL;
    if (m_shared != ZV_NULL && batch != 0)
    {
        // Clients sent the same batch share one block.
        zvCriticalSectionLock shared(m_shared->m_lock);
        zvSharedTransformPackets& s = *m_shared;
        block = s.m_block;
        // The tag is not compared because it is handed to the writer beside the block, so one
        // block can serve calls with different tags.
        if (block == ZV_NULL || block->getCount() != count || s.m_blockBatch != batch || s.m_blockPacked != packed ||
            s.m_blockIds != ids)
        {
            // Cleared before filling, so a failed fill leaves no block that a later call could
            // match with the old batch data.
            s.m_block = ZV_NULL;
            block = fillBlock(s.m_pool, packed, ids, count);
            if (block != ZV_NULL)
            {
                s.m_block = block;
                s.m_blockBatch = batch;
                s.m_blockPacked = packed;
                s.m_blockIds = ids;
            }
        }
        return block != ZV_NULL && m_stepWriter->writeTransformBlock(block, tag);
    }
    block = fillBlock(m_pool, packed, ids, count);
    return block != ZV_NULL && m_stepWriter->writeTransformBlock(block, tag);
}

// Copies both arrays, so the block does not depend on the caller's memory after the call. Null
// when the pool has no block to give.
zvDisplayTransformBlock* zvServerDebugDisplayHandler::fillBlock(zvDisplayTransformBlockPool& pool,
                                                                const zvFloat32* packed, const zvDisplayId* ids,
                                                                int count)
{
    zvDisplayTransformBlock* block = pool.acquire(count);
    if (block == ZV_NULL)
        return ZV_NULL;
    std::memcpy(block->getPacked(), packed, sizeof(zvFloat32) * 7 * size_t(count));
    std::memcpy(block->getIds(), ids, sizeof(zvDisplayId) * size_t(count));
    return block;
}

void zvServerDebugDisplayHandler::setSharedTransformPackets(zvSharedTransformPackets* shared)
{
    zvCriticalSectionLock lock(m_outstreamLock);
    // The new reference is taken before the old one is released, so setting the same object again
    // cannot destroy it in between.
    if (shared != ZV_NULL)
        shared->addReference();
    if (m_shared != ZV_NULL)
        m_shared->removeReference();
    m_shared = shared;
}

// Empty arrays and batch 0 describe no packets: updateGeometries looks for a count above 0 and
// updateGeometriesPacked for a nonzero batch, so the first call always packs.
zvSharedTransformPackets::zvSharedTransformPackets()
    : m_lock(new zvCriticalSection(1000)), m_tag(0), m_batch(0), m_batchPacked(ZV_NULL), m_batchIds(ZV_NULL),
      m_block(ZV_NULL), m_blockBatch(0), m_blockPacked(ZV_NULL), m_blockIds(ZV_NULL)
{
}

zvSharedTransformPackets::~zvSharedTransformPackets()
{
    delete m_lock;
    m_transforms.clearAndDeallocate();
    m_ids.clearAndDeallocate();
    m_packets.clearAndDeallocate();
}

zvResult zvServerDebugDisplayHandler::skinGeometry(const zvDisplayId* ids, int numIds, const zvMatrix4f* poseModel,
                                                   int numPoses, const zvMatrix4f& worldFromModel, int tag)
{
    // The sum is formed in 64 bits before the int length below is computed, so that length cannot
    // overflow.
    if (numIds < 0 || numPoses < 0 || zvInt64(numIds) * 8 + zvInt64(numPoses) * 64 > ZV_INT32_MAX - 77)
        return ZV_FAILURE;
    // The fixed 77 is 1 command, two 4-byte counts, 64 for worldFromModel and 4 for the tag. Two
    // ids and three poses give 77 + 16 + 192 = 285.
    const int length = 77 + 8 * numIds + 64 * numPoses;
    ZV_TIMER_BEGIN("Ttsend skin");
    const zvResult result = send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, length, SKIN_GEOMETRY);
            os.write32u(zvUint32(numIds));
            for (int i = 0; i < numIds; ++i)
                os.write64u(ids[i]);
            os.write32u(zvUint32(numPoses));
            for (int i = 0; i < numPoses; ++i)
                writeMatrix(os, poseModel[i]);
            writeMatrix(os, worldFromModel);
            os.write32(tag);
        });
    ZV_MONITOR_ADD_VALUE("Mibytes", length);
    ZV_TIMER_END();
    return result;
}

zvResult zvServerDebugDisplayHandler::removeGeometry(zvDisplayId id, int tag, zvUlong)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 13, REMOVE_GEOMETRY);
            os.write64u(id);
            os.write32(tag);
        });
}

// The fixed 51 bytes are 1 command, three vectors of 12, three floats and the 2-byte text length.
// A null name is sent as an empty one, and a name of five characters gives 56.
zvResult zvServerDebugDisplayHandler::updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up,
                                                   float nearPlane, float farPlane, float fov, const char* name)
{
    const int n = textLength(name);
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 51 + n, UPDATE_CAMERA);
            os.writeVector3(from);
            os.writeVector3(to);
            os.writeVector3(up);
            os.writeFloat32(nearPlane);
            os.writeFloat32(farPlane);
            os.writeFloat32(fov);
            writeText(os, name, n);
        });
}

zvResult zvServerDebugDisplayHandler::displayPoint(const zvVector4f& position, Color color, int id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 29, DISPLAY_POINT);
            os.writeVector3(position);
            os.write32u(color);
            os.write64(immediateId(id));
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id,
                                                  int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 41, DISPLAY_LINE);
            os.writeVector3(start);
            os.writeVector3(end);
            os.write32u(color);
            os.write64(immediateId(id));
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                      Color color, int id, int tag)
{
    // Held across the three edges so that no other thread's packet falls between them. displayLine
    // locks again through send, so the critical section has to allow re-entry by its own thread.
    zvCriticalSectionLock lock(m_outstreamLock);
    displayLine(a, b, color, id, tag);
    displayLine(b, c, color, id, tag);
    return displayLine(c, a, color, id, tag);
}

zvResult zvServerDebugDisplayHandler::displayText(const char* text, Color color, int id, int tag)
{
    const int n = textLength(text);
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 19 + n, DISPLAY_TEXT);
            writeText(os, text, n);
            os.write32u(color);
            os.write64(immediateId(id));
            os.write32(tag);
        });
}

// Like displayText with 12 more bytes, since the position follows the tag at the end of the
// packet.
zvResult zvServerDebugDisplayHandler::display3dText(const char* text, const zvVector4f& pos, Color color, int id,
                                                    int tag)
{
    const int n = textLength(text);
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 31 + n, DISPLAY_TEXT_3D);
            writeText(os, text, n);
            os.write32u(color);
            os.write64(immediateId(id));
            os.write32(tag);
            os.writeVector3(pos);
        });
}

zvResult zvServerDebugDisplayHandler::displayNote(const char* text, int id, int tag)
{
    const int n = textLength(text);
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 15 + n, DISPLAY_NOTE);
            writeText(os, text, n);
            os.write64(immediateId(id));
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::displayOrientedSegment(const zvVector4f& a, const zvVector4f& b, const float& f0,
                                                             const float& f1, const float& f2, const float& f3, int i0,
                                                             int i1)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            // The length is 1 + 24 for two points + 16 for four floats + 8 for two ints = 49. This
            // packet has no id or tag field.
            header(os, 49, DISPLAY_ORIENTED_SEGMENT);
            os.writeVector3(a);
            os.writeVector3(b);
            const zvFloat32 f[4] = {f0, f1, f2, f3};
            os.writeArrayFloat32(f, 4);
            os.write32(i0);
            os.write32(i1);
        });
}

zvResult zvServerDebugDisplayHandler::displayGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, Color color,
                                                      int id, int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 17 + listSize(geometries), DISPLAY_GEOMETRY);
            writeList(os, geometries);
            os.write32u(color);
            os.write64(immediateId(id));
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                                                   const zvTransformf& transform, Color color, int id,
                                                                   int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 45 + listSize(geometries), DISPLAY_GEOMETRY_WITH_TRANSFORM);
            writeList(os, geometries);
            os.writeTransform(transform);
            os.write32u(color);
            os.write64(immediateId(id));
            os.write32(tag);
        });
}

zvResult zvServerDebugDisplayHandler::sendDataBlock(const void* data, int length)
{
    // Null data is allowed only with length 0. The upper bound keeps 5 + length, which counts the
    // command and the inner length field, within an int.
    if (length < 0 || (length > 0 && data == ZV_NULL) || length > ZV_INT32_MAX - 5)
        return ZV_FAILURE;
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 5 + length, SEND_DATA_BLOCK);
            os.write32(length);
            if (length > 0)
                os.writeRaw(data, length);
        });
}

zvResult zvServerDebugDisplayHandler::sendMarker()
{
    return send([&](zvDisplaySerializeOStream& os) { header(os, 1, SEND_MARKER); });
}

// With part size 0 the base class handles the call. Otherwise the builder is asked for portions of
// at most m_partSize simple shapes, each sent as it is made. Only the final part carries
// transform, id and tag. A builder that keeps the base's one-call default finishes in the first
// round, so its source goes out as a single final part.
zvResult zvServerDebugDisplayHandler::addGeometryFromSource(const void* source, zvDisplayGeometryBuilder* builder,
                                                            const zvTransformf& transform, zvDisplayId id, int tag,
                                                            zvUlong shapeIdHint)
{
    if (m_partSize == 0)
        return zvDebugDisplayHandler::addGeometryFromSource(source, builder, transform, id, tag, shapeIdHint);

    ZV_ASSERT(0x2A9D8FD2, m_partSize > 0, "Client does not want shapes sent in parts");
    zvReferencedObject* continueData = builder->getInitialContinueData(source);
    zvResult result = ZV_SUCCESS;
    zvInplaceArray<zvDisplayGeometry*, 8> list;
    for (;;)
    {
        // Goes in as the allowance and comes back as what is left, so an unchanged value means
        // that nothing was used.
        int limit = m_partSize > 0 ? m_partSize : 1;
        const int before = limit;
        const bool complete = builder->buildPartialDisplayGeometries(source, limit, continueData, list);
        dropEmptyConvexes(list, "Unable to build display geometry from source");
        if (!list.isEmpty())
        {
            result = complete ? sendGeometryList(ADD_GEOMETRY_FINAL_PART, list, ZV_NULL, &transform, id, tag)
                              : sendGeometryList(ADD_GEOMETRY_PART, list, ZV_NULL, ZV_NULL, id, tag);
        }
        // The portion has been serialized by now, so its geometries can go before the next one is
        // built.
        releaseList(list);
        // A builder that neither finishes nor uses anything would never end.
        if (result.isFailure() || complete || limit >= before)
            break;
    }
    list.clearAndDeallocate();
    if (continueData != ZV_NULL)
        continueData->removeReference();
    return result;
}

// Offers a geometry by key without building it, then notes how to build it should the client ask.
// The source pointer is kept as it is, without a reference, so the object must stay alive until
// the offer is settled; the builder gets a reference. The bookkeeping is done even when sending
// failed.
zvResult zvServerDebugDisplayHandler::addGeometryOnRequest(const void* source, zvDisplayGeometryBuilder* builder,
                                                           zvUint64& key, const zvAabb& bounds, zvUint32 value,
                                                           const zvTransformf& transform, zvDisplayId id, int tag)
{
    const zvResult result = send(
        [&](zvDisplaySerializeOStream& os)
        {
            header(os, 77, GEOMETRY_ON_REQUEST);
            os.writeKey64(key);
            os.writeVectorPair(bounds.m_min, bounds.m_max);
            os.write32u(value);
            os.writeTransform(transform);
            os.write64u(id);
            os.write32(tag);
        });

    // The map counts open offers per key. Three offers of one key leave a single entry in
    // m_geometriesAwaitingRequests and a count of 3, and each answer from the client settles one
    // of them.
    const zvPointerMap<zvUint64, int>::Iterator it = m_hashCountMap.findOrInsertKey(key, 0);
    if (!m_hashCountMap.isValid(it))
        return result;
    const int count = m_hashCountMap.getValue(it);
    if (count == 0)
    {
        UnbuiltGeometryInfo& e = *m_geometriesAwaitingRequests.expandBy(1);
        e.m_key = key;
        e.m_source = source;
        e.m_builder = builder;
        builder->addReference();
    }
    m_hashCountMap.setValue(it, count + 1);
    return result;
}

zvResult zvServerDebugDisplayHandler::updateGeometryVertices(zvDisplayId id, const zvArrayBase<zvVector4f>& vertices,
                                                             int tag)
{
    return send(
        [&](zvDisplaySerializeOStream& os)
        {
            // The fixed 17 bytes are the command, id, vertex count and tag. Three vertices make 17
            // + 36 = 53.
            header(os, 17 + VECTOR_SIZE * vertices.getSize(), UPDATE_VERTICES);
            os.write64u(id);
            os.write32u(zvUint32(vertices.getSize()));
            for (const zvVector4f& v : vertices)
                os.writeVector3(v);
            os.write32(tag);
        });
}

// The array is static and shared by all handlers, so callers should only read it. Each command
// listed needs a case in consumeCommand that reads its whole payload.
void zvServerDebugDisplayHandler::getConsumableCommands(zvUint8*& commands, int& numCommands)
{
    static zvUint8 s_commands[3] = {GEOMETRY_REQUESTED, GEOMETRY_NOT_REQUESTED, GEOMETRY_REQUEST_SETTINGS};
    commands = s_commands;
    numCommands = 3;
}

void zvServerDebugDisplayHandler::consumeCommand(zvUint8 command)
{
    if (m_inStream == ZV_NULL)
        return;
    switch (command)
    {
    case GEOMETRY_REQUESTED:
    case GEOMETRY_NOT_REQUESTED:
    {
        zvUint64 key = 0;
        // Both answers carry just a key. It is read before the two are told apart, and a failed
        // read changes no state.
        m_inStream->readKey64(key);
        if (!m_inStream->isOk())
            return;
        if (command == GEOMETRY_REQUESTED)
            geometryRequested(key);
        else
            geometryNotRequested(key);
        break;
    }
    case GEOMETRY_REQUEST_SETTINGS:
    {
        // All 4 + 1 + 4 bytes are read before the check, so the three settings change together or
        // not at all.
        int partSize = m_inStream->read32();
        const zvUint8 mode = m_inStream->read8u();
        int budget = m_inStream->read32();
        if (!m_inStream->isOk())
            return;
        if (partSize < 0 || budget < 0)
        {
            ZV_WARN(0x2A9D8FD3, "VDB: Negative geometry part size or step budget received; taken as 0.");
            partSize = partSize < 0 ? 0 : partSize;
            budget = budget < 0 ? 0 : budget;
        }
        m_partSize = partSize;
        m_requestMode = mode != 0;
        m_stepBudget = budget;
        break;
    }
    default:
        break;
    }
}

void zvServerDebugDisplayHandler::step(float)
{
    sendRequestedGeometries();
}

namespace
{
    int findEntry(const zvArrayBase<zvServerDebugDisplayHandler::UnbuiltGeometryInfo>& list, zvUint64 key)
    {
        for (int i = 0; i < list.getSize(); ++i)
        {
            if (list[i].m_key == key)
                return i;
        }
        return -1;
    }
} // namespace

// Only queues the entry; building waits for the next step. The builder reference moves along with
// the entry, so no count changes here.
void zvServerDebugDisplayHandler::geometryRequested(zvUint64 key)
{
    const int i = findEntry(m_geometriesAwaitingRequests, key);
    if (i < 0)
    {
        ZV_ASSERT(0xA8B7D6DE, false, "Can't find source object for geometry requested command");
        return;
    }
    m_geometriesAwaitingDeparture.pushBack(m_geometriesAwaitingRequests[i]);
    m_geometriesAwaitingRequests.removeAt(i);
}

// Settles one offer of key and returns the number still open in countOut. On false, the map and
// countOut are unchanged. The two ids tell the assertions for a missing and a negative count
// apart.
bool zvServerDebugDisplayHandler::lowerCount(zvUint64 key, zvUint32 idMissing, zvUint32 idNegative, int& countOut)
{
    const zvPointerMap<zvUint64, int>::Iterator it = m_hashCountMap.findKey(key);
    if (!m_hashCountMap.isValid(it))
    {
        ZV_ASSERT(idMissing, false, "Count for source object invalid.");
        return false;
    }
    const int count = m_hashCountMap.getValue(it) - 1;
    if (count < 0)
    {
        ZV_ASSERT(idNegative, false, "Count for source object invalid.");
        return false;
    }
    m_hashCountMap.setValue(it, count);
    countOut = count;
    return true;
}

// The client declined one offer. While others of the same key are open the entry stays, since one
// of them may still be requested; the last one releases the builder and forgets the key.
void zvServerDebugDisplayHandler::geometryNotRequested(zvUint64 key)
{
    int count = 0;
    if (!lowerCount(key, 0xEA8B291E, 0xEA8B291F, count) || count > 0)
        return;
    const int i = findEntry(m_geometriesAwaitingRequests, key);
    if (i < 0)
    {
        ZV_ASSERT(0xA8B7D6DE, false, "Can't find source object for geometry not requested command");
        return;
    }
    m_geometriesAwaitingRequests[i].m_builder->removeReference();
    m_geometriesAwaitingRequests.removeAt(i);
    m_hashCountMap.removeKey(key);
}

// Settles the offer that was just answered with geometry. If more are open, the entry goes back to
// waiting with its builder reference. With three offers, one request and two refusals, the count
// goes 3, 2 here, then 1 and 0 in geometryNotRequested, which drops the entry.
void zvServerDebugDisplayHandler::sentRequested(const UnbuiltGeometryInfo& entry)
{
    int count = 0;
    if (lowerCount(entry.m_key, 0xEA8B291E, 0xEA8B291F, count) && count > 0)
    {
        m_geometriesAwaitingRequests.pushBack(entry);
        return;
    }
    entry.m_builder->removeReference();
    m_hashCountMap.removeKey(entry.m_key);
}

// Sends queued geometries in order until the queue or the step budget is used up. With budget 500
// and part size 200, a large geometry goes out in portions of 200, 200 and 100; then the step
// ends, and the entry stays at the front with m_continueData holding its progress for the next
// step.
void zvServerDebugDisplayHandler::sendRequestedGeometries()
{
    // Without a budget the 1 is just a positive value that is never lowered, so only the queue's
    // length ends the loop.
    int allowance = m_stepBudget != 0 ? m_stepBudget : 1;
    const int n = m_geometriesAwaitingDeparture.getSize();
    int i = 0;
    zvInplaceArray<zvDisplayGeometry*, 8> list;
    while (allowance > 0 && i < n)
    {
        // Taken by value, as sentRequested may append this entry to the other list.
        const UnbuiltGeometryInfo entry = m_geometriesAwaitingDeparture[i];
        bool complete = true;
        int used = 0;
        // The whole-build shortcut also requires that no continue data exist: a geometry begun in
        // portions has to be finished that way even if the client has since set both limits to 0.
        if (m_stepBudget == 0 && m_partSize == 0 && m_continueData == ZV_NULL)
        {
            entry.m_builder->buildDisplayGeometries(entry.m_source, list);
            used = 1;
        }
        else
        {
            if (m_continueData == ZV_NULL)
                m_continueData = entry.m_builder->getInitialContinueData(entry.m_source);
            // Ends up as the smallest of PART_LIMIT, the remaining allowance and the part size,
            // where a setting of 0 does not count.
            int limit = PART_LIMIT;
            if (m_stepBudget != 0 && allowance <= PART_LIMIT)
                limit = allowance;
            if (m_partSize != 0 && limit >= m_partSize)
                limit = m_partSize;
            const int before = limit;
            complete = entry.m_builder->buildPartialDisplayGeometries(entry.m_source, limit, m_continueData, list);
            used = before - limit;
            if (m_stepBudget != 0)
                allowance -= used;
        }
        dropEmptyConvexes(list, "Unable to build some display geometry data");
        if (complete)
        {
            ++i;
            // The state belongs to the geometry just finished and must not reach the next entry's
            // builder.
            if (m_continueData != ZV_NULL)
            {
                m_continueData->removeReference();
                m_continueData = ZV_NULL;
            }
            // Sent even if the list is empty, so the request still gets its final packet, of
            // length 1 + 8 + 4 = 13.
            sendGeometryList(REQUESTED_GEOMETRY_FINAL_PART, list, &entry.m_key, ZV_NULL, 0, 0);
            sentRequested(entry);
        }
        else
        {
            sendGeometryList(REQUESTED_GEOMETRY_PART, list, &entry.m_key, ZV_NULL, 0, 0);
        }
        releaseList(list);
        // A builder that makes no progress would hold the step for ever; go on next step.
        if (!complete && used <= 0)
            break;
    }
    list.clearAndDeallocate();
    // Finished entries leave together after the loop, which keeps the indices valid while it runs.
    // A partly sent entry then becomes the first.
    if (i > 0)
        m_geometriesAwaitingDeparture.removeAtAndCopy(0, i);
}
