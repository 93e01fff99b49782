/*
 * Records, section by section, which silhouette generators overlap which original faces, and
 * gathers a priority for each face that has to be looked at again. A step runs through
 * updateOverlaps, which refreshes the generators that moved, switched or changed shape: a box in
 * section space is queried for faces, the result is merged with the generator's old face list, and
 * priorities and lists are changed from the difference. The face lists hold raw pointers into
 * reference-counted generator data, so they must be emptied before that data is released. A
 * section must be set up before generators can enter it and cleared before it is set up again.
 * Changes reserve their room first and are retried in a later step when memory runs out.
 */
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiSilhouettePriorityController.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>

namespace
{
    /// The smallest power of two not below n (0 for 0).
    int roundedCapacity(int n)
    {
        int c = n > 0 ? 1 : 0;
        // For 5 the loop passes 1, 2 and 4 and stops at 8; for 8 it stops at 8 itself.
        while (c < n)
        {
            c <<= 1;
        }
        return c;
    }

    // Copies the elements into a smaller block and swaps it in, so pointers and references to the
    // elements are no longer valid afterwards. An array whose capacity is already at or below the
    // target keeps its block.
    template <typename T> void shrinkTo(zvArray<T>& a, int capacity)
    {
        if (a.getCapacity() > capacity)
        {
            zvArray<T> copy;
            copy.reserveExactly(capacity);
            for (int i = 0; i < a.getSize(); ++i)
            {
                copy.pushBack(a[i]);
            }
            a.swap(copy);
        }
    }

    // Maps a generator to the index of its data in the section's m_generatorData, so each
    // reordering of that list has to be written here too.
    typedef zvPointerMap<const zvaiSilhouetteGenerator*, int> GeneratorMap;

    /// Built in place only when the heap grants the block: a refused block must not be constructed.
    GeneratorMap* newGeneratorMap()
    {
        void* block = GeneratorMap::operator new(sizeof(GeneratorMap));
        return block ? new (block) GeneratorMap() : ZV_NULL;
    }

    // Takes the pointer by reference and nulls it, so a section's member reads as "no map"
    // afterwards and a second call does nothing.
    void deleteGeneratorMap(GeneratorMap*& map)
    {
        if (map)
        {
            map->clearAndDeallocate();
            delete map;
            map = ZV_NULL;
        }
    }

    /// Takes an array whose storage lies in a load's buffer onto the heap, which zvArray::swap needs to hand it
    /// on; false when the heap refuses the copy, the array left as it was.
    template <typename A> bool ownStorage(A& a)
    {
        // The flag marks storage the array must not free. Storage without it is the array's own,
        // and a null block holds nothing to copy.
        if ((a.getCapacityAndFlags() & A::DONT_DEALLOCATE_FLAG) == 0 || a.begin() == ZV_NULL)
        {
            return true;
        }
        // The copy gets a block of its own; a size short of the source's is the sign that the heap
        // refused it.
        A copy(a);
        if (copy.getSize() != a.getSize())
        {
            return false;
        }
        a.clearAndDeallocate(); // the load's block: nothing freed
        a.swap(copy);
        return true;
    }

    template <typename T> void shrinkToPowerOfTwo(zvArray<T>& a)
    {
        shrinkTo(a, roundedCapacity(a.getSize()));
    }

    // Compares by address and gives the first match, which isOk uses to find a context listed
    // twice.
    int indexOfContext(const zvArray<zvaiSilhouetteGeneratorSectionContext*>& list,
                       const zvaiSilhouetteGeneratorSectionContext* context)
    {
        for (int i = 0; i < list.getSize(); ++i)
        {
            if (list[i] == context)
            {
                return i;
            }
        }
        return -1;
    }

    // Fills the hole with the last entry, so the order is not kept: removing index 0 from a, b, c
    // leaves c, b. The list must not be empty.
    void removeSwapLast(zvArray<zvaiSilhouetteGeneratorSectionContext*>& list, int i)
    {
        list[i] = list.back();
        list.popBack();
    }

    // Compares each component of rotation and translation against the same tolerance. A quaternion
    // and its negation are the same rotation, so the sign of a's nearest to b is taken first;
    // otherwise two equal rotations could differ by up to 2 in a component.
    bool withinTolerance(const zvQTransformf& a, const zvQTransformf& b, zvReal tolerance)
    {
        const zvSimdReal t(tolerance);
        zvQuaternionf closest;
        closest.setClosest(a.m_rotation, b.m_rotation);
        zvVector4f dq;
        dq.setSub(b.m_rotation.m_vec, closest.m_vec);
        dq.setAbs(dq);
        // The fourth component is tested as "not less or equal", so a NaN there counts as outside
        // the tolerance.
        if (!dq.allLessEqual3(t) || !(dq.getComponent(3) <= tolerance))
        {
            return false;
        }
        zvVector4f dt;
        dt.setSub(a.m_translation, b.m_translation);
        dt.setAbs(dt);
        return dt.allLessEqual3(t);
    }

    /// The new object is referenced before the old is released, so setting the same one is safe.
    template <typename T> void replaceReferenced(T*& slot, T* next)
    {
        if (next)
        {
            next->addReference();
        }
        if (slot)
        {
            slot->removeReference();
        }
        slot = next;
    }

    // Takes out the part of v along up, which must have unit length: with up (0, 0, 1), the point
    // (3, 4, 5) has d = 5 and becomes (3, 4, 0).
    zvVector4f projectAcross(const zvVector4f& v, const zvVector4f& up)
    {
        const zvReal d = v.dot<3>(up).getReal();
        zvVector4f p = v;
        zvVector4f s = up;
        s.mul(zvSimdReal(d));
        p.sub(s);
        return p;
    }

    // This helper and the two after it only warn and hand back the failing value. Whatever was
    // begun must be undone by the caller before it returns through them.
    zvResult refusePriorities()
    {
        ZV_WARN(0x5A1D0A0C, "Out of memory adding a face's priority: the priorities are left as they were.");
        return ZV_FAILURE;
    }

    zvResult refuseGeneratorRemoval()
    {
        ZV_WARN(0x5A1D0A0D, "Out of memory removing a silhouette generator: it is kept in the section.");
        return ZV_FAILURE;
    }

    zvaiOverlapManagerSection::GeneratorData* refuseGeneratorData()
    {
        ZV_WARN(0x5A1D0A0E, "Out of memory adding a silhouette generator to a section: it is left out of it.");
        return ZV_NULL;
    }
} // namespace

// Face priorities

void zvaiFacePriorities::setNumFaces(int numFaces)
{
    // Only the slots gained start at -1; those already there keep their pairs. Shrinking does not
    // touch m_pairs, so it suits an object that holds no priorities.
    const int old = m_slots.getSize();
    m_slots.setSize(numFaces);
    for (int f = old; f < m_slots.getSize(); ++f)
    {
        m_slots[f] = -1;
    }
}

// Gives the position of the face's pair in m_pairs, where m_pairs[m_slots[face]].m_key is the
// face. A face out of range and a face without a priority both give -1.
int zvaiFacePriorities::slotOf(int face) const
{
    return face >= 0 && face < m_slots.getSize() ? m_slots[face] : -1;
}

// -1 means that the face has no priority. That differs from a stored 0, which
// markAllFacesForUpdate gives and which does ask for the face to be looked at.
zvReal zvaiFacePriorities::get(int face) const
{
    const int s = slotOf(face);
    return s >= 0 ? m_pairs[s].m_value : -1.0f;
}

// Enters the face in all three forms: the stored set, the ordered pairs and the slot by face.
// False stands for a face out of range or already present, without a warning, and for refused
// memory, with one; rebuildAfterLoad relies on the silent case to drop bad or repeated entries.
bool zvaiFacePriorities::insertNew(int face, zvReal p)
{
    if (face < 0 || face >= m_slots.getSize() || m_slots[face] >= 0)
    {
        return false;
    }
    // The pair's room first, so that a refused set leaves both forms as they were.
    if (m_pairs.getSize() == m_pairs.getCapacity() && m_pairs.reserve(m_pairs.getSize() + 1).isFailure())
    {
        refusePriorities();
        return false;
    }
    const zvIntRealPair pair = {face, p};
    // The face has no pair, so a key not taken is the set's refused growth.
    if (!m_stored.insert(pair))
    {
        refusePriorities();
        return false;
    }
    m_slots[face] = m_pairs.getSize();
    m_pairs.pushBackUnchecked(pair);
    return true;
}

