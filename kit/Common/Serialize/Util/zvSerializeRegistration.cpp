#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

ZV_REGISTRATION_UNIT(zvSerializeRegistries, 100)
{
    zvBuiltinTypeRegistry::registerSingleton();
}
