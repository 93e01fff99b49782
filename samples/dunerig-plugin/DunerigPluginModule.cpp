// Built into the plug-in file only: at load, the plug-in's own kit copy
// registers its libraries (so that its singleton list exists before the
// statics handler first syncs) and names its product-feature function.

#include "DunerigPlugin.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>

namespace
{
    const bool s_registered = []
    {
        zvModuleRegistration::registerModule();
        zvBaseSystem::setProductFeaturesFunction(&registerProductFeaturesGame);
        return true;
    }();
} // namespace
