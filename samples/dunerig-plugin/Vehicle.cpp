/*
 * Ties a simulated vehicle to the car in the scene. init() finds the entities, creates the
 * effects, speedometer and sound, and builds the physics vehicle on the chassis body. Each frame
 * setInput() passes the driver's controls to that vehicle, and update() carries its results to the
 * wheels, camera, shadow light, particles, engine pitch and speed needle. deInit() releases the
 * physics vehicle, masks and sound so that init() can run again. Changes to the physics world are
 * made under its write mark.
 */
#include "Vehicle.h"

#include "VehicleSetup.h"

#include <Rigidsim/Collide/Filter/Group/zvpGroupFilter.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>
#include <Rigidsim/Vehicle/DriverInput/Default/zvpVehicleDefaultAnalogDriverInput.h>
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Effects/OrvScreenMask.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/vFmod/vFmodEnginePlugin.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
    constexpr float NOT_SET = std::numeric_limits<float>::quiet_NaN();

    float clamp(float x, float lo, float hi)
    {
        return x < lo ? lo : (x > hi ? hi : x);
    }

    // Read from whichever timer the engine currently uses, which is the fixed-step one while the
    // game runs.
    float frameTime()
    {
        return Orvex::GetTimer()->GetTimeDifference();
    }

    /// The vehicle kit's own normalisation: the approximate inverse square root with one Newton step.
    void normalizeApproximately(zvQuaternionf& q)
    {
        q.normalize();
    }
} // namespace

// The offset stays NaN until init() finds the shadow light; update() reads it only when that light
// exists.
Vehicle::Vehicle() : m_shadowOffset(NOT_SET, NOT_SET, NOT_SET) {}

Vehicle::~Vehicle()
{
    m_speedArrowMask = nullptr;
    m_speedMask = nullptr;
}

// A missing entity is reported but does not end the setup, so the pointers found here can be null
// and are tested before later use.
void Vehicle::init()
{
    m_chassis = Orvex::Game.SearchEntity("Cruiser");
    if (!m_chassis)
    {
        VAssert("Vehicle", 111, "m_chassis");
    }
    m_camera = Orvex::Game.SearchEntity("Camera");
    if (!m_camera)
    {
        VAssert("Vehicle", 114, "m_camera");
    }
    for (int wi = 0; wi < 4; ++wi)
    {
        char name[32];
        // The number in the name is also the wheel index in the physics vehicle, so entity and
        // simulated wheel must agree on it.
        std::snprintf(name, sizeof(name), "CruiserWheel%d", wi);
        m_wheel[wi] = Orvex::Game.SearchEntity(name);
        if (!m_wheel[wi])
        {
            VAssert("Vehicle", 122, "m_wheel[wi]");
        }
    }
    m_shadowLight = Orvex::Game.SearchLightSource("CruiserShadow");
    if (!m_shadowLight)
    {
        VAssert("Vehicle", 126, "m_shadowLight");
    }
    else
    {
        // The light's own x axis, 2500 units long. update() subtracts it from the chassis
        // position: with an unrotated light and the car at (100, 0, 0), the light stands at
        // (-2400, 0, 0) and shines towards the car.
        m_shadowOffset = m_shadowLight->GetRotationMatrix() * zvvVec3(2500.0f, 0.0f, 0.0f);
    }
    initEffects();
    initPhysicsVehicle();
    initSpeedometer();
    if (VFmodSoundResource* sound = VFmodManager::GlobalManager().LoadSoundResource("Sounds//EngineLoop.ogg", 0))
    {
        m_engineSound = sound->CreateInstance(zvvVec3(0.0f, 0.0f, 0.0f), 17, 128);
    }
}

