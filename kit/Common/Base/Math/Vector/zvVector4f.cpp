/*
 * Looks up shared vector constants by run-time index, giving entry 0 when the index is out of
 * range.
 */
#include <Common/Base/Math/Vector/zvVector4f.h>

const zvQuadRealConstant& zvGetVectorConstantChecked(int k)
{
    ZV_ASSERT(0x2771FAA0, k > ZV_QUADREAL_BEGIN && k < ZV_QUADREAL_END, "unknown vector constant");
    if (k <= ZV_QUADREAL_BEGIN || k >= ZV_QUADREAL_END)
        return g_vectorConstants[0];
    return g_vectorConstants[k];
}

const zvVector4f& zvVector4f::getConstant(int k)
{
    // The cast needs table entries laid out and 16-byte aligned like zvVector4f.
    return *reinterpret_cast<const zvVector4f*>(&zvGetVectorConstantChecked(k));
}

void initVectorConstants() {}
