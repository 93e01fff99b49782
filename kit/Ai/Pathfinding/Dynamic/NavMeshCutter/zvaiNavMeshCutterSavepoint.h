#pragma once

// Everything a cutting step may change, copied before its first change, so
// that a block the heap refuses part-way can put the sections, the saved
// connectivity and the caller's face list back as they were.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <Common/Base/Container/BitField/zvBitField.h>

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace zvaiNavMeshCutterSavepointUtil
{
    /// Puts saved's elements back into live without asking the heap for a block: in place while the
    /// room is there (always, unless the apply shrank the array), else by exchanging the buffers.
    template <typename A> inline void putBack(A& live, A& saved)
    {
        if (live.getCapacity() >= saved.getSize())
        {
            live.setSize(saved.getSize());
            std::copy(saved.begin(), saved.end(), live.begin());
        }
        else
        {
            live.swap(saved);
        }
    }

    /// Room for the clearance caches of the instance's faces and vertices as they are now, so that
    /// the clearance reset after the cut can always start them again without a block.
    inline bool reserveClearanceRoom(zvaiNavMeshInstance& instance)
    {
        if (!instance.hasClearanceInfo())
        {
            return true;
        }
        const int entries = instance.getNumClearanceEntries();
        const auto roundUp8 = [](int n) { return (n + 7) & ~7; };
        return instance.m_faceClearanceIndices.reserve(instance.getNumFaces()).isSuccess() &&
               instance.m_clearanceCache.reserveExactly(roundUp8(entries)).isSuccess() &&
               instance.m_globalClearanceCache.reserveExactly(roundUp8(instance.getNumVertices())).isSuccess();
    }

    /// The clearance caches of the instance's faces and vertices laid out as they are now, where
    /// their values are reset after the cut anyway: summing the faces' entries for their room
    /// alone would walk every face the layout walks again. False when the heap refused the room;
    /// the layout is then short, but its room is what the faces before the step took.
    inline bool layOutClearance(zvaiNavMeshInstance& instance, int originalEntries)
    {
        const int numFaces = instance.getNumFaces();
        const auto roundUp8 = [](int n) { return (n + 7) & ~7; };
        if (instance.m_faceClearanceIndices.reserve(numFaces).isFailure() ||
            instance.m_globalClearanceCache.reserveExactly(roundUp8(instance.getNumVertices())).isFailure())
        {
            return false;
        }
        // A step copies no original face, so while none had a copy before it the original faces
        // keep their starts and only the owned faces are laid out.
        if (originalEntries >= 0 && instance.m_instancedFaces.isEmpty())
        {
            instance.initClearanceCacheFrom(instance.getNumOriginalFaces(), originalEntries);
        }
        else
        {
            instance.initClearanceCache();
        }
        // The face cache keeps its old size when its room is refused, and the starts only the faces it holds.
        if (instance.m_faceClearanceIndices.getSize() != numFaces)
        {
            return false;
        }
        const int last = numFaces - 1;
        const int entries =
            last < 0 ? 0
                     : instance.getFaceClearanceIndex(last) + zvMax2(3 * int(instance.getFace(last).m_numEdges) - 6, 0);
        return instance.m_faceClearanceIndices.getSize() == numFaces && instance.m_clearanceCache.getSize() == entries;
    }

    /// The clearance entries of the instance's original faces when its layout is that of its faces
    /// as they are now and no original face has a copy (so the layout of the originals is the
    /// mesh's); -1 otherwise. Between steps every section's layout is its faces' own, which the
    /// searches read unchecked; only its ends are looked at here.
    inline int originalClearanceEntries(const zvaiNavMeshInstance& instance)
    {
        const int numFaces = instance.getNumFaces();
        const int numOriginal = instance.getNumOriginalFaces();
        const zvArray<zvInt32>& starts = instance.m_faceClearanceIndices;
        if (!instance.m_instancedFaces.isEmpty() || numOriginal <= 0 || starts.getSize() != numFaces ||
            starts[0] != 0)
        {
            return -1;
        }
        const int last = starts[numFaces - 1];
        const int total = last + zvMax2(3 * int(instance.getFace(numFaces - 1).m_numEdges) - 6, 0);
        const int entries = numFaces > numOriginal ? starts[numOriginal] : total;
        return last >= 0 && total == instance.m_clearanceCache.getSize() && entries >= 0 && entries <= total ? entries
                                                                                                            : -1;
    }
} // namespace zvaiNavMeshCutterSavepointUtil

