/*
 * Checks the display stream in both directions: shapes are written to byte arrays, compared with
 * their computed sizes, read back and written again. A geometry starts with a type byte, then a
 * 28-byte placement (three floats of translation, four of quaternion) for the types that carry
 * one, then its own parameters. The fixed offsets in the tests rest on this: the quaternion starts
 * at byte 13 and the parameters of a placed shape at byte 29. The helpers written() and readBack()
 * do the round trips, while damaged input goes through Reader directly so that the stream's state
 * can be checked too.
 */
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    struct Bytes
    {
        zvArray<char> m_data;
        ~Bytes() { m_data.clearAndDeallocate(); }
        // Copies n floats starting at byte offset at, not at float index at. Nothing is bounds
        // checked, so at + 4 * n must stay within m_data; callers check the size first.
        std::vector<float> floats(int at, int n) const
        {
            std::vector<float> f(n);
            std::memcpy(f.data(), m_data.begin() + at, 4 * n);
            return f;
        }
    };

    /// Reads from a copy of bytes; the reader lives as long as the stream.
    struct Reader
    {
        explicit Reader(const void* data, int size)
            : m_reader(new zvMemoryStreamReader(data, size, zvMemoryStreamReader::MEMORY_COPY)), m_in(m_reader)
        {
            // Drops the reference from new, leaving the stream's own. It has to follow the
            // construction of m_in, or the reader would go before the stream had hold of it.
            m_reader->removeReference();
        }
        // Must be declared before m_in: members are initialised in declaration order, and m_in is
        // built from this pointer.
        zvMemoryStreamReader* m_reader;
        zvDisplaySerializeIStream m_in;
    };

    std::vector<char> written(const zvDisplayGeometry* g)
    {
        Bytes b;
        {
            // The inner scope ends the stream before the bytes are copied out, so nothing can
            // still be held back in it.
            zvDisplaySerializeOStream out(b.m_data);
            out.writeDisplayGeometry(g);
        }
        return std::vector<char>(b.m_data.begin(), b.m_data.end());
    }

    // The caller owns the returned geometry and releases it with removeReference(). The result is
    // null when the stream yields no shape, because a failed read leaves the preset pointer as it
    // was.
    zvDisplayGeometry* readBack(const std::vector<char>& bytes)
    {
        Reader r(bytes.data(), int(bytes.size()));
        zvDisplayGeometry* g = ZV_NULL;
        r.m_in.readDisplayGeometry(g);
        return g;
    }

    zvTransformf translation(float x, float y, float z)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(zvVector4f(x, y, z, 1.0f));
        return t;
    }

    // Three vertices and one triangle, which serialize to 4 + 3 * 12 + 4 + 12 = 56 bytes. Callers
    // pass the new geometry straight to a zvDisplayConvex and do not release it themselves.
    zvGeometry* triangleGeometry()
    {
        zvGeometry* g = new zvGeometry();
        g->m_vertices.pushBack(zvVector4f(0, 0, 0));
        g->m_vertices.pushBack(zvVector4f(1, 0, 0));
        g->m_vertices.pushBack(zvVector4f(0, 1, 0));
        zvGeometry::Triangle t;
        t.set(0, 1, 2, 5);
        g->m_triangles.pushBack(t);
        return g;
    }

    /// Random parameters for every shape type, with a random placement where the type carries one.
    zvDisplayGeometry* randomShape(zvPseudoRandomGenerator& rng, int type)
    {
        // Several of these draws often stand in one argument list, where C++ leaves the evaluation
        // order open. A seed may therefore give other shapes on another compiler, so tests should
        // compare a shape with its own bytes and not with stored values.
        auto v = [&] { return rng.nextVector11(); };
        auto unit = [&]
        {
            zvVector4f u = rng.nextVector11();
            // Only x, y and z are brought to unit length; w takes no part in it.
            u.normalize<3>();
            return u;
        };
        auto f = [&] { return rng.getRandRange(-10.0f, 10.0f); };
        auto n = [&] { return int(rng.getRandChar(64)); };
        zvDisplayGeometry* g = ZV_NULL;
        switch (type)
        {
        case 1:
            g = new zvDisplaySphere(zvVector4f(f(), f(), f(), f()), n());
            break;
        case 2:
            g = new zvDisplayBox(v());
            break;
        case 3:
            g = new zvDisplayAABB(v(), v());
            break;
        case 4:
            g = new zvDisplayCone(f(), f(), n(), unit(), v());
            break;
        case 5:
            g = new zvDisplaySemiCircle(v(), unit(), unit(), f(), f(), f(), n());
            break;
        case 6:
            g = new zvDisplayConvex(triangleGeometry());
            break;
        case 7:
            g = new zvDisplayPlane(unit(), unit(), v(), zvVector4f(f(), f(), f()));
            break;
        case 8:
            g = new zvDisplayCapsule(v(), v(), f(), n(), n());
            break;
        case 9:
            g = new zvDisplayCylinder(v(), v(), f(), n(), n());
            break;
        case 10:
            g = new zvDisplayTaperedCapsule(v(), v(), f(), f(), n(), n());
            break;
        // Type 12 lands here, and so would 11, which is why the loops over types skip 11 instead
        // of testing a second wireframe.
        default:
        {
            zvDisplayWireframe* w = new zvDisplayWireframe();
            // The count is drawn once, in the loop's initialiser; calling n() in the condition
            // would draw a new one each turn.
            for (int i = n(); i > 0; --i)
                w->m_lines.pushBack(v());
            g = w;
            break;
        }
        }
        // These four types are streamed without a placement: an AABB takes 25 bytes, one for the
        // type and 24 for two corners. The same list stands in expectSameBytes() and in the
        // round-trip test, and the three must agree.
        if (type != 3 && type != 4 && type != 5 && type != 7)
        {
            zvQuaternionf q(f(), f(), f(), f());
            q.normalize();
            zvTransformf t;
            t.set(q, v());
            g->setTransform(t);
        }
        return g;
    }
} // namespace

