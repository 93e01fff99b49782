/*
 * Manages the single heap block that holds a contact atom, its contact points and their
 * properties, and the table that maps contact ids to point indices. Growing and shrinking allocate
 * a new block, copy the contents and free the old one, so callers must continue with the returned
 * pointer. If no new block is available the old atom stays valid and unchanged. Removal closes the
 * gap in both arrays, which shifts later indices, and the id table has matching operations to
 * follow that shift.
 */
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintAtomUtil.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <new>

namespace
{
    ZV_FORCE_INLINE zvMemoryAllocator& heap()
    {
        return zvMemoryRouter::getInstance().heap();
    }

    ZV_FORCE_INLINE char* propertiesAt(zvpSimpleContactConstraintAtom* atom, int index)
    {
        return reinterpret_cast<char*>(atom->getContactPointProperties(index));
    }

    /// The block moves to one of the given capacity with the same user datas and limit; refused that block,
    /// the atom stays where it is, with its capacity.
    zvpSimpleContactConstraintAtom* reallocate(zvpSimpleContactConstraintAtom* atom, int capacity, bool& reallocated)
    {
        zvpSimpleContactConstraintAtom* moved = zvpSimpleContactConstraintAtomUtil::allocateAtom(
            capacity, atom->m_numUserDatasForBodyA, atom->m_numUserDatasForBodyB, atom->m_maxNumContactPoints);
        if (moved == ZV_NULL)
            return atom;
        // The copy has to come before the old block is freed, and the flag is set only once the
        // move has happened.
        zvpSimpleContactConstraintAtomUtil::copyContents(moved, atom);
        zvpSimpleContactConstraintAtomUtil::deallocateAtom(atom);
        reallocated = true;
        return moved;
    }
} // namespace

int zvpSimpleContactConstraintAtomUtil::roundUpAllocationSize(int n)
{
    // Kept in ascending order, because the first bucket that fits is taken: 100 becomes 128. Sizes
    // above 8192 are used as they are.
    static const int s_buckets[] = {16, 32, 48, 64, 96, 128, 160, 192, 256, 320, 512, 640, 1024, 2048, 4096, 8192};
    for (int bucket : s_buckets)
        if (n <= bucket)
            return bucket;
    return n;
}

zvpSimpleContactConstraintAtom* zvpSimpleContactConstraintAtomUtil::allocateAtom(int capacity, int numUserDatasA,
                                                                                 int numUserDatasB,
                                                                                 int maxNumContactPoints)
{
    // Each user data adds four bytes to every point's properties, so two for A and one for B add
    // 12.
    const int striding = int(sizeof(zvpContactPointProperties)) + 4 * (numUserDatasA + numUserDatasB);
    const int size = computeSize(capacity, striding);
    void* block = heap().allocateBlock(roundUpAllocationSize(size));
    if (block == ZV_NULL)
        return ZV_NULL;
    auto* atom = new (block) zvpSimpleContactConstraintAtom();
    // Stores the size before rounding; deallocateAtom rounds it again to get the size of the
    // block.
    atom->m_sizeOfAllAtoms = zvUint16(size);
    atom->m_numContactPoints = 0;
    atom->m_numReservedContactPoints = zvUint16(capacity);
    atom->m_numUserDatasForBodyA = zvUint8(numUserDatasA);
    atom->m_numUserDatasForBodyB = zvUint8(numUserDatasB);
    atom->m_contactPointPropertiesStriding = zvUint8(striding);
    atom->m_padding0 = 0;
    atom->m_maxNumContactPoints = zvUint16(maxNumContactPoints);
    atom->m_padding1 = 0;
    std::memset(&atom->m_info, 0, sizeof(atom->m_info));
    atom->m_info.m_biNormalAxis = 3;
    return atom;
}

