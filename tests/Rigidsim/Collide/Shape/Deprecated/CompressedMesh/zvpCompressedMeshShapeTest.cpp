/*
 * Checks a compressed mesh shape whose child keys name three kinds of child: big triangles,
 * triangles in quantised chunks, and convex pieces. The helpers compose such keys by hand and fill
 * a mesh with small known geometry, so the tests can compare walked keys, decoded corners,
 * materials and welding words with numbers worked out on paper. Keys come from getFirstKey and
 * getNextKey and go on to getChildShape, which is handed a caller's buffer. Decoded convex pieces
 * also use per-thread scratch, hence the two tests that start threads. The last test spoils one
 * value per round before it queries and validates the mesh.
 */
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>

#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
    constexpr int BITS = 16;

    // The chunk number is stored plus one, because zero in that field means a big triangle. From
    // the low end a key has 16 bits of position, one winding bit and 15 bits of chunk number:
    // chunkKey(1, 3, 0) is (2 << 17) | 3 = 0x40003, and chunkKey(0, 1, 1) is 0x30001.
    zvpShapeKey chunkKey(int chunk, int position, int winding)
    {
        return (zvUint32(winding) << BITS) | (zvUint32(chunk + 1) << (BITS + 1)) | zvUint32(position);
    }

    // A chunk field of all ones marks a convex piece, so no chunk may use that number. The 31 - 16
    // = 15 field bits give 0x7FFF << 17 = 0xFFFE0000, with the piece number in the low bits and
    // the winding bit at 0.
    zvpShapeKey pieceKey(int piece)
    {
        return (((1u << (31 - BITS)) - 1u) << (BITS + 1)) | zvUint32(piece);
    }

    std::vector<zvpShapeKey> keysOf(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        // The walk gives up after 100 keys, so a getNextKey that runs in circles fails a
        // comparison instead of hanging the test.
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY && keys.size() < 100; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }

    /// A shape with quantisation step 0.5, as the builder would prepare it.
    struct Mesh : zvpCompressedMeshShape
    {
        Mesh() : zvpCompressedMeshShape(BITS, 0.05f) { m_error = 0.5f; }

        /// Vertices q as (x, y, z) triples; a row of 8 points along x at y = 0 and 2.
        zvpCompressedMeshShape::Chunk& addChunk(std::initializer_list<zvUint16> strips,
                                                std::initializer_list<zvUint16> indices)
        {
            m_chunks.pushBack(Chunk());
            // The returned reference points into m_chunks. Growing the array can move its
            // elements, so a caller must be done with the reference before adding another chunk.
            Chunk& c = m_chunks[m_chunks.getSize() - 1];
            c.m_offset = zvVector4f(10.0f, 0.0f, 0.0f, 0.0f);
            for (int i = 0; i < 8; ++i)
            {
                // Stored coordinates count steps of 0.5. Vertex 5 is stored as (4, 2, 0), decodes
                // to (2, 1, 0) and lands at (12, 1, 0) once the chunk offset is added.
                c.m_vertices.pushBack(zvUint16(2 * (i / 2)));
                c.m_vertices.pushBack(zvUint16(2 * (i & 1)));
                c.m_vertices.pushBack(0);
            }
            for (zvUint16 s : strips)
                c.m_stripLengths.pushBack(s);
            for (zvUint16 i : indices)
                c.m_indices.pushBack(i);
            return c;
        }

        ConvexPiece& addConvexPiece(int numVertices)
        {
            m_convexPieces.pushBack(ConvexPiece());
            ConvexPiece& p = m_convexPieces[m_convexPieces.getSize() - 1];
            for (int v = 0; v < numVertices; ++v)
            {
                // x grows with v, so the last vertex is the furthest along x. The modulus scatters
                // y: v = 0 to 4 gives 0, 2, 4, 1, 3.
                p.m_vertices.pushBack(zvUint16(v));
                p.m_vertices.pushBack(zvUint16((v * 7) % 5));
                p.m_vertices.pushBack(zvUint16(v & 1));
            }
            return p;
        }
    };

    const zvpTriangleShape* triangle(const zvpShape* s)
    {
        // The type is checked first because static_cast does no check of its own at run time.
        EXPECT_TRUE(s && s->getType() == zvcdShapeType::TRIANGLE);
        return static_cast<const zvpTriangleShape*>(s);
    }

    void expectNear(const zvVector4f& v, float x, float y, float z)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, 1e-5f);
        EXPECT_NEAR(v.getComponent<1>(), y, 1e-5f);
        EXPECT_NEAR(v.getComponent<2>(), z, 1e-5f);
    }
} // namespace