// Priorities of one face add up: a face one generator leaves and another enters in the same step,
// each at 1.0, ends with 2.0 in a single pair.
zvResult zvaiFacePriorities::add(int face, zvReal p)
{
    const int s = slotOf(face);
    if (s >= 0)
    {
        // The removed key's slot takes it back: no room is asked for.
        m_pairs[s].m_value += p;
        // The set holds its own copy of the value, so the pair is taken out and put in again with
        // the new sum; otherwise the set and m_pairs would disagree.
        m_stored.remove(m_pairs[s]);
        m_stored.insert(m_pairs[s]);
        return ZV_SUCCESS;
    }
    if (insertNew(face, p))
    {
        return ZV_SUCCESS;
    }
    // A refused block ends here as well, but with the face in range, so the assertion fires only
    // for a face outside the section.
    ZV_ASSERT(0x2C6B3A50, face >= 0 && face < m_slots.getSize(), "isNewKey");
    return ZV_FAILURE;
}

zvResult zvaiFacePriorities::beginAdds(int numNew, Undo& undo)
{
    // Pairs from this position on belong to the run now beginning. That holds only while the run
    // does nothing but add: remove moves the last pair into a hole and would mix old and new.
    undo.m_numPairs = m_pairs.getSize();
    undo.m_copied = false;
    if (m_pairs.reserve(m_pairs.getSize() + numNew).isFailure())
    {
        return refusePriorities();
    }
    // A set that has to grow rehashes part way through the run, where it can be refused; growing it
    // here instead would lay its slots (the stored bytes) out otherwise, so a copy is kept to put back.
    if (2 * (m_stored.getSize() + numNew) > m_stored.getCapacity())
    {
        // With 3 faces stored, 2 to come and 8 slots, 2 * 5 = 10 exceeds 8 and the slots are
        // copied. With 16 slots no growth is due and undo can take the new keys out one by one.
        undo.m_stored.m_elem = m_stored.m_elem;
        if (undo.m_stored.m_elem.getSize() != m_stored.m_elem.getSize())
        {
            undo.m_stored.clearAndDeallocate();
            return refusePriorities();
        }
        undo.m_stored.m_numElems = m_stored.m_numElems;
        undo.m_copied = true;
    }
    return ZV_SUCCESS;
}

// Ends a run begun by beginAdds that could not be finished. It asks for no memory, since it runs
// just when the heap has refused some: the saved slots are swapped in, or the run's keys are
// removed in place.
void zvaiFacePriorities::undo(Undo& undo)
{
    if (undo.m_copied)
    {
        // The copy holds every earlier face's value as it was.
        for (int i = 0; i < undo.m_stored.getCapacity(); ++i)
        {
            if (undo.m_stored.isSlotUsed(i))
            {
                const int s = slotOf(undo.m_stored.m_elem[i].m_key);
                if (s >= 0)
                {
                    m_pairs[s].m_value = undo.m_stored.m_elem[i].m_value;
                }
            }
        }
        // The slots and their count belong together: the element array is swapped back and the
        // saved count set with it, or the set would misjudge how full it is.
        m_stored.m_elem.swap(undo.m_stored.m_elem);
        m_stored.m_numElems = undo.m_stored.m_numElems;
        undo.m_stored.clearAndDeallocate();
        undo.m_copied = false;
    }
    else
    {
        for (int i = undo.m_numPairs; i < m_pairs.getSize(); ++i)
        {
            m_stored.remove(m_pairs[i]);
        }
    }
    // The pairs of the run are still needed here to name the faces whose slots go back to -1, so
    // they are cut off only after this loop.
    for (int i = undo.m_numPairs; i < m_pairs.getSize(); ++i)
    {
        m_slots[m_pairs[i].m_key] = -1;
    }
    m_pairs.setSize(undo.m_numPairs);
}

// Drops the face from all three forms and moves the last pair into the hole. With pairs for faces
// 7, 2, 9, removing 7 puts 9 at position 0 and sets m_slots[9] to 0, so the order of the pairs is
// not kept.
zvResult zvaiFacePriorities::remove(int face)
{
    const int s = slotOf(face);
    if (s < 0)
    {
        return ZV_FAILURE;
    }
    m_slots[face] = -1;
    m_stored.remove(m_pairs[s]);
    const int last = m_pairs.getSize() - 1;
    // Without this test, removing the last pair would write its own face's slot again and the face
    // would seem to have a priority still.
    if (s != last)
    {
        m_pairs[s] = m_pairs[last];
        m_slots[m_pairs[s].m_key] = s;
    }
    m_pairs.popBack();
    return ZV_SUCCESS;
}

// Resets only the slots the pairs name, so the cost follows the number of priorities and not the
// number of faces. m_slots keeps its length, with each slot so named back at -1.
void zvaiFacePriorities::clear()
{
    for (int i = 0; i < m_pairs.getSize(); ++i)
    {
        // A copy the heap refused part of may hold fewer slots than its pairs name.
        if (m_pairs[i].m_key >= 0 && m_pairs[i].m_key < m_slots.getSize())
        {
            m_slots[m_pairs[i].m_key] = -1;
        }
    }
    m_pairs.clear();
    m_stored.clearAndDeallocate();
}

// The stored set is not shrunk: where its entries lie depends on its capacity, and those slots are
// what is stored.
void zvaiFacePriorities::optimizeMemory()
{
    shrinkToPowerOfTwo(m_pairs);
    shrinkToPowerOfTwo(m_slots);
}

// Generator data

zvaiOverlapManagerSection::GeneratorData::GeneratorData(zvaiSilhouetteGenerator* generator,
                                                        const zvQTransformf& relativeTransform)
{
    m_context.m_lastRelativeTransform = relativeTransform;
    m_context.m_generator = generator;
    m_context.m_generatorSize = generator ? generator->getGeneratorSize() : 0;
    // Both flags start as true because takeInGenerator queries the faces right after construction.
    // At the first step an enabled generator then shows no switch, while a disabled one does and
    // has its faces refreshed.
    m_context.m_generatedLastFrame = true;
    m_context.m_generatingThisFrame = true;
    if (generator)
    {
        generator->addReference();
    }
}

zvaiOverlapManagerSection::GeneratorData::~GeneratorData()
{
    m_overlappedFaces.clearAndDeallocate();
    // A generator that is not counted, such as one lying in a loaded block, gets no release call.
    if (m_context.m_generator && zvReferencedObject::isCounted(m_context.m_generator))
    {
        m_context.m_generator->removeReference();
    }
}

// Section

zvaiOverlapManagerSection::zvaiOverlapManagerSection(const zvaiOverlapManagerSection& other)
    : m_generatorDataMap(ZV_NULL), m_numOriginalFaces(0), m_numLeftOut(0)
{
    // When the stored state cannot be copied, copyStoredState has already left this section empty,
    // and lookups copied on top would name data it does not hold.
    if (copyStoredState(other).isSuccess())
    {
        copyLookups(other);
    }
}

zvaiOverlapManagerSection::zvaiOverlapManagerSection(zvaiOverlapManagerSection&& other) noexcept
    : m_generatorDataMap(other.m_generatorDataMap), m_numOriginalFaces(other.m_numOriginalFaces),
      m_numLeftOut(other.m_numLeftOut)
{
    // Relocating the manager's sections asks the heap for nothing: every array's storage changes hands (a
    // loaded section's stored arrays were taken to the heap by its rebuild).
    other.m_generatorDataMap = ZV_NULL;
    // With its map pointer nulled and its arrays exchanged for the new section's empty ones, the
    // source ends as an empty section, and its destructor releases no generator data.
    other.m_numOriginalFaces = 0;
    other.m_numLeftOut = 0;
    m_generatorData.swap(other.m_generatorData);
    m_faceToGeneratorsMap.swap(other.m_faceToGeneratorsMap);
    // The set is exchanged member by member, slots and count, since the two must stay together.
    m_facePriorities.m_stored.m_elem.swap(other.m_facePriorities.m_stored.m_elem);
    std::swap(m_facePriorities.m_stored.m_numElems, other.m_facePriorities.m_stored.m_numElems);
    m_facePriorities.m_pairs.swap(other.m_facePriorities.m_pairs);
    m_facePriorities.m_slots.swap(other.m_facePriorities.m_slots);
}

zvaiOverlapManagerSection& zvaiOverlapManagerSection::operator=(const zvaiOverlapManagerSection& other)
{
    if (this != &other && setStoredState(other).isSuccess())
    {
        copyLookups(other);
    }
    return *this;
}

// Takes over the face count, generator data and priorities but no lookups. The map is null
// afterwards, so getGeneratorData answers null until rebuildAfterLoad has run or, as in the
// assignment, copyLookups.
zvResult zvaiOverlapManagerSection::setStoredState(const zvaiOverlapManagerSection& recorded)
{
    if (this == &recorded)
    {
        return ZV_SUCCESS;
    }
    // References on the new data are taken before the old are released, so shared data stays alive.
    zvArray<GeneratorData*> old;
    // Swapped out so that clear finds the list empty and releases nothing yet.
    old.swap(m_generatorData);
    clear();
    const zvResult copied = copyStoredState(recorded);
    for (int i = 0; i < old.getSize(); ++i)
    {
        old[i]->removeReference();
    }
    return copied;
}

