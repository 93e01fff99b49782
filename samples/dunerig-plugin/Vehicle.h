#pragma once

// Ties the physics vehicle to the scene: finds the car's entities, builds the
// vehicle on the chassis body of "Cruiser", writes the driver's input into it
// each frame and makes wheels, effects, speedometer, engine sound, camera and
// shadow light follow it.

#include <Common/Base/Types/zvBaseTypes.h>

#include <Orvex/Base/VBase.h>

class OrvBaseEntity_cl;
class OrvObject3D_cl;
class OrvParticleEffect_cl;
class OrvScreenMask_cl;
class VFmodSoundObject;
class zvpReorientAction;
class zvpVehicleInstance;
class zvpWorld;

class Vehicle
{
public:
    Vehicle();
    ~Vehicle();
    Vehicle(const Vehicle&) = delete;
    Vehicle& operator=(const Vehicle&) = delete;

    /// Finds the scene objects, creates the effects, the physics vehicle, the
    /// speedometer and the engine sound; what is missing is reported and skipped.
    void init();
    /// One frame of presentation.
    void update();
    /// Destroys the physics vehicle, unloads the speedometer, stops the sound.
    void deInit();
    /// steeringRate in units per second (immediate: the position itself);
    /// pedal negative accelerates, positive brakes. Nothing without a vehicle.
    void setInput(float steeringRate, float pedal, bool handbrake, bool reverse, bool immediate);
    /// Adds the reorient action to the world or takes it out.
    void setReorientEnabled(bool on);
    /// 0 without a vehicle.
    float getSpeedMph() const;
    /// The frame's fields of the headless run's trace.
    void traceFrame() const;

    zvpWorld* m_world = nullptr;
    zvpVehicleInstance* m_vehicle = nullptr;
    zvpReorientAction* m_reorientAction = nullptr;
    OrvBaseEntity_cl* m_chassis = nullptr;
    OrvBaseEntity_cl* m_wheel[4] = {};
    OrvBaseEntity_cl* m_camera = nullptr;
    OrvParticleEffect_cl* m_dustTrail[4] = {};
    OrvParticleEffect_cl* m_tyreMark[4] = {};
    VSmartPtr<OrvScreenMask_cl> m_speedMask;
    VSmartPtr<OrvScreenMask_cl> m_speedArrowMask;
    VFmodSoundObject* m_engineSound = nullptr;
    float m_enginePitch = 0.0f;
    OrvObject3D_cl* m_shadowLight = nullptr;
    /// Light position relative to the chassis; not a number until init.
    zvvVec3 m_shadowOffset;

private:
    void initEffects();
    void initPhysicsVehicle();
    void initSpeedometer();
    void updateWheels(float dt);
};
