/*
 * Checks that a storage mesh, which copies a caller's vertices, indices and material words into
 * tightly packed arrays of its own, answers queries like a plain mesh reading the caller's
 * buffers. Data owns those buffers and hands out subparts that point into it, so it has to outlive
 * a plain mesh built from them. keysOf and childrenOf flatten a mesh into vectors that can be
 * compared. The load tests clear the subpart pointers, call finishLoadedData to set them again
 * from storage, and expect an empty mesh when counts and arrays disagree.
 */
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>

#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    typedef zvpMeshShape Mesh;
    typedef zvpStorageMeshShape Storage;

    /// Vertices of a 3 x 2 grid at striding 16 (the w float holds junk that must not be copied).
    struct Data
    {
        // Vertex i sits at (i % 3, i / 3, 0.5), so vertex 5 is (2, 1, 0.5).
        std::array<zvFloat32, 6 * 4> vertices;
        // Rewritten by each call of part() or strip(). A subpart handed out earlier by the same
        // Data then no longer has its own indices, which matters to a mesh that still reads them
        // in place.
        std::vector<zvUint8> indexBytes;

        Data()
        {
            for (int i = 0; i < 6; ++i)
            {
                vertices[4 * i + 0] = zvFloat32(i % 3);
                vertices[4 * i + 1] = zvFloat32(i / 3);
                vertices[4 * i + 2] = 0.5f;
                vertices[4 * i + 3] = 99.0f;
            }
        }

        /// Triangles as index triples written at the given byte striding.
        template <typename T> Mesh::Subpart part(const std::vector<std::array<int, 3>>& tris, int striding)
        {
            // The 0xEE fill leaves recognisable junk in the padding between triples, so a copy
            // that ignores the striding picks up indices far beyond the six vertices.
            indexBytes.assign(size_t(striding) * tris.size() + 3 * sizeof(T), 0xEE);
            for (size_t t = 0; t < tris.size(); ++t)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const T v = T(tris[t][c]);
                    // Byte offsets, not elements: with 16-bit indices at striding 8, corner 1 of
                    // triangle 2 lands at 2 * 8 + 1 * 2 = 18.
                    std::memcpy(&indexBytes[t * striding + c * sizeof(T)], &v, sizeof(T));
                }
            }
            Mesh::Subpart p;
            p.m_vertexBase = vertices.data();
            p.m_vertexStriding = 16;
            p.m_numVertices = 6;
            p.m_indexBase = indexBytes.data();
            p.m_stridingType = sizeof(T) == 2 ? Mesh::INDICES_INT16 : Mesh::INDICES_INT32;
            p.m_indexStriding = striding;
            p.m_numTriangles = int(tris.size());
            return p;
        }

        /// A strip over 0 3 1 4 2 5, every index one element apart.
        template <typename T> Mesh::Subpart strip()
        {
            const int order[6] = {0, 3, 1, 4, 2, 5};
            // Called with no triangles just for the vertex fields, the index type and the
            // striding. The index bytes are replaced next, and since that can reallocate them,
            // m_indexBase has to be taken again afterwards.
            Mesh::Subpart p = part<T>({}, int(sizeof(T)));
            indexBytes.assign(6 * sizeof(T), 0);
            for (int i = 0; i < 6; ++i)
            {
                const T v = T(order[i]);
                std::memcpy(&indexBytes[i * sizeof(T)], &v, sizeof(T));
            }
            p.m_indexBase = indexBytes.data();
            // Each index after the first two closes a triangle, so 6 indices give 4.
            p.m_numTriangles = 4;
            // Neighbouring windows of a strip wind in opposite directions: 0 3 1 runs clockwise
            // and 3 1 4 anticlockwise. The flag has every second one flipped.
            p.m_flipAlternateTriangles = 1;
            return p;
        }
    };

    // The same grid as a list, all four wound anticlockwise. It holds 12 indices and uses all six
    // vertices.
    const std::vector<std::array<int, 3>> FOUR = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};

    std::vector<zvpShapeKey> keysOf(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        // The cap of 100 ends the walk even if getNextKey never reaches the invalid key. The
        // meshes here have at most 8 triangles unless their counts were spoiled.
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY && keys.size() < 100; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }

    // Gives ten floats per triangle in key order, nine coordinates and then the filter info, so
    // comparing two results checks geometry, corner order, triangle order and materials at once.
    // Every child must be a triangle, because the cast is unchecked.
    std::vector<float> childrenOf(const zvpShapeContainer& c)
    {
        std::vector<float> out;
        for (zvpShapeKey k : keysOf(c))
        {
            // The child may be built inside this buffer, so its vertices are read out before the
            // iteration ends.
            zvpShapeBufferStorage buffer;
            const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(c.getChildShape(k, buffer));
            for (int v = 0; v < 3; ++v)
                for (int i = 0; i < 3; ++i)
                    out.push_back(t->getVertex(v).getComponent(i));
            out.push_back(float(c.getCollisionFilterInfo(k)));
        }
        return out;
    }

    /// What a loader does: the pointers are not stored, so they come back null.
    void forgetPointers(Storage& s)
    {
        // Counts and index and vertex stridings stay as they were; finishLoadedData has these to
        // hold against the stored arrays.
        for (Mesh::Subpart& p : s.m_subparts)
        {
            p.m_vertexBase = nullptr;
            p.m_indexBase = nullptr;
            p.m_materialIndexBase = nullptr;
            p.m_materialBase = nullptr;
            p.m_materialIndexStridingType = 0;
        }
    }
} // namespace