void zvaiOverlapManagerSection::copyLookups(const zvaiOverlapManagerSection& other)
{
    // The face lists point into generator data both sections share. Built aside, so that a refusal
    // leaves no section with some of its lookups.
    zvAllocationWatch watch;
    // Must follow copyStoredState: the copied context pointers need no translation only because
    // this section already holds references on the same generator data.
    zvArray<zvArray<zvaiSilhouetteGeneratorSectionContext*>> lists(other.m_faceToGeneratorsMap);
    GeneratorMap* map = ZV_NULL;
    if (other.m_generatorDataMap)
    {
        map = newGeneratorMap();
        // The copied data list has the order of the other section's, so the position i is the
        // right index for each key.
        for (int i = 0; map && i < m_generatorData.getSize() && !watch.failed(); ++i)
        {
            zvResult inserted;
            map->tryInsert(m_generatorData[i]->m_context.m_generator, i, inserted);
        }
    }
    if (watch.failed() || (other.m_generatorDataMap && map == ZV_NULL))
    {
        deleteGeneratorMap(map);
        refuseCopy(*this);
        return;
    }
    // From here on only swaps and plain assignments are left, which cannot be refused.
    m_faceToGeneratorsMap.swap(lists);
    m_generatorDataMap = map;
    m_numLeftOut = other.m_numLeftOut;
}

zvaiOverlapManagerSection::~zvaiOverlapManagerSection()
{
    clear();
    m_faceToGeneratorsMap.clearAndDeallocate();
    m_generatorData.clearAndDeallocate();
}

