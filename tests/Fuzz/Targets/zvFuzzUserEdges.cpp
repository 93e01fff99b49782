// User-edge pairs as a file can hold them, added to a collection of two
// sections: faces -1 or beyond their instance, unknown UIDs, NaN points,
// degenerate segments and any direction or cost bits; then removals. Pairs
// are also re-applied through a cutter whose face tables are as hostile, and
// made from box setups of any values. No write may leave an instance, and the
// collection must still validate.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

namespace
{
    typedef zvaiUserEdgeUtils::UserEdgePair Pair;

    // Byte values 0 to 109 give uid 1 and 110 to 219 give uid 2, the two sections that run
    // registers. The remaining 36 values take a raw word, which usually names no instance.
    zvUint32 readUid(zvFuzz::Input& in)
    {
        const zvUint8 k = in.u8();
        return k < 110 ? 1u : (k < 220 ? 2u : in.u32());
    }

    // numFaces is the count of the section being addressed, so the modulo yields 0 to numFaces,
    // and numFaces itself is the first invalid index. With 4 faces, a byte of 9 gives 9 % 5 = 4,
    // one past the last face.
    int readFace(zvFuzz::Input& in, int numFaces)
    {
        const zvUint8 k = in.u8();
        if (k < 200)
        {
            return int(k) % (numFaces + 1); // sometimes one beyond
        }
        return k < 230 ? -1 : int(in.u32());
    }

    zvVector4f readPoint(zvFuzz::Input& in)
    {
        // One byte value in sixteen takes raw float bits, which can be NaN, infinite or huge. The
        // others land on a 1/32 lattice from 0 to 7.96875 at height zero, where coinciding points,
        // and so zero-length segments, come up readily.
        if (in.u8() < 16)
        {
            return zvVector4f(in.f32(), in.f32(), in.f32(), 0.0f);
        }
        return zvVector4f(float(in.u8()) / 32.0f, float(in.u8()) / 32.0f, 0.0f, 0.0f);
    }

    /// A cutter table entry: not cut, dropped, a face index (sometimes beyond the faces) or any word.
    zvInt32 readMagic(zvFuzz::Input& in, int numFaces)
    {
        const zvUint8 k = in.u8();
        if (k < 100)
        {
            return -1;
        }
        if (k < 130)
        {
            return -2;
        }
        // Bytes 130 to 239 give 0 to numFaces + 1, so two of the results lie past the last face.
        // With 9 faces, 131 % 11 = 10, while the last valid index is 8.
        return k < 240 ? zvInt32(k % (numFaces + 2)) : zvInt32(in.u32());
    }

    // Adds the pairs by way of a temporary cutter whose tables come from the input rather than
    // from a cut, so they need not agree with the faces of the instances.
    void addThroughCutter(zvFuzz::Input& in, zvaiStreamingCollection& collection, zvaiNavMeshInstance* instances[2],
                          const zvArray<Pair>& pairs)
    {
        zvaiNavMeshCutter* cutter = new zvaiNavMeshCutter();
        cutter->init(readPoint(in), &collection);
        // The table number also indexes instances, which has two entries, so there must be no more
        // than two tables.
        cutter->m_meshInfos.setSize(int(in.below(3)));
        for (int s = 0; s < cutter->m_meshInfos.getSize(); ++s)
        {
            const int numFaces = instances[s]->getNumFaces();
            // The entry count is drawn separately from the face count, so a table may be empty,
            // too short for its instance or slightly too long.
            const int n = in.below(numFaces + 3);
            for (int i = 0; i < n; ++i)
            {
                cutter->m_meshInfos[s].m_magic.pushBack(readMagic(in, numFaces));
            }
        }
        zvaiUserEdgeUtils::CutMeshUpdateParameters params;
        // An eighth of the byte values give raw float bits, negative and NaN included; the rest
        // give 0 to 3.984375.
        params.m_minEdgeLength = in.u8() < 32 ? in.f32() : float(in.u8()) / 64.0f;
        zvaiUserEdgeUtils::addUserEdgePairsToCutMesh(collection, pairs, *cutter, params);
        cutter->removeReference();
    }

