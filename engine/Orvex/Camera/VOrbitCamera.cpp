/*
 * Registers both camera types by name and copies the free camera's position and orientation to the
 * main camera at init and each think.
 */
#include <Orvex/Camera/VOrbitCamera.h>
#include <Orvex/Engine/Orvex.h>

V_IMPLEMENT_TYPE(VOrbitCamera, IOrvObjectComponent, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(VFreeCamera, OrvBaseEntity_cl, Orvex::GetEngineModule());
V_REGISTER_CLASS(VOrbitCamera);
V_REGISTER_CLASS(VFreeCamera);

void VFreeCamera::PlaceMainCamera() const
{
    VisContextCamera_cl* camera = Orvex::Camera.GetMainCamera();
    camera->SetPosition(GetPosition());
    camera->SetOrientation(GetOrientation());
}
