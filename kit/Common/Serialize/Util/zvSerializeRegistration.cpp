#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeDeprecated.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

ZV_REGISTRATION_UNIT(zvSerializeRegistries, 100)
{
    // Linked in the library's link order; the built-in registry waits for its registries anyway.
    zvVersionPatchManager::registerSingleton();
    zvBuiltinTypeRegistry::registerSingleton();
    zvSerializeDeprecated::registerSingleton();
    // Class lists handed over not ready are laid out for the host on first use.
    zvStaticClassNameRegistry::setUpdateFunction(zvVersionUtil::updateClassDescriptions);
}
