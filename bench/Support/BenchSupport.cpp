#include <Support/BenchSupport.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>

#include <new>
#include <xmmintrin.h>

namespace zvBench
{
    void init()
    {
        if (zvMemoryRouter::getInstancePtr())
            return;
        _mm_setcsr(_mm_getcsr() | 0x8040);
        static zvDefaultMemorySystem memorySystem(/*checking*/ false);
        zvMemorySystem::replaceInstance(&memorySystem);
        alignas(16) static unsigned char storage[sizeof(zvMemoryRouter)];
        zvMemoryRouter* router = new (storage) zvMemoryRouter();
        memorySystem.initThreadRouter(*router, "main", 0);
        zvMemoryRouter::setThreadRouter(router);
    }
}