void Vehicle::initEffects()
{
    OrvParticleGroupManager_cl& particles = OrvParticleGroupManager_cl::GlobalManager();
    OrvParticleEffectFile_cl* fxDustTrail =
        particles.LoadFromFile("Particles\\Car_DustTrail_Sand_SingleTire.xml", false);
    if (!fxDustTrail)
    {
        VAssert("Vehicle", 133, "fxDustTrail");
    }
    OrvParticleEffectFile_cl* fxTyreMark = particles.LoadFromFile("Particles\\Car_Tyremark_Sand.xml", false);
    if (!fxTyreMark)
    {
        VAssert("Vehicle", 135, "fxTyreMark");
    }
    const zvvVec3 origin(0.0f, 0.0f, 0.0f);
    // If an effect file is missing, its entries stay null and updateWheels() passes over them. The
    // origin is only a starting position; a skidding wheel moves its effects to itself.
    for (int i = 0; i < 4; ++i)
    {
        m_dustTrail[i] = fxDustTrail ? fxDustTrail->CreateParticleEffectInstance(origin, origin, 1.0f, 0) : nullptr;
        m_tyreMark[i] = fxTyreMark ? fxTyreMark->CreateParticleEffectInstance(origin, origin, 1.0f, 0) : nullptr;
        for (OrvParticleEffect_cl* effect : {m_dustTrail[i], m_tyreMark[i]})
        {
            if (effect)
            {
                effect->SetAmbientColor(VColorRef(75, 75, 75, 255));
            }
        }
    }
}

// Each early return comes before m_vehicle is set, and a null m_vehicle is what tells the other
// methods that there is no physics vehicle.
void Vehicle::initPhysicsVehicle()
{
    const vZentovRigidBody* component = m_chassis ? m_chassis->GetComponentOfType<vZentovRigidBody>() : nullptr;
    if (!component)
    {
        VAssert("Vehicle", 157, "vRigidBody != 0");
        return;
    }
    zvpRigidBody* body = component->GetZvRigidBody();
    if (!body)
    {
        VAssert("Vehicle", 161, "rigidBody != 0");
        return;
    }
    m_world = body->getWorld();
    if (!m_world)
    {
        VAssert("Vehicle", 162, "m_world");
        return;
    }
    m_world->markForWrite();
    body->setMotionType(zvpMotion::MOTION_BOX_INERTIA, ZV_ENTITY_ACTIVATION_DO_ACTIVATE,
                        ZV_UPDATE_FILTER_ON_ENTITY_FULL_CHECK);
    // The third vector is the cross product of the second and the first, (1, 0, 0) x (0, 0, 1) =
    // (0, -1, 0), so changing one of them means recomputing it.
    VehicleSetup setup(zvVector4f(0.0f, 0.0f, 1.0f), zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(0.0f, -1.0f, 0.0f));
    m_vehicle = new zvpVehicleInstance(body);
    setup.buildVehicle(*m_world, *m_vehicle);
    m_vehicle->m_wheelCollide->addToWorld(m_world);
    body->checkWriteAccess();
    // Chassis and wheels get different filter values, which lets the collision filter treat them
    // separately.
    body->getCollidableRw()->getBroadPhaseHandle()->setCollisionFilterInfo(zvpGroupFilter::calcFilterInfo(2));
    m_vehicle->m_wheelCollide->setCollisionFilterInfo(zvpGroupFilter::calcFilterInfo(3));
    m_world->addAction(m_vehicle);
    // Only created here; it has no effect until setReorientEnabled() adds it to the world.
    m_reorientAction =
        new zvpReorientAction(body, zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 1.0f), 1.0f, 0.1f);
    m_world->unmarkForWrite();
}

void Vehicle::initSpeedometer()
{
    m_speedMask = new OrvScreenMask_cl("Textures\\Speed.tga", 1);
    m_speedArrowMask = new OrvScreenMask_cl("Textures\\SpeedArrow.tga", 1);
    for (OrvScreenMask_cl* mask : {m_speedMask.GetPtr(), m_speedArrowMask.GetPtr()})
    {
        mask->SetTransparency(OrvScreenMask_cl::TRANSP_ALPHA);
        mask->SetStateFlags(mask->GetStateFlags() & ~unsigned(OrvScreenMask_cl::STATE_DEPTH_WRITE));
        mask->SetFiltering(true);
    }
    float w, h;
    m_speedArrowMask->GetTargetSize(w, h);
    m_speedArrowMask->SetOrder(-10);
    // Turning about the middle of the texture keeps the needle centred on the dial.
    m_speedArrowMask->SetRotationCenter(w / 2.0f, h / 2.0f);
    // Leaves 32 pixels below the masks: 720 lines and a height of 128 give y = 560. The arrow's
    // height places both masks, so the two textures must be equally tall to line up.
    const float y = float(Orvex::Video.GetYRes()) - h - 32.0f;
    m_speedMask->SetPos(32.0f, y);
    m_speedArrowMask->SetPos(32.0f, y);
}