    // mesh must be the one instance was initialised with, because the mediator is built from the
    // mesh while the pairs are created against the instance.
    void addFromBoxes(zvFuzz::Input& in, zvaiStreamingCollection& collection, zvaiNavMeshInstance& instance,
                      zvaiNavMesh& mesh)
    {
        zvaiUserEdgeUtils::UserEdgeSetup setup;
        setup.setFromSegments(readPoint(in), readPoint(in), readPoint(in), readPoint(in),
                              in.u8() < 32 ? readPoint(in) : zvVector4f(0.0f, 0.0f, 0.5f, 0.0f));
        if (in.u8() < 32)
        {
            // Only box A is altered, after the setup was derived from the segments, so its extents
            // need not match them any more and can be zero or NaN.
            setup.m_obbA.m_halfExtents = readPoint(in);
            setup.setWorldUp(readPoint(in));
        }
        setup.m_direction = in.u8();
        setup.m_space = in.u8() & 1;
        setup.m_forceAlign = (in.u8() & 1) != 0;
        zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(mesh);
        zvArray<Pair> made;
        zvaiUserEdgeUtils::createUserEdgePairs(setup, instance, *mediator, made, float(in.u8()) / 256.0f);
        zvaiUserEdgeUtils::addUserEdgePairs(collection, made, zvaiUserEdgeUtils::UpdateParameters());
        mediator->removeReference();
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiNavMesh* meshes[2];
        zvaiNavMeshInstance* instances[2];
        zvaiStreamingCollection* collection = new zvaiStreamingCollection();
        for (int s = 0; s < 2; ++s)
        {
            meshes[s] = new zvaiNavMesh();
            zvaiTest::buildGrid(*meshes[s], 1 + in.below(4), 1 + in.below(3));
            instances[s] = new zvaiNavMeshInstance();
            // The uids 1 and 2 have to match the constants in readUid, or nearly all pairs would
            // name unknown sections.
            instances[s]->init(meshes[s], zvUint32(s + 1), true);
            collection->addInstance(instances[s], ZV_NULL);
        }
        // The collection is kept between rounds, so later edits work on what earlier additions,
        // removals and compactions left behind.
        for (int round = 0; round < 3 && !in.empty(); ++round)
        {
            zvArray<Pair> pairs;
            const int numPairs = in.below(12);
            for (int i = 0; i < numPairs; ++i)
            {
                Pair pair;
                pair.m_instanceUidA = readUid(in);
                pair.m_instanceUidB = readUid(in);
                // An unknown uid borrows the face count of the first section, so that readFace
                // still has a range. Both uids may also be equal, which makes a pair within one
                // section.
                const int numA = pair.m_instanceUidA == 2 ? instances[1]->getNumFaces() : instances[0]->getNumFaces();
                const int numB = pair.m_instanceUidB == 2 ? instances[1]->getNumFaces() : instances[0]->getNumFaces();
                pair.m_faceA = readFace(in, numA);
                pair.m_faceB = readFace(in, numB);
                for (int k = 0; k < 4; ++k)
                {
                    pair.setPoint(k, readPoint(in));
                }
                pair.m_direction = in.u8();
                pair.m_costAtoB.setBits(zvInt16(in.u16()));
                pair.m_costBtoA.setBits(zvInt16(in.u16()));
                pair.m_userDataA = zvInt32(in.u32());
                pairs.pushBack(pair);
            }
            zvaiUserEdgeUtils::addUserEdgePairs(*collection, pairs, zvaiUserEdgeUtils::UpdateParameters());
            // One byte selects both the section, by its low bit, and the operation, by its range.
            // For example, 65 removes the user edges of the second instance. From 208 up, the
            // round ends with the addition alone.
            const zvUint8 op = in.u8();
            const int s = op & 1;
            if (op < 64)
            {
                const int f = in.below(instances[s]->getNumFaces());
                zvaiUserEdgeUtils::removeUserEdgesFromFace(*collection,
                                                           zvaiGetPackedKey(instances[s]->getRuntimeId(), f), ZV_NULL,
                                                           zvaiUserEdgeUtils::RemoveParameters());
            }
            else if (op < 96)
            {
                zvaiUserEdgeUtils::removeUserEdges(*instances[s], collection);
            }
            else if (op < 128)
            {
                zvaiNavMeshUtils::compactOwnedFaces(*instances[s], collection);
            }
            else if (op < 176)
            {
                // These pairs were already added above, so the cutter path meets a collection that
                // has seen the same input.
                addThroughCutter(in, *collection, instances, pairs);
            }
            else if (op < 208)
            {
                addFromBoxes(in, *collection, *instances[s], *meshes[s]);
            }
        }
        // Checked once after all rounds, so a failure may stem from any of them. It has to come
        // before the collection is released.
        zvFuzz::require(zvaiStreamingCollection::validateCollection(*collection, false, true),
                        "the collection validates after user-edge edits");
        collection->removeReference();
        for (int s = 0; s < 2; ++s)
        {
            instances[s]->removeReference();
            meshes[s]->removeReference();
        }
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (int s = 0; s < 48; ++s)
        {
            // Using s + 1 keeps the first seed from being zero, and since the multiplier is odd,
            // the wrapped 32-bit products are all different.
            out.push_back(zvFuzz::pseudoRandomBytes(0x2545F491u * zvUint32(s + 1), 400));
        }
    }
} // namespace

ZV_FUZZ_TARGET(userEdges, run, seeds);