void zvpSimpleContactConstraintAtomUtil::deallocateAtom(zvpSimpleContactConstraintAtom* atom)
{
    if (atom == ZV_NULL)
        return;
    // The heap must be told the size it was asked for, so this has to use the same rounding as
    // allocateAtom.
    heap().freeBlock(atom, roundUpAllocationSize(atom->m_sizeOfAllAtoms));
}

void zvpSimpleContactConstraintAtomUtil::copyContents(zvpSimpleContactConstraintAtom* dst,
                                                      const zvpSimpleContactConstraintAtom* src)
{
    ZV_ASSERT(0xAD76D88A, dst->m_numReservedContactPoints >= src->m_numContactPoints,
              "Destination atom does not have enough space.");
    // Only the sum must agree, as it alone decides the stride used for the copy below.
    ZV_ASSERT(0xAD875A5A,
              dst->m_numUserDatasForBodyA + dst->m_numUserDatasForBodyB ==
                  src->m_numUserDatasForBodyA + src->m_numUserDatasForBodyB,
              "Num of extended user datas doesn't match.");
    const int striding = src->m_contactPointPropertiesStriding;
    ZV_ASSERT(0x00823892, (striding & 0x3) == 0, "(cppStriding & 0x3) == 0");
    dst->m_info = src->m_info;
    // Clamped so that even a smaller destination is not written past its reserved points; the
    // surplus points are dropped.
    const int n = zvMin2(int(src->m_numContactPoints), int(dst->m_numReservedContactPoints));
    dst->m_numContactPoints = zvUint16(n);
    auto* s = const_cast<zvpSimpleContactConstraintAtom*>(src);
    std::memcpy(dst->getContactPoints(), src->getContactPoints(), sizeof(zvContactPoint) * n);
    // The stride covers the user datas behind each fixed record, so they travel along.
    std::memcpy(propertiesAt(dst, 0), propertiesAt(s, 0), size_t(striding) * n);
}

zvpSimpleContactConstraintAtom* zvpSimpleContactConstraintAtomUtil::expandOne(zvpSimpleContactConstraintAtom* atom,
                                                                              bool& reallocated)
{
    ZV_ASSERT(0xAD806032, !reallocated, "atomReallocated must be initialized to false");
    const int count = atom->m_numContactPoints;
    if (count >= atom->m_numReservedContactPoints)
    {
        // Doubles, starting from at least 2 and capped by the atom's limit: 0 points give 4, 4
        // give 8, and 4 with a limit of 6 give 6. At the limit the capacity cannot exceed the
        // count, and the atom returns without a new point.
        const int capacity = zvMin2(2 * zvMax2(count, 2), int(atom->m_maxNumContactPoints));
        if (count >= capacity)
        {
            ZV_ASSERT(0xF04F0234, false,
                      "zvpSimpleContactConstraintAtom cannot have more than m_maxNumContactPoints contacts");
            return atom;
        }
        atom = reallocate(atom, capacity, reallocated);
        // The flag cannot tell whether a point was added, since growth within the capacity leaves
        // it false; the point count does.
        if (count >= atom->m_numReservedContactPoints)
            return atom; // refused the larger block: no point is added
    }
    const int striding = atom->m_contactPointPropertiesStriding;
    ZV_ASSERT(0x00823893, (striding & 0x3) == 0, "(propertiesStriding & 0x3) == 0");
    atom->m_numContactPoints = zvUint16(count + 1);
    // Clears the new point's properties and user datas, which may hold leftovers of a removed
    // point. The contact point itself is left for the caller to fill.
    std::memset(propertiesAt(atom, count), 0, size_t(striding));
    return atom;
}

zvpSimpleContactConstraintAtom* zvpSimpleContactConstraintAtomUtil::shrinkCapacity(zvpSimpleContactConstraintAtom* atom,
                                                                                   int extra, bool& reallocated)
{
    ZV_ASSERT(0xAD806031, !reallocated, "atomReallocated must be initialized to false");
    const int capacity = atom->m_numReservedContactPoints;
    // Half the capacity still holds the points plus extra. With capacity 16, 5 points and extra 2,
    // 14 fits and the block drops to 8; with extra 4 it stays. One call halves at most once.
    if (capacity >= 2 * (atom->m_numContactPoints + extra))
        atom = reallocate(atom, capacity / 2, reallocated);
    return atom;
}