/// An array whose entries but a few hold one value (the maps' -1 of an original without a copy,
/// an original face not cut, a face without flags), kept as its size and the 64-byte blocks that
/// hold any other value. The maps are as long as the section's original edges and faces and a
/// step changes a few of their entries: taking them reads them without writing a copy or asking
/// for a block their size.
template <typename T> struct zvaiNavMeshCutterSparseCopy
{
    static constexpr int BLOCK = 64 / int(sizeof(T));
    static_assert(BLOCK * int(sizeof(T)) == 64, "whole entries a block");

    int m_size = 0;
    T m_fill = T();
    /// Index of every block kept, increasing; block k's entries are m_values[k * BLOCK, ...).
    zvArray<zvInt32> m_blocks;
    zvArray<T> m_values;

    /// False when the heap refused the room for a block. allFill: every entry is known to hold fill.
    bool take(const zvArray<T>& live, T fill, bool allFill)
    {
        m_size = live.getSize();
        m_fill = fill;
        if (allFill)
        {
            return true;
        }
        T pattern[16 / sizeof(T)];
        std::fill(pattern, pattern + 16 / sizeof(T), fill);
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
        const T* const p = live.begin();
        const int numWhole = m_size / BLOCK;
        bool ok = true;
        for (int b = 0; b < numWhole && ok; ++b)
        {
            const __m128i* q = reinterpret_cast<const __m128i*>(p + b * BLOCK);
            const __m128i same = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(q), f), _mm_cmpeq_epi8(_mm_loadu_si128(q + 1), f)),
                _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(q + 2), f), _mm_cmpeq_epi8(_mm_loadu_si128(q + 3), f)));
            if (_mm_movemask_epi8(same) != 0xFFFF)
            {
                ok = keep(p, b);
            }
        }
        const int tail = m_size - numWhole * BLOCK;
        if (ok && tail > 0)
        {
            bool same = true;
            for (int i = numWhole * BLOCK; i < m_size; ++i)
            {
                same = same && std::memcmp(&p[i], &fill, sizeof(T)) == 0;
            }
            if (!same)
            {
                ok = keep(p, numWhole);
            }
        }
        return ok;
    }

    /// The blocks of the given entries alone, when every other entry is known to hold fill;
    /// entries in increasing order. False when the heap refused the room for a block.
    bool takeEntries(const zvArray<T>& live, T fill, const zvArray<int>& entries)
    {
        m_size = live.getSize();
        m_fill = fill;
        const T* const p = live.begin();
        for (int k = 0; k < entries.getSize(); ++k)
        {
            const int b = entries[k] / BLOCK;
            if (!m_blocks.isEmpty() && m_blocks.back() == b)
            {
                continue;
            }
            if (!keep(p, b))
            {
                return false;
            }
        }
        return true;
    }

    /// Block b of the live entries p kept; false when the heap refused the room.
    bool keep(const T* p, int b)
    {
        const int n = zvMin2(BLOCK, m_size - b * BLOCK);
        const int before = m_blocks.getSize();
        m_blocks.pushBack(b);
        const int valuesBefore = m_values.getSize();
        m_values.append(p + b * BLOCK, n);
        return m_blocks.getSize() > before && m_values.getSize() == valuesBefore + n;
    }

    /// live as it was when taken, without a block while its room is there; the step never gives
    /// these arrays' room back, so it is.
    void putBack(zvArray<T>& live)
    {
        if (live.getCapacity() < m_size && live.reserveExactly(m_size).isFailure())
        {
            ZV_ASSERT(0x5AB1E7C1, false, "The cutting step gave back the room of a section's map.");
            return;
        }
        live.setSizeUnchecked(m_size);
        std::fill(live.begin(), live.begin() + m_size, m_fill);
        for (int k = 0; k < m_blocks.getSize(); ++k)
        {
            const int first = m_blocks[k] * BLOCK;
            std::copy(m_values.begin() + k * BLOCK, m_values.begin() + zvMin2((k + 1) * BLOCK, m_values.getSize()),
                      live.begin() + first);
        }
    }
};

