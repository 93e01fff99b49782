// Linked into the test programs that build worlds: before the first test the
// program registers its module and runs its product features, as a program's
// start-up does, so every world finds the kit's default components (the
// simulations and broadphases) requested. A program that checks what an
// unrequested component leaves empty links without it.

#include <Support/zvTestProgramSetUp.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>

namespace
{
    void requestKitComponents()
    {
        zvModuleRegistration::registerModule();
        zvBaseSystem::initProductFeatures();
    }

    [[maybe_unused]] const bool s_installed = (zvTest::setProgramSetUp(&requestKitComponents), true);
} // namespace
