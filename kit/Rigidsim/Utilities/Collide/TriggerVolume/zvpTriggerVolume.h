#pragma once

// Turns one rigid body, the trigger body, into a sensor: bodies touching it
// are reported as entering and leaving, and the trigger body pushes nothing
// (its contact constraints and points are disabled). During the step the
// volume only queues what the collision callbacks tell it; at the end of the
// step it sorts the queue and runs a small state machine per body. Derive
// and override triggerEventCallback to receive the reports.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldPostSimulationListener.h>

class zvpRigidBody;
class zvpShape;

class zvpTriggerVolume : public zvReferencedObject,
                         public zvpContactListener,
                         public zvpWorldPostSimulationListener,
                         public zvpEntityListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTriggerVolume)

    enum Operation : zvInt32
    {
        ADDED_OP = 0,
        REMOVED_OP = 1,
        CONTACT_OP = 2,
        TOI_OP = 3
    };

    enum EventType
    {
        ENTERED_EVENT = 1,
        LEFT_EVENT = 2,
        ENTERED_AND_LEFT_EVENT = 3,
        TRIGGER_BODY_LEFT_EVENT = 6
    };

    struct EventInfo
    {
        /// The body's uid above, the queueing order below: one body's events sort together, in order.
        zvUint64 m_sortValue;
        zvpRigidBody* m_body;
        zvInt32 m_operation;
    };

    /// Marks the trigger body; holds the volume's address.
    static constexpr zvUint32 TRIGGER_VOLUME_PROPERTY = 0x1310;
    /// The trigger body's debug-display colour.
    static constexpr zvUint32 DISPLAY_COLOR_PROPERTY = 0x1130;

    /// Attaches to the body (and to its world when it is in one). The attachment holds a reference of its own
    /// on the volume until the body is deleted.
    explicit zvpTriggerVolume(zvpRigidBody* triggerBody);
    /// Finishing a loaded volume: the tables only.
    explicit zvpTriggerVolume(zvFinishFlag) {}
    ~zvpTriggerVolume() override;

    /// The report; empty by default.
    virtual void triggerEventCallback(zvpRigidBody*, EventType) {}

    /// Rebuilds the overlap set from the trigger body's contacts and reports the differences; queued events
    /// are dropped. Only while the trigger body is in a world.
    void updateOverlaps();

    void contactPointCallback(const zvpContactPointEvent& event) override;
    void collisionAddedCallback(const zvpCollisionEvent& event) override;
    void collisionRemovedCallback(const zvpCollisionEvent& event) override;

    void postSimulationCallback(zvpWorld* world) override;

    void entityAddedCallback(zvpEntity* entity) override;
    void entityRemovedCallback(zvpEntity* entity) override;
    void entityShapeSetCallback(zvpEntity* entity) override;
    void entityDeletedCallback(zvpEntity* entity) override;

    /// True for a box or a container with a box somewhere inside.
    static bool shapeContainsBox(const zvpShape* shape);

    /// Inside the volume, ascending by uid; one reference each.
    zvArray<zvpRigidBody*> m_overlappingBodies;
    /// One reference per event.
    zvArray<EventInfo> m_eventQueue;
    /// Not referenced; null once deleted.
    zvpRigidBody* m_triggerBody;
    zvUint32 m_sequenceNumber;
    /// Not stored.
    zvBool m_isProcessingBodyOverlaps;
    /// The next overlap set while it is built; not stored.
    zvArray<zvpRigidBody*> m_newOverlappingBodies;
    /// Guards the queue and the sequence number: contact callbacks may come from several collide threads.
    zvUint32 m_queueLock;

protected:
    void queueEvent(zvpRigidBody* body, Operation operation);
    void releaseEventQueue();
    void reportTriggerBodyLeft();
    void triggerBodyEnteredWorld(zvpWorld* world);
    void triggerBodyLeftWorld();

private:
    /// The other body of an event whose source is the trigger body; null (reported) otherwise.
    zvpRigidBody* otherBody(const zvpCollisionEvent& event) const;
    void removeImmediately(zvpRigidBody* body);
    void reserveNewOverlaps();
    void finishProcessing();
    void listenTo(zvpRigidBody* body);
    void stopListeningTo(zvpRigidBody* body);
    /// Index in the sorted list, -1 when absent.
    static int findByUid(const zvArray<zvpRigidBody*>& list, const zvpRigidBody* body);
    void releaseEventAt(int index, bool keepOrder);
};
