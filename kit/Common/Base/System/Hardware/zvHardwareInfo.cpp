/*
 * Counts physical cores from the Linux sysfs CPU topology and turns CPUID register bits into a
 * feature mask. The constructor runs both probes and stores their results, which the inline
 * getters hand out. Each probe has a form that takes its source as a parameter, a directory or a
 * CPUID function, so the same parsing can run on data other than the real machine's.
 */
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/Error/zvError.h>

#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <unistd.h>
#include <utility>

zvHardwareInfo::zvHardwareInfo() : m_numThreads(0), m_cpuFeatures(ALWAYS_SET)
{
    m_numThreads = countProcessorCores();
    m_cpuFeatures = computeCpuFeatures(&zvHardwareInfo::cpuid);
}

zvReferencedObject* zvHardwareInfo::create()
{
    return new zvHardwareInfo();
}

zvHardwareInfo::CpuidResult zvHardwareInfo::cpuid(zvUint32 leaf)
{
    CpuidResult r = {0, 0, 0, 0};
    __cpuid_count(leaf, 0, r.m_eax, r.m_ebx, r.m_ecx, r.m_edx);
    return r;
}

int zvHardwareInfo::countProcessorCores()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return countProcessorCores(int(n > 0 ? n : 1), "/sys/devices/system/cpu");
}

namespace
{
    bool readInt(const char* path, long& out)
    {
        FILE* f = std::fopen(path, "r");
        if (f == ZV_NULL)
        {
            return false;
        }
        bool ok = std::fscanf(f, "%ld", &out) == 1;
        std::fclose(f);
        return ok;
    }
} // namespace

int zvHardwareInfo::countProcessorCores(int numLogical, const char* cpuDirectory)
{
    // The cap binds only this fallback: 16 logical threads without a readable topology give 12,
    // while 16 distinct cores found below give 16.
    int result = zvMin2(numLogical, int(MAX_LOGICAL_THREADS));
    DIR* dir = cpuDirectory ? opendir(cpuDirectory) : ZV_NULL;
    if (dir == ZV_NULL)
    {
        return result;
    }
    // Hardware threads of one core report the same pair, so the set folds them together: cpu0 and
    // cpu4 both reading (0, 0) count once. The package is part of the key because core ids can
    // repeat between packages.
    std::set<std::pair<long, long>> cores;
    while (dirent* e = readdir(dir))
    {
        const char* name = e->d_name;
        // The digit test drops neighbours such as "cpufreq" and "cpuidle". A name of just "cpu" is
        // fine too, since name[3] is then the terminator.
        if (std::strncmp(name, "cpu", 3) != 0 || name[3] < '0' || name[3] > '9')
        {
            continue;
        }
        char path[512];
        long package = 0, core = 0;
        std::snprintf(path, sizeof(path), "%s/%s/topology/physical_package_id", cpuDirectory, name);
        bool ok = readInt(path, package);
        std::snprintf(path, sizeof(path), "%s/%s/topology/core_id", cpuDirectory, name);
        ok = ok && readInt(path, core);
        // A CPU whose topology files are missing or unreadable is left out instead of being
        // counted as core (0, 0).
        if (ok)
        {
            cores.insert({package, core});
        }
    }
    closedir(dir);
    if (!cores.empty())
    {
        result = int(cores.size());
    }
    return result;
}

zvUint32 zvHardwareInfo::computeCpuFeatures(CpuidFunction query)
{
    zvUint32 features = ALWAYS_SET;
    CpuidResult r0 = query(0);
    char vendor[13];
    // Leaf 0 spells the vendor name in the register order EBX, EDX, ECX, twelve characters without
    // a terminator.
    std::memcpy(vendor + 0, &r0.m_ebx, 4);
    std::memcpy(vendor + 4, &r0.m_edx, 4);
    std::memcpy(vendor + 8, &r0.m_ecx, 4);
    vendor[12] = 0;
    bool intel = std::strcmp(vendor, "GenuineIntel") == 0;
    bool amd = std::strcmp(vendor, "AuthenticAMD") == 0;
    if (!intel && !amd)
    {
        ZV_WARN(0x4FA4B98C, "CPU vendor information's ('" << vendor << "') not recognized.");
        return features;
    }

    struct Bit
    {
        int reg; // 0 ecx, 1 edx
        int bit;
        zvUint32 flag;
    };
    static const Bit leaf1[] = {
        {1, 8, CMPXCHG8B}, {0, 13, CMPXCHG16B}, {1, 15, CMOV}, {1, 19, CLFLUSH}, {0, 1, PCLMULQDQ}, {0, 22, MOVBE},
        {0, 23, POPCNT},   {0, 29, F16C},       {0, 12, FMA},  {0, 25, AES},     {1, 23, MMX},      {0, 28, AVX},
        {1, 25, SSE},      {1, 26, SSE2},       {0, 0, SSE3},  {0, 9, SSSE3},    {0, 19, SSE41},    {0, 20, SSE42}};
    CpuidResult r1 = query(1);
    for (const Bit& b : leaf1)
    {
        zvUint32 word = b.reg == 0 ? r1.m_ecx : r1.m_edx;
        if (word & (1u << b.bit))
        {
            features |= b.flag;
        }
    }
    CpuidResult rx = query(0x80000001u);
    if (rx.m_ecx & (1u << 5))
    {
        features |= LZCNT;
    }
    // Leaf 0 returns the highest basic leaf in EAX; on Intel a query beyond it answers with
    // another leaf's data, which would set false flags.
    if (intel && r0.m_eax >= 7)
    {
        CpuidResult r7 = query(7);
        if (r7.m_ebx & (1u << 5))
            features |= AVX2;
        if (r7.m_ebx & (1u << 3))
            features |= BMI1;
        if (r7.m_ebx & (1u << 8))
            features |= BMI2;
    }
    return features;
}