void zvpSimpleContactConstraintAtomUtil::removeAtAndCopy(zvpSimpleContactConstraintAtom* atom, int index)
{
    const int n = atom->m_numContactPoints;
    ZV_ASSERT(0x724B10B5, index >= 0 && index < n, "Out of bound error.");
    if (index < 0 || index >= n)
        return;
    const int later = n - 1 - index;
    const int striding = atom->m_contactPointPropertiesStriding;
    zvContactPoint* points = atom->getContactPoints();
    // The ranges overlap, which is why this is memmove. Removing index 1 of 5 moves entries 2, 3
    // and 4 down to 1, 2 and 3, so the order is kept.
    std::memmove(points + index, points + index + 1, sizeof(zvContactPoint) * later);
    std::memmove(propertiesAt(atom, index), propertiesAt(atom, index + 1), size_t(striding) * later);
    atom->m_numContactPoints = zvUint16(n - 1);
}

int zvpDynamicsCpIdMgr::newId(int index)
{
    // Reuses the highest free id before the table grows. Ids are positions in m_values and freed
    // slots stay in place, so the ids of other points do not change.
    for (int id = m_values.getSize() - 1; id >= 0; --id)
        if (m_values[id] == FREE_VALUE)
        {
            m_values[id] = zvUint8(index);
            return id;
        }
    m_values.pushBack(zvUint8(index));
    return m_values.getSize() - 1;
}

zvResult zvpDynamicsCpIdMgr::reserveId()
{
    for (const zvUint8 value : m_values)
        if (value == FREE_VALUE)
            return ZV_SUCCESS;
    // Makes room for one more entry, so the append in the next newId needs no allocation that
    // could fail.
    return m_values.reserve(m_values.getSize() + 1);
}

void zvpDynamicsCpIdMgr::freeId(int id)
{
    ZV_ASSERT(0x1FD4EEA3, getValueAt(id) != FREE_VALUE,
              "Too many contact points in a single collision pair. The system only handles 255 contact points or "
              "less between two objects.This is probably the result of creating bad collision geometries (i.e. "
              "meshes with many triangles in the same place) or having a too large collision tolerance. It can "
              "also result from not creating a zvpBvTreeShape about your mesh shape.");
    // The unsigned comparison also rejects negative ids, which turn into very large numbers.
    if (unsigned(id) < unsigned(m_values.getSize()))
        m_values[id] = FREE_VALUE;
}

void zvpDynamicsCpIdMgr::decrementIdsAbove(int index)
{
    // Follows a removal at index: with index 1, stored values 2 and 3 become 1 and 2. An entry
    // equal to index is left alone, so its id has to be freed separately. Free entries are
    // skipped, or the marker would be decremented into an ordinary index.
    for (zvUint8& value : m_values)
        if (value != FREE_VALUE && value > index)
            --value;
}

bool zvpSimpleContactConstraintAtomUtil::checkPropertiesInAtom(const zvpSimpleContactConstraintAtom* atom,
                                                               const zvpContactPointProperties* p)
{
    // The marker is read from the properties themselves, so p must be readable even when it lies
    // outside the atom.
    if (p->m_solverDistance == zvpContactPointProperties::OUTSIDE_ATOM_MARKER)
        return false;
    const char* begin = reinterpret_cast<const char*>(atom);
    const char* at = reinterpret_cast<const char*>(p);
    // The whole fixed record must end within the unrounded atom size; the slack up to the bucket
    // size does not count as inside.
    const bool inside = at >= begin && at + sizeof(zvpContactPointProperties) <= begin + atom->m_sizeOfAllAtoms;
    ZV_ASSERT(0xAD765512, inside, "The properties doesn't belong to that atom.");
    return inside;
}