// Shares the other section's generator data by reference and copies the rest. The section must
// hold no generator data of its own when this is called, since the list is overwritten without
// releasing its entries.
zvResult zvaiOverlapManagerSection::copyStoredState(const zvaiOverlapManagerSection& other)
{
    zvAllocationWatch watch;
    m_numOriginalFaces = other.m_numOriginalFaces;
    m_generatorData = other.m_generatorData;
    for (int i = 0; i < m_generatorData.getSize(); ++i)
    {
        // References are taken before the watch is asked, so that clear, on a refusal, releases
        // just the pointers that were copied, even if the list came out short.
        m_generatorData[i]->addReference();
    }
    m_facePriorities = other.m_facePriorities;
    if (watch.failed())
    {
        refuseCopy(*this);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

void zvaiOverlapManagerSection::refuseCopy(zvaiOverlapManagerSection& section)
{
    ZV_WARN(0x6C3A5E04, "Out of memory copying an overlap manager section: the copy is taken as empty.");
    // clear leaves m_slots at its length, and a refused copy may have left that shorter than the
    // section. The storage is therefore dropped too, and setNumFaces starts from nothing the next
    // time.
    section.clear();
    section.m_facePriorities.m_pairs.clearAndDeallocate();
    section.m_facePriorities.m_slots.clearAndDeallocate();
}

// Entries can be null when a stored pointer did not resolve, and uncounted when they lie in a
// loaded block; neither is released.
void zvaiOverlapManagerSection::releaseGeneratorData()
{
    for (int i = 0; i < m_generatorData.getSize(); ++i)
    {
        if (m_generatorData[i] != ZV_NULL && zvReferencedObject::isCounted(m_generatorData[i]))
        {
            m_generatorData[i]->removeReference();
        }
    }
    m_generatorData.clear();
}

// Checks that the face lists and the generators' overlap lists mirror each other: each listed
// context belongs to data the map finds, stands once in its list, and its data names the face just
// once, and the other way round. The cost grows with every list in the section, so the per-step
// update uses the check for one generator instead.
bool zvaiOverlapManagerSection::isOk() const
{
    if (m_numOriginalFaces == 0 && m_generatorData.isEmpty())
    {
        return true;
    }
    for (int f = 0; f < m_faceToGeneratorsMap.getSize(); ++f)
    {
        const zvArray<zvaiSilhouetteGeneratorSectionContext*>& list = m_faceToGeneratorsMap[f];
        for (int c = 0; c < list.getSize(); ++c)
        {
            // The context's generator names its data; the context must be that data's own.
            const GeneratorData* owner = list[c] ? getGeneratorData(list[c]->m_generator) : ZV_NULL;
            if (owner && &owner->m_context != list[c])
            {
                owner = ZV_NULL;
            }
            // indexOfContext gives the first position, so a result other than c means the context
            // is listed twice for this face.
            if (owner == ZV_NULL || indexOfContext(list, list[c]) != c)
            {
                return false;
            }
            int times = 0;
            for (int k = 0; k < owner->m_overlappedFaces.getSize(); ++k)
            {
                times += owner->m_overlappedFaces[k] == f ? 1 : 0;
            }
            if (times != 1)
            {
                return false;
            }
        }
    }
    if (m_generatorDataMap && m_generatorDataMap->getSize() != m_generatorData.getSize())
    {
        return false;
    }
    // The map must lead from each data's generator back to that data's own index, and each face
    // the data names must list its context.
    for (int d = 0; d < m_generatorData.getSize(); ++d)
    {
        const GeneratorData& data = *m_generatorData[d];
        if (m_generatorDataMap)
        {
            const int mapped = m_generatorDataMap->getWithDefault(data.m_context.m_generator, -1);
            ZV_ASSERT(0x3A41C2E0, mapped == d,
                      "generatorData.m_context.getGenerator() == m_generatorDataMap->getKey(it)");
            if (mapped != d)
            {
                return false;
            }
        }
        for (int k = 0; k < data.m_overlappedFaces.getSize(); ++k)
        {
            const int f = data.m_overlappedFaces[k];
            if (f < 0 || f >= m_faceToGeneratorsMap.getSize() ||
                indexOfContext(m_faceToGeneratorsMap[f], &data.m_context) < 0)
            {
                return false;
            }
        }
    }
    return true;
}

// The same mirror test for one generator: the map must find this very data, and each of its faces
// must be in range and list its context exactly once.
bool zvaiOverlapManagerSection::isOk(const GeneratorData& data) const
{
    if (getGeneratorData(data.m_context.m_generator) != &data)
    {
        return false;
    }
    for (int k = 0; k < data.m_overlappedFaces.getSize(); ++k)
    {
        const int f = data.m_overlappedFaces[k];
        if (f < 0 || f >= m_faceToGeneratorsMap.getSize())
        {
            return false;
        }
        const zvArray<zvaiSilhouetteGeneratorSectionContext*>& list = m_faceToGeneratorsMap[f];
        int times = 0;
        for (int c = 0; c < list.getSize(); ++c)
        {
            times += list[c] == &data.m_context ? 1 : 0;
        }
        if (times != 1)
        {
            return false;
        }
    }
    return true;
}

// Null stands for a section without a map, one not set up or already cleared, as well as for a
// generator it does not hold.
zvaiOverlapManagerSection::GeneratorData*
zvaiOverlapManagerSection::getGeneratorData(const zvaiSilhouetteGenerator* generator) const
{
    if (m_generatorDataMap == ZV_NULL)
    {
        return ZV_NULL;
    }
    const int i = m_generatorDataMap->getWithDefault(generator, -1);
    return i >= 0 && i < m_generatorData.getSize() ? m_generatorData[i] : ZV_NULL;
}

zvaiOverlapManagerSection::GeneratorData*
zvaiOverlapManagerSection::addGeneratorData(zvaiSilhouetteGenerator* generator, const zvQTransformf& relativeTransform)
{
    const bool fresh = m_generatorDataMap && !m_generatorDataMap->hasKey(generator);
    ZV_ASSERT(0x5D7E21A1, fresh, "m_generatorDataMap && !m_generatorDataMap->hasKey(gen)");
    if (!fresh)
    {
        // A second data for one generator would break every lookup; the known one serves.
        return getGeneratorData(generator);
    }
    // The list's room and the map's key before the data is listed: a refusal leaves the section without it.
    const int n = m_generatorData.getSize();
    if (n == m_generatorData.getCapacity() && m_generatorData.reserve(n + 1).isFailure())
    {
        return refuseGeneratorData();
    }
    void* block = GeneratorData::operator new(sizeof(GeneratorData));
    if (block == ZV_NULL)
    {
        return refuseGeneratorData();
    }
    // The reference the new object starts with becomes the list's own; the constructor takes
    // another on the generator.
    GeneratorData* data = new (block) GeneratorData(generator, relativeTransform);
    zvResult inserted;
    // n is the index the data gets from the push below, for which room was made above, so nothing
    // can fail once the key is in.
    m_generatorDataMap->tryInsert(generator, n, inserted);
    if (inserted.isFailure())
    {
        // Dropping the only reference destroys the data, which in turn gives back its reference on
        // the generator.
        data->removeReference();
        return refuseGeneratorData();
    }
    m_generatorData.pushBackUnchecked(data);
    return data;
}

// Gives each face the generator covered the passed priority, so that the face is looked at again,
// and then takes the generator out of the map, the face lists and the data list. All that can fail
// comes first; after removeKey there is no way back.
zvResult zvaiOverlapManagerSection::removeGeneratorData(const zvaiSilhouetteGenerator* generator, zvReal priority)
{
    const int k = m_generatorDataMap ? m_generatorDataMap->getWithDefault(generator, -1) : -1;
    ZV_ASSERT(0x5D7E21A2, k >= 0 && k < m_generatorData.getSize(), "idxToRemove >= 0");
    if (k < 0 || k >= m_generatorData.getSize())
    {
        return ZV_FAILURE;
    }
    GeneratorData* data = m_generatorData[k];
    // The faces gain their restore before the generator leaves any: a refusal keeps it whole.
    int numNew = 0;
    for (int i = 0; i < data->m_overlappedFaces.getSize(); ++i)
    {
        // Counts only faces without a priority: for the others add sums into the existing pair and
        // needs no room.
        numNew += m_facePriorities.contains(data->m_overlappedFaces[i]) ? 0 : 1;
    }
    zvaiFacePriorities::Undo undo;
    if (m_facePriorities.beginAdds(numNew, undo).isFailure())
    {
        return refuseGeneratorRemoval();
    }
    for (int i = 0; i < data->m_overlappedFaces.getSize(); ++i)
    {
        // Only faces whose list really holds this context gain priority; for others there is
        // nothing to restore.
        const int f = data->m_overlappedFaces[i];
        if (f >= 0 && f < m_faceToGeneratorsMap.getSize() &&
            indexOfContext(m_faceToGeneratorsMap[f], &data->m_context) >= 0 && addFacePriority(f, priority).isFailure())
        {
            m_facePriorities.undo(undo);
            return refuseGeneratorRemoval();
        }
    }
    m_generatorDataMap->removeKey(generator);
    for (int i = 0; i < data->m_overlappedFaces.getSize(); ++i)
    {
        const int f = data->m_overlappedFaces[i];
        const int genIndex = f >= 0 && f < m_faceToGeneratorsMap.getSize()
                                 ? indexOfContext(m_faceToGeneratorsMap[f], &data->m_context)
                                 : -1;
        ZV_ASSERT(0x5D7E21A3, genIndex >= 0, "genIndex >= 0");
        if (genIndex < 0)
        {
            continue;
        }
        removeSwapLast(m_faceToGeneratorsMap[f], genIndex);
    }
    const int last = m_generatorData.getSize() - 1;
    // The last data fills the hole and its index in the map must follow: with 4 data and k = 1,
    // data 3 moves to 1 and its generator's entry changes from 3 to 1.
    m_generatorData[k] = m_generatorData[last];
    m_generatorData.popBack();
    if (k != last)
    {
        zvResult res;
        m_generatorDataMap->tryInsert(m_generatorData[k]->m_context.m_generator, k, res);
        const zvPointerMap<const zvaiSilhouetteGenerator*, int>::Iterator it =
            m_generatorDataMap->findKey(m_generatorData[k]->m_context.m_generator);
        const bool keyWasNew = m_generatorDataMap->getValue(it) != k;
        // Sets the new index whether or not the key was already there, so a later getGeneratorData
        // finds the moved data and not the old position, which is past the end now.
        m_generatorDataMap->setValue(it, k);
        ZV_ASSERT(0x5D7E21A4, !keyWasNew || res.isSuccess(), "!keyWasNew");
    }
    // Comes last because the face lists held raw pointers into this data until the loop above
    // removed them. A copied section that shares the data keeps it alive.
    data->removeReference();
    return ZV_SUCCESS;
}

zvResult zvaiOverlapManagerSection::addFacePriority(int face, zvReal priority)
{
    return m_facePriorities.add(face, priority);
}

// Sizes the face lists and priority slots for the instance and makes the generator map. The
// section must be new or cleared: an existing map or leftover priorities trip the assertions. A
// null instance counts as one with no faces.
void zvaiOverlapManagerSection::init(const zvaiNavMeshInstance* instance)
{
    int n = instance ? instance->getNumOriginalFaces() : 0;
    m_faceToGeneratorsMap.setSize(n);
    m_facePriorities.setNumFaces(n);
    // Out of memory the section is taken as empty; the refused block is the caller's sign.
    if (m_faceToGeneratorsMap.getSize() != n || m_facePriorities.m_slots.getSize() != n)
    {
        m_faceToGeneratorsMap.clear();
        m_facePriorities.setNumFaces(0);
        n = 0;
    }
    m_numOriginalFaces = n;
    ZV_ASSERT(0x5D7E21A5, m_generatorDataMap == ZV_NULL, "!m_generatorDataMap");
    if (m_generatorDataMap == ZV_NULL)
    {
        m_generatorDataMap = newGeneratorMap();
    }
    if (m_generatorDataMap == ZV_NULL)
    {
        // Faces no generator can be listed on: empty as well.
        m_faceToGeneratorsMap.clear();
        m_facePriorities.setNumFaces(0);
        m_numOriginalFaces = 0;
    }
    ZV_ASSERT(0x5D7E21A6, m_facePriorities.getSize() == 0, "m_facePriorities.getSize() == 0");
}

// Derives the face lists, the generator map and the priority pairs and slots from the stored state
// alone. It serves both a loaded section and one filled by setStoredState, and can run again on a
// section already rebuilt. On failure the section is empty.
zvResult zvaiOverlapManagerSection::rebuildAfterLoad(bool refreshSizes)
{
    // A stored count beyond what a face key can name is no section's: the section is taken as empty.
    if (m_numOriginalFaces > int(ZVAI_MAX_NUM_FACES))
    {
        ZV_WARN(0x2861CF82, "Overlap manager section with " << m_numOriginalFaces << " faces ignored");
        m_numOriginalFaces = 0;
    }
    m_numLeftOut = 0;
    // Stored generator data that did not resolve is dropped.
    int numData = 0;
    for (int i = 0; i < m_generatorData.getSize(); ++i)
    {
        if (m_generatorData[i] != ZV_NULL)
        {
            // Compacts in place: numData cannot pass i, so no entry is overwritten before it has
            // been read.
            m_generatorData[numData++] = m_generatorData[i];
        }
    }
    m_generatorData.setSize(numData);
    // A packfile loaded in place leaves the stored arrays in its buffer: taken to the heap, the section moves and
    // rebuilds later like one built here, where swapping them asserted and left a moved section without its data.
    if (!ownStorage(m_generatorData) || !ownStorage(m_facePriorities.m_stored.m_elem))
    {
        return refuseRebuild();
    }
    ZV_ASSERT(0x5D7E21A7, m_generatorDataMap == ZV_NULL, "!m_generatorDataMap");
    deleteGeneratorMap(m_generatorDataMap);
    m_faceToGeneratorsMap.setSize(0);
    if (m_numOriginalFaces <= 0)
    {
        // A section without faces stays without a map, so takeInGenerator and the per-step update
        // pass it by.
        return ZV_SUCCESS;
    }
    // Everything is built aside and taken in whole: a refused block leaves the stored state as it was, for
    // the section to be taken as empty.
    zvAllocationWatch watch;
    zvArray<zvArray<zvaiSilhouetteGeneratorSectionContext*>> lists;
    lists.setSize(m_numOriginalFaces);
    GeneratorMap* map = newGeneratorMap();
    // A recorded section brings its pairs in order; a loaded one only the stored set, read in slot order.
    // Faces outside the section or listed twice are dropped by the insertion.
    zvaiFacePriorities priorities;
    priorities.setNumFaces(m_numOriginalFaces);
    if (m_facePriorities.m_pairs.isEmpty())
    {
        const zvSetIntFloatPair& set = m_facePriorities.m_stored;
        for (int i = 0; i < set.getCapacity() && !watch.failed(); ++i)
        {
            if (set.isSlotUsed(i))
            {
                priorities.insertNew(set.m_elem[i].m_key, set.m_elem[i].m_value);
            }
        }
    }
    else
    {
        for (int i = 0; i < m_facePriorities.m_pairs.getSize() && !watch.failed(); ++i)
        {
            priorities.insertNew(m_facePriorities.m_pairs[i].m_key, m_facePriorities.m_pairs[i].m_value);
        }
    }
    for (int i = 0; i < m_generatorData.getSize() && map && lists.getSize() == m_numOriginalFaces && !watch.failed();
         ++i)
    {
        GeneratorData& data = *m_generatorData[i];
        // Stored faces are data from outside: one past the section would index beyond its lists. Dropping
        // them, and faces listed twice, gives the same faces on every call.
        int kept = 0;
        for (int k = 0; k < data.m_overlappedFaces.getSize(); ++k)
        {
            const int f = data.m_overlappedFaces[k];
            const bool inside = f >= 0 && f < m_numOriginalFaces;
            ZV_ASSERT(0x5D7E21A8, inside, "faceIndex < m_numOriginalFaces");
            // The context is in the list already if this data named the face before. In a section
            // of 6 faces, the stored faces 4, 4, 9 become just 4: the second is a repeat and 9
            // lies outside.
            if (inside && indexOfContext(lists[f], &data.m_context) < 0)
            {
                lists[f].pushBack(&data.m_context);
                data.m_overlappedFaces[kept++] = f;
            }
        }
        data.m_overlappedFaces.setSize(kept);
        zvResult inserted;
        map->tryInsert(data.m_context.m_generator, i, inserted);
    }
    if (watch.failed() || map == ZV_NULL)
    {
        deleteGeneratorMap(map);
        return refuseRebuild();
    }
    m_generatorDataMap = map;
    // Nothing from here to the end of the swaps can be refused, so the lookups are taken in whole
    // or not at all.
    m_faceToGeneratorsMap.swap(lists);
    // The old pairs go with the priorities built aside.
    m_facePriorities.m_stored.m_elem.swap(priorities.m_stored.m_elem);
    std::swap(m_facePriorities.m_stored.m_numElems, priorities.m_stored.m_numElems);
    m_facePriorities.m_pairs.swap(priorities.m_pairs);
    m_facePriorities.m_slots.swap(priorities.m_slots);
    if (refreshSizes)
    {
        for (int i = 0; i < m_generatorData.getSize(); ++i)
        {
            GeneratorData& data = *m_generatorData[i];
            // The stored size is replaced by what the generator reports now, and by 0 when the
            // context has no generator.
            data.m_context.m_generatorSize =
                data.m_context.m_generator ? data.m_context.m_generator->getGeneratorSize() : 0;
        }
    }
    ZV_ASSERT(0x5D7E21A9, isOk(), "isOk()");
    return ZV_SUCCESS;
}

zvResult zvaiOverlapManagerSection::refuseRebuild()
{
    ZV_WARN(0x6C3A5E03, "Out of memory rebuilding an overlap manager section's lookups: the section is taken as "
                        "empty.");
    clear();
    // Its stored arrays may still lie in a load's buffer, which no later move could hand on.
    m_generatorData.clearAndDeallocate();
    return ZV_FAILURE;
}

// Empties the face lists before the generator data is released, since they point into it. It
// leaves a face count of 0, which updateOverlaps passes over, and a null map, which init requires.
void zvaiOverlapManagerSection::clear()
{
    m_faceToGeneratorsMap.clear();
    m_numOriginalFaces = 0;
    m_numLeftOut = 0;
    deleteGeneratorMap(m_generatorDataMap);
    releaseGeneratorData();
    m_facePriorities.clear();
}

// Gives each face without a priority the value 0, which get tells apart from the -1 of a face not
// waiting; a face already waiting keeps its own. After a failure the faces marked so far stay
// marked.
zvResult zvaiOverlapManagerSection::markAllFacesForUpdate()
{
    m_facePriorities.reserve(m_numOriginalFaces);
    for (int f = 0; f < m_numOriginalFaces; ++f)
    {
        if (!m_facePriorities.contains(f) && !m_facePriorities.insertNew(f, 0.0f))
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

// Moves the storage of the lists but not the generator data itself, so the context pointers in the
// face lists stay valid.
void zvaiOverlapManagerSection::optimizeMemory()
{
    shrinkToPowerOfTwo(m_generatorData);
    for (int i = 0; i < m_generatorData.getSize(); ++i)
    {
        shrinkToPowerOfTwo(m_generatorData[i]->m_overlappedFaces);
    }
    for (int f = 0; f < m_faceToGeneratorsMap.getSize(); ++f)
    {
        shrinkToPowerOfTwo(m_faceToGeneratorsMap[f]);
    }
    shrinkToPowerOfTwo(m_faceToGeneratorsMap);
    m_facePriorities.optimizeMemory();
}

// Manager

zvaiOverlapManager::zvaiOverlapManager(zvaiStreamingCollection* collection, const zvaiReferenceFrameAndExtrusion& frame)
    : m_referenceFrameAndExtrusion(frame), m_navMeshCollection(collection), m_stepCount(0), m_hasMovedTolerance(0.001f),
      m_maxCutFacesPerStep(-1), m_silhouetteFilter(ZV_NULL), m_priorityController(ZV_NULL)
{
    if (m_navMeshCollection)
    {
        // Held until the destructor, which gives it back only if the collection is counted.
        m_navMeshCollection->addReference();
    }
}

zvaiOverlapManager::~zvaiOverlapManager()
{
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        // Clearing a section releases its references on generator data, while the collection is
        // still there.
        removeSection(s);
    }
    setPriorityController(ZV_NULL);
    setSilhouetteFilter(ZV_NULL);
    m_sections.clearAndDeallocate();
    // An object of a loaded block is never counted and may already be cleaned up: no call on it.
    if (m_navMeshCollection && zvReferencedObject::isCounted(m_navMeshCollection))
    {
        m_navMeshCollection->removeReference();
    }
}

// Boxes already queried are not recomputed here. A generator gets the new frame at its next
// refresh, which an update with UPDATE_FORCE_ALL brings about for each one the sections hold.
void zvaiOverlapManager::setReferenceFrameAndExtrusion(const zvaiReferenceFrameAndExtrusion& frame)
{
    m_referenceFrameAndExtrusion = frame;
}

void zvaiOverlapManager::setSilhouetteFilter(zvaiSpatialQueryHitFilter* filter)
{
    replaceReferenced(m_silhouetteFilter, filter);
}

void zvaiOverlapManager::setPriorityController(zvaiSilhouettePriorityController* controller)
{
    replaceReferenced(m_priorityController, controller);
}

// Null for a missing collection and for an index out of range, so callers can test the one result.
const zvaiNavMeshInstance* zvaiOverlapManager::instanceAt(int sectionIndex) const
{
    if (m_navMeshCollection == ZV_NULL || sectionIndex < 0 ||
        sectionIndex >= m_navMeshCollection->getNumInstanceInfos())
    {
        return ZV_NULL;
    }
    return m_navMeshCollection->getInstanceAt(sectionIndex);
}

void zvaiOverlapManager::relativeTransform(const zvaiNavMeshInstance& instance,
                                           const zvaiSilhouetteGenerator& generator, zvQTransformf& out) const
{
    zvQTransformf instanceTransform;
    instanceTransform.setFromTransform(instance.getTransform());
    // The inverse of the section's transform times the generator's puts the generator in section
    // space: a section at (10, 0, 0) and a generator at (12, 0, 0), neither rotated, give (2, 0,
    // 0). Moving both together therefore counts as no move.
    out.setMulInverseMul(instanceTransform, generator.m_transform);
}

void zvaiOverlapManager::computeGeneratorAabb(const zvaiSilhouetteGenerator* generator,
                                              const zvaiReferenceFrameAndExtrusion& frame,
                                              const zvQTransformf& relativeTransform,
                                              const zvaiNavMeshInstance* instance, zvAabb& aabbOut)
{
    zvAabb box;
    generator->getAabb(relativeTransform, box);
    // Without an instance, as in removeGenerator, the expansion flags stay at none and no erosion
    // radius is added.
    int flags = zvaiSilhouetteGenerator::AABB_EXPAND_NONE;
    zvReal erosion = 0.0f;
    if (instance)
    {
        const zvaiNavMesh* mesh = instance->getOriginalMesh();
        const bool climbing = mesh && (mesh->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
        flags = climbing
                    ? int(zvaiSilhouetteGenerator::AABB_EXPAND_UNIFORM)
                    : int(zvaiSilhouetteGenerator::AABB_EXTRUDE_DOWN | zvaiSilhouetteGenerator::AABB_EXPAND_PLANAR);
        erosion = mesh ? mesh->m_erosionRadius : 0.0f;
    }
    // The lazy threshold is part of the radius because updateOverlaps leaves the faces alone until
    // the generator reports a move beyond its threshold. An expansion of 0.1, an erosion of 0.4
    // and a threshold of 0.25 give a radius of 0.75.
    const zvReal radius = frame.m_silhouetteRadiusExpasion + erosion + generator->m_lazyRecomputeDisplacementThreshold;
    zvaiSilhouetteGenerator::expandAabb(box, aabbOut, frame.m_up, zvSimdReal(frame.m_cellExtrusion), zvSimdReal(radius),
                                        flags);
}

// Finds the faces under the generator's box and hands them, sorted, to updateGeneratorOverlaps. If
// the box is empty or there is no instance, the key list stays empty and the generator leaves all
// the faces it had.
zvResult zvaiOverlapManager::updateGeneratorInSection(int sectionIndex,
                                                      zvaiOverlapManagerSection::GeneratorData& data,
                                                      zvaiSilhouetteGenerator* generator,
                                                      const zvQTransformf& relativeTransform)
{
    const zvaiNavMeshInstance* instance = instanceAt(sectionIndex);
    zvAabb box;
    computeGeneratorAabb(generator, m_referenceFrameAndExtrusion, relativeTransform, instance, box);
    zvArray<zvUint32> keys;
    // A short list of faces would take the generator off the faces it missed.
    zvAllocationWatch watch;
    keys.reserve(32);
    zvResult queried = ZV_SUCCESS;
    const zvaiNavMeshQueryMediator* mediator =
        instance ? m_navMeshCollection->m_instances[sectionIndex].m_mediator : ZV_NULL;
    if (mediator && !box.isEmpty())
    {
        ZV_TIMER_BEGIN("TtqueryAabb");
        zvaiNavMeshQueryMediator::AabbQueryInput input;
        input.m_filterInfo = 0;
        input.m_layerMask = 0xFFFFFFFFu;
        input.m_userData = zvUlong(generator);
        input.m_hitFilter = m_silhouetteFilter;
        input.setInstance(instance);
        // The box is already in section space: no local-to-world transform, so the
        // mediator queries it as it is (carrying it out and back would inflate it
        // for rotated sections).
        input.m_localToWorldTransform = ZV_NULL;
        input.m_aabb = box;
        queried = mediator->queryAabb(input, keys);
        ZV_TIMER_END();
    }
    else if (instance && !box.isEmpty())
    {
        // A section loaded without a mediator: its original faces are tested one by one.
        for (int f = 0; f < instance->getNumOriginalFaces(); ++f)
        {
            // Original faces only, since the overlap lists are indexed by them; the packed key
            // gives this path the same form of result as the mediator's.
            if (generatorOverlapsFace(box, *instance, f))
            {
                keys.pushBack(zvaiGetPackedKey(sectionIndex, f));
            }
        }
    }
    if (queried.isFailure() || watch.failed())
    {
        return refuseOverlaps();
    }
    if (keys.getSize() > 1)
    {
        // The merge walks both lists by increasing face index. The keys name one section, so
        // sorting them sorts the faces.
        std::sort(keys.begin(), keys.end());
    }
    return updateGeneratorOverlaps(sectionIndex, data, generator, relativeTransform, box, keys);
}

zvResult zvaiOverlapManager::refuseOverlaps()
{
    ZV_WARN(0x5A1D0A0B, "Out of memory updating a generator's overlaps: they are left as they were.");
    return ZV_FAILURE;
}

zvResult zvaiOverlapManager::updateGeneratorOverlaps(int sectionIndex,
                                                     zvaiOverlapManagerSection::GeneratorData& data,
                                                     const zvaiSilhouetteGenerator* generator,
                                                     const zvQTransformf& relativeTransform, const zvAabb& aabb,
                                                     const zvArray<zvUint32>& faceKeys)
{
    // Splits old and new faces into removed, added and moved by one walk over two sorted lists.
    // Old faces 2, 5, 7 against queried 5, 5, 8 give removed 2 and 7, moved 5 and added 8. All
    // three kinds gain priority; only removed and added change the face lists.
    const bool inRange = sectionIndex >= 0 && sectionIndex < m_sections.getSize();
    ZV_ASSERT(0x1F4E8D30, inRange, "sectionIdx < m_sections.getSize()");
    if (!inRange)
    {
        return ZV_SUCCESS;
    }
    zvaiOverlapManagerSection& section = m_sections[sectionIndex];
    ZV_ASSERT(0x1F4E8D31, &data == section.getGeneratorData(generator),
              "generatorData == section.getGeneratorData(gen)");
    zvArray<zvInt32>& old = data.m_overlappedFaces;
    if (old.getSize() > 1)
    {
        // The last update left the list as added faces followed by moved ones, so it is not in
        // order when the merge begins.
        std::sort(old.begin(), old.end());
    }
    zvAllocationWatch watch;
    zvArray<zvInt32> added, moved, removed;
    int i = 0;
    int j = 0;
    int lastNew = -1;
    while (i < old.getSize() || j < faceKeys.getSize())
    {
        // -1 marks the end of the query's list; each branch below tests j first and does not
        // compare against it.
        const int n = j < faceKeys.getSize() ? int(zvaiGetIndexFromPacked(faceKeys[j])) : -1;
        // A face listed twice by the query (pieces of one cut face) counts once; faces past the
        // section's lists are not its original faces.
        if (j < faceKeys.getSize() && (n == lastNew || n >= section.m_numOriginalFaces))
        {
            ++j;
            continue;
        }
        // Present before and now: the generator still covers the face, but its outline on it may
        // have changed.
        if (i < old.getSize() && j < faceKeys.getSize() && old[i] == n)
        {
            moved.pushBack(n);
            lastNew = n;
            ++i;
            ++j;
        }
        else if (j >= faceKeys.getSize() || (i < old.getSize() && old[i] < n))
        {
            // An old face below the next queried one cannot turn up later in a sorted list, so the
            // generator has left it.
            removed.pushBack(old[i++]);
        }
        else
        {
            added.pushBack(n);
            lastNew = n;
            ++j;
        }
    }
    // Every list the change writes takes its room first, so that a refusal leaves the section as it was.
    old.reserve(added.getSize() + moved.getSize());
    // One more place in each list the generator enters, so the pushes after the priorities need no
    // block. Until then only capacities have changed.
    for (int k = 0; k < added.getSize(); ++k)
    {
        zvArray<zvaiSilhouetteGeneratorSectionContext*>& contexts = section.m_faceToGeneratorsMap[added[k]];
        contexts.reserve(contexts.getSize() + 1);
    }
    if (watch.failed())
    {
        return refuseOverlaps();
    }
    zvaiFacePriorities& priorities = section.m_facePriorities;
    // Each face stands in just one of the three lists, so none is counted twice.
    int numNew = 0;
    for (const zvArray<zvInt32>* list : {&removed, &added, &moved})
    {
        for (int k = 0; k < list->getSize(); ++k)
        {
            numNew += priorities.contains((*list)[k]) ? 0 : 1;
        }
    }
    zvaiFacePriorities::Undo undo;
    if (priorities.beginAdds(numNew, undo).isFailure())
    {
        return refuseOverlaps();
    }
    ZV_ASSERT(0x1F4E8D32, old.getSize() == removed.getSize() + moved.getSize(),
              "generatorFaces.getSize() == removedFaces.getSize() + movedFaces.getSize()");

    // Lives on the stack for the whole function, because the reference taken on the next line may
    // be to this object.
    zvaiDefaultSilhouettePriorityController defaultController;
    const zvaiSilhouettePriorityController& controller = controllerInUse(defaultController);
    // Without a limit on the faces cut in a step the controller is not asked, and each changed
    // face gets a flat 1.0.
    const bool unlimited = m_maxCutFacesPerStep <= 0;
    const zvVector4f& up = m_referenceFrameAndExtrusion.m_up;
    // The priorities are taken in whole before the face lists change, which they do not read.
    const zvReal removedPriority =
        removed.isEmpty() || unlimited ? 1.0f : controller.computeRemovedPriority(generator, aabb, up);
    const zvReal addedPriority =
        added.isEmpty() || unlimited ? 1.0f : controller.computeAddedPriority(generator, aabb, up);
    const zvReal movedPriority =
        moved.isEmpty() || unlimited
            ? 1.0f
            : controller.computeMovedPriority(generator, aabb, up, data.m_context, relativeTransform);
    // The runs go in the order removed, added, moved, which is also the order in which new pairs
    // enter the priorities.
    const struct
    {
        const zvArray<zvInt32>* m_faces;
        zvReal m_priority;
    } runs[] = {{&removed, removedPriority}, {&added, addedPriority}, {&moved, movedPriority}};
    for (const auto& run : runs)
    {
        for (int k = 0; k < run.m_faces->getSize(); ++k)
        {
            if (section.addFacePriority((*run.m_faces)[k], run.m_priority).isFailure())
            {
                // The face lists are still as they were here: they are changed only once all
                // priorities are in.
                priorities.undo(undo);
                return refuseOverlaps();
            }
        }
    }
    // Takes the context off the lists of the faces the generator left, which needs no memory.
    for (int k = 0; k < removed.getSize(); ++k)
    {
        const int f = removed[k];
        const int iGen = f < section.m_faceToGeneratorsMap.getSize()
                             ? indexOfContext(section.m_faceToGeneratorsMap[f], &data.m_context)
                             : -1;
        ZV_ASSERT(0x1F4E8D33, iGen != -1, "iGen != -1");
        if (iGen != -1)
        {
            removeSwapLast(section.m_faceToGeneratorsMap[f], iGen);
        }
    }
    for (int k = 0; k < added.getSize(); ++k)
    {
        const int f = added[k];
        const bool fresh = indexOfContext(section.m_faceToGeneratorsMap[f], &data.m_context) == -1;
        ZV_ASSERT(0x1F4E8D34, fresh, "section.m_faceToGeneratorsMap[faceIndex].indexOf(context) == -1");
        if (fresh)
        {
            section.m_faceToGeneratorsMap[f].pushBack(&data.m_context);
        }
    }
    // clear keeps the block, and the room for added and moved faces was reserved above, so the two
    // appends cannot be refused.
    old.clear();
    old.append(added.begin(), added.getSize());
    old.append(moved.begin(), moved.getSize());
    return ZV_SUCCESS;
}

// Runs one step: each generator is updated once, then each chosen section refreshes the overlaps
// of those that changed. Refreshing is the costly part, so a generator that only rests is skipped
// after comparing flags and transforms.
void zvaiOverlapManager::updateOverlaps(const zvArray<zvaiSilhouetteGenerator*>& generators,
                                        const zvBitField* sectionsToStep, UpdateFlags flags)
{
    ZV_TIMER_BEGIN("TtupdateOverlaps");
    const bool force = (flags & UPDATE_FORCE_ALL) != 0;
    zvArray<zvUint8> shapeChanged;
    shapeChanged.setSize(generators.getSize());
    ZV_TIMER_BEGIN("TtupdateGenerators");
    // All generators are updated before any section is visited, so the sections see the same
    // state; the answer to hasShapeChanged is kept for all of them.
    for (int i = 0; i < generators.getSize(); ++i)
    {
        generators[i]->update(m_referenceFrameAndExtrusion.m_up);
        if (i < shapeChanged.getSize())
        {
            shapeChanged[i] = generators[i]->hasShapeChanged() ? 1 : 0;
        }
    }
    ZV_TIMER_END();
    // A null or empty bit field means all sections.
    const bool filtered = sectionsToStep && sectionsToStep->getSize() > 0;
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        // A section past the end of the bit field counts as not chosen.
        if (filtered && (s >= sectionsToStep->getSize() || !sectionsToStep->get(s)))
        {
            continue;
        }
        zvaiOverlapManagerSection& section = m_sections[s];
        const zvaiNavMeshInstance* instance = instanceAt(s);
        if (instance == ZV_NULL || section.m_numOriginalFaces == 0)
        {
            continue;
        }
        for (int i = 0; i < generators.getSize(); ++i)
        {
            zvaiSilhouetteGenerator* generator = generators[i];
            zvaiOverlapManagerSection::GeneratorData* data = section.getGeneratorData(generator);
            if (data == ZV_NULL)
            {
                // Taking the generator in queries its faces at once, so there is nothing more to
                // refresh in this step.
                takeInLeftOut(s, *instance, generator);
                continue;
            }
            // Only the entries this update rewrites are checked: the whole section's check walked
            // every face each step, whichever faces the generators reach.
            ZV_ASSERT(0x1F4E8D35, data->m_context.m_generator == generator && section.isOk(*data),
                      "section.isOk(generatorData)");
            zvQTransformf t;
            relativeTransform(*instance, *generator, t);
            zvaiSilhouetteGeneratorSectionContext& context = data->m_context;
            // The previous step's answer must be kept before it is overwritten below; comparing
            // the two shows a switch on or off.
            context.m_generatedLastFrame = context.m_generatingThisFrame;
            const bool enabled = generator->isEnabled(instance, m_referenceFrameAndExtrusion.m_up);
            context.m_generatingThisFrame = enabled;
            bool refresh = force || context.m_refreshRefused || enabled != context.m_generatedLastFrame;
            // A generator that stays disabled is not refreshed however far it moves; enabling it
            // again shows as a switch and refreshes it then.
            if (!refresh && enabled)
            {
                // Without room for the list the latched answer is asked where it is read.
                const bool changed = i < shapeChanged.getSize() ? shapeChanged[i] != 0 : generator->hasShapeChanged();
                // The move is measured from the last refresh and not from the last step, so small
                // moves add up: at a tolerance of 0.001 and 0.0004 a step, the third step reaches
                // 0.0012 and goes on to the generator's own threshold test.
                refresh = changed ||
                          (!withinTolerance(context.m_lastRelativeTransform, t, m_hasMovedTolerance) &&
                           generator->hasMovedMoreThanThreshold(context.m_lastRelativeTransform, t));
            }
            if (refresh)
            {
                const zvQTransformf last = context.m_lastRelativeTransform;
                // Written before the update; the old transform is kept aside to be put back if
                // memory is refused.
                context.m_lastRelativeTransform = t;
                const bool refused = updateGeneratorInSection(s, *data, generator, t).isFailure();
                if (refused)
                {
                    // Its overlaps are as they were: the next step sees the move or the switch again, and
                    // takes a shape change, which the generator reports for one step only, because of the flag.
                    context.m_lastRelativeTransform = last;
                    context.m_generatingThisFrame = context.m_generatedLastFrame;
                }
                // A refresh that succeeds clears the flag, which otherwise forces another try at
                // the next step.
                context.m_refreshRefused = refused;
            }
        }
    }
    ZV_TIMER_END();
}

// Sets up the section and takes in the given generators, if any. A section added before must be
// removed first, since init expects no map. Success means that the section exists, even if some
// generators were left out.
zvResult zvaiOverlapManager::addSection(int sectionIndex, const zvArray<zvaiSilhouetteGenerator*>* generators)
{
    if (sectionIndex < 0)
    {
        return ZV_FAILURE;
    }
    // A slot without an instance changes nothing, not even the section slots.
    const zvaiNavMeshInstance* instance = instanceAt(sectionIndex);
    ZV_ASSERT(0x1F4E8D37, instance, "instance");
    if (instance == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    if (m_sections.getSize() <= sectionIndex)
    {
        // Growing can leave slots between the old end and this index. They stay empty with a face
        // count of 0, and the update passes over them.
        m_sections.setSize(sectionIndex + 1);
        if (m_sections.getSize() <= sectionIndex)
        {
            return refuseSection();
        }
    }
    // Taken only after the growth, which may move the sections.
    zvaiOverlapManagerSection& section = m_sections[sectionIndex];
    section.init(instance);
    if (instance->getNumOriginalFaces() > 0 &&
        (section.m_numOriginalFaces == 0 || section.m_generatorDataMap == ZV_NULL))
    {
        // Init took the section as empty: a refused block left it without its lists or map.
        section.clear();
        return refuseSection();
    }
    for (int i = 0; generators && i < generators->getSize(); ++i)
    {
        // A generator refused here is counted as left out and taken in by the next step.
        if (!takeInGenerator(sectionIndex, *instance, (*generators)[i]))
        {
            ++section.m_numLeftOut;
        }
    }
    return ZV_SUCCESS;
}

zvResult zvaiOverlapManager::refuseSection()
{
    ZV_WARN(0x6C3A5E05, "Out of memory adding a section to the overlap manager: it is left without overlaps.");
    return ZV_FAILURE;
}

bool zvaiOverlapManager::takeInGenerator(int sectionIndex, const zvaiNavMeshInstance& instance,
                                         zvaiSilhouetteGenerator* generator)
{
    // True means that there is nothing to try again, and a section without a map can hold no
    // generator anyway.
    if (m_sections[sectionIndex].m_generatorDataMap == ZV_NULL)
    {
        return true;
    }
    zvQTransformf t;
    relativeTransform(instance, *generator, t);
    // A refused data leaves the generator out, said; the next step's update asks again.
    zvaiOverlapManagerSection::GeneratorData* data = m_sections[sectionIndex].addGeneratorData(generator, t);
    if (data == ZV_NULL)
    {
        return false;
    }
    // If the query is refused, the data stays in the section without faces and with the flag set,
    // and the next update refreshes it.
    data->m_context.m_refreshRefused = updateGeneratorInSection(sectionIndex, *data, generator, t).isFailure();
    return true;
}

void zvaiOverlapManager::takeInLeftOut(int sectionIndex, const zvaiNavMeshInstance& instance,
                                       zvaiSilhouetteGenerator* generator)
{
    // The section keeps only a count of left-out generators, not which ones: a generator without
    // data is taken to be one of them as long as the count is above 0. A refused try leaves the
    // count for the next step.
    zvaiOverlapManagerSection& section = m_sections[sectionIndex];
    ZV_ASSERT(0x1F4E8D36, section.m_numLeftOut > 0, "generatorData");
    if (section.m_numLeftOut > 0 && takeInGenerator(sectionIndex, instance, generator))
    {
        --section.m_numLeftOut;
    }
}

// Empties the section but keeps its slot, so the indices of the other sections stay valid.
void zvaiOverlapManager::removeSection(int sectionIndex)
{
    if (sectionIndex >= 0 && sectionIndex < m_sections.getSize())
    {
        m_sections[sectionIndex].clear();
    }
}

// Sections without an instance or a map are passed over, and their left-out count is not raised.
void zvaiOverlapManager::addGenerator(zvaiSilhouetteGenerator* generator)
{
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        const zvaiNavMeshInstance* instance = instanceAt(s);
        if (instance == ZV_NULL || m_sections[s].m_generatorDataMap == ZV_NULL)
        {
            continue;
        }
        if (!takeInGenerator(s, *instance, generator))
        {
            ++m_sections[s].m_numLeftOut;
        }
    }
}

// Takes the generator out of each section that holds it, with one priority for all faces it
// covered. After a failure it stays in the sections that refused, and the call can be repeated.
zvResult zvaiOverlapManager::removeGenerator(const zvaiSilhouetteGenerator* generator)
{
    zvQTransformf identity;
    identity.setIdentity();
    zvAabb box;
    // No single section applies here, so the box is taken with the identity transform and without
    // an instance.
    computeGeneratorAabb(generator, m_referenceFrameAndExtrusion, identity, ZV_NULL, box);
    zvaiDefaultSilhouettePriorityController defaultController;
    const zvaiSilhouettePriorityController& controller = controllerInUse(defaultController);
    const zvReal p = m_maxCutFacesPerStep <= 0
                         ? 1.0f
                         : controller.computeRemovedPriority(generator, box, m_referenceFrameAndExtrusion.m_up);
    // A generator some section holds is removed from those: the others never took it (a refused
    // addition) or have let it go already (a removal refused elsewhere and asked again).
    bool held = false;
    for (int s = 0; s < m_sections.getSize() && !held; ++s)
    {
        held = m_sections[s].m_numOriginalFaces != 0 && m_sections[s].getGeneratorData(generator) != ZV_NULL;
    }
    zvResult result = ZV_SUCCESS;
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        zvaiOverlapManagerSection& section = m_sections[s];
        if (section.m_numOriginalFaces == 0)
        {
            continue;
        }
        // A generator held nowhere, in a section that has none left out, goes on to
        // removeGeneratorData, which asserts and makes the result a failure.
        if (section.getGeneratorData(generator) == ZV_NULL && (held || section.m_numLeftOut > 0))
        {
            // One of the section's left-out generators goes: none is taken in for it any more.
            section.m_numLeftOut -= section.m_numLeftOut > 0 ? 1 : 0;
            continue;
        }
        ZV_ASSERT(0x1F4E8D35, section.isOk(), "section.isOk()");
        if (section.removeGeneratorData(generator, p).isFailure())
        {
            // The loop goes on after a refusal, so the other sections can still let the generator
            // go.
            result = ZV_FAILURE;
        }
        ZV_ASSERT(0x1F4E8D35, section.isOk(), "section.isOk()");
    }
    // Refused somewhere, a generator a section held stays the manager's: every section without it, those that
    // let it go now and those whose left-out count the loop above lowered, takes it in at the next step, unless
    // it is removed again first.
    for (int s = 0; result.isFailure() && held && s < m_sections.getSize(); ++s)
    {
        zvaiOverlapManagerSection& section = m_sections[s];
        if (section.m_numOriginalFaces != 0 && section.m_generatorDataMap &&
            section.getGeneratorData(generator) == ZV_NULL)
        {
            ++section.m_numLeftOut;
        }
    }
    return result;
}

// Queries the generator's faces again in each section that has it, whether or not it moved.
void zvaiOverlapManager::updateGeneratorAllSections(zvaiSilhouetteGenerator* generator)
{
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        const zvaiNavMeshInstance* instance = instanceAt(s);
        if (instance == ZV_NULL || m_sections[s].m_generatorDataMap == ZV_NULL)
        {
            continue;
        }
        zvaiOverlapManagerSection::GeneratorData* data = m_sections[s].getGeneratorData(generator);
        if (data == ZV_NULL)
        {
            takeInLeftOut(s, *instance, generator);
            continue;
        }
        // The transform of the last refresh is used and not the current one, so a move since then
        // is still there for updateOverlaps to see.
        const zvQTransformf t = data->m_context.m_lastRelativeTransform;
        data->m_context.m_refreshRefused = updateGeneratorInSection(s, *data, generator, t).isFailure();
    }
}

// A section that runs out of memory does not stop the others; the failure is reported at the end.
zvResult zvaiOverlapManager::markAllFacesForUpdate()
{
    zvResult result = ZV_SUCCESS;
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        if (m_sections[s].markAllFacesForUpdate().isFailure())
        {
            result = ZV_FAILURE;
        }
    }
    return result;
}

