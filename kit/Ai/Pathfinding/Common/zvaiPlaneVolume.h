#pragma once

// Generation volumes of the path-finding library: a convex region bounded by
// planes, optionally inverted to mean everything outside it, and the outside
// of a box (which bounds a generation run or a chunk).

#include <Ai/Pathfinding/Common/zvaiVolume.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvTypeInfo;

class zvaiPlaneVolume : public zvaiVolume
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPlaneVolume)

    zvaiPlaneVolume();
    /// Loaded in place; with the finishing flag set, an empty stored box is recomputed from the geometry.
    explicit zvaiPlaneVolume(zvFinishFlag flag) : zvaiVolume(flag), m_geometry(flag) {}
    ~zvaiPlaneVolume() override {}

    zvaiPlaneVolume(const zvaiPlaneVolume&) = delete;
    zvaiPlaneVolume& operator=(const zvaiPlaneVolume&) = delete;

    const zvClass* getReflectedClass() const override;

    /// The six planes and the twelve triangles of the box; isInverted is kept.
    void setFromAabb(const zvAabb& aabb);
    /// Moves planes and geometry by a rigid transform; the volume must have planes and vertices.
    void transform(const zvTransformf& t);
    /// A new volume (the caller owns its reference): a copy of this one moved by t; null when out of memory.
    zvaiPlaneVolume* createTransformedCopy(const zvTransformf& t) const;
    /// Fills volumeOut with the prism along up over the hull of the points lower than the lowest one plus
    /// heightThreshold, reaching one unit below the lowest and above the highest point; ZV_FAILURE when
    /// no hull can be built (too few points or out of memory), leaving volumeOut as it was.
    static zvResult createExtrudedConvexHull(const zvVector4f* points, int numPoints, const zvVector4f& up,
                                             zvReal heightThreshold, zvReal unused, zvaiPlaneVolume& volumeOut);

    void getAabb(zvAabb& aabbOut) const override;
    void calcPointsInside(const zvVector4f* points, int numPoints, zvBitField& insideInOut) const override;
    zvResult getGeometry(zvGeometry& geometryOut) const override;
    bool containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const override;
    bool containsAabb(const zvAabb& aabb) const override;
    bool mayOverlapAabb(const zvAabb& aabb) const override;

    /// Inside of the region: the point's box test and n.p + w <= 0 for every plane.
    bool isPointInsideRegion(const zvVector4f& p) const;
    /// The box of the geometry's vertices, w cleared; empty without vertices.
    void recomputeAabb();

    /// Normal in x, y, z and offset in w; n.p + w <= 0 is the inner side.
    zvArray<zvVector4f> m_planes;
    zvGeometry m_geometry;
    zvBool m_isInverted;
    zvAabb m_aabb;
};

class zvaiInvertedAabbVolume : public zvaiVolume
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiInvertedAabbVolume)

    explicit zvaiInvertedAabbVolume(const zvAabb& aabb);
    explicit zvaiInvertedAabbVolume(zvFinishFlag flag) : zvaiVolume(flag), m_geometry(flag) {}
    ~zvaiInvertedAabbVolume() override {}

    zvaiInvertedAabbVolume(const zvaiInvertedAabbVolume&) = delete;
    zvaiInvertedAabbVolume& operator=(const zvaiInvertedAabbVolume&) = delete;

    const zvClass* getReflectedClass() const override;

    void getAabb(zvAabb& aabbOut) const override;
    void calcPointsInside(const zvVector4f* points, int numPoints, zvBitField& insideInOut) const override;
    zvResult getGeometry(zvGeometry& geometryOut) const override;
    bool containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const override;
    bool containsAabb(const zvAabb& aabb) const override;
    bool mayOverlapAabb(const zvAabb& aabb) const override;

    /// The volume is everything outside this box.
    zvAabb m_aabb;
    zvGeometry m_geometry;
};

/// Eight corners (bit 0 of the index picks max x, bit 1 max y, bit 2 max z) and twelve outward-facing
/// triangles of material 0; ZV_FAILURE when the arrays cannot grow.
zvResult zvaiBuildBoxGeometry(const zvAabb& aabb, zvGeometry& geometryOut);

extern zvClass zvaiPlaneVolumeClass;
extern zvClass zvaiInvertedAabbVolumeClass;
extern zvTypeInfo zvaiPlaneVolumeTypeInfo;
extern zvTypeInfo zvaiInvertedAabbVolumeTypeInfo;
void zvaiPlaneVolume_finishCtor(void* object, int finishFlag);
void zvaiPlaneVolume_cleanup(void* object);
const void* zvaiPlaneVolume_getVtable();
void zvaiInvertedAabbVolume_finishCtor(void* object, int finishFlag);
void zvaiInvertedAabbVolume_cleanup(void* object);
const void* zvaiInvertedAabbVolume_getVtable();