TEST(zvDisplaySerialize, VectorsAndTransformsHaveTheirFixedLayout)
{
    Bytes b;
    {
        zvDisplaySerializeOStream out(b.m_data);
        out.writeVector3(zvVector4f(1, 2, 3, 4));
        out.writeTransform(translation(1, 2, 3));
        zvTransformf drifted = translation(0, 0, 0);
        drifted.getRotation().setAxisAngle(zvVector4f(0, 0, 1), 0.7f);
        // Stretches one column by one percent, so the matrix is no longer a pure rotation. The
        // quaternion sent for it must still have unit length.
        drifted.getRotation().m_col0.mul(zvSimdReal(1.01f));
        out.writeTransform(drifted);
    }
    // The vector takes 12 bytes since its w is dropped, and each transform takes 7 * 4 = 28.
    ASSERT_EQ(b.m_data.getSize(), 12 + 28 + 28);
    EXPECT_EQ(b.floats(0, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(b.floats(12, 7), (std::vector<float>{1, 2, 3, 0, 0, 0, 1}));
    // The second transform starts at 12 + 28 = 40, and its quaternion follows 12 bytes of
    // translation.
    const std::vector<float> q = b.floats(40 + 12, 4);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);

    Reader r(b.m_data.begin(), b.m_data.getSize());
    zvVector4f v;
    r.m_in.readVector3(v);
    // The 4 written as w is not in the stream, so it comes back as zero; a translation's w comes
    // back as 1 instead, as checked below.
    EXPECT_EQ(v.getComponent<3>(), 0.0f);
    EXPECT_EQ(v.getComponent<2>(), 3.0f);
    zvTransformf t;
    r.m_in.readTransform(t);
    EXPECT_TRUE(t.isApproximatelyEqual(translation(1, 2, 3), 1e-6f));
    EXPECT_EQ(t.getTranslation().getComponent<3>(), 1.0f);
}

TEST(zvDisplaySerialize, PackedTransformsMatchOneByOneForEveryBranchAndCount)
{
    // Rotations through every branch of the quaternion extraction (positive trace, then each
    // diagonal element the largest), stretched and degenerate ones among random turns, so that
    // each lane of the sixteen-, eight-, four- and one-wide passes meets each branch.
    zvPseudoRandomGenerator rng(0x7A11);
    std::vector<zvTransformf> ts;
    const zvVector4f axes[] = {zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, 0, 1),
                               zvVector4f(0.6f, 0.0f, 0.8f)};
    for (int i = 0; i < 97; ++i)
    {
        zvTransformf t = translation(rng.getRandRange(-50, 50), rng.getRandRange(-50, 50), rng.getRandRange(-50, 50));
        switch (i % 6)
        {
        case 0:
        case 1:
        {
            zvVector4f axis(rng.getRandRange(-1, 1), rng.getRandRange(-1, 1), rng.getRandRange(-1, 1));
            axis.normalize<3>();
            t.getRotation().setAxisAngle(axis, rng.getRandRange(-3.14f, 3.14f));
            break;
        }
        case 2:
            // Close to half a turn the trace is negative: 1 + 2 * cos(3.1) is about -1. The
            // largest diagonal element then follows the axis, so cycling the axes reaches each of
            // those branches.
            t.getRotation().setAxisAngle(axes[(i / 6) % 4], 3.1f);
            break;
        case 3:
            t.getRotation().setAxisAngle(axes[(i / 6) % 4], rng.getRandRange(-0.3f, 0.3f));
            // The small angle keeps the trace positive, while the scaled column makes the matrix
            // slightly non-orthogonal.
            t.getRotation().m_col1.mul(zvSimdReal(1.0f + rng.getRandRange(-0.05f, 0.05f)));
            break;
        case 4:
            t.getRotation().setZero();
            break;
        default:
            break;
        }
        ts.push_back(t);
    }
    // A run of identities at the end, whole groups of eight and four of them, one with a negative zero.
    for (int i = 0; i < 40; ++i)
        ts.push_back(translation(rng.getRandRange(-50, 50), 1.0f, float(i)));
    // The run of identities starts at index 97, so this is its fourteenth. Negative zero compares
    // equal to zero but has other bits, so a shortcut for identities must still give the same
    // bytes here.
    ts[110].getRotation().m_col1.setComponent<2>(-0.0f);
    // Identities among them (the last case), two with a negative zero.
    ts[11].getRotation().m_col0.setComponent<1>(-0.0f);
    // Indices 11 and 17 both leave 5 modulo 6, the default case above, so their rotations are
    // still identities.
    ts[17].getRotation().m_col2.setComponent<0>(-0.0f);
    // The sent quaternion, one transform at a time through the quaternion's own operations: the
    // rotation made a unit quaternion, back to a rotation, and a quaternion again.
    std::vector<float> one(7 * ts.size()), packed(7 * ts.size() + 7);
    for (size_t i = 0; i < ts.size(); ++i)
    {
        zvRotationf r = ts[i].getRotation();
        zvQuaternionf q;
        q.setFromRotationNoCheck(r);
        q.m_vec.normalize<4, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>();
        r.setFromQuaternion(q);
        q.setFromRotationNoCheck(r);
        const zvVector4f& p = ts[i].getTranslation();
        const float expected[7] = {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), q.getComponent<0>(),
                                   q.getComponent<1>(), q.getComponent<2>(), q.getComponent<3>()};
        std::memcpy(&one[7 * i], expected, sizeof(expected));
        float single[7];
        zvDisplaySerializeOStream::packTransform(ts[i], single);
        // Compared bit for bit, not within a tolerance: the packed paths must reproduce even the
        // last bit and the sign of a zero.
        ASSERT_EQ(0, std::memcmp(single, expected, sizeof(single))) << "transform " << i;
    }
    // Starting at 0, 1 and 5 moves the same transform into different lanes. Counts run singly up
    // to 20, to cover the leftovers after each pass width, then in steps of 13; from the first
    // start they reach 20 + 9 * 13 = 137, the whole list.
    for (int first : {0, 1, 5})
        for (int count = 0; first + count <= int(ts.size()); count += count < 20 ? 1 : 13)
        {
            // The fill value marks untouched floats. The buffer has seven floats to spare, so the
            // check just past the end stays inside it even when all 137 transforms are packed.
            std::fill(packed.begin(), packed.end(), -7.0f);
            zvDisplaySerializeOStream::packTransforms(&ts[first], count, packed.data());
            ASSERT_EQ(0, std::memcmp(packed.data(), &one[7 * first], sizeof(float) * 7 * size_t(count)))
                << "first " << first << ", count " << count;
            EXPECT_EQ(packed[7 * size_t(count)], -7.0f) << "wrote past the end at count " << count;
        }
}

