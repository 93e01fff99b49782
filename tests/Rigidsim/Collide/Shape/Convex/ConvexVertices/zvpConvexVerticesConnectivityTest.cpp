/*
 * Builds small connectivity objects from lists of vertex indices and checks what they store and
 * whether they count as a closed surface. The face sizes sit in one array and the indices of all
 * faces lie end to end in another, so the tests read both to see that they stay in step. The
 * object returned by the build helper belongs to the test, which drops it with removeReference at
 * the end.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef std::vector<std::vector<int>> FaceList;

    // The caller takes over the reference that comes with new and must release it.
    zvpConvexVerticesConnectivity* build(const FaceList& faces)
    {
        zvpConvexVerticesConnectivity* c = new zvpConvexVerticesConnectivity();
        for (const std::vector<int>& f : faces)
        {
            c->addFace(f.data(), int(f.size()));
        }
        return c;
    }

    // Anticlockwise seen from outside.
    const FaceList s_tetrahedron = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    // Neighbouring faces walk their shared edge in opposite directions: 0 to 3 in the first face
    // here, 3 to 0 in the last.
    const FaceList s_cube = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

    struct ClosedCase
    {
        const char* name;
        FaceList faces;
        bool closed;
    };
} // namespace

TEST(zvpConvexVerticesConnectivity, IsClosedOverTheTypicalFaceLists)
{
    FaceList flipped = s_tetrahedron;
    // Turns {1, 2, 3} into {2, 1, 3}, so the edge 2 to 1 now runs the same way as in face {0, 2,
    // 1}.
    std::swap(flipped[2][0], flipped[2][1]);
    FaceList open = s_cube;
    // Drops {3, 0, 4, 7}, which leaves its four edges with one face each.
    open.pop_back();
    const ClosedCase cases[] = {
        {"tetrahedron", s_tetrahedron, true},
        {"tetrahedron with one face flipped", flipped, false},
        {"cube", s_cube, true},
        {"cube with a face missing", open, false},
        {"empty", {}, true},
        {"the same triangle twice", {{0, 1, 2}, {0, 1, 2}}, false},
    };
    for (const ClosedCase& c : cases)
    {
        zvpConvexVerticesConnectivity* conn = build(c.faces);
        EXPECT_EQ(conn->getNumFaces(), int(c.faces.size())) << c.name;
        EXPECT_EQ(conn->isClosed(), c.closed) << c.name;
        conn->removeReference();
    }
}

TEST(zvpConvexVerticesConnectivity, AddFaceKeepsLow16BitsAndClearEmpties)
{
    // 70000 - 65536 = 4464, the value expected for the first index.
    zvpConvexVerticesConnectivity* c = build({{70000, 5, 6}});
    ASSERT_EQ(c->m_vertexIndices.getSize(), 3);
    EXPECT_EQ(c->m_vertexIndices[0], 4464);
    EXPECT_EQ(c->m_vertexIndices[1], 5);
    EXPECT_EQ(c->m_vertexIndices[2], 6);
    EXPECT_EQ(c->m_numVerticesPerFace[0], 3);

    c->clear();
    EXPECT_EQ(c->getNumFaces(), 0);
    EXPECT_EQ(c->m_vertexIndices.getSize(), 0);
    const int tri[] = {7, 8, 9};
    c->addFace(tri, 3);
    EXPECT_EQ(c->getNumFaces(), 1);
    EXPECT_EQ(c->m_vertexIndices.getSize(), 3);
    EXPECT_EQ(c->m_vertexIndices[0], 7);
    c->removeReference();
}

// A count that does not fit the 8-bit face size would shift every later
// face; such faces (and those below 3 vertices) are refused after the report.
TEST(zvpConvexVerticesConnectivity, AddFaceRefusesCountsOutside3To255)
{
    zvpConvexVerticesConnectivity* c = build(s_tetrahedron);
    // Holds 256 entries so that the largest count tried below still points at real memory.
    std::vector<int> big(256, 1);
    for (int n : {256, 2, 0, -1})
    {
        zvTest::MessageCapture cap;
        c->addFace(big.data(), n);
        EXPECT_TRUE(cap.hasId(0x32424234)) << n;
        EXPECT_TRUE(cap.contains("numIndices<256 && numIndices>=3")) << n;
    }
    EXPECT_EQ(c->getNumFaces(), 4);
    EXPECT_EQ(c->m_vertexIndices.getSize(), 12);
    EXPECT_TRUE(c->isClosed());

    std::vector<int> ring(255);
    for (int i = 0; i < 255; ++i)
    {
        ring[i] = i;
    }
    // 255 is the largest size accepted, and the face lands at index 4, right after the
    // tetrahedron's four.
    c->addFace(ring.data(), 255);
    EXPECT_EQ(c->getNumFaces(), 5);
    EXPECT_EQ(c->m_numVerticesPerFace[4], 255);
    c->removeReference();
}

TEST(zvpConvexVerticesConnectivity, FaceListPastTheIndicesIsNotClosed)
{
    zvpConvexVerticesConnectivity* c = build(s_tetrahedron);
    // Ten indices remain while the face sizes still add up to twelve, so the last face would read
    // past the end.
    c->m_vertexIndices.popBack(2);
    zvTest::MessageCapture cap;
    EXPECT_FALSE(c->isClosed());
    EXPECT_TRUE(cap.hasId(0x34234));
    c->removeReference();
}
