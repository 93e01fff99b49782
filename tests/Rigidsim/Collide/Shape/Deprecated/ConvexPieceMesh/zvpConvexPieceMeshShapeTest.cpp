/*
 * Checks a shape that groups triangles of a display mesh into convex pieces described by a packed
 * stream of words. The fixture owns the display mesh and the stream; a test fills the stream
 * first, then calls build, and afterwards walks the keys and asks for children. Keys number the
 * streamed pieces first and the single triangles after them. A child is built inside the caller's
 * buffer, vertices included, so it lasts only as long as that buffer is left alone. The last test
 * spoils stream words and compares what the queries survive with what the load check refuses.
 */
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>

#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// Twelve separate triangles; triangle i has corners (2i, 0, 0), (2i + 1, 0, 0), (2i, 1, 0).
    zvpSimpleMeshShape* makeDisplayMesh()
    {
        zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.0f);
        for (int i = 0; i < 12; ++i)
        {
            mesh->m_vertices.pushBack(zvVector4f(2.0f * i, 0, 0, 0));
            mesh->m_vertices.pushBack(zvVector4f(2.0f * i + 1, 0, 0, 0));
            mesh->m_vertices.pushBack(zvVector4f(2.0f * i, 1, 0, 0));
            // Corners are not shared, so triangle i owns vertices 3i to 3i + 2 and an x coordinate
            // tells which triangle a vertex came from: x = 14 can only be triangle 7.
            mesh->m_triangles.pushBack({3 * i, 3 * i + 1, 3 * i + 2, 0});
        }
        return mesh;
    }

    struct Fixture
    {
        Fixture()
        {
            display = makeDisplayMesh();
            stream = new zvpConvexPieceStreamData();
        }
        ~Fixture()
        {
            // The shape goes first because it was built over the other two objects. It is still
            // null if a test never called build, and deleting null does nothing.
            delete shape;
            display->removeReference();
            stream->removeReference();
        }
        // Kept apart from the constructor so that a test can fill, or spoil, the stream before the
        // shape sees it.
        void build() { shape = new zvpConvexPieceMeshShape(display, stream, 0.01f); }

        zvpSimpleMeshShape* display;
        zvpConvexPieceStreamData* stream;
        zvpConvexPieceMeshShape* shape = nullptr;
    };

    const zvpConvexPieceShape* piece(const zvpShape* s)
    {
        EXPECT_TRUE(s && s->getType() == zvcdShapeType::CONVEX);
        return static_cast<const zvpConvexPieceShape*>(s);
    }
} // namespace