TEST(zvDisplaySerialize, SizesMatchTheBytesWrittenForEveryType)
{
    // Indexed by type, with index 0 unused and -1 for the convex, whose size depends on its
    // geometry. A capsule, for example, takes 29 bytes of type and placement, 24 for two points
    // and 12 for a radius and two counts: 65.
    const int fixed[] = {0, 53, 41, 25, 37, 53, -1, 41, 65, 65, 69};
    zvPseudoRandomGenerator rng(131);
    for (int type = 1; type <= 12; ++type)
    {
        if (type == 11)
            continue;
        zvDisplayGeometry* g = randomShape(rng, type);
        const int size = zvDisplaySerializeOStream::computeDisplayGeometrySize(g);
        // The range test must come first, since type 12 lies beyond the end of the table.
        if (type <= 10 && fixed[type] > 0)
        {
            EXPECT_EQ(size, fixed[type]) << type;
        }
        EXPECT_EQ(int(written(g).size()), size) << type;
        g->removeReference();
    }
    zvDisplayWireframe wire;
    // 29 bytes of type and placement and a 4-byte count; the four points added next bring 4 * 12 =
    // 48 more, giving 81.
    EXPECT_EQ(zvDisplaySerializeOStream::computeDisplayGeometrySize(&wire), 33);
    for (int i = 0; i < 4; ++i)
        wire.m_lines.pushBack(zvVector4f(0, 0, 0));
    EXPECT_EQ(zvDisplaySerializeOStream::computeDisplayGeometrySize(&wire), 81);

    zvGeometry empty;
    // Just the two counts, of vertices and of triangles.
    EXPECT_EQ(zvDisplaySerializeOStream::computeGeometrySize(empty), 8);
    zvDisplayConvex convex(triangleGeometry());
    EXPECT_EQ(zvDisplaySerializeOStream::computeGeometrySize(*convex.getGeometry()), 56);
    EXPECT_EQ(zvDisplaySerializeOStream::computeDisplayGeometrySize(&convex), 85);

    zvTest::MessageCapture capture;
    // With no geometry, the writer reports the problem but still sends two counts' worth of bytes,
    // so the computed and written sizes agree.
    zvDisplayConvex hollow(ZV_NULL);
    EXPECT_EQ(int(written(&hollow).size()), zvDisplaySerializeOStream::computeDisplayGeometrySize(&hollow));
    EXPECT_EQ(zvDisplaySerializeOStream::computeDisplayGeometrySize(&hollow), 1 + 28 + 8);
    EXPECT_TRUE(capture.contains("A display geometry must have a valid geometry pointer!"));
}