void Vehicle::setReorientEnabled(bool on)
{
    if (!m_reorientAction || !m_world)
    {
        return;
    }
    // The action's own world pointer serves as the on/off state, so a repeated call cannot add or
    // remove it twice.
    const bool inWorld = m_reorientAction->getWorld() != ZV_NULL;
    if (on == inWorld)
    {
        return;
    }
    m_world->markForWrite();
    if (on)
    {
        m_world->addAction(m_reorientAction);
    }
    else
    {
        m_world->removeAction(m_reorientAction);
    }
    m_world->unmarkForWrite();
}

void Vehicle::setInput(float s, float y, bool handbrake, bool reverse, bool immediate)
{
    if (!m_vehicle)
    {
        return;
    }
    // The cast is unchecked: the vehicle built by VehicleSetup must carry an analog driver status.
    zvpVehicleDriverInputAnalogStatus& status =
        *static_cast<zvpVehicleDriverInputAnalogStatus*>(m_vehicle->m_deviceStatus);
    status.m_handbrakeButtonPressed = handbrake;
    status.m_reverseButtonPressed = reverse;
    status.m_positionY = y;
    // In immediate mode s is the wheel position itself; otherwise it is a rate of change per
    // second.
    if (immediate)
    {
        status.m_positionX = clamp(s, -1.0f, 1.0f);
        return;
    }
    const float dt = frameTime();
    // With s = 3 and a step of 1/60 s the wheel moves 0.05 per frame, reaching full lock from
    // centre in 20 frames.
    float x = clamp(status.m_positionX + s * dt, -1.0f, 1.0f);
    status.m_positionX = x;
    if (std::fabs(s) <= 0.00001f)
    {
        // No steering input: the wheel returns to centre at 2 units per second.
        x += (x > 0.0f ? -1.0f : 1.0f) * 2.0f * dt;
        // The dead band is one and a half return steps wide, so the wheel settles instead of
        // swinging about the centre. At 60 Hz the step is 0.033 and the band 0.05: 0.06 becomes
        // 0.027 and then 0. A wheel already at 0 is pushed to 0.033 and brought back the same way.
        status.m_positionX = std::fabs(x) <= 1.5f * 2.0f * dt ? 0.0f : x;
    }
}

float Vehicle::getSpeedMph() const
{
    return m_vehicle ? m_vehicle->getSpeedMph() : 0.0f;
}

void Vehicle::update()
{
    const float mph = getSpeedMph();
    const float dt = frameTime();
    if (m_speedArrowMask)
    {
        // The factor is 1/120, so the needle turns 3 degrees per mph: 90 at standstill, 0 at 30
        // mph and -90 at 60 mph.
        const float angle = 90.0f - mph * 0.008333334f * 360.0f;
        m_speedArrowMask->SetRotationAngle(angle);
        m_speedArrowMask->SetUseRotation(angle != 0.0f);
    }
    if (m_vehicle)
    {
        updateWheels(dt);
        // Maps 1000 rpm to a pitch of 0.5, 3000 rpm to 1.0 and 5000 rpm to 1.5.
        const float target = (m_vehicle->getEngineRpm() - 1000.0f) * 0.00025f + 0.5f;
        const float step = (target - m_enginePitch) * (dt * 10.0f);
        // The pitch closes a share of dt * 10 of the gap per frame, a sixth at 60 Hz. From a frame
        // time of 0.1 s on, the step would reach or pass the target, so the pitch is set to it
        // directly.
        if (std::fabs(target - m_enginePitch) > std::fabs(step))
        {
            m_enginePitch += step;
        }
        else
        {
            m_enginePitch = target;
        }
        if (m_engineSound)
        {
            m_engineSound->SetPitch(m_enginePitch);
        }
    }
    if (!m_chassis)
    {
        return;
    }
    const zvvVec3 position = m_chassis->GetPosition();
    if (m_camera)
    {
        m_camera->SetPosition(position);
        m_camera->SetOrientation(m_chassis->GetActualOrientation());
    }
    if (m_shadowLight)
    {
        m_shadowLight->SetPosition(position - m_shadowOffset);
    }
}