/// What a cutting step may change in one section: its instance's run-time arrays and the
/// cutter's face bookkeeping, copied before the first change.
struct zvaiNavMeshCutterSectionCopy
{
    zvaiNavMeshInstance* m_instance = ZV_NULL;
    zvArray<zvInt32>* m_liveMagic = ZV_NULL;
    zvaiNavMeshCutterSparseCopy<zvInt32> m_magic;
    zvaiNavMeshCutterSparseCopy<zvInt32> m_edgeMap;
    zvaiNavMeshCutterSparseCopy<zvInt32> m_faceMap;
    zvaiNavMeshCutterSparseCopy<zvUint8> m_faceFlags;
    zvArray<zvaiNavMesh::Face> m_instancedFaces;
    zvArray<zvaiNavMesh::Edge> m_instancedEdges;
    zvArray<zvaiNavMesh::Face> m_ownedFaces;
    zvArray<zvaiNavMesh::Edge> m_ownedEdges;
    zvArray<zvVector4f> m_ownedVertices;
    zvArray<zvUint16> m_cuttingInfo;
    zvArray<zvaiNavMesh::FaceData> m_instancedFaceData;
    zvArray<zvaiNavMesh::EdgeData> m_instancedEdgeData;
    zvArray<zvaiNavMesh::FaceData> m_ownedFaceData;
    zvArray<zvaiNavMesh::EdgeData> m_ownedEdgeData;
    zvArray<zvHalf> m_clearanceCache;
    zvArray<zvHalf> m_globalClearanceCache;
    zvArray<zvInt32> m_faceClearanceIndices;
    zvReal m_maxGlobalClearance = 0.0f;

    /// Whether the clearance arrays were copied (see zvaiNavMeshCutterSavepoint::take).
    bool m_clearanceCopied = true;
    /// Whether the step's end laid the clearance caches out for the faces it left.
    bool m_clearanceLaidOut = false;
    /// zvaiNavMeshCutterSavepointUtil::originalClearanceEntries when taken, for a layout not copied.
    int m_originalClearanceEntries = -1;

    /// False when the heap refused the room of a copy. links: the edges whose links cutting saved.
    bool takeSparse(const zvSetUint32& links, int section)
    {
        zvaiNavMeshInstance& i = *m_instance;
        zvArray<int> originals;
        // A map names only slots of the copies there are, each by one original, so without copies
        // every entry is -1, and when the saved links' originals name every slot no other entry
        // names one.
        const bool edgesKnown = !i.m_instancedEdges.isEmpty() && copyOriginals(i, links, section, originals);
        return m_magic.take(*m_liveMagic, zvInt32(zvaiNavMeshCutter::FACE_NOT_CUT), false) &&
               (edgesKnown ? m_edgeMap.takeEntries(i.m_edgeMap, -1, originals)
                           : m_edgeMap.take(i.m_edgeMap, -1, i.m_instancedEdges.isEmpty())) &&
               m_faceMap.take(i.m_faceMap, -1, i.m_instancedFaces.isEmpty()) &&
               m_faceFlags.take(i.m_faceFlags, 0, false);
    }

