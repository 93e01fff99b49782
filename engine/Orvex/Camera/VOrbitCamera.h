#pragma once

// Camera components and the free camera entity.

#include <Orvex/Engine/OrvEntity.h>

/// Orbits the entity it is attached to; its settings are written directly.
class VOrbitCamera : public IOrvObjectComponent
{
    V_DECLARE_TYPE(VOrbitCamera)
public:
    explicit VOrbitCamera(int flags = 0) : m_iComponentFlags(flags) {}

    int m_iComponentFlags;
    int Collides = 1;
    int Pan = 0;
    int Zoom = 1;
    int FollowFixed = 0;
    int MouseControl = 0;
    float InitialYaw = 0.0f; ///< orbit angle, degrees
    float InitialPitch = 30.0f;
    float MinimalDistance = 50.0f;
    float MaximalDistance = 500.0f;
    float RelativeLookAtHeight = 0.5f;
    float MoveSmoothness = 1.0f;
};

/// An entity that a user flies around. Headless nobody flies it, but while it
/// thinks the main camera takes its place and orientation.
class VFreeCamera : public OrvBaseEntity_cl
{
    V_DECLARE_TYPE(VFreeCamera)
public:
    void InitFunction() override { PlaceMainCamera(); }
    void ThinkFunction() override { PlaceMainCamera(); }
    void PlaceMainCamera() const;
};
