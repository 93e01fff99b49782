#pragma once

// The driving game's controller: the engine's callbacks start it (input map,
// fixed 60 Hz step, the vehicle, a snapshot of every movable body), step it
// once per frame from the keys, and stop it.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

#include <Orvex/Base/VCallback.h>

class VInputMap;
class zvpRigidBody;

class DunerigGame : public IOrvCallbackHandler_cl
{
public:
    /// One movable body's state at the start; the record holds a reference on the body.
    struct BodySnapshot
    {
        zvpRigidBody* m_body;
        zvTransformf m_transform;
        zvVector4f m_linearVelocity;
        zvVector4f m_angularVelocity;
    };

    enum Trigger
    {
        TRIGGER_MODULE_SWITCH = 1,
        TRIGGER_STEER_LEFT,
        TRIGGER_STEER_RIGHT,
        TRIGGER_ACCELERATE,
        TRIGGER_BRAKE,
        TRIGGER_HANDBRAKE,
        TRIGGER_REORIENT,
        TRIGGER_RESET
    };

    ~DunerigGame() override;
    void OnHandleCallback(OrvCallbackDataObject_cl* data) override;
    int GetCallbackSortingKey(VCallback*) override { return 0; }

    void registerCallbacks();
    /// Stops the game first.
    void unregisterCallbacks();
    /// Starting needs the entity "Cruiser"; a repeated start or stop does nothing.
    void setRunning(bool on);
    void update();
    void snapshotBodies();
    /// Skips bodies that are in no world any more.
    void resetBodies();
    void clearSnapshot();

    VInputMap* m_inputMap = nullptr;
    bool m_running = false;
    zvArray<BodySnapshot> m_bodySnapshots;
};
