/*
 * Sets the defaults of a vehicle description and completes it once from the first chassis. init
 * checks the wheel parameters before it derives anything, so a failure leaves the axle counts and
 * the friction inverse inertia as they were. The constructor leaves the chassis orientation zero,
 * which the determinant test in init reports, so the axes have to be filled in before.
 */
#include <Rigidsim/Vehicle/zvpVehicleData.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <cmath>

zvpVehicleData::zvpVehicleData()
    : m_numWheels(0), m_torqueRollFactor(0.0f), m_torquePitchFactor(0.0f), m_torqueYawFactor(1.0f),
      m_extraTorqueFactor(0.0f), m_maxVelocityForPositionalFriction(10.0f), m_chassisUnitInertiaYaw(1.0f),
      m_chassisUnitInertiaRoll(1.0f), m_chassisUnitInertiaPitch(1.0f), m_frictionEqualizer(0.0f),
      m_normalClippingAngleCos(0.1f), m_maxFrictionSolverMassRatio(30.0f), m_alreadyInitialised(false)
{
    m_gravity.setZero();
    m_chassisOrientation.setZero();
    m_chassisFrictionInertiaInvDiag.setZero();
}

zvResult zvpVehicleData::init(const zvArray<zvpVehicleSuspension::SuspensionWheelParameters>&,
                              const zvpRigidBody* chassis)
{
    ZV_ASSERT(0x3F55EA27, !m_alreadyInitialised, "!m_alreadyInitialised");
    m_alreadyInitialised = true;

    bool valid = true;
    ZV_ASSERT(0x37C79B1E, m_numWheels > 0, "m_numWheels > 0");
    valid &= m_numWheels > 0;
    ZV_ASSERT(0x70620A0B, m_wheelParams.getSize() == m_numWheels, "m_wheelParams.getSize() == m_numWheels");
    valid &= m_wheelParams.getSize() == m_numWheels;
    int numAxles = 0;
    for (const WheelComponentParams& w : m_wheelParams)
    {
        ZV_ASSERT(0x3F55EA28, w.m_axle >= 0, "Wheel axle indices cannot be negative.");
        valid &= w.m_axle >= 0;
        numAxles = w.m_axle + 1 > numAxles ? w.m_axle + 1 : numAxles;
    }
    if (!valid)
    {
        // Nothing derived would be sound: the vehicle refuses the data.
        m_alreadyInitialised = false;
        return ZV_FAILURE;
    }

    ZV_ASSERT(0x65456786, std::fabs(m_chassisOrientation.getDeterminant().getReal()) > 1.1920929e-05f,
              " Please specify a non-zero rotation for the chassis orientation system.");

    // The array only grows, and entries beyond the last axle end up as 0. Wheels on axles 0, 0, 1,
    // 1 give numAxles 2 and the counts 2, 2.
    if (m_numWheelsPerAxle.getSize() < numAxles)
        m_numWheelsPerAxle.setSize(numAxles);
    for (zvInt8& n : m_numWheelsPerAxle)
        n = 0;
    for (const WheelComponentParams& w : m_wheelParams)
        m_numWheelsPerAxle[w.m_axle]++;

    ZV_ASSERT(0x5ADBEF9E, m_torqueYawFactor != 0.0f,
              "m_torqueYawFactor cannot be zero! Leave at default or change value.");

    zvVector4f up, forward, right;
    // The absolute value keeps the inverse inertia positive when an axis points along a negative
    // chassis axis.
    up.setAbs(m_chassisOrientation.getColumn<0>());
    forward.setAbs(m_chassisOrientation.getColumn<1>());
    right.setAbs(m_chassisOrientation.getColumn<2>());
    zvVector4f v;
    v.setMul(up, zvSimdReal(m_torqueYawFactor / m_chassisUnitInertiaYaw));
    v.addMul(forward, zvSimdReal(m_torqueRollFactor / m_chassisUnitInertiaRoll));
    v.addMul(right, zvSimdReal(m_torquePitchFactor / m_chassisUnitInertiaPitch));
    // With w at 1, the scaling below leaves the plain inverse mass in w. For a mass of 1000, up
    // along y, a yaw factor of 0.5 and a yaw inertia of 1.25, y becomes 0.4 * 0.001 = 0.0004 and w
    // 0.001.
    v.setW(zvSimdReal_1);
    m_chassisFrictionInertiaInvDiag.setMul(v, chassis->getMotion()->getMassInv());
    return ZV_SUCCESS;
}
