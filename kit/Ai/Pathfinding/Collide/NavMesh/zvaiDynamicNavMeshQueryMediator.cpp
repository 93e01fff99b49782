/*
 * Answers closest-point, boundary-edge, ray, sphere and box queries over the sections of a
 * streaming collection, by walking a tree whose leaves name sections and asking each reached
 * section's own mediator. Every query builds a collector on the stack; the tree calls its
 * processLeaf, and the collector keeps the best key or appends the faces found. Closest queries
 * hand the cutter on to the section, while casts and box queries themselves exchange a hidden face
 * for the pieces cut from it. Queries are in world space and must not name an instance, because
 * the collectors fill in the instance for each leaf.
 */
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshQueryMediator Mediator;

    // A section's mediator can still return a hidden face, which is why casts and box queries test
    // the faces they get back. The index must be below the instance's face count; callers compare
    // it first.
    bool isHidden(const zvaiNavMeshInstance& instance, int f)
    {
        return (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
    }

    /// The section's instance and mediator for a tree leaf, or false to pass the leaf over.
    bool sectionOfLeaf(const zvaiStreamingCollection& collection, zvUint32 leafData,
                       const zvaiNavMeshInstance*& instanceOut, const zvaiNavMeshQueryMediator*& mediatorOut)
    {
        // The comparison is unsigned, so an index that passes also fits the int used for the
        // lookup below. The outputs are untouched on this path and the next.
        if (leafData >= zvUint32(collection.getNumInstanceInfos()))
        {
            return false;
        }
        const zvaiStreamingCollection::InstanceInfo& info = collection.m_instances[int(leafData)];
        // A slot can lack an instance while the tree still has a leaf for it; such a leaf adds
        // nothing to the query.
        if (info.m_instancePtr == ZV_NULL)
        {
            return false;
        }
        ZV_ASSERT(0x3A6E5C01, info.m_mediator, "mediator");
        // Leaf data, the slot in the collection and the runtime id must be the same number, since
        // the keys a section returns carry the runtime id and callers find the section again
        // through it.
        ZV_ASSERT(0x3A6E5C02, info.m_instancePtr->getRuntimeId() == int(leafData),
                  "meshInstance->getRuntimeId() == leafIdx");
        instanceOut = info.m_instancePtr;
        mediatorOut = info.m_mediator;
        return info.m_mediator != ZV_NULL;
    }

    // The collectors set the instance on their own copy of the input, so one named by the caller
    // would be overwritten. The checks are assertions only and do not end the query.
    void checkWorldSpace(const Mediator::QueryInputBase& input)
    {
        ZV_ASSERT(0x7CCA7907, input.m_instance == ZV_NULL,
                  "Querying a specific zvaiNavMeshInstance is not supported through zvaiDynamicNavMeshQueryMediator.");
        ZV_ASSERT(0x7CCA7908, input.m_localToWorldTransform == ZV_NULL,
                  "Local-to-world transform is not supported through zvaiDynamicNavMeshQueryMediator - all queries "
                  "most be in world space.");
    }

    /// Keeps the caller's filter and also refuses hidden faces, for the second cast through a hole.
    class VisibleFaceFilter : public zvaiSpatialQueryHitFilter
    {
    public:
        explicit VisibleFaceFilter(const zvaiSpatialQueryHitFilter* inner) : m_inner(inner) {}

        bool isNavMeshInstanceEnabled(const zvaiNavMeshInstance* instance, zvUint32 filterInfo,
                                      zvUlong userData) const override
        {
            return m_inner == ZV_NULL || m_inner->isNavMeshInstanceEnabled(instance, filterInfo, userData);
        }
        bool isNavMeshFaceEnabled(const zvaiNavMeshInstance* instance, int faceIndex, zvUint32 filterInfo,
                                  zvUlong userData) const override
        {
            // The hidden test comes first, so the caller's filter is not asked about hidden faces.
            // Without an instance there are no flags to read and the caller's filter decides
            // alone.
            return (instance == ZV_NULL || !isHidden(*instance, faceIndex)) &&
                   (m_inner == ZV_NULL || m_inner->isNavMeshFaceEnabled(instance, faceIndex, filterInfo, userData));
        }
        // This filter is only put into nav-mesh casts, so the volume tests let everything pass.
        bool isNavVolumeInstanceEnabled(const zvaiNavVolumeInstance*, zvUint32, zvUlong) const override { return true; }
        bool isNavVolumeCellEnabled(const zvaiNavVolumeInstance*, int, zvUint32, zvUlong) const override
        {
            return true;
        }

        // Borrowed from the cast input, and null when the caller set no filter; then every face
        // that is not hidden passes.
        const zvaiSpatialQueryHitFilter* m_inner;
    };

    // Keeps the nearest result over the sections. IsBoundary selects the section query and the
    // source of the squared distance. m_bestKey stays invalid until a section gives a strictly
    // nearer point, and closestOverSections reads it after the walk.
    template <typename Input, bool IsBoundary>
    class SectionClosestCollector : public zvcdAabbTreeQueries::ClosestPointCollector
    {
    public:
        SectionClosestCollector(const Input& input, const zvaiStreamingCollection& collection,
                                zvaiNavMeshCutter* cutter)
            : m_input(input), m_collection(collection), m_cutter(cutter), m_bestKey(ZVAI_INVALID_PACKED_KEY)
        {
        }

        zvSimdReal processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, const zvVector4f& point,
                               zvVector4f& closestPoint, zvSimdReal bestSquaredDistance) override
        {
            const zvaiNavMeshInstance* instance;
            const zvaiNavMeshQueryMediator* mediator;
            if (!sectionOfLeaf(m_collection, leafData, instance, mediator))
            {
                return bestSquaredDistance;
            }
            // The caller's input is shared by all leaves, so the instance, cutter and radius of
            // one section go into a copy.
            Input copy = m_input;
            copy.setInstance(instance);
            copy.m_navMeshCutter = m_cutter;
            // The best squared distance becomes this section's search radius: 9 gives a radius of
            // 3. Zero or less gives 0, which keeps a negative value out of the square root.
            const zvReal best = bestSquaredDistance.getReal();
            // A section can only win by being nearer than the best so far.
            copy.m_queryRadius = best > 0.0f ? std::sqrt(best) : 0.0f;
            zvVector4f candidate = point;
            zvaiPackedKey key;
            if constexpr (IsBoundary)
            {
                key = mediator->getClosestBoundaryEdge(copy, candidate);
            }
            else
            {
                key = mediator->getClosestPoint(copy, candidate);
            }
            if (key == ZVAI_INVALID_PACKED_KEY)
            {
                return bestSquaredDistance;
            }
            // The boundary query leaves its squared distance in w, while for faces it is computed
            // here: a point at the origin and a candidate at (3, 4, 0) give 25.
            const zvSimdReal d2 = IsBoundary ? candidate.getW() : candidate.distanceToSquared(point);
            // On a tie the section found earlier keeps its key and point. The whole vector is
            // taken over, so a boundary result carries its w on to the caller.
            if (d2.getReal() < best)
            {
                m_bestKey = key;
                closestPoint = candidate;
            }
            return d2;
        }

        const Input& m_input;
        const zvaiStreamingCollection& m_collection;
        zvaiNavMeshCutter* m_cutter;
        zvaiPackedKey m_bestKey;
    };

    // Serves ray and sphere casts alike. A hit is accepted only when its fraction is below the
    // current one, so the last one accepted is the nearest, and the two best members describe it
    // when the walk ends.
    class SectionRayCaster : public zvcdAabbTreeQueries::RaycastCollector
    {
    public:
        SectionRayCaster(const Mediator::SphereCastInput& input, const zvaiStreamingCollection& collection,
                         zvaiNavMeshCutter* cutter, bool isSphereCast)
            : m_castInput(input), m_collection(collection), m_cutter(cutter), m_bestFraction(1.0f),
              m_bestKey(ZVAI_INVALID_PACKED_KEY), m_isSphereCast(isSphereCast)
        {
            // Kept in world space for the tests against cut pieces, which use the world-space face
            // helpers.
            m_worldRay.setEndPoints(input.m_from, input.m_to);
        }

        // Returns true and lowers the fraction only for an accepted hit; on false the fraction and
        // the best members are unchanged, so sections already visited keep their result.
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&, zvSimdReal& fraction) override
        {
            ZV_ASSERT(0x531408E4, m_castInput.m_from.isOk<3>(), "m_castInput.m_from.isOk<3>()");
            ZV_ASSERT(0x531408E4, m_castInput.m_to.isOk<3>(), "m_castInput.m_to.isOk<3>()");
            const zvaiNavMeshInstance* instance;
            const zvaiNavMeshQueryMediator* mediator;
            if (!sectionOfLeaf(m_collection, leafData, instance, mediator))
            {
                return false;
            }
            // The cutter is not handed on here, so the section may report a hidden face; that case
            // is sorted out after the cast.
            Mediator::SphereCastInput copy = m_castInput;
            copy.setInstance(instance);
            Mediator::HitDetails hit;
            if (!castSection(*mediator, copy, fraction, hit))
            {
                return false;
            }
            ZV_ASSERT(0x79A8C20E, zvaiGetRuntimeIdFromPacked(hit.m_hitFaceKey) == zvUint32(instance->getRuntimeId()),
                      "zvaiGetRuntimeIdFromPacked(tempHit.m_hitFaceKey) == meshInstance->getRuntimeId()");
            // The low bits of a packed key are the face index and the rest identifies the section.
            // The index is compared with the face count before its flags are read.
            const int f = int(hit.m_hitFaceKey & (ZVAI_MAX_NUM_FACES - 1));
            if (m_cutter && f < instance->getNumFaces() && isHidden(*instance, f) &&
                !replaceByPiece(*instance, fraction, hit))
            {
                // The pieces leave a hole where the cast meets the hidden face: what lies under the hole
                // in this section still counts.
                VisibleFaceFilter visible(copy.m_hitFilter);
                copy.m_hitFilter = &visible;
                // The second cast overwrites the hit on the hidden face and must beat the same
                // fraction. The filter lives only in this block, which is enough because the copy
                // is not used after it.
                if (!castSection(*mediator, copy, fraction, hit))
                {
                    return false;
                }
            }
            m_bestFraction = hit.m_hitFraction;
            m_bestKey = hit.m_hitFaceKey;
            fraction = hit.m_hitFraction;
            return true;
        }

        // The hit must be strictly nearer than the given fraction: with 0.4 already found, a
        // section hit at 0.4 or 0.5 is refused. The hit structure may have been written even when
        // the result is false.
        bool castSection(const zvaiNavMeshQueryMediator& mediator, const Mediator::SphereCastInput& copy,
                         zvSimdReal fraction, Mediator::HitDetails& hit) const
        {
            const bool hits = m_isSphereCast ? mediator.castSphere(copy, hit)
                                             : mediator.castRay(static_cast<const Mediator::RaycastInput&>(copy), hit);
            return hits && hit.m_hitFraction.getReal() < fraction.getReal();
        }

        /// Replaces a hit on a hidden face by the piece the cast meets; false when none qualifies.
        bool replaceByPiece(const zvaiNavMeshInstance& instance, zvSimdReal fraction, Mediator::HitDetails& hit) const
        {
            // The pieces are a run of the section's faces, walked in place: a list of their keys could be
            // refused room and the cast would then fall through the hole they fill.
            int first;
            int last;
            m_cutter->getCutFaceRange(hit.m_hitFaceKey, first, last);
            // A negative start means the hidden face has no pieces, so the caller goes on to look
            // beneath it. Otherwise the range includes its last index.
            if (first < 0)
            {
                return false;
            }
            const zvUint32 section = zvaiGetRuntimeIdFromPacked(hit.m_hitFaceKey);
            zvaiPackedKey bestPiece = ZVAI_INVALID_PACKED_KEY;
            zvSimdReal bestFraction = fraction;
            for (int p = first; p <= last; ++p)
            {
                // The section's cast put only the hidden face to the caller's filter, so each
                // piece has to be put to it separately.
                if (p >= instance.getNumFaces() || !Mediator::isFaceEnabled(m_castInput, &instance, p))
                {
                    continue;
                }
                if (!m_isSphereCast)
                {
                    // The pieces lie in the hidden face's plane: the fraction stays the section's.
                    zvSimdReal parameter;
                    // A ray meets all pieces of a face at the same fraction, so the first piece it
                    // crosses settles the key and the search stops. The parameter is not used for
                    // the result.
                    if (zvaiNavMeshUtils::lineIntersectsFaceWorld(instance, p, m_worldRay, parameter))
                    {
                        bestPiece = zvaiGetPackedKey(section, p);
                        bestFraction = hit.m_hitFraction;
                        break;
                    }
                    continue;
                }
                // A swept sphere can touch pieces at different fractions, so all are tried and the
                // nearest wins. Starting from 0.6, pieces at 0.5, 0.3 and 0.4 give 0.3, while a
                // lone piece at 0.7 leaves no result.
                zvSimdReal pieceFraction;
                if (zvaiNavMeshUtils::castSphereFaceWorld(instance, p, m_worldRay, m_castInput.m_radius,
                                                          pieceFraction) &&
                    pieceFraction.getReal() < bestFraction.getReal())
                {
                    bestPiece = zvaiGetPackedKey(section, p);
                    bestFraction = pieceFraction;
                }
            }
            if (bestPiece == ZVAI_INVALID_PACKED_KEY)
            {
                return false;
            }
            hit.m_hitFaceKey = bestPiece;
            hit.m_hitFraction = bestFraction;
            return true;
        }

        const Mediator::SphereCastInput& m_castInput;
        zvcdRay m_worldRay;
        const zvaiStreamingCollection& m_collection;
        zvaiNavMeshCutter* m_cutter;
        zvSimdReal m_bestFraction;
        zvaiPackedKey m_bestKey;
        bool m_isSphereCast;
    };

    // Appends the faces of each section that touch the box. Faces that are not hidden go straight
    // to the caller's array; pieces of hidden ones are gathered and follow once the section's
    // other faces are done.
    class SectionBoxQuery : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        SectionBoxQuery(const Mediator::AabbQueryInput& input, const zvaiStreamingCollection& collection,
                        zvaiNavMeshCutter* cutter, zvArray<zvUint32>& hitsOut, zvReal tolerance)
            : m_input(input), m_collection(collection), m_cutter(cutter), m_hitsOut(hitsOut), m_tolerance(tolerance),
              m_refused(false)
        {
        }

        // Returning true continues with the next section, also when this one is passed over; false
        // ends the whole walk and is used only when memory is refused.
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView&) override
        {
            const zvaiNavMeshInstance* instance;
            const zvaiNavMeshQueryMediator* mediator;
            if (!sectionOfLeaf(m_collection, leafData, instance, mediator))
            {
                return true;
            }
            Mediator::AabbQueryInput copy = m_input;
            copy.setInstance(instance);
            zvArray<zvUint32> faces;
            zvArray<zvUint32> gathered;
            zvArray<zvaiPackedKey> pieces;
            if (mediator->queryAabb(copy, faces).isFailure())
            {
                return refuse(faces, gathered, pieces);
            }
            zvVector4f extent;
            extent.setAll(m_tolerance);
            // Walked from last to first, so a section's plain faces reach the caller in the
            // reverse of the order its mediator gave.
            for (int i = faces.getSize() - 1; i >= 0; --i)
            {
                const int f = int(faces[i] & (ZVAI_MAX_NUM_FACES - 1));
                if (m_cutter == ZV_NULL || f >= instance->getNumFaces() || !isHidden(*instance, f))
                {
                    if (!take(m_hitsOut, 1))
                    {
                        return refuse(faces, gathered, pieces);
                    }
                    m_hitsOut.pushBackUnchecked(faces[i]);
                    continue;
                }
                // One list is reused for all hidden faces of the section and must be empty here,
                // or pieces of the previous face would be gathered twice.
                pieces.clear();
                int first;
                int last;
                // The cutter's pushes cannot say they were refused: its pieces get their room here first.
                if (m_cutter->getCutFaceRange(faces[i], first, last) && !take(pieces, last - first + 1))
                {
                    return refuse(faces, gathered, pieces);
                }
                m_cutter->getCutFaceKeys(faces[i], pieces);
                // Pieces are filtered in place, so the index advances only when one is kept: if A
                // is dropped from A, B, C, the list becomes C, B and C is tested next in the same
                // slot. The order of the pieces is not preserved.
                for (int j = 0; j < pieces.getSize();)
                {
                    const int p = int(pieces[j] & (ZVAI_MAX_NUM_FACES - 1));
                    bool keep = p < instance->getNumFaces() && Mediator::isFaceEnabled(m_input, instance, p);
                    if (keep)
                    {
                        zvAabb box;
                        zvaiNavMeshUtils::calcFaceAabbWorld(*instance, p, extent, box);
                        ZV_ASSERT(0x3F5578FC, box.isValid(), "Invalid AABB in zvAabb::overlaps.");
                        ZV_ASSERT(0x76DD800A, m_input.m_aabb.isValid(), "Invalid AABB in zvAabb::overlaps.");
                        // The section matched the hidden face as a whole; a piece of it may lie
                        // outside the box, so each is tested with its own bounds, computed with
                        // the tolerance.
                        keep = box.overlaps(m_input.m_aabb);
                    }
                    if (keep)
                    {
                        ++j;
                    }
                    else
                    {
                        pieces[j] = pieces.back();
                        pieces.popBack();
                    }
                }
                if (!take(gathered, pieces.getSize()))
                {
                    return refuse(faces, gathered, pieces);
                }
                for (int j = 0; j < pieces.getSize(); ++j)
                {
                    gathered.pushBackUnchecked(pieces[j]);
                }
            }
            // Room for all gathered pieces is secured in one step, which the unchecked pushes
            // below rely on.
            if (!take(m_hitsOut, gathered.getSize()))
            {
                return refuse(faces, gathered, pieces);
            }
            for (int j = 0; j < gathered.getSize(); ++j)
            {
                m_hitsOut.pushBackUnchecked(gathered[j]);
            }
            faces.clearAndDeallocate();
            gathered.clearAndDeallocate();
            pieces.clearAndDeallocate();
            return true;
        }

        /// Room for n more; grown as a push would grow it, so the arrays keep the sizes they had.
        static bool take(zvArray<zvUint32>& a, int n)
        {
            // With size and capacity 8, one more element needs 9 and reserves 16, while 20 more
            // need 28 and reserve 28. Asking for none succeeds without a reservation.
            const int need = a.getSize() + n;
            return need <= a.getCapacity() || a.reserve(zvMax2(need, 2 * a.getCapacity())).isSuccess();
        }

        /// Stops the query: the caller takes back what it appended.
        bool refuse(zvArray<zvUint32>& faces, zvArray<zvUint32>& gathered, zvArray<zvUint32>& pieces)
        {
            faces.clearAndDeallocate();
            gathered.clearAndDeallocate();
            pieces.clearAndDeallocate();
            // The tree's walk does not report why it stopped, so this flag is how queryAabb tells
            // a refusal from a complete answer.
            m_refused = true;
            return false;
        }

        const Mediator::AabbQueryInput& m_input;
        const zvaiStreamingCollection& m_collection;
        zvaiNavMeshCutter* m_cutter;
        zvArray<zvUint32>& m_hitsOut;
        zvReal m_tolerance;
        bool m_refused;
    };

    // Null is accepted because a mediator can be built without a cutter.
    template <typename T> void addReferenceTo(T* object)
    {
        if (object)
        {
            object->addReference();
        }
    }
    /// An object of a loaded block is never counted and may already be cleaned up: no call on it.
    template <typename T> void releaseReferenceTo(T* object)
    {
        if (object && zvReferencedObject::isCounted(object))
        {
            object->removeReference();
        }
    }
} // namespace