    /// The original edges of the section's saved links that have a copy, increasing, when they
    /// name every slot of the instance's copies; false when they do not (or the heap refused the
    /// list), the map is then read whole.
    static bool copyOriginals(const zvaiNavMeshInstance& instance, const zvSetUint32& links, int section,
                              zvArray<int>& out)
    {
        const int numSlots = instance.m_instancedEdges.getSize();
        const zvArray<zvInt32>& map = instance.m_edgeMap;
        if (map.isEmpty() || out.reserve(numSlots).isFailure())
        {
            return false;
        }
        for (int k = 0; k < links.getCapacity(); ++k)
        {
            const zvUint32 key = links.m_elem[k];
            if (!links.isSlotUsed(k) || int(zvaiGetRuntimeIdFromPacked(key)) != section)
            {
                continue;
            }
            const int e = int(zvaiGetIndexFromPacked(key));
            if (e < map.getSize() && map[e] >= 0 && map[e] < numSlots)
            {
                if (out.getSize() == numSlots)
                {
                    return false;
                }
                out.pushBackUnchecked(e);
            }
        }
        if (out.getSize() != numSlots)
        {
            return false;
        }
        // Every slot named once: the links are distinct edges, so a repeat is two naming one slot.
        zvBitField named(numSlots, 0);
        if (named.getSize() < numSlots)
        {
            return false;
        }
        for (int k = 0; k < numSlots; ++k)
        {
            const int slot = map[out[k]];
            if (named.get(slot) != 0)
            {
                return false;
            }
            named.set(slot);
        }
        std::sort(out.begin(), out.end());
        return true;
    }

    void putBackSparse()
    {
        zvaiNavMeshInstance& i = *m_instance;
        m_magic.putBack(*m_liveMagic);
        m_edgeMap.putBack(i.m_edgeMap);
        m_faceMap.putBack(i.m_faceMap);
        m_faceFlags.putBack(i.m_faceFlags);
    }

    /// Calls f(live, saved) for every array of the section copied whole; the clearance arrays only
    /// when they were copied.
    template <typename F> void forEachArray(F&& f)
    {
        zvaiNavMeshInstance& i = *m_instance;
        f(i.m_instancedFaces, m_instancedFaces);
        f(i.m_instancedEdges, m_instancedEdges);
        f(i.m_ownedFaces, m_ownedFaces);
        f(i.m_ownedEdges, m_ownedEdges);
        f(i.m_ownedVertices, m_ownedVertices);
        f(i.m_cuttingInfo, m_cuttingInfo);
        f(i.m_instancedFaceData, m_instancedFaceData);
        f(i.m_instancedEdgeData, m_instancedEdgeData);
        f(i.m_ownedFaceData, m_ownedFaceData);
        f(i.m_ownedEdgeData, m_ownedEdgeData);
        if (!m_clearanceCopied)
        {
            return;
        }
        f(i.m_clearanceCache, m_clearanceCache);
        f(i.m_globalClearanceCache, m_globalClearanceCache);
        f(i.m_faceClearanceIndices, m_faceClearanceIndices);
    }
};

/// Everything a cutting step may change, taken before its first change, so that a refused block
/// part-way can leave the sections, the saved connectivity and the caller's list as they were.
/// Only the sections the step can reach are taken: those of its faces (seeded by the caller) and
/// every section two links away from them. Restoring a face relinks its neighbours, a neighbour
/// that must be cut again relinks its own neighbours, and compacting a section's pieces moves
/// the links pointing at them; none of these goes further.
class zvaiNavMeshCutterSavepoint
{
public:
    ~zvaiNavMeshCutterSavepoint()
    {
        release();
        m_seeds.clearAndDeallocate();
    }

    /// The sections of keys are changed by the step.
    void seedKeys(const zvArray<zvUint32>& keys)
    {
        for (int i = 0; i < keys.getSize(); ++i)
        {
            seedSection(keys[i] == ZVAI_INVALID_PACKED_KEY ? -1 : int(zvaiGetRuntimeIdFromPacked(keys[i])));
        }
    }

