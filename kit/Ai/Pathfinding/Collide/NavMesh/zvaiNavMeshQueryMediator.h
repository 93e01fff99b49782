#pragma once

// The one interface through which the AI asks spatial questions of nav-mesh
// faces: closest point, closest boundary edge, ray, sphere and bidirectional
// casts, and the faces overlapping a box. Positions are world positions;
// m_localToWorldTransform (when set) places the queried mesh in the world.
// Results are packed keys; a query that finds nothing answers -1 or false
// and leaves its outputs as documented.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiSpatialQueryHitFilter.h>
#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiNavMeshInstance;
class zvaiNavMeshCutter;
class zvaiStreamingCollection;

class zvaiNavMeshQueryMediator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshQueryMediator)

    /// The kit's large value (bit pattern 0x7F7FFFEE), the start of every smallest-value search.
    static zvReal largeValue();

    struct QueryInputBase
    {
        QueryInputBase()
            : m_filterInfo(0), m_layerMask(0xFFFFFFFFu), m_userData(0), m_hitFilter(ZV_NULL), m_instance(ZV_NULL),
              m_localToWorldTransform(ZV_NULL)
        {
        }
        /// Queries the instance's section in its reference frame (null: this mediator's own mesh at identity).
        void setInstance(const zvaiNavMeshInstance* instance);

        zvUint32 m_filterInfo;
        /// With m_instance set, the query is empty unless this meets the instance's layer.
        zvUint32 m_layerMask;
        zvUlong m_userData;
        /// Not owned.
        const zvaiSpatialQueryHitFilter* m_hitFilter;
        const zvaiNavMeshInstance* m_instance;
        const zvTransformf* m_localToWorldTransform;
    };

    struct GetClosestPointInput : public QueryInputBase
    {
        GetClosestPointInput() { setDefaults(); }
        explicit GetClosestPointInput(const QueryInputBase& base) : QueryInputBase(base) { setDefaults(); }

        zvVector4f m_position;
        /// Only faces within this distance count.
        zvReal m_queryRadius;
        /// Not owned; when set, cut faces answer with their pieces.
        zvaiNavMeshCutter* m_navMeshCutter;

    private:
        void setDefaults();
    };

    struct GetClosestBoundaryEdgeInput : public GetClosestPointInput
    {
        GetClosestBoundaryEdgeInput() { m_up.set(0.0f, 0.0f, 1.0f, 0.0f); }
        explicit GetClosestBoundaryEdgeInput(const QueryInputBase& base) : GetClosestPointInput(base)
        {
            m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
        }

        /// Distances are measured in the plane perpendicular to it.
        zvVector4f m_up;
    };

    struct RaycastInput : public QueryInputBase
    {
        RaycastInput() { setDefaults(); }
        explicit RaycastInput(const QueryInputBase& base) : QueryInputBase(base) { setDefaults(); }

        zvVector4f m_from;
        zvVector4f m_to;

    private:
        void setDefaults();
    };

    struct SphereCastInput : public RaycastInput
    {
        SphereCastInput() : m_radius(-1.0f) {}
        explicit SphereCastInput(const QueryInputBase& base) : RaycastInput(base), m_radius(-1.0f) {}

        zvSimdReal m_radius;
    };

    struct BidirectionalRaycastInput : public RaycastInput
    {
        BidirectionalRaycastInput() {}
        explicit BidirectionalRaycastInput(const QueryInputBase& base) : RaycastInput(base) {}
    };

    struct AabbQueryInput : public QueryInputBase
    {
        AabbQueryInput() { setDefaults(); }
        explicit AabbQueryInput(const QueryInputBase& base) : QueryInputBase(base) { setDefaults(); }

        zvAabb m_aabb;

    private:
        void setDefaults();
    };

    struct HitDetails
    {
        HitDetails() : m_hitFraction(1.0f), m_hitFaceKey(ZVAI_INVALID_PACKED_KEY) {}

        /// Hit point = from + fraction (to - from); negative behind m_from in a bidirectional cast.
        zvSimdReal m_hitFraction;
        zvaiPackedKey m_hitFaceKey;
    };

    /// What a caller remembers from its previous query.
    struct CoherentInput
    {
        CoherentInput();

        zvVector4f m_previousPosition;
        zvVector4f m_up;
        zvaiPackedKey m_previousFaceKey;
        /// How far outside a face's edge planes a point may lie and still count as inside.
        zvSimdReal m_insideFaceTolerance;
        /// A result on the previous face or a neighbour is accepted only within this distance.
        zvSimdReal m_maxCoherentDistance;
    };

    zvaiNavMeshQueryMediator() {}
    explicit zvaiNavMeshQueryMediator(zvFinishFlag) {}

    /// Key of the face holding the closest point within m_queryRadius, or -1;
    /// closestPointOut in world space (m_position's x, y, z on a miss).
    virtual zvaiPackedKey getClosestPoint(const GetClosestPointInput& input, zvVector4f& closestPointOut) const = 0;
    /// Key of the closest boundary edge within m_queryRadius, or -1; the point on it in x, y, z
    /// and the squared distance measured across m_up in w.
    virtual zvaiPackedKey getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput& input,
                                                 zvVector4f& closestPointOut) const = 0;
    /// Nearest hit on the segment; hitOut is untouched on a miss.
    virtual bool castRay(const RaycastInput& input, HitDetails& hitOut) const = 0;
    virtual bool castSphere(const SphereCastInput& input, HitDetails& hitOut) const = 0;
    /// castRay that also looks behind m_from (negative fractions), the nearer side winning.
    virtual bool castBidirectionalRay(const BidirectionalRaycastInput& input, HitDetails& hitOut) const;
    /// Appends the keys of the faces whose box overlaps m_aabb; hitsOut is not cleared. ZV_FAILURE, said, when the
    /// heap refused the query room: the faces are then not all listed.
    virtual zvResult queryAabb(const AabbQueryInput& input, zvArray<zvUint32>& hitsOut) const = 0;

    // Queries that try the face found last time before the full query.

    zvaiPackedKey coherentGCP(const zvaiStreamingCollection& collection, const GetClosestPointInput& input,
                              const CoherentInput& coherentInput, zvVector4f& closestPointOut) const;
    bool coherentRc(const zvaiStreamingCollection& collection, const RaycastInput& input,
                    const CoherentInput& coherentInput, HitDetails& hitOut) const;
    bool coherentBrc(const zvaiStreamingCollection& collection, const BidirectionalRaycastInput& input,
                     const CoherentInput& coherentInput, HitDetails& hitOut) const;

    // Rules every implementation shares.

    /// False when the input's layer mask misses its instance's layer or the filter refuses the instance.
    static bool isInstanceEnabled(const QueryInputBase& input);
    static bool isFaceEnabled(const QueryInputBase& input, const zvaiNavMeshInstance* instance, int faceIndex);
};

extern zvClass zvaiNavMeshQueryMediatorClass;
