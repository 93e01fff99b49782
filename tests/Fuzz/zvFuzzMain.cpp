// libFuzzer entry of one target, chosen when the program is built.

#include "zvFuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    const zvFuzz::Target* s_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zvFuzz::installKitEnvironment();
    s_target = zvFuzz::findTarget(ZV_FUZZ_TARGET_NAME);
    if (!s_target)
    {
        std::fprintf(stderr, "no fuzz target %s\n", ZV_FUZZ_TARGET_NAME);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    s_target->m_run(data, size);
    return 0;
}
