#include <Support/zvRecordsGoldenCounts.h>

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
} // namespace zvTest
