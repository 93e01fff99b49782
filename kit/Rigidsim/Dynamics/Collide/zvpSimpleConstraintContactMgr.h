#pragma once

// The contact manager of a pair that collides with a physical response: the
// agents' points become points of an embedded contact constraint, which
// joins the pair's island with the first point and leaves it with the last.
// Each point gets its material and shape keys, and the contact listeners
// hear about it.

#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

class zvpSimpleConstraintContactMgr : public zvpDynamicsContactMgr
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimpleConstraintContactMgr)

    /// The shape keys a time-of-impact record keeps.
    static constexpr int MAX_TOI_USER_DATAS = zvpToiContactPointProperties::MAX_USER_DATAS;

    zvpSimpleConstraintContactMgr(zvpWorld* world, zvpEntity* entityA, zvpEntity* entityB);
    /// Takes a constraint that still holds points out of its island.
    ~zvpSimpleConstraintContactMgr() override;

    zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                             zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                             zvContactPoint& point) override;
    /// A negative count gives reserved points back.
    void reserveContactPoints(zvResult& resultOut, int numPoints) override;
    void removeContactPoint(zvUint16 id, zvpConstraintOwner* constraintOwner) override;
    void processContact(const zvpCollidable& a, const zvpCollidable& b, const zvpProcessCollisionInput& input,
                        zvpProcessCollisionData& collisionData) override;
    int addToi(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
               zvpProcessCollisionOutput& output, zvReal toi, zvContactPoint& contactPoint, const zvpGskCache& cache,
               zvReal& projectedVelocity, zvpContactPointProperties& properties) override;
    void removeToi(zvpConstraintOwner* constraintOwner, zvpContactPointProperties& properties) override;
    /// Deletes the manager.
    void cleanup() override;
    /// Without contact points its constraint is in no island, and without listeners nobody hears of its
    /// deletion: the destructor only frees.
    bool cleansUpOnAnyThread() const override;
    void fetchForProcess() const override;

    zvpContactPointProperties* getContactPointProperties(zvUint16 id) override;
    /// Reports and answers null for a free id.
    zvContactPoint* getContactPoint(zvUint16 id) override;
    void getAllContactPointIds(zvArray<zvUint16>& idsOut) const override;
    Type getType() const override { return TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR; }
    void toiCollisionResponseBegin(const zvContactPoint& cp, zvpSimpleConstraintInfoInitInput& inA,
                                   zvpBodyVelocity& velA, zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB,
                                   ResponseState& state) override;
    void toiCollisionResponseEnd(const zvContactPoint& cp, zvReal impulse, zvpSimpleConstraintInfoInitInput& inA,
                                 zvpBodyVelocity& velA, zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB,
                                 const ResponseState& state) override;
    zvpConstraintInstance* getConstraintInstance() override { return &m_constraint; }
    /// Offers the earliest impact to the contact listeners (world, then A, then B); false when the constraint
    /// or the point is disabled.
    zvBool fireCallbacksForEarliestToi(zvpToiEvent& event, zvReal& rotateNormal) override;
    /// The collision response at the impact, unless the point is disabled or neither body can move.
    void confirmToi(zvpToiEvent& event, zvReal rotateNormal, zvArray<zvpEntity*>& activateEntities) override;
    virtual zvpConstraintInstance* getContactConstraint() { return &m_constraint; }

    /// The first modifier of the constraint is an ignore modifier.
    zvBool isConstraintDisabled() const;
    void setRollingFrictionMultiplier(zvReal multiplier);

    /// The material of a point (friction, restitution, no impulse limit) and the shape keys of both chains;
    /// returns the entity that owns cd body A.
    zvpEntity* initContactPointProperties(const zvpCdBody* cdBodyA, const zvpCdBody* cdBodyB, int maxNumUserDatas,
                                          zvpContactPointProperties& properties) const;

    /// The manager whose embedded contact data this is.
    static zvpSimpleConstraintContactMgr* fromContactData(zvpSimpleContactConstraintData* data);

    /// Creates simple constraint managers for the dispatcher.
    class Factory : public zvpContactMgrFactory
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimpleConstraintContactMgr::Factory)

        explicit Factory(zvpWorld* world) : m_world(world) {}
        zvpContactMgr* createContactMgr(const zvpCollidable& a, const zvpCollidable& b,
                                        const zvpCollisionInput& input) override;
        /// A new manager reads only its bodies and the world's dispatcher.
        bool createsOnAnyThread() const override { return true; }

        /// Not referenced.
        zvpWorld* m_world;
    };

public:
    zvUint16 m_reservedContactPoints;
    zvUint16 m_processCallbackCountdown;
    zvpSimpleContactConstraintData m_contactConstraintData;
    zvpConstraintInstance m_constraint;

private:
    /// Removes id from the atom; the constraint leaves the owner with the last point.
    void freePoint(zvUint16 id, zvpConstraintOwner* owner);
    /// Whether the owner is the island of one of the pair's bodies, which adds constraints at once.
    bool isIslandOf(const zvpConstraintOwner* owner) const;
    /// Whether the owner, a job's deferred one, will add this pair's constraint when its entry is done.
    bool isAddPending(const zvpConstraintOwner* owner) const;
};

/// Bare record (no members) in neither static list: only code that names it reaches it.
extern const zvClass zvpSimpleConstraintContactMgrClass;
