/*
 * Checks how grouped triangles turn into the faces, edges and vertices of a navigation mesh, and
 * where each face's material comes from. Input keeps plain vectors that a test can edit; load
 * copies them into the arrays the generator takes, and create runs it with a chosen merge
 * threshold. expectSound then verifies what must hold for each result, mainly that edge links go
 * both ways. The last test repeats a call under a growing memory allowance to see that a failed
 * call leaves mesh and input alone.
 */
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiPrismVolume.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMesh Mesh;

    // Reserves the whole size first, so the unchecked pushes stay within capacity and a lack of
    // memory comes back as false.
    template <typename T> bool fill(zvArray<T>& a, const std::vector<T>& v)
    {
        a.clear();
        if (a.reserve(int(v.size())).isFailure())
        {
            return false;
        }
        for (const T& x : v)
        {
            a.pushBackUnchecked(x);
        }
        return true;
    }

    /// Triangles grouped by input face, with their input-edge flags and one material each.
    struct Input
    {
        std::vector<std::pair<zvReal, zvReal>> m_xy;
        std::vector<zvInt32> m_tris;
        // One flag per triangle corner, for the edge from that corner to the next one in its
        // triangle: 1 for an input edge, 0 for an inner one.
        std::vector<zvInt32> m_connectivity;
        std::vector<zvInt32> m_perFace;
        std::vector<zvInt32> m_materials;

        zvArray<zvVector4f> vertices;
        zvArray<zvInt32> tris, conn, perFace, materials;

        // Must run before create, which works on the arrays and not on the vectors.
        bool load()
        {
            std::vector<zvVector4f> v;
            for (const auto& p : m_xy)
            {
                v.push_back(zvVector4f(p.first, p.second, 0.0f, 0.0f));
            }
            return fill(vertices, v) && fill(tris, m_tris) && fill(conn, m_connectivity) && fill(perFace, m_perFace) &&
                   fill(materials, m_materials);
        }
    };

    /// Two triangles over the square (0, 0)-(10, 0)-(10, 10)-(0, 10) sharing the diagonal 0-2.
    Input square(zvInt32 m0 = 5, zvInt32 m1 = 6)
    {
        Input in;
        in.m_xy = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        in.m_tris = {0, 1, 2, 0, 2, 3};
        // The zeros belong to the edges 2-0 and 0-2, the two sides of the diagonal.
        in.m_connectivity = {1, 1, 0, 0, 1, 1};
        in.m_perFace = {2};
        in.m_materials = {m0, m1};
        return in;
    }

    // A threshold of -1 keeps the triangles unmerged, while 0 merges where the result is convex.
    // The input can't be const, since a successful call with triangles takes its vertices away.
    zvResult create(Input& in, const zvaiCarverTree& tree, zvReal convexThreshold, Mesh& mesh)
    {
        zvaiNavMeshGenerationSettings settings;
        settings.m_convexThreshold = convexThreshold;
        return Utils::createNavMeshFromTriangleMaterials(in.vertices, in.tris, in.perFace, in.conn, in.materials, tree,
                                                         settings, mesh);
    }

    /// The mesh is valid, every edge is an original edge and links, where set, go both ways.
    void expectSound(const Mesh& mesh)
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(mesh, false));
        EXPECT_EQ(0, int(capture.lines().size())) << capture.text();
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const Mesh::Face& face = mesh.m_faces[f];
            EXPECT_EQ(-1, face.m_startUserEdgeIndex);
            EXPECT_EQ(0, face.m_numUserEdges);
            EXPECT_EQ(-1, face.m_clusterIndex);
            EXPECT_EQ(0xCDCD, face.m_padding);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const Mesh::Edge& edge = mesh.m_edges[e];
                EXPECT_EQ(zvUint8(Mesh::EDGE_ORIGINAL), edge.m_flags);
                EXPECT_EQ(0, edge.m_paddingByte);
                EXPECT_EQ(0, edge.m_userEdgeCost.getBits());
                if (edge.hasOpposite())
                {
                    // The far edge must name this edge and this face, and run between the same
                    // vertices in reverse, as neighbours pass along a shared edge in opposite
                    // directions.
                    const Mesh::Edge& back = mesh.m_edges[edge.getOppositeEdgeIndex()];
                    EXPECT_EQ(zvUint32(e), back.m_oppositeEdge);
                    EXPECT_EQ(zvUint32(f), back.m_oppositeFace);
                    EXPECT_EQ(edge.m_a, back.m_b);
                    EXPECT_EQ(edge.m_b, back.m_a);
                }
                else
                {
                    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, edge.m_oppositeFace);
                }
            }
        }
    }

    // Counts edge sides, not pairs: a diagonal shared by two faces adds 2.
    int numLinked(const Mesh& mesh)
    {
        int n = 0;
        for (const Mesh::Edge& e : mesh.m_edges)
        {
            n += e.hasOpposite() ? 1 : 0;
        }
        return n;
    }
} // namespace

