/*
 * Runs a driving session on engine callbacks. A loaded scene starts the session through
 * setRunning(), world teardown or deregistration ends it, and each finished scene update in
 * between turns trigger states into steering, throttle and brake for the vehicle. The vehicle and
 * the timer belong to DunerigStatics; the input map and the body records belong to the game
 * object. Bodies are recorded once per start and written back by the reset trigger, with the
 * simulation idle and the physics module marked for reading or writing around each access.
 */
#include "DunerigGame.h"

#include "DunerigPlugin.h"
#include "Vehicle.h"

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Orvex/Engine/Orvex.h>
#include <Orvex/Input/VInput.h>
#include <Orvex/vZentov/vZentovPhysics.h>

namespace
{
    // Both registration loops walk this one table, so an entry added here is also deregistered.
    VCallback* const s_callbacks[] = {&Orvex::Callbacks.OnEngineInit, &Orvex::Callbacks.OnAfterSceneLoaded,
                                      &Orvex::Callbacks.OnWorldDeInit, &Orvex::Callbacks.OnUpdateSceneFinished,
                                      &vZentovVisualDebugger::OnCreatingContexts};

    struct KeyBinding
    {
        int trigger;
        int key;
        bool once; ///< non-zero in a press's first frame only
    };
    // Driving controls report for as long as the key is held. The module switch and the reset fire
    // once per press, because a held key would otherwise toggle the physics mode again on each
    // frame.
    const KeyBinding s_keys[] = {
        {DunerigGame::TRIGGER_MODULE_SWITCH, 209, true}, {DunerigGame::TRIGGER_STEER_LEFT, 159, false},
        {DunerigGame::TRIGGER_STEER_RIGHT, 160, false},  {DunerigGame::TRIGGER_ACCELERATE, 157, false},
        {DunerigGame::TRIGGER_BRAKE, 158, false},        {DunerigGame::TRIGGER_HANDBRAKE, 142, false},
        {DunerigGame::TRIGGER_REORIENT, 161, false},     {DunerigGame::TRIGGER_RESET, 211, true}};

    vZentovPhysicsModule& physics()
    {
        return *vZentovPhysicsModule::GetInstance();
    }

} // namespace

DunerigGame::~DunerigGame()
{
    // After a normal stop the array is already empty; this releases bodies only if the game is
    // destroyed while running.
    clearSnapshot();
}

void DunerigGame::registerCallbacks()
{
    m_running = false;
    for (VCallback* callback : s_callbacks)
    {
        callback->RegisterCallback(this);
    }
}

void DunerigGame::unregisterCallbacks()
{
    // Once deregistered, the handler can no longer receive OnWorldDeInit, so a running session has
    // to end here.
    setRunning(false);
    for (VCallback* callback : s_callbacks)
    {
        callback->DeregisterCallback(this);
    }
}

void DunerigGame::OnHandleCallback(OrvCallbackDataObject_cl* data)
{
    // Null data gives a null sender, which matches none of the branches.
    VCallback* sender = data ? data->m_pSender : nullptr;
    if (sender == &Orvex::Callbacks.OnAfterSceneLoaded)
    {
        setRunning(true);
    }
    else if (sender == &Orvex::Callbacks.OnWorldDeInit)
    {
        setRunning(false);
    }
    else if (sender == &Orvex::Callbacks.OnUpdateSceneFinished && m_running)
    {
        update();
    }
}

void DunerigGame::setRunning(bool on)
{
    // A start without the entity leaves m_running false, so the next scene load can try again.
    if (on == m_running || (on && !Orvex::Game.SearchEntity("Cruiser")))
    {
        return;
    }
    m_running = on;
    VSmartPtr<VFixStepTimer>& timer = DunerigStatics::timer();
    if (!on)
    {
        delete m_inputMap;
        m_inputMap = nullptr;
        // The engine lets go of the fixed-step timer before the shared pointer to it is cleared.
        // The next line relies on GetTimer() still returning a timer after this call.
        Orvex::SetTimer(nullptr);
        Orvex::GetTimer()->Start();
        timer = nullptr;
        DunerigStatics::vehicle().deInit();
        clearSnapshot();
        return;
    }
    // Lives from start to stop. update() uses it without a null check, which is valid only while
    // m_running is true.
    m_inputMap = new VInputMap(16, 16);
    VKeyboard& keyboard = VInputManagerPC::GetKeyboard();
    for (const KeyBinding& k : s_keys)
    {
        m_inputMap->MapTrigger(k.trigger, keyboard, k.key,
                               k.once ? VInputOptions(1, -1) : VInputMap::DEFAULT_INPUT_OPTIONS);
    }
    // The scene update controller and the timer are both given 60; change the two together.
    Orvex::GetApplication()->SetSceneUpdateController(new VFixStepSceneUpdateController(60, 2, true));
    timer = new VFixStepTimer(60, true);
    timer->Start();
    Orvex::SetTimer(timer);
    DunerigStatics::vehicle().init();
    // Must follow the vehicle's init(), which gives the chassis a box-inertia motion. Taken
    // earlier, the snapshot would skip a chassis that was still fixed or keyframed.
    snapshotBodies();
}

