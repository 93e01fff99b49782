/*
 * Tests the extended mesh that copies its subparts into storage of its own. The tests add subparts
 * laid over local buffers, then read the result back through the storage arrays, the subpart
 * stridings and the shape keys, in places beside a plain extended mesh over the same buffers. They
 * also cover copying a whole mesh, rebuilding the pointers after loading, and the material kinds
 * the storage can hold. The material class has to be set on the mesh before a subpart with such
 * records is added.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>

#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvpExtendedMeshShape Mesh;
    typedef zvpStorageExtendedMeshShape Storage;

    /// Six vertices with a 12-byte striding and a few index layouts over them.
    struct Buffers
    {
        Buffers()
        {
            for (int i = 0; i < 6; ++i)
            {
                vertices.push_back(zvFloat32(i));
                vertices.push_back(zvFloat32((i * 3) % 5));
                vertices.push_back(zvFloat32(i % 2));
            }
        }
        // Striding is the byte distance between the first indices of two neighbouring triangles.
        // It must fit the index type: 6 for a packed 16-bit list, 2 for a 16-bit strip.
        Mesh::TrianglesSubpart part(const void* indices, int type, int striding, int numTriangles) const
        {
            Mesh::TrianglesSubpart p;
            p.m_vertexBase = vertices.data();
            p.m_vertexStriding = 12;
            p.m_numVertices = 6;
            p.m_indexBase = indices;
            p.m_indexStriding = zvUint16(striding);
            p.m_stridingType = zvInt8(type);
            p.m_numTriangleShapes = numTriangles;
            return p;
        }
        std::vector<zvFloat32> vertices;
    };

    std::vector<zvpShapeKey> keysOf(const zvpShapeContainer& c)
    {
        std::vector<zvpShapeKey> keys;
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c.getNextKey(k))
            keys.push_back(k);
        return keys;
    }
} // namespace

TEST(zvpStorageExtendedMeshShape, IndexAndVertexLayouts)
{
    const Buffers b;
    // The three layouts differ in how triangles follow each other: a packed list, a strip whose
    // triangles start one index apart, and bytes with a fourth filler. The filler 9 is no valid
    // vertex, so reading it as a corner would show.
    const zvUint16 packed[9] = {0, 1, 2, 1, 3, 2, 2, 3, 4};
    const zvUint16 strip[5] = {0, 1, 2, 3, 4};
    const zvUint8 bytes[12] = {0, 1, 2, 9, 1, 3, 2, 9, 2, 3, 4, 9};
    Storage mesh(0.0f, 12);
    mesh.addTrianglesSubpart(b.part(packed, Mesh::INDICES_INT16, 6, 3));
    mesh.addTrianglesSubpart(b.part(strip, Mesh::INDICES_INT16, 2, 3));
    mesh.addTrianglesSubpart(b.part(bytes, Mesh::INDICES_INT8, 4, 3));
    ASSERT_EQ(mesh.m_meshstorage.getSize(), 3);
    // Packed triples are widened to four indices per triangle, giving 3 * 4 = 12 entries and a
    // striding of 8 bytes.
    EXPECT_EQ(mesh.m_meshstorage[0]->m_indices16.getSize(), 12);
    EXPECT_EQ(mesh.getTrianglesSubpartAt(0).m_indexStriding, 8);
    // Entry 7 is the filler of triangle 1, at 1 * 4 + 3, and is written as zero.
    EXPECT_EQ(mesh.m_meshstorage[0]->m_indices16[7], 0);
    // A strip is not widened: three triangles need 3 + 2 = 5 indices and the striding stays 2.
    EXPECT_EQ(mesh.m_meshstorage[1]->m_indices16.getSize(), 5);
    EXPECT_EQ(mesh.getTrianglesSubpartAt(1).m_indexStriding, 2);
    EXPECT_EQ(mesh.m_meshstorage[2]->m_indices8.getSize(), 12);
    EXPECT_EQ(mesh.getTrianglesSubpartAt(2).m_indexStriding, 4);
    // Vertices grow from three floats to four, so the striding goes from 12 to 16 and w is filled
    // with zero.
    EXPECT_EQ(mesh.getTrianglesSubpartAt(0).m_vertexStriding, 16);
    EXPECT_TRUE(mesh.m_meshstorage[0]->m_vertices[4].allExactlyEqual<4>(zvVector4f(4, 2, 0, 0)));
    EXPECT_EQ(mesh.getNumChildShapes(), 9);

    // The storage copy answers as the original over the user buffers does.
    Mesh original(0.0f, 12);
    original.addTrianglesSubpart(b.part(packed, Mesh::INDICES_INT16, 6, 3));
    original.addTrianglesSubpart(b.part(strip, Mesh::INDICES_INT16, 2, 3));
    original.addTrianglesSubpart(b.part(bytes, Mesh::INDICES_INT8, 4, 3));
    EXPECT_EQ(keysOf(mesh), keysOf(original));
}

TEST(zvpStorageExtendedMeshShape, CopyOfAnExtendedMesh)
{
    const Buffers b;
    const zvUint32 indices[6] = {0, 1, 2, 3, 4, 5};
    const zvpSphereShape sphere(0.5f);
    // The same sphere is listed twice, so a mesh holding this list takes two references to it.
    const zvpConvexShape* children[2] = {&sphere, &sphere};
    Mesh original(0.1f, 10);
    original.m_defaultCollisionFilterInfo = 5;
    Mesh::TrianglesSubpart p = b.part(indices, Mesh::INDICES_INT32, 12, 2);
    zvQsTransformf t;
    t.setIdentity();
    t.m_translation.set(1, 2, 3, 0);
    p.setTransform(t);
    original.addTrianglesSubpart(p);
    original.addShapesSubpart(Mesh::ShapesSubpart(children, 2, zvVector4f(0, 1, 0)));
    original.setWeldingInfo(1, 0x0421);

    // The capture opens before the copy is made, so that it also catches messages from the copy
    // constructor.
    zvTest::MessageCapture cap;
    Storage* copy = new Storage(original);
    EXPECT_FALSE(cap.contains("korig == kthis"));
    EXPECT_FALSE(cap.contains("allExactlyEqual"));
    EXPECT_EQ(keysOf(*copy), keysOf(original));
    EXPECT_EQ(copy->m_defaultCollisionFilterInfo, 5u);
    // A child triangle is built inside the buffer passed in, so two children compared side by side
    // need two buffers.
    zvpShapeBufferStorage a, c;
    const zvpTriangleShape* to = static_cast<const zvpTriangleShape*>(original.getChildShape(1, a));
    const zvpTriangleShape* tc = static_cast<const zvpTriangleShape*>(copy->getChildShape(1, c));
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE(to->getVertex(j).allExactlyEqual<3>(tc->getVertex(j)));
    EXPECT_EQ(tc->getWeldingInfo(), 0x0421);
    EXPECT_TRUE(copy->m_aabbCenter.allExactlyEqual<3>(original.m_aabbCenter));
    EXPECT_TRUE(copy->m_aabbHalfExtents.allExactlyEqual<3>(original.m_aabbHalfExtents));
    // One reference belongs to the sphere itself, two to the original and two to the copy, 5 in
    // all. Dropping the copy gives its two back.
    EXPECT_EQ(sphere.getReferenceCount(), 5);
    copy->removeReference();
    EXPECT_EQ(sphere.getReferenceCount(), 3);
}

TEST(zvpStorageExtendedMeshShape, MaterialsSurviveLoading)
{
    const Buffers b;
    const zvUint16 packed[6] = {0, 1, 2, 1, 3, 2};
    const zvpMeshMaterial materials[2] = {{7}, {8}};
    // Triangle 0 uses record 1 and triangle 1 record 0, so the filter words come out crossed, 8
    // and then 7. An ignored index table would give them in the other order.
    const zvUint8 materialIndices[2] = {1, 0};
    Mesh::TrianglesSubpart p = b.part(packed, Mesh::INDICES_INT16, 6, 2);
    p.m_materialBase = materials;
    p.m_materialStriding = sizeof(zvpMeshMaterial);
    p.m_materialIndexBase = materialIndices;
    p.m_materialIndexStriding = 1;
    p.setNumMaterials(2);

    zvError::getInstance().setEnabled(0x75971A9C, true);
    zvTest::MessageCapture cap;
    Storage mesh(0.0f, 12);
    // The default differs from both material words, so a fallback can be told from a lookup.
    mesh.m_defaultCollisionFilterInfo = 99;
    mesh.addTrianglesSubpart(p);
    mesh.addTrianglesSubpart(p);
    // Two subparts with materials are added, but the message appears once.
    EXPECT_EQ(cap.count("Only the m_filterInfo member is copied from the mesh material."), 1);
    EXPECT_EQ(mesh.getCollisionFilterInfo(0), 8u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(1), 7u);
    ASSERT_EQ(mesh.m_meshstorage[0]->m_materials.getSize(), 2);
    EXPECT_EQ(mesh.m_meshstorage[0]->m_materials[0].m_friction.getReal(), 1.0f);

    // Without record striding the children keep the default word, before and after loading.
    Mesh::TrianglesSubpart noStriding = p;
    noStriding.m_materialStriding = 0;
    noStriding.m_materialIndexStriding = 0;
    mesh.addTrianglesSubpart(noStriding);
    // Indices without records.
    Mesh::TrianglesSubpart noBase = p;
    noBase.m_materialBase = nullptr;
    mesh.addTrianglesSubpart(noBase);
    EXPECT_TRUE(cap.contains("Materials not defined for a zvpMeshShape::SubPart."));
    // With 12 subpart bits the subpart index starts at bit 20 of the key: 0x00200000 is triangle 0
    // of subpart 2, and 0x00300001 is triangle 1 of subpart 3.
    EXPECT_EQ(mesh.getCollisionFilterInfo(0x00200000), 99u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(0x00300001), 99u);

    // As loaded: the pointers are not stored.
    for (int i = 0; i < mesh.getNumTrianglesSubparts(); ++i)
    {
        Mesh::TrianglesSubpart& part = mesh.getTrianglesSubpartAt(i);
        part.m_vertexBase = nullptr;
        part.m_indexBase = nullptr;
        part.m_materialBase = nullptr;
        part.m_materialIndexBase = nullptr;
        // The record striding is cleared too, so finishLoadedData has to bring back more than the
        // pointers for the words 8 and 7 to be found again.
        part.m_materialStriding = 0;
    }
    mesh.finishLoadedData();
    EXPECT_EQ(mesh.getCollisionFilterInfo(0), 8u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(0x00100001), 7u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(0x00200000), 99u);
    EXPECT_EQ(mesh.getCollisionFilterInfo(0x00300001), 99u);
    // Four subparts with two triangles each.
    EXPECT_EQ(keysOf(mesh).size(), 8u);
    zvpShapeBufferStorage buffer;
    const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(mesh.getChildShape(1, buffer));
    // Triangle 1 is (1, 3, 2), so its corner 1 is vertex 3: (3, 9 mod 5, 3 mod 2) = (3, 4, 1).
    EXPECT_TRUE(tri->getVertex(1).allExactlyEqual<3>(zvVector4f(3, 4, 1)));
}

TEST(zvpStorageExtendedMeshShape, NamedAndFullMaterials)
{
    const Buffers b;
    const zvUint16 packed[3] = {0, 1, 2};
    const zvUint16 index16[1] = {0};
    const zvpNamedMeshMaterial named[1] = {zvpNamedMeshMaterial(3, "stone")};
    Mesh::TrianglesSubpart p = b.part(packed, Mesh::INDICES_INT16, 6, 1);
    p.m_materialBase = named;
    p.m_materialStriding = sizeof(zvpNamedMeshMaterial);
    p.m_materialIndexBase = index16;
    p.m_materialIndexStriding = 2;
    p.setMaterialIndexStridingType(Mesh::MATERIAL_INDICES_INT16);
    p.setNumMaterials(1);
    Storage mesh(0.0f, 12);
    // The subpart's material base does not tell which record type it points to; the class does, so
    // it is set before the add. The records then land in the array of named materials, with their
    // names.
    mesh.m_materialClass = &zvpNamedMeshMaterial::staticClass();
    mesh.addTrianglesSubpart(p);
    ASSERT_EQ(mesh.m_meshstorage[0]->m_namedMaterials.getSize(), 1);
    EXPECT_STREQ(mesh.m_meshstorage[0]->m_namedMaterials[0].m_name.cString(), "stone");
    EXPECT_EQ(mesh.getCollisionFilterInfo(0), 3u);

    Storage::Material full[1];
    full[0].m_filterInfo = 4;
    full[0].m_restitution.setReal(0.5f);
    full[0].m_friction.setReal(0.25f);
    full[0].m_userData = 9;
    const zvpSphereShape sphere(0.5f);
    const zvpConvexShape* children[1] = {&sphere};
    Mesh::ShapesSubpart s(children, 1, zvVector4f(0, 0, 0));
    s.m_materialBase = full;
    s.m_materialStriding = sizeof(Storage::Material);
    s.m_materialIndexBase = index16;
    // Even with an index striding of zero the single child finds record 0, as the filter word 4 at
    // the end shows.
    s.m_materialIndexStriding = 0;
    s.setMaterialIndexStridingType(Mesh::MATERIAL_INDICES_INT16);
    s.setNumMaterials(1);
    Storage shapes(0.0f, 12);
    shapes.m_materialClass = &Storage::Material::staticClass();
    EXPECT_EQ(shapes.addShapesSubpart(s), 0);
    ASSERT_EQ(shapes.m_shapestorage[0]->m_materials.getSize(), 1);
    EXPECT_EQ(shapes.m_shapestorage[0]->m_materials[0].m_userData, 9u);
    EXPECT_EQ(shapes.m_shapestorage[0]->m_materials[0].m_friction.getReal(), 0.25f);
    // The top bit of a key selects the shapes subparts; the zeros below it mean the first subpart
    // and its first child.
    EXPECT_EQ(shapes.getCollisionFilterInfo(0x80000000u), 4u);
}
