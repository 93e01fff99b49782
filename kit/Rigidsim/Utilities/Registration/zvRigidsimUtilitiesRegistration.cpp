// Start-up registration of the physics utilities: the optional components an
// application may request by name, and the virtual tables of the stored classes.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsReflection.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilities.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesActionReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesFilterReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesWeaponReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesConstraintReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>

ZV_REGISTRATION_UNIT(zvRigidsimUtilitiesComponents, 300)
{
    zvpAccurateInertiaTensorComputer_registerComponent();
}

ZV_REGISTRATION_UNIT(zvRigidsimUtilitiesTypeInfos, 100)
{
    zvpSaveContactPointsReflection_setVtables();
    zvpUtilitiesActionReflection_setVtables();
    zvpUtilitiesFilterReflection_setVtables();
    zvpUtilitiesWeaponReflection_setVtables();
    zvpUtilitiesConstraintReflection_setVtables();
    zvpUtilitiesSerializeReflection_setVtables();
}

void zvRigidsimUtilities::noOp() {}
