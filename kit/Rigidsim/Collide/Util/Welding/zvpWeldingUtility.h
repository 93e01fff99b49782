#pragma once

// Contact welding on triangle meshes: the 31 sectors that encode the angle
// between a triangle and its neighbour across an edge, the process-wide
// table that turns a sector into accept, snap and reject limits, and the
// per-edge decisions the triangle shape makes with them.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpWeldingUtility
{
public:
    enum WeldingType
    {
        WELDING_TYPE_ANTICLOCKWISE = 0,
        WELDING_TYPE_CLOCKWISE = 4,
        WELDING_TYPE_TWO_SIDED = 5,
        WELDING_TYPE_NONE = 6
    };

    /// Whether a stored byte names one of the declared welding types.
    static constexpr bool isWeldingType(int type)
    {
        return type == WELDING_TYPE_ANTICLOCKWISE || type == WELDING_TYPE_CLOCKWISE || type == WELDING_TYPE_TWO_SIDED ||
               type == WELDING_TYPE_NONE;
    }

    /// A welding type loaded from a file: a declared type stays; any other is
    /// reported once (naming the shape class) and becomes WELDING_TYPE_NONE.
    static void checkLoadedWeldingType(zvUint8& type, const char* shapeClass);

    enum SectorType
    {
        SNAP_0 = 0,
        ACCEPT_0 = 1,
        REJECT = 2,
        ACCEPT_1 = 3,
        SNAP_1 = 4
    };

    enum NumAngles
    {
        NUM_ANGLES = 31
    };

    /// The angle code of an edge that is not welded; it has no table row.
    static constexpr int UNWELDED_EDGE_CODE = 31;

    /// One row per angle code; read as r[0..5] in this order.
    struct SinCosTableEntry
    {
        zvFloat32 m_cosAccept0;
        zvFloat32 m_sinAccept0;
        zvFloat32 m_cosSnap0;
        zvFloat32 m_cosSnap1;
        zvFloat32 m_cosAccept1;
        zvFloat32 m_sinAccept1;

        ZV_FORCE_INLINE zvFloat32 operator[](int i) const { return (&m_cosAccept0)[i]; }
    };
    static_assert(sizeof(SinCosTableEntry) == 24);

    /// Rewritten by every world constructor; zero until the first one. There is one table for the
    /// process: worlds built with different thresholds all weld with the last ones filled.
    static SinCosTableEntry s_sinCosTable[NUM_ANGLES];

    /// Fills the table from the convex- and concave-edge snap thresholds (radians). Fills from
    /// several threads run one after the other, never interleaved.
    static void initWeldingTable(zvReal convexEdgeThreshold, zvReal concaveEdgeThreshold);

    /// The welding code of the triangle (v0, v1, v2) scaled per axis by scale: each edge's neighbour
    /// direction is rebuilt from the (cos, sin) pair at pairOffset (0: accept 0, 4: accept 1) of its
    /// row, scaled with the triangle and encoded again. Unwelded edges stay unwelded.
    static zvUint16 calcScaledWeldingInfo(const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2,
                                          zvUint16 weldingInfo, int pairOffset, const zvVector4f& scale);

    /// Sector (0..30) of an angle in [-pi, pi]; a larger (or NaN) angle is reported and gives 30.
    static zvUint16 calcWeldingInfo(zvReal angle);

    /// The lower bound angle of sector i (i x 2pi/30 - pi).
    static zvReal getSectorAngle(int i);

    /// The table row of an angle code; null for the unwelded code and codes past the table.
    static const SinCosTableEntry* getEntry(int code);

    /// Two-sided sector of cosAngle (triangle normal . contact normal) in the row.
    static SectorType getSector(zvReal cosAngle, const SinCosTableEntry& row);

    /// Whether one-sided welding of the given type changes a normal with cosAngle.
    /// Anticlockwise welds below r[0], every other type above r[type].
    static bool shouldSnapOneSided(int weldingType, zvReal cosAngle, const SinCosTableEntry& row);

    /// normalised((edge x n) r[k+1] + n r[k]): the limit direction of a sector,
    /// k = the welding type (one-sided, 0..4) or the snap sector (0 or 4).
    static void calcSnapVector(const zvVector4f& triangleNormal, const zvVector4f& edgeDir, const SinCosTableEntry& row,
                               int k, zvVector4f& snapOut);

    /// The normal projected into the plane spanned by the edge and the snap vector, normalised.
    static void snapCollisionNormal(const zvVector4f& normal, const zvVector4f& edgeDir, const zvVector4f& snap,
                                    zvVector4f& normalOut);
};
