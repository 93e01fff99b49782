#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <sstream>

namespace zvTest
{
    GoldenCounts countGolden(const char* golden)
    {
        GoldenCounts counts;
        std::istringstream lines(golden);
        std::string line;
        bool inLayouts = false;
        bool recordHasFixUp = false;
        while (std::getline(lines, line))
        {
            const size_t indent = line.find_first_not_of(' ');
            if (indent == std::string::npos)
            {
                continue;
            }
            const std::string text = line.substr(indent);
            if (indent == 0 && text.compare(0, 8, "layouts ") == 0)
            {
                inLayouts = true;
                counts.m_scopes.push_back({text.substr(8), 0, 0});
            }
            else if (inLayouts)
            {
                if (indent == 2)
                {
                    ++counts.m_scopes.back().m_layouts;
                    const size_t end = text.find(' ');
                    counts.m_scopes.back().m_plain += end != std::string::npos && text.substr(end) == " plain";
                }
            }
            else if (indent == 0)
            {
                ++counts.m_records;
                recordHasFixUp = false;
                const bool hasParent = text.find(" : ") != std::string::npos;
                const bool hasTypeInfo =
                    text.find(" no type info") == std::string::npos && text.find(" not listed") == std::string::npos;
                counts.m_typeInfos += hasParent && hasTypeInfo;
            }
            else if (text.compare(0, 7, "fix-up ") == 0)
            {
                ++counts.m_fixUpFields;
                counts.m_fixUpRecords += !recordHasFixUp;
                recordHasFixUp = true;
            }
            else
            {
                for (size_t at = text.find("zv.RangeInt32("); at != std::string::npos;
                     at = text.find("zv.RangeInt32(", at + 1))
                {
                    ++counts.m_rangeInt32;
                }
            }
        }
        return counts;
    }

    void expectGoldenCounts(const char* golden, const GoldenCounts& expected)
    {
        const GoldenCounts counts = countGolden(golden);
        EXPECT_EQ(expected.m_records, counts.m_records) << "records";
        EXPECT_EQ(expected.m_typeInfos, counts.m_typeInfos) << "type infos";
        EXPECT_EQ(expected.m_fixUpRecords, counts.m_fixUpRecords) << "fix-up initialisers";
        EXPECT_EQ(expected.m_fixUpFields, counts.m_fixUpFields) << "fixed-up members";
        EXPECT_EQ(expected.m_rangeInt32, counts.m_rangeInt32) << "integer ranges";
        ASSERT_EQ(expected.m_scopes.size(), counts.m_scopes.size()) << "scopes";
        for (size_t i = 0; i < counts.m_scopes.size(); ++i)
        {
            const GoldenCounts::Scope& want = expected.m_scopes[i];
            EXPECT_EQ(want.m_name, counts.m_scopes[i].m_name);
            EXPECT_EQ(want.m_layouts, counts.m_scopes[i].m_layouts) << want.m_name;
            if (want.m_plain >= 0)
            {
                EXPECT_EQ(want.m_plain, counts.m_scopes[i].m_plain) << want.m_name;
            }
        }
    }
} // namespace zvTest
