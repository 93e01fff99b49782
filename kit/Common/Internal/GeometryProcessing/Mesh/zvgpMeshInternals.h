#pragma once

// Arithmetic shared by the processing mesh's sources: lengths and quotients
// from the hardware estimates refined by one Newton step.

#include <Common/Base/Types/zvBaseTypes.h>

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
} // namespace zvgpMeshInternals
