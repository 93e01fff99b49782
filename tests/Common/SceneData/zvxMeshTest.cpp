/*
 * Builds mesh sections from tiny vertex and index buffers and checks the geometry they produce,
 * how user channels are deleted and what a section copy shares. The helpers positions and indices
 * return new objects whose creation reference passes to the section they are stored in, so the
 * tests never release them. Geometry is compared through triangles, which flattens the result into
 * plain integers.
 */
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Mesh/zvxMesh.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvxVertexDescription D;

    // Builds n vertices with a single float position element, vertex i lying at (i, 0, 0, 0), so a
    // vertex can be recognised by its x. With two components or fewer the loop does not run and
    // the vertex data is not written.
    zvxVertexBuffer* positions(int n, int components = 4)
    {
        D format;
        format.m_decls.pushBack(D::ElementDecl());
        format.m_decls.back().m_type = D::ZVX_DT_FLOAT;
        format.m_decls.back().m_usage = D::ZVX_DU_POSITION;
        format.m_decls.back().m_numElements = zvUint8(components);
        zvxVertexBuffer* b = new zvxVertexBuffer();
        b->setVertexCountAndFormat(n, format);
        float* p = reinterpret_cast<float*>(b->getVertexDataPtr(b->m_desc.m_decls[0]));
        for (int i = 0; i < n && components > 2; ++i)
        {
            // The step of four floats relies on positions being 16 bytes apart.
            p[i * 4] = float(i);
            p[i * 4 + 1] = p[i * 4 + 2] = p[i * 4 + 3] = 0.0f;
        }
        return b;
    }

    // Fills only the 16-bit indices; the type decides how a section reads them.
    zvxIndexBuffer* indices(zvxIndexBuffer::IndexType type, std::vector<zvUint16> values)
    {
        zvxIndexBuffer* ib = new zvxIndexBuffer();
        ib->m_indexType = zvInt8(type);
        for (zvUint16 v : values)
            ib->m_indices16.pushBack(v);
        return ib;
    }

    std::vector<int> triangles(const zvGeometry& g)
    {
        std::vector<int> out;
        for (int i = 0; i < g.m_triangles.getSize(); ++i)
        {
            const zvGeometry::Triangle& t = g.m_triangles[i];
            // Four integers per triangle: three vertex indices, then the material index.
            out.insert(out.end(), {t.m_a, t.m_b, t.m_c, t.m_material});
        }
        return out;
    }
} // namespace

TEST(zvxMeshSection, StripsKeepOneWindingListsDropTheirTailAndFansAreSkipped)
{
    zvxMeshSection s;
    s.m_vertexBuffer = positions(7);
    s.m_indexBuffers.pushBack(indices(zvxIndexBuffer::INDEX_TYPE_TRI_STRIP, {0, 1, 2, 3, 4}));
    s.m_indexBuffers.pushBack(indices(zvxIndexBuffer::INDEX_TYPE_TRI_LIST, {0, 1, 2, 3, 4, 5, 6}));
    s.m_indexBuffers.pushBack(indices(zvxIndexBuffer::INDEX_TYPE_TRI_FAN, {0, 1, 2}));
    zvTest::MessageCapture capture;
    zvGeometry g;
    s.addToGeometry(g, 4);
    EXPECT_EQ(capture.countId(0xABBAA883), 1);
    EXPECT_TRUE(capture.contains("Unsupported index buffer type - Ignoring"));
    // The strip 0 1 2 3 4 gives (0,1,2), (2,1,3), (2,3,4): the odd triangle swaps its first two
    // indices to keep the winding. The seven list indices give two triangles and the last index is
    // dropped. The fan adds nothing, and each fourth number is the material index 4 passed in.
    EXPECT_EQ(triangles(g), (std::vector<int>{0, 1, 2, 4, 2, 1, 3, 4, 2, 3, 4, 4, 0, 1, 2, 4, 3, 4, 5, 4}));
    EXPECT_EQ(g.m_vertices.getSize(), 7);
    EXPECT_EQ(g.m_vertices[6].getComponent<0>(), 6.0f);

    // Three from the strip (5 - 2) and two from the list (7 / 3).
    EXPECT_EQ(s.getNumTriangles(), 5);
    zvUint32 a = 9, b = 9, c = 9;
    s.getTriangleIndices(2, a, b, c);
    // Triangle numbers run on across the buffers: 2 is the last of the strip, 3 the first of the
    // list, whose 0, 1, 2 reads as 12.
    EXPECT_EQ(a * 100 + b * 10 + c, 234u);
    s.getTriangleIndices(3, a, b, c);
    EXPECT_EQ(a * 100 + b * 10 + c, 12u);
    a = 9;
    s.getTriangleIndices(5, a, b, c);
    // Triangle 5 is past the end, so the outputs keep what they held.
    EXPECT_EQ(a, 9u);
}