// Shares ownership of all three objects until destruction. Without a cutter, hidden faces are
// treated like any other face in casts and box queries.
zvaiDynamicNavMeshQueryMediator::zvaiDynamicNavMeshQueryMediator(zvaiStreamingCollection* collection,
                                                                 zvcdDynamicAabbTree* tree, zvaiNavMeshCutter* cutter)
    : m_collection(collection), m_aabbTree(tree), m_cutter(cutter), m_cutAabbTolerance(0.05f)
{
    addReferenceTo(collection);
    addReferenceTo(tree);
    addReferenceTo(cutter);
}

zvaiDynamicNavMeshQueryMediator::~zvaiDynamicNavMeshQueryMediator()
{
    releaseReferenceTo(m_cutter);
    releaseReferenceTo(m_aabbTree);
    releaseReferenceTo(m_collection);
}

zvaiPackedKey zvaiDynamicNavMeshQueryMediator::getClosestPoint(const GetClosestPointInput& input,
                                                               zvVector4f& closestPointOut) const
{
    ZV_TIMER_BEGIN("TtDynMediator::GCP");
    // The key is held in a variable so that the timer is closed before returning; the other
    // queries keep the same pairing.
    const zvaiPackedKey key = closestOverSections<false>(input, closestPointOut);
    ZV_TIMER_END();
    return key;
}

