#pragma once

// The contact atom: one variable-size block that holds every contact point of
// a body pair and one properties record per point. The solver's contact
// builder reads it in place and writes its friction memory back into the
// embedded info record and the points' distance offsets.
//
// Block layout: the 48-byte head, numReserved contact points of 32 bytes,
// then numReserved properties records at m_contactPointPropertiesStriding.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Atom/zvpSimpleContactConstraintDataInfo.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpContactPointProperties.h>

struct alignas(16) zvpSimpleContactConstraintAtom : public zvpConstraintAtom
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpSimpleContactConstraintAtom)

    zvpSimpleContactConstraintAtom() : zvpConstraintAtom(TYPE_CONTACT) {}

    /// The points after the head.
    zvContactPoint* getContactPoints() { return reinterpret_cast<zvContactPoint*>(this + 1); }
    const zvContactPoint* getContactPoints() const { return reinterpret_cast<const zvContactPoint*>(this + 1); }

    /// The first properties record, behind every reserved point slot.
    zvpContactPointProperties* getContactPointPropertiesStream()
    {
        return reinterpret_cast<zvpContactPointProperties*>(getContactPoints() + m_numReservedContactPoints);
    }
    zvpContactPointProperties* getContactPointProperties(int i)
    {
        return reinterpret_cast<zvpContactPointProperties*>(reinterpret_cast<char*>(getContactPointPropertiesStream()) +
                                                            i * m_contactPointPropertiesStriding);
    }

    /// The active points that fit the reserved slots.
    int getNumActiveContactPoints() const
    {
        return m_numContactPoints <= m_numReservedContactPoints ? m_numContactPoints : m_numReservedContactPoints;
    }

    /// Size of the block as computed at allocation.
    zvUint16 m_sizeOfAllAtoms;
    zvUint16 m_numContactPoints;
    zvUint16 m_numReservedContactPoints;
    zvUint8 m_numUserDatasForBodyA;
    zvUint8 m_numUserDatasForBodyB;
    /// 20 + 4 x (user datas of A and B).
    zvUint8 m_contactPointPropertiesStriding;
    zvUint8 m_padding0;
    zvUint16 m_maxNumContactPoints;
    zvUint16 m_padding1;
    zvpSimpleContactConstraintDataInfo m_info;
};
static_assert(sizeof(zvpSimpleContactConstraintAtom) == 48);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpSimpleContactConstraintAtom, m_numContactPoints) == 4 &&
              offsetof(zvpSimpleContactConstraintAtom, m_numReservedContactPoints) == 6 &&
              offsetof(zvpSimpleContactConstraintAtom, m_contactPointPropertiesStriding) == 10 &&
              offsetof(zvpSimpleContactConstraintAtom, m_maxNumContactPoints) == 12 &&
              offsetof(zvpSimpleContactConstraintAtom, m_info) == 16);
#pragma GCC diagnostic pop
