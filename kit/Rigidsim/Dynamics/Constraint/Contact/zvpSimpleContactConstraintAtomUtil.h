#pragma once

// Allocation, growth, shrinking and copying of contact atoms, and the map
// from stable contact point ids to the points' places in the atom.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>

class zvpSimpleContactConstraintAtomUtil
{
public:
    /// The largest striding the 8-bit field holds: 20 bytes plus 58 shape keys.
    static constexpr int MAX_USER_DATAS = 58;

    /// Capacity c points with a and b shape keys per point; the points and properties are not initialised.
    /// Null when the heap refused the block.
    static zvpSimpleContactConstraintAtom* allocateAtom(int capacity, int numUserDatasA, int numUserDatasB,
                                                        int maxNumContactPoints);
    /// Bytes of an atom with capacity point slots whose properties records are striding bytes apart.
    static int computeSize(int capacity, int striding) { return ((striding + 32) * capacity + 63) & ~15; }
    /// Returns the block to the heap with its bucket size; null is ignored.
    static void deallocateAtom(zvpSimpleContactConstraintAtom* atom);
    /// The size bucket that holds n bytes; above 8192 n itself.
    static int roundUpAllocationSize(int n);
    /// One more point, zeroed; reallocates (and sets the flag) when the capacity is used up. Refused the
    /// larger block, or at the limit, the atom is returned without a point added.
    static zvpSimpleContactConstraintAtom* expandOne(zvpSimpleContactConstraintAtom* atom, bool& reallocated);
    /// Halves the capacity while it is at least twice the points plus extra; refused the smaller block, the
    /// atom keeps its capacity.
    static zvpSimpleContactConstraintAtom* shrinkCapacity(zvpSimpleContactConstraintAtom* atom, int extra,
                                                          bool& reallocated);
    static void copyContents(zvpSimpleContactConstraintAtom* dst, const zvpSimpleContactConstraintAtom* src);
    /// Removes the point at index; the later points and records move down one place.
    static void removeAtAndCopy(zvpSimpleContactConstraintAtom* atom, int index);
    /// Reports a properties record that lies outside the atom's bytes, unless it carries the outside-atom
    /// marker: a listener handed such a record would write into another atom. Returns whether it is inside.
    static bool checkPropertiesInAtom(const zvpSimpleContactConstraintAtom* atom, const zvpContactPointProperties* p);
};

/// Maps 16-bit contact point ids to point indices in the atom; 0xFF marks a free id.
class zvpDynamicsCpIdMgr
{
public:
    static constexpr zvUint8 FREE_VALUE = 0xFF;

    /// The id now mapping to index: the last free one, else a new one.
    int newId(int index);
    /// Room for the next newId (which then cannot be refused); ZV_FAILURE when the heap refuses it.
    zvResult reserveId();
    void freeId(int id);
    void decrementIdsAbove(int index);
    /// The point index of id, FREE_VALUE for a free or unknown id.
    ZV_FORCE_INLINE int getValueAt(int id) const
    {
        return unsigned(id) < unsigned(m_values.getSize()) ? m_values[id] : FREE_VALUE;
    }
    ZV_FORCE_INLINE int getCapacity() const { return m_values.getSize(); }

    zvInplaceArray<zvUint8, 8> m_values;
};
