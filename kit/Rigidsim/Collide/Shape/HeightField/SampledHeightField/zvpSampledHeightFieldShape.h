#pragma once

// Terrain given by raw heights on a regular grid. Grid point (x, z) sits at
// local (x * scale.x, height(x, z) * scale.y, z * scale.z); every cell is split
// into two triangles along one diagonal for the whole field. Subclasses supply
// the heights; ray and sphere casts run through process-wide functions that an
// optional component installs (see the registration functions below).

#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldBaseCinfo.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvOptionalComponent;

class zvpSampledHeightFieldShape : public zvpHeightFieldShape
{
public:
    enum HeightFieldType
    {
        HEIGHTFIELD_STORAGE = 0,
        HEIGHTFIELD_COMPRESSED = 1,
        HEIGHTFIELD_USER = 2,
        HEIGHTFIELD_MAX_ID = 3
    };

    /// One level of the coarse min/max tree. Node (x, z) is at 2 * (x * m_zRes + z):
    /// the lowest heights of its four blocks, then the highest, lanes ordered
    /// (low x, low z), (high x, low z), (high x, high z), (low x, high z).
    struct CoarseMinMaxLevel
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvpSampledHeightFieldShape::CoarseMinMaxLevel)

        zvArray<zvVector4f> m_minMaxData;
        zvInt32 m_xRes = 0;
        zvInt32 m_zRes = 0;
    };

    /// A node of the coarse walker's traversal stack.
    struct AABBStackElement
    {
        zvVector4f m_min;
        zvVector4f m_max;
        zvInt32 m_level;
        zvInt32 m_x;
        zvInt32 m_z;
    };

    typedef void (*RayCastFunction)(const zvpSampledHeightFieldShape& shape, const zvpShapeRayCastInput& input,
                                    const zvpCdBody* cdBody, zvpRayHitCollector& collector);
    typedef void (*SphereCastFunction)(const zvpSampledHeightFieldShape& shape, const zvpSphereCastInput& input,
                                       const zvpCdBody& cdBody, zvpRayHitCollector& collector);

    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpSampledHeightFieldShape(zvFinishFlag f) : zvpHeightFieldShape(f) {}
    zvpSampledHeightFieldShape(const zvpSampledHeightFieldBaseCinfo& cinfo, HeightFieldType type);
    ~zvpSampledHeightFieldShape() override;

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;

    void collideSpheres(const CollideSpheresInput& input, zvVector4f* outputArray) const override;
    /// Casts the sphere's lowest point (highest when scale.y is negative).
    void castSphere(const zvpSphereCastInput& input, const zvpCdBody& cdBody,
                    zvpRayHitCollector& collector) const override;

    /// One node of the coarse tree at absolute level; outputs untouched for a node outside the level.
    virtual void getCoarseMinMax(int level, int x, int z, zvVector4f& minOut, zvVector4f& maxOut) const;
    /// Raw height of grid point (x, z); 0 <= x < m_xRes, 0 <= z < m_zRes.
    virtual zvReal getHeightAtImpl(int x, int z) const;
    /// True when every cell's diagonal runs from (x, z) to (x+1, z+1).
    virtual bool getTriangleFlipImpl() const;

    /// Height and unnormalised grid-space normal (nx, 1, nz) of the triangle of
    /// cell (x, z) holding (x + subX, z + subZ); triangleIndex is 0 or 1.
    void getHeightAndNormalAt(int x, int z, zvReal subX, zvReal subZ, zvVector4f& normalOut, zvReal& heightOut,
                              int& triangleIndexOut) const;

    /// Builds (or with coarseness < 1 removes) the coarse min/max tree whose
    /// finest level summarises blocks of 2^coarseness cells.
    void buildCoarseMinMaxTree(int coarseness);

    /// Checks a loaded field: the grid against the numStoredHeights heights the
    /// subclass holds, the coarse tree against the grid. A failure is reported
    /// once and leaves the field empty (no grid points, no tree).
    bool validateLoadedData(zvInt64 numStoredHeights);

    /// Not available for this class: asserts and leaves the record untouched.
    void getCinfo(zvpSampledHeightFieldBaseCinfo& cinfo) const;

    /// Triangle key of a cell's triangle.
    static ZV_FORCE_INLINE zvpShapeKey makeKey(int x, int z, int triangle)
    {
        return (zvpShapeKey(z) << 16) | (zvpShapeKey(x) << 1) | zvpShapeKey(triangle);
    }

    /// The DDA walker in the shape's local space; cdBody may be null. Tolerance is in raw height units.
    void castRayDda(const zvpShapeRayCastInput& input, const zvpCdBody* cdBody, bool isSphere, zvReal tolerance,
                    zvpRayHitCollector& collector) const;
    /// The coarse-tree walker; both points in grid space (local point times m_floatToIntScale).
    void castRayCoarseTree(const zvVector4f& from, const zvVector4f& to, const zvpCdBody* cdBody,
                           zvpRayHitCollector& collector) const;

    static RayCastFunction s_rayCastFunc;
    static SphereCastFunction s_sphereCastFunc;

    zvArray<CoarseMinMaxLevel> m_coarseTreeData;
    zvInt32 m_coarseness;
    // The range, centre and extents are filled in by the first getAabb when the cinfo gave no range.
    mutable zvReal m_raycastMinY;
    mutable zvReal m_raycastMaxY;
    zvInt32 m_xRes;
    zvInt32 m_zRes;
    mutable zvReal m_heightCenter;
    bool m_useProjectionBasedHeight;
    zvUint8 m_heightfieldType;
    zvVector4f m_intToFloatScale;
    zvVector4f m_floatToIntScale;
    zvVector4f m_floatToIntOffsetFloorCorrected;
    mutable zvVector4f m_extents;

protected:
    /// Header only; the copy constructors of the subclasses fill in the rest.
    zvpSampledHeightFieldShape();
    /// Copies the grid description and the coarse tree of another field.
    void copyGridFrom(const zvpSampledHeightFieldShape& other);
    /// Sphere queries of the array-backed subclasses.
    void collideSpheresImpl(const CollideSpheresInput& input, zvVector4f* outputArray) const;
    /// The stored tree has the levels and node counts a build over this grid gives.
    bool isCoarseTreeConsistent() const;
    /// Cell (cx, cz) lies inside the grid.
    bool isOverGrid(int cx, int cz) const { return cx >= 0 && cz >= 0 && cx < m_xRes - 1 && cz < m_zRes - 1; }
};
static_assert(sizeof(zvpSampledHeightFieldShape::CoarseMinMaxLevel) == 24, "CoarseMinMaxLevel layout (64-bit)");
static_assert(sizeof(zvpSampledHeightFieldShape) == 144, "zvpSampledHeightFieldShape layout (64-bit)");

/// The optional components that install the cast functions. Each returns its
/// component, linked into the component list on the first call; requesting it
/// installs its two functions. Call them explicitly: nothing registers itself.
zvOptionalComponent& zvpSampledHeightField_AllCasts_registerComponent();
zvOptionalComponent& zvpSampledHeightFieldShape_DdaCast_registerComponent();
zvOptionalComponent& zvpSampledHeightFieldShape_CoarseCast_registerComponent();

/// The hooks the three components run.
void zvpSampledHeightField_AllCasts_register(zvOptionalComponent* component);
void zvpSampledHeightFieldShape_DdaCast_register(zvOptionalComponent* component);
void zvpSampledHeightFieldShape_CoarseCast_register(zvOptionalComponent* component);