void zvaiOverlapManager::optimizeMemory()
{
    // Shrinking copies the sections into a new block, so references to them do not outlast this
    // call. The inner arrays are shrunk afterwards, as they belong to the copies.
    shrinkToPowerOfTwo(m_sections);
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        m_sections[s].optimizeMemory();
    }
}

// Shared by both halves of the selector.

void zvaiOverlapManager::calcFaceDomainAabb(const zvaiNavMeshInstance& instance, int face, const zvVector4f& up,
                                            zvReal margin, zvAabb& aabbOut)
{
    // The box stays empty when there is no mesh or the face is out of range, which
    // checkSilhouetteSize takes as nothing to check.
    aabbOut.setEmpty();
    const zvaiNavMesh* mesh = instance.getOriginalMesh();
    if (mesh == ZV_NULL || face < 0 || face >= mesh->m_faces.getSize())
    {
        return;
    }
    const zvaiNavMesh::Face& f = mesh->m_faces[face];
    for (int e = f.m_startEdgeIndex; e < f.endEdgeIndex(); ++e)
    {
        // The edges run around the face, so their start vertices are all its corners. Each is
        // flattened along up first, so the height of the face does not enter the box.
        aabbOut.includePoint(projectAcross(mesh->m_vertices[mesh->m_edges[e].m_a], up));
    }
    const zvVector4f m(margin, margin, margin, margin);
    // The margin goes on all sides: with a margin of 2, a range from 1 to 4 becomes -1 to 6.
    aabbOut.m_min.sub(m);
    aabbOut.m_max.add(m);
}