zvaiPackedKey zvaiDynamicNavMeshQueryMediator::getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput& input,
                                                                      zvVector4f& closestPointOut) const
{
    ZV_TIMER_BEGIN("TtDynMediator::GCBoundary");
    const zvaiPackedKey key = closestOverSections<true>(input, closestPointOut);
    ZV_TIMER_END();
    return key;
}

// Common body of the two closest queries. A mediator without a tree or collection, or a search
// that finds nothing within the radius, yields the invalid key.
template <bool IsBoundary, typename Input>
zvaiPackedKey zvaiDynamicNavMeshQueryMediator::closestOverSections(const Input& input,
                                                                   zvVector4f& closestPointOut) const
{
    checkWorldSpace(input);
    ZV_ASSERT(0x7942529F, input.m_position.template isOk<3>(),
              (IsBoundary ? "gcbInput.m_position.isOk<3>()" : "gcpInput.m_position.isOk<3>()"));
    zvaiPackedKey key = ZVAI_INVALID_PACKED_KEY;
    zvVector4f best = input.m_position;
    if (m_aabbTree && m_collection)
    {
        SectionClosestCollector<Input, IsBoundary> collector(input, *m_collection, m_cutter);
        m_aabbTree->getClosestPoint(input.m_position, zvSimdReal(input.m_queryRadius), &collector, best);
        key = collector.m_bestKey;
    }
    if (key == ZVAI_INVALID_PACKED_KEY)
    {
        // On a miss the caller gets its own position back and keeps the w it passed in: position
        // (1, 2, 3) and an incoming w of 7 give (1, 2, 3, 7).
        closestPointOut.setXYZ_W(input.m_position, closestPointOut);
    }
    else
    {
        closestPointOut = best;
    }
    return key;
}