namespace
{
    // Takes its arguments by value because it blanks the quaternions in them. Those are compared
    // within a tolerance first, then zeroed on both sides, so that the final comparison can demand
    // equality of all other bytes.
    void expectSameBytes(std::vector<char> a, std::vector<char> b, int type)
    {
        // Has to be fatal: the copies at offset 13 below rely on both buffers having the expected
        // length.
        ASSERT_EQ(a.size(), b.size()) << type;
        const bool placed = type != 3 && type != 4 && type != 5 && type != 7;
        if (placed)
        {
            float qa[4], qb[4];
            std::memcpy(qa, a.data() + 13, 16);
            std::memcpy(qb, b.data() + 13, 16);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(qa[i], qb[i], 1e-6f) << type;
            std::memset(a.data() + 13, 0, 16);
            std::memset(b.data() + 13, 0, 16);
        }
        EXPECT_EQ(a, b) << type;
    }
} // namespace

TEST(zvDisplaySerialize, EveryTypeReadBackWritesTheSameBytes)
{
    zvPseudoRandomGenerator rng(0x5EED);
    for (int round = 0; round < 20; ++round)
        for (int type = 1; type <= 12; ++type)
        {
            if (type == 11)
                continue;
            zvDisplayGeometry* g = randomShape(rng, type);
            const std::vector<char> bytes = written(g);
            zvDisplayGeometry* back = readBack(bytes);
            ASSERT_NE(back, nullptr) << type;
            EXPECT_EQ(back->getType(), g->getType());
            if (type == 7)
            {
                // One extent is streamed for a plane, so y and z come back equal to x: extents of
                // (3, -4, 5) return as (3, 3, 3).
                const float e = static_cast<zvDisplayPlane*>(g)->getExtents().getComponent<0>();
                const zvVector4f& x = static_cast<zvDisplayPlane*>(back)->getExtents();
                EXPECT_EQ(x.getComponent<1>(), e);
                EXPECT_EQ(x.getComponent<2>(), e);
            }
            if (type == 6)
            {
                EXPECT_EQ(back->getGeometry()->m_triangles[0].m_c, 2);
            }
            // A placement goes through a rotation matrix and back: its quaternion may move in the
            // last bits, every other byte comes back exactly.
            const std::vector<char> again = written(back);
            // A third generation shows that the bytes settle and do not drift further with each
            // round trip.
            zvDisplayGeometry* third = readBack(again);
            expectSameBytes(written(third), again, type);
            expectSameBytes(again, bytes, type);
            if (type == 3 || type == 4 || type == 5 || type == 7)
            {
                EXPECT_EQ(again, bytes) << type; // no placement: exact at once
            }
            third->removeReference();
            back->removeReference();
            g->removeReference();
        }
}

