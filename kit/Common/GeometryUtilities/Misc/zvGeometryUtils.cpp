#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

#include <cfloat>
#include <cmath>

namespace
{
    struct V3
    {
        float x, y, z;
    };

    V3 v3(const zvVector4f& v)
    {
        return {v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()};
    }
    zvVector4f vec(const V3& a)
    {
        return zvVector4f(a.x, a.y, a.z, 0.0f);
    }
    V3 add(V3 a, V3 b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    V3 sub(V3 a, V3 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    V3 mul(V3 a, float s)
    {
        return {a.x * s, a.y * s, a.z * s};
    }
    V3 cross(V3 a, V3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    float length(V3 a)
    {
        return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    }
    V3 normalized(V3 a)
    {
        const float l = length(a);
        return l > 0.0f ? mul(a, 1.0f / l) : V3{0.0f, 0.0f, 0.0f};
    }

    /// Columns x, y, z of a local frame whose z axis is dir (unit); identity when dir is
    /// (nearly) the world z axis or zero. A downward axis is turned half about x when asked.
    void localFrame(V3 z, bool valid, bool flipDown, V3 frame[3])
    {
        frame[0] = {1, 0, 0};
        frame[1] = {0, 1, 0};
        frame[2] = {0, 0, 1};
        if (!valid)
            return;
        if (std::fabs(z.z) < 0.99999f)
        {
            const V3 y = normalized(cross(z, V3{0, 0, 1}));
            frame[0] = cross(y, z);
            frame[1] = y;
            frame[2] = z;
        }
        else if (flipDown && z.z <= -0.99999f)
        {
            frame[1] = {0, -1, 0};
            frame[2] = {0, 0, -1};
        }
    }

    /// Poles, rings and the fans and bands between them, as both capsules lay them out.
    class RingBuilder
    {
    public:
        RingBuilder(int numSides, const V3 frame[3], V3 centre, const zvTransformf& t)
            : m_sides(numSides), m_frame(frame), m_centre(centre), m_transform(t)
        {
        }
        void point(V3 local)
        {
            const V3 p =
                add(add(add(mul(m_frame[0], local.x), mul(m_frame[1], local.y)), mul(m_frame[2], local.z)), m_centre);
            zvVector4f w;
            w.setTransformedPos(m_transform, vec(p));
            m_vertices.pushBack(w);
        }
        /// Ring of radius r at height h; the ring's direction turns about local z.
        void ring(float r, float h)
        {
            const float step = 6.2831855f / float(m_sides);
            for (int j = 0; j < m_sides; ++j)
                point({r * std::cos(float(j) * step), r * std::sin(float(j) * step), h});
        }
        void finish(zvGeometry& geom, int numRings)
        {
            const int s = m_sides;
            const int last = m_vertices.getSize() - 1;
            zvArray<zvGeometry::Triangle> tris;
            zvGeometry::Triangle t;
            for (int j = 0; j < s; ++j)
            {
                t.set(0, j + 1, (j + 1) % s + 1);
                tris.pushBack(t);
            }
            for (int q = 0; q + 1 < numRings; ++q)
                for (int j = 0; j < s; ++j)
                {
                    const int a = 1 + q * s + j;
                    const int b = 1 + q * s + (j + 1) % s;
                    t.set(a, a + s, b + s);
                    tris.pushBack(t);
                    t.set(b, a, b + s);
                    tris.pushBack(t);
                }
            if (numRings > 0)
                for (int j = 0; j < s; ++j)
                {
                    const int ringStart = 1 + (numRings - 1) * s;
                    t.set(ringStart + (j + 1) % s, ringStart + j, last);
                    tris.pushBack(t);
                }
            geom.m_vertices.swap(m_vertices);
            geom.m_triangles.swap(tris);
            m_vertices.clearAndDeallocate();
            tris.clearAndDeallocate();
        }

        zvArray<zvVector4f> m_vertices;

    private:
        int m_sides;
        const V3* m_frame;
        V3 m_centre;
        const zvTransformf& m_transform;
    };
} // namespace

void zvGeometryUtils::createPlaneGeometry(const zvVector4f& normal, const zvVector4f& inPlaneDirection,
                                          const zvVector4f& centre, const zvVector4f& extents, zvGeometry& geom)
{
    const V3 n = v3(normal), d = v3(inPlaneDirection), c = v3(centre), e = v3(extents);
    const V3 nd = cross(n, d);
    const V3 p = {nd.x * e.x, nd.y * e.y, nd.z * e.z};
    const V3 q = {d.x * e.x, d.y * e.y, d.z * e.z};
    geom.m_vertices.setSize(5);
    geom.m_vertices[0] = vec(add(add(c, p), q));
    geom.m_vertices[1] = vec(sub(add(c, p), q));
    geom.m_vertices[2] = vec(add(sub(c, p), q));
    geom.m_vertices[3] = vec(sub(sub(c, p), q));
    geom.m_vertices[4] = vec(c);
    geom.m_triangles.setSize(4);
    geom.m_triangles[0].set(2, 4, 3);
    geom.m_triangles[1].set(0, 4, 2);
    geom.m_triangles[2].set(1, 4, 0);
    geom.m_triangles[3].set(3, 4, 1);
}

int zvGeometryUtils::createCylinderGeometry(const zvVector4f& end, const zvVector4f& start, zvReal radius, int numSides,
                                            int numHeightSegments, zvGeometry& geom)
{
    const int s = numSides, h = numHeightSegments;
    if (s < 1 || h < 1)
        return 0;
    const V3 a = v3(end), b = v3(start);
    const V3 t = mul(sub(a, b), 1.0f / float(h));
    const V3 axis = normalized(t);
    V3 seed = {1, 0, 0};
    if (std::fabs(axis.x) > 0.5f)
        seed = {0, 1, 0};
    else if (std::fabs(axis.y) > 0.5f)
        seed = {0, 0, 1};
    zvVector4f radial = vec(mul(normalized(cross(axis, seed)), radius));
    zvQuaternionf step;
    step.setAxisAngle(vec(axis), 6.2831855f / float(s));

    const int first = geom.m_vertices.getSize();
    geom.m_vertices.pushBack(vec(b));
    geom.m_vertices.pushBack(vec(a));
    for (int k = 0; k < s; ++k)
    {
        const V3 r = v3(radial);
        for (int i = 0; i <= h; ++i)
            geom.m_vertices.pushBack(vec(add(add(b, r), mul(t, float(i)))));
        zvVector4f next;
        next.setRotatedDirQuaternion(step, radial);
        radial = next;
    }
    auto base = [&](int k) { return first + 2 + (k % s) * (h + 1); };
    zvGeometry::Triangle tri;
    for (int k = 0; k < s; ++k)
        for (int i = 0; i < h; ++i)
        {
            tri.set(base(k) + i, base(k + 1) + i, base(k) + i + 1);
            geom.m_triangles.pushBack(tri);
            tri.set(base(k) + i + 1, base(k + 1) + i, base(k + 1) + i + 1);
            geom.m_triangles.pushBack(tri);
        }
    for (int k = 0; k < s; ++k)
    {
        tri.set(first, base(k + 1), base(k));
        geom.m_triangles.pushBack(tri);
    }
    for (int k = 0; k < s; ++k)
    {
        tri.set(first + 1, base(k) + h, base(k + 1) + h);
        geom.m_triangles.pushBack(tri);
    }
    return s * (h + 1) + 2;
}

void zvGeometryUtils::createCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal radius,
                                            int numHeightSegments, int numSides, const zvTransformf& transform,
                                            zvGeometry& geom)
{
    const int s = numSides, m = numHeightSegments;
    if (s < 1 || m < 1)
        return;
    const V3 a = v3(start), b = v3(end);
    const float len = length(sub(b, a));
    V3 frame[3];
    localFrame(len > 0.0f ? mul(sub(b, a), 1.0f / len) : V3{0, 0, 1}, len > 0.0f, false, frame);
    const int k = s / 2;
    const float dTheta = k > 0 ? 1.5707964f / float(k) : 0.0f;
    RingBuilder rb(s, frame, mul(add(a, b), 0.5f), transform);
    rb.m_vertices.reserve(s * (m + 2 * k - 1) + 2);
    const float half = len * 0.5f;
    rb.point({0, 0, half + radius});
    for (int n = k - 1; n >= 0; --n)
        rb.ring(radius * std::cos(float(n) * dTheta), radius * std::sin(float(n) * dTheta) + half);
    for (int n = m - 1; n >= 1; --n)
        rb.ring(radius, (float(n) / float(m)) * len - half);
    for (int n = 0; n < k; ++n)
        rb.ring(radius * std::cos(float(n) * dTheta), -radius * std::sin(float(n) * dTheta) - half);
    rb.point({0, 0, -half - radius});
    rb.finish(geom, 2 * k + m - 1);
}

void zvGeometryUtils::createTaperedCapsuleGeometry(const zvVector4f& start, const zvVector4f& end, zvReal startRadius,
                                                   zvReal endRadius, int numHeightSegments, int numSides,
                                                   const zvTransformf& transform, zvGeometry& geom)
{
    const int s = numSides, m = numHeightSegments;
    if (s < 1 || m < 1)
        return;
    const bool startIsFar = startRadius > endRadius;
    const V3 farEnd = v3(startIsFar ? start : end), nearEnd = v3(startIsFar ? end : start);
    const float rb = startIsFar ? startRadius : endRadius, ra = startIsFar ? endRadius : startRadius;
    const float dist = length(sub(farEnd, nearEnd));
    const float l = dist + FLT_EPSILON;
    const V3 z = dist > 0.0f ? mul(sub(farEnd, nearEnd), 1.0f / dist) : V3{0, 0, 1};
    V3 frame[3];
    localFrame(z, l > 2.0f * FLT_EPSILON, true, frame);
    float sinA = (rb - ra) / l;
    sinA = sinA < -1.0f ? -1.0f : (sinA > 1.0f ? 1.0f : sinA);
    const float alpha = std::asin(sinA);
    const float cosA = std::sqrt(1.0f - sinA * sinA);
    const int k = s / 2;
    RingBuilder builder(s, frame, mul(add(farEnd, nearEnd), 0.5f), transform);
    builder.m_vertices.reserve(s * (m + 2 * k - 1) + 2);
    const float half = l * 0.5f;
    builder.point({0, 0, half + rb});
    for (int n = k - 1; n >= 0; --n)
    {
        const float u = float(n) / float(k);
        const float theta = (1.0f - u) * -alpha + u * 1.5707964f;
        builder.ring(rb * std::cos(theta), rb * std::sin(theta) + half);
    }
    for (int n = m - 1; n >= 1; --n)
    {
        const float u = float(n) / float(m);
        builder.ring((1.0f - u) * ra * cosA + u * rb * cosA, (1.0f - u) * (-ra * sinA) + u * (l - rb * sinA) - half);
    }
    for (int n = 0; n < k; ++n)
    {
        const float u = float(n) / float(k);
        const float theta = (1.0f - u) * alpha + u * 1.5707964f;
        builder.ring(ra * std::cos(theta), -ra * std::sin(theta) - half);
    }
    builder.point({0, 0, -half - ra});
    builder.finish(geom, 2 * k + m - 1);
}
