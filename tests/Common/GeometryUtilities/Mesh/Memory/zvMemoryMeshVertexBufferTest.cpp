/*
 * Checks an in-memory vertex buffer that stores its vertices interleaved in one byte array, with
 * element offsets and a stride worked out from the vertex format. The tests follow it from layout
 * and allocation through locking, cloning, external storage and element conversion. The last group
 * copies a buffer's raw bytes into a separate block and runs the finish function on them, as
 * happens with loaded data, to check byte swapping and the refusal of inconsistent layouts. Locked
 * data is reached between a successful lock and its unlock, and a buffer accepts one lock at a
 * time.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBuffer MVB;

    // With the defaults the elements take 12, 12, 4 and 8 bytes, 36 in all. The flags go on the
    // normal only, so a test can see that one flagged element decides for the whole buffer.
    VF standardFormat(bool positionAsVector4 = false, int normalFlags = 0)
    {
        VF f;
        if (positionAsVector4)
            f.addElement(VF::USAGE_POSITION, VF::TYPE_VECTOR4, 1);
        else
            f.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        f.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3, normalFlags);
        f.addElement(VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
        f.addElement(VF::USAGE_TEX_COORD, VF::TYPE_FLOAT32, 2);
        return f;
    }

    /// The buffer's bytes, copied as a loader leaves them in memory it owns.
    struct LoadedCopy
    {
        explicit LoadedCopy(const zvMemoryMeshVertexBuffer& source)
            : m_object(sizeof(zvMemoryMeshVertexBuffer)),
              m_data(source.m_memory.begin(), source.m_memory.begin() + source.m_memory.getSize())
        {
            // The copied array header still points at the source's bytes. It has to be redirected
            // to m_data before finishing, or swapping in place would change the source buffer.
            std::memcpy(m_object.get(), static_cast<const void*>(&source), sizeof(zvMemoryMeshVertexBuffer));
            get().m_memory.setDataUserFree(m_data.data(), int(m_data.size()), int(m_data.size()));
            get().m_memSizeAndRefCount = 0; // loaded in place: not counted
        }
        // The destructor body runs before the members are destroyed, so the block and the bytes
        // are both still there during cleanup.
        ~LoadedCopy() { zvMemoryMeshVertexBuffer_cleanup(m_object.get()); }
        zvMemoryMeshVertexBuffer& get() { return *static_cast<zvMemoryMeshVertexBuffer*>(m_object.get()); }

        zvTest::ZeroedBlock m_object;
        std::vector<zvUint8> m_data;
    };
} // namespace

TEST(zvMemoryMeshVertexBuffer, ElementOffsetsAndStrides)
{
    // One offset is written per element, so room for MAX_ELEMENTS suits every format used here.
    int offsets[VF::MAX_ELEMENTS];
    EXPECT_EQ(zvMemoryMeshVertexBuffer::calculateElementOffsets(standardFormat(), offsets), 36);
    EXPECT_EQ(std::vector<int>(offsets, offsets + 4), (std::vector<int>{0, 12, 24, 28}));
    // The four-float position needs 16 bytes, making the sum 16 + 12 + 4 + 8 = 40. The stride is
    // rounded up to 48, a multiple of 16, to keep that element aligned in every vertex.
    EXPECT_EQ(zvMemoryMeshVertexBuffer::calculateElementOffsets(standardFormat(true), offsets), 48);
    EXPECT_EQ(std::vector<int>(offsets, offsets + 4), (std::vector<int>{0, 16, 28, 32}));
    EXPECT_EQ(zvMemoryMeshVertexBuffer::findElementOffset(standardFormat(true), VF::USAGE_TEX_COORD, 0), 32);
    // The format has a single texture coordinate element, number 0, so looking for number 1 gives
    // -1.
    EXPECT_EQ(zvMemoryMeshVertexBuffer::findElementOffset(standardFormat(true), VF::USAGE_TEX_COORD, 1), -1);

    VF bytes;
    bytes.addElement(VF::USAGE_COLOR, VF::TYPE_UINT8, 3);
    // Three single bytes are padded to a stride of 4.
    EXPECT_EQ(zvMemoryMeshVertexBuffer::calculateElementOffsets(bytes, offsets), 4);
}

TEST(zvMemoryMeshVertexBuffer, MemoryIsZeroedAlignedAndSizedExactly)
{
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(standardFormat(), 25);
    EXPECT_EQ(b->getNumVertices(), 25);
    EXPECT_EQ(b->m_memory.getSize(), 25 * 36);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b->getVertexData()) % 16, 0u);
    for (int i = 0; i < b->m_memory.getSize(); ++i)
        ASSERT_EQ(b->m_memory[i], 0);
    // Filling the memory with a non-zero value first means that a zero found after the resize must
    // have been written by it.
    std::memset(b->getVertexData(), 0xAB, size_t(b->m_memory.getSize()));
    EXPECT_EQ(b->setNumVerticesAndZero(3), 3);
    // 3 vertices * 36 bytes = 108, so byte 107 checked next is the last one.
    EXPECT_EQ(b->m_memory.getSize(), 108);
    EXPECT_EQ(b->m_memory[107], 0);
    b->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, LocksHandOutTheRangeAndOneLockAtATime)
{
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(standardFormat(), 25);
    MVB::LockInput input;
    // The count is left at its default, which covers everything from the start vertex on: 25 - 10
    // = 15.
    input.m_startVertex = 10;
    MVB::LockedVertices locked;
    ASSERT_EQ(b->lock(input, locked), MVB::RESULT_SUCCESS);
    EXPECT_EQ(locked.m_numVertices, 15);
    EXPECT_EQ(locked.m_numBuffers, 4);
    EXPECT_TRUE(locked.m_isInterleaved);
    // Ten whole vertices are skipped and the colour lies 24 bytes into the next, 10 * 36 + 24 =
    // 384.
    EXPECT_EQ(locked.m_buffers[2].m_start, b->getVertexData() + 10 * 36 + 24);
    EXPECT_EQ(locked.m_buffers[2].m_stride, 36);
    EXPECT_EQ(locked.findBufferIndex(VF::USAGE_TEX_COORD, 0), 3);

    zvTest::MessageCapture capture;
    MVB::LockedVertices second;
    // The buffer is still locked through the first call. The failed attempt leaves that lock in
    // place, so only the first result is unlocked.
    EXPECT_EQ(b->lock(MVB::LockInput(), second), MVB::RESULT_FAILURE);
    EXPECT_TRUE(capture.hasId(0x7BBA546B));
    b->unlock(locked);
    ASSERT_EQ(b->lock(MVB::LockInput(), second), MVB::RESULT_SUCCESS);
    b->unlock(second);

    MVB::PartialLockInput partial;
    partial.m_numLockFlags = 2;
    // The locked buffers follow the order of the request, not of the format: element 3 at offset
    // 28 comes first, then element 0 at offset 0.
    partial.m_elementIndices[0] = 3;
    partial.m_elementIndices[1] = 0;
    ASSERT_EQ(b->partialLock(MVB::LockInput(), partial, locked), MVB::RESULT_SUCCESS);
    EXPECT_EQ(locked.m_numBuffers, 2);
    EXPECT_EQ(locked.m_buffers[0].m_start, b->getVertexData() + 28);
    EXPECT_EQ(locked.m_buffers[0].m_element.m_usage, VF::USAGE_TEX_COORD);
    EXPECT_EQ(locked.m_buffers[1].m_start, b->getVertexData());
    capture.clear();
    EXPECT_EQ(b->partialLock(MVB::LockInput(), partial, second), MVB::RESULT_FAILURE);
    // A partial lock on a locked buffer is refused like a full one but reports its own message
    // number.
    EXPECT_TRUE(capture.hasId(0x7BBA546A));
    b->unlock(locked);
    b->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, BadRangesAndElementsFailWithNothingLocked)
{
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(standardFormat(), 25);
    struct Row
    {
        int start;
        int count;
    };
    // In turn: a negative start, an end at 26 of 25, a start beyond the end, a count larger than
    // the buffer, and a start so large that adding the count would overflow an int and could look
    // like a small end.
    const Row rows[] = {{-1, 3}, {20, 6}, {26, -1}, {0, 26}, {0x7FFFFFFF, 2}};
    for (const Row& r : rows)
    {
        zvTest::MessageCapture capture;
        MVB::LockInput input;
        input.m_startVertex = r.start;
        input.m_numVertices = r.count;
        MVB::LockedVertices locked;
        EXPECT_EQ(b->lock(input, locked), MVB::RESULT_FAILURE) << r.start << "+" << r.count;
        EXPECT_TRUE(capture.hasId(0x827DAABB));
        MVB::PartialLockInput partial;
        partial.m_numLockFlags = 1;
        partial.m_elementIndices[0] = 0;
        EXPECT_EQ(b->partialLock(input, partial, locked), MVB::RESULT_FAILURE);
        EXPECT_TRUE(capture.hasId(0x827EAABB));
        // A refused lock must not leave the buffer marked as locked, or the next row would fail
        // for the wrong reason.
        EXPECT_FALSE(b->isLocked());
    }
    // Valid elements are 0 to 3, so 4 is the first one past the end.
    for (int badElement : {-1, 4, 1000})
    {
        zvTest::MessageCapture capture;
        MVB::PartialLockInput partial;
        partial.m_numLockFlags = 2;
        // A valid element comes first, so the bad one is met after some of the request has been
        // accepted, and the buffer must still end up unlocked.
        partial.m_elementIndices[0] = 1;
        partial.m_elementIndices[1] = badElement;
        MVB::LockedVertices locked;
        EXPECT_EQ(b->partialLock(MVB::LockInput(), partial, locked), MVB::RESULT_FAILURE);
        EXPECT_TRUE(capture.hasId(0xD8279A35));
        EXPECT_FALSE(b->isLocked());
    }
    MVB::LockInput whole;
    // A start equal to the vertex count is allowed and gives zero vertices. It is a real lock all
    // the same and needs its unlock.
    whole.m_startVertex = 25;
    MVB::LockedVertices empty;
    ASSERT_EQ(b->lock(whole, empty), MVB::RESULT_SUCCESS);
    EXPECT_EQ(empty.m_numVertices, 0);
    b->unlock(empty);
    b->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, CloneSharesOrCopiesByTheFormatsFlags)
{
    zvMemoryMeshVertexBuffer* shared = new zvMemoryMeshVertexBuffer(standardFormat(), 4);
    EXPECT_TRUE(shared->isSharable());
    zvMeshVertexBuffer* same = shared->clone();
    EXPECT_EQ(same, shared);
    EXPECT_EQ(shared->getReferenceCount(), 2);
    // clone() returned the same object with an added reference, and this gives that reference
    // back.
    same->removeReference();

    zvMemoryMeshVertexBuffer* own = new zvMemoryMeshVertexBuffer(standardFormat(false, VF::FLAG_NOT_SHARED), 4);
    EXPECT_FALSE(own->isSharable());
    // Multiplying by 7 gives each of the 144 bytes a different value even after wrapping at 256,
    // for example 37 * 7 = 259 becomes 3, so misplaced bytes would be noticed.
    for (int i = 0; i < own->m_memory.getSize(); ++i)
        own->m_memory[i] = zvUint8(i * 7);
    zvMemoryMeshVertexBuffer* copy = static_cast<zvMemoryMeshVertexBuffer*>(own->clone());
    ASSERT_NE(copy, own);
    // Copying takes no reference on the source.
    EXPECT_EQ(own->getReferenceCount(), 1);
    EXPECT_EQ(copy->getNumVertices(), 4);
    VF copyFormat;
    copy->getVertexFormat(copyFormat);
    EXPECT_TRUE(copyFormat == own->m_format);
    ASSERT_EQ(copy->m_memory.getSize(), own->m_memory.getSize());
    EXPECT_EQ(std::memcmp(copy->getVertexData(), own->getVertexData(), size_t(own->m_memory.getSize())), 0);
    copy->removeReference();
    own->removeReference();
    shared->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, ExternalBuffersMustAgreeWithTheCount)
{
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(standardFormat(), 2);
    alignas(16) zvUint8 external[72];
    std::memset(external, 0x11, sizeof(external));
    {
        zvTest::MessageCapture capture;
        // Two vertices of 36 bytes need exactly 72. With 71 the call is reported and the buffer
        // keeps its own memory.
        b->useExternalBuffer(external, 2, 71);
        EXPECT_TRUE(capture.contains("numVertices * m_vertexStride == bufferSize"));
        EXPECT_NE(b->getVertexData(), external);
        EXPECT_EQ(b->m_memory.getSize(), 72);
        capture.clear();
        // 1 * 36 agrees with the size given, but the buffer holds two vertices, so a consistent
        // block for another count is refused too.
        b->useExternalBuffer(external, 1, 36);
        EXPECT_NE(b->getVertexData(), external);
    }
    b->useExternalBuffer(external, 2, 72);
    EXPECT_EQ(b->getVertexData(), external);
    // The flag marks the storage as the caller's, so the array does not free it and the caller has
    // to keep it alive while it is in use.
    EXPECT_NE(b->m_memory.getCapacityAndFlags() & zvArray<zvUint8>::DONT_DEALLOCATE_FLAG, 0);
    MVB::LockedVertices locked;
    ASSERT_EQ(b->lock(MVB::LockInput(), locked), MVB::RESULT_SUCCESS);
    EXPECT_EQ(locked.m_buffers[1].m_start, external + 12);
    b->unlock(locked);
    // Growing moves the data into owned storage and leaves the caller's block alone.
    b->setNumVerticesAndZero(5);
    // Five vertices need 180 bytes, more than the 72 of the external block.
    EXPECT_NE(b->getVertexData(), external);
    EXPECT_EQ(external[0], 0x11);
    b->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, ElementArraysForwardToTheConversions)
{
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(standardFormat(), 2);
    MVB::LockedVertices locked;
    ASSERT_EQ(b->lock(MVB::LockInput(), locked), MVB::RESULT_SUCCESS);
    // Each vertex takes four floats here, but the position stores three. The 9s are dropped and
    // the fourth value reads back as 0.
    alignas(16) zvFloat32 in[8] = {1, 2, 3, 9, 4, 5, 6, 9};
    b->setElementVectorArray(locked, 0, in);
    alignas(16) zvFloat32 out[8];
    b->getElementVectorArray(locked, 0, out);
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
    int ints[6];
    b->getElementIntArray(locked, 0, ints);
    // The integer form is packed by the element's own three values, with no fourth slot: 2
    // vertices * 3 = 6 integers.
    EXPECT_EQ(std::vector<int>(ints, ints + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    zvTest::MessageCapture capture;
    // Four elements are locked, so index 4 is one past the last and is reported.
    b->getElementIntArray(locked, 4, ints);
    EXPECT_TRUE(capture.contains("bufferIndex >= 0 && bufferIndex < lockedVertices.m_numBuffers"));
    b->unlock(locked);
    b->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, FinishingReversesBigEndianDataOnlyWithAFlag)
{
    VF format;
    format.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
    format.addElement(VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
    format.addElement(VF::USAGE_BLEND_MATRIX_INDEX, VF::TYPE_UINT8_DWORD, 4);
    format.addElement(VF::USAGE_TEX_COORD, VF::TYPE_INT16, 2);
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(format, 2);
    // Each byte holds its own position, so after swapping its value tells where it came from.
    for (int i = 0; i < b->m_memory.getSize(); ++i)
        b->m_memory[i] = zvUint8(i);
    b->m_isBigEndian = true;
    const int stride = b->getVertexStride();
    ASSERT_EQ(stride, 24);
    {
        LoadedCopy loaded(*b);
        // With the flag at 0 the bytes stay as they are even though the buffer is marked
        // big-endian, but the vtable pointer is still installed.
        zvMemoryMeshVertexBuffer_finishCtor(loaded.m_object.get(), 0);
        EXPECT_EQ(std::memcmp(loaded.m_data.data(), b->getVertexData(), loaded.m_data.size()), 0);
        EXPECT_EQ(*static_cast<void**>(loaded.m_object.get()), zvMemoryMeshVertexBuffer_getVtable());
    }
    {
        LoadedCopy loaded(*b);
        zvMemoryMeshVertexBuffer_finishCtor(loaded.m_object.get(), 1);
        // The mark survives the swap; it is not cleared to say that the data has been converted.
        EXPECT_TRUE(loaded.get().m_isBigEndian);
        for (int v = 0; v < 2; ++v)
        {
            const zvUint8* p = loaded.m_data.data() + v * stride;
            // The source byte at the start of this vertex has this value. For vertex 1 it is 24,
            // so its first byte after the reversal is 24 + 3 = 27.
            const int o = v * stride;
            // Three floats, the colour word and the packed word reversed per 4 bytes; the shorts per 2.
            for (int word = 0; word < 5; ++word)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(p[4 * word + k], o + 4 * word + 3 - k);
            // The two shorts start at offset 20, after five 4-byte words, and each swaps only its
            // own pair.
            EXPECT_EQ(p[20], o + 21);
            EXPECT_EQ(p[21], o + 20);
            EXPECT_EQ(p[22], o + 23);
            EXPECT_EQ(p[23], o + 22);
        }
    }
    b->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, FinishingEmptyVerticesOfAnyCountIsImmediate)
{
    // Only empty elements: a stride of 0 stores no byte however many vertices are claimed.
    VF format;
    format.addElement(VF::USAGE_USER, VF::TYPE_NONE, 4);
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(format, 0);
    b->m_isBigEndian = true;
    {
        LoadedCopy loaded(*b);
        // A walk over each vertex would take over two billion steps here. The layout still counts
        // as valid because 0x7FFFFFFF * 0 equals the empty array's size.
        loaded.get().m_numVertices = 0x7FFFFFFF;
        zvMemoryMeshVertexBuffer_finishCtor(loaded.m_object.get(), 1);
        EXPECT_TRUE(loaded.get().isLayoutValid());
    }
    b->removeReference();
}

TEST(zvMemoryMeshVertexBuffer, LoadedBuffersWithAlteredLayoutsRefuseLocks)
{
    zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(standardFormat(), 4);
    // The sound layout is 4 * 36 = 144 bytes. Five vertices would need 180 and a stride of 40
    // would need 160, offset 200 lies outside the vertex, and a normal of four values would push
    // the colour from 24 to 28. The last entry leaves 100 bytes of the 144.
    void (*const alterations[])(zvMemoryMeshVertexBuffer&) = {
        [](zvMemoryMeshVertexBuffer& x) { x.m_numVertices = 5; },
        [](zvMemoryMeshVertexBuffer& x) { x.m_numVertices = -1; },
        [](zvMemoryMeshVertexBuffer& x) { x.m_vertexStride = 40; },
        [](zvMemoryMeshVertexBuffer& x) { x.m_elementOffsets[3] = 200; },
        [](zvMemoryMeshVertexBuffer& x) { x.m_format.m_numElements = 33; },
        [](zvMemoryMeshVertexBuffer& x) { x.m_format.m_elements[1].m_dataType = 99; },
        [](zvMemoryMeshVertexBuffer& x) { x.m_format.m_elements[1].m_numValues = 4; },
        [](zvMemoryMeshVertexBuffer& x) { x.m_memory.setDataUserFree(x.m_memory.begin(), 100, 100); },
    };
    for (auto alter : alterations)
    {
        // A fresh copy for each entry keeps alterations from adding up and leaves the source
        // buffer as it was.
        LoadedCopy loaded(*b);
        alter(loaded.get());
        zvTest::MessageCapture capture;
        zvMemoryMeshVertexBuffer_finishCtor(loaded.m_object.get(), 1);
        EXPECT_EQ(capture.countId(0xD8279A0D), 1);
        MVB::LockedVertices locked;
        EXPECT_EQ(loaded.get().lock(MVB::LockInput(), locked), MVB::RESULT_FAILURE);
        MVB::PartialLockInput partial;
        partial.m_numLockFlags = 1;
        partial.m_elementIndices[0] = 0;
        EXPECT_EQ(loaded.get().partialLock(MVB::LockInput(), partial, locked), MVB::RESULT_FAILURE);
        // The count is still 1 after both refused locks: the layout is reported when finishing,
        // and locking refuses without repeating the message.
        EXPECT_EQ(capture.countId(0xD8279A0D), 1);
    }
    {
        // The unaltered copy is the counterpart: it finishes without a message, and its lock
        // points into the copied bytes rather than the source's.
        LoadedCopy loaded(*b);
        zvTest::MessageCapture capture;
        zvMemoryMeshVertexBuffer_finishCtor(loaded.m_object.get(), 1);
        EXPECT_TRUE(capture.lines().empty());
        MVB::LockedVertices locked;
        ASSERT_EQ(loaded.get().lock(MVB::LockInput(), locked), MVB::RESULT_SUCCESS);
        EXPECT_EQ(locked.m_buffers[0].m_start, loaded.m_data.data());
        loaded.get().unlock(locked);
    }
    b->removeReference();
}
