/*
 * Holds the part of the query interface that does not depend on how faces are stored: input
 * defaults, the layer and filter tests, the two-sided ray and the coherent queries. The two-sided
 * ray is built from two calls of the virtual castRay. The coherent queries first try the face
 * remembered from the last query, and coherentGCP also tries the neighbours the movement leads
 * into. When those fail they fall back on the full virtual query, so a stale key costs time but
 * not an answer. They keep no state here: the caller stores the face key and position between
 * calls.
 */
#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

#include <cstring>

// The bits are copied rather than converted, so the value is exact: finite, 17 steps below the
// largest float, and therefore negatable for the lower end of a range. Squaring it overflows to
// infinity.
zvReal zvaiNavMeshQueryMediator::largeValue()
{
    const zvUint32 bits = 0x7F7FFFEEu;
    zvReal value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Keeps the address of the instance's transform, not a copy, so the instance must stay alive and
// in place until the query is done. Null clears both pointers, and the mesh is then queried at
// identity.
void zvaiNavMeshQueryMediator::QueryInputBase::setInstance(const zvaiNavMeshInstance* instance)
{
    m_instance = instance;
    m_localToWorldTransform = instance ? &instance->getReferenceFrame().m_transform : ZV_NULL;
}

// Only the radius gets a usable default; the position is far outside any mesh until the caller
// sets it.
void zvaiNavMeshQueryMediator::GetClosestPointInput::setDefaults()
{
    m_position.setAll(largeValue());
    m_queryRadius = 5.0f;
    m_navMeshCutter = ZV_NULL;
}

void zvaiNavMeshQueryMediator::RaycastInput::setDefaults()
{
    m_from.setAll(largeValue());
    m_to.setAll(largeValue());
}

// The box starts inside out, min above max, so it contains no point until the caller fills it.
void zvaiNavMeshQueryMediator::AabbQueryInput::setDefaults()
{
    m_aabb.m_min.setAll(largeValue());
    m_aabb.m_max.setAll(-largeValue());
}

// The invalid key makes usableFace answer null, so a first coherent query goes straight to the
// full one. The position and up vector have no usable default, and coherentGCP needs both once a
// previous face is given.
zvaiNavMeshQueryMediator::CoherentInput::CoherentInput()
    : m_previousFaceKey(ZVAI_INVALID_PACKED_KEY), m_insideFaceTolerance(0.001f), m_maxCoherentDistance(0.1f)
{
    m_previousPosition.setAll(largeValue());
    m_up.setAll(largeValue());
}

// Without an instance there is no layer to test and the filter is not asked. The mask comes first,
// so the filter sees only instances on a wanted layer: mask 0x2 against layer 0x4 gives 0 and
// refuses.
bool zvaiNavMeshQueryMediator::isInstanceEnabled(const QueryInputBase& input)
{
    if (input.m_instance == ZV_NULL)
    {
        return true;
    }
    if ((input.m_layerMask & input.m_instance->m_layer) == 0)
    {
        return false;
    }
    return input.m_hitFilter == ZV_NULL ||
           input.m_hitFilter->isNavMeshInstanceEnabled(input.m_instance, input.m_filterInfo, input.m_userData);
}

// The instance handed to the filter is null when a mesh is queried without one, so a filter must
// cope with that.
bool zvaiNavMeshQueryMediator::isFaceEnabled(const QueryInputBase& input, const zvaiNavMeshInstance* instance,
                                             int faceIndex)
{
    return input.m_hitFilter == ZV_NULL ||
           input.m_hitFilter->isNavMeshFaceEnabled(instance, faceIndex, input.m_filterInfo, input.m_userData);
}

// Casts ahead first, then behind over a segment no longer than the distance to the forward hit, so
// any backward hit is the nearer one and wins. With m_from at 0, m_to at 10 and a forward hit at
// 0.4, the backward segment ends at -4 instead of -10.
bool zvaiNavMeshQueryMediator::castBidirectionalRay(const BidirectionalRaycastInput& input, HitDetails& hitOut) const
{
    RaycastInput ray(input);
    ray.m_from = input.m_from;
    ray.m_to = input.m_to;
    HitDetails forward;
    const bool hasForward = castRay(ray, forward);

    // As far behind m_from as m_to lies ahead; only hits nearer than the forward one count.
    zvVector4f back;
    back.setAdd(input.m_from, input.m_from);
    back.sub(input.m_to);
    if (hasForward)
    {
        zvVector4f d;
        d.setSub(back, input.m_from);
        back.setAddMul(input.m_from, d, forward.m_hitFraction);
    }
    // Only the end point changes; the filter settings copied from the input serve both casts.
    ray.m_to = back;
    HitDetails backward;
    if (castRay(ray, backward))
    {
        // The backward fraction is relative to the shortened segment, so it is scaled back to the
        // full length and negated. Continuing the example, a hit at 0.5 of the way to -4 gives
        // -0.5 * 0.4 = -0.2, which is position -2.
        zvSimdReal fraction = -backward.m_hitFraction;
        if (hasForward)
        {
            fraction = fraction * forward.m_hitFraction;
        }
        hitOut.m_hitFraction = fraction;
        hitOut.m_hitFaceKey = backward.m_hitFaceKey;
        return true;
    }
    if (hasForward)
    {
        hitOut = forward;
        return true;
    }
    return false;
}

namespace
{
    /// The instance holding the face named by key when it may be tried coherently, else null.
    const zvaiNavMeshInstance* usableFace(const zvaiStreamingCollection& collection, zvaiPackedKey key)
    {
        if (key == ZVAI_INVALID_PACKED_KEY)
        {
            return ZV_NULL;
        }
        // The high bits of a key are the section and the low bits the face. Both are range-checked
        // because the key dates from an earlier query, and the section may have been unloaded or
        // replaced since.
        const int section = int(key >> ZVAI_NUM_BITS_FOR_INDEX);
        if (section >= collection.getNumInstanceInfos())
        {
            return ZV_NULL;
        }
        const zvaiNavMeshInstance* instance = collection.m_instances[section].m_instancePtr;
        const int f = int(key & (ZVAI_MAX_NUM_FACES - 1));
        if (instance == ZV_NULL || f >= instance->getNumFaces() ||
            (instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            return ZV_NULL;
        }
        return instance;
    }

    // Accepts the face only if the position lies within its edge planes along m_up and the closest
    // point is near enough. With the default limit of 0.1, a point 0.05 away passes, as 0.0025 is
    // not above 0.01. pointOut is written only on success, so a failed try leaves the caller's
    // value alone.
    bool closeOnFace(const zvaiNavMeshInstance& instance, int f, const zvVector4f& position,
                     const zvaiNavMeshQueryMediator::CoherentInput& coherent, zvVector4f& pointOut)
    {
        if (!zvaiNavMeshUtils::isPointInsideFaceEdgePlanes(instance, f, coherent.m_up, position,
                                                           coherent.m_insideFaceTolerance))
        {
            return false;
        }
        zvVector4f closest;
        zvaiNavMeshUtils::getClosestPointOnFaceWorld(instance, position, f, closest);
        const zvReal maxDistance = coherent.m_maxCoherentDistance.getReal();
        if (closest.distanceToSquared(position).getReal() > maxDistance * maxDistance)
        {
            return false;
        }
        pointOut = closest;
        return true;
    }

    /// The cast of from -> to against the one face, accepted only near from.
    bool castPreviousFace(const zvaiNavMeshInstance& instance, int f, const zvVector4f& from, const zvVector4f& to,
                          const zvVector4f& origin, const zvaiNavMeshQueryMediator::CoherentInput& coherent,
                          zvSimdReal& fractionOut)
    {
        zvcdRay ray;
        ray.setEndPoints(from, to);
        zvSimdReal fraction = zvSimdReal_1;
        if (!zvaiNavMeshUtils::castRayFaceWorld(instance, f, ray, fraction))
        {
            return false;
        }
        zvVector4f hit;
        hit.setInterpolate(from, to, fraction);
        const zvReal maxDistance = coherent.m_maxCoherentDistance.getReal();
        // Distance is measured from origin, which differs from the ray's start in the two-sided
        // cast. The negated comparison also refuses a distance that is not a number.
        if (!(hit.distanceToSquared(origin).getReal() < maxDistance * maxDistance))
        {
            return false;
        }
        fractionOut = fraction;
        return true;
    }
} // namespace

// Tries the previous face, then the faces across the edges the movement crosses, then the whole
// mesh. The first face that passes closeOnFace is returned without a wider search.
zvaiPackedKey zvaiNavMeshQueryMediator::coherentGCP(const zvaiStreamingCollection& collection,
                                                    const GetClosestPointInput& input,
                                                    const CoherentInput& coherentInput,
                                                    zvVector4f& closestPointOut) const
{
    ZV_TIMER_BEGIN_LIST("LtcoherentGCP", "StgetMesh");
    const zvaiPackedKey previous = coherentInput.m_previousFaceKey;
    const zvaiNavMeshInstance* instance = usableFace(collection, previous);
    if (instance)
    {
        ZV_TIMER_SPLIT_LIST("Stprev");
        const int f = int(zvaiGetIndexFromPacked(previous));
        if (isFaceEnabled(input, instance, f) &&
            closeOnFace(*instance, f, input.m_position, coherentInput, closestPointOut))
        {
            ZV_TIMER_END_LIST();
            return previous;
        }

        ZV_TIMER_SPLIT_LIST("Stneighbors");
        // The vertical plane through the previous position and the movement: an edge the movement
        // crosses runs from its negative to its positive side.
        zvVector4f move, normal;
        move.setSub(input.m_position, coherentInput.m_previousPosition);
        normal.setCross(coherentInput.m_up, move);
        const zvReal offset = -normal.dot<3>(coherentInput.m_previousPosition).getReal();
        const zvaiNavMesh::Face& face = instance->getFace(f);
        // Internal edges name no section of their own, so the neighbour's key is built from this
        // one; an instance without a runtime id counts as section 0.
        const int section = instance->getRuntimeId() >= 0 ? instance->getRuntimeId() : 0;
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance->getEdge(e);
            if (!edge.hasOpposite() || edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY || edge.isBlocked())
            {
                continue;
            }
            zvVector4f a, b;
            instance->getEdgePointsWorld(e, a, b);
            // Moving along +x with up +z gives the normal +y. An edge from y = -1 to y = 1 is kept
            // as the way out, while one from 1 to -1, the way in, is skipped. End points on the
            // plane pass, so without movement the normal is zero and no edge is skipped here.
            if (normal.dot<3>(a).getReal() + offset > 0.0f || normal.dot<3>(b).getReal() + offset < 0.0f)
            {
                continue;
            }
            const int oppSection = edge.isExternal() ? int(edge.m_oppositeFace >> ZVAI_NUM_BITS_FOR_INDEX) : section;
            const int oppFace = edge.getOppositeFaceIndex();
            if (oppSection >= collection.getNumInstanceInfos())
            {
                continue;
            }
            // An external edge can lead into a section that is not loaded, which leaves a null
            // instance in its slot.
            const zvaiNavMeshInstance* opp = collection.m_instances[oppSection].m_instancePtr;
            if (opp == ZV_NULL || oppFace >= opp->getNumFaces() || !isFaceEnabled(input, opp, oppFace))
            {
                continue;
            }
            if (closeOnFace(*opp, oppFace, input.m_position, coherentInput, closestPointOut))
            {
                ZV_TIMER_END_LIST();
                return zvaiGetPackedKey(oppSection, oppFace);
            }
        }
    }
    ZV_TIMER_SPLIT_LIST("Stfull");
    const zvaiPackedKey key = getClosestPoint(input, closestPointOut);
    ZV_TIMER_END_LIST();
    return key;
}

// A hit on the previous face counts only within m_maxCoherentDistance of m_from; it is then
// returned without asking whether another face is hit sooner. Otherwise castRay decides.
bool zvaiNavMeshQueryMediator::coherentRc(const zvaiStreamingCollection& collection, const RaycastInput& input,
                                          const CoherentInput& coherentInput, HitDetails& hitOut) const
{
    ZV_TIMER_BEGIN_LIST("LtcoherentRc", "StgetMesh");
    const zvaiPackedKey previous = coherentInput.m_previousFaceKey;
    if (const zvaiNavMeshInstance* instance = usableFace(collection, previous))
    {
        ZV_TIMER_SPLIT_LIST("Stprev");
        const int f = int(zvaiGetIndexFromPacked(previous));
        zvSimdReal fraction;
        if (isFaceEnabled(input, instance, f) &&
            castPreviousFace(*instance, f, input.m_from, input.m_to, input.m_from, coherentInput, fraction))
        {
            hitOut.m_hitFraction = fraction;
            hitOut.m_hitFaceKey = previous;
            ZV_TIMER_END_LIST();
            return true;
        }
    }
    ZV_TIMER_SPLIT_LIST("Stfull");
    const bool hit = castRay(input, hitOut);
    ZV_TIMER_END_LIST();
    return hit;
}

bool zvaiNavMeshQueryMediator::coherentBrc(const zvaiStreamingCollection& collection,
                                           const BidirectionalRaycastInput& input, const CoherentInput& coherentInput,
                                           HitDetails& hitOut) const
{
    ZV_TIMER_BEGIN_LIST("LtcoherentBrc", "StgetMesh");
    const zvaiPackedKey previous = coherentInput.m_previousFaceKey;
    if (const zvaiNavMeshInstance* instance = usableFace(collection, previous))
    {
        ZV_TIMER_SPLIT_LIST("Stprev");
        const int f = int(zvaiGetIndexFromPacked(previous));
        zvVector4f start;
        // The ray starts at 2 * m_from - m_to, as far behind m_from as m_to lies ahead, so one
        // cast covers both directions and m_from sits at fraction 0.5. A hit at 0.55 becomes 0.1
        // and one at 0.45 becomes -0.1.
        start.setAdd(input.m_from, input.m_from);
        start.sub(input.m_to);
        zvSimdReal fraction;
        if (isFaceEnabled(input, instance, f) &&
            castPreviousFace(*instance, f, start, input.m_to, input.m_from, coherentInput, fraction))
        {
            // A fraction of the doubled segment, as one of m_from -> m_to (negative behind m_from).
            hitOut.m_hitFraction = fraction + fraction - zvSimdReal_1;
            hitOut.m_hitFaceKey = previous;
            ZV_TIMER_END_LIST();
            return true;
        }
    }
    ZV_TIMER_SPLIT_LIST("Stfull");
    const bool hit = castBidirectionalRay(input, hitOut);
    ZV_TIMER_END_LIST();
    return hit;
}
