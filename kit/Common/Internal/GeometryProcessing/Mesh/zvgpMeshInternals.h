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
            void operator()() const { m_job->run(); }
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