void Vehicle::updateWheels(float dt)
{
    const zvpRigidBody& chassis = *m_vehicle->getChassis();
    zvvMat3 flip;
    flip.setRotationMatrix(zvvVec3(1.0f, 0.0f, 0.0f), 180.0f);
    for (int i = 0; i < 4; ++i)
    {
        if (!m_wheel[i])
        {
            continue;
        }
        zvVector4f position;
        zvQuaternionf rotation;
        m_vehicle->computeWheelPose(chassis, *m_vehicle->m_suspension, i, position, rotation);
        // A quaternion that is not of unit length would bring scaling or skew into the wheel's
        // matrix.
        normalizeApproximately(rotation);
        zvTransformf transform;
        transform.set(rotation, position);
        zvvMat3 matrix;
        zvvVec3 enginePosition;
        vZentovConversionUtils::PhysTransformToOrvMatVec(transform, matrix, enginePosition);
        m_wheel[i]->SetPosition(enginePosition);
        if (i % 2 == 1)
        {
            // Odd wheels are turned half round about x. Multiplying on the right applies the turn
            // in the wheel's own frame, before its pose, so the position is unaffected.
            matrix = matrix.multiply(flip);
        }
        m_wheel[i]->SetRotationMatrix(matrix);
    }
    for (int i = 0; i < 4; ++i)
    {
        if (!m_wheel[i] || !m_vehicle->m_tyreMarks)
        {
            continue;
        }
        m_vehicle->m_tyreMarks->updateTyremarksInfo(dt, m_vehicle);
        // The fourth component of the mark's left point carries the skid strength.
        const float skid =
            m_vehicle->m_tyreMarks->m_tyremarksWheel[i]->getTyremarkPoint(0).m_pointLeft.getComponent<3>();
        OrvParticleEffect_cl* effects[2] = {m_dustTrail[i], m_tyreMark[i]};
        if (skid > 0.1f)
        {
            if (m_dustTrail[i])
            {
                // Dust grows with speed: 30 mph gives an intensity of 1 and 60 mph gives 2.
                m_dustTrail[i]->SetIntensity(getSpeedMph() * 0.033333335f);
            }
            for (OrvParticleEffect_cl* effect : effects)
            {
                if (!effect)
                {
                    continue;
                }
                if (effect->IsPaused())
                {
                    effect->SetPause(false);
                }
                effect->SetPosition(m_wheel[i]->GetPosition());
            }
        }
        else
        {
            // The effects are paused rather than released, so the same instances resume at the
            // next skid.
            for (OrvParticleEffect_cl* effect : effects)
            {
                if (effect && !effect->IsPaused())
                {
                    effect->SetPause(true);
                }
            }
        }
    }
}

void Vehicle::deInit()
{
    // Does nothing if init() never built a vehicle or an earlier call has already released it. The
    // reorient action needs no null test inside, as it is created and released together with the
    // vehicle.
    if (m_vehicle && m_world)
    {
        m_world->markForWrite();
        m_vehicle->m_wheelCollide->removeFromWorld();
        if (m_vehicle->getWorld())
        {
            m_world->removeAction(m_vehicle);
        }
        // The wheel collide lets go of its phantom, which is in no world now, under the phantom's own mark.
        zvArray<zvpPhantom*> phantoms;
        // Collected before the vehicle's reference is dropped, because the list is obtained
        // through the vehicle.
        m_vehicle->getPhantoms(phantoms);
        for (zvpPhantom* phantom : phantoms)
        {
            phantom->markForWrite();
        }
        m_vehicle->removeReference();
        m_vehicle = nullptr;
        // The action is in the world only if reorienting was switched on, so its membership is
        // checked before removal.
        if (m_reorientAction->getWorld())
        {
            m_world->removeAction(m_reorientAction);
        }
        m_reorientAction->removeReference();
        m_reorientAction = nullptr;
        m_world->unmarkForWrite();
    }
    for (VSmartPtr<OrvScreenMask_cl>* mask : {&m_speedMask, &m_speedArrowMask})
    {
        // Cleared pointers make a repeated call pass over the masks.
        if (*mask)
        {
            (*mask)->Unload();
            *mask = nullptr;
        }
    }
    if (m_engineSound)
    {
        m_engineSound->Stop();
        m_engineSound->DisposeObject();
        // The instance is gone after DisposeObject(), so the pointer is cleared to keep update()
        // from setting its pitch.
        m_engineSound = nullptr;
    }
}
