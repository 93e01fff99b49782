// The overlap manager as the cutter's silhouette selector: which faces to cut
// or restore this step within the budget, and what silhouettes cover a face.

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiSilhouettePriorityController.h>
#include <Ai/Pathfinding/Multithreaded/Task/Dynamic/zvaiNavMeshCutFaceTask.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/MinHeap/zvMinHeap.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    struct CandidateOps
    {
        // Puts the lowest priority at the top of the heap, so the top is the weakest kept
        // candidate and the one CandidateStore::insert gives up first.
        static ZV_FORCE_INLINE bool lessThan(const zvaiOverlapManager::FaceCandidate& a,
                                             const zvaiOverlapManager::FaceCandidate& b)
        {
            return a.m_priority < b.m_priority;
        }
    };

    typedef zvMinHeap<zvaiOverlapManager::FaceCandidate, CandidateOps> CandidateHeap;

    /// The bounded heap, or the plain list without a budget.
    struct CandidateStore
    {
        explicit CandidateStore(int limit) : m_limit(limit) {}

        // Keeps the m_limit highest priorities seen so far. With a limit of 2 and priorities 5, 3,
        // 4, the first two go straight in, then 4 beats the top, 3, and replaces it, leaving 5 and
        // 4. On a tie with the top the newcomer is dropped. A limit of zero or less keeps every
        // candidate.
        void insert(const zvaiOverlapManager::FaceCandidate& c)
        {
            if (m_limit <= 0)
            {
                m_list.pushBack(c);
                return;
            }
            if (m_heap.getSize() < m_limit)
            {
                m_heap.insert(c);
            }
            else if (c.m_priority > m_heap.getTop().m_priority)
            {
                m_heap.popTop();
                m_heap.insert(c);
            }
        }
        bool isFull() const { return m_limit > 0 && m_heap.getSize() >= m_limit; }
        int getSize() const { return m_limit > 0 ? m_heap.getSize() : m_list.getSize(); }
        // With a budget this walks the heap's storage, so callers must not expect the candidates
        // in order of priority.
        const zvaiOverlapManager::FaceCandidate& operator[](int i) const { return m_limit > 0 ? m_heap[i] : m_list[i]; }

        int m_limit;
        CandidateHeap m_heap;
        zvArray<zvaiOverlapManager::FaceCandidate> m_list;
    };

    // Compares exactly, with no tolerance, and ignores the translation's w. A rotation stored with
    // the opposite sign counts as different, which merely causes silhouettes to be generated
    // again.
    bool sameTransform(const zvQTransformf& a, const zvQTransformf& b)
    {
        return a.m_rotation.m_vec.allExactlyEqual<4>(b.m_rotation.m_vec) &&
               a.m_translation.allExactlyEqual<3>(b.m_translation);
    }

    // An instance without an original mesh counts as not climbing, just as erosionOf gives it a
    // radius of 0.
    bool isClimbingMesh(const zvaiNavMeshInstance& instance)
    {
        const zvaiNavMesh* mesh = instance.getOriginalMesh();
        return mesh && (mesh->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
    }

    zvReal erosionOf(const zvaiNavMeshInstance& instance)
    {
        const zvaiNavMesh* mesh = instance.getOriginalMesh();
        return mesh ? mesh->m_erosionRadius : 0.0f;
    }
} // namespace

