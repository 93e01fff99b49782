/*
 * Drives collapse, flip, split and removal on small indexed meshes and checks what each edit
 * leaves behind. A test appends triangles, performs an edit on a triangle and side number, then
 * compares counts, corner order, callback events or captured messages. The walk in validate checks
 * twins, corner counts and list sizes after an edit, and for closed meshes the Euler count as
 * well. Recorder logs the callbacks of a collapse and can refuse it, while ManifoldCollapse
 * refuses collapses that would break the surface. The last two tests use that veto to run long
 * random edit sequences and to try a collapse on each side of a split mesh.
 */
#include "zvgpIndexedMeshTestUtil.h"

#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
    using namespace zvgpIndexedMeshTest;

    // Vertices 0 to 3 form the equator, 4 and 5 the poles. Triangle i and triangle i + 4 share an
    // equator edge in opposite directions, such as 0 -> 1 in (0,1,4) and 1 -> 0 in (1,0,5), so no
    // edge is naked.
    const std::vector<std::array<int, 3>> OCTAHEDRON = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4},
                                                        {1, 0, 5}, {2, 1, 5}, {3, 2, 5}, {0, 3, 5}};

    /// The edited-mesh invariants: twins name each other and run opposite, corner counts
    /// match, list lengths match the pool counts; closed meshes have no naked edge.
    void validate(const zvgpIndexedMesh& mesh, bool closed)
    {
        // Counts the corners found at each vertex by walking the triangles, to be held against the
        // m_numTriangles each vertex stores.
        std::map<const Vertex*, int> corners;
        int numTriangles = 0;
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            numTriangles++;
            for (int k = 0; k < 3; k++)
            {
                const Edge e(t, k);
                corners[e.start()]++;
                // An ASSERT here returns from validate alone, not from the calling test; a caller
                // that must stop has to ask for the failure itself, as the random test does.
                ASSERT_NE(e.start(), e.end());
                if (e.isNaked())
                {
                    EXPECT_FALSE(closed);
                    continue;
                }
                ASSERT_EQ(e.link().link(), e);
                EXPECT_EQ(e.link().start(), e.end());
                EXPECT_EQ(e.link().end(), e.start());
            }
        }
        EXPECT_EQ(numTriangles, mesh.m_triangles.getSize());
        int numVertices = 0;
        for (Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
        {
            numVertices++;
            // Looking up corners[v] adds a zero entry for a vertex that no triangle uses, so the
            // size comparison below cannot notice such a vertex; the next check does. What the
            // size comparison finds is a triangle corner naming a vertex that is not in the used
            // list.
            EXPECT_EQ(v->m_numTriangles, corners[v]);
            EXPECT_GT(v->m_numTriangles, 0);
        }
        EXPECT_EQ(numVertices, mesh.m_vertices.getSize());
        EXPECT_EQ(int(corners.size()), numVertices);
        if (closed)
        {
            // A closed genus-0 surface: V - E + F = 2 with E = 3F / 2.
            EXPECT_EQ(2 * numVertices - numTriangles, 4);
        }
    }

    /// Records every callback as a line.
    struct Recorder : zvgpIndexedMesh::IEdgeCollapse
    {
        std::vector<std::string> m_events;
        // The answer canCollapse gives; with false a collapse ends after the "can" event.
        bool m_allow = true;
        void vertexRemoved(Vertex* v) override { m_events.push_back("v" + std::to_string(v->m_index)); }
        void triangleRemoved(Triangle* t) override { m_events.push_back("t" + std::to_string(t->m_id)); }
        bool canCollapse(const zvArray<Triangle*>&, const Vertex*, const Vertex*) override
        {
            m_events.push_back("can");
            return m_allow;
        }
        void edgesBound(Triangle*, int, Triangle*, int) override { m_events.push_back("bound"); }
    };

    // Corners in stored order, not normalised, so comparisons also notice a rotated triangle.
    std::array<int, 3> cornersOf(const Triangle* t)
    {
        return {t->vertices[0]->m_index, t->vertices[1]->m_index, t->vertices[2]->m_index};
    }
} // namespace

