// Start-up registration of the vehicle kit: the virtual tables of the stored classes.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Vehicle/Serialize/zvpVehicleReflection.h>

ZV_REGISTRATION_UNIT(zvRigidsimVehicleTypeInfos, 100)
{
    ZVP_VEHICLE_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