bool zvaiOverlapManager::generatorOverlapsFace(const zvAabb& aabb, const zvaiNavMeshInstance& instance, int face)
{
    // The box must be in section space, like the mesh's vertices. An empty box or an invalid face
    // overlaps nothing.
    const zvaiNavMesh* mesh = instance.getOriginalMesh();
    if (mesh == ZV_NULL || face < 0 || face >= mesh->m_faces.getSize() || aabb.isEmpty())
    {
        return false;
    }
    // Comparing with the box of the whole mesh first spares the test against the single face when
    // the generator is nowhere near.
    if (!aabb.overlaps(mesh->m_aabb))
    {
        return false;
    }
    return zvaiNavMeshUtils::aabbOverlapsFace(aabb, *mesh, face);
}

// Only reports: neither box is changed and the caller gets no result. The corners are flattened
// along up like the points of calcFaceDomainAabb, so that the two boxes can be compared.
void zvaiOverlapManager::checkSilhouetteSize(const zvAabb& box, const zvAabb& domain, const zvVector4f& up)
{
    if (box.isEmpty() || domain.isEmpty())
    {
        return;
    }
    const zvVector4f lo = projectAcross(box.m_min, up);
    const zvVector4f hi = projectAcross(box.m_max, up);
    // The lower side must lie strictly inside, while the upper may touch: against a domain from 0
    // to 10, a range from 1 to 10 fits and one from 0 to 5 does not.
    const bool fits = lo.lessEqual(domain.m_min).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>() == false &&
                      domain.m_max.less(hi).anyIsSet<zvVector4ComparisonMask::MASK_XYZ>() == false;
    ZV_ASSERT(0x2F8E5A10, fits,
              "Silhoutte is too big for triangulator domain (face AABB expanded by m_maxSilhouetteSize). Try "
              "increasing zvaiWorld::Cinfo::m_maxSilhouetteSize. Ignoring this assert won't result in a crash, but "
              "might cause incorrectly cut faces.");
}
