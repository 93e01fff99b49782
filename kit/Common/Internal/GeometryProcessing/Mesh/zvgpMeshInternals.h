#pragma once

// Services of the processing mesh's sources: lengths and quotients from the
// hardware estimates refined by one Newton step, the boundary rings of hole
// filling and the jobs of concave-edge sampling.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>

#include <immintrin.h>

namespace zvgpMeshInternals
{
    /// 1 / sqrt(s) for s > 0.
    ZV_FORCE_INLINE zvReal reciprocalSqrt(zvReal s)
    {
        const zvReal r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
        return r * 0.5f * (3.0f - r * s * r);
    }

    /// Length from a squared length: 0 when not positive.
    ZV_FORCE_INLINE zvReal lengthFromSquared(zvReal s)
    {
        return s > 0.0f ? s * reciprocalSqrt(s) : 0.0f;
    }

    /// 1 / x from the estimate and one Newton step.
    ZV_FORCE_INLINE zvReal reciprocal(zvReal x)
    {
        const zvReal r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        return r * (2.0f - x * r);
    }

    /// The single-precision machine epsilon the mesh's tolerances are made of.
    constexpr zvReal EPSILON = 1.1920929e-7f;

    /// (b - a) x (c - a).
    ZV_FORCE_INLINE zvVector4f crossOf(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        zvVector4f ab, ac, n;
        ab.setSub(b, a);
        ac.setSub(c, a);
        n.setCross(ab, ac);
        return n;
    }

    /// Twice the area of a, b, c.
    ZV_FORCE_INLINE zvReal crossLength(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        return lengthFromSquared(crossOf(a, b, c).lengthSquared<3>().getReal());
    }

    /// det(a - o, b - o, c - o): six times the signed volume of the tetrahedron.
    ZV_FORCE_INLINE zvReal determinant(const zvVector4f& o, const zvVector4f& a, const zvVector4f& b,
                                       const zvVector4f& c)
    {
        zvVector4f x;
        x.setSub(a, o);
        return x.dot<3>(crossOf(o, b, c)).getReal();
    }

    /// Normalises x, y, z; false (v unchanged) for a zero or non-finite length.
    ZV_FORCE_INLINE bool normalize3(zvVector4f& v)
    {
        const zvReal l2 = v.lengthSquared<3>().getReal();
        if (!(l2 > 0.0f))
        {
            return false;
        }
        v.mul(zvSimdReal(reciprocalSqrt(l2)));
        return true;
    }

    /// Copies what a vertex carries, m_source through m_tag.
    ZV_FORCE_INLINE void copyVertexAttributes(zvgpMesh::Vertex& to, const zvgpMesh::Vertex& from)
    {
        to.m_source = from.m_source;
        to.m_position = from.m_position;
        to.m_normal = from.m_normal;
        to.m_data = from.m_data;
        to.m_counter = from.m_counter;
        to.m_tag = from.m_tag;
    }

    /// Copies what a triangle carries besides its vertices and links, m_plane through m_leaf.
    ZV_FORCE_INLINE void copyTriangleAttributes(zvgpMesh::Triangle& to, const zvgpMesh::Triangle& from)
    {
        to.m_plane = from.m_plane;
        to.m_partId = from.m_partId;
        to.m_planeIndex = from.m_planeIndex;
        to.m_material = from.m_material;
        to.m_userData = from.m_userData;
        to.m_leaf = from.m_leaf;
    }

    /// Calls step(triangle, corner) for every half-edge leaving the start of e: turning through
    /// the arriving edges back to e, or, when a naked edge stops that, on from the other side
    /// of e until a naked edge.
    template <typename STEP> void walkFan(const zvgpMesh::Edge& e, STEP&& step)
    {
        zvgpMesh::Edge cur = e;
        for (;;)
        {
            step(cur.m_triangle, cur.m_index);
            const zvgpMesh::Edge arriving = cur.prev();
            if (arriving.isNaked())
            {
                break;
            }
            cur = arriving.link();
            if (cur == e)
            {
                return;
            }
        }
        for (zvgpMesh::Edge twin = e.isNaked() ? zvgpMesh::Edge() : e.link(); twin.isValid();)
        {
            const zvgpMesh::Edge leaving = twin.next();
            step(leaving.m_triangle, leaving.m_index);
            twin = leaving.isNaked() ? zvgpMesh::Edge() : leaving.link();
        }
    }

    /// The closed loop of naked edges through one naked edge; its vertices are the edges' starts.
    struct Ring
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvgpMeshInternals::Ring)

        struct Entry
        {
            zvgpMesh::Edge m_edge;
        };
        zvArray<Entry> m_boundary;
    };

    /// The ring through the naked edge (t, index): null for a bound edge, an open loop, or
    /// fewer than 3 edges other than two opposite ones. The caller deletes it.
    Ring* extractRing(zvgpMesh::Triangle* t, int index);

    /// A batch of concave-edge samples: moves each sample's ends out from the surface and
    /// keeps the segments that stay clear of the mesh, splitting the others down to depth 5.
    struct ConcaveEdgeJob
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvgpMeshInternals::ConcaveEdgeJob)

        struct alignas(16) Sample
        {
            zvVector4f m_ends[2];
            zvVector4f m_directions[2];
            zvVector4f m_projected[2];
            zvVector4f m_offsets[2];
            zvUint8 m_projectedOk[2];
            zvInt32 m_depth;
        };

        struct Handle
        {
            void run() const { m_job->run(); }
            ConcaveEdgeJob* m_job;
        };

        /// Processes m_samples, the last first, until none is left; reads the mesh only.
        void run();

        const zvgpMesh* m_mesh = ZV_NULL;
        zvArray<Sample> m_samples;
        /// Pairs of points: the ends of each clear segment.
        zvArray<zvVector4f> m_segments;
    };
} // namespace zvgpMeshInternals
