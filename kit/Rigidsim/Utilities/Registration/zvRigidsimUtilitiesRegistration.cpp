// Start-up registration of the physics utilities: the optional components an
// application may request by name, and the virtual tables of the stored classes.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilities.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilitiesClassRecords.h>

ZV_REGISTRATION_UNIT(zvRigidsimUtilitiesComponents, 300)
{
    zvpAccurateInertiaTensorComputer_registerComponent();
}

ZV_REGISTRATION_UNIT(zvRigidsimUtilitiesTypeInfos, 100)
{
    ZVP_UTILITIES_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}

void zvRigidsimUtilities::noOp() {}
