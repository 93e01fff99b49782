/*
 * Checks which triangles getNearbyCuttingGeometry keeps around a walkable triangle: those that
 * reach into the prism swept from it along the up direction by the character's height. Scene owns
 * the settings, tree and outputs, and its run method builds the tree on first use before calling
 * the step. Small hand-made scenes pin down single rules, while random soups are compared with a
 * slower reference in double precision. That reference combines a test against the prism's planes
 * with one against the query box, and leaves out pairs too close to call.
 */
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    int addVertex(zvGeometry& g, const zvVector4f& p)
    {
        g.m_vertices.pushBack(p);
        return g.m_vertices.getSize() - 1;
    }

    // The step writes the input index of a kept triangle into its output material. The default 77
    // is no valid index in the hand-made scenes, so a material merely copied through would show up
    // there.
    void addTriangle(zvGeometry& g, int a, int b, int c, int material = 77)
    {
        zvGeometry::Triangle t;
        t.set(a, b, c, material);
        g.m_triangles.pushBack(t);
    }

    /// Everything the step needs over one geometry: all triangles in the tree.
    struct Scene
    {
        Scene()
            : settings(new Settings), tree(new zvcdDynamicAabbTree), nearby(new zvGeometry), edges(new zvaiEdgeGeometry)
        {
            settings->m_characterHeight = 2.0f;
        }
        ~Scene()
        {
            edges->removeReference();
            nearby->removeReference();
            tree->removeReference();
            settings->removeReference();
        }
        // The box of triangle t, stretched by the character's height along up. Only m_max is
        // moved, which covers the sweep as long as up has no negative component: with up along +z
        // and height 2, a flat triangle at z = 0 gets a box reaching z = 2.
        zvAabb queryBox(int t) const
        {
            zvAabb box;
            Utils::getTriangleAabb(geometry, t, box);
            zvVector4f top;
            top.setMul(settings->m_up, zvSimdReal(settings->m_characterHeight));
            box.m_max.add(top);
            return box;
        }
        // The tree is built from the geometry as it stands at the first call and reused
        // afterwards, so triangles have to be added before that; later ones would not be found.
        // This lets the soup test query many triangles against one tree.
        zvResult run(int t)
        {
            zvBitField all(geometry.m_triangles.getSize(), 1);
            if (tree->isEmpty())
            {
                EXPECT_TRUE(Utils::buildDynamicTree(geometry, *settings, all, *tree).isSuccess());
            }
            nearby->clear();
            return Utils::getNearbyCuttingGeometry(queryBox(t), geometry, t, *settings, *tree, *nearby, *edges, timers);
        }
        zvGeometry geometry;
        Settings* settings;
        zvcdDynamicAabbTree* tree;
        zvGeometry* nearby;
        zvaiEdgeGeometry* edges;
        zvaiCsgGetNearbyGeomTimers timers;
    };

    // Double precision keeps the reference's rounding far below the 1e-6 band in which it declines
    // to decide.
    struct D3
    {
        double x, y, z;
        D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
        D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
        D3 operator*(double s) const { return {x * s, y * s, z * s}; }
    };
    D3 d3(const zvVector4f& p)
    {
        return {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()};
    }
    double dot(const D3& a, const D3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    D3 cross(const D3& a, const D3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    // TIE means that rounding could tip the answer either way; the soup test skips such pairs
    // instead of counting them as right or wrong.
    enum Verdict
    {
        APART,
        TOUCHING,
        TIE
    };

    /// Separation of the triangle q from the prism over p by the prism's face planes: APART when a plane has
    /// q beyond it (strictly beyond by more than FLT_EPSILON when strict), TIE when that is within 1e-6.
    Verdict prismPlanes(const D3* p, const D3& up, double h, const D3* q, bool strict)
    {
        // The planes are the top, the three sides and the bottom. Each has a point it passes
        // through and a reference point on the prism's inner side, so the winding of p does not
        // matter. Only these five planes are tried, not the plane of q or axes from crossed edges,
        // so TOUCHING does not prove a real intersection.
        const D3 e = up * h;
        struct Plane
        {
            D3 n, through, reference;
        } planes[5] = {{cross(p[1] - p[0], p[2] - p[0]), p[0] + e, p[0]},
                       {cross(p[1] - p[0], up), p[0], p[2]},
                       {cross(p[2] - p[1], up), p[1], p[0]},
                       {cross(p[0] - p[2], up), p[2], p[1]},
                       {cross(p[1] - p[0], p[2] - p[0]), p[0], p[0] + e}};
        // With strict, a triangle that merely lies in a face plane has a distance of 0, which is
        // not below the limit, so it is not separated. Without strict, 0 already counts as beyond
        // the plane.
        const double limit = strict ? -1.1920929e-07 : 0.0;
        bool tie = false;
        for (const Plane& pl : planes)
        {
            const double len = std::sqrt(dot(pl.n, pl.n));
            const D3 n = pl.n * (1.0 / len);
            // The sign turns the normal towards the reference point, making distances positive
            // inside the prism. worst is then the distance of the innermost corner of q: corners
            // at -3, -2 and -0.5 give -0.5, so the whole triangle is outside.
            const double sign = dot(n, pl.reference - pl.through) < 0 ? -1.0 : 1.0;
            double worst = -1e30;
            for (int i = 0; i < 3; ++i)
                worst = std::max(worst, sign * dot(n, q[i] - pl.through));
            // A tie is only remembered, because a later plane may still separate the triangle
            // clearly and make it APART.
            if (std::fabs(worst - limit) < 1e-6)
                tie = true;
            else if (strict ? worst < limit : worst <= limit)
                return APART;
        }
        return tie ? TIE : TOUCHING;
    }

    /// Separating axes of a box and a triangle in double precision.
    Verdict boxTriangle(const D3& mn, const D3& mx, const D3* q)
    {
        // Relative to the box centre, the box projects onto a unit axis n as the interval from -r
        // to r, which reduces the overlap test to one comparison per axis.
        const D3 c = (mn + mx) * 0.5, h = (mx - mn) * 0.5;
        const D3 t[3] = {q[0] - c, q[1] - c, q[2] - c};
        const D3 edges[3] = {t[1] - t[0], t[2] - t[1], t[0] - t[2]};
        const D3 axesBox[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        std::vector<D3> axes(axesBox, axesBox + 3);
        axes.push_back(cross(edges[0], edges[1]));
        // Together with the 3 box axes and the triangle's normal, these 9 products make the 13
        // axes that suffice to separate a box from a triangle.
        for (const D3& a : axesBox)
            for (const D3& e : edges)
                axes.push_back(cross(a, e));
        bool tie = false;
        for (const D3& a : axes)
        {
            const double len = std::sqrt(dot(a, a));
            // An edge parallel to a box axis gives a zero product, which has no direction to test
            // and would divide by zero below.
            if (len < 1e-12)
                continue;
            const D3 n = a * (1.0 / len);
            const double r = h.x * std::fabs(n.x) + h.y * std::fabs(n.y) + h.z * std::fabs(n.z);
            const double p0 = dot(n, t[0]), p1 = dot(n, t[1]), p2 = dot(n, t[2]);
            // The gap is positive only if the triangle lies wholly on one side of the box. With r
            // = 1, corners projecting to 1.5, 1.7 and 2 give 0.5 and separate them; corners from
            // 0.5 to 2 give -0.5 and overlap.
            const double gap = std::max(std::min({p0, p1, p2}) - r, -std::max({p0, p1, p2}) - r);
            if (std::fabs(gap) < 1e-6)
                tie = true;
            else if (gap > 0)
                return APART;
        }
        return tie ? TIE : TOUCHING;
    }
} // namespace

TEST(zvaiNavMeshGenerationNearbyTest, NothingNearGivesAnEmptyGeometry)
{
    Scene s;
    addTriangle(s.geometry, addVertex(s.geometry, v(0, 0, 0)), addVertex(s.geometry, v(1, 0, 0)),
                addVertex(s.geometry, v(0, 1, 0)));
    addTriangle(s.geometry, addVertex(s.geometry, v(5, 0, 0)), addVertex(s.geometry, v(6, 0, 0)),
                addVertex(s.geometry, v(5, 1, 0)));
    ASSERT_TRUE(s.run(0).isSuccess());
    EXPECT_EQ(0, s.nearby->m_triangles.getSize());
    EXPECT_EQ(0, s.nearby->m_vertices.getSize());
    // The edge geometry holds one face more than the triangles kept, so with none kept it has 1
    // face and no edges.
    EXPECT_EQ(1, s.edges->getNumFaces());
    EXPECT_EQ(0, s.edges->getNumEdges());
    EXPECT_EQ(1u, s.timers.m_timer_treeQuery.m_callCount);
}

TEST(zvaiNavMeshGenerationNearbyTest, NeighboursInTheWalkablePlaneGoAndWhatRisesIntoThePrismStays)
{
    Scene s;
    zvGeometry& g = s.geometry;
    const int a = addVertex(g, v(0, 0, 0)), b = addVertex(g, v(2, 0, 0)), c = addVertex(g, v(0, 2, 0));
    const int d = addVertex(g, v(2, 2, 0));
    addTriangle(g, a, b, c); // 0: walkable
    addTriangle(g, b, d, c); // 1: coplanar, shares the edge b-c
    // Triangle 2 meets the prism only in the side plane through b-c. It stays because it shares no
    // vertex index with triangle 0, whereas triangle 1 lies the same way in plan but shares b and
    // c, and goes.
    const int b1 = addVertex(g, v(2, 0, 1)), c1 = addVertex(g, v(0, 2, 1)), d1 = addVertex(g, v(2, 2, 1));
    addTriangle(g, b1, d1, c1); // 2: its copy half the character height up
    const int e1 = addVertex(g, v(0.2f, 0.2f, 1.5f));
    addTriangle(g, b1, c1, e1); // 3: shares b1 and c1 with triangle 2
    addTriangle(g, addVertex(g, v(0.2f, 0.2f, 2.5f)), addVertex(g, v(0.4f, 0.2f, 2.5f)),
                addVertex(g, v(0.2f, 0.4f, 2.5f))); // 4: above the character

    ASSERT_TRUE(s.run(0).isSuccess());
    // Kept triangles are expected in the order in which the tree reports them, so that order is
    // queried here rather than assumed to be 2, 3.
    zvArray<zvUint32, zvContainerTempAllocator> order;
    ASSERT_TRUE(s.tree->queryAabbIntoArray(s.queryBox(0), order).isSuccess());
    std::vector<int> expected;
    for (zvUint32 t : order)
        if (t == 2 || t == 3)
            expected.push_back(int(t));
    std::vector<int> got;
    for (const zvGeometry::Triangle& t : s.nearby->m_triangles)
        got.push_back(t.m_material);
    EXPECT_EQ(expected, got);
    // b1 and c1 are copied once for both triangles.
    EXPECT_EQ(4, s.nearby->m_vertices.getSize());
    for (const zvGeometry::Triangle& t : s.nearby->m_triangles)
    {
        const zvGeometry::Triangle& in = g.m_triangles[t.m_material];
        EXPECT_TRUE(s.nearby->m_vertices[t.m_a].allExactlyEqual<3>(g.m_vertices[in.m_a]));
        EXPECT_TRUE(s.nearby->m_vertices[t.m_b].allExactlyEqual<3>(g.m_vertices[in.m_b]));
        EXPECT_TRUE(s.nearby->m_vertices[t.m_c].allExactlyEqual<3>(g.m_vertices[in.m_c]));
    }
    EXPECT_EQ(3, s.edges->getNumFaces());
    // Three edges for either kept triangle: b1-c1 belongs to both and is still counted twice.
    EXPECT_EQ(6, s.edges->getNumEdges());
}

TEST(zvaiNavMeshGenerationNearbyTest, TheKeptSetIsWhatTouchesThePrismAndTheQueryBox)
{
    std::mt19937 rng(36112);
    std::uniform_real_distribution<float> pos(0.0f, 6.0f);
    std::uniform_real_distribution<float> height(-1.0f, 3.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    for (int soup = 0; soup < 6; ++soup)
    {
        SCOPED_TRACE(soup);
        Scene s;
        zvGeometry& g = s.geometry;
        // A shared vertex pool, so that many candidates share corners with the walkable triangle.
        for (int i = 0; i < 120; ++i)
            addVertex(g, v(pos(rng), pos(rng), height(rng)));
        for (int i = 0; i < 400; ++i)
        {
            const int a = int(rng() % 120);
            const zvVector4f p = g.m_vertices[a];
            // About a third of the second corners come from the pool, the rest lie within 1 of the
            // first corner on each axis. The pool may return a itself, and such a triangle is
            // dropped below.
            const int b = (rng() % 3 == 0)
                              ? int(rng() % 120)
                              : addVertex(g, v(p.getComponent<0>() + offset(rng), p.getComponent<1>() + offset(rng),
                                               p.getComponent<2>() + offset(rng)));
            const int c = addVertex(g, v(p.getComponent<0>() + offset(rng), p.getComponent<1>() + offset(rng),
                                         p.getComponent<2>() + offset(rng)));
            if (a != b)
                addTriangle(g, a, b, c);
        }
        int compared = 0, wrong = 0;
        // Every ninth triangle takes the walkable role, at most 45 of 400, which keeps the number
        // of pairs moderate.
        for (int w = 0; w < g.m_triangles.getSize(); w += 9)
        {
            ASSERT_TRUE(s.run(w).isSuccess());
            std::vector<char> kept(g.m_triangles.getSize(), 0);
            for (const zvGeometry::Triangle& t : s.nearby->m_triangles)
                kept[t.m_material] = 1;
            const zvGeometry::Triangle& wt = g.m_triangles[w];
            const D3 p[3] = {d3(g.m_vertices[wt.m_a]), d3(g.m_vertices[wt.m_b]), d3(g.m_vertices[wt.m_c])};
            // The squared length of the cross product is four times the squared area, so this
            // skips areas below 0.0005, whose normal is too unreliable for the reference. The step
            // itself has already run on them and had to succeed.
            if (dot(cross(p[1] - p[0], p[2] - p[0]), cross(p[1] - p[0], p[2] - p[0])) < 1e-6)
                continue;
            const zvAabb box = s.queryBox(w);
            for (int t = 0; t < g.m_triangles.getSize(); ++t)
            {
                if (t == w)
                    continue;
                const zvGeometry::Triangle& ct = g.m_triangles[t];
                const D3 q[3] = {d3(g.m_vertices[ct.m_a]), d3(g.m_vertices[ct.m_b]), d3(g.m_vertices[ct.m_c])};
                // Sharing is decided by vertex index, not position. A triangle that shares a
                // corner gets the non-strict test, so touching the prism there is not enough to
                // keep it.
                const bool shares = Utils::trianglesShareVertex(&ct.m_a, &wt.m_a);
                const Verdict prism = prismPlanes(p, {0, 0, 1}, 2.0, q, !shares);
                const Verdict inBox = boxTriangle(d3(box.m_min), d3(box.m_max), q);
                if (prism == TIE || inBox == TIE)
                    continue;
                ++compared;
                wrong += kept[t] != (prism == TOUCHING && inBox == TOUCHING);
            }
        }
        // Guards against a soup in which nearly all pairs were skipped and zero wrong answers
        // would mean little.
        EXPECT_GT(compared, 1000);
        EXPECT_EQ(0, wrong);
    }
}

TEST(zvaiNavMeshGenerationNearbyTest, WithWallClimbingTheSpaceStandsOutFromTheTriangle)
{
    Scene s;
    s.settings->m_wallClimbingSettings.m_enableWallClimbing = true;
    zvGeometry& g = s.geometry;
    // A wall in the plane y = 0 facing +y, so a climbing character occupies y in [0, 2].
    addTriangle(g, addVertex(g, v(0, 0, 0)), addVertex(g, v(0, 0, 2)), addVertex(g, v(2, 0, 0)));
    addTriangle(g, addVertex(g, v(0.2f, -1, 0.2f)), addVertex(g, v(0.8f, -1, 0.2f)),
                addVertex(g, v(0.2f, -1, 0.8f))); // 1: behind it
    addTriangle(g, addVertex(g, v(0.2f, 1, 0.2f)), addVertex(g, v(0.8f, 1, 0.2f)),
                addVertex(g, v(0.2f, 1, 0.8f))); // 2: in front of it
    addTriangle(g, addVertex(g, v(0.2f, 1, 3)), addVertex(g, v(0.8f, 1, 3)),
                addVertex(g, v(0.2f, 1, 3.5f))); // 3: in front, above its top edge
    zvBitField all(g.m_triangles.getSize(), 1);
    ASSERT_TRUE(Utils::buildDynamicTree(g, *s.settings, all, *s.tree).isSuccess());
    zvAabb query;
    Utils::getTriangleAabb(g, 0, query);
    // The box is widened by 2 on every side, to y in [-2, 2] and z in [-2, 4], so all three
    // candidates lie inside it. Triangles 1 and 3 can therefore be rejected only by the prism,
    // which must follow the wall's normal instead of up.
    query.m_min.sub(zvVector4f(2, 2, 2, 0));
    query.m_max.add(zvVector4f(2, 2, 2, 0));
    ASSERT_TRUE(
        Utils::getNearbyCuttingGeometry(query, g, 0, *s.settings, *s.tree, *s.nearby, *s.edges, s.timers).isSuccess());
    ASSERT_EQ(1, s.nearby->m_triangles.getSize());
    EXPECT_EQ(2, s.nearby->m_triangles[0].m_material);
    EXPECT_EQ(2, s.edges->getNumFaces());
}
