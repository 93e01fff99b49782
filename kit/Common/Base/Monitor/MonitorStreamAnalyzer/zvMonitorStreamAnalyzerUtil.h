#pragma once

// Small helpers shared by the analyzer's source files.

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <cstring>

namespace zvMonitorStreamAnalyzerUtil
{
    ZV_FORCE_INLINE bool isSlot(int i)
    {
        return i >= 0 && i < zvMonitorStreamAnalyzer::NUM_VALUES;
    }

    /// The name part of a label (from its third character); tolerates labels
    /// shorter than their two kind letters.
    ZV_FORCE_INLINE const char* nameOf(const char* label)
    {
        return label[0] == 0 ? label : (label[1] == 0 ? label + 1 : label + 2);
    }

    /// The label from its second character.
    ZV_FORCE_INLINE const char* afterKind(const char* label)
    {
        return label[0] == 0 ? label : label + 1;
    }

    /// Reads a record from a possibly unaligned entry.
    template <typename T> ZV_FORCE_INLINE T readEntry(const char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        return v;
    }

    template <typename T> ZV_FORCE_INLINE T readWord(const char* p)
    {
        T v;
        std::memcpy(&v, p, sizeof(T));
        return v;
    }

    template <typename T> ZV_FORCE_INLINE void writeWord(char* p, T v)
    {
        std::memcpy(p, &v, sizeof(T));
    }

    /// Warns while id is enabled, then disables it.
    void warnOnce(int id, const char* text);
} // namespace zvMonitorStreamAnalyzerUtil
