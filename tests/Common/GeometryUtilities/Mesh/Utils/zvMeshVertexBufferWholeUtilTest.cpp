/*
 * Exercises the vertex buffer utility on small buffers in ordinary memory: comparing,
 * transforming, interpolating, concatenating, cloning and converting vertex data, and querying
 * formats and locked layouts. Tests on whole buffers fill a source with makeBuffer, run one
 * operation and read single float lanes back with readFloats; tests on one element wrap a local
 * array in a view instead. Buffers are reference counted by hand, so a test must release what it
 * creates as well as what the utility returns. Diagnostics are checked by text or id through a
 * message capture, which has to exist before the call that reports.
 */
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>
#include <Common/GeometryUtilities/Mesh/zvMeshSystem.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    typedef zvMeshVertexBufferUtil U;
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBuffer MVB;

    // Position is element 0 and normal element 1. makeBuffer and the readFloats calls address them
    // by these indices, so changing the order here breaks both.
    zvVertexFormat positionNormalFormat()
    {
        zvVertexFormat f;
        f.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        f.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
        return f;
    }

    /// A buffer whose position x of vertex i is first + i and whose normals are (0, 0, 1).
    zvMemoryMeshVertexBuffer* makeBuffer(int n, float first, const zvVertexFormat& format = positionNormalFormat())
    {
        // The new buffer starts with one reference, which passes to the caller; the concatenation
        // test relies on this when it expects a count of 2 after one more is added.
        zvMemoryMeshVertexBuffer* b = new zvMemoryMeshVertexBuffer(format, n);
        for (int i = 0; i < n; ++i)
        {
            zvMemoryMeshVertexBuffer::LockedVertices::Buffer pos;
            b->getElementBuffer(0, pos);
            // The stride is in bytes, so the offset is added to a char pointer before the cast to
            // float.
            float* p = reinterpret_cast<float*>(static_cast<char*>(pos.m_start) + i * pos.m_stride);
            p[0] = first + float(i);
            p[1] = 0.0f;
            p[2] = 0.0f;
            // The concatenation test passes a format with a position alone, which has no element 1
            // to fetch.
            if (format.getNumElements() > 1)
            {
                zvMemoryMeshVertexBuffer::LockedVertices::Buffer nrm;
                b->getElementBuffer(1, nrm);
                float* q = reinterpret_cast<float*>(static_cast<char*>(nrm.m_start) + i * nrm.m_stride);
                // Writing z alone gives (0, 0, 1) because the memory of a new buffer starts out as
                // zero; the conversion test checks the same on an unwritten colour.
                q[2] = 1.0f;
            }
        }
        return b;
    }

    // Collects one 4-byte lane of an element from each vertex in order. The lane counts floats
    // inside the element, so element 1 with lane 2 is the z of the normals.
    std::vector<float> readFloats(zvMemoryMeshVertexBuffer* b, int element, int lane)
    {
        std::vector<float> out;
        zvMemoryMeshVertexBuffer::LockedVertices::Buffer view;
        b->getElementBuffer(element, view);
        for (int i = 0; i < b->getNumVertices(); ++i)
        {
            float v;
            // Copying the bytes asks nothing of the alignment of the address, whatever stride the
            // format gives.
            std::memcpy(&v, static_cast<char*>(view.m_start) + i * view.m_stride + 4 * lane, 4);
            out.push_back(v);
        }
        return out;
    }

    /// Keeps the buffers it creates, so a test can see their state after the utility let them go.
    class KeepingMeshSystem : public zvMeshSystem
    {
    public:
        ~KeepingMeshSystem() override
        {
            // Gives back the extra reference from createVertexBuffer. This runs when the system
            // goes out of scope, so a test must finish looking at m_created before then.
            for (zvMeshVertexBuffer* b : m_created)
                b->removeReference();
        }
        zvMeshVertexBuffer* createVertexBuffer(const zvVertexFormat& format, int numVertices) override
        {
            zvMeshVertexBuffer* b = zvMeshSystem::createVertexBuffer(format, numVertices);
            // With this second reference the count drops to 1 instead of 0 when the utility
            // releases its own, and the buffer stays alive to be inspected.
            b->addReference();
            m_created.push_back(b);
            return b;
        }
        std::vector<zvMeshVertexBuffer*> m_created;
    };

    // Describes memory of the caller without copying it, so the array must outlive the view. The
    // stride is in bytes.
    U::Buffer view(void* start, int stride, VF::ComponentUsage usage, VF::ComponentType type, int numValues)
    {
        U::Buffer b;
        b.m_start = start;
        b.m_stride = stride;
        b.m_element.set(usage, type, numValues);
        return b;
    }

    TEST(zvMeshVertexBufferWholeUtilTest, ComparesElementsWithinThresholds)
    {
        zvUint8 a[4] = {10, 20, 30, 40};
        zvUint8 b[4] = {12, 20, 30, 40};
        // TYPE_ARGB32 packs the four bytes into one value, hence a count of 1 with a stride of 4.
        const U::Buffer va = view(a, 4, VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
        const U::Buffer vb = view(b, 4, VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
        // The first bytes differ by 2. That passes a threshold of 0.01 because colours are
        // compared on a unit scale, where 2 / 255 is about 0.0078; a raw difference of 2 would
        // fail.
        EXPECT_TRUE(U::isElementEqual(va, vb, 0.01f));
        EXPECT_FALSE(U::isElementEqual(va, vb, 0.0f));

        float fa[3] = {1, 0, 0};
        float fb[3] = {0.99999f, 0.001f, 0};
        const U::Buffer da = view(fa, 12, VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
        const U::Buffer db = view(fb, 12, VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
        // The dot product of the two normals is 0.99999, just 1e-5 short of 1, while their y lanes
        // differ by 0.001. The same pair therefore passes as directions at 1e-4 and fails when
        // compared lane by lane.
        EXPECT_TRUE(U::isDirectionEqual(da, db, 1e-4f));
        EXPECT_FALSE(U::isElementEqual(da, db, 1e-4f));

        U::Thresholds t;
        t.m_colorThreshold = 0.01f;
        const U::Buffer rowA[2] = {va, da};
        const U::Buffer rowB[2] = {vb, db};
        // The colours already pass at 0.01, so this failure comes from the normals under their
        // default threshold. Loosening that one threshold below turns the result.
        EXPECT_FALSE(U::isVertexEqual(rowA, rowB, 2, t));
        t.m_normalThreshold = 1e-4f;
        EXPECT_TRUE(U::isVertexEqual(rowA, rowB, 2, t));

        zvTest::MessageCapture capture;
        // A wide threshold cannot rescue elements of different types: the answer is false and a
        // message is logged.
        EXPECT_FALSE(U::isElementEqual(va, da, 1.0f));
        EXPECT_TRUE(capture.contains("Cannot compare as types are different"));
        // Shifting the second row by one sets a colour against a normal, so the rows disagree in
        // format at their first element.
        EXPECT_FALSE(U::isVertexEqual(rowA, rowA + 1, 1, t));
        EXPECT_TRUE(capture.hasId(0xDD827297));
    }

    TEST(zvMeshVertexBufferWholeUtilTest, TransformsPositionsAndNormals)
    {
        // A translation by (5, 0, 0) and a half turn about y: normals (0, 0, 1) become (0, 0, -1).
        const float c[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 5, 0, 0, 1};
        zvMatrix4f m;
        // In column-major order the last four numbers are the translation, and the -1, 1, -1 on
        // the diagonal make the half turn about y.
        m.set4x4ColumnMajor(c);
        struct Row
        {
            int flags;
            float normalZ;
        };
        // One negation, on either side, flips the turned normal back to +1. Both together cancel,
        // which gives the same -1 as no flag.
        for (const Row r : {Row{0, -1}, Row{U::TRANSFORM_NEGATE_INPUT, 1}, Row{U::TRANSFORM_NEGATE_OUTPUT, 1},
                            Row{U::TRANSFORM_NEGATE_INPUT | U::TRANSFORM_NEGATE_OUTPUT, -1}})
        {
            // The transform works in place, so each row of the table needs a fresh buffer.
            zvMemoryMeshVertexBuffer* b = makeBuffer(2, 1.0f);
            EXPECT_EQ(U::transform(b, m, r.flags), ZV_SUCCESS);
            // The x values 1 and 2 become -1 + 5 = 4 and -2 + 5 = 3 under each flag combination:
            // negation applies to the normals and leaves positions alone.
            EXPECT_EQ(readFloats(b, 0, 0), (std::vector<float>{4, 3})) << r.flags;
            EXPECT_EQ(readFloats(b, 1, 2), (std::vector<float>{r.normalZ, r.normalZ})) << r.flags;
            b->removeReference();
        }

        // A zero normal stays zero when renormalised; others get unit length.
        float normals[6] = {0, 0, 0, 0, 3, 4};
        // The second normal (0, 3, 4) turns into (0, 3, -4) of length 5, giving 0.6 and -0.8. The
        // first has length 0, and dividing by it would produce NaN.
        U::transformElement(view(normals, 12, VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3), m, U::TRANSFORM_NORMALIZE, 2);
        EXPECT_EQ(normals[0], 0.0f);
        EXPECT_EQ(normals[2], 0.0f);
        EXPECT_NEAR(normals[4], 0.6f, 1e-6f);
        EXPECT_NEAR(normals[5], -0.8f, 1e-6f);
    }

    TEST(zvMeshVertexBufferWholeUtilTest, TransformLeavesNarrowElementsAlone)
    {
        zvMatrix4f m;
        m.setIdentity();
        // The identity matrix would hide a changed value, but the four 9s lie behind the one
        // vertex handled and would show a write of float width.
        zvUint8 bytes[8] = {1, 2, 3, 4, 9, 9, 9, 9};
        zvTest::MessageCapture capture;
        U::transformElement(view(bytes, 4, VF::USAGE_NORMAL, VF::TYPE_UINT8, 4), m, 0, 1);
        EXPECT_TRUE(capture.hasId(0x277ABD2D));
        EXPECT_EQ(std::vector<zvUint8>(bytes, bytes + 8), (std::vector<zvUint8>{1, 2, 3, 4, 9, 9, 9, 9}));
    }

    TEST(zvMeshVertexBufferWholeUtilTest, InterpolatesByUsage)
    {
        zvVertexFormat::Element blend;
        blend.set(VF::USAGE_BLEND_MATRIX_INDEX, VF::TYPE_UINT8_DWORD, 4);
        const zvUint8 a[4] = {1, 2, 3, 4};
        const zvUint8 b[4] = {5, 6, 7, 8};
        zvUint8 out[4];
        // Matrix indices are picked whole and not blended: from 0.5 upwards the second vertex
        // wins, below it the first. Averaging 1 and 5 would name matrix 3, which neither vertex
        // refers to here.
        U::interpolate(blend, a, b, 0.5f, out);
        EXPECT_EQ(std::memcmp(out, b, 4), 0);
        U::interpolate(blend, a, b, 0.49f, out);
        EXPECT_EQ(std::memcmp(out, a, 4), 0);

        zvVertexFormat::Element pos;
        pos.set(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 2);
        const float pa[2] = {0, 10};
        const float pb[2] = {4, 20};
        float po[2];
        // A quarter of the way gives 0 + 0.25 * 4 = 1 and 10 + 0.25 * 10 = 12.5.
        U::interpolate(pos, pa, pb, 0.25f, po);
        EXPECT_EQ(po[0], 1.0f);
        EXPECT_EQ(po[1], 12.5f);

        zvVertexFormat::Element normal;
        normal.set(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
        const float na[3] = {1, 0, 0};
        const float nb[3] = {0, 1, 0};
        float no[3];
        // The plain midpoint (0.5, 0.5, 0) is only about 0.707 long, so the result has to be
        // renormalised to reach 0.7071 in both lanes.
        U::interpolate(normal, na, nb, 0.5f, no);
        EXPECT_NEAR(no[0], 0.70710678f, 1e-6f);
        EXPECT_NEAR(no[1], 0.70710678f, 1e-6f);

        zvVertexFormat::Element user;
        user.set(VF::USAGE_USER, VF::TYPE_FLOAT32, 1);
        float untouched = 7.0f;
        zvTest::MessageCapture capture;
        // There is no rule for blending user data, so the output must stay as it was and the call
        // must report it.
        U::interpolate(user, pa, pb, 0.5f, &untouched);
        EXPECT_EQ(untouched, 7.0f);
        EXPECT_TRUE(capture.hasId(0x31254343));
    }

    TEST(zvMeshVertexBufferWholeUtilTest, ConcatenatesInArrayOrder)
    {
        zvMeshSystem system;
        // With a count of zero the array pointer is allowed to be null, and the result is null
        // too.
        EXPECT_EQ(U::concatVertexBuffers(&system, ZV_NULL, 0), nullptr);

        zvMeshVertexBuffer* buffers[3] = {makeBuffer(2, 0.0f), makeBuffer(1, 10.0f), makeBuffer(3, 20.0f)};
        // A single source is not copied. The same buffer comes back with one more reference, so
        // the caller releases the result in the same way as a real concatenation.
        zvMeshVertexBuffer* one = U::concatVertexBuffers(&system, buffers, 1);
        EXPECT_EQ(one, buffers[0]);
        EXPECT_EQ(one->getReferenceCount(), 2);
        one->removeReference();

        zvMeshVertexBuffer* all = U::concatVertexBuffers(&system, buffers, 3);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->getReferenceCount(), 1);
        // The cast holds because this mesh system creates its vertex buffers in memory.
        zvMemoryMeshVertexBuffer* mem = static_cast<zvMemoryMeshVertexBuffer*>(all);
        EXPECT_FALSE(mem->isLocked());
        EXPECT_EQ(readFloats(mem, 0, 0), (std::vector<float>{0, 1, 10, 20, 21, 22}));
        EXPECT_EQ(readFloats(mem, 1, 2), (std::vector<float>(6, 1.0f)));
        all->removeReference();

        zvVertexFormat positions;
        positions.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        // The first entry is borrowed from buffers and the second belongs to this array, so only
        // the second is released on its own below.
        zvMeshVertexBuffer* mixed[2] = {buffers[0], makeBuffer(1, 0.0f, positions)};
        {
            zvTest::MessageCapture capture;
            EXPECT_EQ(U::concatVertexBuffers(&system, mixed, 2), nullptr);
            EXPECT_TRUE(capture.contains("The buffers are not the same format"));
        }
        mixed[1]->removeReference();
        for (zvMeshVertexBuffer* b : buffers)
            b->removeReference();
    }

    TEST(zvMeshVertexBufferWholeUtilTest, ConcatenationUnlocksItsResultWhenASourceCannotBeLocked)
    {
        zvMeshVertexBuffer* buffers[2] = {makeBuffer(2, 0.0f), makeBuffer(1, 10.0f)};
        MVB::LockInput input;
        MVB::LockedVertices held;
        // Holding this lock makes the utility's own attempt on the second source fail, at a point
        // where the destination has been created and the first source can already be copied.
        ASSERT_EQ(buffers[1]->lock(input, held), MVB::RESULT_SUCCESS);

        KeepingMeshSystem system;
        zvTest::MessageCapture capture;
        EXPECT_EQ(U::concatVertexBuffers(&system, buffers, 2), nullptr);
        ASSERT_EQ(system.m_created.size(), 1u);
        EXPECT_FALSE(static_cast<zvMemoryMeshVertexBuffer*>(system.m_created[0])->isLocked());
        // The one reference left is the one KeepingMeshSystem took, so the utility released its
        // own on the failure path.
        EXPECT_EQ(system.m_created[0]->getReferenceCount(), 1);

        buffers[1]->unlock(held);
        for (zvMeshVertexBuffer* b : buffers)
            b->removeReference();
    }

    TEST(zvMeshVertexBufferWholeUtilTest, ClonesAndConvertsByUsage)
    {
        zvMeshSystem system;
        zvMemoryMeshVertexBuffer* src = makeBuffer(3, 5.0f);
        zvMeshVertexBuffer* clone = U::cloneVertexBuffer(&system, src);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(readFloats(static_cast<zvMemoryMeshVertexBuffer*>(clone), 0, 0), (std::vector<float>{5, 6, 7}));
        clone->removeReference();

        // Only the position has a partner; the colour keeps its contents.
        zvVertexFormat other;
        other.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 4);
        other.addElement(VF::USAGE_COLOR, VF::TYPE_FLOAT32, 1);
        zvMemoryMeshVertexBuffer* dst = new zvMemoryMeshVertexBuffer(other, 3);
        // Elements are paired by usage, not by size: three position floats go into an element of
        // four, and the fourth is not checked here.
        U::convertVertexBuffer(src, dst);
        EXPECT_EQ(readFloats(dst, 0, 0), (std::vector<float>{5, 6, 7}));
        EXPECT_EQ(readFloats(dst, 1, 0), (std::vector<float>{0, 0, 0}));
        // Conversion has to lock both buffers, and neither may stay locked afterwards.
        EXPECT_FALSE(src->isLocked());
        EXPECT_FALSE(dst->isLocked());

        // Two vertices cannot take the three of the source, so the mismatch must be reported.
        zvMemoryMeshVertexBuffer* shorter = new zvMemoryMeshVertexBuffer(other, 2);
        zvTest::MessageCapture capture;
        U::convertVertexBuffer(src, shorter);
        EXPECT_TRUE(capture.hasId(0x277ABD32));
        shorter->removeReference();
        dst->removeReference();
        src->removeReference();
    }

    TEST(zvMeshVertexBufferWholeUtilTest, FindsInterleavedBlocksInEitherOrder)
    {
        // Two vertices of 16 bytes: position in bytes 0 to 11, colour in 12 to 15.
        alignas(16) char block[32];
        MVB::LockedVertices locked;
        locked.m_numBuffers = 2;
        locked.m_buffers[0] = view(block, 16, VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        locked.m_buffers[1] = view(block + 12, 16, VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
        for (int order = 0; order < 2; ++order)
        {
            void* start = ZV_NULL;
            int stride = 0;
            EXPECT_TRUE(U::findInterleavedBlock(locked, start, stride));
            EXPECT_EQ(start, block);
            EXPECT_EQ(stride, 16);
            // On the second pass the colour comes first, so the block start must be found as the
            // lowest address and not taken from the first entry.
            std::swap(locked.m_buffers[0], locked.m_buffers[1]);
        }
        // Two swaps have restored the order, so this moves the colour from offset 12 to 16. That
        // is a full stride past the position and no longer inside the same vertex.
        locked.m_buffers[1].m_start = block + 16;
        void* start = ZV_NULL;
        int stride = 0;
        EXPECT_FALSE(U::findInterleavedBlock(locked, start, stride));
        locked.m_numBuffers = 0;
        EXPECT_FALSE(U::findInterleavedBlock(locked, start, stride));
    }

    TEST(zvMeshVertexBufferWholeUtilTest, PartitionsAndMergesFormats)
    {
        zvVertexFormat f;
        f.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        f.addElement(VF::USAGE_COLOR, VF::TYPE_ARGB32, 1, VF::FLAG_NOT_SHARED);
        zvVertexFormat shared, notShared;
        // The FLAG_NOT_SHARED bit alone decides the side: the colour goes to notShared and the
        // position to shared.
        U::partitionVertexFormat(f, shared, notShared);
        ASSERT_EQ(shared.getNumElements(), 1);
        ASSERT_EQ(notShared.getNumElements(), 1);
        EXPECT_EQ(notShared.m_elements[0].m_usage, VF::USAGE_COLOR);

        zvVertexFormat g;
        g.addElement(VF::USAGE_POSITION, VF::TYPE_VECTOR4, 1);
        g.addElement(VF::USAGE_TEX_COORD, VF::TYPE_FLOAT32, 2);
        const zvVertexFormat both[2] = {f, g};
        zvVertexFormat merged;
        // The position occurs in both formats and is merged into one element. Type and count are
        // widened separately: VECTOR4 comes from g and the count 3 from f, a pair neither input
        // has. Usages new in g follow those of f.
        U::mergeVertexFormats(merged, both, 2);
        ASSERT_EQ(merged.getNumElements(), 3);
        EXPECT_EQ(merged.m_elements[0].m_dataType, VF::TYPE_VECTOR4);
        EXPECT_EQ(merged.m_elements[0].m_numValues, 3);
        EXPECT_EQ(merged.m_elements[2].m_usage, VF::USAGE_TEX_COORD);

        zvMemoryMeshVertexBuffer* b = makeBuffer(1, 0.0f);
        EXPECT_TRUE(U::hasPositionOrDirection(b));
        EXPECT_FALSE(U::hasSkinning(b));
        b->removeReference();
    }
} // namespace