TEST(zvDisplaySerialize, UnknownTypesTakeOneByteAndReadAsNothing)
{
    for (int type : {0, 13})
    {
        zvDisplayWireframe wire;
        // Overwrites the type of a valid wireframe with a number just outside the known range, at
        // either end.
        wire.m_type = type;
        zvTest::MessageCapture capture;
        const std::vector<char> bytes = written(&wire);
        EXPECT_EQ(bytes.size(), 1u);
        EXPECT_TRUE(capture.contains("cannot serialize!"));
        // Never dereferenced; a recognisable non-null value shows that the reader leaves the
        // caller's pointer alone and does not set it to null.
        zvDisplayGeometry* sentinel = reinterpret_cast<zvDisplayGeometry*>(0x10);
        Reader r(bytes.data(), int(bytes.size()));
        zvDisplayGeometry* g = sentinel;
        r.m_in.readDisplayGeometry(g);
        EXPECT_EQ(g, sentinel);
        EXPECT_TRUE(capture.contains("Display stream corrupt or unsupported display geometry received!"));
    }
}

TEST(zvDisplaySerialize, BadCountsAndShortReadsCreateNothing)
{
    struct Case
    {
        const char* m_name;
        std::vector<char> m_bytes;
    };
    std::vector<Case> cases;
    auto wireWithCount = [](zvInt32 n)
    {
        zvDisplayWireframe w;
        std::vector<char> b = written(&w);
        // An empty wireframe is 33 bytes long and its line count is the last four.
        std::memcpy(b.data() + 29, &n, 4);
        return b;
    };
    cases.push_back({"negative lines", wireWithCount(-5)});
    // At 12 bytes a point this count needs 6 * 2^32 - 12 bytes, which 32-bit arithmetic would wrap
    // to -12, so a check on a wrapped product could let it through.
    cases.push_back({"lines beyond the bytes", wireWithCount(0x7FFFFFFF)});
    {
        zvDisplayConvex c(triangleGeometry());
        std::vector<char> b = written(&c);
        const zvInt32 huge = 0x10000000;
        std::vector<char> vertices = b;
        std::memcpy(vertices.data() + 29, &huge, 4);
        cases.push_back({"vertices beyond the bytes", vertices});
        std::vector<char> triangles = b;
        // The triangle count follows the vertex count and three 12-byte vertices, at byte 69.
        std::memcpy(triangles.data() + 29 + 4 + 36, &huge, 4);
        cases.push_back({"triangles beyond the bytes", triangles});
        const zvInt32 minus = -1;
        // Reusing the buffer is fine: the previous case holds its own copy.
        std::memcpy(triangles.data() + 29 + 4 + 36, &minus, 4);
        cases.push_back({"negative triangles", triangles});
        // Cuts into the last index of the only triangle, so both counts are valid and the data
        // alone is short.
        b.resize(b.size() - 3);
        cases.push_back({"short convex", b});
    }
    {
        zvDisplayBox box(zvVector4f(1, 1, 1));
        std::vector<char> b = written(&box);
        // Ends inside the quaternion, seven bytes after its start at 13.
        b.resize(20);
        cases.push_back({"short box", b});
    }
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        Reader r(c.m_bytes.data(), int(c.m_bytes.size()));
        zvDisplayGeometry* g = ZV_NULL;
        r.m_in.readDisplayGeometry(g);
        EXPECT_EQ(g, nullptr) << c.m_name;
        EXPECT_FALSE(r.m_in.isOk()) << c.m_name;
    }

    // A bare vector array appends only what arrived.
    std::vector<char> bytes(4 + 12 * 3);
    // Claims a million vectors where three follow. The capacity check below shows that memory
    // grows with the data that arrives, not with the count the stream announces.
    const zvInt32 n = 1000000;
    std::memcpy(bytes.data(), &n, 4);
    Reader r(bytes.data(), int(bytes.size()));
    zvArray<zvVector4f> v;
    r.m_in.readVectorArray(v);
    EXPECT_FALSE(r.m_in.isOk());
    EXPECT_LE(v.getCapacity(), 256);
    v.clearAndDeallocate();
}

