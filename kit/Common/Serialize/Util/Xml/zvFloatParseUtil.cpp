#include <Common/Serialize/Util/Xml/zvFloatParseUtil.h>

#include <Common/Serialize/Util/Xml/zvParserBuffer.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/SubString/zvSubString.h>
#include <Common/Base/System/Error/zvError.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
    struct SpecialText
    {
        const char* m_text;
        zvUint32 m_bits;
    };

    // Indexed by zvFloatParseUtil::FloatClass.
    const SpecialText s_specials[5] = {
        {"-1.#INF00", 0xFF800000u}, {"1.#INF00", 0x7F800000u},  {"-1.#QNAN0", 0xFF800001u},
        {"1.#QNAN0", 0x7F800001u},  {"-1.#IND00", 0xFFC00000u},
    };

    ZV_FORCE_INLINE zvUint32 floatBits(float f)
    {
        return std::bit_cast<zvUint32>(f);
    }

    ZV_FORCE_INLINE float bitsFloat(zvUint32 u)
    {
        return std::bit_cast<float>(u);
    }

    /// Exact powers of ten as doubles.
    constexpr double s_powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

    /// The "%g" text of a float's value d that is an exact decimal of at most
    /// 6 significant digits and 6 decimals: those digits, as "%g" prints them.
    /// Such a value lies between 1e-4 and 1e6 (or is 0), where "%g" uses no
    /// exponent, and d * 10^k is exact, a float's 24 bits times 5^k < 2^14.
    /// False for any other value.
    bool shortFloatText(double d, zvStringBuf& out)
    {
        const bool negative = std::signbit(d);
        const double a = negative ? -d : d;
        for (int k = 0; k <= 6; k++)
        {
            const double m = a * s_powersOfTen[k];
            if (!(m < 1e6))
            {
                return false;
            }
            zvInt32 digits = zvInt32(m);
            if (double(digits) != m)
            {
                continue;
            }
            // Written backwards: the k decimals, the point, the whole part.
            char buf[16];
            char* p = buf + sizeof(buf);
            for (int i = 0; i < k; i++)
            {
                *--p = char('0' + digits % 10);
                digits /= 10;
            }
            if (k > 0)
            {
                *--p = '.';
            }
            do
            {
                *--p = char('0' + digits % 10);
                digits /= 10;
            } while (digits != 0);
            if (negative)
            {
                *--p = '-';
            }
            out.set(p, int(buf + sizeof(buf) - p));
            return true;
        }
        return false;
    }

    template <typename T> void text(T value, zvFloatParseUtil::FloatClass c, zvStringBuf& out)
    {
        if (c != zvFloatParseUtil::CLASS_FINITE)
        {
            out = s_specials[c].m_text;
            return;
        }
        const double d = double(value);
        const zvUint64 bits = std::bit_cast<zvUint64>(d);
        if ((bits & 0x7FF0000000000000ull) == 0 && (bits & 0x000FFFFFFFFFFFFFull) != 0)
        {
            // A subnormal (told by its bits: a compare would see zero while
            // denormals are flushed), which the fast conversion reads as zero then.
            out.printf("%g", d);
            return;
        }
        if constexpr (sizeof(T) == sizeof(float))
        {
            if (shortFloatText(d, out))
            {
                return;
            }
        }
        // The text of "%g" in the "C" locale, without the cost of printf.
        char buf[32];
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::general, 6);
        out.set(buf, int(r.ptr - buf));
    }

    /// "-"? digits ("." digits)?, at most 15 digits in all: the digits make an
    /// exact integer below 2^53 and the power of ten is exact, so one division
    /// gives the correctly rounded double, as the full conversion does. False
    /// for any other text, which the full conversion reads.
    constexpr int MAX_SHORT_DIGITS = 15;

    ZV_FORCE_INLINE bool parseShortDecimal(const char* s, const char* e, float& out)
    {
        const bool negative = *s == '-';
        const char* p = s + (negative ? 1 : 0);
        const char* point = ZV_NULL;
        zvInt64 mantissa = 0;
        int digits = 0;
        for (; p < e; ++p)
        {
            const unsigned d = unsigned(zvUint8(*p)) - unsigned('0');
            if (d <= 9)
            {
                if (++digits > MAX_SHORT_DIGITS)
                {
                    return false;
                }
                mantissa = mantissa * 10 + zvInt64(d);
            }
            else if (*p == '.' && !point && digits > 0)
            {
                point = p;
            }
            else
            {
                return false;
            }
        }
        const int decimals = point ? int(e - point) - 1 : 0;
        if (digits == 0 || (point && decimals == 0))
        {
            return false;
        }
        const double value = double(mantissa) / s_powersOfTen[decimals];
        out = float(negative ? -value : value);
        return true;
    }

    void appendPoint(zvStringBuf& out)
    {
        if (out.indexOfChar('.') < 0)
        {
            out.append(".0");
        }
    }
} // namespace