TEST(zvgpIndexedMeshEditing, CollapseReportsInOrderAndCanEmptyTheMesh)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, {{0, 1, 2}, {2, 1, 3}});
    Recorder rec;
    // Starts as a real edge, so the null edge expected later shows that the collapse wrote to it.
    Edge out(t[0], 2);
    mesh.collapseEdge(t[0], 1, &out, &rec);
    // The veto is asked before anything changes. Vertex 1, the start of edge 1 -> 2, goes first.
    // Both triangles hold that edge, so both go, and each takes along the vertices it was the last
    // to use: 0 with t0, then 2 and 3 with t1.
    const std::vector<std::string> expected = {"can", "v1", "t0", "v0", "t1", "v2", "v3"};
    EXPECT_EQ(rec.m_events, expected);
    EXPECT_EQ(mesh.m_triangles.getSize(), 0);
    EXPECT_EQ(mesh.m_vertices.getSize(), 0);
    EXPECT_EQ(out, zvgpIndexedMesh::nullEdge());
    // Released vertices leave the map with them.
    EXPECT_EQ(mesh.m_vertexMap.getSize(), 0);
}

TEST(zvgpIndexedMeshEditing, InteriorCollapseZipsTheRingAndKeepsTheMeshClosed)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, OCTAHEDRON);
    Recorder rec;
    Edge out;
    // Edge 0 -> 1 of (0,1,4): vertex 0 goes, 1 stays.
    mesh.collapseEdge(t[0], 0, &out, &rec);
    // Triangles (0,1,4) and (1,0,5) hold the collapsed edge. Removing each one joins its two outer
    // neighbours, which gives two bindings, and leaves 8 - 2 triangles and 6 - 1 vertices.
    EXPECT_EQ(std::count(rec.m_events.begin(), rec.m_events.end(), "bound"), 2);
    EXPECT_EQ(std::count(rec.m_events.begin(), rec.m_events.end(), "v0"), 1);
    EXPECT_EQ(mesh.m_triangles.getSize(), 6);
    EXPECT_EQ(mesh.m_vertices.getSize(), 5);
    ASSERT_TRUE(out.isValid());
    EXPECT_EQ(out.start()->m_index, 1);
    validate(mesh, true);
}

TEST(zvgpIndexedMeshEditing, AVetoedCollapseChangesNothing)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, OCTAHEDRON);
    // Corners are gathered in list order, so a reordered list would fail the comparison as well as
    // a changed triangle.
    std::vector<std::array<int, 3>> before;
    for (Triangle* x = mesh.m_triangles.getFirst(); x; x = x->next)
    {
        before.push_back(cornersOf(x));
    }
    Recorder rec;
    rec.m_allow = false;
    mesh.collapseEdge(t[0], 0, ZV_NULL, &rec);
    EXPECT_EQ(rec.m_events, std::vector<std::string>{"can"});
    std::vector<std::array<int, 3>> after;
    for (Triangle* x = mesh.m_triangles.getFirst(); x; x = x->next)
    {
        after.push_back(cornersOf(x));
    }
    EXPECT_EQ(before, after);
    validate(mesh, true);
    // Nothing was edited: appending still works.
    EXPECT_NE(mesh.appendTriangle(10, 11, 12, 99, 0, 0), nullptr);
}

TEST(zvgpIndexedMeshEditing, ARingMissingTrianglesIsRefusedUnchanged)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, OCTAHEDRON);
    zvArray<Triangle*> ring;
    mesh.collectEdgeRing(t[0], 0, ring);
    // Vertices 0 and 1 have four triangles each and share two, so the ring holds 4 + 4 - 2 = 6.
    EXPECT_EQ(ring.getSize(), 6);
    for (int i = 1; i < ring.getSize(); i++)
    {
        // The ring is sorted by id, and here the ids are strictly rising because no triangle has
        // been split.
        EXPECT_LT(ring[i - 1]->m_id, ring[i]->m_id);
    }
    // Dropping the triangle with the largest id leaves five of the six. The collapse must notice
    // this before it asks canCollapse, which is why no event is recorded.
    ring.popBack();
    Recorder rec;
    zvTest::MessageCapture capture;
    mesh.collapseEdgeInRing(ring, t[0], 0, ZV_NULL, &rec);
    EXPECT_TRUE(capture.hasId(0x1B8DB3D1));
    EXPECT_TRUE(rec.m_events.empty());
    EXPECT_EQ(mesh.m_triangles.getSize(), 8);
    validate(mesh, true);
    ring.clearAndDeallocate();
}