// Sorts the face's contexts, then makes sure that no more than 14 different materials are painted.
// Returns -1 if they fit. Otherwise it moves the contexts that only cut to the front and returns
// their number, so indices below the result cut and the rest paint. With 16 contexts of 16
// different materials, the first 14 paint, the last two go to the front, and the result is 2. The
// list is sorted even when the result is -1.
int zvaiOverlapManagerSection::partitionContexts(const zvaiSilhouettePriorityController& controller, int face)
{
    if (face < 0 || face >= m_faceToGeneratorsMap.getSize())
    {
        return -1;
    }
    zvArray<zvaiSilhouetteGeneratorSectionContext*>& contexts = m_faceToGeneratorsMap[face];
    controller.sortContexts(contexts);
    const int maxMaterials = 14;
    // Fewer than 14 contexts cannot bring more than 14 materials, so the scan is skipped.
    if (contexts.getSize() < maxMaterials)
    {
        return -1;
    }
    zvArray<zvaiSilhouetteGeneratorSectionContext*> cutting;
    zvArray<zvaiSilhouetteGeneratorSectionContext*> painting;
    zvArray<zvInt32> materials;
    bool overflow = false;
    for (int i = 0; i < contexts.getSize(); ++i)
    {
        zvaiSilhouetteGeneratorSectionContext* c = contexts[i];
        const int material = c->m_generator ? c->m_generator->m_materialId : -1;
        if (material == -1)
        {
            // A context without a material takes no material slot.
            cutting.pushBack(c);
        }
        else if (materials.indexOf(material) >= 0)
        {
            // A material that already has a slot can be painted any number of times, even after
            // the slots have run out.
            painting.pushBack(c);
        }
        else if (materials.getSize() < maxMaterials)
        {
            materials.pushBack(material);
            painting.pushBack(c);
        }
        else
        {
            // No slot is left for this material, so the context will cut without painting.
            cutting.pushBack(c);
            overflow = true;
        }
        // Stops once even a new material in each remaining context would fit. With 15 contexts
        // whose first two share a material, the second pass has 1 material and 13 contexts left,
        // which makes 14, so the answer is known. After an overflow the scan has to run to the
        // end, because the list is rebuilt from both groups.
        if (!overflow && materials.getSize() + (contexts.getSize() - i - 1) <= maxMaterials)
        {
            return -1;
        }
    }
    if (!overflow)
    {
        return -1;
    }
    const bool sizesAgree = cutting.getSize() + painting.getSize() == contexts.getSize();
    ZV_ASSERT(0x4B0E27C1, sizesAgree, "cuttingContexts.getSize() + paintingContexts.getSize() == contexts.getSize()");
    if (!sizesAgree)
    {
        return -1;
    }
    // Only the pointers are rearranged, and each group keeps its sorted order. Both groups must be
    // complete here, or contexts would drop out of the face's list.
    contexts.clear();
    contexts.append(cutting.begin(), cutting.getSize());
    contexts.append(painting.begin(), painting.getSize());
    return cutting.getSize();
}

// Splits the key into a section index and a face index and checks both before either is used.
// Returns null for an invalid key, an index out of range or a section without an instance, and
// instanceOut is null in each of these cases. The tests after the asserts repeat the conditions so
// that a failed one also ends the call.
const zvaiOverlapManagerSection* zvaiOverlapManager::sectionOfKey(zvaiPackedKey faceKey,
                                                                  const zvaiNavMeshInstance*& instanceOut) const
{
    instanceOut = ZV_NULL;
    const bool valid = faceKey != ZVAI_INVALID_PACKED_KEY;
    ZV_ASSERT(0x583F16BC, valid, "key != ZVAI_INVALID_PACKED_KEY");
    if (!valid)
    {
        return ZV_NULL;
    }
    const int s = int(zvaiGetRuntimeIdFromPacked(faceKey));
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    const bool inSlots = s < m_sections.getSize() && f < m_sections[s].m_faceToGeneratorsMap.getSize();
    ZV_ASSERT(0x4B0E27C2, inSlots, "sectionIdx < m_sections.getSize()");
    if (!inSlots)
    {
        return ZV_NULL;
    }
    instanceOut = instanceAt(s);
    ZV_ASSERT(0x4B0E27C3, instanceOut, "instance");
    return instanceOut ? &m_sections[s] : ZV_NULL;
}

// On a climbing mesh the face's world normal replaces the manager's up vector; the other frame
// values stay the manager's own.
void zvaiOverlapManager::frameForFace(const zvaiNavMeshInstance& instance, int face,
                                      zvaiReferenceFrameAndExtrusion& frameOut) const
{
    frameOut = m_referenceFrameAndExtrusion;
    if (isClimbingMesh(instance))
    {
        zvVector4f normal;
        zvaiNavMeshUtils::calcFaceNormalWorld(instance, face, normal);
        frameOut.m_up = normal;
    }
}