TEST(zvpConvexPieceMeshShape, KeysChildrenAndWarnings)
{
    Fixture f;
    const zvUint32 a[] = {5, 7};
    const bool allOf2[6] = {true, true, true, true, true, true};
    f.stream->addConvexPiece(a, 2, allOf2);
    const zvUint32 b[] = {1};
    // There are three flags per triangle, one for each corner. Leaving out the middle one gives
    // this piece two vertices, corners 0 and 2 of triangle 1.
    const bool two[3] = {true, false, true};
    f.stream->addConvexPiece(b, 1, two);
    // Each of these triangles becomes a piece of its own. With two streamed pieces ahead of them
    // they get keys 2, 3 and 4, so key 3 stands for triangle 2.
    for (zvUint32 k : {0u, 2u, 3u})
        f.stream->m_convexPieceSingleTriangles.pushBack(k);
    f.display->m_materialIndices.pushBack(0);
    {
        zvTest::MessageCapture cap;
        f.build();
        EXPECT_TRUE(cap.contains("Use of zvpConvexPieceMeshShape is deprecated. Please use an alternate shape."));
    }
    EXPECT_EQ(f.shape->getType(), zvcdShapeType::COLLECTION);
    EXPECT_EQ(f.shape->m_collectionType, zvpShapeCollection::COLLECTION_USER);
    std::vector<zvpShapeKey> keys;
    for (zvpShapeKey k = f.shape->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = f.shape->getNextKey(k))
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<zvpShapeKey>{0, 1, 2, 3, 4}));

    zvpShapeBufferStorage buffer;
    {
        zvTest::MessageCapture cap;
        const zvpConvexPieceShape* p = piece(f.shape->getChildShape(0, buffer));
        // One getChildShape call raises this id twice, once for the mesh shape and once for the
        // piece shape.
        EXPECT_EQ(cap.countId(0x4d5b8621), 2);
        EXPECT_TRUE(cap.contains("Use of zvpConvexPieceMeshShape is deprecated. Please use an alternate shape."));
        EXPECT_TRUE(cap.contains("Use of zvpConvexPieceShape is deprecated. Please use an alternate shape."));
        EXPECT_EQ(p->m_numVertices, 6);
        EXPECT_EQ(p->m_numDisplayShapeKeys, 2);
        EXPECT_FLOAT_EQ(p->m_vertices[3].getComponent<0>(), 14.0f);
        // The vertex array starts right behind the piece object in the caller's buffer. Reusing
        // the buffer for another child therefore overwrites both.
        EXPECT_EQ(reinterpret_cast<const zvUint8*>(p->m_vertices),
                  buffer.m_data + zvpConvexPieceMeshShape::PIECE_OBJECT_SIZE);
    }
    const zvpConvexPieceShape* p1 = piece(f.shape->getChildShape(1, buffer));
    EXPECT_EQ(p1->m_numVertices, 2);
    EXPECT_FLOAT_EQ(p1->m_vertices[1].getComponent<1>(), 1.0f); // corner 2 of triangle 1

    const zvpConvexPieceShape* single = piece(f.shape->getChildShape(3, buffer));
    EXPECT_EQ(single->m_numVertices, 3);
    EXPECT_EQ(single->m_numDisplayShapeKeys, 1);
    EXPECT_EQ(single->m_displayShapeKeys[0], 2u);
    EXPECT_FLOAT_EQ(single->m_vertices[0].getComponent<0>(), 4.0f);

    zvAabb box;
    f.shape->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_NEAR(box.m_min.getComponent<0>(), -0.01f, 1e-6f);
    // Only triangles used by a piece count. The last of them is triangle 7, which ends at x = 15,
    // while the display mesh goes on to 23; the radius adds 0.01.
    EXPECT_NEAR(box.m_max.getComponent<0>(), 15.01f, 1e-6f);

    zvpConvexPieceMeshShape::Stats stats;
    f.shape->calcStatistics(stats);
    EXPECT_EQ(stats.m_numTriangles, 6);
    EXPECT_EQ(stats.m_numConvexPieces, 5);
    EXPECT_EQ(stats.m_maxTrianglesPerConvexPiece, 2);
    // The pieces hold 2 + 1 + 1 + 1 + 1 = 6 triangles, and 6 / 5 = 1.2.
    EXPECT_FLOAT_EQ(stats.m_avgNumTriangles, 1.2f);

    zvTest::MessageCapture cap;
    EXPECT_EQ(f.shape->getChildShape(5, buffer), nullptr);
    EXPECT_TRUE(cap.hasId(0x10a3351f));
}

