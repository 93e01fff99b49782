/*
 * Builds reproducible scenes of spheres and triangles and serves them as a shape container, along
 * with reference boxes and 13-direction extents. A fill function replaces the scene's children
 * with plain records, and getChildShape constructs a shape from a record in the caller's buffer
 * when asked. Keys are the record's index plus m_keyBase. childBox goes through the constructed
 * shape, whereas childDop works on the raw record, so the second does not depend on any shape
 * code.
 */
#pragma once

// Seeded scenes of spheres and triangles for the builder tests, with the
// child boxes and ray casts a brute-force reference needs.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <random>
#include <vector>

namespace zvTazuBuildTest
{
    /// The 13 split directions in table order, unit length.
    static const double kDopDirections[13][3] = {{1, 0, 0},
                                                 {0, 1, 0},
                                                 {0, 0, 1},
                                                 {0, 0.7071067811865476, 0.7071067811865476},
                                                 {0.7071067811865476, 0, 0.7071067811865476},
                                                 {0.7071067811865476, 0.7071067811865476, 0},
                                                 {0, 0.7071067811865476, -0.7071067811865476},
                                                 {0.7071067811865476, 0, -0.7071067811865476},
                                                 {0.7071067811865476, -0.7071067811865476, 0},
                                                 {0.5773502691896258, 0.5773502691896258, 0.5773502691896258},
                                                 {0.5773502691896258, 0.5773502691896258, -0.5773502691896258},
                                                 {0.5773502691896258, -0.5773502691896258, 0.5773502691896258},
                                                 {0.5773502691896258, -0.5773502691896258, -0.5773502691896258}};

    /// A sphere placed anywhere, convex, with one collision sphere.
    class Ball : public zvpShape
    {
    public:
        Ball(const zvVector4f& c, zvReal r) : zvpShape(zvcdShapeType::SPHERE), m_c(c), m_r(r) {}
        bool isConvex() const override { return true; }
        // Support value of the sphere: the centre's projection plus the radius. The radius is
        // added unscaled, so d has to be of unit length.
        zvReal getMaximumProjection(const zvVector4f& d) const override
        {
            return m_c.getComponent<0>() * d.getComponent<0>() + m_c.getComponent<1>() * d.getComponent<1>() +
                   m_c.getComponent<2>() * d.getComponent<2>() + m_r;
        }
        int getNumCollisionSpheres() const override { return 1; }
        // Fills the first element of the caller's buffer and returns that buffer, so the result
        // lives only as long as the buffer does.
        const zvSphere* getCollisionSpheres(zvSphere* buffer) const override
        {
            buffer[0].m_pos.set(m_c.getComponent<0>(), m_c.getComponent<1>(), m_c.getComponent<2>(), m_r);
            return buffer;
        }
        // Solves |f + t d| = r in doubles and keeps the nearer root. For a unit ball at the origin
        // and a ray from x = -3 to 3, a = 36, b = -18, c = 8 and disc = 36, so t = 12 / 36 =
        // 0.333, which is x = -1.
        bool castRay(const zvpShapeRayCastInput& in, zvpShapeRayCastOutput& out) const override
        {
            double f[3], d[3];
            for (int i = 0; i < 3; ++i)
            {
                f[i] = double(in.m_from.getComponent(i)) - m_c.getComponent(i);
                d[i] = double(in.m_to.getComponent(i)) - in.m_from.getComponent(i);
            }
            const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const double b = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
            const double c = f[0] * f[0] + f[1] * f[1] + f[2] * f[2] - double(m_r) * m_r;
            const double disc = b * b - a * c;
            // No hit for a ray of zero length, a line that passes the sphere, or a start inside it
            // (c < 0). Checking first also keeps the root and the division valid.
            if (a <= 0 || disc < 0 || c < 0)
                return false;
            const double t = (-b - std::sqrt(disc)) / a;
            // out.m_hitFraction is the limit on entry, and only a strictly nearer hit replaces it.
            // t is narrowed before comparing, so the value tested is the value stored.
            if (t < 0 || !(zvReal(t) < out.m_hitFraction))
                return false;
            out.m_hitFraction = zvReal(t);
            out.m_normal.set(0, 0, 1);
            out.setKey(ZV_INVALID_SHAPE_KEY);
            return true;
        }
        void castRayWithCollector(const zvpShapeRayCastInput& in, const zvpCdBody& body,
                                  zvpRayHitCollector& collector) const override
        {
            zvpShapeRayCastOutput o;
            // Starts from the collector's current limit, so a hit no nearer than that is not
            // reported.
            o.m_hitFraction = collector.m_earlyOutHitFraction;
            if (!castRay(in, o))
                return;
            zvpShapeRayCastCollectorOutput hit;
            hit.m_hitFraction = o.m_hitFraction;
            collector.addRayHit(body, hit);
        }
        zvVector4f m_c;
        zvReal m_r;
    };

