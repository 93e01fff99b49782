// Writes a target's seed inputs, made with the kit's own builders, into a
// directory: zvFuzzSeeds TARGET DIR.

#include "zvFuzzTarget.h"

#include <cstdio>
#include <string>

// Looks up the named target, collects its seeds in memory and writes each to a numbered file,
// seed-0 onwards, in a directory that must already exist; bad usage or an unknown target returns
// 2, a failed write 1.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s TARGET DIR\n", argv[0]);
        return 2;
    }
    const zvFuzz::Target* target = zvFuzz::findTarget(argv[1]);
    if (!target)
    {
        std::fprintf(stderr, "no fuzz target %s; targets:", argv[1]);
        for (const zvFuzz::Target* t : zvFuzz::targets())
            std::fprintf(stderr, " %s", t->m_name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Must come before the seeds are built, as the kit's builders need the memory system and
    // router.
    zvFuzz::installKitEnvironment();
    std::vector<zvFuzz::Bytes> seeds;
    target->m_seeds(seeds);
    for (std::size_t i = 0; i < seeds.size(); ++i)
    {
        const std::string path = std::string(argv[2]) + "/seed-" + std::to_string(i);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // A short write counts as a failure, like a file that cannot be opened.
        if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size())
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    std::printf("%zu seeds for %s\n", seeds.size(), target->m_name);
    return 0;
}
