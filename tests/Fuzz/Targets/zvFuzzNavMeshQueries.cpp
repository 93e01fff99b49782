// Query mediators over meshes and face trees that disagree, as a loaded file
// can hold them: a tree of another size, leaf data beyond the faces, an
// instance of another mesh. No query may read outside the mesh.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>

namespace
{
    // Queries a grid mesh through a static-tree mediator in three ways: with no instance, with an
    // instance, and through a dynamic mediator over a streaming collection that holds both. The
    // run function builds the meshes, readTree makes the face tree, and query sends the same set
    // of calls to whichever mediator it is given. One input cursor is shared by all of them, so
    // each byte taken shifts what the later steps read. Query answers are dropped, as only the
    // memory reads are under test.
    typedef zvaiNavMeshQueryMediator Mediator;

    /// A face tree of numLeaves leaves with leaf data from the input (often beyond the faces).
    zvcdStaticAabbTree* readTree(zvFuzz::Input& in, int numLeaves)
    {
        zvcdDynamicAabbTree* dynamic = new zvcdDynamicAabbTree();
        for (int i = 0; i < numLeaves; ++i)
        {
            zvAabb box;
            const float x = float(in.u8() % 8), y = float(in.u8() % 8);
            box.m_min.set(x, y, -0.1f);
            box.m_max.set(x + 1.0f, y + 1.0f, 0.1f);
            // Half the byte values keep leaf i's data as i, the rest take any 32 bits. Even i can
            // be too large: with 6 faces and 7 leaves, the last leaf names face 6, one past the
            // end.
            dynamic->insert(box, in.u8() < 128 ? zvUint32(i) : in.u32());
        }
        zvcdStaticAabbTree* tree = new zvcdStaticAabbTree();
        tree->buildFromDynamicTree(*dynamic);
        dynamic->removeReference();
        return tree;
    }

    zvVector4f readPoint(zvFuzz::Input& in)
    {
        // x and y run from -4 to 11.9375 and z from -2 to about 1.98, so points fall on the
        // readTree boxes and well outside them.
        return zvVector4f(float(in.u8()) / 16.0f - 4.0f, float(in.u8()) / 16.0f - 4.0f, float(in.u8()) / 64.0f - 2.0f);
    }

    void query(zvFuzz::Input& in, const Mediator& mediator, const zvaiNavMeshInstance* instance)
    {
        // Up to four rounds, fewer when the bytes run out, so an early call with a long input
        // leaves less for the later ones.
        for (int q = 0; q < 4 && !in.empty(); ++q)
        {
            Mediator::GetClosestBoundaryEdgeInput gcp;
            gcp.setInstance(instance);
            gcp.m_position = readPoint(in);
            gcp.m_queryRadius = float(in.u8()) / 16.0f;
            zvVector4f point;
            mediator.getClosestPoint(gcp, point);
            mediator.getClosestBoundaryEdge(gcp, point);
            Mediator::SphereCastInput cast;
            cast.setInstance(instance);
            cast.m_from = readPoint(in);
            cast.m_to = readPoint(in);
            cast.m_radius = zvSimdReal(0.25f);
            // One hit record goes through all three casts without a reset, so a later cast starts
            // from what the earlier ones left in it.
            Mediator::HitDetails hit;
            mediator.castRay(cast, hit);
            mediator.castSphere(cast, hit);
            Mediator::BidirectionalRaycastInput bi;
            bi.setInstance(instance);
            bi.m_from = cast.m_from;
            bi.m_to = cast.m_to;
            mediator.castBidirectionalRay(bi, hit);
            Mediator::AabbQueryInput box;
            box.setInstance(instance);
            // Taking the minimum and maximum per component keeps the box ordered whichever way the
            // cast runs: from (1, 5, 0) to (3, 2, 0) gives min (1, 2, 0) and max (3, 5, 0).
            box.m_aabb.m_min.setMin(cast.m_from, cast.m_to);
            box.m_aabb.m_max.setMax(cast.m_from, cast.m_to);
            zvArray<zvUint32> hits;
            mediator.queryAabb(box, hits);
            hits.clearAndDeallocate();
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiNavMesh* mesh = new zvaiNavMesh();
        // A sound mesh, so only the tree can be wrong.
        const int nx = 1 + in.below(6);
        // The width was read in its own statement because two reads inside one argument list would
        // have no fixed order.
        zvaiTest::buildGrid(*mesh, nx, 1 + in.below(6));
        zvaiNavMesh* other = new zvaiNavMesh();
        zvaiTest::buildGrid(*other, 1 + in.below(3), 1);

        // The leaf count is mostly the face count, sometimes one off.
        const zvUint8 kind = in.u8();
        // From 200 up, the remainder decides: 200 gives one leaf more, 201 one fewer, 202 the
        // exact count. One fewer on a single-face mesh is a tree with no leaves.
        const int numLeaves = mesh->getNumFaces() + (kind < 200 ? 0 : int(kind % 3) - 1);
        zvcdStaticAabbTree* tree = readTree(in, numLeaves);
        zvaiStaticTreeNavMeshQueryMediator* mediator = new zvaiStaticTreeNavMeshQueryMediator();
        mediator->setNavMeshAndTree(mesh, tree);
        tree->removeReference();

        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        // Bytes from 200 up pair the mediator's mesh and tree with an instance of the other grid,
        // whose face count may differ.
        instance->init(in.u8() < 200 ? mesh : other, 0, false);
        query(in, *mediator, ZV_NULL);
        query(in, *mediator, instance);

        zvaiStreamingCollection* collection = new zvaiStreamingCollection();
        collection->addInstance(instance, mediator);
        zvaiDynamicNavMeshQueryMediator* dynamic =
            new zvaiDynamicNavMeshQueryMediator(collection, collection->getTree(), ZV_NULL);
        query(in, *dynamic, ZV_NULL);

        // Release goes from user to used: the dynamic mediator, its collection, the instance, the
        // static mediator, and the meshes last.
        dynamic->removeReference();
        collection->removeReference();
        instance->setRuntimeId(-1);
        instance->removeReference();
        mediator->removeReference();
        other->removeReference();
        mesh->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (int s = 0; s < 64; ++s)
        {
            // The factor is odd, so each s gives a different 32-bit seed, and s + 1 keeps the
            // first from being zero.
            zvFuzz::Bytes b = zvFuzz::pseudoRandomBytes(0x9E3779B9u * zvUint32(s + 1), 160);
            // Half the seeds keep every leaf in range and the tree the right size.
            if (s % 2 == 0)
            {
                b[3] = 0;
            }
            out.push_back(b);
        }
    }
} // namespace

ZV_FUZZ_TARGET(navMeshQueries, run, seeds);
