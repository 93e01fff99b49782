#pragma once

// How many threads the job system should plan for and which instruction-set
// extensions the processor offers. Created once at start-up, read afterwards.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Object/zvSingleton.h>

class zvHardwareInfo : public zvReferencedObject, public zvSingleton<zvHardwareInfo>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvHardwareInfo)

    enum CpuFeature : zvUint32
    {
        CMPXCHG8B = 0x00000001,
        CMPXCHG16B = 0x00000002,
        CMOV = 0x00000004,
        CLFLUSH = 0x00000008,
        PCLMULQDQ = 0x00000010,
        MOVBE = 0x00000020,
        POPCNT = 0x00000040,
        LZCNT = 0x00000080,
        F16C = 0x00000100,
        FMA = 0x00000200,
        AES = 0x00000400,
        MMX = 0x00000800,
        AVX = 0x00001000,
        AVX2 = 0x00002000,
        SSE = 0x00004000,
        SSE2 = 0x00008000,
        SSE3 = 0x00010000,
        SSSE3 = 0x00020000,
        SSE41 = 0x00040000,
        SSE42 = 0x00080000,
        BMI1 = 0x00200000,
        BMI2 = 0x00400000,
        ALWAYS_SET = 0x00800000
    };

    /// Threads counted without the topology: at most this many.
    static constexpr int MAX_LOGICAL_THREADS = 12;

    struct CpuidResult
    {
        zvUint32 m_eax, m_ebx, m_ecx, m_edx;
    };
    typedef CpuidResult (*CpuidFunction)(zvUint32 leaf);

    zvHardwareInfo();

    ZV_FORCE_INLINE int getNumThreads() const { return m_numThreads; }
    ZV_FORCE_INLINE zvUint32 getCpuFeatures() const { return m_cpuFeatures; }

    /// Number of threads to plan for on this machine.
    static int countProcessorCores();
    /// numLogical capped at 12, or the number of distinct (package, core)
    /// pairs under cpuDirectory ("cpuN/topology/...") when that can be read.
    static int countProcessorCores(int numLogical, const char* cpuDirectory);

    /// CPUID of leaf with sub-leaf 0.
    static CpuidResult cpuid(zvUint32 leaf);
    /// Feature bits from the given CPUID source; warns on an unknown vendor.
    static zvUint32 computeCpuFeatures(CpuidFunction query);

    /// The singleton's create function.
    static zvReferencedObject* create();

    int m_numThreads;
    zvUint32 m_cpuFeatures;
};
