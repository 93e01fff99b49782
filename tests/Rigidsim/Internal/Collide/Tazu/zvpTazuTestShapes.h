/*
 * Supplies the geometry and the recorders that ray walks over Tazu codes are tested with. A
 * container builds a triangle shape in the caller's buffer for each key asked for, the triangle
 * answers rays in double precision, and filters and collectors log what reached them and in which
 * order. Buildable variants add the extents needed to compile a code from the container. The
 * pinned-report helper then builds such a code twice, runs a walk on each and compares a hash of
 * its reports with a stored figure.
 */
#pragma once

// Triangles and a container for the float walks: a plain ray/triangle test
// in double precision, and a container that records which children it built.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace zvTazuTest
{
    typedef std::array<double, 3> P3;

    /// Fraction along from -> to at which the segment meets triangle abc, or -1.
    inline double rayTriangle(const P3& from, const P3& to, const P3& a, const P3& b, const P3& c)
    {
        const P3 d = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
        const P3 e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const P3 e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // This is the Möller-Trumbore test: p is d x e2, and det is zero when the segment runs
        // parallel to the triangle or the triangle has no area. Example: from (0,10,10) to
        // (10,10,10) against wallX(5) gives u = v = 11/601, about 0.018, and t = 0.5.
        const P3 p = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        if (std::fabs(det) < 1e-12)
            return -1.0;
        const P3 s = {from[0] - a[0], from[1] - a[1], from[2] - a[2]};
        const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        // The sign of det is divided out, so both faces of the triangle are hit. Points exactly on
        // an edge count as inside.
        if (u < 0.0 || u > 1.0)
            return -1.0;
        const P3 q = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
        const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
        if (v < 0.0 || u + v > 1.0)
            return -1.0;
        const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        // t is a fraction of the segment, not a distance, so hits behind the start or past the end
        // are misses.
        return (t >= 0.0 && t <= 1.0) ? t : -1.0;
    }

    inline P3 toP3(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }

    struct Triangle
    {
        P3 a, b, c;
    };

    class TestTriangle : public zvpShape
    {
    public:
        explicit TestTriangle(const Triangle& t) : zvpShape(zvcdShapeType::TRIANGLE), m_tri(t) {}

        bool castRay(const zvpShapeRayCastInput& in, zvpShapeRayCastOutput& out) const override
        {
            const double t = rayTriangle(toP3(in.m_from), toP3(in.m_to), m_tri.a, m_tri.b, m_tri.c);
            // Only a strictly nearer hit replaces the one already in the output, so of two equal
            // fractions the first reported stays.
            if (t < 0.0 || !(t < out.m_hitFraction))
                return false;
            out.m_hitFraction = zvReal(t);
            // A fixed normal, not derived from the triangle; tests should not read a surface
            // direction from it.
            out.m_normal.set(0, 0, 1);
            out.setKey(ZV_INVALID_SHAPE_KEY);
            return true;
        }

        void castRayWithCollector(const zvpShapeRayCastInput& in, const zvpCdBody& body,
                                  zvpRayHitCollector& collector) const override
        {
            const double t = rayTriangle(toP3(in.m_from), toP3(in.m_to), m_tri.a, m_tri.b, m_tri.c);
            // The limit comes from the collector and is not lowered here. Whether later, farther
            // triangles still report depends on what addRayHit does with it.
            if (t < 0.0 || !(t < collector.m_earlyOutHitFraction))
                return;
            zvpShapeRayCastCollectorOutput o;
            o.m_hitFraction = zvReal(t);
            collector.addRayHit(body, o);
        }

        Triangle m_tri;
    };
    // getChildShape constructs the triangle in place inside this buffer, so a member added to the
    // class must still fit.
    static_assert(sizeof(TestTriangle) <= sizeof(zvpShapeBufferStorage));

    class TestContainer : public zvpShapeContainer
    {
    public:
        explicit TestContainer(const std::vector<Triangle>& t) : m_triangles(t) {}

        // Keys are indices into m_triangles: three triangles give 0, 1, 2 and then the invalid
        // key, and an empty container starts with the invalid key.
        zvpShapeKey getFirstKey() const override { return m_triangles.empty() ? ZV_INVALID_SHAPE_KEY : 0; }
        zvpShapeKey getNextKey(zvpShapeKey k) const override
        {
            return k + 1 < m_triangles.size() ? k + 1 : ZV_INVALID_SHAPE_KEY;
        }
        const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override
        {
            // Logged before the range check, so a key that has no triangle shows up in m_built
            // too.
            m_built.push_back(key);
            if (key >= m_triangles.size())
                return ZV_NULL;
            // The shape lives in the caller's buffer, so the returned pointer is good only until
            // that buffer is reused or goes away.
            TestTriangle* t = ::new (static_cast<void*>(&buffer)) TestTriangle(m_triangles[key]);
            if (m_childType >= 0)
                t->setType(zvcdShapeType::ShapeTypeEnum(m_childType));
            return t;
        }

        std::vector<Triangle> m_triangles;
        /// When set, the shape type the built children report.
        int m_childType = -1;
        mutable std::vector<zvpShapeKey> m_built;
    };

    /// A triangle covering the plane x = c for y, z in [0, 255].
    inline Triangle wallX(double c) { return {{c, -1, -1}, {c, 600, -1}, {c, -1, 600}}; }

    class RecordingFilter : public zvpRayShapeCollectionFilter
    {
    public:
        explicit RecordingFilter(zvpShapeKey rejected) : m_rejected(rejected) {}
        bool isCollisionEnabled(const zvpShapeRayCastInput&, const zvpShapeContainer&, zvpShapeKey key) const override
        {
            // Records refused keys as well, in the order asked, so a test can compare this list
            // with the children built.
            m_asked.push_back(key);
            return key != m_rejected;
        }
        zvpShapeKey m_rejected;
        mutable std::vector<zvpShapeKey> m_asked;
    };

    class AllHitsCollector : public zvpRayHitCollector
    {
    public:
        void addRayHit(const zvpCdBody& body, const zvpShapeRayCastCollectorOutput& hit) override
        {
            m_keys.push_back(body.getShapeKey());
            // Kept as a bare pointer without ownership; it stays usable only as long as the parent
            // body lives.
            m_parents.push_back(body.getParent());
            m_fractions.push_back(hit.m_hitFraction);
            // Lowering the limit makes TestTriangle drop anything not strictly nearer, so the
            // recorded fractions then fall from hit to hit. Left off, the limit stays where it was
            // and farther hits are recorded too.
            if (m_closest)
                m_earlyOutHitFraction = hit.m_hitFraction;
        }
        bool m_closest = false;
        std::vector<zvpShapeKey> m_keys;
        std::vector<const zvpCdBody*> m_parents;
        std::vector<zvReal> m_fractions;
    };

    class NoPoints : public zvpCdPointCollector
    {
    public:
        void addCdPoint(const zvpCdPoint&) override {}
    };
    /// A test triangle the builder can place: it reports its extent along any direction.
    class BuildableTriangle : public TestTriangle
    {
    public:
        using TestTriangle::TestTriangle;
        bool isConvex() const override { return true; }
        zvReal getMaximumProjection(const zvVector4f& d) const override
        {
            const P3 dir = toP3(d);
            double best = -1e300;
            for (const P3* v : {&m_tri.a, &m_tri.b, &m_tri.c})
            {
                // The farthest vertex along the direction bounds the whole triangle. For wallX(5),
                // direction (1,0,0) gives 5 and (-1,0,0) gives -5, so the extent on x is the
                // single value 5.
                best = std::max(best, dir[0] * (*v)[0] + dir[1] * (*v)[1] + dir[2] * (*v)[2]);
            }
            return zvReal(best);
        }
    };
    static_assert(sizeof(BuildableTriangle) <= sizeof(zvpShapeBufferStorage));

    /// A recording container of buildable triangles, for codes built over it.
    class BuildableContainer : public TestContainer
    {
    public:
        using TestContainer::TestContainer;
        // Unlike the base version this ignores m_childType; the children keep the triangle type
        // set by their constructor.
        const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override
        {
            m_built.push_back(key);
            if (key >= m_triangles.size())
                return ZV_NULL;
            return ::new (static_cast<void*>(&buffer)) BuildableTriangle(m_triangles[key]);
        }
    };

    /// 600 seeded triangles of up to 12 units across in a 100-unit cube.
    inline std::vector<Triangle> seededTriangles()
    {
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> u(0.0f, 100.0f), e(-6.0f, 6.0f);
        std::vector<Triangle> triangles(600);
        for (Triangle& t : triangles)
        {
            // Braced initialisers are evaluated left to right, so the draws have a fixed order:
            // three for the centre, then nine for the vertices. Adding or reordering a draw
            // changes the triangles that follow and any figure pinned on them.
            const P3 c = {u(rng), u(rng), u(rng)};
            t = {{c[0] + e(rng), c[1] + e(rng), c[2] + e(rng)},
                 {c[0] + e(rng), c[1] + e(rng), c[2] + e(rng)},
                 {c[0] + e(rng), c[1] + e(rng), c[2] + e(rng)}};
        }
        return triangles;
    }

    /// FNV-1a over 32-bit words: pins a walk's reports, in order, to the figures it has always given.
    struct WordHash
    {
        void add(zvUint32 w)
        {
            for (int i = 0; i < 4; ++i)
            {
                // Bytes go in lowest first by shifting, so the result does not depend on the
                // host's byte order. The product wraps at 64 bits, as the hash intends.
                m_h = (m_h ^ ((w >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
            }
        }
        void addFloat(zvReal f)
        {
            zvUint32 w;
            // Hashes the exact bits, so even a last-digit change in a float, or -0 in place of 0,
            // gives another figure.
            std::memcpy(&w, &f, sizeof(w));
            add(w);
        }
        zvUint64 m_h = 0xCBF29CE484222325ull;
    };

    /// Hashes what walk(code, hash) reports over the container's code built without and with chunk
    /// subdivision; each must give its expected figure, the one the walk has always given.
    template <class Walk>
    void expectPinnedReports(const BuildableContainer& container, const zvUint64 (&expected)[2], Walk walk)
    {
        for (int chunked = 0; chunked < 2; ++chunked)
        {
            zvpTazuCompilerInput input;
            input.m_enableChunkSubdivision = chunked != 0;
            zvpTazuCode* code = zvpTazuUtility::buildTazuCode(&container, input);
            // A failed assertion returns from this function only: the second build is skipped, but
            // the calling test carries on.
            ASSERT_TRUE(code != ZV_NULL);
            WordHash h;
            walk(code, h);
            // On a mismatch the message shows the computed hash in hexadecimal and which of the
            // two builds gave it.
            EXPECT_EQ(h.m_h, expected[chunked]) << std::hex << h.m_h << " chunked " << chunked;
            // The builder hands over a reference, which must be dropped here, after the walk has
            // finished with the code.
            code->removeReference();
        }
    }
}
