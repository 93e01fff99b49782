// Start-up registration of the constraint library: the virtual tables of the stored classes.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>

ZV_REGISTRATION_UNIT(zvPhysicsConstraintTypeInfos, 100)
{
    zvpConstraintReflection_setVtables();
}
