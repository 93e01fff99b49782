// Cutter bookkeeping as a stored cutter can hold it: face tables of any
// length and values, saved links to any edge key, pieces with any cutting
// info and flags, handed to addSection of two streamed sections and then read
// by every query and edit of the cutter. Nothing may read or write outside an
// instance, and after addSection every table entry names a face there is
// (or, reset, none).

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshCutter Cutter;

    // Bytes from 110 to 239 give 0 to numFaces + 2, so an entry can point up to three places past
    // the last face: with 5 faces, byte 117 gives 117 % 8 = 5, one too many. From 240 up the entry
    // is any 32-bit value.
    zvInt32 readEntry(zvFuzz::Input& in, int numFaces)
    {
        const zvUint8 k = in.u8();
        if (k < 80)
        {
            return Cutter::FACE_NOT_CUT;
        }
        if (k < 110)
        {
            return Cutter::FACE_COMPLETELY_CUT;
        }
        return k < 240 ? zvInt32(k % (numFaces + 3)) : zvInt32(in.u32());
    }

    // Most keys name one of the first 40 indices of the given section, whether or not it has that
    // many edges; bytes from 200 up give an arbitrary key, possibly of another section.
    zvaiPackedKey readKey(zvFuzz::Input& in, int section)
    {
        const zvUint8 k = in.u8();
        return k < 200 ? zvaiGetPackedKey(section, k % 40) : in.u32();
    }

    void addPieces(zvFuzz::Input& in, zvaiNavMeshInstance& instance)
    {
        const int n = in.below(4);
        for (int i = 0; i < n; ++i)
        {
            const float x = float(in.u8() % 4) / 2.0f;
            const int edges = 3 + in.below(3);
            std::vector<zvVector4f> corners;
            std::vector<int> cutInfo;
            std::vector<int> flags;
            for (int k = 0; k < edges; ++k)
            {
                const float t = float(k) / float(edges) * 6.2831853f;
                // Corners lie evenly on a circle of radius 0.4 around (x, 0.5), counter-clockwise,
                // giving a convex piece of 3 to 5 sides. With four sides, k = 1 lands at (x, 0.9).
                // As x has four possible values, pieces often overlap.
                corners.push_back(zvVector4f(x + 0.4f * std::cos(t), 0.5f + 0.4f * std::sin(t), 0.0f, 0.0f));
                const zvUint8 c = in.u8();
                // Cut information is a small number from 0 to 5 or the not-cut marker, and it is
                // drawn independently of the edge's flags, so the two may contradict each other.
                cutInfo.push_back(c < 200 ? c % 6 : int(zvaiNavMeshInstance::NOT_CUT_EDGE));
                flags.push_back(in.u8() & (zvaiNavMesh::EDGE_ORIGINAL | zvaiNavMesh::EDGE_SILHOUETTE));
            }
            zvaiTest::appendPiece(instance, corners, cutInfo, flags);
        }
        // Covers original faces as well as the new pieces, so either may carry flags that disagree
        // with the table.
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            if (in.u8() < 40)
            {
                instance.m_faceFlags[f] = zvUint8(in.u8() & 7);
            }
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiTest::TwoSectionWorld world;
        Cutter& cutter = *world.m_cutter;
        for (int m = 0; m < 2; ++m)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(world.m_meshes[m], zvUint32(m + 1), true);
            world.m_collection->addInstance(instance, world.m_mediators[m]);
            world.m_instances[m] = instance;
            addPieces(in, *instance);
            // The stored table and saved links, as a loaded cutter brings them.
            const int section = instance->getRuntimeId();
            if (cutter.m_meshInfos.getSize() <= section)
            {
                cutter.m_meshInfos.setSize(section + 1);
            }
            // Taken after the resize, since growing the outer array may move its elements and
            // leave an earlier reference dangling.
            zvArray<zvInt32>& magic = cutter.m_meshInfos[section].m_magic;
            // The table may be empty, shorter than the face list, or up to three entries longer
            // than it.
            const int numEntries = in.below(instance->getNumFaces() + 4);
            for (int i = 0; i < numEntries; ++i)
            {
                magic.pushBack(readEntry(in, instance->getNumFaces()));
            }
            const int numSaved = in.below(6);
            for (int i = 0; i < numSaved; ++i)
            {
                cutter.m_connectivityInfo.m_storage.insert(readKey(in, section));
            }
            // The table and saved links have to be in place by now, because this call is what must
            // bring them into line with the instance. The checks below read the table through the
            // same reference.
            cutter.addSection(section, instance, in.u8() < 128);
            zvFuzz::require(magic.getSize() <= instance->getNumFaces(), "the table fits the instance");
            for (int i = 0; i < magic.getSize(); ++i)
            {
                const bool original = i < instance->getNumOriginalFaces();
                // With 2 original faces and a table of 5, entries 0 and 1 must lie in -2 to 4 and
                // entries 2 to 4 in -1 to 1: an original face leads to entries of the table, a
                // piece back to its original.
                zvFuzz::require(original ? (magic[i] >= -2 && magic[i] < magic.getSize())
                                         : (magic[i] >= -1 && magic[i] < instance->getNumOriginalFaces()),
                                "table entries name faces of the instance (a reset piece names none)");
            }
        }

        // The result is ignored; the call is made for the reads it does.
        cutter.isValid();
        zvaiSectionAccessor accessor(*world.m_collection);
        for (int m = 0; m < 2; ++m)
        {
            zvaiNavMeshInstance& instance = *world.m_instances[m];
            // Runs one past the last face, so the key queries also meet a key that names no face.
            // The bound is evaluated again on each pass, as the merge below edits the instance.
            for (int f = 0; f < instance.getNumFaces() + 1; ++f)
            {
                const zvaiPackedKey face = world.faceKey(m, f);
                int first;
                int last;
                cutter.getCutFaceRange(face, first, last);
                cutter.getNumCutFaces(face);
                zvArray<zvUint32> keys;
                cutter.getCutFaceKeys(face, keys);
                keys.clearAndDeallocate();
                cutter.getOriginalFaceKey(face);
                zvaiPersistentFaceKey persistent;
                Cutter::makePersistentFaceKey(&cutter, face, persistent);
                Cutter::resolvePersistentFaceKey(&cutter, persistent);
                // Keeps the extra index and the cut pieces away from getFace and the edge queries,
                // which work from an original face.
                if (f < instance.getNumOriginalFaces())
                {
                    const zvaiNavMesh::Face& original = instance.getFace(f);
                    zvArray<Cutter::FaceEdgePair> pairs;
                    for (int e = original.m_startEdgeIndex; e < original.endEdgeIndex(); ++e)
                    {
                        // The low bit of the edge index alternates between two gathering modes.
                        cutter.gatherCutEdges(world.edgeKey(m, e), face, pairs, Cutter::GatherCutEdgesMode(e & 1));
                    }
                    pairs.clearAndDeallocate();
                    zvaiPersistentEdgeKey edgeKey;
                    cutter.makePersistentEdgeKey(world.edgeKey(m, original.m_startEdgeIndex), face, edgeKey);
                    Cutter::resolvePersistentEdgeKey(&cutter, accessor, edgeKey);
                    zvVector4f point(0.5f, 0.5f, 1.0f, 0.0f);
                    zvVector4f closest = point;
                    cutter.getClosestPointOnCutFaces(point, face, closest);
                    zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput params;
                    cutter.getClosestBoundaryEdgeOnCutFaces(point, face, params, closest);
                    // About one original face in four is merged, after its queries are done. Faces
                    // visited later are then queried on the edited instance.
                    if (in.u8() < 64)
                    {
                        cutter.mergeCutFaceEdgeFragments(face, world.edgeKey(m, original.m_startEdgeIndex));
                    }
                }
            }
        }
        for (int i = 0; i < 8; ++i)
        {
            // The section byte is read before the key's own bytes. Many of these keys were not
            // saved earlier, so restoring has to cope with an edge it holds no record of.
            cutter.m_connectivityInfo.restoreEdge(*world.m_collection, readKey(in, in.u8() & 1));
        }
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (int s = 0; s < 32; ++s)
        {
            // The multiplier is odd, so the wrapped 32-bit products differ for all 32 values of s
            // and no two streams share a generator seed.
            out.push_back(zvFuzz::pseudoRandomBytes(0x9E3779B9u * zvUint32(s + 1), 300));
        }
    }
} // namespace

ZV_FUZZ_TARGET(navMeshCutter, run, seeds);