TEST(zvpCompressedMeshShape, EmptyShape)
{
    zvpCompressedMeshShape mesh(BITS, 0.05f);
    EXPECT_EQ(mesh.getType(), zvcdShapeType::COMPRESSED_MESH);
    EXPECT_EQ(mesh.m_collectionType, zvpShapeCollection::COLLECTION_COMPRESSED_MESH);
    // The field below the chunk number holds the index and the winding bit together, so it is 17
    // bits wide and its mask is 0x1FFFF.
    EXPECT_EQ(mesh.m_bitsPerWIndex, BITS + 1);
    EXPECT_EQ(mesh.m_wIndexMask, (1 << (BITS + 1)) - 1);
    EXPECT_EQ(mesh.m_materialStriding, 4);
    EXPECT_EQ(mesh.m_weldingType, zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_EQ(mesh.getFirstKey(), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(mesh.getNumChildShapes(), 0);
}

TEST(zvpCompressedMeshShape, StripThenListPositionsAndWinding)
{
    Mesh mesh;
    // Strip 0 1 2 3 4 (zig-zag along x), then the list (2 3 4) (4 5 6).
    Mesh::Chunk& c = mesh.addChunk({5}, {0, 1, 2, 3, 4, 2, 3, 4, 4, 5, 6});
    EXPECT_EQ(c.getNumTriangles(), 5);
    int w;
    // Pairs of position and winding. A position is an offset into m_indices, not a triangle
    // number: the strip of 5 starts triangles at 0, 1 and 2 with alternating winding, its last two
    // entries start none, and the list then steps by three, from 5 to 8.
    const int expected[][2] = {{0, 0}, {1, 1}, {2, 0}, {5, 0}, {8, 0}};
    // Passing -1 asks for the first triangle, and each position returned is fed back in to get the
    // next one. The same value comes back when no triangle is left.
    int p = -1;
    for (const auto& e : expected)
    {
        p = c.getNextIndex(p, w);
        EXPECT_EQ(p, e[0]);
        EXPECT_EQ(w, e[1]);
    }
    EXPECT_EQ(c.getNextIndex(p, w), -1);

    EXPECT_EQ(keysOf(mesh), (std::vector<zvpShapeKey>{chunkKey(0, 0, 0), chunkKey(0, 1, 1), chunkKey(0, 2, 0),
                                                      chunkKey(0, 5, 0), chunkKey(0, 8, 0)}));

    // Vertex i dequantises to (10 + (i / 2), i & 1, 0); winding 1 swaps first and third.
    zvpShapeBufferStorage buffer;
    // Both children are built with one buffer, so the corners of the first are read before the
    // second call reuses it.
    const zvpTriangleShape* even = triangle(mesh.getChildShape(chunkKey(0, 0, 0), buffer));
    expectNear(even->getVertex(0), 10, 0, 0);
    expectNear(even->getVertex(1), 10, 1, 0);
    expectNear(even->getVertex(2), 11, 0, 0);
    const zvpTriangleShape* odd = triangle(mesh.getChildShape(chunkKey(0, 1, 1), buffer));
    expectNear(odd->getVertex(0), 11, 1, 0); // index 3
    expectNear(odd->getVertex(1), 11, 0, 0); // index 2
    expectNear(odd->getVertex(2), 10, 1, 0); // index 1
    EXPECT_FLOAT_EQ(odd->getRadius(), 0.05f);
}

TEST(zvpCompressedMeshShape, KeyOrderSkipsDegenerateAndEmptyChunks)
{
    Mesh mesh;
    mesh.m_bigVertices.pushBack(zvVector4f(0, 0, 0));
    mesh.m_bigVertices.pushBack(zvVector4f(1, 0, 0));
    mesh.m_bigVertices.pushBack(zvVector4f(0, 1, 0));
    mesh.m_bigVertices.pushBack(zvVector4f(2, 0, 0));
    zvpCompressedMeshShape::BigTriangle t;
    t.m_a = 0, t.m_b = 1, t.m_c = 2;
    mesh.m_bigTriangles.pushBack(t);
    t.m_c = 3; // collinear
    mesh.m_bigTriangles.pushBack(t);
    t.m_c = 9; // no such vertex
    mesh.m_bigTriangles.pushBack(t);
    mesh.addChunk({}, {});                 // empty chunk
    mesh.addChunk({}, {0, 2, 4, 0, 1, 2}); // collinear, then a real triangle
    mesh.addConvexPiece(4);

    zvTest::MessageCapture cap;
    // The walk goes through big triangles, then chunks, then pieces. Vertices 0, 2 and 4 of chunk
    // 1 all lie at y = 0, so its triangle at position 0 gets no key and the one at position 3
    // does.
    EXPECT_EQ(keysOf(mesh), (std::vector<zvpShapeKey>{0, chunkKey(1, 3, 0), pieceKey(0)}));
    // Walking over the empty chunk is silent, while asking that chunk directly for an index
    // reports this id. The capture accumulates, so the silent case has to be checked first.
    EXPECT_FALSE(cap.hasId(0x4582d4f3));
    EXPECT_EQ(mesh.getNumChildShapes(), 3);

    int w;
    EXPECT_EQ(mesh.m_chunks[0].getNextIndex(-1, w), -1);
    EXPECT_TRUE(cap.hasId(0x4582d4f3));

    zvpShapeBufferStorage buffer;
    // Six indices are stored, and a triangle at position 4 would need indices 4, 5 and 6, the last
    // of which is not there.
    EXPECT_EQ(mesh.getChildShape(chunkKey(1, 4, 0), buffer), nullptr); // past the last triangle start
    EXPECT_TRUE(cap.contains("zvpShapeKey invalid"));
}

TEST(zvpCompressedMeshShape, ReferencingChunkUsesReferencedGeometryAndWelding)
{
    Mesh mesh;
    mesh.addChunk({}, {0, 2, 1});
    Mesh::Chunk& instance = mesh.addChunk({}, {});
    // The instance takes its triangles from the chunk named here and is placed by an entry of
    // m_transforms, so it needs no indices of its own.
    instance.m_reference = 0;
    instance.m_transformIndex = 0;
    zvQsTransformf t;
    t.set(zvVector4f(0, 0, 5), zvQuaternionf::getIdentity(), zvVector4f(2, 2, 2, 1));
    mesh.m_transforms.pushBack(t);
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    // There is one word per index, not per triangle: a single triangle gets 3 words here, which
    // lets the position in a key select the word directly.
    EXPECT_EQ(mesh.m_chunks[0].m_weldingInfo.getSize(), 3);
    EXPECT_EQ(mesh.m_chunks[1].m_weldingInfo.getSize(), 0);

    // The instance has no words of its own, so a write through its key lands in chunk 0 and is
    // shared by both chunks.
    mesh.setWeldingInfo(chunkKey(1, 0, 0), 0x1234);
    EXPECT_EQ(mesh.m_chunks[0].m_weldingInfo[0], 0x1234);

    EXPECT_EQ(keysOf(mesh), (std::vector<zvpShapeKey>{chunkKey(0, 0, 0), chunkKey(1, 0, 0)}));
    zvpShapeBufferStorage buffer;
    const zvpTriangleShape* tri = triangle(mesh.getChildShape(chunkKey(1, 0, 0), buffer));
    // Corner (10, 0, 0) is scaled by 2 and then moved by 5 along z. The chunk offset is scaled
    // along with the vertex, which is why x is 20.
    expectNear(tri->getVertex(0), 20, 0, 5);
    expectNear(tri->getVertex(1), 22, 0, 5);
    expectNear(tri->getVertex(2), 20, 2, 5);
    EXPECT_EQ(tri->getWeldingInfo(), 0x1234);
    EXPECT_EQ(tri->getWeldingType(), zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);

    zvAabb box;
    mesh.getChunkAabb(mesh.m_chunks[1], box);
    // The box covers all 8 chunk vertices, not just the triangle's: x runs from 10 to 13, so from
    // 20 to 26 after scaling, though the triangle ends at 22. The radius of 0.05 is added
    // unscaled.
    expectNear(box.m_min, 19.95f, -0.05f, 4.95f);
    expectNear(box.m_max, 26.05f, 2.05f, 5.05f);
}

TEST(zvpCompressedMeshShape, MaterialsAndFilterInfo)
{
    Mesh mesh;
    mesh.m_defaultCollisionFilterInfo = 77;
    // What m_materialInfo means depends on m_materialType: the start of the chunk's run in the
    // per-triangle table, or the material number for the whole chunk. The value 1 is used both
    // ways below.
    mesh.addChunk({}, {0, 2, 1, 2, 3, 1}).m_materialInfo = 1;
    mesh.addConvexPiece(4);
    EXPECT_EQ(mesh.getCollisionFilterInfo(chunkKey(0, 3, 0)), 77u); // no materials yet

    zvpMeshMaterial materials[3];
    for (int i = 0; i < 3; ++i)
        materials[i].m_filterInfo = 100 + i;
    mesh.m_meshMaterials = materials;
    mesh.m_numMaterials = 3;
    mesh.m_materialStriding = sizeof(zvpMeshMaterial);
    mesh.m_materialType = zvpCompressedMeshShape::MATERIAL_ONE_BYTE_PER_TRIANGLE;
    // Entries are found by index position, so those between triangle starts are normally unused.
    // The triangle at position 3 reads entry 4, which holds 2, and so gets filter info 102.
    for (zvUint8 m : {0, 0, 0, 0, 2, 9})
        mesh.m_materials8.pushBack(m);
    EXPECT_EQ(mesh.getCollisionFilterInfo(chunkKey(0, 0, 0)), 100u); // m_materials8[1 + 0]
    EXPECT_EQ(mesh.getCollisionFilterInfo(chunkKey(0, 3, 0)), 102u); // m_materials8[1 + 3]
    EXPECT_EQ(mesh.getCollisionFilterInfo(pieceKey(0)), 77u);
    // The lookup reads entry 1 + 4, which holds 9. With only 3 records the mesh default answers
    // instead.
    EXPECT_EQ(mesh.getCollisionFilterInfo(chunkKey(0, 4, 0)), 77u); // record 9 does not exist

    mesh.m_materialType = zvpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK;
    EXPECT_EQ(mesh.getCollisionFilterInfo(chunkKey(0, 3, 0)), 101u);
    mesh.m_materialType = zvpCompressedMeshShape::MATERIAL_NONE;
    EXPECT_EQ(mesh.getMeshMaterial(chunkKey(0, 3, 0)), nullptr);
}

TEST(zvpCompressedMeshShape, ShapeKeyBitsPerIndex)
{
    Mesh mesh;
    // With 30 index bits plus the winding bit, a single bit would be left for the chunk number. A
    // refused value must leave the split in force as it was.
    for (int bad : {0, 30})
    {
        zvTest::MessageCapture cap;
        mesh.setShapeKeyBitsPerIndex(bad);
        EXPECT_TRUE(cap.hasId(0x34f6a7c0));
        EXPECT_TRUE(cap.contains("Invalid value for bits per index"));
        EXPECT_EQ(mesh.m_bitsPerIndex, BITS);
    }
    mesh.setShapeKeyBitsPerIndex(20);
    EXPECT_EQ(mesh.m_bitsPerWIndex, 21);
    EXPECT_EQ(mesh.m_indexMask, (1 << 20) - 1);
    mesh.setShapeKeyBitsPerIndex(BITS);
    mesh.addConvexPiece(4);
    {
        zvTest::MessageCapture cap;
        // Once the mesh has a child, its keys depend on the split. Setting the same value again
        // passes silently, while a different one is reported and ignored.
        mesh.setShapeKeyBitsPerIndex(BITS);
        EXPECT_TRUE(cap.lines().empty());
        mesh.setShapeKeyBitsPerIndex(12);
        EXPECT_TRUE(cap.hasId(0x34f6a7c1));
        EXPECT_EQ(mesh.m_bitsPerIndex, BITS);
    }
}

TEST(zvpCompressedMeshShape, ConvexPieceChildren)
{
    Mesh mesh;
    mesh.m_radius = 0.1f;
    mesh.addConvexPiece(5);
    mesh.addConvexPiece(33);
    zvpShapeBufferStorage buffer;
    const zvpShape* s = mesh.getChildShape(pieceKey(0), buffer);
    ASSERT_EQ(s->getType(), zvcdShapeType::CONVEX_VERTICES);
    const zvpConvexVerticesShape* cv = static_cast<const zvpConvexVerticesShape*>(s);
    EXPECT_EQ(cv->getNumVertices(), 5);
    // Vertices are packed in blocks of four, so 5 vertices take 2 blocks.
    EXPECT_EQ(cv->getRotatedVertices().getSize(), 2);
    EXPECT_TRUE(cv->m_useSpuBuffer);
    EXPECT_FLOAT_EQ(cv->getRadius(), 0.1f);
    // x = 0.5 v, y = 0.5 ((7 v) mod 5), z = 0.5 (v & 1) for v = 0..4.
    expectNear(cv->m_aabbCenter, 1.0f, 1.0f, 0.25f);
    // Coordinates reach 2, 2 and 0.5, so the half extents are 1, 1 and 0.25. Neither this box nor
    // the supporting vertex includes the radius of 0.1.
    expectNear(cv->m_aabbHalfExtents, 1.0f, 1.0f, 0.25f);
    zvcdVertex support;
    cv->getSupportingVertex(zvVector4f(1, 0, 0), support);
    EXPECT_NEAR(support.getComponent<0>(), 2.0f, 1e-5f);

    zvTest::MessageCapture cap;
    const zvpConvexVerticesShape* big =
        static_cast<const zvpConvexVerticesShape*>(mesh.getChildShape(pieceKey(1), buffer));
    EXPECT_TRUE(cap.contains(" too many vertices in the convex piece"));
    EXPECT_EQ(big->getNumVertices(), zvpCompressedMeshShape::MAX_CONVEX_PIECE_VERTICES);
    // Eight blocks of four have room for 32 points, one fewer than the 33 in this piece.
    EXPECT_EQ(big->getRotatedVertices().getSize(), 8);
}

TEST(zvpCompressedMeshShape, ConvexPieceScratchIsPerThread)
{
    Mesh mesh;
    mesh.addConvexPiece(6);
    zvpShapeBufferStorage mine;
    const auto* a = static_cast<const zvpConvexVerticesShape*>(mesh.getChildShape(pieceKey(0), mine));
    const void* other = nullptr;
    std::thread t(
        [&]
        {
            zvTest::ScopedThreadRouter router;
            zvpShapeBufferStorage buffer;
            const auto* b = static_cast<const zvpConvexVerticesShape*>(mesh.getChildShape(pieceKey(0), buffer));
            other = b->getRotatedVertices().begin();
        });
    t.join();
    // Only the addresses are compared. The other thread has ended by now, so its memory must not
    // be read through this pointer.
    EXPECT_NE(other, static_cast<const void*>(a->getRotatedVertices().begin()));
}

// Many threads decoding oversized pieces at once: each must stay inside its
// own thread's scratch (the sanitizer build catches a write past it) and
// every thread must read the same clamped piece.
TEST(zvpCompressedMeshShape, ConvexPieceScratchHoldsManyThreadsAtOnce)
{
    constexpr int NUM_THREADS = 16;
    constexpr int MAX = zvpCompressedMeshShape::MAX_CONVEX_PIECE_VERTICES;
    Mesh mesh;
    mesh.addConvexPiece(40);
    zvTest::MessageCapture cap;
    zvpShapeBufferStorage mine;
    const auto* reference = static_cast<const zvpConvexVerticesShape*>(mesh.getChildShape(pieceKey(0), mine));
    ASSERT_EQ(reference->getNumVertices(), MAX);
    // The blocks are copied so that the comparison data does not depend on this thread's scratch.
    std::vector<zvFourTransposedPoints> expected(reference->getRotatedVertices().begin(),
                                                 reference->getRotatedVertices().end());
    // Each thread writes its own element, so no lock is needed. The int matters, because a vector
    // of bool packs several flags into one byte and the threads would then race.
    std::vector<int> mismatches(NUM_THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < NUM_THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                zvTest::ScopedThreadRouter router;
                for (int round = 0; round < 50; ++round)
                {
                    zvpShapeBufferStorage buffer;
                    const auto* cv =
                        static_cast<const zvpConvexVerticesShape*>(mesh.getChildShape(pieceKey(0), buffer));
                    // The block counts are compared before the memcmp, which would otherwise read
                    // past the end of a shorter result.
                    const bool same = cv->getNumVertices() == MAX &&
                                      cv->getRotatedVertices().getSize() == int(expected.size()) &&
                                      std::memcmp(cv->getRotatedVertices().begin(), expected.data(),
                                                  expected.size() * sizeof(zvFourTransposedPoints)) == 0;
                    mismatches[t] += same ? 0 : 1;
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < NUM_THREADS; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_TRUE(cap.contains(" too many vertices in the convex piece"));
}

TEST(zvpCompressedMeshShape, ValidateShapeKey)
{
    Mesh mesh;
    // The strip starts triangles at 0, 1 and 2 and the list adds one at 5. In the table, 0 means
    // valid, 1 a big triangle with a winding bit, 2 a missing chunk or piece, 3 a position that
    // starts no triangle and 4 the wrong winding.
    mesh.addChunk({5}, {0, 1, 2, 3, 4, 2, 3, 4});
    const struct
    {
        zvpShapeKey key;
        int expected;
    } cases[] = {
        {0, 0},          // big triangle numbers are not checked
        {1u << BITS, 1}, // big triangle with winding bit
        {chunkKey(0, 0, 0), 0},
        {chunkKey(0, 1, 1), 0},
        {chunkKey(0, 5, 0), 0}, // list triangle
        {chunkKey(1, 0, 0), 2}, // no such chunk
        {pieceKey(0), 2},
        {chunkKey(0, 3, 0), 3}, // last two strip positions start nothing
        {chunkKey(0, 6, 0), 3}, // inside a list triangle
        {chunkKey(0, 1, 0), 4},
        {chunkKey(0, 2, 1), 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mesh.validateShapeKey(c.key), c.expected) << std::hex << c.key;
}

TEST(zvpCompressedMeshShape, AabbFromBoundsUnderTransform)
{
    Mesh mesh;
    mesh.m_bounds.m_min = zvVector4f(-1, -2, -3);
    mesh.m_bounds.m_max = zvVector4f(1, 2, 3);
    zvTransformf t;
    t.setIdentity();
    // A quarter turn about z swaps the x and y half extents, (1, 2, 3) to (2, 1, 3). With the
    // tolerance of 0.5 that is 2.5 around x = 10, so 7.5 to 12.5. The shape's own radius does not
    // widen the box.
    t.getRotation().setAxisAngle(zvVector4f(0, 0, 1), 1.5707963f);
    t.setTranslation(zvVector4f(10, 0, 0));
    zvAabb box;
    mesh.getAabb(t, 0.5f, box);
    expectNear(box.m_min, 7.5f, -1.5f, -3.5f);
    expectNear(box.m_max, 12.5f, 1.5f, 3.5f);
}

TEST(zvpCompressedMeshShape, EmptyBoundsGiveTheEmptyBoxUnderAnyTransform)
{
    // Negative half extents must not turn into infinities under a rotation.
    zvpCompressedMeshShape mesh(BITS, 0.05f);
    zvTransformf t;
    t.setIdentity();
    t.getRotation().setAxisAngle(zvVector4f(0, 0, 1), 0.5f);
    t.setTranslation(zvVector4f(1, 2, 3));
    zvAabb box;
    mesh.getAabb(t, 0.1f, box);
    for (int i = 0; i < 3; ++i)
    {
        // A minimum above the maximum marks an empty box. The translation and the tolerance must
        // leave no trace, hence the exact comparison.
        EXPECT_EQ(box.m_min.getComponent(i), 3.40282e38f);
        EXPECT_EQ(box.m_max.getComponent(i), -3.40282e38f);
    }
}

TEST(zvpCompressedMeshShape, CorruptedCountsAndIndicesNeverCrashQueries)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(11);
    int refused = 0;
    for (int round = 0; round < 200; ++round)
    {
        Mesh mesh;
        mesh.m_bigVertices.pushBack(zvVector4f(0, 0, 0));
        mesh.m_bigVertices.pushBack(zvVector4f(1, 0, 0));
        mesh.m_bigVertices.pushBack(zvVector4f(0, 1, 0));
        zvpCompressedMeshShape::BigTriangle t;
        t.m_a = 0, t.m_b = 1, t.m_c = 2;
        mesh.m_bigTriangles.pushBack(t);
        mesh.addChunk({5}, {0, 1, 2, 3, 4, 2, 3, 4});
        mesh.addChunk({}, {}).m_reference = 0;
        mesh.addConvexPiece(6);
        mesh.addConvexPiece(0).m_reference = 0;
        mesh.m_materialType = zvpCompressedMeshShape::MATERIAL_TWO_BYTES_PER_TRIANGLE;
        zvpMeshMaterial material;
        mesh.m_meshMaterials = &material;
        mesh.m_numMaterials = 1;
        // Welding words are sized from the intact counts, so a strip length or index count changed
        // below no longer agrees with them.
        mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED);

        // Values from 0 to 11 mix legal ones with ones past the 8 chunk vertices or the 3 big
        // vertices. Some rounds therefore leave the mesh valid.
        const zvUint16 garbage = zvUint16(rng() % 12);
        switch (rng() % 7)
        {
        case 0:
            mesh.m_chunks[0].m_stripLengths[0] = garbage;
            break;
        case 1:
            mesh.m_chunks[0].m_indices[rng() % 8] = garbage;
            break;
        case 2:
            // 0 changes nothing, 1 makes the chunk refer to itself and 2 names no chunk. The
            // convex piece below is treated the same way.
            mesh.m_chunks[1].m_reference = zvUint16(rng() % 3);
            break;
        case 3:
            // The mesh has no transforms, so none of these values names one.
            mesh.m_chunks[rng() % 2].m_transformIndex = garbage;
            break;
        case 4:
            mesh.m_bigTriangles[0].m_c = garbage;
            break;
        case 5:
            mesh.m_convexPieces[1].m_reference = zvUint16(rng() % 3);
            break;
        default:
            mesh.m_chunks[0].m_indices.setSize(int(rng() % 8));
            break;
        }
        zvTest::MessageCapture cap;
        zvpShapeBufferStorage buffer;
        // This loop has no key limit, so the walk over spoiled data must end by itself.
        for (zvpShapeKey k = mesh.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = mesh.getNextKey(k))
        {
            mesh.getChildShape(k, buffer);
            mesh.getCollisionFilterInfo(k);
            mesh.validateShapeKey(k);
            mesh.setWeldingInfo(k, 1);
        }
        // These keys are made by hand because the walk would not offer most of them, such as
        // position 9 in a list of 8 indices or piece 5 of 2.
        for (zvpShapeKey k : {chunkKey(0, 9, 0), chunkKey(1, 1, 1), pieceKey(1), pieceKey(5), zvpShapeKey(3)})
        {
            mesh.getChildShape(k, buffer);
            mesh.getCollisionFilterInfo(k);
        }

        // As a loaded copy: a refused load reports once and leaves a mesh that answers empty.
        cap.clear();
        // The load check comes last because a refusal empties the mesh, which would leave the
        // queries above nothing to work on.
        const bool ok = mesh.validateLoadedData();
        EXPECT_EQ(cap.countId(0x3A7C1E21), ok ? 0 : 1) << "round " << round << ": " << cap.text();
        if (!ok)
        {
            EXPECT_EQ(mesh.getFirstKey(), ZV_INVALID_SHAPE_KEY);
            EXPECT_EQ(mesh.getNumChildShapes(), 0);
            zvAabb box;
            mesh.getAabb(zvTransformf::getIdentity(), 0.0f, box);
            EXPECT_TRUE(box.m_min.getComponent<0>() > box.m_max.getComponent<0>()) << "an empty box";
        }
        refused += !ok;
    }
    // The spoils above break a check in most rounds; the test is about those.
    EXPECT_GT(refused, 100);
}
