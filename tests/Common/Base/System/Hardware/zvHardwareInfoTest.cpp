/*
 * Checks core counting, CPU feature decoding and the stopwatch, first against faked hardware and
 * then on the real machine. Feature tests fill one shared table of CPUID leaves, which
 * computeCpuFeatures reads back through the fakeCpuid callback. setVendor clears that table, so it
 * has to run before a test sets feature bits. Core counting is pointed at a temporary directory
 * tree in place of the system's own.
 */
#include <Common/Base/System/Hardware/zvHardwareInfo.h>
#include <Common/Base/System/Hardware/zvStopwatch.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Slots hold leaves 0, 1, 7 and 0x80000001 in that order, so s_leaves[2] is leaf 7 and not
    // leaf 2.
    zvHardwareInfo::CpuidResult s_leaves[4];
    zvHardwareInfo::CpuidResult fakeCpuid(zvUint32 leaf)
    {
        switch (leaf)
        {
        case 0:
            return s_leaves[0];
        case 1:
            return s_leaves[1];
        case 7:
            return s_leaves[2];
        case 0x80000001u:
            return s_leaves[3];
        default:
            return {0, 0, 0, 0};
        }
    }

    // The vendor text must have at least 12 characters. CPUID spreads it over EBX, EDX, ECX in
    // that order: "GenuineIntel" becomes "Genu", "ineI", "ntel".
    void setVendor(const char* v, zvUint32 maxLeaf)
    {
        std::memset(s_leaves, 0, sizeof(s_leaves));
        s_leaves[0].m_eax = maxLeaf;
        std::memcpy(&s_leaves[0].m_ebx, v + 0, 4);
        std::memcpy(&s_leaves[0].m_edx, v + 4, 4);
        std::memcpy(&s_leaves[0].m_ecx, v + 8, 4);
    }

    /// A fake cpu directory with the given (package, core) of each logical cpu.
    struct FakeTopology
    {
        explicit FakeTopology(const std::vector<std::pair<int, int>>& cpus)
        {
            // mkdtemp writes the generated name over the X's, so this must be a writable array and
            // not a literal pointer.
            char tmpl[] = "/tmp/zvTopoXXXXXX";
            m_root = mkdtemp(tmpl);
            for (size_t i = 0; i < cpus.size(); i++)
            {
                std::string cpu = m_root + "/cpu" + std::to_string(i);
                mkdir(cpu.c_str(), 0755);
                mkdir((cpu + "/topology").c_str(), 0755);
                write(cpu + "/topology/physical_package_id", cpus[i].first);
                write(cpu + "/topology/core_id", cpus[i].second);
            }
            // An entry that starts with "cpu" but has no number or topology must not upset the
            // count.
            mkdir((m_root + "/cpufreq").c_str(), 0755);
        }
        ~FakeTopology() { std::system(("rm -rf " + m_root).c_str()); }
        static void write(const std::string& path, int v)
        {
            FILE* f = std::fopen(path.c_str(), "w");
            std::fprintf(f, "%d\n", v);
            std::fclose(f);
        }
        std::string m_root;
    };
} // namespace

TEST(zvHardwareInfo, CoreCountCapsOnlyWithoutTopology)
{
    // Without topology files the logical count is used, capped at 12.
    EXPECT_EQ(zvHardwareInfo::countProcessorCores(16, "/nonexistent/cpu"), 12);
    EXPECT_EQ(zvHardwareInfo::countProcessorCores(4, "/nonexistent/cpu"), 4);

    std::vector<std::pair<int, int>> cpus;
    for (int i = 0; i < 32; i++)
    {
        // Core ids repeat in each package, so only the pair is unique: cpu 17 is package 1, core
        // 0, while cpu 1 is package 0, core 0.
        cpus.push_back({i / 16, (i % 16) / 2}); // 2 packages x 8 cores x 2 threads
    }
    FakeTopology topo(cpus);
    EXPECT_EQ(zvHardwareInfo::countProcessorCores(32, topo.m_root.c_str()), 16);

    EXPECT_GE(zvHardwareInfo::countProcessorCores(), 1);
}

TEST(zvHardwareInfo, FeatureBitsFollowTheVendor)
{
    setVendor("GenuineIntel", 7);
    s_leaves[1].m_edx = (1u << 25) | (1u << 26);
    s_leaves[1].m_ecx = (1u << 0) | (1u << 28);
    s_leaves[2].m_ebx = (1u << 5) | (1u << 8);
    s_leaves[3].m_ecx = 1u << 5;
    zvUint32 f = zvHardwareInfo::computeCpuFeatures(fakeCpuid);
    EXPECT_EQ(f,
              zvUint32(zvHardwareInfo::ALWAYS_SET | zvHardwareInfo::SSE | zvHardwareInfo::SSE2 | zvHardwareInfo::SSE3 |
                       zvHardwareInfo::AVX | zvHardwareInfo::AVX2 | zvHardwareInfo::BMI2 | zvHardwareInfo::LZCNT));

    // Leaf 7 only for Intel with a high enough leaf.
    s_leaves[0].m_eax = 6;
    EXPECT_EQ(zvHardwareInfo::computeCpuFeatures(fakeCpuid) & zvHardwareInfo::AVX2, 0u);
    setVendor("AuthenticAMD", 7);
    s_leaves[2].m_ebx = 1u << 5;
    EXPECT_EQ(zvHardwareInfo::computeCpuFeatures(fakeCpuid) & zvHardwareInfo::AVX2, 0u);

    zvTest::MessageCapture cap;
    setVendor("SomeOtherCPU", 7);
    // Setting every bit shows that an unknown vendor's feature leaves are ignored.
    s_leaves[1].m_edx = ~0u;
    EXPECT_EQ(zvHardwareInfo::computeCpuFeatures(fakeCpuid), zvUint32(zvHardwareInfo::ALWAYS_SET));
    EXPECT_EQ(cap.countId(0x4FA4B98C), 1);
    EXPECT_TRUE(cap.contains("CPU vendor information's ('SomeOtherCPU') not recognized."));
}

TEST(zvHardwareInfo, SingletonObjectOnThisMachine)
{
    zvReferencedObject* o = zvHardwareInfo::create();
    zvHardwareInfo* hw = static_cast<zvHardwareInfo*>(o);
    EXPECT_GE(hw->getNumThreads(), 1);
    EXPECT_TRUE(hw->getCpuFeatures() & zvHardwareInfo::ALWAYS_SET);
    EXPECT_TRUE(hw->getCpuFeatures() & zvHardwareInfo::SSE2);
    o->removeReference();
}

TEST(zvStopwatch, MeasuredRateConvertsToOneSecond)
{
    zvInt64 tps = zvStopwatch::getTicksPerSecond();
    EXPECT_GT(tps, 0);
    EXPECT_EQ(zvStopwatch::getTicksPerSecond(), tps);
    EXPECT_DOUBLE_EQ(zvStopwatch::ticksToSeconds(tps), 1.0);
    zvUint64 a = zvStopwatch::getTickCounter();
    zvUint64 b = zvStopwatch::getTickCounter();
    // Two reads may fall on the same tick, so equality is allowed.
    EXPECT_GE(b, a);
}
