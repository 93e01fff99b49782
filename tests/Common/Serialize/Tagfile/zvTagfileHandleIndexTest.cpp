#include <Common/Serialize/Tagfile/zvTagfileHandleIndex.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
    zvDataObject::Handle handleAt(std::uint64_t address, std::uint64_t second = 0)
    {
        zvDataObject::Handle h = {reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)),
                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(second))};
        return h;
    }
} // namespace

TEST(zvTagfileHandleIndex, EveryAddressLayoutKeepsItsHandlesApart)
{
    // Neighbouring units of one page, a page's stride, strides that share the
    // low bits the slots are taken from, and addresses past 2^63.
    const struct
    {
        std::uint64_t first;
        std::uint64_t stride;
    } layouts[] = {{0x7f0000001000ull, 16},
                   {0x7f0000001008ull, 8},
                   {0x7f0000000000ull, 4096},
                   {0x7f0000000000ull, std::uint64_t(1) << 20},
                   {0x100000ull, std::uint64_t(1) << 32},
                   {0x10ull, (std::uint64_t(1) << 44) + 16},
                   {0x8000000000000000ull, 16},
                   {0xFFFFFF0000000000ull, 4096}};
    for (const auto& layout : layouts)
    {
        const int n = 20000;
        zvTagfileHandleIndex index;
        std::vector<zvDataObject::Handle> handles;
        for (int i = 0; i < n; i++)
        {
            handles.push_back(handleAt(layout.first + layout.stride * std::uint64_t(i)));
            // Filed by either way in, the one probe finding or adding.
            if (i % 2)
            {
                ASSERT_TRUE(index.insert(handles.back(), i));
            }
            else
            {
                ASSERT_EQ(index.findOrInsertPlain(handles.back(), i), -1);
            }
            ASSERT_EQ(index.findOrInsertPlain(handles.back(), -5), i);
        }
        // The same first words with a second word, which a native world's handles have.
        for (int i = 0; i < n; i += 7)
        {
            ASSERT_TRUE(index.insert(handleAt(layout.first + layout.stride * std::uint64_t(i), 0x40), n + i));
        }
        EXPECT_EQ(index.getSize(), n + (n + 6) / 7);
        // With second words in the index the finding and adding takes the chains.
        EXPECT_EQ(index.findOrInsertPlain(handles[0], -5), 0);
        EXPECT_EQ(index.findOrInsertPlain(handles[1], -5), 1);
        const zvDataObject::Handle extra = handleAt(layout.first + layout.stride * std::uint64_t(n + 1));
        EXPECT_EQ(index.findOrInsertPlain(extra, 3 * n), -1);
        EXPECT_EQ(index.find(extra), 3 * n);
        EXPECT_EQ(index.getSize(), n + 1 + (n + 6) / 7);
        for (int i = 0; i < n; i++)
        {
            ASSERT_EQ(index.find(handles[size_t(i)]), i) << std::hex << layout.stride << " " << i;
            ASSERT_EQ(index.find(handleAt(layout.first + layout.stride * std::uint64_t(i), 0x40)), i % 7 ? -1 : n + i);
        }
        // Never inserted: past the end, and between two handles where the stride leaves room.
        EXPECT_EQ(index.find(handleAt(layout.first + layout.stride * std::uint64_t(n))), -1);
        if (layout.stride > 8)
        {
            EXPECT_EQ(index.find(handleAt(layout.first + 8)), -1);
        }
    }
}