TEST(zvxMeshSection, DamagedSectionsAddNothing)
{
    zvxMeshSection past;
    past.m_vertexBuffer = positions(3);
    // Three vertices allow indices 0 to 2. The single index 3 keeps the whole section out, its
    // vertices included.
    past.m_indexBuffers.pushBack(indices(zvxIndexBuffer::INDEX_TYPE_TRI_LIST, {0, 1, 3}));
    zvGeometry g;
    past.addToGeometry(g, 0);
    EXPECT_EQ(g.m_vertices.getSize() + g.m_triangles.getSize(), 0);

    // A two-float position has no 16-byte slot to read.
    zvxMeshSection flat;
    flat.m_vertexBuffer = positions(3, 2);
    zvArray<zvVector4f> out;
    flat.appendPositions(out);
    EXPECT_EQ(out.getSize(), 0);
    // Nor do its triangles come without their positions.
    flat.m_indexBuffers.pushBack(indices(zvxIndexBuffer::INDEX_TYPE_TRI_LIST, {0, 1, 2}));
    flat.addToGeometry(g, 0);
    EXPECT_EQ(g.m_vertices.getSize() + g.m_triangles.getSize(), 0);

    zvxMeshSection shortBuffer;
    shortBuffer.m_vertexBuffer = positions(3);
    // The buffer now claims four vertices although it was laid out for three, so appending must
    // refuse instead of reading past the end.
    shortBuffer.m_vertexBuffer->m_data.m_numVerts = 4;
    shortBuffer.appendPositions(out);
    EXPECT_EQ(out.getSize(), 0);
}

TEST(zvxMesh, SectionsShareMaterialIndicesAndOffsetTheirVertices)
{
    zvxMesh mesh;
    zvxMaterial* material = new zvxMaterial();
    for (int i = 0; i < 2; ++i)
    {
        zvxMeshSection* s = new zvxMeshSection();
        s->m_vertexBuffer = positions(3);
        s->m_indexBuffers.pushBack(indices(zvxIndexBuffer::INDEX_TYPE_TRI_LIST, {0, 1, 2}));
        // Each section holds its own reference; the test's creation reference is released at the
        // end.
        zvxSetReference(s->m_material, material);
        mesh.m_sections.pushBack(s);
    }
    zvArray<zvxMaterial*> materials;
    zvGeometry g;
    mesh.addToGeometry(g, &materials);
    EXPECT_EQ(materials.getSize(), 1);
    // The second section's 0, 1, 2 move up by the three vertices already present to 3, 4, 5. Both
    // triangles carry material 0 because the shared material is listed once.
    EXPECT_EQ(triangles(g), (std::vector<int>{0, 1, 2, 0, 3, 4, 5, 0}));
    EXPECT_EQ(g.m_vertices.getSize(), 6);
    material->removeReference();
}

TEST(zvxMesh, DeletingAUserChannelMovesTheLastIntoItsPlaceEverywhere)
{
    zvxMesh mesh;
    std::vector<zvReferencedObject*> infos;
    for (int i = 0; i < 3; ++i)
    {
        mesh.m_userChannelInfos.pushBack(new zvxMesh::UserChannelInfo());
        // Plain addresses without a reference, kept only for comparison.
        infos.push_back(mesh.m_userChannelInfos.back());
    }
    std::vector<zvReferencedObject*> last;
    for (int s = 0; s < 2; ++s)
    {
        zvxMeshSection* section = new zvxMeshSection();
        for (int i = 0; i < 3; ++i)
            section->m_userChannels.pushBack(new zvxMesh::UserChannelInfo());
        last.push_back(section->m_userChannels[2]);
        mesh.m_sections.pushBack(section);
    }
    // Entry 2 moves into slot 0 in the mesh's list and in each section's list, which must stay in
    // step. Index 7 is out of range and changes nothing.
    mesh.deleteUserChannel(0);
    mesh.deleteUserChannel(7);
    ASSERT_EQ(mesh.m_userChannelInfos.getSize(), 2);
    EXPECT_EQ(mesh.m_userChannelInfos[0], infos[2]);
    for (int s = 0; s < 2; ++s)
    {
        ASSERT_EQ(mesh.m_sections[s]->m_userChannels.getSize(), 2);
        EXPECT_EQ(mesh.m_sections[s]->m_userChannels[0], last[size_t(s)]);
    }
}

TEST(zvxMeshSection, ACopySharesReferencesCopiesBoneMapsAndDropsAnimations)
{
    zvxMeshSection s;
    s.m_vertexBuffer = positions(3);
    s.m_indexBuffers.pushBack(indices(zvxIndexBuffer::INDEX_TYPE_TRI_LIST, {0, 1, 2}));
    s.m_boneMatrixMap.setSize(1);
    s.m_boneMatrixMap[0].m_mapping.pushBack(5);
    s.m_linearKeyFrameHints.pushBack(1.0f);
    // Created on the heap because the copy is later destroyed by dropping its only reference.
    zvxMeshSection* copy = new zvxMeshSection(s);
    EXPECT_EQ(copy->m_vertexBuffer, s.m_vertexBuffer);
    EXPECT_EQ(s.m_vertexBuffer->getReferenceCount(), 2);
    EXPECT_EQ(copy->m_indexBuffers[0], s.m_indexBuffers[0]);
    ASSERT_EQ(copy->m_boneMatrixMap.getSize(), 1);
    // Different storage shows that the bone mapping was duplicated, not shared like the buffers.
    EXPECT_NE(copy->m_boneMatrixMap[0].m_mapping.begin(), s.m_boneMatrixMap[0].m_mapping.begin());
    EXPECT_EQ(copy->m_boneMatrixMap[0].m_mapping[0], 5);
    EXPECT_EQ(copy->m_linearKeyFrameHints.getSize(), 0);
    copy->removeReference();
    // Destroying the copy gives back just the reference it took.
    EXPECT_EQ(s.m_vertexBuffer->getReferenceCount(), 1);
}
