#include "../Process/zvVdbObjectFixture.h"

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshBody.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshShape.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayMesh.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    zvMatrix4f placed(float scale)
    {
        // A quarter turn about z, scaled, then moved to (1, 2, 3).
        const float m[16] = {0, scale, 0, 0, -scale, 0, 0, 0, 0, 0, scale, 0, 1, 2, 3, 1};
        zvMatrix4f out;
        out.set4x4ColumnMajor(m);
        return out;
    }

    std::vector<char> written(const zvDisplayGeometry* g)
    {
        zvArray<char> bytes;
        {
            zvDisplaySerializeOStream out(bytes);
            out.writeDisplayGeometry(g);
        }
        std::vector<char> v(bytes.begin(), bytes.end());
        bytes.clearAndDeallocate();
        return v;
    }

    class zvDisplayMeshRegistered : public zvVdbObjects::Registered
    {
    };
} // namespace

TEST_F(zvDisplayMeshRegistered, TakesTheBodysRotationAndTranslationAndHoldsItsBody)
{
    zvMemoryMeshBody* body = new zvMemoryMeshBody(ZV_NULL, placed(2.0f), ZV_NULL);
    zvDisplayMesh* mesh = new zvDisplayMesh(body);
    EXPECT_EQ(ZV_DISPLAY_MESH, mesh->getType());
    EXPECT_EQ(body, mesh->getMeshBody());
    const zvTransformf& t = mesh->getTransform();
    EXPECT_EQ(1.0f, t.getTranslation().getComponent<0>());
    EXPECT_EQ(3.0f, t.getTranslation().getComponent<2>());
    // The rotation without the scale: column 0 is the unit y axis.
    EXPECT_NEAR(1.0f, t.getRotation().getColumn(0).getComponent<1>(), 1e-6f);
    EXPECT_NEAR(0.0f, t.getRotation().getColumn(0).getComponent<0>(), 1e-6f);
    body->removeReference();
    // The display mesh holds its own reference.
    EXPECT_EQ(1, mesh->getMeshBody()->getReferenceCount());
    mesh->removeReference();
}

TEST_F(zvDisplayMeshRegistered, BuiltOnlyForMeshBodiesAndSavedTheSameWithOrWithoutASizeFirst)
{
    zvMemoryMeshBody* body = new zvMemoryMeshBody(ZV_NULL, placed(1.0f), ZV_NULL);
    zvArray<zvDisplayGeometry*> geometries;
    zvDisplayBox box;
    zvDisplayMesh::buildFromMeshBody(&box, geometries);
    EXPECT_TRUE(geometries.isEmpty()) << "a box is no mesh body";
    // The mesh library registers its records at start-up: the body is found by its class.
    zvDisplayMesh::buildFromMeshBody(body, geometries);
    ASSERT_EQ(1, geometries.getSize());
    zvDisplayMesh* mesh = static_cast<zvDisplayMesh*>(geometries[0]);
    EXPECT_EQ(body, mesh->getMeshBody());

    // The size makes the saved form, each time anew; writing empties it.
    const int size = zvDisplaySerializeOStream::computeDisplayGeometrySize(mesh);
    EXPECT_GT(size, 5);
    EXPECT_EQ(size, zvDisplaySerializeOStream::computeDisplayGeometrySize(mesh));
    EXPECT_EQ(size - 5, mesh->m_meshAsTagfile.getSize());
    const std::vector<char> afterSize = written(mesh);
    EXPECT_TRUE(mesh->m_meshAsTagfile.isEmpty());
    ASSERT_EQ(size_t(size), afterSize.size());
    EXPECT_EQ(char(ZV_DISPLAY_MESH), afterSize[0]);
    // Without a size first the writer makes the saved form itself: the same bytes, never a length of 0.
    EXPECT_EQ(afterSize, written(mesh));

    for (zvDisplayGeometry* g : geometries)
        g->removeReference();
    geometries.clearAndDeallocate();
    body->removeReference();
}