TEST(zvgpIndexedMeshEditing, RingsCoverEveryFanOfAVertex)
{
    // Two cones sharing apex 0: the vertex has two fans.
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {0, 5, 4}, {0, 6, 5}, {0, 4, 6}});
    zvArray<Triangle*> fan;
    // The fan walk crosses linked edges, so from the first cone it cannot reach the second, which
    // touches it at vertex 0 alone. The edge ring must still gather both cones: six triangles at
    // vertex 0, with those at vertex 1 already among them.
    EXPECT_EQ(mesh.collectFan(t[0], 0, fan), 3);
    zvArray<Triangle*> ring;
    mesh.collectEdgeRing(t[0], 0, ring);
    std::set<int> ids;
    for (Triangle* x : ring)
    {
        ids.insert(x->m_id);
    }
    EXPECT_EQ(ring.getSize(), 6);
    EXPECT_EQ(ids.size(), 6u);
    fan.clearAndDeallocate();
    ring.clearAndDeallocate();
}

TEST(zvgpIndexedMeshEditing, FlipTurnsTheDiagonalAndRefusesWhatItCannotFlip)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, {{0, 1, 2}, {2, 1, 3}});
    // Side 0 is the naked edge 0 -> 1, with no second triangle to turn the diagonal in; side 1 is
    // the shared edge 1 -> 2.
    EXPECT_FALSE(mesh.canFlipEdge(t[0], 0));
    EXPECT_TRUE(mesh.canFlipEdge(t[0], 1));
    const Edge d = mesh.flipEdge(Edge(t[0], 1));
    // The diagonal 1-2 becomes 3-0 and is side 0 of both triangles. The outline 0 -> 1 -> 3 -> 2
    // -> 0 keeps its direction, so the winding is kept.
    EXPECT_EQ(cornersOf(t[0]), (std::array<int, 3>{3, 0, 1}));
    EXPECT_EQ(cornersOf(t[1]), (std::array<int, 3>{0, 3, 2}));
    EXPECT_EQ(d, Edge(t[0], 0));
    EXPECT_EQ(d.start()->m_index, 3);
    EXPECT_EQ(d.end()->m_index, 0);
    EXPECT_EQ(d.link(), Edge(t[1], 0));
    validate(mesh, false);

    // Equal apexes: (0,1,2) and (1,0,2) share edge 0-1 and apex 2.
    zvgpIndexedMesh pillow;
    const auto p = append(pillow, {{0, 1, 2}, {1, 0, 2}});
    // Turning this edge would join apex 2 to itself. The flip must report that, return the null
    // edge and leave the corners alone.
    EXPECT_FALSE(pillow.canFlipEdge(p[0], 0));
    zvTest::MessageCapture capture;
    EXPECT_EQ(pillow.flipEdge(Edge(p[0], 0)), zvgpIndexedMesh::nullEdge());
    EXPECT_TRUE(capture.hasId(0x09D661F4));
    EXPECT_EQ(cornersOf(p[0]), (std::array<int, 3>{0, 1, 2}));
    validate(pillow, false);
}

TEST(zvgpIndexedMeshEditing, SplitAllocatesInOrderAndKeepsTwins)
{
    for (bool twin : {false, true})
    {
        zvgpIndexedMesh mesh;
        // Side 1 is the edge 1 -> 2: naked in the single triangle, shared in the pair. The split
        // must work in both situations.
        const auto t = twin ? append(mesh, {{0, 1, 2}, {2, 1, 3}}) : append(mesh, {{0, 1, 2}});
        const int vertices = mesh.m_vertices.getSize();
        const Edge r = mesh.splitEdge(Edge(t[0], 1));
        EXPECT_EQ(r, Edge(t[0], 2));
        // The allocation order is N, X, Y: the used lists are newest first.
        Vertex* n = mesh.m_vertices.getFirst();
        EXPECT_EQ(r.end(), n);
        EXPECT_EQ(r.start()->m_index, 1);
        // The new vertex carries the index of the edge's start, so the index alone does not tell
        // it from vertex 1; compare pointers instead.
        EXPECT_EQ(n->m_index, 1);
        EXPECT_EQ(n->m_numTriangles, twin ? 4 : 2);
        EXPECT_EQ(mesh.m_vertices.getSize(), vertices + 1);
        EXPECT_EQ(mesh.m_triangles.getSize(), twin ? 4 : 2);
        if (twin)
        {
            Triangle* y = mesh.m_triangles.getFirst();
            Triangle* x = y->next;
            // A new triangle keeps the id of the one it was cut from, and m_number tells the
            // pieces apart by allocation order.
            EXPECT_EQ(y->m_id, 1);
            EXPECT_EQ(x->m_id, 0);
            EXPECT_EQ(x->m_number + 1, y->m_number);
        }
        validate(mesh, false);
    }
}

