#pragma once

// What a pair gets when one of its bodies asks for no collision response:
// the agents run, every contact event is dropped.

#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>

class zvpCollisionDispatcher;

class zvpNullContactMgr : public zvpContactMgr
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpNullContactMgr)

    zvpNullContactMgr() : zvpContactMgr(TYPE_NULL_CONTACT_MGR) {}

    zvUint16 addContactPoint(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&,
                             zvpProcessCollisionOutput&, const zvpGskCache*, zvContactPoint&) override
    {
        return 0;
    }
    void reserveContactPoints(zvResult& resultOut, int) override { resultOut = ZV_SUCCESS; }
    void removeContactPoint(zvUint16, zvpConstraintOwner*) override {}
    void processContact(const zvpCollidable&, const zvpCollidable&, const zvpProcessCollisionInput&,
                        zvpProcessCollisionData&) override
    {
    }
    int addToi(const zvpCdBody&, const zvpCdBody&, const zvpProcessCollisionInput&, zvpProcessCollisionOutput&, zvReal,
               zvContactPoint&, const zvpGskCache&, zvReal&, zvpContactPointProperties&) override
    {
        return 0;
    }
    void removeToi(zvpConstraintOwner*, zvpContactPointProperties&) override {}
};

/// Hands out its one embedded null manager for every pair, adding no reference.
class zvpNullContactMgrFactory : public zvpContactMgrFactory
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpNullContactMgrFactory)

    zvpContactMgr* createContactMgr(const zvpCollidable&, const zvpCollidable&, const zvpCollisionInput&) override
    {
        return &m_contactMgr;
    }

    zvpNullContactMgr m_contactMgr;
};

/// The world's contact-manager factories by response type, each registered
/// against every response type in this order, so that a pair of two types
/// gets the factory of the later one: simpleConstraintFactory for 1 (simple
/// contact), reportFactory for 2 (reporting), a new null factory for 3 (none).
/// Takes over the caller's reference on both factories; the dispatcher keeps them.
void zvpRegisterWorldContactMgrFactories(zvpCollisionDispatcher& dispatcher,
                                         zvpContactMgrFactory* simpleConstraintFactory,
                                         zvpContactMgrFactory* reportFactory);