TEST(zvaiNavMeshGenerationCreation, GroupsBecomeFaces)
{
    struct Case
    {
        const char* m_name;
        Input m_input;
        zvReal m_threshold;
        std::vector<int> m_edgesPerFace;
        int m_linked;
    };
    // The second triangle is the first one started at another corner, and in rewound the first one
    // turned over. Either way a single face of 3 edges must remain.
    Input rotated = square(1, 1);
    rotated.m_tris = {0, 1, 2, 1, 2, 0};
    rotated.m_connectivity = {1, 1, 1, 1, 1, 1};
    Input rewound = rotated;
    rewound.m_tris = {0, 1, 2, 0, 2, 1};
    Input twoInputFaces = square(1, 1);
    twoInputFaces.m_perFace = {1, 1};
    twoInputFaces.m_connectivity = {1, 1, 1, 1, 1, 1};
    // The materials agree and both triangles are in one input face, so the flag on the diagonal
    // alone must prevent both merging and linking.
    Input cutInside = square(1, 1);
    cutInside.m_connectivity = {1, 1, 1, 1, 1, 1};
    const Case cases[] = {
        {"rotated duplicate", rotated, -1, {3}, 0},
        {"rewound duplicate", rewound, -1, {3}, 0},
        {"triangles only", square(1, 1), -1, {3, 3}, 2},
        {"merged", square(1, 1), 0, {4}, 0},
        {"materials differ", square(1, 2), 0, {3, 3}, 2},
        {"an input-face border stays open", twoInputFaces, 0, {3, 3}, 0},
        {"an input edge inside a face stays open", cutInside, 0, {3, 3}, 0},
    };
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(ZV_NULL, ZV_NULL).isSuccess());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        // A copy, because load and create both write to the input while the table is const.
        Input in = c.m_input;
        ASSERT_TRUE(in.load());
        Mesh mesh;
        ASSERT_TRUE(create(in, tree, c.m_threshold, mesh).isSuccess());
        std::vector<int> edges;
        for (const Mesh::Face& f : mesh.m_faces)
        {
            edges.push_back(f.m_numEdges);
        }
        EXPECT_EQ(c.m_edgesPerFace, edges);
        EXPECT_EQ(c.m_linked, numLinked(mesh));
        expectSound(mesh);
    }
}

TEST(zvaiNavMeshGenerationCreation, DataWordsAndVertices)
{
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(ZV_NULL, ZV_NULL).isSuccess());
    for (int stride : {0, 2})
    {
        SCOPED_TRACE(stride);
        Input in = square(5, 6);
        ASSERT_TRUE(in.load());
        Mesh mesh;
        ASSERT_TRUE(mesh.setFaceDataStriding(stride, 0x7777).isSuccess());
        ASSERT_TRUE(mesh.setEdgeDataStriding(1, 0x7777).isSuccess());
        ASSERT_TRUE(create(in, tree, -1, mesh).isSuccess());
        ASSERT_EQ(2, mesh.getNumFaces());
        // The first word of a face is its material and further words are 0, not the fill value
        // 0x7777 given to the striding call. Stride 2 with materials 5 and 6 gives {5, 0, 6, 0};
        // stride 0 stores nothing.
        EXPECT_EQ(std::vector<zvInt32>(stride == 0 ? std::vector<zvInt32>{} : std::vector<zvInt32>{5, 0, 6, 0}),
                  std::vector<zvInt32>(mesh.m_faceData.begin(), mesh.m_faceData.end()));
        EXPECT_EQ(std::vector<zvInt32>(6, 0), std::vector<zvInt32>(mesh.m_edgeData.begin(), mesh.m_edgeData.end()));
        // The positions moved in; the caller holds the mesh's former (empty) vertex array.
        EXPECT_EQ(4, mesh.getNumVertices());
        EXPECT_EQ(0, in.vertices.getSize());
        expectSound(mesh);
    }

    // Empty input: nothing changes, not even the vertices.
    Input empty;
    empty.m_xy = {{1, 2}};
    ASSERT_TRUE(empty.load());
    Mesh mesh;
    ASSERT_TRUE(create(empty, tree, 0, mesh).isSuccess());
    EXPECT_EQ(0, mesh.getNumFaces());
    EXPECT_EQ(0, mesh.getNumVertices());
    EXPECT_EQ(1, empty.vertices.getSize());
}