    /// A concave stand-in: answers projections but is not convex.
    class Lump : public Ball
    {
    public:
        using Ball::Ball;
        bool isConvex() const override { return false; }
    };

    // Plain record of one child. A sphere uses p[0] as its centre together with r; a triangle uses
    // the three rows of p as vertices, and its r is not read when the shape is made. convex
    // matters only for spheres, where false selects Lump.
    struct Child
    {
        bool sphere;
        bool convex = true;
        zvReal p[3][3];
        zvReal r;
    };

    class Scene : public zvpShapeContainer
    {
    public:
        zvpShapeKey getFirstKey() const override { return m_children.empty() ? ZV_INVALID_SHAPE_KEY : m_keyBase; }
        zvpShapeKey getNextKey(zvpShapeKey k) const override
        {
            // With base 100 and three children, key 101 leads to 102, and 102 gives 3 < 3, which
            // ends the walk with the invalid key.
            return k + 1 - m_keyBase < m_children.size() ? k + 1 : ZV_INVALID_SHAPE_KEY;
        }
        // The shape is placed in buffer and not allocated, so the caller must not delete it, and a
        // second call with the same buffer overwrites it. Keys below the base or past the last
        // child give null.
        const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override
        {
            if (key < m_keyBase || key - m_keyBase >= m_children.size())
                return ZV_NULL;
            const Child& c = m_children[key - m_keyBase];
            if (c.sphere)
            {
                const zvVector4f centre(c.p[0][0], c.p[0][1], c.p[0][2]);
                if (!c.convex)
                    return ::new (static_cast<void*>(&buffer)) Lump(centre, c.r);
                return ::new (static_cast<void*>(&buffer)) Ball(centre, c.r);
            }
            zvpTriangleShape* t = ::new (static_cast<void*>(&buffer)) zvpTriangleShape(0.0f);
            for (int i = 0; i < 3; ++i)
                t->setVertex(i, zvVector4f(c.p[i][0], c.p[i][1], c.p[i][2]));
            return t;
        }

        /// The child's box as the builder sees it.
        void childBox(zvpShapeKey key, zvReal lo[3], zvReal hi[3]) const
        {
            zvpShapeBufferStorage buffer;
            const zvpShape* s = getChildShape(key, buffer);
            for (int a = 0; a < 3; ++a)
            {
                // The low side is the negated projection on the opposite axis. A ball at x = 5
                // with radius 2 projects to 7 on +x and to -3 on -x, so the box runs from 3 to 7.
                zvVector4f d(a == 0, a == 1, a == 2), n(-(a == 0), -(a == 1), -(a == 2));
                hi[a] = s->getMaximumProjection(d);
                lo[a] = -s->getMaximumProjection(n);
            }
        }

        /// The child's extents on the 13 split directions (unit length), min and max each.
        void childDop(zvpShapeKey key, double out[26]) const
        {
            // The key is not checked here, so it has to be one of the scene's own.
            const Child& c = m_children[key - m_keyBase];
            for (int d = 0; d < 13; ++d)
            {
                double lo = 1e300, hi = -1e300;
                for (int v = 0; v < (c.sphere ? 1 : 3); ++v)
                {
                    double p = 0;
                    for (int a = 0; a < 3; ++a)
                        p += kDopDirections[d][a] * c.p[v][a];
                    lo = std::min(lo, p - (c.sphere ? c.r : 0.0));
                    hi = std::max(hi, p + (c.sphere ? c.r : 0.0));
                }
                // Direction d fills slots 2d and 2d + 1: for a sphere at (0, 1, 1) with radius
                // 0.5, direction 3 puts 0.914 in out[6] and 1.914 in out[7].
                out[2 * d] = lo;
                out[2 * d + 1] = hi;
            }
        }

        std::vector<Child> m_children;
        /// Key of the first child; the others follow in order.
        zvUint32 m_keyBase = 0;
    };