// Collects the faces with a pending priority, keeps the highest ones within the budget, and
// appends each to the cut or the uncut list. Only chosen faces lose their priority; those dropped
// by the budget keep it and compete again in a later call. The output lists are not cleared first.
void zvaiOverlapManager::getUpdatedFaces(zvaiNavMeshCutter* cutter, zvArray<zvaiPackedKey>& cutFaceKeysOut,
                                         zvArray<zvaiPackedKey>& uncutFaceKeysOut, const zvBitField* sectionsToStep)
{
    ZV_TIMER_BEGIN("TtzvaiOverlapManager::getUpdatedFaces");
    // A null or empty bit field means no filter. In a non-empty one, sections past its end are
    // skipped: with 4 bits, section 5 is not stepped.
    const bool filtered = sectionsToStep && sectionsToStep->getSize() > 0;
    CandidateStore store(m_maxCutFacesPerStep);
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        if (filtered && (s >= sectionsToStep->getSize() || !sectionsToStep->get(s)))
        {
            continue;
        }
        const zvaiNavMeshInstance* instance = instanceAt(s);
        if (instance == ZV_NULL)
        {
            continue;
        }
        const zvaiOverlapManagerSection& section = m_sections[s];
        for (int i = 0; i < section.m_facePriorities.getSize(); ++i)
        {
            const zvIntRealPair& pair = section.m_facePriorities[i];
            const int f = pair.m_key;
            // The size check comes first because a priority may name a face past the end of the
            // generator map; such a face counts as not overlapped.
            const bool overlapped =
                f < section.m_faceToGeneratorsMap.getSize() && !section.m_faceToGeneratorsMap[f].isEmpty();
            const bool streaming = (instance->getFaceFlags(f) & zvaiNavMesh::FACE_STREAMING) != 0;
            // A face that no generator overlaps any more goes to the uncut list, unless it is a
            // streaming face, which is cut even without generators.
            FaceCandidate c = {zvaiGetPackedKey(s, f), pair.m_value, (overlapped || streaming) ? 1 : 0};
            store.insert(c);
        }
    }

    // Faces left cut by generators that are gone are found a slice at a time when the budget is used up.
    if (m_maxCutFacesPerStep > 0 && store.isFull())
    {
        // The remainder is negative if the step count is, and the loop below then skips every
        // section instead of starting at a negative face.
        const int slice = m_stepCount % 16;
        for (int s = 0; s < m_sections.getSize(); ++s)
        {
            const zvaiNavMeshInstance* instance = instanceAt(s);
            if (instance == ZV_NULL || slice < 0)
            {
                continue;
            }
            const zvaiOverlapManagerSection& section = m_sections[s];
            // Rounds up so that the 16 slices together reach the last face. For 100 faces n is 7:
            // slice 14 covers faces 98 and 99, and slice 15 would start at 105, past the end of
            // 100, so it is empty.
            const int n = (section.m_numOriginalFaces + 15) / 16;
            const int end = zvMin2(n * (slice + 1), section.m_numOriginalFaces);
            for (int f = n * slice; f < end; ++f)
            {
                const int flags = instance->getFaceFlags(f);
                if (section.hasFacePriority(f) || (flags & zvaiNavMesh::FACE_HIDDEN) == 0 ||
                    !section.m_faceToGeneratorsMap[f].isEmpty())
                {
                    continue;
                }
                const zvaiPackedKey key = zvaiGetPackedKey(s, f);
                if (flags & zvaiNavMesh::FACE_STREAMING)
                {
                    if (cutter == ZV_NULL || cutter->getNumCutFaces(key) != 1)
                    {
                        FaceCandidate c = {key, 0.0f, 1};
                        store.insert(c);
                    }
                    continue;
                }
                bool neighbourOverlapped = false;
                const zvaiNavMesh::Face& face = instance->getFace(f);
                for (int pass = 0; pass < 2 && !neighbourOverlapped; ++pass)
                {
                    // The first pass takes the user edges and the second the face's own edges; one
                    // overlapped neighbour ends both.
                    const int begin = pass == 0 ? face.m_startUserEdgeIndex : face.m_startEdgeIndex;
                    const int count = pass == 0 ? face.m_numUserEdges : face.m_numEdges;
                    for (int e = begin; count > 0 && e < begin + count && !neighbourOverlapped; ++e)
                    {
                        const zvaiNavMesh::Edge& edge = instance->getEdge(e);
                        if (!edge.hasOpposite())
                        {
                            continue;
                        }
                        // An external edge carries the neighbour's section in the bits above the
                        // face index, while any other edge stays within section s.
                        const int os = edge.isExternal() ? int(edge.m_oppositeFace >> ZVAI_NUM_BITS_FOR_INDEX) : s;
                        const int of = edge.getOppositeFaceIndex();
                        // A neighbour outside the slots, or past their lists, is not overlapped.
                        const bool known = os >= 0 && os < m_sections.getSize();
                        ZV_ASSERT(0x4B0E27C4, known, "oppositeSection < m_sections.getSize()");
                        if (known && of < m_sections[os].m_faceToGeneratorsMap.getSize() &&
                            !m_sections[os].m_faceToGeneratorsMap[of].isEmpty())
                        {
                            neighbourOverlapped = true;
                        }
                    }
                }
                if (!neighbourOverlapped)
                {
                    FaceCandidate c = {key, 0.0f, 0};
                    store.insert(c);
                }
            }
        }
    }

    const int total = store.getSize();
    cutFaceKeysOut.reserve(cutFaceKeysOut.getSize() + total);
    uncutFaceKeysOut.reserve(uncutFaceKeysOut.getSize() + total);
    for (int i = 0; i < total; ++i)
    {
        const FaceCandidate& c = store[i];
        (c.m_needsCut ? cutFaceKeysOut : uncutFaceKeysOut).pushBack(c.m_faceKey);
        const int s = int(zvaiGetRuntimeIdFromPacked(c.m_faceKey));
        const int f = int(zvaiGetIndexFromPacked(c.m_faceKey));
        // Done only after the selection, because the first loop walks m_facePriorities and must
        // not have entries removed under it.
        const zvResult res = m_sections[s].removeFacePriority(f);
        // Sweep candidates have no pending priority.
        ZV_ASSERT(0x4B0E27C5, res.isSuccess() || c.m_priority == 0.0f, "res == ZV_SUCCESS");
    }
    ZV_TIMER_END();
}

