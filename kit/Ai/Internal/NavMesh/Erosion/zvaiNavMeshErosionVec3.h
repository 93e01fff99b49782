#pragma once

// Three-lane helpers the erosion's silhouette builders share: the band and fan
// arithmetic works on x, y and z alone, and the window masks compare exact
// signs, so everything stays in single precision.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace zvaiErosionVec3
{
    const zvReal kPi = 3.1415927f;
    const zvReal kHalfPi = 1.5707964f;
    const zvReal kQuarterPi = 0.7853982f;
    const zvReal kEps = 1.1920929e-7f;
    /// The index part of a packed face or edge key.
    const zvUint32 kIndexMask = 0x3FFFFF;

    struct V3
    {
        zvReal x, y, z;
    };
    inline V3 v3(const zvVector4f& v)
    {
        return {v.getComponent(0), v.getComponent(1), v.getComponent(2)};
    }
    inline zvVector4f v4(const V3& v)
    {
        return zvVector4f(v.x, v.y, v.z, 0.0f);
    }
    inline V3 operator+(const V3& a, const V3& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    inline V3 operator-(const V3& a, const V3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    inline V3 operator*(zvReal s, const V3& a)
    {
        return {s * a.x, s * a.y, s * a.z};
    }
    inline zvReal dot(const V3& a, const V3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    inline V3 cross(const V3& a, const V3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    inline bool exactlyEqual(const V3& a, const V3& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    inline bool isZero(const V3& a)
    {
        return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f;
    }
    inline V3 normalized(const V3& a)
    {
        const zvReal len2 = dot(a, a);
        if (!(len2 > 0.0f))
        {
            return {0.0f, 0.0f, 0.0f};
        }
        return (1.0f / std::sqrt(len2)) * a;
    }
    inline zvReal length(const V3& a)
    {
        return std::sqrt(dot(a, a));
    }

    /// The rotation columns of m applied to a direction.
    inline V3 rotate(const zvMatrix4f& m, const V3& d)
    {
        return d.x * v3(m.m_col0) + d.y * v3(m.m_col1) + d.z * v3(m.m_col2);
    }
    /// The full affine product m p for a point.
    inline V3 transformPoint(const zvMatrix4f& m, const V3& p)
    {
        return rotate(m, p) + v3(m.m_col3);
    }

    inline bool isCrossable(const zvaiNavMesh::Edge& edge)
    {
        return edge.hasOpposite() && !edge.isBlocked();
    }

    /// Calls f(edgeIndex) on the face's user edges, then its own edges.
    template <typename F> void forEachFaceEdge(const zvaiNavMesh& mesh, int face, F&& f)
    {
        const zvaiNavMesh::Face& fc = mesh.getFace(face);
        for (int e = fc.m_startUserEdgeIndex; fc.m_numUserEdges > 0 && e < fc.endUserEdgeIndex(); e++)
        {
            f(e);
        }
        for (int e = fc.m_startEdgeIndex; e < fc.endEdgeIndex(); e++)
        {
            f(e);
        }
    }

    /// The segment a b clipped to the disc of radius R around c, as vectors from c (cw at the end nearer a);
    /// dist2Out is the squared distance of c from the segment. False when the segment misses the circle's
    /// line or has no length.
    inline bool clipToDisc(const V3& a, const V3& b, const V3& c, zvReal R, V3& cwOut, V3& ccwOut, zvReal& dist2Out)
    {
        const V3 ab = b - a;
        const V3 ac = a - c;
        const zvReal qa = dot(ab, ab);
        if (!(qa > 0.0f))
        {
            return false;
        }
        zvReal t = -dot(ac, ab) / qa;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const V3 closest = ac + t * ab;
        dist2Out = dot(closest, closest);
        const zvReal qb = 2.0f * dot(ac, ab);
        const zvReal qc = dot(ac, ac) - R * R;
        const zvReal disc = qb * qb - 4.0f * qa * qc;
        if (disc < 0.0f)
        {
            return false;
        }
        // The root of the larger magnitude first, the other from the product of the roots.
        const zvReal q = -0.5f * (qb + (qb < 0.0f ? -std::sqrt(disc) : std::sqrt(disc)));
        zvReal t0 = q / qa;
        zvReal t1 = q != 0.0f ? qc / q : t0;
        if (t0 > t1)
        {
            const zvReal tmp = t0;
            t0 = t1;
            t1 = tmp;
        }
        t0 = t0 < 0.0f ? 0.0f : (t0 > 1.0f ? 1.0f : t0);
        t1 = t1 < 0.0f ? 0.0f : (t1 > 1.0f ? 1.0f : t1);
        cwOut = ac + t0 * ab;
        ccwOut = ac + t1 * ab;
        return true;
    }

    /// A band's coordinates: u is 0 at the left start and 1 at the right start, v 0 on the edge's line and 1 at
    /// r along the extrusion direction. A band over a zero-length edge is reported and degenerate.
    struct BandCoordinates
    {
        BandCoordinates(const zvVector4f& left, const zvVector4f& right, const zvVector4f& dir, zvReal r)
            : m_left(v3(left)), m_seg(v3(right) - v3(left)), m_dir(v3(dir)), m_invR(1.0f / r)
        {
            m_degenerate = exactlyEqual(v3(left), v3(right));
            ZV_ASSERT(0x0E6B4F24, !m_degenerate, "!leftStart.allExactlyEqual<3>(rightStart)");
            m_invLen2 = m_degenerate ? 0.0f : 1.0f / dot(m_seg, m_seg);
        }
        zvReal u(const V3& p) const { return dot(p - m_left, m_seg) * m_invLen2; }
        zvReal v(const V3& p) const { return dot(p - m_left, m_dir) * m_invR; }

        V3 m_left;
        V3 m_seg;
        V3 m_dir;
        zvReal m_invR;
        zvReal m_invLen2;
        bool m_degenerate;
    };

    /// Clips an edge, parameterised from t (0) to s (1) by its band coordinates at both ends, to
    /// uMin <= u <= uMax, 0 <= v <= 1; false when nothing is left, else the entry and exit parameters.
    inline bool clipToBand(zvReal us, zvReal ut, zvReal vs, zvReal vt, zvReal uMin, zvReal uMax, zvReal& entryOut,
                           zvReal& exitOut)
    {
        const zvReal inside[4] = {ut - uMin, uMax - ut, vt, 1.0f - vt};
        const zvReal change[4] = {us - ut, ut - us, vs - vt, vt - vs};
        zvReal entry = 0.0f, exit = 1.0f;
        for (int k = 0; k < 4; k++)
        {
            if (std::fabs(change[k]) <= kEps)
            {
                if (inside[k] <= 0.0f)
                {
                    return false;
                }
                continue;
            }
            const zvReal p = -inside[k] / change[k];
            if (change[k] > 0.0f)
            {
                entry = p > entry ? p : entry;
            }
            else
            {
                exit = p < exit ? p : exit;
            }
        }
        entryOut = entry;
        exitOut = exit;
        return entry < exit;
    }
} // namespace zvaiErosionVec3