TEST(zvgpIndexedMeshEditing, RemovalFreesOnlyUnusedVerticesAndRefusesLaterAppends)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, {{0, 1, 2}, {2, 1, 3}, {1, 0, 4}});
    Recorder rec;
    mesh.removeTriangle(t[0], &rec);
    EXPECT_EQ(rec.m_events, std::vector<std::string>{"t0"});
    EXPECT_TRUE(Edge(t[1], 0).isNaked());
    EXPECT_TRUE(Edge(t[2], 0).isNaked());
    // Vertices 0, 1 and 2 are each still used by a neighbour, so none is released and no vertex
    // event appears.
    EXPECT_EQ(mesh.m_vertices.getSize(), 5);
    validate(mesh, false);

    zvTest::MessageCapture capture;
    // Once a triangle has been removed, appending is refused with one message and the id is noted
    // as rejected, until reset makes the mesh ready for new triangles.
    EXPECT_EQ(mesh.appendTriangle(7, 8, 9, 42, 0, 0), nullptr);
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(mesh.m_rejectedTriangles.back(), 42);
    mesh.reset();
    EXPECT_NE(mesh.appendTriangle(7, 8, 9, 42, 0, 0), nullptr);

    // A removed set takes its vertices along.
    zvgpIndexedMesh sets;
    append(sets, {{0, 1, 2}, {2, 1, 3}, {5, 6, 7}});
    sets.computeSets(zvgpIndexedMesh::EdgeBarrier());
    // The pair joined along edge 1-2 is set 1; triangle (5,6,7) stays with its three vertices.
    sets.removeSet(1);
    EXPECT_EQ(sets.m_triangles.getSize(), 1);
    EXPECT_EQ(sets.m_vertices.getSize(), 3);
    EXPECT_EQ(sets.m_setLinks.getSize(), 2);
    validate(sets, false);
}

namespace
{
    /// Vetoes collapses that would pinch the surface: the two ends may share exactly
    /// the two apexes of the edge, and the mesh keeps at least five vertices.
    struct ManifoldCollapse : zvgpIndexedMesh::IEdgeCollapse
    {
        // Has no default, so it must be set before the first collapse asks for permission.
        const zvgpIndexedMesh* m_mesh;
        void vertexRemoved(Vertex*) override {}
        void triangleRemoved(Triangle*) override {}
        void edgesBound(Triangle*, int, Triangle*, int) override {}
        // Gathers the vertices around g and around k from the ring, which therefore has to hold
        // the triangles of both ends. At five vertices the answer is no, so a collapse from six to
        // five is the last one allowed.
        bool canCollapse(const zvArray<Triangle*>& ring, const Vertex* g, const Vertex* k) override
        {
            if (m_mesh->m_vertices.getSize() <= 5)
            {
                return false;
            }
            std::set<const Vertex*> ng, nk;
            for (const Triangle* t : ring)
            {
                for (const Vertex* v : t->vertices)
                {
                    if (countOf(t, g))
                    {
                        ng.insert(v);
                    }
                    if (countOf(t, k))
                    {
                        nk.insert(v);
                    }
                }
            }
            // The sets also contain g and k themselves, so these are left out of the count. For
            // edge 0-1 of the octahedron the neighbours are {1,3,4,5} and {0,2,4,5}; 4 and 5 are
            // shared, so the collapse may go ahead.
            int shared = 0;
            for (const Vertex* v : ng)
            {
                shared += int(v != g && v != k && nk.count(v));
            }
            return shared == 2;
        }
        static bool countOf(const Triangle* t, const Vertex* v)
        {
            return t->vertices[0] == v || t->vertices[1] == v || t->vertices[2] == v;
        }
    };

    // Looks for the edge running from a to b. One direction is enough on a closed mesh, where the
    // twin runs the other way.
    bool connected(const zvgpIndexedMesh& mesh, const Vertex* a, const Vertex* b)
    {
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                if (t->vertices[k] == a && t->vertices[(k + 1) % 3] == b)
                {
                    return true;
                }
            }
        }
        return false;
    }
} // namespace