// Tells whether a face should keep its cut: true if a generator is listed for it or it is a
// streaming face. An invalid key, a missing instance or an index out of range also gives true.
bool zvaiOverlapManager::coversFace(zvaiPackedKey faceKey) const
{
    // The invalid key becomes section -1, so its bits are never used as an index; the null
    // instance then ends the test below before m_sections[s] is read.
    const int s = faceKey == ZVAI_INVALID_PACKED_KEY ? -1 : int(zvaiGetRuntimeIdFromPacked(faceKey));
    const int f = int(zvaiGetIndexFromPacked(faceKey));
    const zvaiNavMeshInstance* instance = s >= 0 && s < m_sections.getSize() ? instanceAt(s) : ZV_NULL;
    // A face outside the lists is left as the cut made it.
    if (instance == ZV_NULL || f >= m_sections[s].m_faceToGeneratorsMap.getSize() ||
        f >= instance->getNumOriginalFaces())
    {
        return true;
    }
    return !m_sections[s].m_faceToGeneratorsMap[f].isEmpty() ||
           (instance->getFaceFlags(f) & zvaiNavMesh::FACE_STREAMING) != 0;
}

// Appends the silhouettes of the generators that touch the face, with one material id for each
// silhouette. The two arrays match by index only if they have equal sizes on entry. If the key
// leads to no section, both stay as they were.
void zvaiOverlapManager::gatherSilhouettesForFace(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                                  const zvaiSilhouetteGenerationParameters& params,
                                                  zvArray<zvArray<zvVector4f>>& silhouettesOut,
                                                  zvArray<zvInt32>& materialIdsOut)
{
    const zvaiNavMeshInstance* instance = ZV_NULL;
    const zvaiOverlapManagerSection* constSection = sectionOfKey(faceKey, instance);
    if (constSection == ZV_NULL)
    {
        return;
    }
    zvaiOverlapManagerSection& section = m_sections[int(zvaiGetRuntimeIdFromPacked(faceKey))];
    const int face = int(zvaiGetIndexFromPacked(faceKey));
    // The reference from controllerInUse may refer to this local object, so it must not be kept
    // beyond this call.
    zvaiDefaultSilhouettePriorityController defaultController;
    const zvaiSilhouettePriorityController& controller = controllerInUse(defaultController);
    // Must run before the loop below, since it reorders the list that i indexes and k only fits
    // the new order.
    const int k = section.partitionContexts(controller, face);

    // A copy, so that the mesh's erosion and the climbing frame of this face do not leak into the
    // caller's parameters and add up from face to face.
    zvaiSilhouetteGenerationParameters local = params;
    zvaiReferenceFrameAndExtrusion frame;
    frameForFace(*instance, face, frame);
    if (isClimbingMesh(*instance))
    {
        local.m_referenceFrame.set(frame.m_up, zvaiSilhouetteReferenceFrame::perpendicularAxis(frame.m_up));
    }
    local.m_extraExpansion += erosionOf(*instance);
    zvAabb domain;
    calcFaceDomainAabb(*instance, face, frame.m_up, params.m_maxSilhouetteSize, domain);
    const bool checkSize = cutter && !cutter->m_useNewCutter;

    zvArray<zvaiSilhouetteGeneratorSectionContext*>& contexts = section.m_faceToGeneratorsMap[face];
    for (int i = 0; i < contexts.getSize(); ++i)
    {
        zvaiSilhouetteGeneratorSectionContext* c = contexts[i];
        // Contexts that are not generating this frame stay in the list but add no silhouettes.
        if (!c->m_generatingThisFrame || c->m_generator == ZV_NULL)
        {
            continue;
        }
        zvAabb box;
        computeGeneratorAabb(c->m_generator, frame, c->m_lastRelativeTransform, instance, box);
        if (checkSize)
        {
            checkSilhouetteSize(box, domain, frame.m_up);
        }
        // Being listed for the face is not enough: the box at the stored transform must also
        // overlap it. The size check above has already run for generators that are dropped here.
        if (!generatorOverlapsFace(box, *instance, face))
        {
            continue;
        }
        // The cache may hold silhouettes of a placement within the lazy threshold of this one; the
        // cut-face tasks always cut with this placement's, and both paths must cut alike.
        const zvaiConvexSilhouetteSet* cached = c->m_generator->m_cachedSilhouettes;
        if (cached && !sameTransform(cached->m_cachedTransform, c->m_lastRelativeTransform))
        {
            c->m_generator->invalidateCachedSilhouettes();
        }
        // One generator may add any number of silhouettes, so the size before the call marks where
        // its own begin. Going from 3 to 5 gives two material ids.
        const int before = silhouettesOut.getSize();
        zvaiSilhouetteGenerator::createNonmergedCompoundSilhouettes(&c, 1, local, silhouettesOut);
        // With k at 2, contexts 0 and 1 get -1 and lose any material of their own. With k at -1 no
        // index is below it, so every context keeps its material.
        const int material = i < k ? -1 : c->m_generator->m_materialId;
        for (int j = before; j < silhouettesOut.getSize(); ++j)
        {
            materialIdsOut.pushBack(material);
        }
    }
}