    void seedSection(int s)
    {
        const int before = m_seeds.getSize();
        m_seeds.pushBack(s);
        m_seedsOk = m_seedsOk && m_seeds.getSize() > before;
    }

    /// False when the heap refused a copy; nothing has changed then. With clearanceRebuilt the
    /// caller lays out and resets every clearance cache after the step, restored or not: the
    /// contents of those caches then die with the step and are not copied (their buffers only
    /// grow during it, so the rebuild needs no block either way).
    bool take(zvaiStreamingCollection& collection, zvArray<zvaiNavMeshCutter::MeshInfo>& meshInfos,
              zvSetUint32& connectivity, zvArray<zvUint32>& cutFaceKeys, bool clearanceRebuilt = false)
    {
        const int numSlots = zvMin2(collection.getNumInstanceInfos(), meshInfos.getSize());
        zvArray<int> reached;
        if (!m_seedsOk || !reachedSections(collection, numSlots, reached))
        {
            return false;
        }
        m_sections.setSize(reached.getSize());
        if (m_sections.getSize() != reached.getSize())
        {
            return false;
        }
        bool ok = true;
        const auto copy = [&ok](auto& live, auto& saved)
        {
            saved.append(live.begin(), live.getSize());
            ok = ok && saved.getSize() == live.getSize();
        };
        for (int k = 0; k < reached.getSize(); ++k)
        {
            const int s = reached[k];
            zvaiNavMeshInstance* instance = collection.getInstanceAt(s);
            zvaiNavMeshCutterSectionCopy& c = m_sections[k];
            c.m_instance = instance;
            c.m_liveMagic = &meshInfos[s].m_magic;
            c.m_maxGlobalClearance = instance->m_maxGlobalClearance;
            // An instance without caches keeps the copies: the step may lay out face indices
            // that no rebuild would take back.
            c.m_clearanceCopied = !(clearanceRebuilt && instance->hasClearanceInfo());
            c.m_originalClearanceEntries =
                c.m_clearanceCopied ? -1 : zvaiNavMeshCutterSavepointUtil::originalClearanceEntries(*instance);
            ok = c.takeSparse(connectivity, s) && ok;
            c.forEachArray(copy);
        }
        reached.clearAndDeallocate();
        m_connectivity = &connectivity;
        m_numConnectivity = connectivity.m_numElems;
        copy(connectivity.m_elem, m_connectivityElems);
        m_cutFaceKeys = &cutFaceKeys;
        copy(cutFaceKeys, m_savedCutFaceKeys);
        return ok;
    }

    /// The clearance room of every section taken; false when the heap refused it. A section whose
    /// caches the caller rebuilds (not copied) is laid out here for the faces the step leaves.
    bool reserveClearanceRoom()
    {
        bool ok = true;
        for (zvaiNavMeshCutterSectionCopy& c : m_sections)
        {
            if (c.m_clearanceCopied)
            {
                ok = zvaiNavMeshCutterSavepointUtil::reserveClearanceRoom(*c.m_instance) && ok;
            }
            else
            {
                c.m_clearanceLaidOut = zvaiNavMeshCutterSavepointUtil::layOutClearance(*c.m_instance, c.m_originalClearanceEntries);
                ok = c.m_clearanceLaidOut && ok;
            }
        }
        return ok;
    }

    /// Whether reserveClearanceRoom laid the instance's clearance caches out for the faces the
    /// step left (false once the step was put back).
    bool isClearanceLaidOut(const zvaiNavMeshInstance* instance) const
    {
        for (const zvaiNavMeshCutterSectionCopy& c : m_sections)
        {
            if (c.m_instance == instance)
            {
                return c.m_clearanceLaidOut;
            }
        }
        return false;
    }

