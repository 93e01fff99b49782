#include "zvFuzzTarget.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/System/Error/zvDefaultError.h>

#include <new>
#include <xmmintrin.h>

namespace
{
    /// Keeps the handler's levels and switches but shows nothing: formatting a message and unwinding and
    /// naming a stack for every assertion an input provokes took a tenth of some targets' runs.
    class QuietError : public zvDefaultError
    {
    public:
        QuietError() : zvDefaultError(dropMessage, ZV_NULL) {}
        void showMessage(const char*, int, const char*, const char*, int, bool) override {}

    private:
        static int dropMessage(const char*, void*) { return 0; }
    };
} // namespace

void zvFuzz::installKitEnvironment()
{
    static bool s_installed = false;
    if (s_installed)
        return;
    s_installed = true;
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero, denormals-are-zero, as in every kit thread
    // Checking mode: a bad free or overrun block is reported by the memory system itself.
    zvDefaultMemorySystem* memory = new zvDefaultMemorySystem(true);
    // Without a call stack per block: unwinding at every allocation dominated the runs and stalled them
    // for seconds, reported as timeouts of inputs that take milliseconds alone.
    memory->setCallStackCapture(false);
    zvMemorySystem::replaceInstance(memory);
    alignas(16) static unsigned char s_routerStorage[sizeof(zvMemoryRouter)];
    zvMemoryRouter* router = new (s_routerStorage) zvMemoryRouter();
    memory->initThreadRouter(*router, "fuzz", 0);
    zvMemoryRouter::setThreadRouter(router);
    zvError::replaceInstance(new QuietError());
}