// Fills the task with what it needs to cut one face. The caller must set m_results and
// m_generationParams first. The contexts are not filtered here as they are in
// gatherSilhouettesForFace: those not generating this frame are passed on too.
void zvaiOverlapManager::setupMultithreadedFaceTask(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                                    zvaiNavMeshCutFaceTask& task) const
{
    const zvaiNavMeshInstance* instance = ZV_NULL;
    if (sectionOfKey(faceKey, instance) == ZV_NULL)
    {
        // The task stays unfilled; the cutter cuts such a face on its own thread.
        return;
    }
    // partitionContexts reorders the face's list; the list is the manager's own state, not its meaning.
    zvaiOverlapManagerSection& section =
        const_cast<zvaiOverlapManagerSection&>(m_sections[int(zvaiGetRuntimeIdFromPacked(faceKey))]);
    const int face = int(zvaiGetIndexFromPacked(faceKey));
    zvaiDefaultSilhouettePriorityController defaultController;
    const zvaiSilhouettePriorityController& controller = controllerInUse(defaultController);
    const int k = section.partitionContexts(controller, face);
    const bool ready = task.m_results && task.m_generationParams;
    ZV_ASSERT(0x4B0E27C6, ready, "task.m_results && task.m_generationParams");
    if (!ready)
    {
        return;
    }
    zvaiReferenceFrameAndExtrusion frame;
    frameForFace(*instance, face, frame);
    zvAabb domain;
    calcFaceDomainAabb(*instance, face, frame.m_up, task.m_generationParams->m_maxSilhouetteSize, domain);
    const zvArray<zvaiSilhouetteGeneratorSectionContext*>& contexts = section.m_faceToGeneratorsMap[face];
    // This loop runs only for the size check; the boxes are not handed to the task.
    if (cutter && !cutter->m_useNewCutter)
    {
        for (int i = 0; i < contexts.getSize(); ++i)
        {
            if (contexts[i]->m_generator == ZV_NULL)
            {
                continue;
            }
            zvAabb box;
            computeGeneratorAabb(contexts[i]->m_generator, frame, contexts[i]->m_lastRelativeTransform, instance, box);
            checkSilhouetteSize(box, domain, frame.m_up);
        }
    }
    task.m_meshInstance = instance;
    task.m_faceKey = faceKey;
    // Points into the section's own list, without a copy. The list must not be reordered, resized
    // or freed until the task is done with it.
    task.m_generatorContexts = contexts.begin();
    task.m_numGeneratorContexts = contexts.getSize();
    // Either -1, when every context keeps its material, or the index of the first context that
    // paints.
    task.m_firstPaintingIndex = k;
    task.m_up = m_referenceFrameAndExtrusion.m_up;
    task.m_cellExtrusion = m_referenceFrameAndExtrusion.m_cellExtrusion;
    // The erosion radius is part of the expansion and is also passed on its own. An erosion of 0.3
    // with a radius expansion of 0.1 gives 0.4 here and 0.3 below.
    task.m_silhouetteExpansion = erosionOf(*instance) + m_referenceFrameAndExtrusion.m_silhouetteRadiusExpasion;
    task.m_erosionRadius = erosionOf(*instance);
    task.m_isClimbing = isClimbingMesh(*instance);
}
