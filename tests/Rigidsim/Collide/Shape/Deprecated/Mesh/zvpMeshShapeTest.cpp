/*
 * Checks two deprecated mesh shapes that read triangles straight from vertex and index buffers
 * owned by the caller, and the conversion of one of them to an extended mesh. A grid of six
 * vertices supplies a 16-bit triangle list and a 32-bit strip, and tests add these as subparts. A
 * key holds the subpart in its top bits and the triangle below; it selects the child, the material
 * and the welding word alike. Subparts hold plain pointers into the grid, so the grid has to
 * outlive the mesh. The deprecation warnings can be switched off for the whole process, so the
 * test about them switches them on again.
 */
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpFastMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpMeshShape.h>

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
    typedef zvpMeshShape Mesh;
    const zvUint32 MESH_WARNING = 0x1791C2C5;
    const zvUint32 FAST_WARNING = 0x32285B9A;

    void enableDeprecationWarnings()
    {
        // Error ids are enabled or silenced in one shared instance, so a warning silenced by an
        // earlier test would stay silent without this.
        zvError::getInstance().setEnabled(int(MESH_WARNING), true);
        zvError::getInstance().setEnabled(int(FAST_WARNING), true);
    }

    /// A 3 x 2 grid of vertices at z = 0 (x = column, y = row) with caller-owned buffers.
    struct Grid
    {
        alignas(16) std::array<zvFloat32, 6 * 4> vertices16; // striding 16
        std::array<zvFloat32, 6 * 3> vertices12;             // striding 12
        std::vector<zvUint16> indices16;
        std::vector<zvUint32> indices32;

        Grid()
        {
            for (int i = 0; i < 6; ++i)
            {
                // Vertex i sits at column i % 3 and row i / 3, so vertex 4 is at (1, 1). Both
                // buffers hold the same points and differ only in the fourth float.
                const zvFloat32 x = zvFloat32(i % 3), y = zvFloat32(i / 3);
                vertices16[4 * i + 0] = vertices12[3 * i + 0] = x;
                vertices16[4 * i + 1] = vertices12[3 * i + 1] = y;
                vertices16[4 * i + 2] = vertices12[3 * i + 2] = 0.0f;
                vertices16[4 * i + 3] = 0.0f;
            }
        }

        /// 16-bit list: three triangles, the middle one degenerate (a repeated corner).
        Mesh::Subpart list16()
        {
            // Refilling the vector gives the same indices, but the subpart keeps a pointer into
            // it, so this Grid must stay alive and unchanged while a mesh uses it.
            indices16 = {0, 1, 3, 1, 1, 4, 1, 2, 4};
            Mesh::Subpart p;
            p.m_vertexBase = vertices12.data();
            p.m_vertexStriding = 12;
            p.m_numVertices = 6;
            p.m_indexBase = indices16.data();
            p.m_stridingType = Mesh::INDICES_INT16;
            // Strides are in bytes from one triangle to the next: 6 is three 16-bit indices, so
            // the list shares none.
            p.m_indexStriding = 6;
            p.m_numTriangles = 3;
            return p;
        }

        /// 32-bit strip 0 3 1 4 2 5 with alternate triangles flipped: four triangles.
        Mesh::Subpart strip32()
        {
            indices32 = {0, 3, 1, 4, 2, 5};
            Mesh::Subpart p;
            p.m_vertexBase = vertices16.data();
            p.m_vertexStriding = 16;
            p.m_numVertices = 6;
            p.m_indexBase = indices32.data();
            p.m_stridingType = Mesh::INDICES_INT32;
            // A stride of one 32-bit index makes this a strip: each triangle starts one index
            // after the last, and 4 triangles need 4 + 2 = 6 indices.
            p.m_indexStriding = 4;
            p.m_flipAlternateTriangles = 1;
            p.m_numTriangles = 4;
            return p;
        }
    };

    std::vector<zvpShapeKey> keysOf(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY && keys.size() < 100; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }

    std::array<float, 9> cornersOf(const zvpShapeContainer& c, zvpShapeKey key)
    {
        zvpShapeBufferStorage buffer;
        const zvpShape* child = c.getChildShape(key, buffer);
        std::array<float, 9> out{};
        if (!child || child->getType() != zvcdShapeType::TRIANGLE)
        {
            // A missing child, or one of another type, gives values that no grid corner has, so
            // the caller's comparison fails instead of a null pointer being followed.
            out.fill(-999.0f);
            return out;
        }
        const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(child);
        for (int k = 0; k < 3; ++k)
            for (int c2 = 0; c2 < 3; ++c2)
                out[3 * k + c2] = t->getVertex(k).getComponent(c2);
        return out;
    }
    // Materials 0x11 and 0x22 over the first three triangles (indices 1, 0, 1).
    const zvUint8 s_materialIndices[3] = {1, 0, 1};
    const zvpMeshMaterial s_materials[2] = {{0x11}, {0x22}};
    Mesh::Subpart withTwoMaterials(Mesh::Subpart s)
    {
        // The arrays have static storage, so the pointers stay good after this returns. Triangles
        // 0, 1 and 2 get filter words 0x22, 0x11 and 0x22. There are three indices, so this suits
        // the list but not the strip of four.
        s.m_materialIndexBase = s_materialIndices;
        s.m_materialIndexStriding = 1;
        s.m_materialBase = s_materials;
        s.m_materialStriding = sizeof(zvpMeshMaterial);
        s.m_numMaterials = 2;
        return s;
    }
} // namespace