// Common body of both casts. hitOut is written only when true is returned, so a caller's earlier
// hit survives a miss.
bool zvaiDynamicNavMeshQueryMediator::cast(const SphereCastInput& input, bool isSphereCast, HitDetails& hitOut) const
{
    checkWorldSpace(input);
    if (m_aabbTree == ZV_NULL || m_collection == ZV_NULL)
    {
        return false;
    }
    SectionRayCaster collector(input, *m_collection, m_cutter, isSphereCast);
    ZV_ASSERT(0x158B16C6, collector.m_isSphereCast == isSphereCast,
              (isSphereCast ? "collector.m_isSphereCast" : "!collector.m_isSphereCast"));
    zvVector4f radius;
    radius.setAll(input.m_radius);
    // The radius widens only the sphere's walk through the tree; a ray cast ignores it.
    const bool hit = isSphereCast ? m_aabbTree->castSphere(input.m_from, input.m_to, radius, &collector)
                                  : m_aabbTree->castRay(input.m_from, input.m_to, &collector);
    if (!hit || collector.m_bestKey == ZVAI_INVALID_PACKED_KEY)
    {
        return false;
    }
    hitOut.m_hitFraction = collector.m_bestFraction;
    hitOut.m_hitFaceKey = collector.m_bestKey;
    return true;
}

