#pragma once

// Mass, centre of mass and inertia of a body, as the inertia tools compute
// them and rigid-body construction records take them.

#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

struct zvMassProperties
{
    ZV_FORCE_INLINE zvMassProperties() : m_volume(0.0f), m_mass(0.0f)
    {
        m_centerOfMass.setZero();
        m_inertiaTensor.setZero();
    }

    /// Inertia scaled with the mass; volume and centre kept.
    void scaleToMass(zvReal newMass);
    /// scaleToMass with volume times density.
    void scaleToDensity(zvReal density);

    zvReal m_volume;
    zvReal m_mass;
    zvVector4f m_centerOfMass;
    /// Body-space inertia tensor about the centre of mass.
    zvMatrix3f m_inertiaTensor;
};

/// Mass properties given in a local frame and the transform placing that frame.
struct zvMassElement
{
    ZV_FORCE_INLINE zvMassElement() { m_transform.setIdentity(); }
    ZV_FORCE_INLINE zvMassElement(const zvMassProperties& properties, const zvTransformf& transform)
        : m_properties(properties), m_transform(transform)
    {
    }

    zvMassProperties m_properties;
    zvTransformf m_transform;
};