TEST(zvpMeshShape, KeysHoldSubpartInTopBits)
{
    Mesh mesh(0.0f, 8);
    const zvpShapeKey key = mesh.composeKey(3, 5);
    // With 8 subpart bits, 24 are left for the triangle, so subpart 3 and triangle 5 make
    // 0x03000005.
    EXPECT_EQ(key, (3u << 24) | 5u);
    EXPECT_EQ(mesh.getSubpartIndex(key), 3);
    EXPECT_EQ(mesh.getTriangleIndex(key), 5);
    EXPECT_EQ(mesh.getType(), zvcdShapeType::TRIANGLE_COLLECTION);
    EXPECT_EQ(mesh.m_collectionType, zvpShapeCollection::COLLECTION_MESH_SHAPE);

    zvTest::MessageCapture cap;
    Mesh bad(0.0f, 32);
    EXPECT_TRUE(cap.contains("cinfo.m_numBitsForSubpartIndex must be greater than zero and less than 32."));
    EXPECT_EQ(bad.m_numBitsForSubpartIndex, 31); // clamped, so key shifts stay defined
    // With 31 subpart bits one bit is left for the triangle, and that bit is 0 in 0xFFFFFFFE.
    EXPECT_EQ(bad.getTriangleIndex(0xFFFFFFFEu), 0);
}

TEST(zvpMeshShape, DeprecationWarningsAndWarnOnce)
{
    enableDeprecationWarnings();
    Grid g;
    {
        zvTest::MessageCapture cap;
        Mesh mesh(0.0f, 8);
        mesh.addSubpart(g.list16());
        EXPECT_EQ(cap.countId(MESH_WARNING), 1);
        Mesh again(0.0f, 8);
        // Construction leaves the warning enabled, so a second mesh reports it again.
        EXPECT_EQ(cap.countId(MESH_WARNING), 2);

        zvTransformf identity;
        identity.setIdentity();
        zvAabb box;
        mesh.getAabb(identity, 0.0f, box);
        mesh.getAabb(identity, 0.0f, box);
        // The first getAabb call reports and then silences the id. That is why the second call
        // adds nothing, and why even a newly constructed mesh stays quiet afterwards.
        EXPECT_EQ(cap.countId(MESH_WARNING), 3);
        Mesh silenced(0.0f, 8);
        EXPECT_EQ(cap.countId(MESH_WARNING), 3);
    }
    enableDeprecationWarnings();
    {
        zvTest::MessageCapture cap;
        zvpFastMeshShape fast(0.0f, 8);
        EXPECT_TRUE(cap.hasId(MESH_WARNING));
        EXPECT_TRUE(cap.hasId(FAST_WARNING));
    }
    // Leaves the warnings on for whichever test runs next.
    enableDeprecationWarnings();
}

