#pragma once

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>

namespace zvMatrix4Util
{
    /// Translation, rotation, scale and skew of a general 4x4 matrix.
    struct Decomposition
    {
        zvVector4f m_translation; ///< w = 1
        zvQuaternionf m_rotation;
        zvVector4f m_scale; ///< w = 1
        zvMatrix4f m_scaleAndSkew;
        zvMatrix4f m_skew;
        zvRotationf m_basis; ///< orthonormal part found by the polar iteration
        zvBool m_hasScale;
        zvBool m_hasSkew;
        zvBool m_flips; ///< the basis mirrors an axis
    };
    static_assert(sizeof(Decomposition) == 240 && alignof(Decomposition) == 16);

    void decompose(const zvMatrix4f& m, Decomposition& out);
    /// m as sixteen floats, column major, 16-byte aligned.
    void decompose(const zvFloat32* m, Decomposition& out);

    // General inversion (definitions in zvMatrix4UtilInvert.cpp): cofactors
    // and the determinant by expansion along the first column.

    /// out = m^-1; ZV_FAILURE with out untouched when |det| < epsilon. out must not be m.
    zvResult invert(const zvMatrix4f& m, zvMatrix4f& out, zvReal epsilon);
    /// Inverts into a temporary and copies back only on success.
    zvResult invertInPlace(zvMatrix4f& m, zvReal epsilon);
}
