#pragma once

// Output of one narrow-phase step: the pair's contact points, in a caller array.

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpContactPointProperties.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

#define ZV_INVALID_CONTACT_POINT 0xFFFF

struct zvpProcessCdPoint
{
    zvContactPoint m_contact;
    /// The contact manager's id, ZV_INVALID_CONTACT_POINT for none.
    zvUint16 m_contactPointId;
};

struct zvpProcessCollisionOutput
{
    struct ContactRef
    {
        zvpProcessCdPoint* m_contactPoint;
        void* m_agentEntry;
        void* m_agentData;
    };
    struct PotentialInfo
    {
        ContactRef* m_firstFreePotentialContact;
        zvpProcessCdPoint** m_firstFreeRepresentativeContact;
    };

    /// The pair's time-of-impact event of this step.
    struct ContactPointToi
    {
        /// 3.40282e38 while there is none.
        zvReal m_time = 3.40282e38f;
        zvReal m_separatingVelocity = 0.0f;
        zvContactPoint m_contactPoint;
        zvpContactPointProperties m_properties;
        zvGskCache16 m_gskCache;
    };

    zvpProcessCdPoint* m_firstFreeContactPoint;
    /// One past the last point of the array.
    zvpProcessCdPoint* m_contactPointsEnd;
    void* m_constraintOwner;
    PotentialInfo* m_potentialContacts;
    ContactPointToi m_toi;

    /// n may be -1 to give the last point back.
    ZV_FORCE_INLINE void reserveContactPoint(int n)
    {
        m_firstFreeContactPoint += n;
        ZV_ASSERT(0xF0100101, m_firstFreeContactPoint < m_contactPointsEnd, "ContactPoint Overflow in zvpProcessCollisionOutput");
    }
};