TEST(zvpMeshShape, EnumeratesSkippingDegenerateAndFlipsStrips)
{
    Grid g;
    Mesh mesh(0.0f, 8);
    mesh.addSubpart(g.list16());
    mesh.addSubpart(g.strip32());
    ASSERT_EQ(mesh.getNumSubparts(), 2);

    // Triangle 1 of the list repeats a corner and is skipped, but the triangles after it keep
    // their numbers, so key 2 follows key 0. The count below leaves it out too: 3 + 4 - 1 = 6.
    const std::vector<zvpShapeKey> expected = {0, 2, 1u << 24, (1u << 24) | 1, (1u << 24) | 2, (1u << 24) | 3};
    EXPECT_EQ(keysOf(mesh), expected);
    EXPECT_EQ(mesh.getNumChildShapes(), 6);

    typedef std::array<float, 9> C;
    EXPECT_EQ(cornersOf(mesh, 0), (C{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // Strip: triangle 1 is (3, 1, 4) with its last two corners swapped: (3, 4, 1).
    EXPECT_EQ(cornersOf(mesh, (1u << 24) | 0), (C{0, 0, 0, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(cornersOf(mesh, (1u << 24) | 1), (C{0, 1, 0, 1, 1, 0, 1, 0, 0}));

    // No material indices: filter word 0, material index 0 of the shared zero record.
    EXPECT_EQ(mesh.getCollisionFilterInfo(2), 0u);
    EXPECT_EQ(mesh.getMeshMaterialIndex(2), 0);

    zvTest::MessageCapture cap;
    zvpShapeBufferStorage buffer;
    EXPECT_EQ(mesh.getChildShape(9, buffer), nullptr); // past the subpart's triangles
    EXPECT_EQ(mesh.getChildShape(5u << 24, buffer), nullptr);
    mesh.getSubpartAt(7);
    EXPECT_TRUE(cap.contains("You are trying to access a subpart which is not in the subpart array"));
}

TEST(zvpMeshShape, ScalingAppliesToChildrenAndBox)
{
    Grid g;
    Mesh mesh(0.5f, 8);
    mesh.addSubpart(g.list16());
    // The scaling is set after the subpart was added and still applies, since it takes effect when
    // children and boxes are asked for.
    mesh.m_scaling.set(1.0f, 2.0f, 1.0f, 0.0f);
    typedef std::array<float, 9> C;
    EXPECT_EQ(cornersOf(mesh, 0), (C{0, 0, 0, 1, 0, 0, 0, 2, 0}));

    zvTransformf t;
    t.setIdentity();
    t.m_translation.set(10.0f, 0.0f, 0.0f, 0.0f);
    zvAabb box;
    mesh.getAabb(t, 0.25f, box);
    // The margin is radius plus tolerance, 0.5 + 0.25 = 0.75, so x runs from 10 - 0.75 to 12 +
    // 0.75. It is not scaled: y ends at 1 * 2 + 0.75 = 2.75.
    EXPECT_FLOAT_EQ(box.m_min.getComponent<0>(), 9.25f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<0>(), 12.75f);
    EXPECT_FLOAT_EQ(box.m_max.getComponent<1>(), 2.75f);
    EXPECT_FLOAT_EQ(box.m_min.getComponent<2>(), -0.75f);
}

TEST(zvpMeshShape, MaterialsByIndexWidth)
{
    Grid g;
    struct Record
    {
        zvpMeshMaterial m;
        zvUint32 extra;
    };
    const Record records[2] = {{{0x11}, 7}, {{0x22}, 8}};
    const zvUint8 idx8[3] = {1, 0, 1};
    const zvUint16 idx16[4] = {0, 1, 2, 1}; // 2 names no material

    Mesh mesh(0.0f, 8);
    Mesh::Subpart a = g.list16();
    a.m_materialIndexBase = idx8;
    a.m_materialIndexStriding = 1;
    a.m_materialBase = &records[0].m;
    // The stride steps over the extra word that follows each material. A stride of just
    // sizeof(zvpMeshMaterial) would take the 7 for the second material.
    a.m_materialStriding = sizeof(Record);
    a.m_numMaterials = 2;
    mesh.addSubpart(a);
    Mesh::Subpart b = g.strip32();
    b.m_materialIndexBase = idx16;
    b.m_materialIndexStridingType = Mesh::MATERIAL_INDICES_INT16;
    b.m_materialIndexStriding = 2;
    b.m_materialBase = &records[0].m;
    b.m_materialStriding = sizeof(Record);
    b.m_numMaterials = 2;
    mesh.addSubpart(b);

    EXPECT_EQ(mesh.getCollisionFilterInfo(0), 0x22u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(2), 0x22u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(1u << 24), 0x11u);
    EXPECT_EQ(mesh.getCollisionFilterInfo((1u << 24) | 1), 0x22u);

    zvTest::MessageCapture cap;
    // Triangle 2 of the strip has material index 2, but there are only 2 materials, so the answer
    // is null and the filter word falls back to 0.
    EXPECT_EQ(mesh.getMeshMaterial((1u << 24) | 2), nullptr);
    EXPECT_EQ(mesh.getCollisionFilterInfo((1u << 24) | 2), 0u);
    EXPECT_TRUE(cap.contains("Your mesh references a material which does not exist"));
}

TEST(zvpMeshShape, KeyPastTheTrianglesNamesNoMaterial)
{
    Grid g;
    Mesh mesh(0.0f, 8);
    mesh.addSubpart(withTwoMaterials(g.list16()));
    zvTest::MessageCapture cap;
    // Triangle 3 and beyond would read past the three material indices.
    for (zvpShapeKey key : {3u, 0x00FFFFFFu})
    {
        // The key 0x00FFFFFF is the highest triangle number subpart 0 can express. Both keys must
        // be refused by the triangle count before the index array is read.
        EXPECT_EQ(mesh.getMeshMaterialIndex(key), -1);
        EXPECT_EQ(mesh.getMeshMaterial(key), nullptr);
        EXPECT_EQ(mesh.getCollisionFilterInfo(key), 0u);
    }
    EXPECT_TRUE(cap.hasId(0x1791C2E8));
    EXPECT_EQ(mesh.getMeshMaterialIndex(2), 1);
}

TEST(zvpMeshShape, InvalidSubpartsAreRefused)
{
    Grid g;
    struct Case
    {
        const char* message;
        // Lambdas without captures convert to this plain function pointer, which lets the table
        // hold one small change per message.
        void (*spoil)(Mesh::Subpart&);
    };
    // Each case starts from the valid list and changes only what its message is about. Two limits
    // come from the numbers: 8 subpart bits leave room for 1 << 24 triangles, and the list uses
    // vertex 4, so a count of 4 is one too few.
    const Case cases[] = {
        {"Subpart vertex base pointer is not set or null.", [](Mesh::Subpart& p) { p.m_vertexBase = nullptr; }},
        {"Subpart vertex striding is not set or invalid", [](Mesh::Subpart& p) { p.m_vertexStriding = 3; }},
        {"Subpart num vertices is not set or negative.", [](Mesh::Subpart& p) { p.m_numVertices = 0; }},
        {"Subpart index base pointer is not set or null.", [](Mesh::Subpart& p) { p.m_indexBase = nullptr; }},
        {"Subpart index type is not set or out of range (16 or 32 bit only).",
         [](Mesh::Subpart& p) { p.m_stridingType = 3; }},
        {"Subpart index striding pointer is not set or invalid", [](Mesh::Subpart& p) { p.m_indexStriding = 1; }},
        {"Subpart num triangles is not set or negative.", [](Mesh::Subpart& p) { p.m_numTriangles = -1; }},
        {"Subpart materialIndexStridingType is not set or out of range (8 or 16 bit only).",
         [](Mesh::Subpart& p)
         {
             // Static, because the subpart still points at it after the lambda has returned.
             static const zvUint8 m = 0;
             p.m_materialIndexBase = &m;
             p.m_materialIndexStridingType = 0;
         }},
        {"This subpart has too many triangles", [](Mesh::Subpart& p) { p.m_numTriangles = (1 << 24) + 1; }},
        {"references a vertex past m_numVertices", [](Mesh::Subpart& p) { p.m_numVertices = 4; }},
        {"m_flipAlternateTriangles must equal 0 or 1", [](Mesh::Subpart& p) { p.m_flipAlternateTriangles = 2; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        Mesh mesh(0.0f, 8);
        Mesh::Subpart p = g.list16();
        c.spoil(p);
        zvTest::MessageCapture cap;
        mesh.addSubpart(p);
        EXPECT_TRUE(cap.contains(c.message));
        // A refused subpart is not added at all, so the mesh stays empty and has no first key.
        EXPECT_EQ(mesh.getNumSubparts(), 0);
        EXPECT_EQ(mesh.getFirstKey(), ZV_INVALID_SHAPE_KEY);
    }

    // One bit: a single subpart, since key 0x80000000 | ... would reach the invalid key.
    Mesh one(0.0f, 1);
    one.addSubpart(g.list16());
    zvTest::MessageCapture cap;
    one.addSubpart(g.list16());
    EXPECT_TRUE(cap.contains("You are adding too many subparts for the mesh shape."));
    EXPECT_EQ(one.getNumSubparts(), 1);
}

TEST(zvpMeshShape, WeldingWords)
{
    Grid g;
    Mesh mesh(0.0f, 8);
    mesh.addSubpart(g.list16());
    mesh.addSubpart(g.strip32());
    {
        zvTest::MessageCapture cap;
        // Without initWeldingInfo there are no words to write to, so the call is reported and does
        // not create any.
        mesh.setWeldingInfo(1, 5);
        EXPECT_TRUE(cap.contains("index >= 0 && index < m_weldingInfo.getSize()\nzvpMeshShape does not have a "
                                 "triangle at index"));
        EXPECT_TRUE(mesh.m_weldingInfo.isEmpty());
    }
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    // The degenerate triangle gets a word too, so there are 3 + 4 = 7. Subpart 1 starts at offset
    // 3, which puts its triangle 2 at word 5.
    ASSERT_EQ(mesh.m_weldingInfo.getSize(), 7);
    EXPECT_EQ(mesh.getSubpartAt(1).m_triangleOffset, 3);
    mesh.setWeldingInfo((1u << 24) | 2, 0x1234);
    EXPECT_EQ(mesh.m_weldingInfo[5], 0x1234);
    zvpShapeBufferStorage buffer;
    const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(mesh.getChildShape((1u << 24) | 2, buffer));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getWeldingInfo(), 0x1234);
    EXPECT_EQ(t->getWeldingType(), zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);

    zvTest::MessageCapture cap;
    mesh.setWeldingInfo(3, 0x7777); // triangle 3 of subpart 0 does not exist: would land on subpart 1's word
    EXPECT_EQ(mesh.m_weldingInfo[3], 0);
    // A second call reports and keeps the words already set. Passing WELDING_TYPE_NONE, as below,
    // is what drops them.
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    EXPECT_TRUE(cap.hasId(0x798D7651));
    EXPECT_EQ(mesh.m_weldingInfo[5], 0x1234);
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_TRUE(mesh.m_weldingInfo.isEmpty());
}

TEST(zvpFastMeshShape, ChildrenAndRestrictions)
{
    Grid g;
    zvpFastMeshShape fast(0.0f, 8);
    Mesh::Subpart p = g.list16();
    // The fast shape requires a vertex stride that is a multiple of 16, so the list is pointed at
    // the padded copy of the same vertices.
    p.m_vertexBase = g.vertices16.data();
    p.m_vertexStriding = 16;
    fast.addSubpart(p);
    fast.m_scaling.set(1.0f, 2.0f, 1.0f, 0.0f);
    typedef std::array<float, 9> C;
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(keysOf(fast), (std::vector<zvpShapeKey>{0, 2}));
        // Triangle 2 is (1, 2, 4), and vertex 4 at (1, 1) becomes (1, 2) under the scaling.
        EXPECT_EQ(cornersOf(fast, 2), (C{1, 0, 0, 2, 0, 0, 1, 2, 0}));
        EXPECT_FALSE(cap.contains("zvpFastMeshShape only works"));
    }

    // Restrictions broken: asserts on every child, children built as the mesh shape.
    zvpFastMeshShape twoParts(0.0f, 8);
    twoParts.addSubpart(g.list16());
    twoParts.addSubpart(g.strip32());
    zvTest::MessageCapture cap;
    const std::vector<zvpShapeKey> keys = keysOf(twoParts);
    EXPECT_EQ(keys.size(), 6u);
    // The count is noted first so that the check below can show that two more getChildShape calls
    // add exactly two reports. The walk alone gave at least one for each of its 6 keys.
    const int before = cap.count("zvpFastMeshShape only works with one subpart");
    EXPECT_GE(before, 6);
    EXPECT_EQ(cornersOf(twoParts, 0), (C{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(cornersOf(twoParts, (1u << 24) | 1), (C{0, 1, 0, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(cap.count("zvpFastMeshShape only works with one subpart"), before + 2);
    EXPECT_TRUE(cap.contains("zvpFastMeshShape only works with vertex striding of multiple of 16"));
}

TEST(zvpMeshShape, ConvertsToExtendedMesh)
{
    Grid g;
    Mesh mesh(0.1f, 8);
    mesh.addSubpart(withTwoMaterials(g.list16()));
    mesh.addSubpart(g.strip32());
    mesh.m_scaling.set(1.0f, 2.0f, 3.0f, 0.0f);
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_CLOCKWISE);
    // This sets the last triangle of the strip, word 3 + 3 = 6. Without a value other than zero,
    // the comparison of welding words below could not tell a copy from a fresh array.
    mesh.setWeldingInfo((1u << 24) | 3, 0x0421);

    // The capture starts once the old mesh exists, so its deprecation warning is not counted and
    // the conversion itself has to be silent.
    zvTest::MessageCapture cap;
    zvpExtendedMeshShape* ext = mesh.createExtendedMeshShape();
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    ASSERT_EQ(ext->getNumTrianglesSubparts(), 2);
    EXPECT_EQ(ext->getTrianglesSubpartAt(0).m_stridingType, zvpExtendedMeshShape::INDICES_INT16);
    EXPECT_EQ(ext->getTrianglesSubpartAt(1).m_stridingType, zvpExtendedMeshShape::INDICES_INT32);
    EXPECT_EQ(ext->m_triangleRadius, 0.1f);
    EXPECT_EQ(ext->m_numBitsForSubpartIndex, 8);
    EXPECT_EQ(ext->m_weldingType, zvUint8(zvpWeldingUtility::WELDING_TYPE_CLOCKWISE));
    EXPECT_EQ(ext->getNumChildShapes(), 6);

    const std::vector<zvpShapeKey> keys = keysOf(mesh);
    // Equal keys in equal order mean that a key stored for the old mesh still names the same
    // triangle in the new one. The loop relies on this to compare corners, filter words and
    // welding key by key.
    EXPECT_EQ(keysOf(*ext), keys);
    for (zvpShapeKey k : keys)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(cornersOf(*ext, k), cornersOf(mesh, k));
        EXPECT_EQ(ext->getCollisionFilterInfo(k), mesh.getCollisionFilterInfo(k));
        // Both children are used within one expression, so each needs a buffer of its own.
        zvpShapeBufferStorage b1, b2;
        EXPECT_EQ(static_cast<const zvpTriangleShape*>(ext->getChildShape(k, b1))->getWeldingInfo(),
                  static_cast<const zvpTriangleShape*>(mesh.getChildShape(k, b2))->getWeldingInfo());
    }
    zvTransformf t;
    t.setIdentity();
    zvAabb b1, b2;
    ext->getAabb(t, 0.0f, b1);
    mesh.getAabb(t, 0.0f, b2);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(b1.m_min.getComponent(c), b2.m_min.getComponent(c), 1e-5f);
        EXPECT_NEAR(b1.m_max.getComponent(c), b2.m_max.getComponent(c), 1e-5f);
    }
    // The caller owns the converted mesh and has to give up its reference.
    ext->removeReference();
}
