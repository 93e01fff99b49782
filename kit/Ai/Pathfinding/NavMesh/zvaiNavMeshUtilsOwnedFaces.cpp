/*
 * Removes cut-out faces, edges and vertices from a mesh instance and packs what is left. An
 * instance index counts the originals first and then the owned elements, while changed originals
 * live as copies in instanced slots reached through a map. Face removal cuts the neighbours'
 * links, compacts edges and then faces, remaps the starts, rebuilds the edge-to-face maps and
 * finally relinks, and each step relies on the one before. Links may lead into other sections,
 * which are reached through the streaming collection. The remaining routines pack instanced edges,
 * the clearance cache and owned vertices, reorder a face's edges, and make the copy of an original
 * edge.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <algorithm>

#include <emmintrin.h>

namespace
{
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    // Gives an array of n entries equal to fill, or false when memory runs out. Capacity for at
    // least one entry is requested even for n = 0, while the size stays 0.
    bool filledInts(zvArray<int>& a, int n, int fill)
    {
        if (a.reserveExactly(zvMax2(n, 1)).isFailure())
        {
            return false;
        }
        a.setSizeUnchecked(zvMax2(n, 0));
        std::fill_n(a.begin(), a.getSize(), fill);
        return true;
    }

    /// Calls fn(e) for every edge of the face's walk (user edges, then own edges) that the
    /// instance holds.
    template <typename Fn> void forEachWalkEdge(const zvaiNavMeshInstance& instance, const Face& face, Fn fn)
    {
        const int numEdges = instance.getNumEdges();
        if (face.m_numUserEdges > 0)
        {
            // The start is raised to 0 and the end held to the instance's edge count, so fn gets
            // valid instance indices only.
            for (int e = zvMax2(face.m_startUserEdgeIndex, 0); e < face.endUserEdgeIndex() && e < numEdges; ++e)
            {
                fn(e);
            }
        }
        for (int e = zvMax2(face.m_startEdgeIndex, 0); e < face.endEdgeIndex() && e < numEdges; ++e)
        {
            fn(e);
        }
    }

    /// The instanced slot of original element i, -1 when it has none.
    int instancedSlot(const zvArray<zvInt32>& map, int numInstanced, int i)
    {
        // Without a map the copies stand in for the originals one to one, so slot i belongs to
        // original i as long as that many copies exist.
        if (map.isEmpty())
        {
            return i < numInstanced ? i : -1;
        }
        return map[i];
    }

    /// A writable owned or already instanced edge; null (quietly) for an original edge without a
    /// copy or an index outside the instance.
    Edge* existingWritableEdge(zvaiNavMeshInstance& instance, int e)
    {
        if (e < 0 || e >= instance.getNumEdges())
        {
            return ZV_NULL;
        }
        // Owned edges follow the originals in the numbering: with 100 original edges, index 103 is
        // owned edge 3.
        if (e >= instance.getNumOriginalEdges())
        {
            return &instance.m_ownedEdges[e - instance.getNumOriginalEdges()];
        }
        const int slot = instancedSlot(instance.m_edgeMap, instance.m_instancedEdges.getSize(), e);
        return slot < 0 ? ZV_NULL : &instance.m_instancedEdges[slot];
    }

    /// inverse[slot] = the original whose map entry names the slot. A slot named twice is
    /// reported; the first original keeps it and the later one loses its entry, so that nothing
    /// maps to a slot another original moves.
    void buildInverseMap(zvArray<zvInt32>& map, zvArray<int>& inverse)
    {
        // No slot to name: every entry is out of range, and a walk over the whole map would find nothing.
        if (inverse.isEmpty())
        {
            return;
        }
        // Walked once a step over every original element: the entries are read directly.
        const zvInt32* const entries = map.begin();
        // An entry in 0 to numSlots - 1 names a slot; anything else, -1 included, means that the
        // original has no copy.
        const int numSlots = inverse.getSize();
        const auto name = [&](int i)
        {
            const int k = entries[i];
            if (k < 0 || k >= numSlots)
            {
                return;
            }
            // Relies on inverse being filled with -1 beforehand. A leftover value would pass for a
            // second original naming the slot, and a good map entry would be lost.
            if (inverse[k] != -1)
            {
                ZV_ASSERT(0x1ACF3D8F, false, "Instance referenced more than once!");
                map[i] = -1;
                return;
            }
            inverse[k] = i;
        };
        // Most originals have no copy: four entries at a time are tested for one in range first.
        const __m128i below = _mm_set1_epi32(-1);
        const __m128i limit = _mm_set1_epi32(numSlots);
        const int n = map.getSize();
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + i));
            // Both comparisons are signed, so a lane is set just for 0 <= k < numSlots. With three
            // slots, the entries -1, -1, 2, -1 set one lane and the group is looked at singly.
            const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(k, below), _mm_cmplt_epi32(k, limit));
            if (_mm_movemask_ps(_mm_castsi128_ps(in)) != 0)
            {
                // One hit lets the whole group through, so name tests each entry again. The calls
                // go in ascending order, which is what lets the first original keep a slot named
                // twice.
                name(i);
                name(i + 1);
                name(i + 2);
                name(i + 3);
            }
        }
        // Handles the up to three entries left over when the size is not a multiple of four.
        for (; i < n; ++i)
        {
            name(i);
        }
    }

    /// The instance of the section the link of edge leads to: the key's section for an external
    /// link (only with a collection), else this instance. Null when there is none.
    zvaiNavMeshInstance* oppositeInstance(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection,
                                          const Edge& edge)
    {
        if (!edge.isExternal())
        {
            return &instance;
        }
        if (collection == ZV_NULL)
        {
            return ZV_NULL;
        }
        // The runtime id packed into an external link serves as the section index in the
        // collection. An id past the collection's infos gives null.
        const int section = int(zvaiGetRuntimeIdFromPacked(edge.m_oppositeEdge));
        return section < collection->getNumInstanceInfos() ? collection->getInstanceAt(section) : ZV_NULL;
    }

    /// A link within the instance: packed with its runtime id when it has one.
    zvUint32 localLink(int runtimeId, int index)
    {
        // With a negative runtime id there is nothing to pack and the link is the bare index.
        return runtimeId >= 0 ? zvaiGetPackedKey(runtimeId, index) : zvUint32(index);
    }

    /// Scratch of removeOwnedFaces, all taken before the first change.
    struct OwnedFaceScratch
    {
        // The new position of each old owned edge, counted among the owned edges. One more entry
        // than there are edges lets a start just past the end be remapped too.
        zvArray<int> m_edgeReindex;
        // Holds indices among the owned faces, not instance indices, and -1 for an edge that no
        // owned face reaches.
        zvArray<int> m_edgeToOwnedFace;
        /// The original index of the instanced face whose walk reaches the owned edge.
        zvArray<int> m_edgeToInstancedFace;
        // The new owned index of each old owned face, or -1 for one that is removed.
        zvArray<int> m_faceReindex;
        // Leads from an instanced face slot back to its original face, the reverse of the
        // instance's face map.
        zvArray<int> m_instancedToOriginal;

        // Takes all memory the removal needs. On failure the instance has at most gained capacity,
        // its contents being as before. On success the clearance indices and flags have an entry
        // for every face, so that faces can be moved together with them.
        bool take(zvaiNavMeshInstance& instance)
        {
            const int numOwnedEdges = instance.getNumOwnedEdges();
            const int numFaces = instance.getNumFaces();
            if (!filledInts(m_edgeReindex, numOwnedEdges + 1, 0) || !filledInts(m_edgeToOwnedFace, numOwnedEdges, -1) ||
                !filledInts(m_edgeToInstancedFace, numOwnedEdges, -1) ||
                !filledInts(m_faceReindex, instance.getNumOwnedFaces(), 0) ||
                !filledInts(m_instancedToOriginal, instance.m_instancedFaces.getSize(), -1) ||
                instance.m_faceClearanceIndices.reserve(numFaces).isFailure() ||
                instance.m_faceFlags.reserve(numFaces).isFailure())
            {
                return false;
            }
            // Faces appended without a clearance layout move with "none laid out" (see
            // resizeClearanceCache), and without flags as plain faces.
            while (instance.m_faceClearanceIndices.getSize() < numFaces)
            {
                instance.m_faceClearanceIndices.pushBackUnchecked(-1);
            }
            while (instance.m_faceFlags.getSize() < numFaces)
            {
                instance.m_faceFlags.pushBackUnchecked(0);
            }
            return true;
        }

        // Runs twice in a removal: on the old layout to find the runs to drop, and on the new one
        // for relinking. It reads m_instancedToOriginal, which must be built first.
        void buildEdgeMaps(zvaiNavMeshInstance& instance)
        {
            const int numOriginalEdges = instance.getNumOriginalEdges();
            // The maps were sized for the owned edges when taken, and edges only go after that:
            // every owned edge a walk reaches has its entry, which the walks over every owned face
            // each step write directly.
            const int numOwnedEdges = zvMin2(instance.getNumOwnedEdges(), m_edgeToOwnedFace.getSize());
            int* const toOwned = m_edgeToOwnedFace.begin();
            std::fill_n(toOwned, numOwnedEdges, -1);
            std::fill_n(m_edgeToInstancedFace.begin(), numOwnedEdges, -1);
            const int end = numOriginalEdges + numOwnedEdges;
            const Face* const ownedFaces = instance.m_ownedFaces.begin();
            for (int k = 0; k < instance.getNumOwnedFaces(); ++k)
            {
                forEachWalkEdge(instance, ownedFaces[k],
                                [&](int e)
                                {
                                    // Original edges in a walk are skipped, since the maps cover
                                    // owned edges only.
                                    if (e >= numOriginalEdges && e < end)
                                    {
                                        toOwned[e - numOriginalEdges] = k;
                                    }
                                });
            }
            // An instanced face may have user edges among the owned edges. Without this pass they
            // would look ownerless and be dropped by compactOwnedEdges.
            for (int j = 0; j < m_instancedToOriginal.getSize(); ++j)
            {
                const int f = m_instancedToOriginal[j];
                if (f < 0)
                {
                    continue;
                }
                forEachWalkEdge(instance, instance.m_instancedFaces[j],
                                [&](int e)
                                {
                                    if (e >= numOriginalEdges)
                                    {
                                        m_edgeToInstancedFace[e - numOriginalEdges] = f;
                                    }
                                });
            }
        }

        void buildInstancedToOriginal(zvaiNavMeshInstance& instance)
        {
            // The array may still hold the result of an earlier call. Without the reset,
            // buildInverseMap would take every slot for one named twice and clear good entries of
            // the face map.
            for (int j = 0; j < m_instancedToOriginal.getSize(); ++j)
            {
                m_instancedToOriginal[j] = -1;
            }
            if (instance.m_faceMap.isEmpty())
            {
                // A temporary instance: its copies are the originals one to one.
                for (int j = 0; j < m_instancedToOriginal.getSize() && j < instance.getNumOriginalFaces(); ++j)
                {
                    m_instancedToOriginal[j] = j;
                }
                return;
            }
            buildInverseMap(instance.m_faceMap, m_instancedToOriginal);
        }

        /// The face (writable) whose walk reaches owned edge i, with its instance index; null for none.
        Face* faceOfEdge(zvaiNavMeshInstance& instance, int i, int& faceIndexOut)
        {
            // An owned face is preferred over an instanced one. The two maps differ in kind: the
            // owned index has to be raised by the original face count, while the instanced map
            // already holds an instance index.
            if (m_edgeToOwnedFace[i] >= 0)
            {
                faceIndexOut = instance.getNumOriginalFaces() + m_edgeToOwnedFace[i];
                return &instance.m_ownedFaces[m_edgeToOwnedFace[i]];
            }
            if (m_edgeToInstancedFace[i] >= 0)
            {
                faceIndexOut = m_edgeToInstancedFace[i];
                // The map gives the original face, so its slot is looked up again to reach the
                // writable copy.
                const int slot = instancedSlot(instance.m_faceMap, instance.m_instancedFaces.getSize(), faceIndexOut);
                return slot < 0 ? ZV_NULL : &instance.m_instancedFaces[slot];
            }
            faceIndexOut = -1;
            return ZV_NULL;
        }
    };

    /// Checks the sorted list; false after the report when it names a face twice or one that is
    /// not owned.
    bool checkFacesToRemove(const zvaiNavMeshInstance& instance, const zvArray<int>& faces)
    {
        for (int i = 0; i < faces.getSize(); ++i)
        {
            // Comparing neighbours finds a repeat only because the list is sorted.
            if (i + 1 < faces.getSize() && faces[i] == faces[i + 1])
            {
                ZV_ASSERT(0x294D4529, false, "facesToRemove[i] != facesToRemove[i+1]");
                return false;
            }
            // Owned faces have the instance indices from getNumOriginalFaces() up to, but not
            // including, getNumFaces().
            if (faces[i] < instance.getNumOriginalFaces() || faces[i] >= instance.getNumFaces())
            {
                ZV_ASSERT(0x3FBF6474, false, "Can only remove owned faces from nav mesh instance.");
                return false;
            }
        }
        return true;
    }

    /// Cuts the links into the listed faces from their neighbours.
    void unlinkNeighbours(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection, const zvArray<int>& faces)
    {
        for (int i = 0; i < faces.getSize(); ++i)
        {
            const Face face = instance.getFace(faces[i]);
            forEachWalkEdge(instance, face,
                            [&](int e)
                            {
                                const Edge& edge = instance.getEdge(e);
                                if (!edge.hasOpposite())
                                {
                                    return;
                                }
                                // Without a collection there is no way to reach the other section,
                                // so its edge is left as it is and no assertion is raised.
                                if (edge.isExternal() && collection == ZV_NULL)
                                {
                                    return;
                                }
                                zvaiNavMeshInstance* other = oppositeInstance(instance, collection, edge);
                                // The neighbour must already be owned or instanced, since no copy
                                // is made here. An original edge without a copy yields null and is
                                // reported.
                                Edge* opp = other ? existingWritableEdge(*other, edge.getOppositeEdgeIndex()) : ZV_NULL;
                                ZV_ASSERT(0x78004989, opp != ZV_NULL, "oppEdge");
                                if (opp)
                                {
                                    // Both halves go together, so the neighbour reads as having no
                                    // opposite. If it belongs to a listed face as well, it is
                                    // skipped when its own turn comes.
                                    opp->m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                                    opp->m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                                }
                            });
        }
    }

    /// Moves owned edge src down to dst; the edges before the first removed one stay where they are.
    void copyOwnedEdgeDown(zvaiNavMeshInstance& instance, int dst, int src)
    {
        if (dst != src)
        {
            instance.copyOwnedEdge(dst, src);
        }
    }

    /// Compacts the owned edges in place (see removeOwnedFaces); answers how many went.
    int compactOwnedEdges(zvaiNavMeshInstance& instance, OwnedFaceScratch& s, const zvArray<int>& faces)
    {
        // Goes through the old positions run by run, with m reading and write following behind.
        // For each kept edge, write equals the old position less the edges removed before it,
        // which is also the value stored in m_edgeReindex.
        const int numOwnedEdges = instance.getNumOwnedEdges();
        int removed = 0;
        int write = 0;
        int m = 0;
        while (m < numOwnedEdges)
        {
            int faceIndex = -1;
            // The owner is looked up by old position, so the edge maps must date from before any
            // edge was moved.
            Face* face = s.faceOfEdge(instance, m, faceIndex);
            const bool isUser = instance.m_ownedEdges[m].isUserEdge();
            int runLength = face == ZV_NULL ? 1 : (isUser ? face->m_numUserEdges : face->m_numEdges);
            // Keeps the run inside the array and at least one edge long, so the loop advances even
            // when a face's count is 0.
            runLength = zvMax2(1, zvMin2(runLength, numOwnedEdges - m));
            // An instanced face reports its original index, which lies below the owned range, so
            // its user edges are never treated as listed.
            const bool listed = faceIndex >= instance.getNumOriginalFaces() &&
                                std::binary_search(faces.begin(), faces.end(), faceIndex);
            for (int i = 0; i < runLength; ++i)
            {
                // Dropped edges get an entry too: the position where the next kept edge will land.
                s.m_edgeReindex[m + i] = m + i - removed;
            }
            if (face == ZV_NULL || listed)
            {
                // Edges that no face reaches go together with the edges of the listed faces.
                removed += runLength;
            }
            else if (isUser)
            {
                // In a face that stays, user edges are dropped one by one when they have no
                // opposite, which includes those just cut by unlinkNeighbours. Own edges without
                // an opposite are kept, as they still bound the face.
                int dropped = 0;
                for (int i = 0; i < runLength; ++i)
                {
                    // Written again for each edge because removed grows inside the run. With 2
                    // removed before and user edges 10, 11, 12 of which 11 is unlinked, the
                    // entries are 8, 9, 9 and the kept edges land at 8 and 9.
                    s.m_edgeReindex[m + i] = m + i - removed;
                    const Edge& edge = instance.m_ownedEdges[m + i];
                    ZV_ASSERT(0x65D51C4C, edge.isUserEdge(), "edge.isUserEdge()");
                    if (!edge.hasOpposite())
                    {
                        ++removed;
                        ++dropped;
                        continue;
                    }
                    copyOwnedEdgeDown(instance, write++, m + i);
                }
                // The count is corrected here, the start later in remapFaceStarts. If the first
                // user edge was dropped, its entry already names the place of the first one kept,
                // so the remapped start is right.
                face->m_numUserEdges = zvInt16(face->m_numUserEdges - dropped);
                if (face->m_numUserEdges <= 0)
                {
                    face->m_numUserEdges = 0;
                    face->m_startUserEdgeIndex = -1;
                }
            }
            else
            {
                for (int i = 0; i < runLength; ++i)
                {
                    copyOwnedEdgeDown(instance, write++, m + i);
                }
            }
            m += runLength;
        }
        // A start just past the last owned edge (a face without edges) stays past the last.
        s.m_edgeReindex[numOwnedEdges] = numOwnedEdges - removed;
        return removed;
    }

    // Leaves original edges, and indices beyond the table, as they are. With 100 original edges,
    // index 105 and m_edgeReindex[5] = 3, the result is 103.
    int remapOwnedEdge(const OwnedFaceScratch& s, int numOriginalEdges, int e)
    {
        const int i = e - numOriginalEdges;
        return i >= 0 && i < s.m_edgeReindex.getSize() ? numOriginalEdges + s.m_edgeReindex[i] : e;
    }

    // Moves the edge starts of all owned and instanced faces to the new positions. It must run
    // exactly once per compaction, since a remapped start looks like an old one and would be
    // shifted again.
    void remapFaceStarts(zvaiNavMeshInstance& instance, const OwnedFaceScratch& s)
    {
        const int numOriginalEdges = instance.getNumOriginalEdges();
        for (int k = 0; k < instance.getNumOwnedFaces(); ++k)
        {
            Face& face = instance.m_ownedFaces[k];
            face.m_startEdgeIndex = remapOwnedEdge(s, numOriginalEdges, face.m_startEdgeIndex);
            // A start of -1 means that the face has no user edges, and stays so.
            if (face.m_startUserEdgeIndex >= 0)
            {
                face.m_startUserEdgeIndex = remapOwnedEdge(s, numOriginalEdges, face.m_startUserEdgeIndex);
            }
        }
        for (int j = 0; j < instance.m_instancedFaces.getSize(); ++j)
        {
            Face& face = instance.m_instancedFaces[j];
            const int oldStart = face.m_startUserEdgeIndex;
            // Of an instanced face only the user edge start is remapped, and only when it lies
            // among the owned edges. Its m_startEdgeIndex is left alone.
            if (oldStart >= numOriginalEdges)
            {
                face.m_startUserEdgeIndex = remapOwnedEdge(s, numOriginalEdges, oldStart);
            }
            ZV_ASSERT(0x57E4F99E, face.m_startUserEdgeIndex >= 0 || (oldStart < 0 && face.m_startUserEdgeIndex < 0),
                      "newStartUserEdgeIndex >= 0 || (oldStartUserEdgeIndex <0 && newStartUserEdgeIndex < 0)");
        }
    }

    // Repairs links after edges and faces have moved. It visits the owned edges at their new
    // positions, while the links they hold still name old ones. Depending on where the opposite
    // lies, either the neighbour's link back or the edge's own link has to be rewritten.
    void relinkOwnedEdges(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection, OwnedFaceScratch& s,
                          bool listWasEmpty)
    {
        const int numOriginalEdges = instance.getNumOriginalEdges();
        const int numOriginalFaces = instance.getNumOriginalFaces();
        const int runtimeId = instance.getRuntimeId();
        for (int p = 0; p < instance.getNumOwnedEdges(); ++p)
        {
            Edge& edge = instance.m_ownedEdges[p];
            int f = -1;
            // faceOfEdge also supplies f, the face's new instance index, which is why the edge
            // maps must have been rebuilt on the compacted layout.
            if (!edge.hasOpposite() || s.faceOfEdge(instance, p, f) == ZV_NULL)
            {
                continue;
            }
            const int e = numOriginalEdges + p;
            const int oppIndex = edge.getOppositeEdgeIndex();
            if (edge.isExternal())
            {
                zvaiNavMeshInstance* other = oppositeInstance(instance, collection, edge);
                // A neighbour in another section is updated only if it can be reached and still
                // has an opposite itself; one that was unlinked is not linked again.
                if (other == ZV_NULL || oppIndex >= other->getNumEdges() || !other->getEdge(oppIndex).hasOpposite())
                {
                    continue;
                }
                Edge* opp = existingWritableEdge(*other, oppIndex);
                ZV_ASSERT(0x2F35E951, opp != ZV_NULL, "writeEdge");
                if (opp)
                {
                    ZV_ASSERT(0x49442DD8, edge.isUserEdge() == opp->isUserEdge(),
                              "edge.isUserEdge() == oppWriteEdge.isUserEdge()");
                    // The other section's elements have not moved, so this edge's own link stays
                    // valid and only the link back gets the new face and edge.
                    opp->m_oppositeFace = zvaiGetPackedKey(runtimeId, f);
                    opp->m_oppositeEdge = zvaiGetPackedKey(runtimeId, e);
                }
                continue;
            }
            // Both ends are owned and may both have moved. Each edge rewrites only its own link;
            // writing the neighbour's as well would remap that one twice.
            if (oppIndex >= numOriginalEdges)
            {
                int oppFace = edge.getOppositeFaceIndex();
                // Original faces keep their indices, and with an empty list the owned ones do too,
                // so only the remaining case goes through the table.
                if (!listWasEmpty && oppFace >= numOriginalFaces)
                {
                    const int k = oppFace - numOriginalFaces;
                    // With 50 original faces and the second of four owned faces removed, the table
                    // reads 0, -1, 1, 2. A link to face 53 looks up entry 3 and becomes 52.
                    oppFace = k < s.m_faceReindex.getSize() ? s.m_faceReindex[k] : -1;
                    oppFace = oppFace < 0 ? -1 : numOriginalFaces + oppFace;
                }
                // The face on the other side has gone, so the edge becomes unconnected.
                if (oppFace < 0)
                {
                    edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                    edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                    continue;
                }
                edge.m_oppositeFace = localLink(runtimeId, oppFace);
                edge.m_oppositeEdge = localLink(runtimeId, remapOwnedEdge(s, numOriginalEdges, oppIndex));
                continue;
            }
            // The opposite is an original edge, whose index never changes. This edge's own link is
            // therefore still right, and the copy on the other side is told where the edge and its
            // face are now.
            Edge* opp = existingWritableEdge(instance, oppIndex);
            ZV_ASSERT(0x2F35E951, opp != ZV_NULL, "writeEdge");
            if (opp)
            {
                ZV_ASSERT(0x49442DD8, edge.isUserEdge() == opp->isUserEdge(),
                          "edge.isUserEdge() == writeEdge->isUserEdge()");
                opp->m_oppositeFace = localLink(runtimeId, f);
                opp->m_oppositeEdge = localLink(runtimeId, e);
            }
        }
    }
} // namespace

// Removes the listed owned faces, given by instance index, and with them owned edges without a
// face and user edges without an opposite. The list is sorted in place. A list that fails the
// check, or a lack of memory, ends the call before any face, edge or link changes. Where a link
// leads to another section, that section's edge is updated too if the collection is given.
void zvaiNavMeshUtils::removeOwnedFaces(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection,
                                        zvArray<int>& facesToRemove, bool skipIfEmpty)
{
    if (facesToRemove.isEmpty() && skipIfEmpty)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtremoveOwnedFaces");
    // Duplicate detection, the binary search during edge compaction and the parallel walk over the
    // faces below all need ascending order.
    std::sort(facesToRemove.begin(), facesToRemove.end());
    OwnedFaceScratch s;
    if (!checkFacesToRemove(instance, facesToRemove))
    {
        ZV_TIMER_END();
        return;
    }
    if (!s.take(instance))
    {
        ZV_ASSERT(0x3FBF6475, false, "Out of memory removing owned faces; the instance is unchanged.");
        ZV_TIMER_END();
        return;
    }
    // Comes before compaction, while links still name current positions, and leaves the user edges
    // on the other side without an opposite, so that compactOwnedEdges drops them.
    unlinkNeighbours(instance, collection, facesToRemove);
    // Has to precede buildEdgeMaps, which finds the instanced faces through this table.
    s.buildInstancedToOriginal(instance);
    s.buildEdgeMaps(instance);
    const int removedEdges = compactOwnedEdges(instance, s, facesToRemove);
    // With no face listed and no edge dropped, nothing has moved, so the starts and links are
    // still right.
    if (facesToRemove.isEmpty() && removedEdges == 0)
    {
        ZV_TIMER_END();
        return;
    }
    const int numOwnedFaces = instance.getNumOwnedFaces();
    int dst = 0;
    if (!facesToRemove.isEmpty())
    {
        const int numOriginalFaces = instance.getNumOriginalFaces();
        int next = 0;
        for (int k = 0; k < numOwnedFaces; ++k)
        {
            // The list and the faces are both in ascending order, so one pass with next suffices
            // and no search is needed for each face.
            if (next < facesToRemove.getSize() && facesToRemove[next] == numOriginalFaces + k)
            {
                s.m_faceReindex[k] = -1;
                ++next;
                continue;
            }
            if (dst != k)
            {
                // dst is below k here, so the face written over has already been moved or is one
                // to be removed.
                instance.copyOwnedFace(dst, k);
            }
            s.m_faceReindex[k] = dst++;
        }
        ZV_ASSERT(0x469F075E, dst == numOwnedFaces - facesToRemove.getSize(),
                  "dstOwnedFaceIdx == meshInstance.getNumOwnedFaces() - facesToRemove.getSize()");
    }
    else
    {
        for (int k = 0; k < numOwnedFaces; ++k)
        {
            s.m_faceReindex[k] = k;
        }
    }
    // Shrinking needs no memory, so these cannot fail.
    instance.setNumOwnedFaces(numOwnedFaces - facesToRemove.getSize());
    instance.setNumOwnedEdges(instance.getNumOwnedEdges() - removedEdges);
    // The order matters from here on: the edge maps are built by walking from the remapped starts,
    // and relinking asks those maps for the owner of each edge.
    remapFaceStarts(instance, s);
    s.buildInstancedToOriginal(instance);
    s.buildEdgeMaps(instance);
    relinkOwnedEdges(instance, collection, s, facesToRemove.isEmpty());
    ZV_TIMER_END();
}

// Keeps every face and tidies only the edges. The empty list together with skipIfEmpty = false
// makes removeOwnedFaces go on to drop ownerless owned edges and unlinked user edges.
void zvaiNavMeshUtils::compactOwnedFaces(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection)
{
    zvArray<int> none;
    removeOwnedFaces(instance, collection, none, false);
}

namespace
{
    /// Whether copy slot of original edge e holds the original's fields and data words.
    bool sameAsOriginal(const zvaiNavMeshInstance& instance, int e, int slot)
    {
        const Edge& copy = instance.m_instancedEdges[slot];
        const Edge& stored = instance.getOriginalEdge(e);
        // The cost is compared by its bits, so the copy counts as equal only if it is stored
        // identically; even 0 and -0 differ.
        if (copy.m_a != stored.m_a || copy.m_b != stored.m_b || copy.m_oppositeEdge != stored.m_oppositeEdge ||
            copy.m_oppositeFace != stored.m_oppositeFace || copy.m_flags != stored.m_flags ||
            copy.m_paddingByte != stored.m_paddingByte ||
            copy.m_userEdgeCost.getBits() != stored.m_userEdgeCost.getBits())
        {
            return false;
        }
        const int stride = instance.getEdgeDataStriding();
        // Rows lie one after another by slot, so this holds only while there is exactly one row
        // per copy. The caller tests that first.
        const zvaiNavMesh::EdgeData* row = instance.m_instancedEdgeData.begin() + slot * stride;
        for (int k = 0; k < stride; ++k)
        {
            // An original without data rows reads as zeros, as its copy was made.
            const zvaiNavMesh::EdgeData word =
                instance.m_originalEdgeData ? instance.m_originalEdgeData[e * stride + k] : 0;
            if (row[k] != word)
            {
                return false;
            }
        }
        return true;
    }

    /// buildInverseMap from the candidates' entries alone when they name every slot, each by one
    /// candidate; else (a slot no candidate names, or two naming one) from the whole map, which
    /// reports and settles a slot named twice.
    void buildInverseMap(zvArray<zvInt32>& map, zvArray<int>& inverse, const int* candidates, int numCandidates)
    {
        // Expects inverse to be filled with -1. The short way is accepted only if it names every
        // slot, since a slot left out would later be taken for unused and its copy dropped.
        const int numSlots = inverse.getSize();
        int named = 0;
        bool twice = false;
        for (int c = 0; c < numCandidates && !twice; ++c)
        {
            const int i = candidates[c];
            const int k = i >= 0 && i < map.getSize() ? map[i] : -1;
            // A candidate listed twice finds its own index in the slot and is passed over, so it
            // does not count as a clash between two originals.
            if (k < 0 || k >= numSlots || inverse[k] == i)
            {
                continue;
            }
            twice = inverse[k] != -1;
            inverse[k] = twice ? inverse[k] : i;
            named += twice ? 0 : 1;
        }
        // For example, with three slots and candidates naming only slots 0 and 2, named is 2 and
        // the whole map is walked.
        if (twice || named != numSlots)
        {
            // The partial result must be wiped, or the full walk would meet its entries and report
            // their slots as named twice.
            std::fill_n(inverse.begin(), numSlots, -1);
            buildInverseMap(map, inverse);
        }
    }

    /// compactInstancedEdges; null candidates: the map is walked.
    void compactEdgesWith(zvaiNavMeshInstance& instance, const int* candidates, int numCandidates)
    {
        const int numInstanced = instance.m_instancedEdges.getSize();
        // Without a map the position of a copy is its identity, so closing a gap would hand copies
        // to the wrong originals.
        if (instance.m_edgeMap.isEmpty())
        {
            return;
        }
        zvArray<int> inverse;
        // Without memory the instance is left uncompacted but consistent.
        if (!filledInts(inverse, numInstanced, -1))
        {
            return;
        }
        if (candidates)
        {
            buildInverseMap(instance.m_edgeMap, inverse, candidates, numCandidates);
        }
        else
        {
            buildInverseMap(instance.m_edgeMap, inverse);
        }
        // A copy that is its original again (a face cut and restored) goes too: kept, every edge an
        // obstacle passing over the mesh once cut would stay instanced, and the copies pile up.
        const bool rowsInStep =
            instance.m_instancedEdgeData.getSize() == numInstanced * instance.getEdgeDataStriding();
        // The comparison reads data rows by slot, so it is left out when the row array does not
        // match the number of copies. Unnamed slots are still removed below.
        for (int j = 0; rowsInStep && j < numInstanced; ++j)
        {
            if (inverse[j] != -1 && sameAsOriginal(instance, inverse[j], j))
            {
                // Clearing the entry makes the original count as having no copy, and clearing
                // inverse hands the slot to the loop below for removal.
                instance.m_edgeMap[inverse[j]] = -1;
                inverse[j] = -1;
            }
        }
        int removed = 0;
        for (int j = 0; j < numInstanced; ++j)
        {
            // No original names this slot, so the copies behind it close the gap.
            if (inverse[j] == -1)
            {
                ++removed;
                continue;
            }
            if (removed > 0)
            {
                // With inverse {7, -1, 4}, slot 2 moves to slot 1, the map entry of original 4
                // becomes 1, and two copies remain. The entry must follow the move, or it would
                // name a slot that is cut off.
                instance.copyInstancedEdge(j - removed, j);
                instance.m_edgeMap[inverse[j]] = j - removed;
            }
        }
        instance.setNumInstancedEdges(numInstanced - removed);
    }
} // namespace

// Finds the copies in use by walking the whole edge map, so the cost grows with the number of
// original edges.
void zvaiNavMeshUtils::compactInstancedEdges(zvaiNavMeshInstance& instance)
{
    compactEdgesWith(instance, ZV_NULL, 0);
}

// The candidates are original edge indices thought to have copies. If they account for every slot
// the walk over the map is saved; if not, or if candidates is null, the map is walked.
void zvaiNavMeshUtils::compactInstancedEdges(zvaiNavMeshInstance& instance, const int* candidates, int numCandidates)
{
    compactEdgesWith(instance, candidates, numCandidates);
}

namespace
{
    // Equals 3 * (n - 2): a triangle has 3 entries, a quad 6, a pentagon 9. A face with fewer than
    // three edges has none.
    int clearanceEntriesOf(const Face& face)
    {
        return face.m_numEdges > 2 ? 3 * face.m_numEdges - 6 : 0;
    }

    // Rounds up to a multiple of 8: 8 stays 8, and 9 becomes 16.
    int roundUpTo8(int n)
    {
        return (n + 7) & ~7;
    }
} // namespace

// Lays the clearance entries of all faces one after another again after the faces have changed.
// Each face's start is the sum of the entry counts before it, and values already computed are
// carried over through the recorded old start. Entries without an old value are marked as not
// computed.
void zvaiNavMeshUtils::resizeClearanceCache(zvaiNavMeshInstance& instance)
{
    const int numFaces = instance.getNumFaces();
    const int oldCount = instance.m_faceClearanceIndices.getSize();
    const int oldSize = instance.m_clearanceCache.getSize();
    // The faces up to the first whose start moves keep their entries where they are: a step
    // changes the owned faces at the end, so only the entries from there on are copied and laid
    // out again, from the old entries of the same face as before.
    int firstMoved = numFaces;
    int movedStart = 0;
    int finalSize = 0;
    for (int f = 0; f < numFaces; ++f)
    {
        // finalSize is where face f should start now. With recorded starts 0, 3, 9 and three
        // triangles, the sums are 0, 3, 6, so face 2 is the first to move and movedStart is 6.
        if (firstMoved == numFaces && (f >= oldCount || instance.m_faceClearanceIndices[f] != finalSize))
        {
            firstMoved = f;
            movedStart = finalSize;
        }
        finalSize += clearanceEntriesOf(instance.getFace(f));
    }
    // Every recorded start still fits, so the whole layout is kept and only the length of the
    // cache may change.
    if (firstMoved == numFaces)
    {
        movedStart = finalSize;
    }
    // Everything is taken before the first change, so a failure leaves the cache as it was.
    const int kept = zvMin2(movedStart, oldSize);
    zvArray<zvHalf> saved;
    if (saved.reserveExactly(zvMax2(oldSize - kept, 1)).isFailure() ||
        instance.m_faceClearanceIndices.reserve(numFaces).isFailure() ||
        instance.m_clearanceCache.reserve(roundUpTo8(finalSize)).isFailure())
    {
        return;
    }
    // The entries behind the kept part are set aside, because the loop below writes over their
    // places while later faces still need them.
    saved.append(instance.m_clearanceCache.begin() + kept, oldSize - kept);
    zvArray<zvHalf>& cache = instance.m_clearanceCache;
    cache.setSize(kept);
    while (instance.m_faceClearanceIndices.getSize() < numFaces)
    {
        instance.m_faceClearanceIndices.pushBackUnchecked(-1);
    }
    zvHalf unknown;
    unknown.setBits(zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED);
    // The kept faces' entries past the old cache are new.
    while (cache.getSize() < movedStart)
    {
        cache.pushBackUnchecked(unknown);
    }
    int size = movedStart;
    for (int f = firstMoved; f < numFaces; ++f)
    {
        const int n = clearanceEntriesOf(instance.getFace(f));
        // The old start is read before the next line overwrites it. A face beyond the old index
        // array, or one holding -1, has no old values.
        const int old = f < oldCount ? instance.m_faceClearanceIndices[f] : -1;
        instance.m_faceClearanceIndices[f] = size;
        for (int k = 0; k < n; ++k)
        {
            // An entry before the copied ones is still in place: only entries from movedStart on are written.
            const int from = old >= 0 ? old + k : oldSize;
            // Three sources: beyond the old cache nothing is known, before kept the value is still
            // in the cache, and otherwise it is in saved. With kept 6 and an old start of 9, the
            // entries come from saved[3] on and go to cache position 6.
            cache.pushBackUnchecked(from >= oldSize ? unknown : from < kept ? cache[from] : saved[from - kept]);
        }
        size += n;
    }
}

// Drops owned vertices at which no owned or instanced edge ends, closes the gaps and lowers the
// edge ends to match. Original vertices keep their indices. The global clearance values move along
// with their vertices when that cache has one entry per vertex.
void zvaiNavMeshUtils::removeUnusedOwnedVertices(zvaiNavMeshInstance& instance)
{
    ZV_ASSERT(0x27F92407, instance.m_globalClearanceCache.getSize() == instance.getNumVertices(),
              "meshInstance.m_globalClearanceCache.getSize() == meshInstance.getNumVertices()");
    const int numOwned = instance.getNumOwnedVertices();
    if (numOwned == 0)
    {
        return;
    }
    const int numOriginal = instance.getNumOriginalVertices();
    const int numVertices = instance.getNumVertices();
    zvArray<int> removedBefore;
    if (!filledInts(removedBefore, numOwned, -1))
    {
        return;
    }
    // -1 marks unused; used vertices hold 0 until they get their shift. The walks below run over
    // every owned and instanced edge each time pieces go, so they index the arrays directly.
    int* const shift = removedBefore.begin();
    const int numOwnedEdges = zvMin2(instance.getNumOwnedEdges(), instance.m_ownedEdges.getSize());
    Edge* const ownedEdges = instance.m_ownedEdges.begin();
    const int numInstancedEdges = instance.m_instancedEdges.getSize();
    Edge* const instancedEdges = instance.m_instancedEdges.begin();
    auto markEnds = [&](const Edge& edge)
    {
        const int ends[2] = {edge.m_a, edge.m_b};
        for (int v : ends)
        {
            // Original vertices are never dropped, so an end at one needs no mark.
            if (v >= numOriginal && v < numVertices)
            {
                shift[v - numOriginal] = 0;
            }
        }
    };
    for (int i = 0; i < numOwnedEdges; ++i)
    {
        const Edge& edge = ownedEdges[i];
        // An owned edge with an end beyond the vertices is passed over entirely. The lowering loop
        // below uses the same test, so the edges that mark are the edges that get adjusted.
        if (edge.m_a < numVertices && edge.m_b < numVertices)
        {
            markEnds(edge);
        }
    }
    // Instanced edges are copies of original ones and rarely end at an owned vertex: when none
    // does, their ends need no lowering below.
    bool instancedEndOwned = false;
    for (int i = 0; i < numInstancedEdges; ++i)
    {
        const Edge& edge = instancedEdges[i];
        instancedEndOwned = instancedEndOwned || (edge.m_a >= numOriginal && edge.m_a < numVertices) ||
                            (edge.m_b >= numOriginal && edge.m_b < numVertices);
        markEnds(edge);
    }
    // The vertices before the first unused one keep their places and their numbers.
    int first = 0;
    // Stops at the first vertex still holding -1. Everything before it is used and has a shift of
    // 0.
    while (first < numOwned && shift[first] >= 0)
    {
        shift[first++] = 0;
    }
    if (first == numOwned)
    {
        return;
    }
    int removed = 0;
    const bool globalInStep = instance.m_globalClearanceCache.getSize() == numVertices;
    zvVector4f* const vertices = instance.m_ownedVertices.begin();
    // Points at the part of the cache that belongs to the owned vertices, so it takes the same
    // index j. Null means that the cache is out of step and is left untouched.
    zvHalf* const global = globalInStep ? instance.m_globalClearanceCache.begin() + numOriginal : ZV_NULL;
    for (int j = first; j < numOwned; ++j)
    {
        if (shift[j] < 0)
        {
            shift[j] = removed++;
            continue;
        }
        // With 100 original vertices and four owned ones of which the second is unused, the shifts
        // are 0, 0, 1, 1: vertex 102 becomes 101 and 103 becomes 102.
        shift[j] = removed;
        vertices[j - removed] = vertices[j];
        if (global)
        {
            global[j - removed] = global[j];
        }
    }
    instance.m_ownedVertices.setSize(numOwned - removed);
    if (globalInStep)
    {
        instance.m_globalClearanceCache.setSize(numVertices - removed);
    }
    const int firstMoved = numOriginal + first;
    auto lowerEnds = [&](Edge& edge)
    {
        zvInt32* ends[2] = {&edge.m_a, &edge.m_b};
        for (zvInt32* v : ends)
        {
            // Ends below firstMoved have nothing to subtract. numVertices is still the old count,
            // matching the old indices that the edges hold at this point.
            if (*v >= firstMoved && *v < numVertices)
            {
                *v -= shift[*v - numOriginal];
            }
        }
    };
    for (int i = 0; i < numOwnedEdges; ++i)
    {
        Edge& edge = ownedEdges[i];
        if (edge.m_a < numVertices && edge.m_b < numVertices)
        {
            lowerEnds(edge);
        }
    }
    for (int i = 0; instancedEndOwned && i < numInstancedEdges; ++i)
    {
        lowerEnds(instancedEdges[i]);
    }
}

// The counterpart of setFaceFirstEdge for an owned face addressed by packed keys. It rotates the
// face's own edges together with the arrays kept in step with them, then points the neighbours, in
// this section or another, at the new positions. Keys that do not fit together leave everything as
// it was.
void zvaiNavMeshUtils::setFaceFirstEdgeInCollection(zvaiStreamingCollection& collection, zvaiPackedKey faceKey,
                                                    zvaiPackedKey newFirstEdgeKey)
{
    ZV_ASSERT(0x6013E982, faceKey != ZVAI_INVALID_PACKED_KEY && newFirstEdgeKey != ZVAI_INVALID_PACKED_KEY,
              "key != ZVAI_INVALID_PACKED_KEY");
    if (faceKey == ZVAI_INVALID_PACKED_KEY || newFirstEdgeKey == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    const int section = int(zvaiGetRuntimeIdFromPacked(faceKey));
    if (section != int(zvaiGetRuntimeIdFromPacked(newFirstEdgeKey)))
    {
        // One section's face with another's edge would rotate edges the face does not own.
        ZV_ASSERT(0x6013E983, false,
                  "zvaiGetRuntimeIdFromPacked(faceKey) == zvaiGetRuntimeIdFromPacked(newFirstEdgeKey)");
        return;
    }
    zvaiNavMeshInstance* instance =
        section < collection.getNumInstanceInfos() ? collection.getInstanceAt(section) : ZV_NULL;
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    if (instance == ZV_NULL || f >= instance->getNumFaces())
    {
        return;
    }
    ZV_ASSERT(0x2AB99959, f >= instance->getNumOriginalFaces(), "fIdx >= m_numOriginalFaces");
    // The arrays rotated below hold owned edges only, so an original face cannot be handled here.
    if (f < instance->getNumOriginalFaces())
    {
        return;
    }
    const Face face = instance->getOwnedFace(f);
    const int newFirst = int(zvaiGetIndexFromPacked(newFirstEdgeKey));
    ZV_ASSERT(0x5E90324E, newFirst >= face.m_startEdgeIndex && newFirst < face.endEdgeIndex(),
              "newFirstEdgeIndex >= face.m_startEdgeIndex && newFirstEdgeIndex < face.endEdgeIndex()");
    const int numOriginalEdges = instance->getNumOriginalEdges();
    const int s = face.m_startEdgeIndex;
    const int n = face.m_numEdges;
    // Besides an edge that is already first or outside the face, this turns away a face whose
    // edges do not all lie within the owned range.
    if (newFirst <= s || newFirst >= s + n || s < numOriginalEdges || s + n > instance->getNumEdges())
    {
        return;
    }
    // The owned arrays count from 0. With 200 original edges, start 210, five edges and new first
    // edge 212, o is 10 and the old owned edges 12, 13, 14, 10, 11 take places 10 to 14.
    const int o = s - numOriginalEdges;
    const int stride = instance->getEdgeDataStriding();
    std::rotate(instance->m_ownedEdges.begin() + o, instance->m_ownedEdges.begin() + o + (newFirst - s),
                instance->m_ownedEdges.begin() + o + n);
    // Holds one entry per owned edge, so it has to turn by the same amount or the entries would
    // describe the wrong edges.
    std::rotate(instance->m_cuttingInfo.begin() + o, instance->m_cuttingInfo.begin() + o + (newFirst - s),
                instance->m_cuttingInfo.begin() + o + n);
    if (stride > 0)
    {
        std::rotate(instance->m_ownedEdgeData.begin() + o * stride,
                    instance->m_ownedEdgeData.begin() + (o + newFirst - s) * stride,
                    instance->m_ownedEdgeData.begin() + (o + n) * stride);
    }
    for (int i = s; i < s + n; ++i)
    {
        const Edge& edge = instance->getOwnedEdge(i);
        if (!edge.hasOpposite())
        {
            continue;
        }
        zvaiNavMeshInstance* other = oppositeInstance(*instance, &collection, edge);
        const int oppIndex = edge.getOppositeEdgeIndex();
        Edge* opp = other && oppIndex < other->getNumEdges() ? other->getWritableEdge(oppIndex) : ZV_NULL;
        if (opp)
        {
            // Only the edge half changes: the face keeps its index, so the neighbour's
            // m_oppositeFace is still right.
            opp->m_oppositeEdge = zvaiGetPackedKey(section, i);
        }
    }
}

// Returns the writable copy of an original edge, making it on first request. originalEdgeData must
// point at this edge's own row, or be null. The pointer returned is into instancedEdges, so it may
// not outlive the next growth of that array. Null means an index outside the map or no memory.
zvaiNavMesh::Edge* zvaiNavMeshUtils::instanceOriginalEdge(zvArray<Edge>& instancedEdges, const Edge& originalEdge,
                                                          const zvaiNavMesh::EdgeData* originalEdgeData,
                                                          zvArray<zvaiNavMesh::EdgeData>& instancedEdgeData,
                                                          zvArray<zvInt32>& edgeMap, int originalIndex,
                                                          int edgeDataStriding)
{
    ZV_ASSERT(0x7B5C4CAA, edgeMap.getSize(), "instanceMap.getSize()");
    if (originalIndex < 0 || originalIndex >= edgeMap.getSize())
    {
        return ZV_NULL;
    }
    // The edge already has a copy. Handing it out again keeps earlier changes and the rule of one
    // slot per original.
    if (edgeMap[originalIndex] != -1)
    {
        return &instancedEdges[edgeMap[originalIndex]];
    }
    // Both arrays get their room before either is extended, so a failure cannot leave a copy
    // without its data row.
    if (instancedEdges.reserve(instancedEdges.getSize() + 1).isFailure() ||
        instancedEdgeData.reserve(instancedEdgeData.getSize() + edgeDataStriding).isFailure())
    {
        return ZV_NULL;
    }
    const int index = instancedEdges.getSize();
    instancedEdges.pushBackUnchecked(originalEdge);
    for (int k = 0; k < edgeDataStriding; ++k)
    {
        // Exactly one row is added per copy, filled with zeros when the original has no data, so
        // that slot * stride keeps finding the row.
        instancedEdgeData.pushBackUnchecked(originalEdgeData ? originalEdgeData[k] : 0);
    }
    // Entered only once the copy and its row are in place, so the map does not name an unfinished
    // slot.
    edgeMap[originalIndex] = index;
    return &instancedEdges[index];
}