TEST_F(zvDisplayMeshRegistered, UnreadableMeshBodiesCreateNothing)
{
    struct Case
    {
        const char* what;
        std::vector<zvUint8> bytes;
    };
    const Case cases[] = {
        {"negative size", {11, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"size beyond the bytes", {11, 100, 0, 0, 0, 1, 2, 3}},
        {"not a file", {11, 4, 0, 0, 0, 1, 2, 3, 4}},
        {"empty", {11, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        zvMemoryStreamReader* reader =
            new zvMemoryStreamReader(c.bytes.data(), int(c.bytes.size()), zvMemoryStreamReader::MEMORY_INPLACE);
        zvDisplaySerializeIStream in(reader);
        reader->removeReference();
        zvDisplayGeometry* g = ZV_NULL;
        in.readDisplayGeometry(g);
        EXPECT_EQ(ZV_NULL, g) << c.what;
        EXPECT_FALSE(in.isOk()) << c.what;
    }
}

TEST_F(zvDisplayMeshRegistered, AWrittenMeshReadsBackIntoAnEqualBody)
{
    // One triangle: three positions and 16-bit indices 2, 0, 1.
    zvVertexFormat format;
    format.addElement(zvVertexFormat::USAGE_POSITION, zvVertexFormat::TYPE_FLOAT32, 3);
    zvMemoryMeshVertexBuffer* buffer = new zvMemoryMeshVertexBuffer(format, 3);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(buffer->m_memory.begin(), positions, sizeof(positions));
    const zvUint16 indices[3] = {2, 0, 1};
    zvMeshSectionCinfo section;
    section.m_vertexBuffer = buffer;
    section.m_primitiveType = zvMeshSection::PRIMITIVE_TYPE_TRIANGLE_LIST;
    section.m_numPrimitives = 1;
    section.m_indexType = zvMeshSection::INDEX_TYPE_UINT16;
    section.m_indices = indices;
    zvMemoryMeshShape* shape = new zvMemoryMeshShape(&section, 1);
    shape->setName("triangle");
    zvMemoryMeshBody* body = new zvMemoryMeshBody(shape, placed(2.0f), ZV_NULL);
    body->setName("crate");
    zvDisplayMesh* mesh = new zvDisplayMesh(body);
    const std::vector<char> bytes = written(mesh);

    zvMemoryStreamReader* reader =
        new zvMemoryStreamReader(bytes.data(), int(bytes.size()), zvMemoryStreamReader::MEMORY_INPLACE);
    zvDisplaySerializeIStream in(reader);
    reader->removeReference();
    zvDisplayGeometry* g = ZV_NULL;
    in.readDisplayGeometry(g);
    ASSERT_NE(ZV_NULL, g);
    EXPECT_TRUE(in.isOk());
    ASSERT_EQ(ZV_DISPLAY_MESH, g->getType());
    zvMeshBody* back = static_cast<zvDisplayMesh*>(g)->getMeshBody();
    ASSERT_NE(ZV_NULL, back);
    EXPECT_NE(static_cast<zvMeshBody*>(body), back);
    EXPECT_STREQ("crate", back->getName());
    zvMatrix4f a, b;
    body->getTransform(a);
    back->getTransform(b);
    float ma[16], mb[16];
    a.get4x4ColumnMajor(ma);
    b.get4x4ColumnMajor(mb);
    EXPECT_EQ(0, std::memcmp(ma, mb, sizeof(ma)));

    // The shape came along with its section, indices and vertices.
    const zvMeshShape* backShape = back->getMeshShape();
    ASSERT_NE(ZV_NULL, backShape);
    EXPECT_NE(static_cast<const zvMeshShape*>(shape), backShape);
    EXPECT_STREQ("triangle", backShape->getName());
    ASSERT_EQ(1, backShape->getNumSections());
    zvMeshSection locked;
    backShape->lockSection(0, zvMeshShape::ACCESS_INDICES | zvMeshShape::ACCESS_VERTEX_BUFFER, locked);
    EXPECT_EQ(zvMeshSection::PRIMITIVE_TYPE_TRIANGLE_LIST, locked.m_primitiveType);
    EXPECT_EQ(1, locked.m_numPrimitives);
    ASSERT_EQ(zvMeshSection::INDEX_TYPE_UINT16, locked.m_indexType);
    ASSERT_NE(ZV_NULL, locked.m_indices);
    EXPECT_EQ(0, std::memcmp(indices, locked.m_indices, sizeof(indices)));
    ASSERT_NE(ZV_NULL, locked.m_vertexBuffer);
    ASSERT_EQ(3, locked.m_vertexBuffer->getNumVertices());
    const zvMemoryMeshVertexBuffer* backBuffer = static_cast<const zvMemoryMeshVertexBuffer*>(locked.m_vertexBuffer);
    EXPECT_EQ(0, std::memcmp(positions, backBuffer->m_memory.begin(), sizeof(positions)));
    const_cast<zvMeshShape*>(backShape)->unlockSection(locked);
    // Written again, the read body gives the same bytes.
    EXPECT_EQ(bytes, written(g));

    g->removeReference();
    mesh->removeReference();
    body->removeReference();
    shape->removeReference();
    buffer->removeReference();
}