void DunerigGame::update()
{
    if (!m_running)
    {
        return;
    }
    auto pressed = [this](int trigger) { return m_inputMap->GetTrigger(trigger) != 0.0f; };
    Vehicle& vehicle = DunerigStatics::vehicle();
    if (pressed(TRIGGER_RESET))
    {
        resetBodies();
    }
    if (pressed(TRIGGER_MODULE_SWITCH))
    {
        physics().SetUseAsynchronousPhysics(!physics().GetUseAsynchronousPhysics());
    }
    float steer = 0.0f, accel = 0.0f;
    bool handbrake = false, reverse = false;
    if (pressed(TRIGGER_STEER_LEFT))
    {
        steer = -3.0f;
    }
    if (pressed(TRIGGER_STEER_RIGHT))
    {
        // Left assigns and right adds, so both keys together cancel to 0. The value is a rate that
        // Vehicle::setInput() multiplies by the frame time: 3.0 goes from centre to full lock in a
        // third of a second.
        steer += 3.0f;
    }
    if (pressed(TRIGGER_ACCELERATE))
    {
        accel = -0.3f;
    }
    else if (pressed(TRIGGER_BRAKE))
    {
        // Accelerating wins over braking when both keys are held. Braking at 20 mph applies the
        // handbrake; at 3 mph it selects reverse with an input of 0.6, opposite in sign to the
        // forward -0.3.
        if (vehicle.getSpeedMph() > 5.0f)
        {
            handbrake = true;
        }
        else
        {
            accel = 0.6f;
            reverse = true;
        }
    }
    // The code below writes to the vehicle and its world, which must not be in the middle of a
    // step.
    physics().WaitForSimulationToComplete();
    if (pressed(TRIGGER_REORIENT))
    {
        physics().MarkForWrite();
        vehicle.setReorientEnabled(pressed(TRIGGER_REORIENT));
        physics().UnmarkForWrite();
    }
    if (pressed(TRIGGER_HANDBRAKE))
    {
        // Overrides the throttle chosen above but leaves the reverse flag as it was.
        accel = 0.0f;
        handbrake = true;
    }
    vehicle.setInput(steer, accel, handbrake, reverse, false);
    vehicle.update();
    vehicle.traceFrame();
}

void DunerigGame::snapshotBodies()
{
    physics().WaitForSimulationToComplete();
    physics().MarkForRead();
    clearSnapshot();
    if (const zvpWorld* world = physics().GetPhysicsWorld())
    {
        zvpPhysicsSystem* system = world->getWorldAsOneSystem();
        const zvArray<zvpRigidBody*>& bodies = system->getRigidBodies();
        m_bodySnapshots.reserve(bodies.getSize());
        for (zvpRigidBody* body : bodies)
        {
            const int motion = body->getMotionType();
            // The simulation does not move these bodies by forces or contacts, so there is nothing
            // to put back.
            if (motion == zvpMotion::MOTION_FIXED || motion == zvpMotion::MOTION_KEYFRAMED)
            {
                continue;
            }
            // The snapshot holds its own reference: a body removed before the reset stays valid.
            body->addReference();
            m_bodySnapshots.pushBack(
                {body, body->getTransform(), body->getLinearVelocity(), body->getAngularVelocity()});
        }
        // The bodies array belongs to this system, so the reference is given up only after the
        // loop.
        system->removeReference();
    }
    physics().UnmarkForRead();
}

void DunerigGame::resetBodies()
{
    physics().WaitForSimulationToComplete();
    physics().MarkForWrite();
    for (const BodySnapshot& s : m_bodySnapshots)
    {
        if (!s.m_body->getWorld())
        {
            continue;
        }
        s.m_body->setTransform(s.m_transform);
        s.m_body->setLinearVelocity(s.m_linearVelocity);
        s.m_body->setAngularVelocity(s.m_angularVelocity);
        // A body that had come to rest may be asleep; waking it lets it move on from the restored
        // state.
        s.m_body->activate();
    }
    physics().UnmarkForWrite();
}

// Gives back the one reference per record that snapshotBodies() took. The array is emptied as
// well, so a second call releases nothing twice.
void DunerigGame::clearSnapshot()
{
    for (const BodySnapshot& s : m_bodySnapshots)
    {
        s.m_body->removeReference();
    }
    m_bodySnapshots.clearAndDeallocate();
}
