/*
 * Builds small extended meshes by hand and checks the keys, child shapes, boxes, counts,
 * materials, welding words and SPU sizes that come out of them. Soup supplies triangle data and a
 * record pointing into it, so a Soup has to outlive the mesh that uses it. keysOf walks the
 * container from first to last key, and triangleOf fetches one child through a buffer lent by the
 * caller. Since a child may be built in that buffer, a pointer obtained from it is used before the
 * next fetch. A MessageCapture is opened ahead of the call whose report is checked.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvpExtendedMeshShape Mesh;

    /// A grid-free triangle soup: vertex i at (i, i*i mod 7, 0) so that most triangles are proper.
    struct Soup
    {
        // Consecutive triangles share two vertices, so n triangles need n + 2 vertices, and
        // triangle t uses t, t + 1 and t + 2.
        explicit Soup(int numTriangles)
        {
            for (int i = 0; i < numTriangles + 2; ++i)
            {
                vertices.push_back(zvFloat32(i));
                // The heights run 0, 1, 4, 2, 2, 4, 1 and repeat. Their second difference is 2
                // modulo 7 and so never 0, which means no three consecutive vertices lie on a
                // line.
                vertices.push_back(zvFloat32((i * i) % 7));
                vertices.push_back(0.0f);
            }
            for (int t = 0; t < numTriangles; ++t)
            {
                indices.push_back(zvUint16(t));
                indices.push_back(zvUint16(t + 1));
                indices.push_back(zvUint16(t + 2));
            }
        }
        // The record borrows the vectors' storage. Growing either vector afterwards, or destroying
        // the Soup, would leave its pointers dangling.
        Mesh::TrianglesSubpart part() const
        {
            Mesh::TrianglesSubpart p;
            p.m_vertexBase = vertices.data();
            p.m_vertexStriding = 12;
            p.m_numVertices = int(vertices.size() / 3);
            p.m_indexBase = indices.data();
            // Three 16-bit indices per triangle.
            p.m_indexStriding = 6;
            p.m_stridingType = Mesh::INDICES_INT16;
            p.m_numTriangleShapes = int(indices.size() / 3);
            return p;
        }
        std::vector<zvFloat32> vertices;
        std::vector<zvUint16> indices;
    };

    std::vector<zvpShapeKey> keysOf(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        // The key passed to getNextKey is the one just returned, so entries that the container
        // skips never show up in the list.
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }

    // Gives null both when the key has no child and when the child is of another type, so callers
    // that can't rule these out check the result first.
    const zvpTriangleShape* triangleOf(const Mesh& mesh, zvpShapeKey key, zvpShapeBufferStorage& buffer)
    {
        const zvpShape* s = mesh.getChildShape(key, buffer);
        return s && s->getType() == zvcdShapeType::TRIANGLE ? static_cast<const zvpTriangleShape*>(s) : nullptr;
    }
} // namespace

TEST(zvpExtendedMeshShape, KeysRunThroughTrianglesThenShapes)
{
    const Soup a(2), b(3);
    // Declared ahead of the mesh and therefore destroyed after it, when the mesh has already given
    // up its references.
    const zvpSphereShape sphere(0.5f);
    const zvpConvexShape* children[2] = {&sphere, &sphere};
    Mesh mesh(0.0f, 12);
    mesh.addTrianglesSubpart(a.part());
    mesh.addTrianglesSubpart(b.part());
    EXPECT_EQ(mesh.addShapesSubpart(Mesh::ShapesSubpart(children, 2, zvVector4f(0, 0, 0))), 0);
    // With 12 bits for the subpart, 20 remain for the triangle: subpart 1, triangle 2 is (1 << 20)
    // + 2 = 0x00100002. The top bit sets shape children apart, so they sort after the triangles.
    EXPECT_EQ(keysOf(mesh),
              (std::vector<zvpShapeKey>{0, 1, 0x00100000, 0x00100001, 0x00100002, 0x80000000, 0x80000001}));
    EXPECT_EQ(mesh.getNumChildShapes(), 7);
    EXPECT_EQ(mesh.getSubpartIndex(0x00100002), 1);
    EXPECT_EQ(mesh.getTerminalIndexInSubPart(0x00100002), 2);
    EXPECT_EQ(mesh.getType(), zvcdShapeType::EXTENDED_MESH);
    EXPECT_EQ(mesh.m_collectionType, zvpShapeCollection::COLLECTION_EXTENDED_MESH);
    // One reference from construction and one for each of the two child slots, although both name
    // the same sphere. The temporary subpart has let go of its own by now.
    EXPECT_EQ(sphere.getReferenceCount(), 3);
    EXPECT_EQ(mesh.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 0), int(sizeof(Mesh)));
}

TEST(zvpExtendedMeshShape, EmptyAndDegenerateMeshes)
{
    const Mesh empty(0.0f, 12);
    EXPECT_EQ(empty.getFirstKey(), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(empty.getNumChildShapes(), 0);
    // Negative half extents mark a box that encloses nothing, while the centre stays at 0.
    EXPECT_EQ(empty.m_aabbHalfExtents.getComponent<0>(), -ZV_REAL_MAX);
    EXPECT_EQ(empty.m_aabbCenter.getComponent<0>(), 0.0f);

    // Three points along the x axis span no area.
    const zvFloat32 flat[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    const zvUint8 idx[3] = {0, 1, 2};
    Mesh::TrianglesSubpart p;
    p.m_vertexBase = flat;
    p.m_vertexStriding = 12;
    p.m_numVertices = 3;
    p.m_indexBase = idx;
    p.m_indexStriding = 3;
    p.m_stridingType = Mesh::INDICES_INT8;
    p.m_numTriangleShapes = 1;
    Mesh mesh(0.0f, 12);
    mesh.addTrianglesSubpart(p);
    // The subpart itself is accepted; it is its only triangle that the keys and the count leave
    // out.
    EXPECT_EQ(mesh.getNumTrianglesSubparts(), 1);
    EXPECT_EQ(mesh.getFirstKey(), ZV_INVALID_SHAPE_KEY);
    EXPECT_EQ(mesh.getNumChildShapes(), 0);
}

TEST(zvpExtendedMeshShape, DegenerateTrianglesAreNotCounted)
{
    const zvpSphereShape sphere(1.0f);
    // Ten triangles; the 4th and 8th repeat a corner.
    Soup s(10);
    // Triangle 3 now ends on its first corner and triangle 7 has equal second and third corners.
    // Both edits come before the mesh sees the data.
    s.indices[3 * 3 + 2] = s.indices[3 * 3];
    s.indices[7 * 3 + 1] = s.indices[7 * 3 + 2];
    Mesh mesh(0.0f, 12);
    mesh.addTrianglesSubpart(s.part());
    // Ten triangles less the two degenerate ones.
    EXPECT_EQ(mesh.m_cachedNumChildShapes, 8);

    // A degenerate triangle shape in a shapes subpart is skipped by the keys and by the count alike.
    zvpTriangleShape* flat = new zvpTriangleShape(0.0f);
    flat->setVertex(0, zvVector4f(0, 0, 0));
    flat->setVertex(1, zvVector4f(1, 0, 0));
    flat->setVertex(2, zvVector4f(2, 0, 0));
    const zvpConvexShape* children[5] = {&sphere, flat, &sphere, &sphere, &sphere};
    zvTest::MessageCapture cap;
    mesh.addShapesSubpart(Mesh::ShapesSubpart(children, 5, zvVector4f(0, 0, 0)));
    // The 8 triangles plus 4 spheres; the flat shape in slot 1 adds nothing.
    EXPECT_EQ(mesh.m_cachedNumChildShapes, 12);
    EXPECT_EQ(mesh.getNumChildShapes(), 12);
    EXPECT_EQ(keysOf(mesh).size(), 12u);
    // The count is kept separately from the key walk, and this message would mean that the two had
    // drifted apart.
    EXPECT_FALSE(cap.contains("Miscalculating number of child shapes"));
    flat->removeReference();
}

TEST(zvpExtendedMeshShape, StripsAndSubpartTransform)
{
    const zvFloat32 v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const zvUint32 strip[4] = {0, 1, 2, 3};
    Mesh::TrianglesSubpart p;
    p.m_vertexBase = v;
    p.m_vertexStriding = 12;
    p.m_numVertices = 4;
    p.m_indexBase = strip;
    p.m_indexStriding = 4;
    p.m_stridingType = Mesh::INDICES_INT32;
    // Four indices make two strip triangles, because each index after the second completes one.
    p.m_numTriangleShapes = 2;
    p.m_flipAlternateTriangles = 1;
    zvQsTransformf t;
    t.setIdentity();
    t.m_scale.set(2, 2, 2, 0);
    // The non-zero fourth component is deliberate: the mesh's own copy is expected to end up with
    // 0 there.
    t.m_translation.set(0, 0, 5, 1.0f);
    p.setTransform(t);
    p.m_userData = 77;
    p.m_extrusion.set(0, 0, 1);
    Mesh mesh(0.1f, 12);
    mesh.addTrianglesSubpart(p);

    zvpShapeBufferStorage buffer;
    const zvpTriangleShape* t0 = triangleOf(mesh, 0, buffer);
    ASSERT_NE(t0, nullptr);
    // Vertex 1 at (1, 0, 0) is doubled and then raised by 5, giving (2, 0, 5).
    EXPECT_TRUE(t0->getVertex(1).allEqual<3>(zvVector4f(2, 0, 5), zvSimdReal(1e-6f)));
    EXPECT_EQ(t0->m_userData, 77u);
    EXPECT_TRUE(t0->isExtruded());
    // The radius belongs to the mesh and is handed on to the triangles it produces.
    EXPECT_NEAR(t0->getRadius(), 0.1f, 1e-7f);
    // Uses the same buffer as t0, so t0 must not be read from here on.
    const zvpTriangleShape* t1 = triangleOf(mesh, 1, buffer);
    ASSERT_NE(t1, nullptr);
    // Corners 1, 3, 2.
    EXPECT_TRUE(t1->getVertex(0).allEqual<3>(zvVector4f(2, 0, 5), zvSimdReal(1e-6f)));
    EXPECT_TRUE(t1->getVertex(1).allEqual<3>(zvVector4f(2, 2, 5), zvSimdReal(1e-6f)));
    EXPECT_TRUE(t1->getVertex(2).allEqual<3>(zvVector4f(0, 2, 5), zvSimdReal(1e-6f)));

    // The box accounts for the transform (marker cleared) and the radius.
    EXPECT_EQ(mesh.getTrianglesSubpartAt(0).m_transform.m_translation.getComponent<3>(), 0.0f);
    zvAabb aabb;
    mesh.getAabb(zvTransformf::getIdentity(), 0.0f, aabb);
    // The scaled square covers 0 to 2 in x and y at height 5, and the radius of 0.1 widens it on
    // all sides.
    EXPECT_TRUE(aabb.m_min.allEqual<3>(zvVector4f(-0.1f, -0.1f, 4.9f), zvSimdReal(1e-5f)));
    EXPECT_TRUE(aabb.m_max.allEqual<3>(zvVector4f(2.1f, 2.1f, 5.1f), zvSimdReal(1e-5f)));
}

TEST(zvpExtendedMeshShape, ShapesSubpartTransformKinds)
{
    zvpSphereShape* sphere = new zvpSphereShape(0.5f);
    const zvpConvexShape* children[1] = {sphere};
    Mesh mesh(0.0f, 12);
    // A shift of 0.0005 is treated as none, while 0.002 below counts as a translation, so the
    // limit lies between the two.
    const Mesh::ShapesSubpart small(children, 1, zvVector4f(0.0005f, 0, 0));
    const Mesh::ShapesSubpart moved(children, 1, zvVector4f(0.002f, 0, 0));
    zvTransformf turn;
    turn.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 1.0f);
    turn.m_translation.set(0, 3, 0);
    const Mesh::ShapesSubpart rotated(children, 1, turn);
    EXPECT_EQ(small.getTransformKind(), 0);
    EXPECT_EQ(moved.getTransformKind(), 1);
    // A rotation selects the full transform even though this subpart is translated as well.
    EXPECT_EQ(rotated.getTransformKind(), 3);
    EXPECT_EQ(mesh.addShapesSubpart(small), 0);
    EXPECT_EQ(mesh.addShapesSubpart(moved), 1);
    EXPECT_EQ(mesh.addShapesSubpart(rotated), 2);

    zvpShapeBufferStorage buffer;
    // Without a transform no wrapper is needed, so the stored child itself comes back and the
    // buffer is not part of the result.
    EXPECT_EQ(mesh.getChildShape(0x80000000u, buffer), sphere);
    const zvpShape* translated = mesh.getChildShape(mesh.composeKey(Mesh::SUBPART_SHAPE, 1, 0), buffer);
    ASSERT_EQ(translated->getType(), zvcdShapeType::CONVEX_TRANSLATE);
    EXPECT_EQ(static_cast<const zvpConvexTranslateShape*>(translated)->getChildShape(), sphere);
    // The wrapper starts at the beginning of the caller's buffer, so the next wrapped child
    // fetched with it replaces this one.
    EXPECT_EQ(static_cast<const void*>(translated), static_cast<const void*>(buffer.m_data));
    const zvpShape* transformed = mesh.getChildShape(mesh.composeKey(Mesh::SUBPART_SHAPE, 2, 0), buffer);
    ASSERT_EQ(transformed->getType(), zvcdShapeType::CONVEX_TRANSFORM);
    zvVector4f centre;
    // The sphere is centred on the origin, so the turn leaves its centre alone and just the
    // translation of 3 shows.
    static_cast<const zvpConvexShape*>(transformed)->getCentre(centre);
    EXPECT_TRUE(centre.allEqual<3>(zvVector4f(0, 3, 0), zvSimdReal(1e-5f)));

    // Four subparts hold four references; the wrappers in the buffer hold none.
    EXPECT_EQ(sphere->getReferenceCount(), 7);
    {
        Mesh* owned = new Mesh(0.0f, 12);
        owned->addShapesSubpart(small);
        EXPECT_EQ(sphere->getReferenceCount(), 8);
        // Drops the last reference to the mesh, which destroys it and releases its hold on the
        // sphere.
        owned->removeReference();
    }
    EXPECT_EQ(sphere->getReferenceCount(), 7);
    // Gives up the creator's reference; the subparts and the mesh release theirs at the end of the
    // scope.
    sphere->removeReference();
}

TEST(zvpExtendedMeshShape, InvalidSubpartsAreRefused)
{
    const Soup s(2);
    struct Case
    {
        const char* name;
        void (*spoil)(Mesh::TrianglesSubpart&);
        const char* message;
    };
    // Each entry spoils one aspect of a valid record. In the index case the two triangles use
    // vertices 0 to 3, so a limit of 3 vertices puts index 3 out of range.
    const Case cases[] = {
        {"null vertices", [](Mesh::TrianglesSubpart& p) { p.m_vertexBase = nullptr; }, "Subpart vertex base pointer"},
        {"null indices", [](Mesh::TrianglesSubpart& p) { p.m_indexBase = nullptr; }, "Subpart index base pointer"},
        {"bad index type", [](Mesh::TrianglesSubpart& p) { p.m_stridingType = 7; }, "Subpart index type"},
        {"index past vertices", [](Mesh::TrianglesSubpart& p) { p.m_numVertices = 3; }, "past m_numVertices"},
        {"no triangles", [](Mesh::TrianglesSubpart& p) { p.m_numTriangleShapes = 0; }, "Subpart num shapes"},
        {"bad material type",
         [](Mesh::TrianglesSubpart& p)
         {
             // The triangle indices serve as a non-null material index base here; it is the
             // striding type that gets the record refused.
             p.m_materialIndexBase = p.m_indexBase;
             p.setMaterialIndexStridingType(Mesh::MATERIAL_INDICES_INVALID);
         },
         "materialIndexStridingType"},
    };
    for (const Case& c : cases)
    {
        Mesh mesh(0.0f, 12);
        // The valid subpart goes in first, so a refusal can be seen to leave earlier content as it
        // was.
        mesh.addTrianglesSubpart(s.part());
        // Copied before the bad add. The later comparison is exact because a refused subpart must
        // not touch the box at all.
        const zvVector4f half = mesh.m_aabbHalfExtents;
        Mesh::TrianglesSubpart bad = s.part();
        c.spoil(bad);
        zvTest::MessageCapture cap;
        mesh.addTrianglesSubpart(bad);
        EXPECT_TRUE(cap.contains(c.message)) << c.name;
        EXPECT_EQ(mesh.getNumTrianglesSubparts(), 1) << c.name;
        EXPECT_EQ(mesh.m_cachedNumChildShapes, 2) << c.name;
        EXPECT_TRUE(mesh.m_aabbHalfExtents.allExactlyEqual<4>(half)) << c.name;
    }

    // n = 2: two subparts of each kind; a third would share keys with the first.
    Mesh narrow(0.0f, 2);
    narrow.addTrianglesSubpart(s.part());
    narrow.addTrianglesSubpart(s.part());
    zvTest::MessageCapture cap;
    narrow.addTrianglesSubpart(s.part());
    EXPECT_TRUE(cap.contains("You are adding too many triangle subparts"));
    EXPECT_EQ(narrow.getNumTrianglesSubparts(), 2);
    // Two accepted subparts of two triangles each.
    EXPECT_EQ(keysOf(narrow).size(), 4u);

    Mesh noChildren(0.0f, 12);
    // A subpart without children gets -1 in place of an index.
    EXPECT_EQ(noChildren.addShapesSubpart(Mesh::ShapesSubpart()), -1);
    EXPECT_EQ(noChildren.getNumShapesSubparts(), 0);
}

TEST(zvpExtendedMeshShape, SubpartBitsAreClamped)
{
    // Three triangles are one more than a single bit of triangle index can number, which is what
    // the 40-bit case depends on.
    const Soup s(3);
    for (int bits : {0, 40})
    {
        // The report comes from the constructor, so the capture has to exist before the mesh does.
        zvTest::MessageCapture cap;
        Mesh mesh(0.0f, bits);
        EXPECT_TRUE(cap.contains("m_numBitsForSubpartIndex must be greater than zero and less than 32"));
        mesh.addTrianglesSubpart(s.part());
        // The lower clamp still leaves plenty of room for triangles, so the subpart is accepted
        // with keys 0 to 2.
        if (bits == 0)
            EXPECT_EQ(keysOf(mesh), (std::vector<zvpShapeKey>{0, 1, 2}));
        else
            // 31 bits of subpart index leave room for two triangles.
            EXPECT_EQ(mesh.getNumTrianglesSubparts(), 0);
    }
}

TEST(zvpExtendedMeshShape, MaterialsAndFilterInfo)
{
    const Soup s(3);
    const zvpMeshMaterial materials[2] = {{11}, {22}};
    // Triangle 0 takes material 1, triangle 1 takes material 0, and triangle 2 asks for entry 5 of
    // a table of two.
    const zvUint16 materialIndices[3] = {1, 0, 5};
    Mesh::TrianglesSubpart p = s.part();
    p.m_materialBase = materials;
    p.m_materialStriding = sizeof(zvpMeshMaterial);
    p.m_materialIndexBase = materialIndices;
    p.m_materialIndexStriding = 2;
    p.setMaterialIndexStridingType(Mesh::MATERIAL_INDICES_INT16);
    p.setNumMaterials(2);
    Mesh mesh(0.0f, 12);
    mesh.m_defaultCollisionFilterInfo = 99;
    mesh.addTrianglesSubpart(p);
    // Triangle 0 looks up index 1 and from there the second material, whose value is 22.
    EXPECT_EQ(mesh.getCollisionFilterInfo(0), 22u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(1), 11u);
    zvTest::MessageCapture cap;
    EXPECT_EQ(mesh.getMeshMaterial(2), nullptr);
    EXPECT_TRUE(cap.contains("Your mesh references a material which does not exist"));
    // With no material to ask, the filter info falls back to the mesh's default.
    EXPECT_EQ(mesh.getCollisionFilterInfo(2), 99u);

    Mesh::TrianglesSubpart noStriding = p;
    // A stride of 0 means the materials can't be stepped through, so triangle 0 yields the default
    // 99 where the first mesh gave 22.
    noStriding.m_materialStriding = 0;
    Mesh mesh2(0.0f, 12);
    mesh2.m_defaultCollisionFilterInfo = 99;
    mesh2.addTrianglesSubpart(noStriding);
    EXPECT_EQ(mesh2.getCollisionFilterInfo(0), 99u);
}

TEST(zvpExtendedMeshShape, WeldingWords)
{
    const Soup a(2), b(3);
    Mesh mesh(0.0f, 12);
    mesh.addTrianglesSubpart(a.part());
    mesh.addTrianglesSubpart(b.part());
    // The first word set creates the array for the whole mesh, 2 + 3 entries, with the rest at 0.
    mesh.setWeldingInfo(0x00100001, 0x1234);
    ASSERT_EQ(mesh.m_weldingInfo.getSize(), 5);
    EXPECT_EQ(mesh.m_weldingInfo[0], 0);
    // The word's position is the subpart's triangle offset plus the triangle number: 2 + 1 = 3.
    EXPECT_EQ(mesh.m_weldingInfo[3], 0x1234);
    EXPECT_EQ(mesh.getTrianglesSubpartAt(1).m_triangleOffset, 2);
    zvpShapeBufferStorage buffer;
    EXPECT_EQ(triangleOf(mesh, 0x00100001, buffer)->getWeldingInfo(), 0x1234);
    {
        zvTest::MessageCapture cap;
        // Subpart 1 has triangles 0 to 2. Number 3 would map to entry 2 + 3 = 5, just past the
        // array, so it has to be refused before any write.
        mesh.setWeldingInfo(0x00100003, 0x7FFF);
        EXPECT_TRUE(cap.contains("zvpExtendedMeshShape does not have a triangle at index"));
        for (int i = 0; i < 5; ++i)
            EXPECT_NE(mesh.m_weldingInfo[i], 0x7FFF);
    }
    {
        zvTest::MessageCapture cap;
        // The welding array is sized for the subparts present when it was made, so a later subpart
        // is reported.
        mesh.addTrianglesSubpart(a.part());
        EXPECT_TRUE(cap.contains("You must add all subparts prior to building welding information"));
    }
    // This type drops the words altogether, and triangles fetched afterwards carry 0.
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_TRUE(mesh.m_weldingInfo.isEmpty());
    EXPECT_EQ(mesh.m_weldingType, zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_EQ(triangleOf(mesh, 0x00100001, buffer)->getWeldingInfo(), 0);

    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    EXPECT_EQ(triangleOf(mesh, 0, buffer)->getWeldingType(), zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    zvTest::MessageCapture cap;
    // Building again with words already present is reported. The capture opens after the first
    // build, so the message belongs to the repeat.
    mesh.initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
    EXPECT_TRUE(cap.hasId(0x798D7651));
}

TEST(zvpExtendedMeshShape, LoadFixups)
{
    const Soup s(2);
    const zvpSphereShape sphere(0.5f);
    const zvpConvexShape* children[1] = {&sphere};
    Mesh mesh(0.0f, 12);
    mesh.addTrianglesSubpart(s.part());
    // The first triangle subpart lives in a member of the mesh and the array merely points at it.
    // Loading has to restore this link.
    EXPECT_EQ(mesh.m_trianglesSubparts.begin(), &mesh.m_embeddedTrianglesSubpart);
    mesh.addShapesSubpart(Mesh::ShapesSubpart(children, 1, zvVector4f(0, 0, 0)));

    // As loaded: the single subpart in owned storage, a stale kind, an uncounted mesh.
    zvArray<Mesh::TrianglesSubpart> loaded;
    loaded.pushBack(mesh.m_embeddedTrianglesSubpart);
    loaded.begin()->setMaterialIndexStridingType(Mesh::MATERIAL_INDICES_INVALID);
    // Leaves the mesh's array pointing at storage outside the embedded member, the state that
    // finishLoadedData must repair.
    mesh.m_trianglesSubparts.swap(loaded);
    // Writing the translation directly leaves the stored kind at 0, so the fixup has to work it
    // out afresh.
    mesh.m_shapesSubparts[0].m_translation.set(0, 2, 0, 0);
    mesh.m_cachedNumChildShapes = -1;
    mesh.finishLoadedData();
    EXPECT_EQ(mesh.m_trianglesSubparts.begin(), &mesh.m_embeddedTrianglesSubpart);
    EXPECT_EQ(mesh.m_trianglesSubparts.getSize(), 1);
    // The invalid type is replaced by a usable default; this subpart has no material indices.
    EXPECT_EQ(mesh.m_embeddedTrianglesSubpart.getMaterialIndexStridingType(), Mesh::MATERIAL_INDICES_INT8);
    EXPECT_EQ(mesh.m_shapesSubparts[0].getTransformKind(), 1);
    // The top bit marks a count still to be made, and getNumChildShapes then finds two triangles
    // and one sphere.
    EXPECT_EQ(zvUint32(mesh.m_cachedNumChildShapes), 0x80000000u);
    EXPECT_EQ(mesh.getNumChildShapes(), 3);
    zvpShapeBufferStorage buffer;
    EXPECT_NE(triangleOf(mesh, 1, buffer), nullptr);
    loaded.clearAndDeallocate();
}

TEST(zvpExtendedMeshShape, AabbUnderTransform)
{
    const Soup s(3);
    Mesh mesh(0.5f, 12);
    mesh.addTrianglesSubpart(s.part());
    zvTransformf t;
    // A quarter turn about z sends (x, y) to (-y, x).
    t.m_rotation.setAxisAngle(zvVector4f(0, 0, 1), 1.57079632679f);
    t.m_translation.set(10, 0, 0);
    zvAabb local, world;
    mesh.getAabb(zvTransformf::getIdentity(), 0.0f, local);
    mesh.getAabb(t, 0.25f, world);
    // Local x and y in [-0.5, 4.5]: turned, x comes from -y.
    EXPECT_TRUE(local.m_min.allEqual<3>(zvVector4f(-0.5f, -0.5f, -0.5f), zvSimdReal(1e-5f)));
    EXPECT_TRUE(local.m_max.allEqual<3>(zvVector4f(4.5f, 4.5f, 0.5f), zvSimdReal(1e-5f)));
    // Turned x covers -4.5 to 0.5, and moving it by 10 gives 5.5 to 10.5. The tolerance of 0.25
    // widens that to 5.25 and 10.75. Turned y is the old x, widened likewise.
    EXPECT_TRUE(world.m_min.allEqual<3>(zvVector4f(5.25f, -0.75f, -0.75f), zvSimdReal(1e-4f)));
    EXPECT_TRUE(world.m_max.allEqual<3>(zvVector4f(10.75f, 4.75f, 0.75f), zvSimdReal(1e-4f)));
}

TEST(zvpTriangleDegeneracy, Cases)
{
    const zvVector4f o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    // A negative tolerance switches the test off, even for three equal points.
    EXPECT_FALSE(zvpTriangleDegeneracy::isDegenerate(o, o, o, -1.0f));
    // Exactly collinear corners count as degenerate at tolerance 0, so the comparison includes
    // equality.
    EXPECT_TRUE(zvpTriangleDegeneracy::isDegenerate(o, x, zvVector4f(2, 0, 0), 0.0f));
    EXPECT_FALSE(zvpTriangleDegeneracy::isDegenerate(o, x, y, 0.0f));
    // On a base of length 1, the heights 1e-4 and 1e-3 square to 1e-8 and 1e-6, one on each side
    // of the tolerance.
    EXPECT_TRUE(zvpTriangleDegeneracy::isDegenerate(o, x, zvVector4f(0.5f, 1e-4f, 0), 1e-7f));
    EXPECT_FALSE(zvpTriangleDegeneracy::isDegenerate(o, x, zvVector4f(0.5f, 1e-3f, 0), 1e-7f));
    EXPECT_EQ(zvpTriangleDegeneracy::getTolerance(), 1e-7f);
}

TEST(zvpExtendedMeshShape, ShapesSubpartLimitsAndSizeForSpu)
{
    zvpSphereShape* sphere = new zvpSphereShape(0.5f);
    // Already a translate shape, so placing it in a translated subpart wraps one translation in
    // another.
    const zvpConvexTranslateShape nested(sphere, zvVector4f(1, 0, 0));
    const zvpConvexShape* three[3] = {sphere, sphere, sphere};
    const zvpConvexShape* two[2] = {sphere, &nested};

    // n = 31 leaves one bit of terminal index: two children per subpart.
    Mesh narrow(0.0f, 31);
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(narrow.addShapesSubpart(Mesh::ShapesSubpart(three, 3, zvVector4f(0, 0, 0))), -1);
        EXPECT_TRUE(cap.contains("This subpart has too many terminal shapes"));
    }
    // The same mesh accepts two children, and the refused subpart used up no index: this one is
    // number 0.
    EXPECT_EQ(narrow.addShapesSubpart(Mesh::ShapesSubpart(two, 2, zvVector4f(0, 2, 0))), 0);
    EXPECT_EQ(keysOf(narrow), (std::vector<zvpShapeKey>{0x80000000u, 0x80000001u}));
    {
        zvTest::MessageCapture cap;
        zvpShapeBufferStorage buffer;
        narrow.getChildShape(0x80000001u, buffer);
        narrow.getChildShape(0x80000001u, buffer);
        // The nesting is reported on each fetch, not just the first.
        EXPECT_EQ(cap.count("Returned Shape will have a nested convex transform or translate shape"), 2);
        EXPECT_TRUE(cap.hasId(0x4DE62416));
    }
    // A translate of a sphere takes 80 bytes: it fits the 464 left beside a translate wrapper.
    EXPECT_EQ(narrow.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 0), int(sizeof(Mesh)));

    zvShapeTest::OffsetSphere odd(zvVector4f(0, 0, 0), 1.0f);
    Mesh withUnsupported(0.0f, 12);
    const zvpConvexShape* oddChildren[1] = {&odd};
    withUnsupported.addShapesSubpart(Mesh::ShapesSubpart(oddChildren, 1, zvVector4f(0, 0, 0)));
    zvTest::MessageCapture cap;
    // One unsupported child makes the whole mesh unsupported, shown by -1 in place of a size.
    EXPECT_EQ(withUnsupported.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 0), -1);
    EXPECT_TRUE(cap.contains("Child 0 is not supported on SPU"));
    sphere->removeReference();
}
