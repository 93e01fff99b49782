#pragma once

// The contact manager of one pair of collidables: agents hand it the points
// they find and get back the ids they keep; the continuous simulation hands
// it time-of-impact events. The managers themselves live with the dynamics.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvpCdBody;
class zvpCollidable;
class zvContactPoint;
class zvpConstraintOwner;
struct zvpCollisionInput;
struct zvpProcessCollisionInput;
struct zvpProcessCollisionData;
struct zvpProcessCollisionOutput;
struct zvpGskCache;
struct zvpContactPointProperties;

#define ZV_INVALID_CONTACT_POINT 0xFFFF

class zvpContactMgr : public zvReferencedObject
{
public:
    enum Type
    {
        TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR = 0,
        TYPE_REPORT_CONTACT_MGR = 1,
        TYPE_MAP_POINTS_TO_SUB_SHAPE_CONTACT_MGR = 2,
        TYPE_NULL_CONTACT_MGR = 3
    };

    explicit zvpContactMgr(int type) : m_type(type) {}

    /// The new point's id, ZV_INVALID_CONTACT_POINT when the manager refuses it.
    virtual zvUint16 addContactPoint(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                                     zvpProcessCollisionOutput& output, const zvpGskCache* cache,
                                     zvContactPoint& point) = 0;
    /// ZV_SUCCESS when numPoints more points can be taken.
    virtual void reserveContactPoints(zvResult& resultOut, int numPoints) = 0;
    virtual void removeContactPoint(zvUint16 id, zvpConstraintOwner* constraintOwner) = 0;
    /// Once per processed agent entry with every current point of the pair.
    virtual void processContact(const zvpCollidable& a, const zvpCollidable& b, const zvpProcessCollisionInput& input,
                                zvpProcessCollisionData& collisionData) = 0;
    /// 0 when the time-of-impact event is accepted, 1 when rejected. projectedVelocity may be changed.
    virtual int addToi(const zvpCdBody& a, const zvpCdBody& b, const zvpProcessCollisionInput& input,
                       zvpProcessCollisionOutput& output, zvReal toi, zvContactPoint& contactPoint,
                       const zvpGskCache& cache, zvReal& projectedVelocity, zvpContactPointProperties& properties) = 0;
    virtual void removeToi(zvpConstraintOwner* constraintOwner, zvpContactPointProperties& properties) = 0;
    /// The agent is done with the manager.
    virtual void cleanup() {}
    /// Whether cleanup() would now only give back storage, so that it may run later on any of the step's
    /// threads, in any order: the multithreaded step frees a big island's lost managers beside the narrow
    /// phase. It reads only. A subclass that overrides cleanup() answers for it.
    virtual bool cleansUpOnAnyThread() const { return false; }
    /// Starts fetching the storage processContact reads and writes first. A walk over many pairs calls it
    /// some pairs ahead: that storage lies apart from the manager, a miss of its own otherwise.
    virtual void fetchForProcess() const {}

    zvInt32 m_type;
};

/// Creates the contact manager of a new pair; the dispatcher holds one per pair of response types.
class zvpContactMgrFactory : public zvReferencedObject
{
public:
    /// A new manager with one reference, owned by the caller.
    virtual zvpContactMgr* createContactMgr(const zvpCollidable& a, const zvpCollidable& b,
                                            const zvpCollisionInput& input) = 0;
    /// Whether createContactMgr may run on several threads at once (each with its memory router), apart
    /// from the pair's island, in whatever order: the multithreaded step then makes the managers of a big
    /// island's new pairs on its threads.
    virtual bool createsOnAnyThread() const { return false; }
};