    // Sets only the first row of p. The other two stay uninitialised, so code that reads a Child
    // has to look at sphere before using them.
    inline Child sphereAt(zvReal x, zvReal y, zvReal z, zvReal r)
    {
        Child c;
        c.sphere = true;
        c.p[0][0] = x;
        c.p[0][1] = y;
        c.p[0][2] = z;
        c.r = r;
        return c;
    }

    /// count children in a cube of side size at origin; spheres with probability sphereShare.
    inline void fill(Scene& s, int count, unsigned seed, double sphereShare = 0.3, zvReal size = 100.0f,
                     zvReal origin = 0.0f)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<zvReal> pos(origin, origin + size), small(-3.0f, 3.0f), rad(0.05f, 2.0f);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        s.m_children.clear();
        for (int i = 0; i < count; ++i)
        {
            Child c;
            // Position, radius and offsets are drawn for both kinds, so another sphereShare
            // changes which children are spheres but leaves their places alone.
            c.sphere = u(rng) < sphereShare;
            const zvReal x = pos(rng), y = pos(rng), z = pos(rng);
            c.r = rad(rng);
            for (int v = 0; v < 3; ++v)
            {
                // Vertex 0 stays at the drawn position and doubles as the sphere's centre. The
                // others move up to 3 units per axis, so triangles can stick out of the cube.
                c.p[v][0] = x + (v ? small(rng) : 0.0f);
                c.p[v][1] = y + (v ? small(rng) : 0.0f);
                c.p[v][2] = z + (v ? small(rng) : 0.0f);
            }
            s.m_children.push_back(c);
        }
    }

    /// Triangles of side x side unit quads on an integer lattice with heights
    /// in half units, so minima tie on every direction; every 7th triangle
    /// repeats its predecessor and every 11th is collapsed to a point or a line.
    inline void fillGrid(Scene& s, int side)
    {
        s.m_children.clear();
        const auto vertex = [](Child& c, int v, int x, int z)
        {
            c.p[v][0] = zvReal(x);
            // The height cycles through 0 to 2 in steps of 0.5: x = 2 and z = 1 give 17 % 5 = 2,
            // so 1.0.
            c.p[v][1] = zvReal(((x * 7 + z * 3) % 5) * 0.5);
            c.p[v][2] = zvReal(z);
        };
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                for (int half = 0; half < 2; ++half)
                {
                    Child c;
                    c.sphere = false;
                    c.r = 0.0f;
                    const int n = int(s.m_children.size());
                    // The first repeat is at n = 6, so back() always has a child to copy. The
                    // repeat also wins where both rules apply, as at n = 76.
                    if (n % 7 == 6)
                        c = s.m_children.back();
                    else if (n % 11 == 10)
                        for (int v = 0; v < 3; ++v)
                            vertex(c, v, x + (n % 2 ? v : 0), z);
                    else
                    {
                        // Both halves share the edge from (x + 1, z) to (x, z + 1); only vertex 0
                        // moves to the opposite corner.
                        vertex(c, 0, x + half, z + half);
                        vertex(c, 1, x + 1, z);
                        vertex(c, 2, x, z + 1);
                    }
                    s.m_children.push_back(c);
                }
    }

    /// The benchmark's rolling grid: side x side unit quads, two triangles
    /// each, heights 2 sin(0.1 x) cos(0.13 z), cut at numTriangles.
    inline void fillRollingGrid(Scene& s, int numTriangles)
    {
        s.m_children.clear();
        // Smallest side whose 2 * side * side triangles cover the request: for 5, the root of 2.5
        // rounds up to 2, giving 8 places of which 5 are filled. Zero gives an empty scene.
        const int side = int(std::ceil(std::sqrt(numTriangles / 2.0)));
        const auto vertex = [](Child& c, int v, int x, int z)
        {
            c.p[v][0] = zvReal(x);
            c.p[v][1] = zvReal(2.0 * std::sin(x * 0.1) * std::cos(z * 0.13));
            c.p[v][2] = zvReal(z);
        };
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side && int(s.m_children.size()) < numTriangles; ++x)
                for (int half = 0; half < 2 && int(s.m_children.size()) < numTriangles; ++half)
                {
                    Child c;
                    c.sphere = false;
                    c.r = 0.0f;
                    // (x, z), (x + 1, z), (x, z + 1), then (x + 1, z), (x + 1, z + 1), (x, z + 1).
                    vertex(c, 0, x + half, z);
                    vertex(c, 1, x + 1, z + half);
                    vertex(c, 2, x, z + 1);
                    s.m_children.push_back(c);
                }
    }
} // namespace zvTazuBuildTest