zvResult zvFloatParseUtil::parse(const zvSubString& str, float& out)
{
    const int len = str.getLength();
    ZV_ASSERT(0x24243AAA, len > 0, "str.length() > 0");
    if (len <= 0 || len > 64)
    {
        return ZV_FAILURE;
    }
    const char* s = str.m_start;
    const char* e = str.m_end;
    if (parseShortDecimal(s, e, out))
    {
        return ZV_SUCCESS;
    }
    if (std::memchr(s, '#', size_t(len)))
    {
        for (const SpecialText& t : s_specials)
        {
            if (str.equalsCString(t.m_text))
            {
                out = bitsFloat(t.m_bits);
                return ZV_SUCCESS;
            }
        }
        return ZV_FAILURE;
    }
    // The conversion would also read "inf", "nan" and their kin, which are
    // not this format's texts: a number starts with a digit or a point.
    const char* p = s + (*s == '-' || *s == '+' ? 1 : 0);
    if (p == e || !(zvParserBuffer::isDigit(*p) || (*p == '.' && p + 1 < e && zvParserBuffer::isDigit(p[1]))))
    {
        return ZV_FAILURE;
    }
    // A leading "+" is not read by from_chars; the sign is put back after.
    double value = 0.0;
    const char* first = (*s == '+') ? p : s;
    const std::from_chars_result r = std::from_chars(first, e, value, std::chars_format::general);
    if (r.ec != std::errc())
    {
        return ZV_FAILURE;
    }
    // The writers append ".0" to every text without a full stop, so a value
    // in exponent form is stored as e.g. "1e+10.0".
    const bool pointAfterExponent = (e - r.ptr == 2 && r.ptr[0] == '.' && r.ptr[1] == '0' &&
                                     std::memchr(first, 'e', size_t(r.ptr - first)) != ZV_NULL);
    if (r.ptr != e && !pointAfterExponent)
    {
        return ZV_FAILURE;
    }
    out = float(value);
    return ZV_SUCCESS;
}

zvFloatParseUtil::FloatClass zvFloatParseUtil::getFloatClass(float f)
{
    const zvUint32 u = floatBits(f);
    if ((u & 0x7F800000u) != 0x7F800000u)
    {
        return CLASS_FINITE;
    }
    switch (u)
    {
    case 0xFF800000u:
        return CLASS_NEG_INF;
    case 0x7F800000u:
        return CLASS_POS_INF;
    case 0xFFC00000u:
        return CLASS_IND;
    default:
        return (u & 0x80000000u) ? CLASS_NEG_NAN : CLASS_POS_NAN;
    }
}

zvFloatParseUtil::FloatClass zvFloatParseUtil::getDoubleClass(double d)
{
    const zvUint64 u = std::bit_cast<zvUint64>(d);
    const zvUint32 hi = zvUint32(u >> 32);
    const zvUint32 lo = zvUint32(u);
    if ((hi & 0x7FF00000u) != 0x7FF00000u)
    {
        return CLASS_FINITE;
    }
    // The low word decides too: a NaN whose high word looks like an infinity
    // must not be written as one.
    if (lo == 0)
    {
        switch (hi)
        {
        case 0xFFF00000u:
            return CLASS_NEG_INF;
        case 0x7FF00000u:
            return CLASS_POS_INF;
        case 0xFFF80000u:
            return CLASS_IND;
        default:
            break;
        }
    }
    return (hi & 0x80000000u) ? CLASS_NEG_NAN : CLASS_POS_NAN;
}

float zvFloatParseUtil::getSpecialValue(FloatClass c)
{
    return c == CLASS_FINITE ? 0.0f : bitsFloat(s_specials[c].m_bits);
}

bool zvFloatParseUtil::equals(float a, float b)
{
    const FloatClass c = getFloatClass(a);
    return c == getFloatClass(b) && (c != CLASS_FINITE || a == b);
}

bool zvFloatParseUtil::equals(double a, double b)
{
    const FloatClass c = getDoubleClass(a);
    return c == getDoubleClass(b) && (c != CLASS_FINITE || a == b);
}

void zvFloatParseUtil::calcFloatText(float f, zvStringBuf& out)
{
    text(f, getFloatClass(f), out);
}

void zvFloatParseUtil::calcFloatText(double d, zvStringBuf& out)
{
    text(d, getDoubleClass(d), out);
}

void zvFloatParseUtil::calcFloatTextWithPoint(float f, zvStringBuf& out)
{
    const FloatClass c = getFloatClass(f);
    text(f, c, out);
    if (c == CLASS_FINITE)
    {
        appendPoint(out);
    }
}

void zvFloatParseUtil::calcFloatTextWithPoint(double d, zvStringBuf& out)
{
    const FloatClass c = getDoubleClass(d);
    text(d, c, out);
    if (c == CLASS_FINITE)
    {
        appendPoint(out);
    }
}
