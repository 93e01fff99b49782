/*
 * Checks the validity test of a triangle mesh, appending one mesh to another and copying. The
 * helper fill gives vertices and triangles recognisable values, so an element can be traced to its
 * source after an append. Particular attention goes to the w component, which validity ignores and
 * a transform must leave alone, and to index offsets when meshes are joined.
 */
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Vertices run along x from base, with w = 100 + i. Indices wrap at numVerts, so more
    // triangles than vertices would still be valid: fill(b, 4, 2, 1000) makes triangles (0,1,2)
    // and (1,2,3) with materials 50 and 51. numVerts must not be 0 if triangles are asked for.
    void fill(zvGeometry& g, int numVerts, int numTris, zvReal base)
    {
        for (int i = 0; i < numVerts; ++i)
        {
            zvVector4f v;
            v.set(base + i, 0, 0, zvReal(100 + i));
            g.m_vertices.pushBack(v);
        }
        for (int i = 0; i < numTris; ++i)
        {
            zvGeometry::Triangle t;
            t.set(i % numVerts, (i + 1) % numVerts, (i + 2) % numVerts, 50 + i);
            g.m_triangles.pushBack(t);
        }
    }
} // namespace

TEST(zvGeometry, Validity)
{
    zvGeometry g;
    EXPECT_TRUE(g.isValid());
    fill(g, 3, 1, 0);
    EXPECT_TRUE(g.isValid());
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    g.m_vertices[0].set(0, 0, 0, nan);
    EXPECT_TRUE(g.isValid()) << "w is not tested";
    g.m_vertices[0].set(0, nan, 0, 0);
    EXPECT_FALSE(g.isValid());
    g.m_vertices[0].setZero();
    // The nearest values outside the valid range 0 to 2 of a mesh with three vertices.
    const int badIndices[] = {-1, 3};
    for (int bad : badIndices)
    {
        g.m_triangles[0].m_b = bad;
        EXPECT_FALSE(g.isValid()) << bad;
    }
    g.m_triangles[0].m_b = 2;
    // Material numbers are free: even a negative one leaves the mesh valid.
    g.m_triangles[0].m_material = -12345;
    EXPECT_TRUE(g.isValid());
    const int cap = g.m_vertices.getCapacity();
    g.clear();
    EXPECT_TRUE(g.isValid());
    // Clearing empties the mesh but keeps its storage for refilling.
    EXPECT_EQ(g.m_vertices.getCapacity(), cap);
}

TEST(zvGeometry, AppendOffsetsIndicesAndTransformsNewVertices)
{
    zvGeometry a;
    zvGeometry b;
    fill(a, 10, 5, 0);
    fill(b, 4, 2, 1000);
    zvTransformf t;
    t.setIdentity();
    zvVector4f shift;
    shift.set(0, 5, 0, 0);
    t.setTranslation(shift);

    ASSERT_TRUE(a.appendGeometry(b, &t).isSuccess());
    ASSERT_EQ(a.m_vertices.getSize(), 14);
    ASSERT_EQ(a.m_triangles.getSize(), 7);
    // The ten vertices already in a shift the new indices: b's first triangle (0,1,2) arrives as
    // (10,11,12).
    EXPECT_EQ(a.m_triangles[5].m_a, b.m_triangles[0].m_a + 10);
    EXPECT_EQ(a.m_triangles[6].m_c, b.m_triangles[1].m_c + 10);
    EXPECT_EQ(a.m_triangles[6].m_material, b.m_triangles[1].m_material);
    EXPECT_EQ(a.m_vertices[10].getComponent<1>(), 5.0f);
    // A w of 100 must not scale the translation either, so y moved by 5 and not by 500.
    EXPECT_EQ(a.m_vertices[10].getComponent<3>(), 100.0f) << "w is carried along";
    EXPECT_EQ(a.m_vertices[0].getComponent<1>(), 0.0f) << "existing vertices stay";
    EXPECT_TRUE(a.isValid());

    zvGeometry empty;
    ASSERT_TRUE(empty.appendGeometry(b).isSuccess());
    // With no vertices present the offset is 0, and indices arrive unchanged.
    EXPECT_EQ(empty.m_triangles[1].m_a, b.m_triangles[1].m_a);

    // Appending to itself copies the old contents once.
    ASSERT_TRUE(b.appendGeometry(b).isSuccess());
    EXPECT_EQ(b.m_vertices.getSize(), 8);
    EXPECT_EQ(b.m_triangles.getSize(), 4);
    // Source and target are the same arrays, so the append has to work from the old sizes, 4
    // vertices and 2 triangles. Triangle 2 is triangle 0 moved up by 4, and vertex 5 repeats
    // vertex 1 at x = 1001.
    EXPECT_EQ(b.m_triangles[2].m_a, b.m_triangles[0].m_a + 4);
    EXPECT_EQ(b.m_vertices[5].getComponent<0>(), 1001.0f);
}

TEST(zvGeometry, CopyIsDeepAndCounted)
{
    zvGeometry* a = new zvGeometry();
    fill(*a, 3, 1, 0);
    zvGeometry* copy = new zvGeometry(*a);
    // The low half is the reference count: the copy starts with one reference of its own.
    EXPECT_EQ(copy->m_memSizeAndRefCount, 0xFFFF0001u);
    EXPECT_EQ(copy->m_vertices.getSize(), 3);
    // Separate storage lets either mesh be released without touching the other.
    EXPECT_NE(copy->m_vertices.begin(), a->m_vertices.begin());
    EXPECT_EQ(copy->m_triangles[0].m_material, 50);
    a->removeReference();
    copy->removeReference();
}