    /// Everything back as it was when taken.
    void restore()
    {
        const auto back = [](auto& live, auto& saved) { zvaiNavMeshCutterSavepointUtil::putBack(live, saved); };
        for (zvaiNavMeshCutterSectionCopy& c : m_sections)
        {
            c.m_clearanceLaidOut = false;
            c.putBackSparse();
            c.forEachArray(back);
            c.m_instance->m_maxGlobalClearance = c.m_maxGlobalClearance;
        }
        zvaiNavMeshCutterSavepointUtil::putBack(m_connectivity->m_elem, m_connectivityElems);
        m_connectivity->m_numElems = m_numConnectivity;
        zvaiNavMeshCutterSavepointUtil::putBack(*m_cutFaceKeys, m_savedCutFaceKeys);
    }

    void release()
    {
        m_sections.clearAndDeallocate();
        m_connectivityElems.clearAndDeallocate();
        m_savedCutFaceKeys.clearAndDeallocate();
    }

private:
    /// The loaded seeds and every loaded section within two links of them, in increasing order;
    /// false when the heap refused the list.
    bool reachedSections(const zvaiStreamingCollection& collection, int numSlots, zvArray<int>& out) const
    {
        zvBitField marked(numSlots, 0);
        if (marked.getSize() < numSlots)
        {
            return false;
        }
        bool ok = true;
        const auto reach = [&](int s)
        {
            if (s >= 0 && s < numSlots && marked.get(s) == 0 && collection.getInstanceAt(s) != ZV_NULL)
            {
                marked.set(s);
                const int before = out.getSize();
                out.pushBack(s);
                ok = ok && out.getSize() > before;
            }
        };
        for (int i = 0; i < m_seeds.getSize(); ++i)
        {
            reach(m_seeds[i]);
        }
        // Once every loaded section is reached the walk over their edges can find no more: a world
        // of one section never walks its edges.
        int numLoaded = 0;
        for (int s = 0; s < numSlots; ++s)
        {
            numLoaded += collection.getInstanceAt(s) != ZV_NULL ? 1 : 0;
        }
        for (int hop = 0, first = 0; hop < 2 && ok && out.getSize() < numLoaded; ++hop)
        {
            const int end = out.getSize();
            for (int k = first; k < end && out.getSize() < numLoaded; ++k)
            {
                // Every edge, pieces and user edges too: a section is linked wherever any of them points.
                const zvaiNavMeshInstance& instance = *collection.getInstanceAt(out[k]);
                for (int e = 0; e < instance.getNumEdges(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = instance.getEdge(e);
                    if (edge.isExternal() && edge.hasOpposite())
                    {
                        reach(int(zvaiGetRuntimeIdFromPacked(edge.m_oppositeEdge)));
                    }
                }
                // A seam not linked yet is one all the same: the step's edge matching links the pieces of
                // both its sides, which a put-back step must unlink on both.
                const zvaiNavMesh* mesh = instance.getOriginalMesh();
                for (int i = 0; mesh && i < mesh->m_streamingSets.getSize(); ++i)
                {
                    const zvaiStreamingSet& set = mesh->m_streamingSets[i];
                    if (set.m_thisUid == instance.getSectionUid())
                    {
                        reach(collection.findSectionIdByUid(set.m_oppositeUid));
                    }
                }
            }
            first = end;
        }
        std::sort(out.begin(), out.end());
        return ok;
    }

    zvArray<int> m_seeds;
    bool m_seedsOk = true;
    zvArray<zvaiNavMeshCutterSectionCopy> m_sections;
    zvSetUint32* m_connectivity = ZV_NULL;
    zvInt32 m_numConnectivity = 0;
    decltype(zvSetUint32::m_elem) m_connectivityElems;
    zvArray<zvUint32>* m_cutFaceKeys = ZV_NULL;
    zvArray<zvUint32> m_savedCutFaceKeys;
};
