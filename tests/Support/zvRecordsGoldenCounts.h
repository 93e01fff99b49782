#pragma once

// Counts of a registration golden (the form of Support/zvRecordsGolden.h),
// so that a test can hold a transcribed table to the figures it was given.

#include <string>
#include <vector>

namespace zvTest
{
    struct GoldenCounts
    {
        int m_records = 0;
        /// Records with a parent and a type info: those whose type info is completed at start-up.
        int m_typeInfos = 0;
        /// Records with fix-up rows (one initialiser each), and the fix-up rows themselves.
        int m_fixUpRecords = 0;
        int m_fixUpFields = 0;
        /// "zv.RangeInt32" attributes named by member rows.
        int m_rangeInt32 = 0;
        struct Scope
        {
            std::string m_name;
            int m_layouts = 0;
            int m_plain = -1;
        };
        std::vector<Scope> m_scopes;
    };

    GoldenCounts countGolden(const char* golden);
    /// Adds a test failure for every figure of golden that differs from expected; a plain count of -1 is not
    /// checked.
    void expectGoldenCounts(const char* golden, const GoldenCounts& expected);
} // namespace zvTest