TEST(zvaiNavMeshGenerationCreation, MaterialsFromInputTrianglesAndPainters)
{
    // A row of four squares, one input face each; a painter of material 6 covers the first two.
    Input in;
    std::vector<zvInt32> faceDataValues = {0};
    for (int i = 0; i <= 4; i++)
    {
        in.m_xy.push_back({zvReal(10 * i), 0});
        in.m_xy.push_back({zvReal(10 * i), 10});
    }
    for (int i = 0; i < 4; i++)
    {
        // Bottom vertices have even indices, top ones odd. Square 1 has a = 2, b = 4, c = 5, d =
        // 3.
        const zvInt32 a = 2 * i, b = 2 * i + 2, c = 2 * i + 3, d = 2 * i + 1;
        in.m_tris.insert(in.m_tris.end(), {a, b, c, a, c, d});
        in.m_connectivity.insert(in.m_connectivity.end(), {1, 1, 0, 0, 1, 1});
        in.m_perFace.push_back(2);
        // Edge-geometry face i + 1 came from input triangle i.
        faceDataValues.push_back(i + 1);
    }
    ASSERT_TRUE(in.load());
    zvArray<zvInt32> faceData;
    ASSERT_TRUE(fill(faceData, faceDataValues));
    zvGeometry geometry;
    for (int i = 0; i < 4; i++)
    {
        // Only the material 3 + i matters here: the corner indices are all 0 and the geometry gets
        // no vertices.
        zvGeometry::Triangle t;
        t.set(0, 0, 0, 3 + i);
        geometry.m_triangles.pushBack(t);
    }
    zvArray<const zvaiCarver*> carvers;
    zvArray<const zvaiMaterialPainter*> painters;
    // The volume ends at x = 19. Square 1, from x = 10 to 20, is painted although its right end
    // sticks out, while square 2 begins beyond it.
    zvaiTestPrismVolume* volume = new zvaiTestPrismVolume({{-1, -1}, {19, -1}, {19, 11}, {-1, 11}}, -1, 1);
    painters.pushBack(new zvaiMaterialPainter(6, volume));
    // The test gives up its own reference, so from here the volume lives through the painter,
    // which is released only after the tree has been used.
    volume->removeReference();
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(&carvers, &painters).isSuccess());

    zvaiNavMeshGenerationSettings settings;
    Mesh mesh;
    ASSERT_TRUE(mesh.setFaceDataStriding(1, 0).isSuccess());
    ASSERT_TRUE(
        Utils::createNavMesh(in.vertices, in.tris, in.perFace, in.conn, faceData, geometry, tree, settings, mesh)
            .isSuccess());
    // Squares 0 and 1 get the painter's 6 in place of 3 and 4; squares 2 and 3 keep 5 and 6 from
    // their input triangles. Four words at one per face also show that each square became a single
    // face.
    EXPECT_EQ(std::vector<zvInt32>({6, 6, 5, 6}), std::vector<zvInt32>(mesh.m_faceData.begin(), mesh.m_faceData.end()));
    expectSound(mesh);
    painters[0]->removeReference();
}

TEST(zvaiNavMeshGenerationCreation, OutOfMemoryLeavesTheMeshAsItWas)
{
    zvTest::MessageCapture quiet;
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    int failures = 0;
    bool succeeded = false;
    // Each round grants one allocation more than the last, so the point of failure moves on step
    // by step until the call under test gets through. The bound of 1000 ends the loop if it never
    // does.
    for (int granted = 0; !succeeded && granted < 1000; granted++)
    {
        zvTest::FailingAllocator failing(granted);
        router.setHeap(&failing);
        {
            zvaiCarverTree tree;
            Mesh mesh;
            Input first = square(1, 1);
            Input second = square(2, 3);
            // The mesh holds a face before the call under test; what fails before then is skipped.
            if (tree.build(ZV_NULL, ZV_NULL).isSuccess() && first.load() && second.load() &&
                mesh.setFaceDataStriding(1, 0).isSuccess() && create(first, tree, 0, mesh).isSuccess())
            {
                const int faces = mesh.getNumFaces();
                const int edges = mesh.getNumEdges();
                const std::vector<zvInt32> data(mesh.m_faceData.begin(), mesh.m_faceData.end());
                const zvResult r = create(second, tree, -1, mesh);
                succeeded = r.isSuccess();
                if (!succeeded)
                {
                    failures++;
                    EXPECT_EQ(faces, mesh.getNumFaces()) << granted;
                    EXPECT_EQ(edges, mesh.getNumEdges()) << granted;
                    EXPECT_EQ(data, std::vector<zvInt32>(mesh.m_faceData.begin(), mesh.m_faceData.end())) << granted;
                    // Each side must still hold its own 4 vertices, so a call that fails may not
                    // have moved them.
                    EXPECT_EQ(4, second.vertices.getSize()) << granted;
                    EXPECT_EQ(4, mesh.getNumVertices()) << granted;
                }
                else
                {
                    // The first call left one merged quad and the second adds two unmerged
                    // triangles: 1 + 2 = 3. Faces already in the mesh are kept.
                    EXPECT_EQ(3, mesh.getNumFaces());
                }
            }
        }
        // Comes after the inner block, so that tree, mesh and inputs are destroyed while the
        // allocator they drew from is still installed. Its blocks in use must then be 0, in failed
        // rounds too.
        router.setHeap(&heap);
        EXPECT_EQ(0, failing.getNumBlocksInUse()) << granted;
    }
    EXPECT_TRUE(succeeded);
    // Only failures inside the second create are counted, so this shows that the call itself was
    // interrupted at several points and not just its setup.
    EXPECT_GT(failures, 3);
}
