// The AI internal library's records against their golden rows, and the golden
// against the figures of the table it transcribes.

#include <Ai/Internal/Registration/zvAiInternalStaticLists.h>

#include "zvAiInternalRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZVAI_INTERNAL_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD

    int occurrences(const char* text, const char* word)
    {
        int n = 0;
        for (const char* at = std::strstr(text, word); at != ZV_NULL; at = std::strstr(at + 1, word))
        {
            ++n;
        }
        return n;
    }
} // namespace

TEST(zvAiInternalRecordsGolden, GoldenHoldsTheTableFigures)
{
    const zvTest::GoldenCounts counts = zvTest::countGolden(zvAiInternalRecordsGolden);
    EXPECT_EQ(15, counts.m_records);
    EXPECT_EQ(3, counts.m_typeInfos);
    EXPECT_EQ(7, counts.m_fixUpRecords);
    EXPECT_EQ(10, counts.m_fixUpFields);
    EXPECT_EQ(6, counts.m_rangeInt32);
    const struct
    {
        const char* m_scope;
        int m_layouts;
    } expected[] = {{"zvaiInternal", 108}, {"zvaiInternalInternal", 39}, {"zvaiInternalClient", 4}};
    ASSERT_EQ(3u, counts.m_scopes.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].m_scope, counts.m_scopes[i].m_name);
        EXPECT_EQ(expected[i].m_layouts, counts.m_scopes[i].m_layouts) << expected[i].m_scope;
    }
    // The two character heights carry one text in two attribute records.
    EXPECT_EQ(2,
              occurrences(zvAiInternalRecordsGolden, "\"The character height used to extrude the input geometry.\""));
}

TEST(zvAiInternalRecordsGolden, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt = zvTest::expectRecordsMatchGolden(s_records, zvAiInternalRecordsGolden);
    EXPECT_EQ(notBuilt.end(), std::find(notBuilt.begin(), notBuilt.end(), "record zvaiNavMeshEdgeMatchingParameters"));
    // The rest of the table waits for the generation settings and their tools.
    EXPECT_EQ(14 + 151, int(notBuilt.size()));
}
