#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    /// One order check, reported with the attribute's own source position.
    struct RangeCheck
    {
        int m_id;
        int m_line;
    };

    void report(const RangeCheck& check, const char* text)
    {
        if (zvError::messageAssert(check.m_id, text, "Common/Base/Reflection/Attributes/zvAttributes", check.m_line))
            zvPlatform::debugBreak();
    }

    /// The values stay stored whatever is reported.
    template <typename T> void checkRange(T absmin, T absmax, T softmin, T softmax, const RangeCheck (&checks)[3])
    {
        if (!(absmin <= absmax))
            report(checks[0], "Make sure that absmin is less or equal than absmax.");
        if (!(softmin <= softmax))
            report(checks[1], "Make sure that softmin is less or equal than softmax.");
        if (!(softmin >= absmin && absmax >= softmax))
            report(checks[2], "Make sure that softmin and softmax are within [absmin,absmax] range.");
    }

    constexpr RangeCheck s_int32Checks[3] = {{0x2FD9E4A8, 63}, {0x2FD9E4A9, 64}, {0x2FD9E4B0, 65}};
    constexpr RangeCheck s_realChecks[3] = {{0x2FD9E4A5, 29}, {0x2FD9E4A6, 30}, {0x2FD9E4A7, 31}};
} // namespace

zvRangeInt32Attribute::zvRangeInt32Attribute(zvInt32 absmin, zvInt32 absmax, zvInt32 softmin, zvInt32 softmax)
    : m_absmin(absmin), m_absmax(absmax), m_softmin(softmin), m_softmax(softmax)
{
    checkRange(absmin, absmax, softmin, softmax, s_int32Checks);
}

void zvRangeRealAttribute::checkOrder() const
{
    checkRange(m_absmin, m_absmax, m_softmin, m_softmax, s_realChecks);
}
