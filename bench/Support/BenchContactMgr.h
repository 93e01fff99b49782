/*
 * Accepts contacts without storing them, so a narrow-phase run needs no real contact bookkeeping
 * behind it. The only state is the id counter; removal and processing leave it alone.
 */
#pragma once

// A contact manager for narrow-phase benchmarks: takes every point, hands out
// ids in turn and refuses times of impact.

#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>

namespace zvBench
{
    class AcceptingContactMgr : public zvpContactMgr
    {
    public:
        AcceptingContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) { setNotOwned(); }
        zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                                 zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
        {
            // Ids start at 0 and wrap back to 0 after 65535, and a removed id is not handed out
            // early.
            return m_next++;
        }
        // Reports success for any count, as there is no storage to run out of.
        void reserveContactPoints(zvResult& r, int) override { r = ZV_SUCCESS; }
        void removeContactPoint(zvUint16, zvpConstraintOwner*) override {}
        void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                            zvpProcessCollisionData&) override
        {
        }
        int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&,
                   zvReal, zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
        {
            return 1;
        }
        void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override {}

        zvUint16 m_next = 0;
    };
} // namespace zvBench