bool zvaiDynamicNavMeshQueryMediator::castRay(const RaycastInput& input, HitDetails& hitOut) const
{
    ZV_TIMER_BEGIN("TtDynMediator::castRay");
    // The ray is dressed as a sphere cast of radius zero so that one collector serves both. The
    // false passed below still makes each section run its ray query.
    SphereCastInput sphere(input);
    sphere.m_from = input.m_from;
    sphere.m_to = input.m_to;
    sphere.m_radius = zvSimdReal(0.0f);
    const bool hit = cast(sphere, false, hitOut);
    ZV_TIMER_END();
    return hit;
}

bool zvaiDynamicNavMeshQueryMediator::castSphere(const SphereCastInput& input, HitDetails& hitOut) const
{
    ZV_TIMER_BEGIN("TtDynMediator::castSphere");
    ZV_ASSERT(0x43BF733F, input.m_radius.getReal() > 0.0f, "Sphere radius must be positive.");
    const bool hit = cast(input, true, hitOut);
    ZV_TIMER_END();
    return hit;
}

// Appends to hitsOut and leaves what was already in it. An invalid box, or a mediator without a
// tree or collection, adds nothing and still counts as success.
zvResult zvaiDynamicNavMeshQueryMediator::queryAabb(const AabbQueryInput& input, zvArray<zvUint32>& hitsOut) const
{
    ZV_TIMER_BEGIN("TtDynMediator::queryAabb");
    checkWorldSpace(input);
    zvResult result = ZV_SUCCESS;
    if (m_aabbTree && m_collection && input.m_aabb.isValid())
    {
        // Remembered so that a refusal removes only what this call appended: with 5 entries before
        // and 12 at the refusal, the array goes back to 5.
        const int numBefore = hitsOut.getSize();
        SectionBoxQuery collector(input, *m_collection, m_cutter, hitsOut, m_cutAabbTolerance);
        m_aabbTree->queryAabb(input.m_aabb, &collector);
        if (collector.m_refused)
        {
            // A part of the faces would be taken for all of them.
            hitsOut.setSize(numBefore);
            ZV_WARN(0x5A1D0A02, "Out of memory querying the nav mesh's faces in a box: none are listed.");
            result = ZV_FAILURE;
        }
    }
    ZV_TIMER_END();
    return result;
}
