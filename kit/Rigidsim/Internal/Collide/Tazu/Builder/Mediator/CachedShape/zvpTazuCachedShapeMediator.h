#pragma once

// Mediator that projects every convex child once on all 13 directions, from
// its collision spheres, and answers later projections from memory.

#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/zvpTazuMediator.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvpShapeContainer;
class zvpShape;

class zvpTazuCachedShapeMediator : public zvpTazuMediator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuCachedShapeMediator)

    /// One per convex child; its extents live in m_extentsByDirection, or
    /// in m_extentsByEntry where that table could not be made.
    struct zvpConvexShapeData
    {
        zvUint32 m_key;
    };

    explicit zvpTazuCachedShapeMediator(const zvpShapeContainer* shapeCollection);

    void setSplittingPlaneDirections(const zvpTazuSplittingPlaneDirection* directions, int numDirections) override;
    int getNumPrimitives() override { return m_numChildShapes; }
    void getPrimitives(zvpTazuCompilerPrimitive* primitivesOut) override;
    void projectAndStorePrimitives(const zvVector4f& direction, int directionIndex,
                                   zvpTazuCompilerPrimitive* primitives, int numPrimitives, zvReal& minOut,
                                   zvReal& maxOut) override;
    void projectPrimitives(const zvVector4f& direction, int directionIndex, const zvpTazuCompilerPrimitive* primitives,
                           int numPrimitives, zvReal& minOut, zvReal& maxOut) override;
    void projectPrimitiveOnAxes(const zvpTazuCompilerPrimitive& primitive, const zvpTazuSplittingPlaneDirection* axes,
                                zvReal (&extentsOut)[3][2]) override;
    void splitPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f& direction, zvReal position,
                        int depth, zvpTazuCompilerPrimitive& primitiveOut) override;
    int getPrimitiveProperties(const zvpTazuCompilerPrimitive& primitive, zvUint32* valuesOut) override;
    /// Every primitive has the one value 0.
    int getPropertyRange(const zvpTazuCompilerPrimitive* primitives, int numPrimitives, zvUint32& minOut,
                         zvUint32& maxOut) override;

    void projectPrimitive(const zvpTazuCompilerPrimitive& primitive, const zvVector4f& direction, int directionIndex,
                          zvReal& minOut, zvReal& maxOut) const;

    zvArray<zvpConvexShapeData> m_arrayConvexShapeData;
    const zvpShapeContainer* m_shapeCollection;
    int m_numChildShapes;
    /// Per child in container order: its entry, or -1 for a child that is
    /// projected live (a non-convex child has no entry).
    zvArray<zvInt32> m_entryOfChild;

private:
    /// The cached minimum and maximum of a child on a direction, or null where it is projected live.
    const zvReal* cachedExtents(zvUint32 userData, int directionIndex) const
    {
        if (userData >= zvUint32(m_entryOfChild.getSize()) || zvUint32(directionIndex) >= 13u)
            return ZV_NULL;
        const int entry = m_entryOfChild[int(userData)];
        if (entry < 0 || entry >= m_arrayConvexShapeData.getSize())
            return ZV_NULL;
        if (m_extentsByDirection.isEmpty())
            return &m_extentsByEntry[(entry * 13 + directionIndex) * 2];
        fillGroupOf(directionIndex);
        // Rows are as long as the children were counted when the table was made.
        return &m_extentsByDirection[tableIndex(directionIndex, int(userData), m_numChildShapes)];
    }

    static size_t tableIndex(int directionIndex, int child, int numChildren)
    {
        return (size_t(directionIndex) * size_t(numChildren) + size_t(child)) * 2;
    }

    /// Projects a convex child's spheres on the groups of the directions in
    /// the mask and stores each of those directions' (minimum, maximum) at
    /// place(d).
    template <typename Place>
    void projectChild(const zvpShape* child, int numSpheres, zvUint32 directions, Place place) const;
    /// Fills the table's row of a direction unless it is filled. Inline:
    /// every projection asks, and the answer is nearly always yes.
    void fillGroupOf(int directionIndex) const
    {
        if (zvUint32(directionIndex) < 13u && !((m_filledDirections >> directionIndex) & 1u))
            fillGroup(directionIndex / 4);
    }
    /// Projects the unfilled directions of group g for every child with an entry.
    ZV_NEVER_INLINE void fillGroup(int g) const;

    /// projectPrimitive's answer by value, out of line: the walks take it for
    /// a primitive outside the direction's row only.
    ZV_NEVER_INLINE zvpTazuExtent projectedExtent(const zvpTazuCompilerPrimitive& primitive, const zvVector4f& direction,
                                              int directionIndex) const;

    /// Calls visit(i, min, max) for each primitive on a direction and
    /// writes their range; no write for no primitives.
    template <typename Visit>
    void forEachExtent(const zvVector4f& direction, int directionIndex, const zvpTazuCompilerPrimitive* primitives,
                       int numPrimitives, zvReal& minOut, zvReal& maxOut, Visit visit) const;

    /// The children's extents again, direction-major and indexed by child:
    /// the splitter sweeps one direction over primitives in random key
    /// order, and 8 bytes per child stay in cache where the 108-byte records
    /// do not. Index (d * children + child) * 2; the rows of children without
    /// an entry stay unused.
    mutable zvArray<zvReal> m_extentsByDirection;
    /// Without m_extentsByDirection: minimum and maximum per entry and
    /// direction, index (entry * 13 + d) * 2. Kept only then, as writing
    /// every extent twice cost the build a pass over 108 bytes per child.
    zvArray<zvReal> m_extentsByEntry;
    /// Every child has an entry and m_extentsByDirection is filled: a lookup
    /// needs no entry.
    bool m_allCached = false;

    /// Directions 4g to 4g + 3 form group g of the table, projected together.
    /// The directions from EAGER_DIRECTIONS on are the costlier ones, which
    /// splits seldom reach: the rest of their group is projected when a
    /// lookup first asks for one of them, and rows never asked for are never
    /// written.
    static constexpr int NUM_GROUPS = 4;
    static constexpr int EAGER_DIRECTIONS = 5;
    static constexpr zvUint32 ALL_DIRECTIONS = (1u << 13) - 1;
    /// Spheres a child may have for its extents to be projected without a temporary block.
    static constexpr int LOCAL_SPHERES = 8;
    /// Per group: x, y and z of its four directions, then a mask of those in use.
    zvReal m_groupComponents[NUM_GROUPS][4][4] = {};
    /// Bit d: direction d's row of m_extentsByDirection is filled.
    mutable zvUint32 m_filledDirections = 0;
};
