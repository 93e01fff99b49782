/*
 * Keeps, per section, a table that links original nav-mesh faces to the pieces that replace them,
 * and answers look-ups in both directions. In m_magic an original face's slot holds a "not cut" or
 * "completely cut" mark or the index of its first piece, and a piece's slot holds its original
 * face; the pieces of one face lie in one unbroken run. With 10 original faces and face 3 cut into
 * three, m_magic[3] is 10 and m_magic[10] to m_magic[12] are 3. init() or addSection() must set a
 * section up before look-ups on it succeed. Persistent keys build on the look-ups and name a piece
 * by original face and place in the run.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiCutPieceBoxes.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <algorithm>

zvaiNavMeshCutter::zvaiNavMeshCutter()
    : m_streamingCollection(ZV_NULL), m_generationSettings(ZV_NULL), m_cutEdgeTolerance(1e-4f),
      m_minEdgeMatchingLength(0.0f), m_smallGapFixupTolerance(0.001f), m_performValidationChecks(true),
      m_clearanceResetMethod(CLEARANCE_RESET_ALL), m_recomputeClearanceAfterCutting(false), m_useNewCutter(true),
      m_domainQuantum(0.0f), m_pieceBoxes(ZV_NULL)
{
    // The z axis is up until init() gives another direction.
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
    m_edgeMatchParams.setCutterTolerances();
}

zvaiNavMeshCutter::~zvaiNavMeshCutter()
{
    // A collection of a loaded block is never counted and may already be cleaned up: no call on it.
    if (m_streamingCollection && zvReferencedObject::isCounted(m_streamingCollection))
    {
        m_streamingCollection->removeReference();
    }
    setGenerationSettings(ZV_NULL);
    delete m_pieceBoxes;
    m_forceRecutFaceKeys.clearAndDeallocate();
    m_forceClearanceCalcFaceKeys.clearAndDeallocate();
    m_connectivityInfo.m_storage.clearAndDeallocate();
    m_meshInfos.clearAndDeallocate();
}

// Null empties the table and the counts, which marks the slot as holding no section. With an
// instance the table only grows: a section told again keeps the cuts it has, so 13 entries for 10
// original faces stay 13.
void zvaiNavMeshCutter::MeshInfo::init(const zvaiNavMeshInstance* instance)
{
    if (instance == ZV_NULL)
    {
        m_originalNumFaces = 0;
        m_originalNumEdges = 0;
        m_originalNumVertices = 0;
        m_magic.clearAndDeallocate();
        return;
    }
    m_originalNumFaces = instance->getNumOriginalFaces();
    m_originalNumEdges = instance->getNumOriginalEdges();
    m_originalNumVertices = instance->getNumOriginalVertices();
    const int oldSize = m_magic.getSize();
    if (oldSize < m_originalNumFaces)
    {
        m_magic.setSize(m_originalNumFaces);
        // Runs to the size the array really has, not to the one asked for, because a refused block
        // can leave it short.
        for (int i = oldSize; i < m_magic.getSize(); ++i)
        {
            m_magic[i] = FACE_NOT_CUT;
        }
    }
}

// Brings the box cache in line with the collection: each filled slot is laid out, each empty one
// dropped. The cache object is made on first use and may stay null, so its users test the pointer.
void zvaiNavMeshCutter::layOutPieceBoxes()
{
    // A cache: its blocks are not the step's, and a refused one only leaves the look-ups slower.
    zvAllocationWatch::Uncounted uncounted;
    if (m_pieceBoxes == ZV_NULL)
    {
        m_pieceBoxes = zvNewOrNull<zvaiCutPieceBoxes>();
        if (m_pieceBoxes == ZV_NULL)
        {
            return;
        }
    }
    // Without a collection there are no slots to visit, and boxes already laid out stay as they
    // are.
    const int numSlots = m_streamingCollection ? m_streamingCollection->getNumInstanceInfos() : 0;
    for (int s = 0; s < numSlots; ++s)
    {
        const zvaiNavMeshInstance* instance = m_streamingCollection->getInstanceAt(s);
        if (instance)
        {
            m_pieceBoxes->layOut(s, *instance);
        }
        else
        {
            m_pieceBoxes->drop(s);
        }
    }
}

// addSection() calls this before anything else, so that boxes laid out for a slot's former
// instance do not answer for the new one.
void zvaiNavMeshCutter::dropPieceBoxes(int section)
{
    if (m_pieceBoxes)
    {
        m_pieceBoxes->drop(section);
    }
}

// Swaps the collection and sizes the section tables to its slots. The boxes go first, since they
// were laid out from the instances of the collection held until now.
void zvaiNavMeshCutter::init(const zvVector4f& up, zvaiStreamingCollection* collection)
{
    if (m_pieceBoxes)
    {
        m_pieceBoxes->dropAll();
    }
    m_up = up;
    if (collection)
    {
        // The new reference is taken before the old one is given back: when both are the same
        // collection, the other order could destroy it in between.
        collection->addReference();
    }
    if (m_streamingCollection)
    {
        m_streamingCollection->removeReference();
    }
    m_streamingCollection = collection;
    const int numSlots = collection ? collection->getNumInstanceInfos() : 0;
    m_meshInfos.setSize(numSlots);
    for (int i = 0; i < numSlots; ++i)
    {
        // An empty slot gives null here, which clears whatever table stood in it.
        m_meshInfos[i].init(collection->getInstanceAt(i));
    }
}

namespace
{
    /// Resets every entry a stored cutter may have pointed past the instance; answers how many.
    int dropOutOfRangeEntries(zvArray<zvInt32>& magic, int numOriginalFaces, int numFaces)
    {
        // The table is cut to the instance's face count first, so that the upper bound used for
        // first-piece entries below is already the shortened size.
        if (magic.getSize() > numFaces)
        {
            ZV_ASSERT(0x2D6E41A7, false, "m_magic names faces the instance does not have");
            magic.setSize(numFaces);
        }
        int dropped = 0;
        for (int i = 0; i < magic.getSize(); ++i)
        {
            const int entry = magic[i];
            // An original face may hold a mark or a piece index, a piece only an original index.
            // With 10 original faces and 13 entries, slot 3 may hold a mark or 10 to 12, and slot
            // 11 must hold 0 to 9.
            const bool ok = i < numOriginalFaces ? (entry == zvaiNavMeshCutter::FACE_NOT_CUT ||
                                                    entry == zvaiNavMeshCutter::FACE_COMPLETELY_CUT ||
                                                    (entry >= numOriginalFaces && entry < magic.getSize()))
                                                 : (entry >= 0 && entry < numOriginalFaces);
            if (!ok)
            {
                ZV_ASSERT(0x2D6E41A8, false, "m_magic entry out of range");
                // The mark is negative, so a piece's slot reset this way names no original face
                // and getOriginalFaceKey() answers the invalid key for it.
                magic[i] = zvaiNavMeshCutter::FACE_NOT_CUT;
                ++dropped;
            }
        }
        return dropped;
    }
} // namespace

// Sets up the section's face table, then queues for a re-cut the faces on both sides of its seams
// with other sections, as their links across the seam depend on which sections are present. Memory
// failures are gathered by the watch and handled once near the end: a section held before keeps
// its table, a new one is taken out again. Both answer failure.
zvResult zvaiNavMeshCutter::addSection(int runtimeId, const zvaiNavMeshInstance* instance, bool validate)
{
    dropPieceBoxes(runtimeId);
    if (runtimeId < 0 || runtimeId >= int(ZVAI_MAX_NUM_SECTIONS) || instance == ZV_NULL)
    {
        ZV_ASSERT(0x59640C0C, false, "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
        return ZV_FAILURE;
    }
    // Work below goes on past a refused block (a short face table, a seam face not queued): the section is
    // then taken back from the cutter whole.
    zvAllocationWatch watch;
    // A section the cutter holds already (told again, or loaded with the cutter) keeps its table when refused.
    const bool held = runtimeId < m_meshInfos.getSize() && !m_meshInfos[runtimeId].m_magic.isEmpty();
    // Grows only: the slots above this id belong to other sections and must keep their tables.
    if (m_meshInfos.getSize() < runtimeId + 1)
    {
        m_meshInfos.setSize(runtimeId + 1);
    }
    const zvaiNavMesh* mesh = instance->getOriginalMesh();
    // Tested again because setSize() can be refused, and the slot would then not exist.
    if (m_meshInfos.getSize() >= runtimeId + 1)
    {
        MeshInfo& info = m_meshInfos[runtimeId];
        info.init(instance);
        // A table that came with a loaded cutter is checked against this instance before any
        // look-up uses its entries as indices.
        dropOutOfRangeEntries(info.m_magic, info.m_originalNumFaces, instance->getNumFaces());
    }
    // Neighbours are found through the collection, so without one no seam face is queued.
    if (mesh && m_streamingCollection && !watch.failed())
    {
        zvSetUint32 seamFaces;
        zvSetUint32 neighbourFaces;
        for (int s = 0; s < mesh->m_streamingSets.getSize(); ++s)
        {
            const zvaiStreamingSet& set = mesh->m_streamingSets[s];
            // Only sets written from this section's side are read; in them m_faceIndex is a face
            // here and m_oppositeFaceIndex one in the neighbour.
            if (set.m_thisUid != instance->getSectionUid())
            {
                continue;
            }
            const int opposite = m_streamingCollection->findSectionIdByUid(set.m_oppositeUid);
            // The neighbour may not be loaded. This side's seam faces are queued all the same, the
            // opposite ones are left out.
            const zvaiNavMeshInstance* other = opposite >= 0 ? m_streamingCollection->getInstanceAt(opposite) : ZV_NULL;
            for (int c = 0; c < set.m_meshConnections.getSize(); ++c)
            {
                const zvaiStreamingSet::NavMeshConnection& connection = set.m_meshConnections[c];
                // A stored set may name faces neither side has.
                if (connection.m_faceIndex >= 0 && connection.m_faceIndex < instance->getNumOriginalFaces())
                {
                    seamFaces.insert(zvaiGetPackedKey(runtimeId, connection.m_faceIndex));
                }
                // A neighbour face that carries the streaming mark has been through
                // forceRecutFace() or is otherwise marked, and is not queued a second time from
                // here. The sets also fold together a face that has several connections.
                if (other && connection.m_oppositeFaceIndex >= 0 &&
                    connection.m_oppositeFaceIndex < other->getNumOriginalFaces() &&
                    (other->getFaceFlags(connection.m_oppositeFaceIndex) & zvaiNavMesh::FACE_STREAMING) == 0)
                {
                    neighbourFaces.insert(zvaiGetPackedKey(opposite, connection.m_oppositeFaceIndex));
                }
            }
        }
        // Sorted, so that the queue does not depend on the sets' slot order.
        for (zvSetUint32* faces : {&seamFaces, &neighbourFaces})
        {
            zvArray<zvUint32> keys;
            for (int i = 0; i < faces->getCapacity(); ++i)
            {
                if (faces->isSlotUsed(i))
                {
                    keys.pushBack(faces->m_elem[i]);
                }
            }
            std::sort(keys.begin(), keys.end());
            for (int i = 0; i < keys.getSize(); ++i)
            {
                // The result is not looked at here, because a refused block shows in the watch
                // after the loop.
                forceRecutFace(keys[i]);
            }
            keys.clearAndDeallocate();
            faces->clearAndDeallocate();
        }
    }
    if (watch.failed())
    {
        // The section had a table before this call, and its existing cuts still rest on it, so it
        // is not cleared.
        if (held)
        {
            ZV_WARN(0x4E4A4AA7, "Out of memory adding a nav-mesh section the cutter holds already: it keeps its "
                                "cuts, and not every seam face is queued for a re-cut.");
            return ZV_FAILURE;
        }
        ZV_WARN(0x4E4A4AA6, "Out of memory adding a nav-mesh section to the cutter: it is not cut; take it out of "
                            "the collection.");
        if (runtimeId < m_meshInfos.getSize())
        {
            // Back to an empty table and zero counts, the state of a slot without a section. The
            // slot itself stays, since sections with higher ids may follow it.
            m_meshInfos[runtimeId].init(ZV_NULL);
        }
        // Faces of this section may have been queued before the failure, and they must not stay
        // queued for a section whose table is gone.
        dropQueuedFaces(runtimeId);
        return ZV_FAILURE;
    }

    // Runs only once the table is complete; a section taken back above has returned already.
    if (validate && m_performValidationChecks)
    {
        if (m_streamingCollection)
        {
            zvaiStreamingCollection::validateCollection(*m_streamingCollection, true, true);
        }
        ZV_ASSERT(0x3C15222A, isValid(), "isValid()");
    }
    return ZV_SUCCESS;
}

// Marks a face as streaming and queues it for a re-cut. A key that names no present face is passed
// over as a success, so failure means that memory was refused and the face was left unmarked.
zvResult zvaiNavMeshCutter::forceRecutFace(zvaiPackedKey faceKey)
{
    // The look-up hands out const instances, while the mark is written into the instance's own
    // flags.
    zvaiNavMeshInstance* instance = const_cast<zvaiNavMeshInstance*>(instanceOf(faceKey));
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    if (instance == ZV_NULL || f >= instance->getNumFaces())
    {
        return ZV_SUCCESS;
    }
    // Only the heap refuses the flags or the queue's room: the face is then neither marked nor queued, so that a
    // marked face always has its re-cut.
    if (!zvaiNavMeshCutterHelper::ensureFaceFlags(*instance) || f >= instance->m_faceFlags.getSize())
    {
        return ZV_FAILURE;
    }
    // A hidden face is an original that has been replaced by pieces or cut away whole. It gets the
    // mark but no place in this queue.
    const bool queued = (instance->m_faceFlags[f] & zvaiNavMesh::FACE_HIDDEN) == 0;
    // Room is made before the flag is written. In the other order a refusal would leave a marked
    // face that is not queued.
    if (queued && m_forceRecutFaceKeys.reserve(m_forceRecutFaceKeys.getSize() + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    instance->m_faceFlags[f] |= zvaiNavMesh::FACE_STREAMING;
    if (queued)
    {
        // Cannot run out of room after the reserve above. The queue is not searched, so an
        // unhidden face forced twice stands in it twice.
        m_forceRecutFaceKeys.pushBackUnchecked(faceKey);
    }
    return ZV_SUCCESS;
}

// Checks the filled slots against their tables and goes on after a bad one, so that each bad slot
// raises its own assert. Empty slots are skipped.
bool zvaiNavMeshCutter::isValid() const
{
    ZV_TIMER_BEGIN("TtisValid");
    bool valid = true;
    const int numSlots = m_streamingCollection ? m_streamingCollection->getNumInstanceInfos() : 0;
    for (int s = 0; s < numSlots; ++s)
    {
        const zvaiNavMeshInstance* instance = m_streamingCollection->getInstanceAt(s);
        if (instance == ZV_NULL)
        {
            continue;
        }
        // A filled slot beyond the end of m_meshInfos counts as invalid: the collection has a
        // section the cutter was never told of.
        const bool slotValid = s < m_meshInfos.getSize() && m_meshInfos[s].isValid(instance, m_connectivityInfo);
        ZV_ASSERT(0x21772818, slotValid, "m_meshInfos[secIdx].isValid( meshInstance, m_connectivityInfo )");
        valid = valid && slotValid;
    }
    ZV_TIMER_END();
    return valid;
}

// Checks the table in three passes: the runs of pieces, the flag bytes, the cutting info of the
// edges. A pass starts only while the earlier ones found nothing, because the last one uses table
// entries as face indices without testing them again. A null instance is valid only with an empty
// table.
bool zvaiNavMeshCutter::MeshInfo::isValid(const zvaiNavMeshInstance* instance, const SavedConnectivity&) const
{
    if (instance == ZV_NULL)
    {
        return m_magic.isEmpty();
    }
    const int numOriginal = m_originalNumFaces;
    const int numMagic = m_magic.getSize();
    // The table covers at least the original faces and at most the faces the instance has; the
    // loops below index both by the same numbers.
    if (numOriginal != instance->getNumOriginalFaces() || numMagic < numOriginal || numMagic > instance->getNumFaces())
    {
        ZV_ASSERT(0x2BF8FE7E, false, "m_magic.getSize() matches the instance");
        return false;
    }

    // First and last piece naming each original face, from one pass over the pieces.
    zvArray<zvInt32> firstPiece;
    zvArray<zvInt32> lastPiece;
    firstPiece.setSize(numOriginal);
    lastPiece.setSize(numOriginal);
    // Out of memory the check cannot be made: nothing is found wrong, and the refused block is the sign.
    if (firstPiece.getSize() != numOriginal || lastPiece.getSize() != numOriginal)
    {
        return true;
    }
    for (int f = 0; f < numOriginal; ++f)
    {
        firstPiece[f] = -1;
        lastPiece[f] = -1;
    }
    bool ok = true;
    for (int c = numOriginal; c < numMagic; ++c)
    {
        const int f = m_magic[c];
        if (f < 0 || f >= numOriginal)
        {
            ZV_ASSERT(0x2BF8FE7E, false, "cut face names no original face");
            ok = false;
            break;
        }
        // The loop goes upward, so the first hit is the lowest piece and the last write the
        // highest.
        if (firstPiece[f] < 0)
        {
            firstPiece[f] = c;
        }
        lastPiece[f] = c;
    }

    // 1: runs of pieces.
    for (int f = 0; ok && f < numOriginal; ++f)
    {
        // An entry with either mark must have no piece naming the face; one with a piece index
        // must match the first piece exactly.
        const int entry = m_magic[f];
        if (entry == FACE_NOT_CUT)
        {
            if (firstPiece[f] != -1)
            {
                ZV_ASSERT(0x48E9F6F3, false, "m_magic.indexOf(originalFaceIndex, m_originalNumFaces) == -1");
                ok = false;
            }
        }
        else if (firstPiece[f] != -1)
        {
            // Two tests prove the run unbroken. With pieces 10, 11 and 12 of face 3, the entry
            // must be 10 and runEnd() must give 13, one past the last piece. If slot 11 named face
            // 4, runEnd() would stop at 11 and the check fails.
            if (firstPiece[f] != entry)
            {
                ZV_ASSERT(0x2BF8FE7E, false, "cutIndex == startOfCutFaces");
                ok = false;
            }
            else if (runEnd(*this, f, entry) != lastPiece[f] + 1)
            {
                ZV_ASSERT(0x2BF8FE7E, false, "cutIndex == 1+m_magic.lastIndexOf(originalFaceIndex)");
                ok = false;
            }
        }
        else if (entry >= 0)
        {
            // An entry naming a piece that does not name the face back.
            ZV_ASSERT(0x2BF8FE7E, false, "cutIndex == startOfCutFaces");
            ok = false;
        }
    }

    // 2: flag bytes.
    for (int f = 0; ok && f < instance->getNumFaces(); ++f)
    {
        // The streaming mark is taken out first, as it may stand beside each of the other states.
        // What is left must be nothing for an uncut face, hidden for a cut original and cut for a
        // piece, never two at once.
        const int flag = instance->getFaceFlags(f) & ~zvaiNavMesh::FACE_STREAMING;
        if (!(flag == 0 || flag == zvaiNavMesh::FACE_HIDDEN || flag == zvaiNavMesh::FACE_CUT))
        {
            ZV_ASSERT(0x7FBA09AC, false,
                      "flag == 0 || flag == zvaiNavMesh::FACE_HIDDEN || flag == zvaiNavMesh::FACE_CUT");
            ok = false;
        }
        else if (f < numOriginal && m_magic[f] == FACE_NOT_CUT && flag != 0)
        {
            ZV_ASSERT(0x52B4F2F4, false, "flag == 0");
            ok = false;
        }
        else if (f < numOriginal && m_magic[f] != FACE_NOT_CUT && flag != zvaiNavMesh::FACE_HIDDEN)
        {
            ZV_ASSERT(0x52B4F2F4, false, "flag == zvaiNavMesh::FACE_HIDDEN");
            ok = false;
        }
        else if (f >= numOriginal && flag != zvaiNavMesh::FACE_CUT)
        {
            ZV_ASSERT(0x6AA6445C, false, "flag == zvaiNavMesh::FACE_CUT");
            ok = false;
        }
    }

    // 3: cutting info of the pieces' owned edges.
    const int numOriginalEdges = instance->getNumOriginalEdges();
    for (int c = numOriginal; ok && c < numMagic; ++c)
    {
        const zvaiNavMesh::Face& original = instance->getFace(m_magic[c]);
        const zvaiNavMesh::Face& piece = instance->getFace(c);
        // The first pass takes the piece's plain edges, the second its user edges, which lie in a
        // range of their own.
        for (int pass = 0; ok && pass < 2; ++pass)
        {
            const int start = pass == 0 ? piece.m_startEdgeIndex : piece.m_startUserEdgeIndex;
            const int count = pass == 0 ? piece.m_numEdges : piece.m_numUserEdges;
            for (int e = start; ok && count > 0 && e < start + count; ++e)
            {
                // m_cuttingInfo starts at the first edge after the original ones: with 40 original
                // edges, edge 43 has entry 3. Original edges give a negative index and are
                // skipped.
                const int owned = e - numOriginalEdges;
                if (owned < 0 || owned >= instance->m_cuttingInfo.getSize())
                {
                    continue;
                }
                const int cutInfo = instance->m_cuttingInfo[owned];
                // The info is an edge's place within the original face, not an index into the
                // mesh. For an original with 4 edges, 0 to 3 are valid, as is the "not cut" value.
                if (!(cutInfo == zvaiNavMeshInstance::NOT_CUT_EDGE || cutInfo < original.m_numEdges))
                {
                    ZV_ASSERT(0x44341E70, false,
                              "cutInfo == zvaiNavMeshInstance::NOT_CUT_EDGE || cutInfo < originalFace.m_numEdges");
                    ok = false;
                }
            }
        }
    }
    firstPiece.clearAndDeallocate();
    lastPiece.clearAndDeallocate();
    return ok;
}

// Gives the index one past the last piece of face f, counting from first. The lower bound is
// tested before the table is read, so a negative entry comes straight back as the result, as does
// a first that does not name f.
int zvaiNavMeshCutter::runEnd(const MeshInfo& info, int f, int first)
{
    int end = first;
    while (end < info.m_magic.getSize() && end >= info.m_originalNumFaces && info.m_magic[end] == f)
    {
        ++end;
    }
    return end;
}

// Null stands for several cases: an invalid key, no collection, a slot past the end, or a slot
// with no section loaded. Callers test only for null.
const zvaiNavMeshInstance* zvaiNavMeshCutter::instanceOf(zvaiPackedKey key) const
{
    ZV_ASSERT(0x583F16BC, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    if (key == ZVAI_INVALID_PACKED_KEY || m_streamingCollection == ZV_NULL)
    {
        return ZV_NULL;
    }
    const int section = int(zvaiGetRuntimeIdFromPacked(key));
    if (section >= m_streamingCollection->getNumInstanceInfos())
    {
        ZV_ASSERT(0x59640C0C, false, "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
        return ZV_NULL;
    }
    return m_streamingCollection->getInstanceAt(section);
}

// The pointer goes into m_meshInfos and holds only until that array is resized, which init() and
// addSection() do.
const zvaiNavMeshCutter::MeshInfo* zvaiNavMeshCutter::meshInfoOf(zvaiPackedKey key) const
{
    ZV_ASSERT(0x583F16BC, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    const int section = int(zvaiGetRuntimeIdFromPacked(key));
    if (key == ZVAI_INVALID_PACKED_KEY || section >= m_meshInfos.getSize())
    {
        // Fires only for a bad section; an invalid key has already raised the assert above.
        ZV_ASSERT(0x59640C0C, key == ZVAI_INVALID_PACKED_KEY,
                  "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
        return ZV_NULL;
    }
    return &m_meshInfos[section];
}

// Leads from a piece back to its original face. An original face gives the invalid key, cut or
// not, and makePersistentFaceKey() relies on that to tell the two kinds apart.
zvaiPackedKey zvaiNavMeshCutter::getOriginalFaceKey(zvaiPackedKey cutFaceKey) const
{
    const MeshInfo* info = meshInfoOf(cutFaceKey);
    const int c = int(zvaiGetIndexFromPacked(cutFaceKey));
    if (info == ZV_NULL || c >= info->m_magic.getSize())
    {
        ZV_ASSERT(0x278F6449, info == ZV_NULL, "cutFaceIndex < mInfo.m_magic.getSize()");
        return ZVAI_INVALID_PACKED_KEY;
    }
    if (c < info->m_originalNumFaces || info->m_magic[c] < 0)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    return zvaiGetPackedKey(int(zvaiGetRuntimeIdFromPacked(cutFaceKey)), info->m_magic[c]);
}

// Gives the start of the face's run. An uncut face and one cut away whole both give the invalid
// key, since both marks are negative; getCutFaceRange() tells them apart.
zvaiPackedKey zvaiNavMeshCutter::getFirstCutFaceKey(zvaiPackedKey originalFaceKey) const
{
    const MeshInfo* info = meshInfoOf(originalFaceKey);
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    if (info == ZV_NULL || f >= info->m_originalNumFaces || f >= info->m_magic.getSize() || info->m_magic[f] < 0)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    return zvaiGetPackedKey(int(zvaiGetRuntimeIdFromPacked(originalFaceKey)), info->m_magic[f]);
}

// Reads an original face's table entry for getCutFaceRange() and asserts that the hidden flag
// agrees with it. On false entryOut is not written, so the caller must not read it.
bool zvaiNavMeshCutter::originalEntry(zvaiPackedKey originalFaceKey, const MeshInfo*& infoOut,
                                      const zvaiNavMeshInstance*& instanceOut, int& entryOut) const
{
    infoOut = meshInfoOf(originalFaceKey);
    instanceOut = infoOut ? instanceOf(originalFaceKey) : ZV_NULL;
    const int f = int(zvaiGetIndexFromPacked(originalFaceKey));
    if (infoOut == ZV_NULL || instanceOut == ZV_NULL || f >= infoOut->m_originalNumFaces ||
        f >= infoOut->m_magic.getSize())
    {
        ZV_ASSERT(0x278F6449, infoOut == ZV_NULL, "faceIndex < mInfo.m_originalNumFaces");
        return false;
    }
    entryOut = infoOut->m_magic[f];
    // Each entry other than "not cut" needs the hidden flag, because pieces, or nothing at all,
    // stand in for the face. A mismatch only asserts; the entry is still what the caller gets.
    const bool isHidden = (instanceOut->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
    if (entryOut < 0)
    {
        ZV_ASSERT(0x1EAAF629, entryOut == FACE_NOT_CUT || entryOut == FACE_COMPLETELY_CUT,
                  "cur == FACE_NOT_CUT || cur == FACE_COMPLETELY_CUT");
        ZV_ASSERT(0x679A51B5, (entryOut == FACE_NOT_CUT && !isHidden) || (entryOut == FACE_COMPLETELY_CUT && isHidden),
                  "(cur == FACE_NOT_CUT && !isHidden) || (cur == FACE_COMPLETELY_CUT && isHidden )");
    }
    else
    {
        ZV_ASSERT(0x679A51B4, isHidden, "meshInstance->isFaceHidden(faceIndex)");
    }
    return true;
}

// Returns whether the face is cut, and the range separately. An uncut face gives false with -1 and
// -1, one cut away whole gives true with -1 and -1, and face 3 with pieces 10 to 12 gives true
// with 10 and 12.
bool zvaiNavMeshCutter::getCutFaceRange(zvaiPackedKey originalFaceKey, int& firstOut, int& lastOut) const
{
    const MeshInfo* info;
    const zvaiNavMeshInstance* instance;
    int entry;
    firstOut = -1;
    lastOut = -1;
    if (!originalEntry(originalFaceKey, info, instance, entry))
    {
        return false;
    }
    if (entry < 0)
    {
        return entry == FACE_COMPLETELY_CUT;
    }
    firstOut = entry;
    // runEnd() is one past the run while lastOut is inclusive, hence the minus one.
    lastOut = runEnd(*info, int(zvaiGetIndexFromPacked(originalFaceKey)), entry) - 1;
    return true;
}

int zvaiNavMeshCutter::getNumCutFaces(zvaiPackedKey originalFaceKey) const
{
    int first;
    int last;
    getCutFaceRange(originalFaceKey, first, last);
    // Tests first and not the returned bool, which is also true for a face cut away whole. For a
    // range of 10 to 12 this gives 3.
    return first < 0 ? 0 : last - first + 1;
}

// Appends to keysOut and keeps what is already in it. False means nothing was added: the face is
// uncut, cut away whole, or memory was refused.
bool zvaiNavMeshCutter::getCutFaceKeys(zvaiPackedKey originalFaceKey, zvArray<zvUint32>& keysOut) const
{
    int first;
    int last;
    getCutFaceRange(originalFaceKey, first, last);
    if (first < 0)
    {
        return false;
    }
    const int count = last - first + 1;
    zvUint32* keys = keysOut.expandBy(count);
    if (keys == ZV_NULL)
    {
        ZV_WARN(0x5A1D0A07, "Out of memory listing a cut face's pieces: none are listed.");
        return false;
    }
    const int section = int(zvaiGetRuntimeIdFromPacked(originalFaceKey));
    for (int c = first; c <= last; ++c)
    {
        keys[c - first] = zvaiGetPackedKey(section, c);
    }
    return true;
}

// Stores a piece as its original face and its place in the run, as piece indices hold only for the
// present cut. If face 3 has pieces 10 to 12, piece 12 becomes face 3 with offset 2.
void zvaiNavMeshCutter::makePersistentFaceKey(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                              zvaiPersistentFaceKey& keyOut)
{
    // The uncut form is filled in first; it is the answer when there is no cutter or the key is
    // not a piece.
    keyOut.m_key = faceKey;
    keyOut.m_offset = zvaiPersistentFaceKey::OFFSET_UNCUT_FACE;
    if (cutter == ZV_NULL)
    {
        return;
    }
    const zvaiPackedKey original = cutter->getOriginalFaceKey(faceKey);
    if (original == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    int first;
    int last;
    const bool isCut = cutter->getCutFaceRange(original, first, last);
    const int thisIndex = int(zvaiGetIndexFromPacked(faceKey));
    ZV_ASSERT(0x6B1D8361, !isCut || (thisIndex >= first && thisIndex <= last),
              "!isCut || (thisCutIndex >= startIndex && thisCutIndex <= endIndex)");
    const zvaiPackedKey firstKey = cutter->getFirstCutFaceKey(original);
    keyOut.m_key = original;
    if (firstKey == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    // The keys are unsigned, so the order is tested before the difference is taken, which would
    // otherwise wrap to a huge number. Both keys share a section, so their difference is the
    // difference of the face indices. The offset must fit a signed 16-bit field.
    const bool inRange = faceKey >= firstKey && faceKey - firstKey <= 0x7FFF;
    ZV_ASSERT(0x75E36EC0, inRange, "key >= firstCutKey && (key-firstCutKey) <= 0x7fff");
    // A key outside the run names no piece: it resolves as the uncut face would.
    keyOut.m_offset = inRange ? zvInt16(faceKey - firstKey) : zvInt16(zvaiPersistentFaceKey::OFFSET_UNCUT_FACE);
}

// Turns a persistent key back into a present face, or into the invalid key when the face's state
// no longer fits. A piece is found by its place in the run, so after a re-cut the key may name a
// piece of another shape.
zvaiPackedKey zvaiNavMeshCutter::resolvePersistentFaceKey(const zvaiNavMeshCutter* cutter,
                                                          const zvaiPersistentFaceKey& key)
{
    if (cutter == ZV_NULL)
    {
        ZV_ASSERT(0x4362BCEA, key.m_offset == zvaiPersistentFaceKey::OFFSET_UNCUT_FACE,
                  "persistentFaceKey.m_offset == zvaiPersistentFaceKey::OFFSET_UNCUT_FACE");
        return key.m_key;
    }
    if (key.m_key == ZVAI_INVALID_PACKED_KEY)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    // A key outlives its section: while the section is out (or another, smaller mesh holds its slot) the
    // face is gone, which is an answer and no fault.
    const zvaiStreamingCollection* collection = cutter->m_streamingCollection;
    const int section = int(zvaiGetRuntimeIdFromPacked(key.m_key));
    // Tested here because getCutFaceRange() would assert on a missing slot or a face out of range,
    // and here those are ordinary answers.
    if (collection == ZV_NULL || section >= collection->getNumInstanceInfos() ||
        section >= cutter->m_meshInfos.getSize() || collection->getInstanceAt(section) == ZV_NULL ||
        int(zvaiGetIndexFromPacked(key.m_key)) >= cutter->m_meshInfos[section].m_originalNumFaces)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    int first;
    int last;
    const bool isCut = cutter->getCutFaceRange(key.m_key, first, last);
    const bool uncutKey = key.m_offset == zvaiPersistentFaceKey::OFFSET_UNCUT_FACE;
    // True in both mismatches: a key made for the uncut face while it is now cut, and a key made
    // for a piece while the face is now whole.
    if (uncutKey == isCut)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    if (uncutKey)
    {
        return key.m_key;
    }
    // The face may have been cut away whole, which leaves first at -1, or have fewer pieces now.
    // With a run of 20 to 21, offset 2 would give 22 and names no piece.
    if (first == -1 || key.m_offset < 0 || first + key.m_offset > last)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    return zvaiGetPackedKey(int(zvaiGetRuntimeIdFromPacked(key.m_key)), first + key.m_offset);
}

// Stores an edge as its face's persistent key and its place among the face's plain edges. Both
// keys must lie in one section.
void zvaiNavMeshCutter::makePersistentEdgeKey(zvaiPackedKey edgeKey, zvaiPackedKey faceKey,
                                              zvaiPersistentEdgeKey& keyOut) const
{
    // Reset first, so that the early returns leave a default key and not the caller's old one.
    keyOut = zvaiPersistentEdgeKey();
    const bool sameSection = edgeKey != ZVAI_INVALID_PACKED_KEY && faceKey != ZVAI_INVALID_PACKED_KEY &&
                             zvaiGetRuntimeIdFromPacked(edgeKey) == zvaiGetRuntimeIdFromPacked(faceKey);
    ZV_ASSERT(0x4422DA88, sameSection, "edgeKey and faceKey must belong to the same section.");
    const zvaiNavMeshInstance* instance = sameSection ? instanceOf(faceKey) : ZV_NULL;
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    const int e = int(zvaiGetIndexFromPacked(edgeKey));
    if (instance == ZV_NULL || f >= instance->getNumFaces() || e >= instance->getNumEdges())
    {
        return;
    }
    const zvaiNavMesh::Edge& edge = instance->getEdge(e);
    ZV_ASSERT(0x7F2783CA, !edge.isUserEdge(), "!edge.isUserEdge()");
    if (edge.isUserEdge())
    {
        // A user edge lies outside the range the offset counts in, so it cannot be expressed and
        // the key stays at its default.
        return;
    }
    makePersistentFaceKey(this, faceKey, keyOut.m_faceKey);
    const zvaiNavMesh::Face& face = instance->getFace(f);
    // With the face's edges starting at 40, edge 42 gets offset 2.
    const int offset = e - face.m_startEdgeIndex;
    const bool within = offset >= 0 && offset < face.m_numEdges;
    ZV_ASSERT(0x4422DA89, within, "edgeKey must be within the edge range owned by faceKey.");
    ZV_ASSERT(0x13BCD2FE, offset < 0x7FFF, "edgeOffset < 0x7fff");
    // An edge outside the range is stored as -1. The face part is kept, so resolving still gives
    // the face, without an edge.
    keyOut.m_edgeOffset = within && offset < 0x7FFF ? zvInt16(offset) : zvInt16(-1);
}

// Resolves the face first and then counts the stored offset from the face's present first edge.
// The caller's accessor is moved to that face's section on the way.
zvaiPackedKey zvaiNavMeshCutter::resolvePersistentEdgeKey(const zvaiNavMeshCutter* cutter,
                                                          zvaiSectionAccessor& accessor,
                                                          const zvaiPersistentEdgeKey& key, zvaiPackedKey* faceKeyOut)
{
    zvaiPackedKey faceKey = resolvePersistentFaceKey(cutter, key.m_faceKey);
    zvaiPackedKey edgeKey = ZVAI_INVALID_PACKED_KEY;
    const zvaiStreamingCollection* collection = cutter ? cutter->m_streamingCollection : ZV_NULL;
    if (faceKey != ZVAI_INVALID_PACKED_KEY && collection &&
        int(zvaiGetRuntimeIdFromPacked(faceKey)) >= collection->getNumInstanceInfos())
    {
        faceKey = ZVAI_INVALID_PACKED_KEY;
    }
    // An offset of -1 means no edge was stored: the face is still handed out, with an invalid edge
    // key.
    if (faceKey != ZVAI_INVALID_PACKED_KEY && key.m_edgeOffset != -1)
    {
        accessor.setSection(int(zvaiGetRuntimeIdFromPacked(faceKey)));
        const zvaiNavMeshInstance* instance = accessor.getInstance();
        const int f = int(zvaiGetIndexFromPacked(faceKey));
        const zvaiNavMesh::Face* face = instance && f < instance->getNumFaces() ? &instance->getFace(f) : ZV_NULL;
        // The face may have other edges now than when the key was made, so the offset is checked
        // against its present count.
        if (face && key.m_edgeOffset >= 0 && key.m_edgeOffset < face->m_numEdges)
        {
            edgeKey =
                zvaiGetPackedKey(int(zvaiGetRuntimeIdFromPacked(faceKey)), face->m_startEdgeIndex + key.m_edgeOffset);
        }
        else
        {
            // An offset that no longer fits shows that the face is not the one the key was made
            // for, so the face is withdrawn together with the edge.
            faceKey = ZVAI_INVALID_PACKED_KEY;
        }
    }
    if (faceKeyOut)
    {
        *faceKeyOut = faceKey;
    }
    return edgeKey;
}
