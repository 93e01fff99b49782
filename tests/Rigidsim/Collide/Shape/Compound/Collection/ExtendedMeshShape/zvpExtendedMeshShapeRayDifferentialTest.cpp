/*
 * Casts random rays at a mesh of four triangle subparts and compares castRay with a double
 * precision search over the same triangles. makePart draws the vertices and indices, packs them
 * into byte buffers for the mesh, and also stores the transformed corners in double for the
 * search. A subpart record holds raw pointers into its Part, so the parts must outlive the mesh.
 * Rays whose answer could turn on rounding are left out, and the final counts make sure enough
 * rays remain.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>

#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    typedef zvpExtendedMeshShape Mesh;
    typedef std::array<double, 3> D3;

    D3 sub(const D3& a, const D3& b)
    {
        return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    }
    D3 cross(const D3& a, const D3& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
    double dot(const D3& a, const D3& b)
    {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }

    /// The subpart transform in double: t + rotate(q, s * v).
    D3 transform(const zvQsTransformf& x, const D3& v)
    {
        // Scale comes first, in the subpart's own axes, because a non-uniform scale gives another
        // result once the vector is turned.
        const D3 s = {v[0] * x.m_scale.getComponent<0>(), v[1] * x.m_scale.getComponent<1>(),
                      v[2] * x.m_scale.getComponent<2>()};
        const D3 q = {x.m_rotation.m_vec.getComponent<0>(), x.m_rotation.m_vec.getComponent<1>(),
                      x.m_rotation.m_vec.getComponent<2>()};
        const double w = x.m_rotation.m_vec.getComponent<3>();
        const D3 c = cross(q, s);
        const double qs = dot(q, s);
        D3 r;
        // Needs a unit quaternion. With no rotation, q is 0 and w is 1, so the sum is 2 * 0.5 * s,
        // which is s itself.
        for (int i = 0; i < 3; ++i)
            r[i] = 2.0 * (qs * q[i] + (w * w - 0.5) * s[i] + w * c[i]) + x.m_translation.getComponent(i);
        return r;
    }

    struct BruteHit
    {
        // Fraction of the way from the ray's start to its end.
        double t;
        double margin; // smallest barycentric weight
        // Stays ZV_INVALID_SHAPE_KEY while no triangle has been hit.
        zvpShapeKey key;
    };

    /// Owns the buffers of one seeded subpart.
    struct Part
    {
        // The record points into these two vectors, so they must not be resized once makePart has
        // filled them.
        std::vector<unsigned char> vertexBytes, indexBytes;
        Mesh::TrianglesSubpart record;
        std::vector<std::array<D3, 3>> triangles; // corners in mesh space, double
    };

    void makePart(std::mt19937& rng, int type, bool strip, bool transformed, Part& out)
    {
        std::uniform_real_distribution<float> u(-5.0f, 5.0f);
        const int numVertices = 40;
        // A strip yields one triangle per vertex after the first two: 40 vertices give 38.
        const int numTriangles = strip ? numVertices - 2 : 30;
        // The 16-byte stride leaves four unused bytes after each position, so a reader that
        // assumes packed floats would fail on the 32-bit layout.
        const int vertexStride = type == Mesh::INDICES_INT32 ? 16 : 12;
        const int indexSize = type == Mesh::INDICES_INT8 ? 1 : type == Mesh::INDICES_INT16 ? 2 : 4;
        // A strip advances by one index per triangle, a list by three. Byte-sized lists get one
        // byte of padding, which makes their stride 4.
        const int indexStride = strip ? indexSize : 3 * indexSize + (type == Mesh::INDICES_INT8 ? 1 : 0);
        out.vertexBytes.assign(size_t(numVertices) * vertexStride, 0);
        std::vector<D3> verts;
        for (int i = 0; i < numVertices; ++i)
        {
            const float f[3] = {u(rng), u(rng), u(rng)};
            std::memcpy(&out.vertexBytes[size_t(i) * vertexStride], f, sizeof(f));
            verts.push_back({f[0], f[1], f[2]});
        }
        std::vector<zvUint32> idx;
        if (strip)
        {
            for (int i = 0; i < numVertices; ++i)
                idx.push_back(zvUint32(i));
        }
        else
        {
            std::uniform_int_distribution<int> pick(0, numVertices - 1);
            for (int t = 0; t < numTriangles; ++t)
            {
                int a = pick(rng), b = pick(rng), c = pick(rng);
                while (b == a)
                    b = pick(rng);
                while (c == a || c == b)
                    c = pick(rng);
                idx.push_back(zvUint32(a));
                idx.push_back(zvUint32(b));
                idx.push_back(zvUint32(c));
            }
        }
        const size_t indexBytes = strip ? idx.size() * indexSize : size_t(numTriangles) * indexStride;
        // The four extra bytes keep a 32-bit read that starts at the last index inside the buffer.
        out.indexBytes.assign(indexBytes + 4, 0);
        for (size_t i = 0; i < idx.size(); ++i)
        {
            // In a byte-sized list, index 4 is the second corner of triangle 1 and lands at 1 * 4
            // + 1 = 5.
            const size_t at = strip ? i * indexSize : (i / 3) * indexStride + (i % 3) * indexSize;
            // Copies the first bytes of a 32-bit value, which are the low ones on a little-endian
            // host. Indices stay below 40, so one byte can hold them.
            std::memcpy(&out.indexBytes[at], &idx[i], size_t(indexSize));
        }

        Mesh::TrianglesSubpart& p = out.record;
        p.m_vertexBase = reinterpret_cast<const zvFloat32*>(out.vertexBytes.data());
        p.m_vertexStriding = zvUint16(vertexStride);
        p.m_numVertices = numVertices;
        p.m_indexBase = out.indexBytes.data();
        p.m_indexStriding = zvUint16(indexStride);
        p.m_stridingType = zvInt8(type);
        p.m_numTriangleShapes = numTriangles;
        p.m_flipAlternateTriangles = strip ? 1 : 0;
        if (transformed)
        {
            zvQsTransformf x;
            x.m_translation.set(u(rng), u(rng), u(rng), 0);
            // The added 6 keeps z at 1 or more, so the axis can't have zero length when it is
            // normalized.
            zvVector4f axis(u(rng), u(rng), u(rng) + 6.0f);
            axis.normalize<3>();
            x.m_rotation.setAxisAngle(axis, 0.7f);
            x.m_scale.set(1.5f, 0.75f, 1.25f, 0);
            p.setTransform(x);
        }
        for (int t = 0; t < numTriangles; ++t)
        {
            // Odd strip triangles swap their last two corners to keep the winding: triangle 1
            // reads corners 1, 3, 2. This has to match m_flipAlternateTriangles.
            const int flip = strip ? (t & 1) : 0;
            const size_t base = strip ? size_t(t) : size_t(3 * t);
            const zvUint32 i0 = idx[base], i1 = idx[base + 1 + flip], i2 = idx[base + 2 - flip];
            out.triangles.push_back({transform(p.m_transform, verts[i0]), transform(p.m_transform, verts[i1]),
                                     transform(p.m_transform, verts[i2])});
        }
    }

    // True means the segment crosses the triangle's plane strictly between its ends, not that it
    // hits the triangle: a negative margin marks a crossing outside it.
    bool rayTriangle(const D3& from, const D3& to, const std::array<D3, 3>& tri, double& t, double& margin)
    {
        const D3 d = sub(to, from);
        const D3 n = cross(sub(tri[1], tri[0]), sub(tri[2], tri[0]));
        const double g = dot(d, n);
        // Rejects rays parallel to the plane and also zero-area triangles, whose normal is 0, so
        // neither division below can be by zero.
        if (std::fabs(g) < 1e-12)
            return false;
        // From z = 2 to z = -2 with the plane at z = 1 and normal +z, g is -4 and the distance is
        // 1, so t = 0.25.
        t = -dot(sub(from, tri[0]), n) / g;
        if (!(t > 0.0 && t < 1.0))
            return false;
        const D3 p = {from[0] + d[0] * t, from[1] + d[1] * t, from[2] + d[2] * t};
        const double n2 = dot(n, n);
        // Signed area opposite a corner over the whole area gives that corner's weight; the third
        // weight is what remains of 1.
        const double wa = dot(cross(sub(tri[1], p), sub(tri[2], p)), n) / n2;
        const double wb = dot(cross(sub(tri[2], p), sub(tri[0], p)), n) / n2;
        margin = std::min(wa, std::min(wb, 1.0 - wa - wb));
        return true;
    }
} // namespace

TEST(zvpExtendedMeshShapeRayDifferential, MatchesBruteForceOverTriangles)
{
    std::mt19937 rng(20261219);
    struct Layout
    {
        int type;
        bool strip, transformed;
    };
    const Layout layouts[] = {{Mesh::INDICES_INT8, false, false},
                              {Mesh::INDICES_INT16, true, true},
                              {Mesh::INDICES_INT32, false, true},
                              {Mesh::INDICES_INT16, false, false}};
    std::vector<Part> parts(ZV_COUNT_OF(layouts));
    Mesh mesh(0.0f, 12);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        makePart(rng, layouts[i].type, layouts[i].strip, layouts[i].transformed, parts[i]);
        mesh.addTrianglesSubpart(parts[i].record);
    }
    ASSERT_EQ(mesh.getNumTrianglesSubparts(), int(parts.size()));

    std::uniform_real_distribution<float> u(-8.0f, 8.0f);
    int compared = 0, hits = 0;
    for (int r = 0; r < 400; ++r)
    {
        const zvVector4f from(u(rng), u(rng), u(rng)), to(u(rng), u(rng), u(rng));
        const D3 f = {from.getComponent<0>(), from.getComponent<1>(), from.getComponent<2>()};
        const D3 e = {to.getComponent<0>(), to.getComponent<1>(), to.getComponent<2>()};

        bool ambiguous = false;
        // Accepted fractions lie below 1, so a start of 2 loses to the first real hit and is too
        // far off to look like a tie.
        BruteHit best = {2.0, 0.0, ZV_INVALID_SHAPE_KEY};
        for (size_t s = 0; s < parts.size(); ++s)
        {
            for (size_t t = 0; t < parts[s].triangles.size(); ++t)
            {
                double ft, margin;
                if (!rayTriangle(f, e, parts[s].triangles[t], ft, margin))
                    continue;
                // So close to an edge, float and double may disagree on hit or miss. The ray is
                // dropped even if this triangle is not the nearest.
                if (std::fabs(margin) < 1e-3)
                    ambiguous = true;
                if (margin >= 0.0 && ft < best.t)
                {
                    // Two hits this close could come out in either order in float, so the expected
                    // key would be uncertain.
                    if (best.t - ft < 1e-4)
                        ambiguous = true;
                    // The subpart number in the key is the position in parts, which holds because
                    // the subparts were added in that order.
                    best = {ft, margin, mesh.composeKey(Mesh::SUBPART_TRIANGLES, int(s), int(t))};
                }
                else if (margin >= 0.0 && ft - best.t < 1e-4)
                    ambiguous = true;
            }
        }
        if (ambiguous)
            continue;
        ++compared;
        zvpShapeRayCastOutput out;
        const bool hit = mesh.castRay(zvShapeTest::ray(from, to), out);
        ASSERT_EQ(hit, best.key != ZV_INVALID_SHAPE_KEY) << "ray " << r;
        if (!hit)
            continue;
        ++hits;
        EXPECT_EQ(out.m_shapeKeys[0], best.key) << "ray " << r;
        EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY) << "ray " << r;
        EXPECT_NEAR(out.m_hitFraction, best.t, 1e-5) << "ray " << r;
    }
    // Keeps the test from passing on nothing: fewer than 100 of the 400 rays may be dropped, and
    // more than 100 must hit.
    EXPECT_GT(compared, 300);
    EXPECT_GT(hits, 100);
}