TEST(zvpStorageMeshShape, IndexLayoutsAreCopied)
{
    struct Case
    {
        const char* name;
        int width;    // 2 or 4
        int striding; // caller's bytes
        bool strip;
        // Indices expected in storage: 4 * 3 for a list, 6 for the strip.
        int elements;
        // Bytes after packing. Padding goes, so 16 becomes 3 * 4 = 12 and 8 becomes 3 * 2 = 6,
        // while a strip keeps one element.
        int storedStriding;
    };
    const Case cases[] = {
        {"32-bit list", 4, 12, false, 12, 12},   {"32-bit strip", 4, 4, true, 6, 4},
        {"32-bit padded", 4, 16, false, 12, 12}, {"16-bit list", 2, 6, false, 12, 6},
        {"16-bit strip", 2, 2, true, 6, 2},      {"16-bit padded", 2, 8, false, 12, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Data d;
        Mesh::Subpart p = c.width == 2 ? (c.strip ? d.strip<zvUint16>() : d.part<zvUint16>(FOUR, c.striding))
                                       : (c.strip ? d.strip<zvUint32>() : d.part<zvUint32>(FOUR, c.striding));
        Mesh source(0.0f, 8);
        source.addSubpart(p);
        Storage s(0.0f, 8);
        s.addSubpart(p);
        ASSERT_EQ(s.getNumSubparts(), 1);
        ASSERT_EQ(s.m_storage.getSize(), 1);
        const Storage::SubpartStorage& st = *s.m_storage[0];
        EXPECT_EQ(c.width == 2 ? st.m_indices16.getSize() : st.m_indices32.getSize(), c.elements);
        EXPECT_EQ(s.getSubpartAt(0).m_indexStriding, c.storedStriding);
        EXPECT_EQ(s.getSubpartAt(0).m_vertexStriding, 12);
        EXPECT_EQ(st.m_vertices.getSize(), 18);
        // Element 17 is z of the last vertex. Had the w floats been copied too, it would be y of
        // vertex 4, which is 1.
        EXPECT_EQ(st.m_vertices[3 * 5 + 2], 0.5f);
        EXPECT_EQ(childrenOf(s), childrenOf(source));
        EXPECT_EQ(keysOf(s).size(), 4u);
    }
}

TEST(zvpStorageMeshShape, MaterialsKeepOnlyFilterWords)
{
    // The two extra words make the caller's striding wider than the single filter word that is
    // stored, so the striding has to change from sizeof(Record) to 4.
    struct Record
    {
        zvpMeshMaterial m;
        zvUint32 a, b;
    };
    const Record records[3] = {{{0x10}, 1, 2}, {{0x20}, 3, 4}, {{0x30}, 5, 6}};
    // Triangle 0 takes record 2, hence 0x30, and triangle 2 takes record 1, hence 0x20.
    const zvUint16 idx16[4] = {2, 0, 1, 2};
    Data d;
    Mesh::Subpart p = d.part<zvUint32>(FOUR, 12);
    p.m_materialIndexBase = idx16;
    p.m_materialIndexStridingType = Mesh::MATERIAL_INDICES_INT16;
    p.m_materialIndexStriding = 2;
    p.m_materialBase = &records[0].m;
    p.m_materialStriding = sizeof(Record);
    p.m_numMaterials = 3;

    Storage s(0.0f, 8);
    zvTest::MessageCapture cap;
    s.addSubpart(p);
    // Adding the same subpart again must warn again and give the second copy, reached through k1,
    // the same answers.
    s.addSubpart(p);
    EXPECT_EQ(cap.count("Only the m_filterInfo member is copied from the mesh material."), 2);
    const Storage::SubpartStorage& st = *s.m_storage[0];
    ASSERT_EQ(st.m_materials.getSize(), 3);
    EXPECT_EQ(st.m_materials[1], 0x20u);
    EXPECT_EQ(st.m_materialIndices16.getSize(), 4);
    EXPECT_EQ(s.getSubpartAt(0).m_materialStriding, 4);
    EXPECT_EQ(s.getSubpartAt(0).m_materialIndexStriding, 2);
    const zvpShapeKey k1 = s.composeKey(1, 0);
    EXPECT_EQ(s.getCollisionFilterInfo(0), 0x30u);
    EXPECT_EQ(s.getCollisionFilterInfo(2), 0x20u);
    EXPECT_EQ(s.getCollisionFilterInfo(k1), 0x30u);

    // One shared 8-bit index and one shared record: both stored once, striding 0.
    const zvUint8 shared = 0;
    // Rewriting the index bytes of d is harmless here, as s already holds its own copy.
    Mesh::Subpart q = d.part<zvUint32>(FOUR, 12);
    q.m_materialIndexBase = &shared;
    q.m_materialBase = &records[1].m;
    Storage t(0.0f, 8);
    t.addSubpart(q);
    EXPECT_EQ(t.m_storage[0]->m_materialIndices.getSize(), 1);
    EXPECT_EQ(t.m_storage[0]->m_materials.getSize(), 1);
    EXPECT_EQ(t.getCollisionFilterInfo(3), 0x20u);
}

TEST(zvpStorageMeshShape, MaterialIndicesWithoutRecordsStoreNoMaterials)
{
    const zvUint8 idx[4] = {1, 1, 1, 1};
    Data d;
    Mesh::Subpart p = d.part<zvUint16>(FOUR, 6);
    p.m_materialIndexBase = idx;
    p.m_materialIndexStriding = 1;
    // Indices and a count are given but m_materialBase stays null. The subpart is still added,
    // with both material arrays empty and a filter info of 0.
    p.m_numMaterials = 2;
    Storage s(0.0f, 8);
    zvTest::MessageCapture cap;
    s.addSubpart(p);
    EXPECT_TRUE(cap.contains("Materials not defined for a zvpMeshShape::SubPart."));
    ASSERT_EQ(s.getNumSubparts(), 1);
    EXPECT_TRUE(s.m_storage[0]->m_materials.isEmpty());
    EXPECT_TRUE(s.m_storage[0]->m_materialIndices.isEmpty());
    EXPECT_EQ(s.getCollisionFilterInfo(1), 0u);
}

TEST(zvpStorageMeshShape, CopyOfMeshShapeAndLoadInPlace)
{
    const zvpMeshMaterial records[2] = {{0x5}, {0x6}};
    const zvUint8 idx[4] = {0, 1, 1, 0};
    Data d;
    Mesh source(0.02f, 4);
    Mesh::Subpart a = d.part<zvUint16>(FOUR, 8);
    a.m_materialIndexBase = idx;
    a.m_materialIndexStriding = 1;
    a.m_materialBase = records;
    a.m_materialStriding = 4;
    a.m_numMaterials = 2;
    source.addSubpart(a);
    // A second Data is needed because source reads in place: calling strip() on d would overwrite
    // the indices of the first part.
    Data d2;
    source.addSubpart(d2.strip<zvUint32>());
    source.m_scaling.set(2.0f, 1.0f, 1.0f, 0.0f);
    // Runs after both parts are in, so there is one word per triangle, 4 + 4 = 8. The single word
    // set next is a marker followed through the copy and the load.
    source.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED);
    source.setWeldingInfo(source.composeKey(1, 2), 0x0123);
    source.setUserData(77);

    zvTest::MessageCapture cap;
    Storage s(source);
    EXPECT_FALSE(cap.contains("korig == kthis"));
    EXPECT_FALSE(cap.contains("allExactlyEqual"));
    EXPECT_EQ(s.getUserData(), 77u);
    EXPECT_EQ(s.m_weldingInfo.getSize(), 8);
    EXPECT_EQ(s.m_radius, 0.02f);
    EXPECT_EQ(s.m_numBitsForSubpartIndex, 4);
    // Taken from source once and compared both after the copy and after the load. The scaling is
    // included, since it doubles x in the children.
    const std::vector<float> expected = childrenOf(source);
    EXPECT_EQ(childrenOf(s), expected);
    EXPECT_EQ(s.m_storage[1]->m_materials.getSize(), 1); // the shared zero record of the strip

    // Load: pointers back from storage.
    forgetPointers(s);
    EXPECT_TRUE(s.finishLoadedData());
    EXPECT_EQ(childrenOf(s), expected);
    zvpShapeBufferStorage buffer;
    EXPECT_EQ(static_cast<const zvpTriangleShape*>(s.getChildShape(s.composeKey(1, 2), buffer))->getWeldingInfo(),
              0x0123);

    // A subpart added without material indices loads with none.
    Storage plain(0.0f, 8);
    Data d3;
    plain.addSubpart(d3.part<zvUint32>(FOUR, 12));
    forgetPointers(plain);
    EXPECT_TRUE(plain.finishLoadedData());
    EXPECT_EQ(plain.getSubpartAt(0).m_materialIndexBase, nullptr);
    EXPECT_EQ(plain.getSubpartAt(0).m_materialIndexStridingType, Mesh::MATERIAL_INDICES_INT8);
    EXPECT_EQ(plain.getCollisionFilterInfo(2), 0u);
    EXPECT_EQ(plain.getMeshMaterialIndex(2), -1);
    EXPECT_EQ(keysOf(plain).size(), 4u);
}

