/*
 * Answers the spatial queries for a single nav mesh by walking a static tree of its face boxes.
 * setNavMesh builds that tree and setNavMeshAndTree adopts a ready one; one of them must succeed
 * before queries can find anything. Each query passes prologue, moves its input into the mesh's
 * own space and hands the tree a collector, or for a box takes a list of leaves. The collectors
 * test the actual faces and remember the best one. Its index is then packed with the section id,
 * and points are moved back to world space.
 */
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>

namespace
{
    typedef zvaiNavMeshQueryMediator Mediator;

    const zvTransformf& frameOf(const Mediator::QueryInputBase& input)
    {
        return input.m_localToWorldTransform ? *input.m_localToWorldTransform : zvTransformf::getIdentity();
    }

    // A missing instance, or one without a positive runtime id, counts as section 0, so the key
    // then equals the plain face or edge index.
    int sectionOf(const Mediator::QueryInputBase& input)
    {
        return input.m_instance && input.m_instance->getRuntimeId() > 0 ? input.m_instance->getRuntimeId() : 0;
    }

    // The index is not masked, so it must fit in the low ZVAI_NUM_BITS_FOR_INDEX bits or it would
    // spill into the section. Edge indices are packed the same way as faces.
    zvaiPackedKey packed(int section, int index)
    {
        return (zvUint32(section) << ZVAI_NUM_BITS_FOR_INDEX) | zvUint32(index);
    }

    /// Shared by the closest-point and the boundary-edge searches: a leaf is a face of the mesh.
    class FaceCollector : public zvcdAabbTreeQueries::ClosestPointCollector
    {
    public:
        // A non-null localUp turns the search from closest point into closest boundary edge. The
        // mesh, the input and the up vector are held by reference or pointer, so the collector
        // must not outlive the query that made it.
        FaceCollector(const zvaiNavMesh& mesh, const Mediator::GetClosestPointInput& input, const zvVector4f* localUp,
                      int section)
            : m_mesh(mesh), m_input(input), m_localUp(localUp), m_bestIndex(-1), m_section(section)
        {
            if (localUp)
            {
                m_localParams.m_up = *localUp;
            }
        }

        // Returns the squared distance from point to this leaf's face, or the large value when the
        // face is refused or has nothing to offer, so that it cannot win. closestPoint is filled
        // in the mesh's space.
        zvSimdReal processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf, const zvVector4f& point,
                               zvVector4f& closestPoint, zvSimdReal bestSquaredDistance) override
        {
            ZV_ASSERT(0x329B9A72, leaf.m_aabb.isValid(), "leafAabb.isValid()");
            const zvSimdReal never(Mediator::largeValue());
            const int f = int(leafData);
            // A loaded tree can name faces the mesh does not have.
            if (leafData >= zvUint32(m_mesh.getNumFaces()) || !Mediator::isFaceEnabled(m_input, m_input.m_instance, f))
            {
                return never;
            }
            // What this holds depends on the search: a face, a piece that replaced a cut face, or
            // a boundary edge.
            int candidate = f;
            zvSimdReal d2;
            if (m_localUp)
            {
                if (m_input.m_navMeshCutter)
                {
                    const zvaiPackedKey key = m_input.m_navMeshCutter->getClosestBoundaryEdgeOnCutFaces(
                        point, packed(m_section, f), m_localParams, closestPoint);
                    if (key == ZVAI_INVALID_PACKED_KEY)
                    {
                        return never;
                    }
                    // The cutter answers with a packed key; only the index is kept, since the
                    // query adds the section again when it builds its result.
                    candidate = int(key & (ZVAI_MAX_NUM_EDGES - 1));
                }
                else
                {
                    candidate =
                        zvaiNavMeshUtils::getClosestBoundaryEdgeOnFace(m_mesh, f, point, *m_localUp, closestPoint);
                    if (candidate < 0)
                    {
                        return never;
                    }
                }
                // The boundary searches leave the squared distance across the up vector in w. For
                // an edge 1 to the side and 3 below the point that is 1, where the full distance
                // used for closest points would give 10.
                d2 = closestPoint.getW();
            }
            else
            {
                if (m_input.m_navMeshCutter)
                {
                    const zvaiPackedKey key =
                        m_input.m_navMeshCutter->getClosestPointOnCutFaces(point, packed(m_section, f), closestPoint);
                    if (key == ZVAI_INVALID_PACKED_KEY)
                    {
                        return never;
                    }
                    candidate = int(key & (ZVAI_MAX_NUM_FACES - 1));
                }
                else
                {
                    zvaiNavMeshUtils::getClosestPointOnFace(m_mesh, point, f, closestPoint);
                }
                d2 = closestPoint.distanceToSquared(point);
            }
            // Strictly smaller, so of two faces at the same distance the first one visited stays.
            // The index has to change together with the best distance, or the key would name
            // another face than the returned point.
            if (d2.getReal() < bestSquaredDistance.getReal())
            {
                m_bestIndex = candidate;
            }
            return d2;
        }

