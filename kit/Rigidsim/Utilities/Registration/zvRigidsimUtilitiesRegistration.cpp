// Start-up registration of the physics utilities: the optional components an
// application may request by name.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>

ZV_REGISTRATION_UNIT(zvRigidsimUtilitiesComponents, 300)
{
    zvpAccurateInertiaTensorComputer_registerComponent();
}
