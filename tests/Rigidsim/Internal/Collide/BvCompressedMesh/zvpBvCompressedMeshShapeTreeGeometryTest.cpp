#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace
{
    /// A 6 x 6 grid of quads, bumped so that few of them pair flat.
    zvGeometry* makeGrid()
    {
        zvGeometry* g = new zvGeometry();
        const int n = 6;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                g->m_vertices.pushBack(zvVector4f(zvReal(i), zvReal((i * 7 + j * 3) % 5) * 0.1f, zvReal(j)));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                g->m_triangles.expandBy(1)->set(a, c, b, (i + j) % 3);
                g->m_triangles.expandBy(1)->set(d, b, c, (i + j) % 3);
            }
        return g;
    }

    std::vector<zvUint32> bitsOf(const zvGeometry& g)
    {
        std::vector<zvUint32> out;
        for (const zvVector4f& v : g.m_vertices)
            for (int k = 0; k < 3; ++k)
                out.push_back(std::bit_cast<zvUint32>(v.getComponent(k)));
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            out.push_back(zvUint32(t.m_a));
            out.push_back(zvUint32(t.m_b));
            out.push_back(zvUint32(t.m_c));
            out.push_back(zvUint32(t.m_material));
        }
        return out;
    }
} // namespace

// The mesh's soup, whole, one section and welded or not, under each heap request refused in turn, after a
// vertex already there: the soup of the unrefused run or, said, only that vertex (a refused triangle was
// written through a null and a refused weld left the soup unwelded unsaid).
TEST(zvpBvCompressedMeshShapeTreeGeometry, ARefusedSoupIsWholeOrNoneAndSaid)
{
    zvGeometry* grid = makeGrid();
    zvpBvCompressedMeshShape* shape;
    {
        zvpDefaultBvCompressedMeshShapeCinfo cinfo(grid);
        shape = new zvpBvCompressedMeshShape(cinfo);
    }
    ASSERT_TRUE(shape->isBuilt());
    const zvpBvCompressedMeshShapeTree::CustomGeometryConverter all;
    for (int form = 0; form < 4; ++form)
    {
        const bool whole = form < 2;
        const bool weld = form % 2 == 1;
        SCOPED_TRACE(::testing::Message() << (whole ? "whole" : "section 0") << (weld ? ", welded" : ""));
        const auto convert = [&](zvGeometry& g)
        {
            if (whole)
                shape->m_tree.getGeometry(g, all, true, weld, zvpBvCompressedMeshShapeTree::TM_SET_FROM_PRIMITIVE_KEY);
            else
                shape->m_tree.getSectionGeometry(0, g, all, true, weld,
                                                 zvpBvCompressedMeshShapeTree::TM_SET_FROM_PRIMITIVE_KEY);
        };
        zvGeometry expected;
        expected.m_vertices.pushBack(zvVector4f(99, 99, 99));
        convert(expected);
        ASSERT_GE(expected.m_triangles.getSize(), 72);
        int numSaid = 0;
        zvGeometry g;
        zvTest::underEachRefusal(
            [&]
            {
                g.m_vertices.clearAndDeallocate();
                g.m_triangles.clearAndDeallocate();
                g.m_vertices.pushBack(zvVector4f(99, 99, 99));
            },
            [&] { convert(g); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                if (capture.hasId(0x5A1D0A06))
                {
                    ++numSaid;
                    EXPECT_TRUE(refused);
                    ASSERT_EQ(g.m_vertices.getSize(), 1);
                    EXPECT_TRUE(g.m_triangles.isEmpty());
                    EXPECT_EQ(g.m_vertices[0].getComponent(0), 99.0f);
                }
                else
                {
                    EXPECT_EQ(bitsOf(g), bitsOf(expected));
                }
            });
        // The whole soup takes its room up front, so that one refusal is made up by the next growth.
        if (!whole)
        {
            EXPECT_GT(numSaid, 0);
        }
    }
    shape->removeReference();
    grid->removeReference();
}
