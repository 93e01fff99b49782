/*
 * Brings the cached clearances back in line with the nav mesh once a step has restored or cut
 * faces. Control starts in resetClearanceCaches, which sizes each section's caches and then either
 * resets them all or gathers the faces near the changed ones, by box query or by flood, and resets
 * or recomputes those. Two caches are shared throughout: entries per face, found through
 * m_faceClearanceIndices, and one value per vertex, where -1 marks a vertex on a boundary edge and
 * a value above m_maxGlobalClearance means not computed. A refused block is not repaired in place:
 * it ends in a reset of every section.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterSavepoint.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <algorithm>

namespace
{
    typedef zvaiNavMeshCutterHelper Helper;

    // An edge names both its opposite face and its opposite edge, or neither. The scans that mark
    // boundary vertices check this just before they ask hasOpposite().
    void checkOpposites(const zvaiNavMesh::Edge& edge)
    {
        ZV_ASSERT(0x6AE4D2C3,
                  (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
    }

    /// The instance of a face key and the face index, or null when the key names no loaded face.
    zvaiNavMeshInstance* faceInstance(const zvaiStreamingCollection& collection, zvaiPackedKey key, int& faceOut)
    {
        const int section = int(zvaiGetRuntimeIdFromPacked(key));
        // Written before the key is tested, so the caller's index is set even when null comes
        // back. It only means something together with a non-null instance.
        faceOut = int(zvaiGetIndexFromPacked(key));
        if (key == ZVAI_INVALID_PACKED_KEY || section >= collection.getNumInstanceInfos())
        {
            return ZV_NULL;
        }
        zvaiNavMeshInstance* instance = collection.getInstanceAt(section);
        return instance && faceOut < instance->getNumFaces() ? instance : ZV_NULL;
    }

    zvVector4f zeroVector()
    {
        zvVector4f zero;
        zero.setZero();
        return zero;
    }

    /// A refused block may have left a cache short of the faces or values not reset: every cache starts again as
    /// not computed, in the room the apply stage reserved for it.
    void resetEveryClearanceCache(const zvaiStreamingCollection& collection)
    {
        for (int s = 0; s < collection.getNumInstanceInfos(); ++s)
        {
            zvaiNavMeshInstance* instance = collection.getInstanceAt(s);
            if (instance && instance->hasClearanceInfo())
            {
                instance->initClearanceCache();
                instance->resetVertexClearances();
            }
        }
    }

    /// Whether the section's face entries end where the starts of its faces say they do: the starts are a running
    /// sum, so the last face's start and entries give the room they all need. A refused room for the entries leaves
    /// the starts laid out past the cache's end.
    bool entriesHeld(const zvaiNavMeshInstance& instance)
    {
        // A face takes 3 * edges - 6 entries, floored at 0: 3 for a triangle, 6 for a quad. If the
        // last face is a quad starting at 30, the cache must hold at least 36. Testing the last
        // face is enough because the starts only grow.
        const int last = instance.getNumFaces() - 1;
        if (last < 0 || last >= instance.m_faceClearanceIndices.getSize())
        {
            // No faces need no entries, so an empty section passes; faces without a start for the
            // last one do not.
            return last < 0;
        }
        const int start = instance.getFaceClearanceIndex(last);
        return start >= 0 &&
               start + zvMax2(3 * int(instance.getFace(last).m_numEdges) - 6, 0) <= instance.m_clearanceCache.getSize();
    }

    /// Says a section whose clearance caches a refused block left short of its faces, vertices or face entries,
    /// once: the reset cannot lay them out without the room, and their readers must not take them for whole.
    void sayShortLayouts(const zvaiStreamingCollection& collection)
    {
        for (int s = 0; s < collection.getNumInstanceInfos(); ++s)
        {
            const zvaiNavMeshInstance* instance = collection.getInstanceAt(s);
            if (instance && instance->hasClearanceInfo() &&
                (instance->m_faceClearanceIndices.getSize() != instance->getNumFaces() ||
                 instance->m_globalClearanceCache.getSize() != instance->getNumVertices() || !entriesHeld(*instance)))
            {
                ZV_WARN(0x2BEB2579, "Out of memory laying out a nav-mesh section's clearance caches: they are left "
                                    "short of its faces, vertices or face entries.");
                // One message covers the whole collection, however many sections are short.
                return;
            }
        }
    }

    /// Whether the face's clearance entries and its vertices' values lie in the caches: a layout the heap refused
    /// leaves a face's start at -1, or its entries or vertices past the caches' ends.
    bool faceLaidOut(const zvaiNavMeshInstance& instance, int f)
    {
        if (f >= instance.m_faceClearanceIndices.getSize())
        {
            return false;
        }
        const zvaiNavMesh::Face& face = instance.getFace(f);
        const int start = instance.m_faceClearanceIndices[f];
        // The same room rule as entriesHeld, asked of one face: start 12 with 5 edges needs 9
        // entries, so a cache of 20 is too short and one of 21 is enough.
        if (start < 0 || start + zvMax2(3 * int(face.m_numEdges) - 6, 0) > instance.m_clearanceCache.getSize())
        {
            return false;
        }
        const int numValues = instance.m_globalClearanceCache.getSize();
        // Resetting or recomputing a face also writes the values of its vertices, so both ends of
        // each edge must have a slot.
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance.getEdge(e);
            if (edge.m_a >= numValues || edge.m_b >= numValues)
            {
                return false;
            }
        }
        return true;
    }

    /// Failure, said, when the heap refused a gather its room.
    zvResult saidRefused(bool refused)
    {
        if (!refused)
        {
            return ZV_SUCCESS;
        }
        ZV_WARN(0x5A1D0A0A, "Out of memory gathering the faces whose clearance a cut changed: not all are listed.");
        return ZV_FAILURE;
    }

    // The layer travels with the box because the merge keeps layers apart and the mediator query
    // uses it as its mask; toAabb drops it again for plain overlap tests.
    zvaiCutterClearanceAabb toRecord(const zvAabb& box, zvUint32 layer)
    {
        zvaiCutterClearanceAabb record;
        record.m_min = box.m_min;
        record.m_max = box.m_max;
        record.m_layer = layer;
        return record;
    }

    zvAabb toAabb(const zvaiCutterClearanceAabb& record)
    {
        zvAabb box;
        box.m_min = record.m_min;
        box.m_max = record.m_max;
        return box;
    }

    /// The global clearances of the owned vertices that have none, by the flood over their section.
    void calcOwnedVertexClearances(zvaiNavMeshInstance& instance, const zvaiStreamingCollection& collection,
                                   const zvVector4f& up)
    {
        // With fewer values than vertices, the lookups below could read past the end of the cache.
        if (instance.m_globalClearanceCache.getSize() < instance.getNumVertices())
        {
            return;
        }
        zvaiSectionAccessor accessor(collection);
        const zvSimdReal cap(instance.m_maxGlobalClearance);
        for (int f = instance.getNumOriginalFaces(); f < instance.getNumFaces(); ++f)
        {
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                continue;
            }
            const zvaiNavMesh::Face& face = instance.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvaiNavMesh::Edge& edge = instance.getEdge(e);
                // Only vertices added after the original ones are filled, and only when their
                // value is above the cap, the sign of not computed. With a cap of 5, a stored 3 or
                // a boundary's -1 is left alone.
                if (edge.m_a >= instance.getNumOriginalVertices() && edge.m_a < instance.getNumVertices() &&
                    instance.getGlobalClearance(edge.m_a) > instance.m_maxGlobalClearance)
                {
                    zvSimdReal value;
                    zvaiNavMeshTraversalUtils::computeVertexGlobalClearance(
                        value, accessor, zvaiGetPackedKey(instance.getRuntimeId(), f), edge, up, cap);
                }
            }
        }
    }
} // namespace

// Runs after the step has been applied or put back, since it reads the faces as they now stand.
// The first loop makes each section's caches fit its faces and vertices; only then can single
// faces be reset without writing past an end. CLEARANCE_RESET_ALL finishes its work in that loop,
// while the other methods go on to gather the affected faces. changedFaceKeys are the faces the
// step cut, and step, which may be null, tells which sections already had their layout rebuilt.
void zvaiNavMeshCutter::resetClearanceCaches(const zvArray<zvInt32>& updatedSections,
                                             const zvSetUint32& userEdgeSections,
                                             const zvArray<zvUint32>& changedFaceKeys,
                                             const zvaiNavMeshCutterSavepoint* step)
{
    const int method = m_clearanceResetMethod;
    if (method == CLEARANCE_RESET_ALL)
    {
        ZV_TIMER_BEGIN("TtResetAll");
    }
    else if (method == CLEARANCE_RESET_MEDIATOR)
    {
        ZV_TIMER_BEGIN("TtResetMediator");
    }
    else
    {
        ZV_TIMER_BEGIN("TtResetFlood");
    }
    zvaiStreamingCollection* collection = m_streamingCollection;
    const int numSlots = collection ? collection->getNumInstanceInfos() : 0;
    // Spans the whole reset, so a block refused inside a call that returns no result, such as
    // recomputeGlobalClearancesForFaces, still reaches the test near the end.
    zvAllocationWatch watch;
    bool gatherFailed = false;
    bool recomputeRefused = false;
    bool layoutShort = false;
    zvBitField sectionBits(numSlots, 0);
    // Can only hold when there is at least one slot, so the collection is not null here.
    if (sectionBits.getSize() < numSlots)
    {
        // Without the field no section can be told updated or not: every cache starts again.
        resetEveryClearanceCache(*collection);
        sayShortLayouts(*collection);
        ZV_TIMER_END();
        return;
    }
    for (int i = 0; i < updatedSections.getSize(); ++i)
    {
        const int s = updatedSections[i];
        // Entries outside the field name no section: skip them.
        if (s >= 0 && s < numSlots)
        {
            sectionBits.set(s);
        }
        else
        {
            ZV_ASSERT(0x149F6EFB, false, "m_storage.isBitInRange(index)");
        }
    }

    for (int s = 0; s < numSlots; ++s)
    {
        zvaiNavMeshInstance* instance = collection->getInstanceAt(s);
        if (instance == ZV_NULL)
        {
            continue;
        }
        // A section the step updated was laid out at its end for the faces it left; one it did not
        // update may lose faces to the compaction below, and is laid out here.
        const bool laidOut = sectionBits.get(s) != 0 && step && step->isClearanceLaidOut(instance);
        // Sections that lost user edges to the step without being updated by it are compacted
        // here. The vertex fill follows because it walks the owned faces the compaction leaves.
        // Both come before the hasClearanceInfo() test, so a section without clearance data is
        // compacted too.
        if (sectionBits.get(s) == 0 && userEdgeSections.contains(zvUint32(s)))
        {
            ZV_TIMER_BEGIN("Ttcompact");
            zvaiNavMeshUtils::compactOwnedFaces(*instance, collection);
            calcOwnedVertexClearances(*instance, *collection, m_up);
            ZV_TIMER_END();
        }
        if (!instance->hasClearanceInfo())
        {
            continue;
        }
        if (method == CLEARANCE_RESET_ALL)
        {
            if (!laidOut)
            {
                instance->initClearanceCache();
            }
            instance->resetVertexClearances();
            // Needs the reset just above: computeGlobalClearancesForSection only fills vertices
            // whose value still reads as not computed. A failure is remembered rather than
            // returned, so the remaining sections are still laid out before everything is reset at
            // the end.
            if (m_recomputeClearanceAfterCutting && computeGlobalClearancesForSection(*instance).isFailure())
            {
                recomputeRefused = true;
            }
            // With whole sections reset, faces queued for a clearance update have nothing left to
            // ask for.
            m_forceClearanceCalcFaceKeys.clear();
        }
        else
        {
            // Only the sizes are brought up to date here; which values become stale is decided
            // face by face in the block below.
            zvaiNavMeshUtils::resizeClearanceCache(*instance);
            instance->setupGlobalClearanceCache();
        }
    }

    if (method != CLEARANCE_RESET_ALL && collection)
    {
        zvArray<zvUint32> changed;
        changed.append(changedFaceKeys.begin(), changedFaceKeys.getSize());
        if (!m_forceClearanceCalcFaceKeys.isEmpty())
        {
            changed.append(m_forceClearanceCalcFaceKeys.begin(), m_forceClearanceCalcFaceKeys.getSize());
            std::sort(changed.begin(), changed.end());
            // Repeats are neighbours after the sort. Walking down, the upper of an equal pair is
            // overwritten by the last key: 3 3 5 7 becomes 3 7 5. The keys at or below i are still
            // untouched and sorted, so each later comparison stays valid, but the finished list is
            // no longer in order.
            for (int i = changed.getSize() - 2; i >= 0; --i)
            {
                if (changed[i] == changed[i + 1])
                {
                    changed[i + 1] = changed[changed.getSize() - 1];
                    changed.popBack();
                }
            }
            m_forceClearanceCalcFaceKeys.clear();
        }

        zvSetUint32 affected;
        affected.reserve(4 * changed.getSize());
        zvArray<zvaiCutterClearanceAabb> aabbs;
        aabbs.reserve(changed.getSize());
        zvReal extent = 0.0f;
        ZV_TIMER_BEGIN("Ttaabbs");
        for (int i = 0; i < changed.getSize(); ++i)
        {
            int f;
            const zvaiNavMeshInstance* instance = faceInstance(*collection, changed[i], f);
            if (instance == ZV_NULL)
            {
                continue;
            }
            zvAabb box;
            zvaiNavMeshUtils::calcFaceAabbWorld(*instance, f, zeroVector(), box);
            aabbs.pushBack(toRecord(box, instance->m_layer));
            extent = zvMax2(extent, instance->m_maxGlobalClearance);
        }
        ZV_TIMER_END();
        // One reach serves all boxes: twice the largest cap among the changed faces' sections.
        // With caps of 1.5 and 2 it is 4, so a box from 0 to 1 on x becomes -4 to 5.
        extent = 2.0f * extent;
        // Merged before growing, so only boxes of faces that really overlap are joined. Grown
        // boxes may overlap each other; the faces they share are held once by the set.
        mergeOverlappingAabbs(aabbs);
        zvVector4f grow;
        grow.set(extent, extent, extent, 0.0f);
        for (int i = 0; i < aabbs.getSize(); ++i)
        {
            aabbs[i].m_min.sub(grow);
            aabbs[i].m_max.add(grow);
        }
        // A short gather would leave the faces it missed stale: they are all reset below instead.
        const zvResult gathered = method == CLEARANCE_RESET_MEDIATOR
                                      ? gatherFacesByMediator(affected, aabbs)
                                      : floodFillClearanceFaces(affected, changed, aabbs);
        gatherFailed = gathered.isFailure();
        // A face the heap left without its layout would be reset past the caches' ends: every cache is reset below.
        for (int i = 0; i < affected.getCapacity() && !layoutShort; ++i)
        {
            int f;
            const zvaiNavMeshInstance* instance =
                affected.isSlotUsed(i) ? faceInstance(*collection, affected.m_elem[i], f) : ZV_NULL;
            // The null test must come first: for an unused slot faceInstance is not called and f
            // holds no value.
            layoutShort = instance && instance->hasClearanceInfo() && !faceLaidOut(*instance, f);
        }
        // Nothing is reset face by face when a layout is short, as that would write past a cache's
        // end; the full reset below takes over.
        if (layoutShort)
        {
        }
        else if (m_recomputeClearanceAfterCutting)
        {
            recomputeGlobalClearancesForFaces(affected);
        }
        else
        {
            for (int i = 0; i < affected.getCapacity(); ++i)
            {
                int f;
                zvaiNavMeshInstance* instance =
                    affected.isSlotUsed(i) ? faceInstance(*collection, affected.m_elem[i], f) : ZV_NULL;
                if (instance)
                {
                    instance->resetFaceClearances(f, true, true);
                }
            }
        }
        affected.clearAndDeallocate();
        aabbs.clearAndDeallocate();
        changed.clearAndDeallocate();
    }
    // Any one of these signs means some values may be stale or half written, and which ones is not
    // known. Dropping every value costs later computation but leaves none that describes the old
    // faces.
    if (watch.failed() || gatherFailed || recomputeRefused || layoutShort)
    {
        resetEveryClearanceCache(*collection);
    }
    // A failed gather or section recompute has already given its own warning. Only a refused block
    // or a short layout can mean that the caches lack room, so only these look for short sections.
    if (watch.failed() || layoutShort)
    {
        sayShortLayouts(*collection);
    }
    ZV_TIMER_END();
}

// Reduces the number of boxes to query or test. It makes a single pass over neighbours in order of
// minimum x, so some overlapping boxes may stay separate; that repeats work but leaves out no
// face, since the results go into a set.
void zvaiNavMeshCutter::mergeOverlappingAabbs(zvArray<zvaiCutterClearanceAabb>& aabbs)
{
    // Stable by construction order for equal minima, so that merging does not depend on the sort.
    std::stable_sort(aabbs.begin(), aabbs.end(),
                     [](const zvaiCutterClearanceAabb& a, const zvaiCutterClearanceAabb& b)
                     { return a.m_min.getComponent<0>() < b.m_min.getComponent<0>(); });
    for (int b = aabbs.getSize() - 1; b >= 1; --b)
    {
        if (b >= aabbs.getSize())
        {
            continue;
        }
        zvaiCutterClearanceAabb& lower = aabbs[b - 1];
        const zvaiCutterClearanceAabb& upper = aabbs[b];
        // Boxes of different layers stay apart even when they overlap, because a merged record
        // could carry only one layer.
        if (lower.m_layer != upper.m_layer || !toAabb(lower).overlaps(toAabb(upper)))
        {
            continue;
        }
        lower.m_min.setMin(lower.m_min, upper.m_min);
        lower.m_max.setMax(lower.m_max, upper.m_max);
        // The last box fills the gap. With x spans 0-2, 1-4 and 6-7 that overlap on the other axes
        // where they do on x, the second joins the first as 0-4 and 6-7 moves into slot 1. The
        // order above b is lost, but the walk goes down and next compares b - 1 with b - 2.
        aabbs[b] = aabbs[aabbs.getSize() - 1];
        aabbs.popBack();
    }
}

// Asks the mediator for the faces in each grown box, whether or not they are linked to a changed
// face. facesOut is added to, not cleared, and on failure it holds only part of the answer.
zvResult zvaiNavMeshCutter::gatherFacesByMediator(zvSetUint32& facesOut,
                                                  const zvArray<zvaiCutterClearanceAabb>& aabbs) const
{
    if (m_streamingCollection == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    ZV_TIMER_BEGIN("Ttmediator");
    zvAllocationWatch watch;
    zvaiDynamicNavMeshQueryMediator* mediator = new zvaiDynamicNavMeshQueryMediator(
        m_streamingCollection, m_streamingCollection->getTree(), const_cast<zvaiNavMeshCutter*>(this));
    bool refused = mediator == ZV_NULL;
    zvArray<zvUint32> hits;
    for (int i = 0; i < aabbs.getSize() && !refused; ++i)
    {
        zvaiNavMeshQueryMediator::AabbQueryInput input;
        input.m_layerMask = aabbs[i].m_layer;
        input.m_aabb = toAabb(aabbs[i]);
        hits.clear();
        // Hits reported before a refusal are still inserted below; the loop condition then ends
        // the queries.
        refused = mediator->queryAabb(input, hits).isFailure();
        for (int h = 0; h < hits.getSize(); ++h)
        {
            facesOut.insert(hits[h]);
            int f;
            const zvaiNavMeshInstance* instance = faceInstance(*m_streamingCollection, hits[h], f);
            // A hit on a cut piece also brings in the original face it came from, as the flood
            // does, so that both are reset.
            if (instance && f >= instance->getNumOriginalFaces())
            {
                facesOut.insert(getOriginalFaceKey(hits[h]));
            }
        }
    }
    hits.clearAndDeallocate();
    if (mediator)
    {
        // Gives up the reference that came with creating the mediator; it is not deleted directly.
        mediator->removeReference();
    }
    ZV_TIMER_END();
    return saidRefused(refused || watch.failed());
}

// Spreads from the changed faces over their links and goes on only through faces whose box touches
// one of aabbs. A nearby face with no such path to a start is not found, unlike with the mediator,
// and layers are not compared. The walk runs on original faces, whose edges keep the links while a
// face is cut; the pieces are added to the result alongside them.
zvResult zvaiNavMeshCutter::floodFillClearanceFaces(zvSetUint32& facesOut, const zvArray<zvUint32>& startFaces,
                                                    const zvArray<zvaiCutterClearanceAabb>& aabbs) const
{
    if (m_streamingCollection == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    ZV_TIMER_BEGIN("Ttfloodfill");
    zvAllocationWatch watch;
    bool refused = false;
    const zvaiStreamingCollection& collection = *m_streamingCollection;
    zvSetUint32 visited;
    visited.reserve(4 * startFaces.getSize());
    zvArray<zvUint32> stack;
    stack.append(startFaces.begin(), startFaces.getSize());
    zvArray<zvUint32> pieces;
    zvSetUint32 across;
    while (!stack.isEmpty())
    {
        const zvUint32 t = stack[stack.getSize() - 1];
        stack.popBack();
        // A face can be pushed by several neighbours before it is handled, so the stack may hold
        // it more than once; later copies are dropped here.
        if (visited.contains(t))
        {
            continue;
        }
        int f;
        const zvaiNavMeshInstance* instance = faceInstance(collection, t, f);
        bool touches = false;
        if (instance)
        {
            zvAabb box;
            zvaiNavMeshUtils::calcFaceAabbWorld(*instance, f, zeroVector(), box);
            for (int i = 0; i < aabbs.getSize() && !touches; ++i)
            {
                touches = box.overlaps(toAabb(aabbs[i]));
            }
        }
        // A key that names no loaded face also ends here, so instance is not null below. The face
        // is marked visited to spare a second box test, and its neighbours are not followed.
        if (!touches)
        {
            visited.insert(t);
            continue;
        }
        pieces.clear();
        const bool isOriginal = f < instance->getNumOriginalFaces();
        ZV_ASSERT(0x1BB01670, isOriginal, "fIdx < m_numOriginalFaces");
        // A false return alone is normal for a face that was never cut. Together with a count
        // above zero it means that the pieces exist but could not be listed.
        if (isOriginal && !getCutFaceKeys(t, pieces) && getNumCutFaces(t) > 0)
        {
            // The pieces hold the links across a seam: without them the fill stops short.
            refused = true;
            break;
        }
        for (int i = 0; i < pieces.getSize(); ++i)
        {
            facesOut.insert(pieces[i]);
        }
        facesOut.insert(t);
        if (!isOriginal)
        {
            visited.insert(t);
            continue;
        }
        const zvaiNavMesh::Face& face = instance->getOriginalFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiPackedKey opposite = Helper::getGlobalOppositeFaceKey(*instance, instance->getOriginalEdge(e));
            if (opposite != ZVAI_INVALID_PACKED_KEY && !visited.contains(opposite))
            {
                stack.pushBack(opposite);
            }
        }
        const int flags = instance->getFaceFlags(f);
        if ((flags & zvaiNavMesh::FACE_STREAMING) != 0 && (flags & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            // A cut seam face: its pieces hold the links across the seam.
            for (int i = 0; i < pieces.getSize(); ++i)
            {
                ZV_ASSERT(0x21B53BBA, zvaiGetRuntimeIdFromPacked(t) == zvaiGetRuntimeIdFromPacked(pieces[i]),
                          "zvaiGetRuntimeIdFromPacked(faceKey) == zvaiGetRuntimeIdFromPacked(thisCutFaces[i])");
                const zvaiNavMesh::Face& piece = instance->getFace(int(zvaiGetIndexFromPacked(pieces[i])));
                for (int e = piece.m_startEdgeIndex; e < piece.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = instance->getEdge(e);
                    // Links inside the section were already followed through the original edges;
                    // only those into another section are wanted here.
                    if (!edge.isExternal() || !edge.hasOpposite())
                    {
                        continue;
                    }
                    int of;
                    const zvaiNavMeshInstance* other = faceInstance(collection, edge.m_oppositeFace, of);
                    // The far side may be cut as well, so the link can name a piece. It is turned
                    // back into its original face, the kind of key that the stack and visited work
                    // with.
                    const zvaiPackedKey original = other && of >= other->getNumOriginalFaces()
                                                       ? getOriginalFaceKey(edge.m_oppositeFace)
                                                       : edge.m_oppositeFace;
                    if (other && original != ZVAI_INVALID_PACKED_KEY && !visited.contains(original))
                    {
                        // Several pieces often border the same face across the seam; the set
                        // pushes it once.
                        across.insert(original);
                    }
                }
            }
            for (int i = 0; i < across.getCapacity(); ++i)
            {
                if (across.isSlotUsed(i))
                {
                    stack.pushBack(across.m_elem[i]);
                }
            }
            across.clearAndDeallocate();
        }
        visited.insert(t);
    }
    pieces.clearAndDeallocate();
    stack.clearAndDeallocate();
    visited.clearAndDeallocate();
    ZV_TIMER_END();
    return saidRefused(refused || watch.failed());
}

// Works in two passes. The first resets the faces, marks the ends of boundary or blocked edges
// with -1 and collects the start vertices of the linked edges. The second computes the collected
// vertices, so it runs after all the marks are known: a vertex collected from one face may be
// marked by a later one.
void zvaiNavMeshCutter::recomputeGlobalClearancesForFaces(const zvSetUint32& faceKeys) const
{
    if (m_streamingCollection == ZV_NULL)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtrecomputeGlobalClearancesForFaces");
    zvaiDynamicNavMeshQueryMediator* mediator = new zvaiDynamicNavMeshQueryMediator(
        m_streamingCollection, m_streamingCollection->getTree(), const_cast<zvaiNavMeshCutter*>(this));
    if (mediator == ZV_NULL)
    {
        // The refused block is the caller's sign: the clearances are left as they were.
        ZV_TIMER_END();
        return;
    }
    const zvSimdReal minusOne(-1.0f);
    zvSetUint32 vertices;
    for (int i = 0; i < faceKeys.getCapacity(); ++i)
    {
        int f;
        zvaiNavMeshInstance* instance =
            faceKeys.isSlotUsed(i) ? faceInstance(*m_streamingCollection, faceKeys.m_elem[i], f) : ZV_NULL;
        if (instance == ZV_NULL || instance->m_globalClearanceCache.getSize() < instance->getNumVertices())
        {
            continue;
        }
        instance->resetFaceClearances(f, true, false);
        const zvaiNavMesh::Face& face = instance->getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance->getEdge(e);
            checkOpposites(edge);
            if (!edge.hasOpposite() || edge.isBlocked())
            {
                instance->setGlobalVertexClearance(edge.m_a, minusOne);
                instance->setGlobalVertexClearance(edge.m_b, minusOne);
            }
            else
            {
                // The section id is packed with the vertex index, so vertex 7 of section 0 and
                // vertex 7 of section 1 stay two entries.
                vertices.insert(zvaiGetPackedKey(instance->getRuntimeId(), edge.m_a));
            }
        }
    }
    for (int i = 0; i < vertices.getCapacity(); ++i)
    {
        if (!vertices.isSlotUsed(i))
        {
            continue;
        }
        const int s = int(zvaiGetRuntimeIdFromPacked(vertices.m_elem[i]));
        const int v = int(zvaiGetIndexFromPacked(vertices.m_elem[i]));
        zvaiNavMeshInstance* instance =
            s < m_streamingCollection->getNumInstanceInfos() ? m_streamingCollection->getInstanceAt(s) : ZV_NULL;
        // Vertices marked as boundary keep their -1. The comparison is exact, so the cache has to
        // give back -1 just as it was stored.
        if (instance == ZV_NULL || v >= instance->getNumVertices() || instance->getGlobalClearance(v) == -1.0f)
        {
            continue;
        }
        zvSimdReal value;
        zvaiNavMeshTraversalUtils::calcVertexClearance(value, *instance, *mediator, v, m_up);
        instance->setGlobalVertexClearance(v, value);
    }
    vertices.clearAndDeallocate();
    mediator->removeReference();
    ZV_TIMER_END();
}

// Fills the vertex values of a whole section and expects them to have been reset before the call,
// since a value already at or below the cap is kept. On failure no computed value remains in use:
// the caller learns of it through the result and resets every cache.
zvResult zvaiNavMeshCutter::computeGlobalClearancesForSection(zvaiNavMeshInstance& instance) const
{
    if (m_streamingCollection == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    // A vertex cache the heap refused room to grow is short of the vertices: nothing is written into it.
    if (instance.getNumVertices() != instance.m_globalClearanceCache.getSize())
    {
        ZV_WARN(0x2BEB2578, "A section's vertex clearance cache is short of its vertices: its global clearances are "
                            "not computed.");
        return ZV_FAILURE;
    }
    // A refused query would answer no boundary and so the cap: the values are only kept when none was refused.
    zvAllocationWatch watch;
    zvaiDynamicNavMeshQueryMediator* mediator = new zvaiDynamicNavMeshQueryMediator(
        m_streamingCollection, m_streamingCollection->getTree(), const_cast<zvaiNavMeshCutter*>(this));
    if (mediator == ZV_NULL)
    {
        ZV_WARN(0x62A79A44, "Out of memory computing a section's global clearances: they are left not computed.");
        return ZV_FAILURE;
    }
    const zvSimdReal minusOne(-1.0f);
    for (int f = 0; f < instance.getNumFaces(); ++f)
    {
        if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            continue;
        }
        const zvaiNavMesh::Face& face = instance.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = instance.getEdge(e);
            checkOpposites(edge);
            if (!edge.hasOpposite() || edge.isBlocked())
            {
                instance.setGlobalVertexClearance(edge.m_a, minusOne);
                instance.setGlobalVertexClearance(edge.m_b, minusOne);
            }
        }
    }
    for (int v = 0; v < instance.getNumVertices() && !watch.failed(); ++v)
    {
        // Skips the boundary vertices marked above: with a cap of 5, a -1 fails this test while a
        // reset value passes. The loop also stops at the first refused block, as the results are
        // then thrown away.
        if (instance.getGlobalClearance(v) > instance.m_maxGlobalClearance)
        {
            zvSimdReal value;
            zvaiNavMeshTraversalUtils::calcVertexClearance(value, instance, *mediator, v, m_up);
            instance.setGlobalVertexClearance(v, value);
        }
    }
    mediator->removeReference();
    if (watch.failed())
    {
        // The whole section goes back to not computed, boundary marks included, because the value
        // that was spoiled by the refusal cannot be told from the good ones.
        for (int v = 0; v < instance.m_globalClearanceCache.getSize(); ++v)
        {
            instance.m_globalClearanceCache[v].setBits(zvaiNavMeshInstance::GLOBAL_CLEARANCE_RESET);
        }
        ZV_WARN(0x62A79A44, "Out of memory computing a section's global clearances: they are left not computed.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}