TEST(zvpConvexPieceMeshShape, WithoutPiecesThereAreNoKeys)
{
    Fixture f;
    f.build();
    EXPECT_EQ(f.shape->getFirstKey(), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(f.shape->getNumChildShapes(), 0);
}

TEST(zvpConvexPieceMeshShape, SelectionWordsHold31Bits)
{
    Fixture f;
    zvUint32 keys[11];
    bool selected[33] = {};
    for (int i = 0; i < 11; ++i)
        keys[i] = zvUint32(i);
    selected[0] = selected[1] = true; // corners 0 and 1 of triangle 0
    selected[32] = true;              // corner 2 of triangle 10
    f.stream->addConvexPiece(keys, 11, selected);
    // The stream holds a count, 11 triangle keys and the selection bits. Those are 33 bits at 31
    // to a word, so they need two words: 14 words in all, with the selection at 12 and 13.
    EXPECT_EQ(f.stream->m_convexPieceStream.getSize(), 1 + 11 + 2);
    EXPECT_EQ(f.stream->m_convexPieceStream[12], 0x3u);
    EXPECT_EQ(f.stream->m_convexPieceStream[13], 0x2u); // bit 32 is bit 1 of the second word
    f.build();
    zvpShapeBufferStorage buffer;
    const zvpConvexPieceShape* p = piece(f.shape->getChildShape(0, buffer));
    ASSERT_EQ(p->m_numVertices, 3);
    // Triangle 10 starts at x = 20 and its corner 2 has y = 1, so finding (20, 1) shows that the
    // bit in the second word was read back for the right corner.
    EXPECT_FLOAT_EQ(p->m_vertices[2].getComponent<0>(), 20.0f);
    EXPECT_FLOAT_EQ(p->m_vertices[2].getComponent<1>(), 1.0f);
}

TEST(zvpConvexPieceMeshShape, PieceTooBigForTheBufferKeepsWhatFits)
{
    Fixture f;
    zvUint32 keys[10];
    bool selected[30];
    for (int i = 0; i < 10; ++i)
        keys[i] = zvUint32(i);
    for (bool& s : selected)
        s = true;
    f.stream->addConvexPiece(keys, 10, selected);
    f.build();
    zvTest::MessageCapture cap;
    zvpShapeBufferStorage buffer;
    const zvpConvexPieceShape* p = piece(f.shape->getChildShape(0, buffer));
    EXPECT_TRUE(cap.hasId(0x5592f44d));
    // Ten triangles offer 30 corners, more than the buffer can take. The vertices are cut off at
    // the limit, but all 10 display keys are kept.
    EXPECT_EQ(p->m_numVertices, zvpConvexPieceMeshShape::MAX_PIECE_VERTICES);
    EXPECT_EQ(p->m_numDisplayShapeKeys, 10);
}

TEST(zvpConvexPieceShape, RayKeyIsOrdinalAndSupportRoundTrips)
{
    Fixture f;
    const zvUint32 a[] = {5, 7, 9};
    const bool all[9] = {true, true, true, true, true, true, true, true, true};
    f.stream->addConvexPiece(a, 3, all);
    f.build();
    zvpShapeBufferStorage buffer;
    const zvpConvexPieceShape* p = piece(f.shape->getChildShape(0, buffer));

    zvpShapeRayCastInput in;
    in.m_from = zvVector4f(14.25f, 0.25f, 1.0f);
    in.m_to = zvVector4f(14.25f, 0.25f, -1.0f);
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(p->castRay(in, out));
    // Halfway along the ray is z = 0, the plane of the triangle itself. A hit on a surface raised
    // by the radius of 0.01 would give 0.495.
    EXPECT_NEAR(out.m_hitFraction, 0.5f, 1e-4f);
    EXPECT_EQ(out.m_shapeKeys[0], 1u); // triangle 7 is the second of the piece

    in.m_from = zvVector4f(30.0f, 0.25f, 1.0f);
    in.m_to = zvVector4f(30.0f, 0.25f, -1.0f);
    zvpShapeRayCastOutput miss;
    EXPECT_FALSE(p->castRay(in, miss));

    zvcdVertex v;
    // Corner 1 of triangle 9 scores 19 in this direction. Corner 2, at (18, 1), scores only 18.1,
    // so the small y part does not change the winner.
    p->getSupportingVertex(zvVector4f(1, 0.1f, 0), v);
    EXPECT_EQ(v.getId(), 3 * 2 + 1); // corner 1 of triangle 9, the third of the piece
    zvpVertexId id = zvpVertexId(v.getId());
    zvcdVertex back;
    p->convertVertexIdsToVertices(&id, 1, &back);
    EXPECT_FLOAT_EQ(back.getComponent<0>(), 19.0f);
    EXPECT_EQ(back.getId(), 7);

    EXPECT_EQ(p->getNumCollisionSpheres(), 9);
    EXPECT_EQ(p->getNextKey(2), ZV_INVALID_SHAPE_KEY);
    // The piece lives in the first buffer, so its own children need a second one; building them in
    // the first would overwrite the piece.
    zvpShapeBufferStorage childBuffer;
    EXPECT_NE(p->getChildShape(2, childBuffer), nullptr);
    zvTest::MessageCapture cap;
    EXPECT_EQ(p->getChildShape(3, childBuffer), nullptr);
    EXPECT_TRUE(cap.hasId(0x27c60c49));
}

TEST(zvpConvexPieceMeshShape, CorruptedStreamNeverCrashesQueries)
{
    // at: a stream word, or -1 for the first offset; refused: what a loaded copy's check says.
    const struct
    {
        int at;
        zvUint32 value;
        bool refused;
    } cases[] = {{0, 1000, true}, {0, 0xFFFFFFFFu, true}, {0, 0, true},
                 {1, 99, false},  {-1, 500, true},        {-1, 0xFFFFFFF0u, true}};
    // The intact stream is a count of 2, keys 5 and 7, and one selection word. The cases spoil the
    // count, the first key or the piece's offset. An offset of 0xFFFFFFF0 also wraps in 32-bit
    // sums: adding 16 gives 0. A key of 99 names no display triangle, yet the load check accepts
    // it.
    for (const auto& c : cases)
    {
        Fixture f;
        const zvUint32 a[] = {5, 7};
        const bool all[6] = {true, true, true, true, true, true};
        f.stream->addConvexPiece(a, 2, all);
        f.stream->m_convexPieceSingleTriangles.pushBack(3);
        if (c.at >= 0)
            f.stream->m_convexPieceStream[c.at] = c.value;
        else
            f.stream->m_convexPieceOffsets[0] = c.value;
        f.build();
        zvTest::MessageCapture cap;
        zvpShapeBufferStorage buffer;
        for (zvpShapeKey k = f.shape->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = f.shape->getNextKey(k))
        {
            const zvpShape* s = f.shape->getChildShape(k, buffer);
            f.shape->getCollisionFilterInfo(k);
            // Null is an accepted answer for a spoiled piece; a child that does come back must
            // withstand a box query and a ray.
            if (!s)
                continue;
            zvAabb box;
            s->getAabb(zvTransformf::getIdentity(), 0.0f, box);
            zvpShapeRayCastInput in;
            // This ray goes through triangle 5, the first one of the piece.
            in.m_from = zvVector4f(10.25f, 0.25f, 1.0f);
            in.m_to = zvVector4f(10.25f, 0.25f, -1.0f);
            zvpShapeRayCastOutput out;
            s->castRay(in, out);
        }
        zvpConvexPieceMeshShape::Stats stats;
        f.shape->calcStatistics(stats);

        // The load check refuses what the queries survived, with one report, and leaves no pieces.
        cap.clear();
        EXPECT_EQ(f.shape->validateLoadedData(), !c.refused) << c.at << " " << c.value;
        EXPECT_EQ(cap.countId(0x3A7C1E22), c.refused ? 1 : 0) << cap.text();
        if (c.refused)
        {
            // A refusal drops everything, even the single triangle 3 that was never spoiled.
            EXPECT_EQ(f.shape->getFirstKey(), ZV_INVALID_SHAPE_KEY);
            EXPECT_EQ(f.shape->getNumChildShapes(), 0);
            zvAabb box;
            f.shape->getAabb(zvTransformf::getIdentity(), 0.0f, box);
            EXPECT_TRUE(box.m_min.getComponent<0>() > box.m_max.getComponent<0>()) << "an empty box";
        }
    }
}