TEST(zvpStorageMeshShape, CorruptLoadedCountsAnswerEmpty)
{
    struct Case
    {
        const char* name;
        void (*spoil)(Storage&);
    };
    // The intact mesh has 12 indices, 18 vertex floats and 4 welding words. Index 6 exceeds the
    // last vertex 5, 5 triangles would need 15 indices, 7 vertices would need 21 floats, 3 welding
    // words leave one triangle without, and a second subpart has no storage object to match.
    const Case cases[] = {
        {"index past the vertices", [](Storage& s) { s.m_storage[0]->m_indices32[7] = 6; }},
        {"more triangles than indices", [](Storage& s) { s.m_subparts[0].m_numTriangles = 5; }},
        {"more vertices than stored", [](Storage& s) { s.m_subparts[0].m_numVertices = 7; }},
        {"welding words missing", [](Storage& s) { s.m_weldingInfo.setSize(3); }},
        {"storage object missing",
         [](Storage& s)
         {
             // Copied first, since pushBack may move the array while its argument still refers to
             // an element in it.
             const Mesh::Subpart copy = s.m_subparts[0];
             s.m_subparts.pushBack(copy);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Data d;
        Storage s(0.0f, 8);
        s.addSubpart(d.part<zvUint32>(FOUR, 12));
        s.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
        forgetPointers(s);
        // Spoiled after the pointers are cleared and before the load, the point at which damaged
        // stored data would be met.
        c.spoil(s);
        zvTest::MessageCapture cap;
        EXPECT_FALSE(s.finishLoadedData());
        EXPECT_TRUE(cap.contains("does not match its storage"));
        EXPECT_EQ(s.getFirstKey(), ZV_INVALID_SHAPE_KEY);
        EXPECT_EQ(s.getNumChildShapes(), 0);
    }

    // A fixed seed repeats the same 200 rounds on every run, so a failing round can be reproduced.
    std::mt19937 rng(2112);
    const zvUint8 idx[4] = {0, 1, 1, 0};
    const zvpMeshMaterial records[2] = {{0x5}, {0x6}};
    for (int round = 0; round < 200; ++round)
    {
        Data d;
        Storage s(0.0f, 8);
        Mesh::Subpart a = d.part<zvUint16>(FOUR, 6);
        a.m_materialIndexBase = idx;
        a.m_materialIndexStriding = 1;
        a.m_materialBase = records;
        a.m_materialStriding = 4;
        a.m_numMaterials = 2;
        s.addSubpart(a);
        s.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
        forgetPointers(s);

        Mesh::Subpart& p = s.m_subparts[0];
        Storage::SubpartStorage& st = *s.m_storage[0];
        // Ranges from -4 to 35, which covers negative, zero, fitting and oversized counts.
        const int value = int(rng() % 40) - 4;
        switch (rng() % 7)
        {
        case 0:
            p.m_numTriangles = value;
            break;
        case 1:
            p.m_numVertices = value;
            break;
        case 2:
            p.m_indexStriding = value;
            break;
        case 3:
            // Negative values wrap when narrowed: -4 becomes 65532, far past the six vertices.
            st.m_indices16[int(rng() % 12)] = zvUint16(value);
            break;
        case 4:
            p.m_numMaterials = value;
            // Keeps the low three bits, so the striding falls in 0 to 7; -1 gives 7 and 35 gives
            // 3.
            p.m_materialStriding = value & 7;
            break;
        case 5:
            p.m_triangleOffset = value;
            break;
        default:
            p.m_stridingType = zvInt8(value);
            break;
        }
        zvTest::MessageCapture cap;
        const bool ok = s.finishLoadedData();
        // Either result is allowed, because a draw can leave the mesh consistent: a value of 4 in
        // case 0 is the triangle count it already had. Only a refusal has to come with the message
        // and an empty mesh.
        if (!ok)
        {
            EXPECT_TRUE(cap.contains("does not match its storage"));
            EXPECT_EQ(s.getFirstKey(), ZV_INVALID_SHAPE_KEY);
        }
        // Whatever passed or failed, queries stay inside the storage.
        for (zvpShapeKey k : keysOf(s))
            s.getCollisionFilterInfo(k);
        zvTransformf t;
        t.setIdentity();
        zvAabb box;
        s.getAabb(t, 0.0f, box);
    }
}
