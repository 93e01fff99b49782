// Replays every stored input of every fuzz target, and the targets' seeds,
// through the fuzz entries: a found input becomes a regression test by adding
// its file under corpus/<target>/.

#include "zvFuzzTarget.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
    class FuzzReplay : public ::testing::TestWithParam<const zvFuzz::Target*>
    {
    };

    std::string nameOf(const ::testing::TestParamInfo<const zvFuzz::Target*>& info)
    {
        return info.param->m_name;
    }
} // namespace

TEST_P(FuzzReplay, CorpusAndSeedsRunClean)
{
    const zvFuzz::Target& target = *GetParam();
    zvTest::MessageCapture cap;
    std::vector<zvFuzz::Bytes> seeds;
    target.m_seeds(seeds);
    EXPECT_FALSE(seeds.empty());
    for (const zvFuzz::Bytes& s : seeds)
    {
        target.m_run(s.data(), s.size());
        cap.clear();
    }
    const std::filesystem::path dir = std::filesystem::path(ZV_FUZZ_CORPUS_DIR) / target.m_name;
    if (!std::filesystem::is_directory(dir))
        return;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
    {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const zvFuzz::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        target.m_run(bytes.data(), bytes.size());
        cap.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(zvFuzz::targets()), nameOf);
