#pragma once

// Plain copies of four-lane vectors into caller storage.

#include <Common/Base/Math/Vector/zvVector4f.h>

namespace zvVector4
{
    /// Copies all 16 bytes of v to out.
    ZV_FORCE_INLINE void storeTo(const zvVector4f& v, zvVector4f& out) { out.m_quad = v.m_quad; }
    /// Copies all four lanes to out[0..3]; out needs no alignment.
    ZV_FORCE_INLINE void storeTo(const zvVector4f& v, zvFloat32* out) { _mm_storeu_ps(out, v.m_quad); }
}
