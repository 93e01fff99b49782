#pragma once

// Segment casts against up to four triangle geometries at once. A cast moves
// the segment [left, right] (translated by a displacement, or turned from
// start to end points) and answers, over the position x along it (0 at the
// left point, 1 at the right), where the moving segment first meets a
// triangle, in a partition whose pieces carry the packed identity of what
// was hit. The extrusion casts treat each triangle as the solid it sweeps
// along an extrusion vector: the triangle, its translated copy and the walls
// of its edges.
//
// Each geometry comes with acceleration data built once: an AABB tree over
// its selected triangles and, with extrusion, its distinct edges with a
// second tree over them.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvRefPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

class zvGeometry;

class zvaiGeometrySegmentCaster : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiGeometrySegmentCaster)

    enum HitType : zvUint32
    {
        /// A triangle in place.
        HITTYPE_FACE = 0,
        /// The copy of a triangle translated by the extrusion vector.
        HITTYPE_EXTRUDED_FACE = 1,
        /// The wall an edge sweeps along the extrusion vector.
        HITTYPE_EXTRUDED_EDGE = 2
    };

    /// Packed hit data: bits 31-30 hit type, 29-28 geometry index, 27-0 node index.
    static const int MAX_GEOMETRIES = 4;
    static const zvUint32 MAX_NODE_INDEX = 0x10000000u;

    /// An undirected edge, m_a < m_b (equal for a repeated vertex); its wall is
    /// A, B, B + extrusion, A + extrusion.
    struct ExtrudedEdge
    {
        zvInt32 m_a;
        zvInt32 m_b;
    };

    class AccelerationData : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiGeometrySegmentCaster::AccelerationData)

        AccelerationData() {}
        ~AccelerationData() override;

        /// Bytes held: both trees, the edge array's capacity and this object.
        int getMemorySize() const;

        /// One leaf per selected triangle, leaf data = triangle index.
        zvRefPtr<zvcdDynamicAabbTree> m_faceTree;
        /// Distinct edges of the selected triangles; empty without extrusion.
        zvArray<ExtrudedEdge> m_edges;
        /// One leaf per entry of m_edges; null when built without extrusion.
        zvRefPtr<zvcdDynamicAabbTree> m_edgeTree;
    };

    struct Geometry
    {
        /// Not referenced: it must outlive the caster and not change.
        const zvGeometry* m_geometry;
        zvRefPtr<AccelerationData> m_accelerationData;
    };

    zvaiGeometrySegmentCaster() {}
    ~zvaiGeometrySegmentCaster() override;

    zvaiGeometrySegmentCaster(const zvaiGeometrySegmentCaster&) = delete;
    zvaiGeometrySegmentCaster& operator=(const zvaiGeometrySegmentCaster&) = delete;

    /// Appends the geometry; beyond four it warns, and casts leave the fifth and later out.
    void addGeometry(const zvGeometry* geometry, AccelerationData* accelerationData);

    /// A new data object whose single reference belongs to the caller. A mask without bits
    /// selects every triangle; triangles with vertex indices outside the vertex array are left out.
    static AccelerationData* buildAccelerationData(const zvGeometry& geometry, const zvBitField& triangleMask,
                                                   bool withExtrusion);

    static zvUint32 packHitData(HitType hitType, int geometryIndex, int nodeIndex);
    static void unpackHitData(zvUint32 value, HitType& hitTypeOut, int& geometryIndexOut, int& nodeIndexOut);

    // Casts: the partition must be empty on entry.

    void castSegment(const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& displacement,
                     zvaiIntervalPartition& partition) const;
    void castSegmentWithExtrusion(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                  const zvVector4f& displacement, const zvVector4f& extrusion,
                                  zvaiIntervalPartition& partition) const;
    void castSegmentAgainstExtrudedEdges(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                         const zvVector4f& displacement, const zvVector4f& extrusion,
                                         zvaiIntervalPartition& partition) const;
    void castTurnedSegment(const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& leftEnd,
                           const zvVector4f& rightEnd, zvaiIntervalPartition& partition) const;
    void castTurnedSegmentWithExtrusion(const zvVector4f& leftStart, const zvVector4f& rightStart,
                                        const zvVector4f& leftEnd, const zvVector4f& rightEnd,
                                        const zvVector4f& extrusion, zvaiIntervalPartition& partition) const;

    /// The highest extruded edge (along profileDirection) inside the convex volume bounded by the
    /// planes (n . p + w <= 0 inside), as a function of x from left (0) to right (1): piece k of
    /// both outputs covers the same x range, and left + u uDirection + v vDirection + x (right - left)
    /// is the edge point there. Both outputs must be empty on entry.
    void getExtremalProfile(const zvVector4f* planes, int numPlanes, const zvVector4f& left, const zvVector4f& right,
                            const zvVector4f& profileDirection, const zvVector4f& uDirection,
                            const zvVector4f& vDirection, zvaiIntervalPartition& uPartition,
                            zvaiIntervalPartition& vPartition) const;

    /// Folds one primitive's hit (when there is one) into the earliest contact so far: an empty
    /// result takes it by exchange, otherwise the lower envelope; hit is left empty. The nav-mesh
    /// instance caster merges its faces the same way.
    static void mergeEarliestHit(bool hasHit, zvaiIntervalPartition& hit, zvaiIntervalPartition& result);

    zvArray<Geometry> m_geometries;

private:
    enum CastKind
    {
        CAST_FACES,
        CAST_FACES_AND_EXTRUSION,
        CAST_EXTRUDED_EDGES
    };
    struct CastInput;
    void cast(const CastInput& input, CastKind kind, zvaiIntervalPartition& partition) const;
    int getNumCastGeometries() const;
};