        const zvaiNavMesh& m_mesh;
        const Mediator::GetClosestPointInput& m_input;
        const zvVector4f* m_localUp;
        /// The cutter's boundary query measures across the up of the section's own space.
        Mediator::GetClosestBoundaryEdgeInput m_localParams;
        // Stays -1 until a leaf is accepted; the queries read that as a miss and then ignore the
        // tree's closest point.
        int m_bestIndex;
        int m_section;
    };

    // Finds the nearest face along a segment, for rays and spheres alike; the radius matters only
    // for spheres.
    class RayCollector : public zvcdAabbTreeQueries::RaycastCollector
    {
    public:
        RayCollector(const zvaiNavMesh& mesh, const Mediator::QueryInputBase& input, const zvVector4f& from,
                     const zvVector4f& to, zvSimdReal radius, bool isSphereCast)
            : m_mesh(mesh), m_input(input), m_radius(radius), m_bestFace(-1), m_bestFraction(1.0f),
              m_isSphereCast(isSphereCast)
        {
            m_ray.setEndPoints(from, to);
        }

        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf, zvSimdReal& fraction) override
        {
            ZV_ASSERT(0x329B9A72, leaf.m_aabb.isValid(), "leafAabb.isValid()");
            const int f = int(leafData);
            if (leafData >= zvUint32(m_mesh.getNumFaces()) || !Mediator::isFaceEnabled(m_input, m_input.m_instance, f))
            {
                return false;
            }
            // The stored ray keeps its full length; each leaf tests a copy carrying the best
            // fraction so far.
            zvcdRay ray = m_ray;
            ray.setFraction(fraction);
            zvSimdReal hit;
            const bool hits = m_isSphereCast ? zvaiNavMeshUtils::castSphereFace(m_mesh, f, ray, m_radius, hit)
                                             : zvaiNavMeshUtils::castRayFace(m_mesh, f, ray, hit);
            if (!hits || !(hit.getReal() < fraction.getReal()))
            {
                return false;
            }
            // Writing the fraction back lets the rest of the walk ignore anything farther. After a
            // hit at 0.4, a face hit at 0.5 is refused by the test above.
            fraction = hit;
            m_bestFraction = hit;
            m_bestFace = f;
            return true;
        }

        const zvaiNavMesh& m_mesh;
        const Mediator::QueryInputBase& m_input;
        zvSimdReal m_radius;
        int m_bestFace;
        zvcdRay m_ray;
        zvSimdReal m_bestFraction;
        bool m_isSphereCast;
    };
} // namespace

zvaiStaticTreeNavMeshQueryMediator::~zvaiStaticTreeNavMeshQueryMediator()
{
    if (m_navMesh)
    {
        m_navMesh->removeReference();
    }
    if (m_tree)
    {
        m_tree->removeReference();
    }
}

