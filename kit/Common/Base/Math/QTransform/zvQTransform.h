#pragma once

// The reflected name of the single-precision rotation-translation pair.

#include <Common/Base/Math/QTransform/zvQTransformf.h>

class zvQTransform : public zvQTransformf
{
public:
    zvQTransform() = default;
    ZV_FORCE_INLINE zvQTransform(const zvQuaternionf& q, const zvVector4f& t) : zvQTransformf(q, t) {}
};
static_assert(sizeof(zvQTransform) == sizeof(zvQTransformf));
