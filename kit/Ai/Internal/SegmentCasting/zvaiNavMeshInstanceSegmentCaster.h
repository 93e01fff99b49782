#pragma once

// Segment casts against the faces of one nav-mesh instance, in world space.
// castSegment treats the faces as polygons, as the geometry caster treats
// triangles: the segment [left, right] translated by a displacement answers,
// over the position x along it (0 at the left point, 1 at the right), the
// fraction of the displacement at which each point first touches a face,
// each piece carrying the face index. castSegmentFromFace walks the surface
// instead: the segment lies on the mesh from a start face and is swept along
// the displacement (both projected across the up vector); the answer is the
// fraction at which each point reaches a wall (a boundary or blocked edge),
// with the edge index as data, and y = 0 with data -1 where the segment
// itself lies beyond a boundary. Points that sweep the whole displacement on
// the mesh are not covered.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvRefPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

class zvaiNavMeshInstance;

class zvaiNavMeshInstanceSegmentCaster : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshInstanceSegmentCaster)

    class AccelerationData : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshInstanceSegmentCaster::AccelerationData)

        AccelerationData() {}
        ~AccelerationData() override;

        /// Bytes held: the tree and this object.
        int getMemorySize() const;

        /// One leaf per face that is not hidden, with its world box; leaf data = face index.
        zvRefPtr<zvcdDynamicAabbTree> m_tree;
    };

    /// The instance is not referenced: it must outlive the caster and not change. The data may be
    /// null when castSegment is not used.
    zvaiNavMeshInstanceSegmentCaster(const zvaiNavMeshInstance* instance, AccelerationData* accelerationData);
    ~zvaiNavMeshInstanceSegmentCaster() override;

    zvaiNavMeshInstanceSegmentCaster(const zvaiNavMeshInstanceSegmentCaster&) = delete;
    zvaiNavMeshInstanceSegmentCaster& operator=(const zvaiNavMeshInstanceSegmentCaster&) = delete;

    /// A new data object whose single reference belongs to the caller.
    static AccelerationData* buildAccelerationData(const zvaiNavMeshInstance& instance);

    /// Earliest contact over the faces (world positions); piece data = face index. The partition
    /// must be empty on entry.
    void castSegment(const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& displacement,
                     zvaiIntervalPartition& partition) const;

    /// Wall-contact fractions of the surface walk from startFace; up must be of unit length and
    /// neither the displacement nor the segment parallel to it. The partition must be empty on entry.
    void castSegmentFromFace(const zvVector4f& leftStart, const zvVector4f& rightStart, const zvVector4f& displacement,
                             const zvVector4f& up, int startFace, zvaiIntervalPartition& partition) const;

    const zvaiNavMeshInstance* m_navMeshInstance;
    zvRefPtr<AccelerationData> m_accelerationData;
};