// Builds a temporary dynamic tree with one leaf per face, the face index being the leaf data the
// collectors read back, and converts it into the static tree. The mesh is already held when a
// later step fails, so the result must be checked before the mediator is used.
zvResult zvaiStaticTreeNavMeshQueryMediator::setNavMesh(zvaiNavMesh* mesh)
{
    ZV_ASSERT(0x543E4321, m_navMesh == ZV_NULL, "Nav mesh was already set");
    if (mesh == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // The new reference is taken before the old one is dropped, so passing the mesh already held
    // cannot destroy it.
    mesh->addReference();
    if (m_navMesh)
    {
        m_navMesh->removeReference();
    }
    m_navMesh = mesh;

    // A refused heap leaves the mediator without a tree, which its queries refuse.
    zvcdDynamicAabbTree* faces = zvNewOrNull<zvcdDynamicAabbTree>();
    zvResult result = faces != ZV_NULL ? faces->reserveLeaves(mesh->getNumFaces()) : zvResult(ZV_FAILURE);
    zvVector4f zero;
    zero.setZero();
    // Stops at the first face that cannot be inserted, since a tree lacking some faces would
    // silently miss them in queries.
    for (int f = 0; f < mesh->getNumFaces() && result.isSuccess(); ++f)
    {
        zvAabb aabb;
        zvaiNavMeshUtils::calcFaceAabb(*mesh, f, zero, aabb);
        zvResult inserted;
        faces->tryInsert(aabb, zvUint32(f), inserted);
        result = inserted;
    }
    if (result.isSuccess())
    {
        result = faces->rebuild();
    }
    zvcdStaticAabbTree* tree = zvNewOrNull<zvcdStaticAabbTree>();
    if (tree == ZV_NULL)
    {
        result = ZV_FAILURE;
    }
    else if (result.isSuccess())
    {
        result = tree->buildFromDynamicTree(*faces);
    }
    if (m_tree && m_tree != tree)
    {
        m_tree->removeReference();
    }
    // The reference that came with creating the tree passes to the mediator, so none is added
    // here; the destructor releases it.
    m_tree = tree;
    // The dynamic tree was needed only for the conversion.
    if (faces != ZV_NULL)
    {
        faces->removeReference();
    }
    return result;
}

// Shares a tree built elsewhere, taking a reference to both objects. All checks come before any
// change, so a refused call leaves the mediator as it was.
zvResult zvaiStaticTreeNavMeshQueryMediator::setNavMeshAndTree(zvaiNavMesh* mesh, zvcdStaticAabbTree* tree)
{
    ZV_ASSERT(0x543E4321, m_navMesh == ZV_NULL, "Nav mesh was already set");
    if (mesh == ZV_NULL || tree == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // Only the counts are compared: 100 faces against 99 leaves is refused. Whether each leaf
    // names an existing face is checked later, as the leaves are visited.
    if (mesh->getNumFaces() != tree->getNumLeaves())
    {
        ZV_ASSERT(0x67F41D41, false,
                  "navMesh->getNumFaces() == staticTree->getNumLeaves()\nMismatch between nav mesh and tree size: "
                      << mesh->getNumFaces() << " faces, but " << tree->getNumLeaves() << " leaves in tree.");
        return ZV_FAILURE;
    }
    mesh->addReference();
    tree->addReference();
    if (m_navMesh)
    {
        m_navMesh->removeReference();
    }
    if (m_tree)
    {
        m_tree->removeReference();
    }
    m_navMesh = mesh;
    m_tree = tree;
    return ZV_SUCCESS;
}

// The gate in front of each query: it decides whether the tree may be walked at all, and the code
// after it uses m_tree and m_navMesh without testing them again. A disabled instance is turned
// away first, so it never raises the mismatch report. mismatchId tells which kind of query made
// that report.
bool zvaiStaticTreeNavMeshQueryMediator::prologue(const QueryInputBase& input, zvUint32 mismatchId) const
{
    if (!isInstanceEnabled(input))
    {
        return false;
    }
    if (input.m_instance && input.m_instance->getOriginalMesh() != m_navMesh)
    {
        // Face indices of another mesh mean nothing in this tree.
        ZV_ASSERT(mismatchId, false, "Using mediator with a different nav mesh than it was built with.");
        return false;
    }
    return m_tree != ZV_NULL && m_navMesh != ZV_NULL;
}

zvaiPackedKey zvaiStaticTreeNavMeshQueryMediator::getClosestPoint(const GetClosestPointInput& input,
                                                                  zvVector4f& closestPointOut) const
{
    ZV_TIMER_BEGIN("TtStaticTree::GCP");
    if (!prologue(input, 0x460E8522))
    {
        ZV_TIMER_END();
        return ZVAI_INVALID_PACKED_KEY;
    }
    const zvTransformf& frame = frameOf(input);
    zvVector4f local;
    // The search runs in the mesh's space with the radius unchanged, which is right only for a
    // frame that rotates and moves without scaling.
    local.setTransformedInversePos(frame, input.m_position);
    FaceCollector collector(*m_navMesh, input, ZV_NULL, sectionOf(input));
    zvVector4f localClosest;
    m_tree->getClosestPoint(local, zvSimdReal(input.m_queryRadius), &collector, localClosest);
    zvaiPackedKey result = ZVAI_INVALID_PACKED_KEY;
    if (collector.m_bestIndex >= 0)
    {
        closestPointOut.setTransformedPos(frame, localClosest);
        result = packed(collector.m_section, collector.m_bestIndex);
    }
    else
    {
        // On a miss the caller gets the query position back in x, y and z, while w keeps the value
        // it had.
        closestPointOut.setXYZ_W(input.m_position, closestPointOut);
    }
    ZV_TIMER_END();
    return result;
}

// Works like getClosestPoint, but the low bits of the key are an edge index and w of the result
// carries the squared distance across the up vector.
zvaiPackedKey zvaiStaticTreeNavMeshQueryMediator::getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput& input,
                                                                         zvVector4f& closestPointOut) const
{
    ZV_TIMER_BEGIN("TtStaticTree::GCBoundary");
    if (!prologue(input, 0x460E8522))
    {
        ZV_TIMER_END();
        return ZVAI_INVALID_PACKED_KEY;
    }
    const zvTransformf& frame = frameOf(input);
    zvVector4f local, localUp;
    local.setTransformedInversePos(frame, input.m_position);
    // Up is a direction, so only the frame's rotation is undone; applying the translation too
    // would bend it.
    localUp.setRotatedInverseDir(frame.getRotation(), input.m_up);
    FaceCollector collector(*m_navMesh, input, &localUp, sectionOf(input));
    zvVector4f localClosest;
    m_tree->getClosestPoint(local, zvSimdReal(input.m_queryRadius), &collector, localClosest);
    zvaiPackedKey result = ZVAI_INVALID_PACKED_KEY;
    if (collector.m_bestIndex >= 0)
    {
        zvVector4f world;
        world.setTransformedPos(frame, localClosest);
        // x, y and z come from the transformed point, but w is taken from the local one because it
        // holds the distance, not a coordinate.
        closestPointOut.setXYZ_W(world, localClosest);
        result = packed(collector.m_section, collector.m_bestIndex);
    }
    else
    {
        closestPointOut.setXYZ_W(input.m_position, closestPointOut);
    }
    ZV_TIMER_END();
    return result;
}

// Needs a successful prologue first. The fraction is returned as found, since moving both end
// points into the mesh's space keeps ratios along the segment: 0.25 of a segment 8 long is 2 from
// the start in either space.
bool zvaiStaticTreeNavMeshQueryMediator::cast(const RaycastInput& input, zvSimdReal radius, bool isSphereCast,
                                              HitDetails& hitOut) const
{
    const zvTransformf& frame = frameOf(input);
    zvVector4f from, to;
    from.setTransformedInversePos(frame, input.m_from);
    to.setTransformedInversePos(frame, input.m_to);
    RayCollector collector(*m_navMesh, input, from, to, radius, isSphereCast);
    ZV_ASSERT(0x16908885, collector.m_isSphereCast == isSphereCast,
              (isSphereCast ? "collector.m_isSphereCast" : "!collector.m_isSphereCast"));
    zvVector4f radii;
    radii.setAll(radius);
    const int hit =
        isSphereCast ? m_tree->castSphere(from, to, radii, &collector) : m_tree->castRay(from, to, &collector);
    // hitOut is written only past this test, so a miss leaves the caller's details untouched.
    if (hit == 0 || collector.m_bestFace < 0)
    {
        return false;
    }
    hitOut.m_hitFraction = collector.m_bestFraction;
    hitOut.m_hitFaceKey = packed(sectionOf(input), collector.m_bestFace);
    return true;
}

bool zvaiStaticTreeNavMeshQueryMediator::castRay(const RaycastInput& input, HitDetails& hitOut) const
{
    ZV_TIMER_BEGIN("TtStaticTree::castRay");
    // The order matters: cast uses the tree and the mesh, which prologue has to find present
    // first.
    const bool hit = prologue(input, 0x460E8523) && cast(input, zvSimdReal(0.0f), false, hitOut);
    ZV_TIMER_END();
    return hit;
}

bool zvaiStaticTreeNavMeshQueryMediator::castSphere(const SphereCastInput& input, HitDetails& hitOut) const
{
    ZV_TIMER_BEGIN("TtStaticTree::castSphere");
    // The radius defaults to -1 in the input, so the caller has to set it before casting.
    const bool hit = prologue(input, 0x460E8523) && cast(input, input.m_radius, true, hitOut);
    ZV_TIMER_END();
    return hit;
}

zvResult zvaiStaticTreeNavMeshQueryMediator::queryAabb(const AabbQueryInput& input, zvArray<zvUint32>& hitsOut) const
{
    ZV_ASSERT(0x63DB38D8, input.m_aabb.isValid() || input.m_aabb.isEmpty(),
              "input.m_aabb.isValid() || input.m_aabb.isEmpty()");
    ZV_TIMER_BEGIN("TtStaticTree::queryAabb");
    // A refused instance or an empty box is not an error: nothing is appended and the call
    // succeeds.
    if (!prologue(input, 0x460E8524) || input.m_aabb.isEmpty() || !input.m_aabb.isValid())
    {
        ZV_TIMER_END();
        return ZV_SUCCESS;
    }
    zvTransformf inverse;
    inverse.setInverse(frameOf(input));
    zvAabb local;
    // The result is aligned to the mesh's axes, so a rotated frame enlarges it: a unit cube turned
    // 45 degrees about z becomes about 1.41 wide in x and y. Faces slightly outside the world box
    // can therefore be listed.
    zvAabbUtil::transformAabb(inverse, input.m_aabb, local);
    zvArray<zvUint32, zvContainerTempAllocator> leaves;
    const int section = sectionOf(input);
    // A short list of leaves, or no room for their faces, is said rather than answered as the faces in the box.
    zvResult result = ZV_SUCCESS;
    // Room is reserved for every leaf on top of what the caller already has, which the unchecked
    // pushes below rely on. With 3 keys present and 10 leaves found, 13 are reserved, even if the
    // filter later drops some.
    if (m_tree->queryAabbIntoArray(local, leaves).isFailure() ||
        hitsOut.reserve(hitsOut.getSize() + leaves.getSize()).isFailure())
    {
        ZV_WARN(0x5A1D0A01, "Out of memory querying the nav mesh's faces in a box: none are listed.");
        result = ZV_FAILURE;
    }
    else
    {
        for (int i = 0; i < leaves.getSize(); ++i)
        {
            const int f = int(leaves[i]);
            // The range test comes first, so the filter is never asked about a face the mesh
            // lacks.
            if (leaves[i] < zvUint32(m_navMesh->getNumFaces()) && isFaceEnabled(input, input.m_instance, f))
            {
                hitsOut.pushBackUnchecked(packed(section, f));
            }
        }
    }
    leaves.clearAndDeallocate();
    ZV_TIMER_END();
    return result;
}

// The caller owns the one reference on the returned mediator, which in turn holds a reference to
// the mesh. Another mediator type only draws a warning and still yields a static-tree mediator.
// Null means that memory ran out or the tree could not be built.
zvaiStaticTreeNavMeshQueryMediator* zvaiNavMeshUtils::setupQueryMediator(zvaiNavMesh& mesh, int mediatorType)
{
    zvaiNavMeshUtils::validateMesh(mesh, true);
    if (mediatorType != MEDIATOR_STATIC_TREE)
    {
        ZV_WARN(0x70AC6957, "zvaiNavMeshUtils::setupQueryMediator only supports MEDIATOR_STATIC_TREE.");
    }
    zvaiStaticTreeNavMeshQueryMediator* mediator = zvNewOrNull<zvaiStaticTreeNavMeshQueryMediator>();
    if (mediator == ZV_NULL)
    {
        return ZV_NULL;
    }
    if (mediator->setNavMesh(&mesh).isFailure())
    {
        // Dropping the only reference destroys the half-built mediator, and its destructor gives
        // back the mesh reference taken in setNavMesh.
        mediator->removeReference();
        return ZV_NULL;
    }
    return mediator;
}