TEST(zvDisplaySerialize, AQuaternionOffUnitLengthIsReportedAndUsed)
{
    // Translation (1, 2, 3), then the quaternion (0, 0, 0, 2) of length 2. This gives a message
    // but does not fail the stream, unlike a short read.
    const float words[7] = {1, 2, 3, 0, 0, 0, 2};
    Reader r(words, int(sizeof(words)));
    zvTest::MessageCapture capture;
    zvTransformf t;
    r.m_in.readTransform(t);
    EXPECT_TRUE(capture.contains("zvQuaternionf not normalized/invalid!"));
    EXPECT_TRUE(r.m_in.isOk());
    EXPECT_EQ(t.getTranslation().getComponent<0>(), 1.0f);
}

TEST(zvDisplaySerialize, AWriterThatDoesNotBufferIsWrittenThroughABuffer)
{
    zvArray<char> sink;
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&sink, zvArrayStreamWriter::ARRAY_BORROW);
    {
        zvDisplaySerializeOStream out(writer);
        EXPECT_TRUE(out.getStreamWriter()->isBuffered());
        // The stream has put a buffering writer of its own in front of the one passed in.
        EXPECT_NE(out.getStreamWriter(), writer);
        out.writeVector3(zvVector4f(1, 2, 3));
        // The 12 bytes are still in the buffer; they reach the sink when the stream is destroyed
        // at the end of this scope.
        EXPECT_EQ(sink.getSize(), 0);
    }
    EXPECT_EQ(sink.getSize(), 12);
    // The writer only borrows the sink, so it is released first and the array is freed here by its
    // owner.
    writer->removeReference();
    sink.clearAndDeallocate();
}
