#pragma once

// World positions of nav-mesh vertices for an instance placed where its mesh
// was built: no rotation and no offset. The full transform multiplies every
// coordinate by the rotation's columns and adds the offset; for such a frame
// each lane only adds zeros to the vertex's own coordinate, so adding the zero
// offset to the local point gives the same bits for every finite vertex (a
// zero coordinate comes out +0 either way) at a fraction of the latency.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <emmintrin.h>

namespace zvaiPlainFrame
{
    /// An identity rotation whose columns' w lanes are zero, a zero offset, and an offset w that is not -0
    /// (the transform's w lane would then hang on the signs of the coordinates).
    inline bool isPlain(const zvTransformf& t)
    {
        auto same = [](const zvVector4f& a, __m128i b)
        { return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a.m_quad), b)) == 0xFFFF; };
        const __m128i x = _mm_cvtsi32_si128(0x3F800000);
        const __m128i offset = _mm_castps_si128(t.m_translation.m_quad);
        const bool zeroOffset = (_mm_movemask_epi8(_mm_cmpeq_epi32(offset, _mm_setzero_si128())) & 0x0FFF) == 0x0FFF;
        const zvUint32 offsetW = zvUint32(_mm_cvtsi128_si32(_mm_shuffle_epi32(offset, _MM_SHUFFLE(3, 3, 3, 3))));
        return same(t.m_rotation.getColumn(0), x) && same(t.m_rotation.getColumn(1), _mm_slli_si128(x, 4)) &&
               same(t.m_rotation.getColumn(2), _mm_slli_si128(x, 8)) && zeroOffset && offsetW != 0x80000000u;
    }

    /// A local position in world space under a plain frame whose offset is `offset`.
    ZV_FORCE_INLINE __m128 placed(const zvVector4f& local, __m128 offset)
    {
        const __m128 noW = _mm_castsi128_ps(_mm_and_si128(_mm_castps_si128(local.m_quad), _mm_set_epi32(0, -1, -1, -1)));
        return _mm_add_ps(noW, offset);
    }

    /// Vertex v of the instance in world space, as getVertexPositionWorld gives it; plain: isPlain holds for
    /// the instance's frame.
    ZV_FORCE_INLINE void worldVertex(const zvaiNavMeshInstance* instance, bool plain, int v, zvVector4f& out)
    {
        if (plain)
        {
            out.m_quad = placed(instance->getVertexPositionLocal(v), instance->getTransform().m_translation.m_quad);
            return;
        }
        instance->getVertexPositionWorld(v, out);
    }
} // namespace zvaiPlainFrame