TEST(zvgpIndexedMeshEditing, RandomEditsKeepClosedMeshesClosed)
{
    // Counts the collapses, flips and splits that took effect, so that a run in which the edits
    // were mostly refused does not pass.
    int edits[3] = {0, 0, 0};
    for (unsigned seed = 1; seed <= 20; seed++)
    {
        std::mt19937 rng(seed);
        zvgpIndexedMesh mesh;
        append(mesh, OCTAHEDRON);
        ManifoldCollapse veto;
        veto.m_mesh = &mesh;
        for (int step = 0; step < 60; step++)
        {
            // Collected again at each step, since the previous edit may have freed or added
            // triangles and old pointers would be stale.
            std::vector<Triangle*> all;
            for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
            {
                all.push_back(t);
            }
            Triangle* t = all[rng() % all.size()];
            const int k = int(rng() % 3);
            const Edge e(t, k);
            const int vertices = mesh.m_vertices.getSize();
            switch (rng() % 3)
            {
            case 0:
                mesh.collapseEdge(t, k, ZV_NULL, &veto);
                // A refused collapse is not an error here; a drop in the vertex count shows that
                // it went through.
                edits[0] += int(mesh.m_vertices.getSize() < vertices);
                break;
            case 1:
                // A flip whose new diagonal already exists would make a double edge.
                if (mesh.canFlipEdge(t, k) && !connected(mesh, e.apex(), e.link().apex()))
                {
                    edits[1] += int(mesh.flipEdge(e).isValid());
                }
                break;
            default:
                edits[2] += int(mesh.splitEdge(e).isValid());
                break;
            }
            // A split adds one vertex and two triangles, a collapse takes the same away and a flip
            // changes neither, so 2V - F stays 4 throughout.
            validate(mesh, true);
            if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure())
            {
                FAIL() << "seed " << seed << " step " << step;
            }
        }
    }
    // Every kind of edit took place.
    EXPECT_GT(edits[0], 20);
    EXPECT_GT(edits[1], 20);
    EXPECT_GT(edits[2], 20);
}

TEST(zvgpIndexedMeshEditing, CollapsesBesideSplitTrianglesSeeEachTriangleOnce)
{
    // Split triangles keep the id of the triangle they come from, so a ring holds runs of equal
    // ids in which the same triangle may sit apart from its repeat.
    const auto build = [](zvgpIndexedMesh& mesh)
    {
        const auto t = append(mesh, OCTAHEDRON);
        Edge e = mesh.splitEdge(Edge(t[0], 0));
        e = mesh.splitEdge(Edge(t[0], 1));
        mesh.splitEdge(Edge(e.m_triangle, 2));
        mesh.splitEdge(Edge(t[4], 2));
    };
    // Built just to learn the triangle count. Four splits add two triangles each to the eight,
    // giving 16 triangles and 48 sides to try.
    zvgpIndexedMesh probe;
    build(probe);
    const int numTriangles = probe.m_triangles.getSize();
    int collapsed = 0;
    for (int n = 0; n < 3 * numTriangles; n++)
    {
        zvgpIndexedMesh mesh;
        build(mesh);
        Triangle* t = mesh.m_triangles.getFirst();
        // n / 3 picks the list position and n % 3 the side: n = 7 is side 1 of the third triangle.
        // Building afresh in the same way each time keeps these positions stable.
        for (int k = 0; k < n / 3; k++)
        {
            t = t->next;
        }
        zvArray<Triangle*> ring;
        mesh.collectEdgeRing(t, n % 3, ring);
        // Compares pointers, because ids repeat among split triangles and cannot show whether one
        // triangle was listed twice.
        const std::set<Triangle*> distinct(ring.begin(), ring.end());
        EXPECT_EQ(distinct.size(), size_t(ring.getSize())) << n;
        ring.clearAndDeallocate();

        ManifoldCollapse veto;
        veto.m_mesh = &mesh;
        const int vertices = mesh.m_vertices.getSize();
        zvTest::MessageCapture capture;
        mesh.collapseEdge(t, n % 3, ZV_NULL, &veto);
        // This is the message a ring with missing triangles raises, so a complete ring must not
        // cause it, whether or not the veto then refuses.
        EXPECT_FALSE(capture.hasId(0x1B8DB3D1)) << n;
        collapsed += int(mesh.m_vertices.getSize() < vertices);
        validate(mesh, true);
    }
    EXPECT_GT(collapsed, 0);
}
