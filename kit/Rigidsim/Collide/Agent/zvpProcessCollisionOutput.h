#pragma once

// What one agent entry writes during a narrow-phase step: up to 256 contact
// points with the ids their contact manager gave them, and the earliest time
// of impact found.

#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpContactPointProperties.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>

struct zvpAgentEntry;

struct alignas(16) zvpProcessCdPoint
{
    zvContactPoint m_contact;
    /// The contact manager's id, ZV_INVALID_CONTACT_POINT for none.
    zvUint16 m_contactPointId;
};
static_assert(sizeof(zvpProcessCdPoint) == 48);

struct alignas(16) zvpProcessCollisionData
{
    static constexpr int MAX_CONTACT_POINTS = 256;

    /// The earliest time of impact of the call.
    struct alignas(16) ToiInfo
    {
        /// 3.40282e38 while there is none.
        zvReal m_time = 3.40282e38f;
        zvReal m_separatingVelocity = 0.0f;
        /// Position and separating normal (w the distance) of the impact.
        zvContactPoint m_contactPoint;
        zvpToiContactPointProperties m_properties;
        /// The features of the impact.
        zvGskCache16 m_gskCache;

        ZV_FORCE_INLINE const zvVector4f& getSeparatingNormal() const { return m_contactPoint.m_separatingNormal; }
        /// The record as seen with the two bodies exchanged.
        void flip();
    };

    explicit zvpProcessCollisionData(zvpConstraintOwner* owner = ZV_NULL)
        : m_firstFreeContactPoint(m_contactPoints), m_constraintOwner(owner)
    {
    }

    ZV_FORCE_INLINE int getNumContactPoints() const { return int(m_firstFreeContactPoint - m_contactPoints); }
    ZV_FORCE_INLINE bool isEmpty() const { return m_firstFreeContactPoint == m_contactPoints; }
    ZV_FORCE_INLINE const zvpProcessCdPoint* getEnd() const { return m_contactPoints + MAX_CONTACT_POINTS; }
    /// Points that may still be written from m_firstFreeContactPoint on.
    ZV_FORCE_INLINE int getNumFreeContactPoints() const { return int(getEnd() - m_firstFreeContactPoint); }

    zvpProcessCdPoint* m_firstFreeContactPoint;
    zvpConstraintOwner* m_constraintOwner;
    zvpProcessCdPoint m_contactPoints[MAX_CONTACT_POINTS];
    ToiInfo m_toi;
};

struct alignas(16) zvpProcessCollisionOutput : public zvpProcessCollisionData
{
    struct ContactRef
    {
        zvpProcessCdPoint* m_contactPoint;
        zvpAgentEntry* m_agentEntry;
        void* m_agentData;
    };
    /// Potential contacts, kept by callers that commit them later.
    struct PotentialInfo
    {
        ContactRef* m_firstFreePotentialContact;
        zvpProcessCdPoint** m_firstFreeRepresentativeContact;
        zvpProcessCdPoint* m_representativeContacts[MAX_CONTACT_POINTS];
        ContactRef m_potentialContacts[MAX_CONTACT_POINTS];

        PotentialInfo()
            : m_firstFreePotentialContact(m_potentialContacts),
              m_firstFreeRepresentativeContact(m_representativeContacts)
        {
        }
    };

    explicit zvpProcessCollisionOutput(zvpConstraintOwner* owner = ZV_NULL)
        : zvpProcessCollisionData(owner), m_potentialContacts(ZV_NULL)
    {
    }

    /// Empties the point buffer and the time of impact before the next entry.
    ZV_FORCE_INLINE void reset()
    {
        m_firstFreeContactPoint = m_contactPoints;
        m_toi.m_time = 3.40282e38f;
    }

    /// Commits the n points written from m_firstFreeContactPoint on. Points beyond the buffer are
    /// refused (the pointer stays, one report) so a full output never writes past its end; an agent
    /// checks getNumFreeContactPoints before it writes.
    ZV_FORCE_INLINE bool reserveContactPoint(int n)
    {
        if (ZV_UNLIKELY(n > getNumFreeContactPoints()))
        {
            reportOverflow();
            return false;
        }
        m_firstFreeContactPoint += n;
        return true;
    }
    /// Gives the last n committed points back.
    ZV_FORCE_INLINE void abortContactPoints(int n)
    {
        if (ZV_UNLIKELY(n > getNumContactPoints()))
        {
            reportUnderflow();
            n = getNumContactPoints();
        }
        m_firstFreeContactPoint -= n;
    }
    static void reportOverflow();
    static void reportUnderflow();

    PotentialInfo* m_potentialContacts;
};
