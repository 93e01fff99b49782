/*
 * Checks a vertex buffer that presents elements of several underlying buffers as one combined
 * format. The fixture builds two memory buffers and registers them, then maps each shown element
 * to a buffer index and an element index. The tests lock the combination and compare the pointers
 * handed out with those of the underlying buffers: equal when the stored layout can be used
 * directly, different when values are converted in a scratch buffer. Lock state is shared, since
 * locking the combination locks the buffers beneath it. The remaining tests cover failed locks,
 * cloning, and objects finished from raw bytes.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/MultipleVertexBuffer/zvMultipleVertexBuffer.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBuffer MVB;

    const int NUM_VERTICES = 3;

    /// Buffer 0 holds positions (stored as given) and normals, buffer 1 colours (stored as given); the
    /// combined format shows POSITION F32x3, NORMAL F32x3 and COLOR as colourType.
    class MultipleFixture : public ::testing::Test
    {
    protected:
        // The parameters set only how positions and colours are stored and how colours are shown.
        // A test picks direct use or conversion by making the stored and shown colour types equal
        // or different. Call it once per test, because a second call would overwrite the pointers
        // that TearDown releases.
        void build(VF::ComponentType storedPosition, int storedPositionValues, VF::ComponentType storedColor,
                   int storedColorValues, VF::ComponentType shownColor, int shownColorValues)
        {
            zvVertexFormat f0;
            f0.addElement(VF::USAGE_POSITION, storedPosition, storedPositionValues);
            f0.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
            zvVertexFormat f1;
            f1.addElement(VF::USAGE_COLOR, storedColor, storedColorValues);
            m_under[0] = new zvMemoryMeshVertexBuffer(f0, NUM_VERTICES);
            m_under[1] = new zvMemoryMeshVertexBuffer(f1, NUM_VERTICES);

            zvVertexFormat shown;
            shown.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
            shown.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
            shown.addElement(VF::USAGE_COLOR, shownColor, shownColorValues);
            m_multi = new zvMultipleVertexBuffer(shown, NUM_VERTICES);
            EXPECT_EQ(m_multi->addVertexBuffer(m_under[0]), ZV_SUCCESS);
            EXPECT_EQ(m_multi->addVertexBuffer(m_under[1]), ZV_SUCCESS);
            // Each call adds the next shown element as (buffer index, element index in that
            // buffer). Shown element 0 is buffer 0's position, 1 is buffer 0's normal and 2 is
            // buffer 1's colour, so the order must match the elements of the shown format.
            m_multi->addElement(0, 0);
            m_multi->addElement(0, 1);
            m_multi->addElement(1, 0);
            m_multi->completeConstruction();
        }

        // The fixture still owns its own reference on each underlying buffer, next to the one the
        // combination took, so both sides have to be released. The null checks cover a test that
        // never calls build, such as the one that makes its own buffers.
        void TearDown() override
        {
            if (m_multi != ZV_NULL)
                m_multi->removeReference();
            for (zvMemoryMeshVertexBuffer* b : m_under)
            {
                if (b != ZV_NULL)
                    b->removeReference();
            }
        }

        // Gives the address of an element in the underlying storage without taking a lock, so it
        // can be called while the combination holds its locks.
        zvUint8* element(int buffer, int index)
        {
            MVB::LockedVertices::Buffer view;
            m_under[buffer]->getElementBuffer(index, view);
            return static_cast<zvUint8*>(view.m_start);
        }

        zvMemoryMeshVertexBuffer* m_under[2] = {ZV_NULL, ZV_NULL};
        zvMultipleVertexBuffer* m_multi = ZV_NULL;
    };

    TEST_F(MultipleFixture, FullLockHandsOutTheUnderlyingPointers)
    {
        build(VF::TYPE_FLOAT32, 3, VF::TYPE_ARGB32, 1, VF::TYPE_ARGB32, 1);
        MVB::LockInput input;
        input.m_lockFlags = MVB::ACCESS_READ;
        MVB::LockedVertices locked;
        // Stored and shown types agree for all three elements, so no conversion is needed and the
        // lock exposes the underlying memory itself.
        ASSERT_EQ(m_multi->lock(input, locked), MVB::RESULT_SUCCESS);
        EXPECT_EQ(locked.m_numBuffers, 3);
        EXPECT_EQ(locked.m_numVertices, NUM_VERTICES);
        EXPECT_FALSE(locked.m_isInterleaved);
        EXPECT_EQ(locked.m_buffers[0].m_start, element(0, 0));
        EXPECT_EQ(locked.m_buffers[1].m_start, element(0, 1));
        EXPECT_EQ(locked.m_buffers[2].m_start, element(1, 0));
        EXPECT_EQ(m_multi->m_lockedBuffer, nullptr);
        EXPECT_TRUE(m_under[0]->isLocked());
        EXPECT_TRUE(m_under[1]->isLocked());

        zvTest::MessageCapture capture;
        MVB::LockedVertices again;
        // A second lock while the first is held must fail and leave the first one usable, as the
        // unlock below still releases both underlying buffers.
        EXPECT_EQ(m_multi->lock(input, again), MVB::RESULT_FAILURE);
        EXPECT_TRUE(capture.hasId(0x193BE906));
        EXPECT_TRUE(capture.contains("Already locked"));

        m_multi->unlock(locked);
        EXPECT_FALSE(m_under[0]->isLocked());
        EXPECT_FALSE(m_under[1]->isLocked());
        // The update count goes up on unlock even though this lock was read-only; the read-write
        // round below takes it to 2.
        EXPECT_EQ(m_multi->getUpdateCount(), 1u);

        input.m_lockFlags = MVB::ACCESS_READ_WRITE;
        ASSERT_EQ(m_multi->lock(input, locked), MVB::RESULT_SUCCESS);
        m_multi->unlock(locked);
        EXPECT_EQ(m_multi->getUpdateCount(), 2u);

        // Nothing is locked any more, so this extra unlock is reported and must not raise the
        // count past 2.
        m_multi->unlock(locked);
        EXPECT_TRUE(capture.hasId(0x32424));
        EXPECT_EQ(m_multi->getUpdateCount(), 2u);
    }

    TEST_F(MultipleFixture, VectorPositionsAreUsedInPlace)
    {
        // A stored four-component vector begins with the three floats that the shown position asks
        // for, so its memory can serve as F32x3 without a copy.
        build(VF::TYPE_VECTOR4, 1, VF::TYPE_ARGB32, 1, VF::TYPE_ARGB32, 1);
        MVB::LockInput input;
        MVB::LockedVertices locked;
        ASSERT_EQ(m_multi->lock(input, locked), MVB::RESULT_SUCCESS);
        EXPECT_EQ(locked.m_buffers[0].m_start, element(0, 0));
        // The view describes the shown type, three floats, and not the stored vector type,
        // although the pointer is the stored one.
        EXPECT_EQ(locked.m_buffers[0].m_element.m_dataType, VF::TYPE_FLOAT32);
        EXPECT_EQ(locked.m_buffers[0].m_element.m_numValues, 3);
        EXPECT_EQ(m_multi->m_lockedBuffer, nullptr);
        m_multi->unlock(locked);
    }

    TEST_F(MultipleFixture, ConvertedElementsGoThroughTheScratchBuffer)
    {
        // Colours are stored as four bytes but shown as four floats, which cannot share memory and
        // forces a conversion.
        build(VF::TYPE_FLOAT32, 3, VF::TYPE_ARGB32, 1, VF::TYPE_FLOAT32, 4);
        zvUint8* colors = element(1, 0);
        const zvUint8 stored[4] = {51, 102, 0, 255};
        std::memcpy(colors, stored, 4);

        struct Row
        {
            int flags;
            bool reads;
            bool writesBack;
        };
        // Read converts into the scratch buffer only, read-write converts both ways, and write
        // with discard skips the initial read and only converts back.
        for (const Row r : {Row{MVB::ACCESS_READ, true, false}, Row{MVB::ACCESS_READ_WRITE, true, true},
                            Row{MVB::ACCESS_WRITE | MVB::ACCESS_WRITE_DISCARD, false, true}})
        {
            SCOPED_TRACE(r.flags);
            // The previous round may have turned the stored colour white, so each round starts
            // again from the same bytes.
            std::memcpy(colors, stored, 4);
            MVB::LockInput input;
            input.m_lockFlags = r.flags;
            MVB::LockedVertices locked;
            ASSERT_EQ(m_multi->lock(input, locked), MVB::RESULT_SUCCESS);
            ASSERT_NE(m_multi->m_lockedBuffer, nullptr);
            const MVB::LockedVertices::Buffer& c = locked.m_buffers[2];
            EXPECT_NE(c.m_start, colors);
            EXPECT_EQ(c.m_element.m_dataType, VF::TYPE_FLOAT32);
            float f[4];
            std::memcpy(f, c.m_start, 16);
            // The first stored byte is 51, and 51 / 255 = 0.2. No other stored byte converts to a
            // value in this window (102 gives 0.4, 0 gives 0 and 255 gives 1), so a match means
            // that byte 0 was read and scaled.
            EXPECT_EQ(f[0] > 0.19f && f[0] < 0.21f, r.reads) << f[0];
            const float white[4] = {1, 1, 1, 1};
            // White is written in every round, even under the read-only lock. There the stored
            // byte must remain 51, while the writing modes must turn 1.0 into 255 during unlock.
            std::memcpy(c.m_start, white, 16);
            m_multi->unlock(locked);
            // The scratch buffer exists only while the lock is held, so pointers into it must not
            // be kept after unlock.
            EXPECT_EQ(m_multi->m_lockedBuffer, nullptr);
            EXPECT_EQ(colors[0] == 255, r.writesBack) << int(colors[0]);
        }
    }

    TEST_F(MultipleFixture, PartialLocksAnswerInListedOrder)
    {
        build(VF::TYPE_FLOAT32, 3, VF::TYPE_ARGB32, 1, VF::TYPE_ARGB32, 1);
        MVB::LockInput input;
        MVB::PartialLockInput partial;
        partial.m_numLockFlags = 2;
        // The elements are listed as 2 then 0, so output slot 0 holds the colour and slot 1 the
        // position. The normal is not listed and gets no slot.
        partial.m_elementIndices[0] = 2;
        partial.m_elementIndices[1] = 0;
        partial.m_lockFlags[0] = MVB::ACCESS_READ;
        partial.m_lockFlags[1] = MVB::ACCESS_READ;
        MVB::LockedVertices locked;
        ASSERT_EQ(m_multi->partialLock(input, partial, locked), MVB::RESULT_SUCCESS);
        EXPECT_EQ(locked.m_numBuffers, 2);
        EXPECT_EQ(locked.m_buffers[0].m_start, element(1, 0));
        EXPECT_EQ(locked.m_buffers[1].m_start, element(0, 0));
        m_multi->unlock(locked);
        EXPECT_EQ(m_multi->getUpdateCount(), 1u);
    }

    TEST_F(MultipleFixture, AFailingUnderlyingLockUndoesTheOthers)
    {
        build(VF::TYPE_FLOAT32, 3, VF::TYPE_ARGB32, 1, VF::TYPE_ARGB32, 1);
        MVB::LockInput input;
        MVB::LockedVertices held;
        // Buffer 1 is locked directly, behind the combination's back, so the combined lock cannot
        // get everything it needs. It must then give back buffer 0 and report itself unlocked.
        ASSERT_EQ(m_under[1]->lock(input, held), MVB::RESULT_SUCCESS);
        zvTest::MessageCapture capture;
        MVB::LockedVertices locked;
        EXPECT_EQ(m_multi->lock(input, locked), MVB::RESULT_FAILURE);
        EXPECT_FALSE(m_under[0]->isLocked());
        EXPECT_FALSE(m_multi->isLocked());
        m_under[1]->unlock(held);
        EXPECT_EQ(m_multi->lock(input, locked), MVB::RESULT_SUCCESS);
        m_multi->unlock(locked);
    }

    TEST_F(MultipleFixture, RefusesBuffersShorterThanTheCombinedOne)
    {
        zvVertexFormat f;
        f.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        zvMemoryMeshVertexBuffer* shorter = new zvMemoryMeshVertexBuffer(f, 2);
        zvMultipleVertexBuffer* multi = new zvMultipleVertexBuffer(f, 3);
        zvTest::MessageCapture capture;
        EXPECT_EQ(multi->addVertexBuffer(shorter), ZV_FAILURE);
        EXPECT_TRUE(capture.hasId(0xBD838DDC));
        EXPECT_EQ(multi->m_vertexBufferInfos.getSize(), 0);
        // A refused buffer gains no reference, so only the one from its creation is left to
        // release.
        EXPECT_EQ(shorter->getReferenceCount(), 1);

        // An element naming the refused buffer makes locks fail instead of reading past the infos.
        multi->addElement(0, 0);
        multi->completeConstruction();
        MVB::LockInput input;
        MVB::LockedVertices locked;
        EXPECT_EQ(multi->lock(input, locked), MVB::RESULT_FAILURE);
        multi->removeReference();
        shorter->removeReference();
    }

    TEST_F(MultipleFixture, ClonesShareSharableBuffers)
    {
        build(VF::TYPE_FLOAT32, 3, VF::TYPE_ARGB32, 1, VF::TYPE_ARGB32, 1);
        ASSERT_TRUE(m_multi->isSharable());
        zvMeshVertexBuffer* same = m_multi->clone();
        EXPECT_EQ(same, m_multi);
        // For a sharable buffer the clone is the same object with one more reference, which is
        // dropped here so that TearDown's release stays balanced.
        same->removeReference();

        m_multi->m_isSharable = false;
        zvMeshVertexBuffer* copy = m_multi->clone();
        ASSERT_NE(copy, m_multi);
        zvMultipleVertexBuffer* c = static_cast<zvMultipleVertexBuffer*>(copy);
        // The copy is a new object with its own info arrays, but they name the same underlying
        // buffers.
        EXPECT_EQ(c->m_vertexBufferInfos.getSize(), 2);
        EXPECT_EQ(c->m_vertexBufferInfos[0].m_vertexBuffer, m_under[0]);
        EXPECT_EQ(c->m_elementInfos.getSize(), 3);
        // The copy is sharable even though its source was marked otherwise just above.
        EXPECT_TRUE(c->isSharable());
        copy->removeReference();
        // One reference is the fixture's and one is m_multi's; the copy has returned its own.
        EXPECT_EQ(m_under[0]->getReferenceCount(), 2);
    }
    // A loaded buffer as the loader leaves it: the built buffer's bytes over borrowed copies of its
    // infos, finished through its type info, which checks what it names.
    TEST_F(MultipleFixture, LoadedBuffersNamingWhatTheyLackAreRefused)
    {
        build(VF::TYPE_FLOAT32, 3, VF::TYPE_ARGB32, 1, VF::TYPE_ARGB32, 1);
        typedef zvMultipleVertexBuffer M;
        // Entry 0 changes nothing and is the control case. Each later entry spoils a single field,
        // for example naming buffer 2 where only 0 and 1 exist, so a failing index points to one
        // check.
        void (*const alterations[])(M&) = {
            [](M&) {},
            [](M& x) { x.m_elementInfos[2].m_vertexBufferIndex = 2; },
            [](M& x) { x.m_elementInfos[1].m_elementIndex = 32; },
            [](M& x) { x.m_vertexBufferInfos[1].m_vertexBuffer = ZV_NULL; },
            [](M& x) { x.m_vertexFormat.m_numElements = 33; },
            [](M& x) { x.m_numVertices = -1; },
            [](M& x) { x.m_constructionComplete = false; },
            [](M& x) { x.m_isLocked = true; },
        };
        for (std::size_t a = 0; a < sizeof(alterations) / sizeof(alterations[0]); ++a)
        {
            zvTest::ZeroedBlock object(sizeof(M));
            std::memcpy(object.get(), static_cast<void*>(m_multi), sizeof(M));
            M& loaded = *static_cast<M*>(object.get());
            M::ElementInfo elements[3];
            M::VertexBufferInfo buffers[2];
            // The infos are copied so that an alteration cannot reach m_multi, whose array
            // pointers came along with the raw bytes.
            std::memcpy(elements, m_multi->m_elementInfos.begin(), sizeof(elements));
            std::memcpy(static_cast<void*>(buffers), m_multi->m_vertexBufferInfos.begin(), sizeof(buffers));
            loaded.m_elementInfos.setDataUserFree(elements, 3, 3);
            loaded.m_vertexBufferInfos.setDataUserFree(buffers, 2, 2);
            loaded.m_lockedElements.setDataUserFree(ZV_NULL, 0, 0);
            alterations[a](loaded);
            zvTest::MessageCapture capture;
            zvMultipleVertexBufferTypeInfo.finishLoadedObject(object.get(), 1);
            // The virtual call must work on an object that no constructor ran on here, and also
            // for refused ones.
            EXPECT_EQ(loaded.getReflectedClass(), &zvMultipleVertexBufferClass);
            const bool refused = a != 0;
            EXPECT_EQ(capture.countId(0x193BE90B), refused ? 1 : 0) << a;
            // This must hold for the last alteration too, which stores the locked flag as set.
            EXPECT_FALSE(loaded.isLocked());
            MVB::LockInput input;
            input.m_lockFlags = MVB::ACCESS_READ;
            MVB::LockedVertices locked;
            const MVB::LockResult result = loaded.lock(input, locked);
            EXPECT_EQ(result, refused ? MVB::RESULT_FAILURE : MVB::RESULT_SUCCESS) << a;
            if (result == MVB::RESULT_SUCCESS)
            {
                EXPECT_EQ(locked.m_buffers[2].m_start, element(1, 0));
                // The loaded object locks the same underlying buffers as m_multi, so they have to
                // be unlocked before it is dropped.
                loaded.unlock(locked);
            }
            // Drop the borrowed infos without releasing the built buffer's references.
            loaded.m_vertexBufferInfos.setDataUserFree(ZV_NULL, 0, 0);
            zvMultipleVertexBufferTypeInfo.cleanupLoadedObject(object.get());
        }
    }

    TEST_F(MultipleFixture, LocksRefuseUnderlyingBuffersShorterThanTheCombinedOne)
    {
        build(VF::TYPE_FLOAT32, 3, VF::TYPE_ARGB32, 1, VF::TYPE_ARGB32, 1);
        // As a loaded buffer may claim: more vertices than buffer 1 holds.
        m_multi->m_numVertices = NUM_VERTICES + 1;
        zvTest::MessageCapture capture;
        MVB::LockInput input;
        MVB::LockedVertices locked;
        // The combination claims 4 vertices while its buffers hold 3. The length is therefore
        // checked at lock time too, with the same message as when a buffer is added.
        EXPECT_EQ(m_multi->lock(input, locked), MVB::RESULT_FAILURE);
        EXPECT_TRUE(capture.hasId(0xBD838DDC));
        EXPECT_FALSE(m_multi->isLocked());
        // With the true count restored the lock succeeds, which shows that the failed attempt left
        // no underlying buffer locked.
        m_multi->m_numVertices = NUM_VERTICES;
        EXPECT_EQ(m_multi->lock(input, locked), MVB::RESULT_SUCCESS);
        m_multi->unlock(locked);
    }
} // namespace
