/*
 * Walks an object through its class record and checks number members against the range attributes
 * attached to them. validateObject finds the members, descends into embedded structs and arrays of
 * structs, and hands each ranged value to validateReal or validateInt. Those compare it with an
 * allowed and a recommended range and pass the outcome to report, which words the messages.
 * Leaving the allowed range makes the result false; leaving only the recommended one just warns.
 */
#include <Ai/Pathfinding/Utilities/Serialize/ValidateRange/zvaiValidateRange.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Platform/zvPlatform.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace
{
    constexpr int ID_RANGE_MISSING = 0x22F94884;
    constexpr int ID_OUT_OF_ALLOWED_RANGE = 0x2D62BAAC;
    constexpr int ID_OUT_OF_RECOMMENDED_RANGE = 0x2D62BAAE;

    // Holds the constant as its bit pattern, so the comparison is with that exact float and not
    // with a rounded decimal.
    struct NamedReal
    {
        zvUint32 bits;
        const char* name;
    };

    constexpr NamedReal s_namedReals[] = {
        {0x40490FDBu, "ZV_REAL_PI"},       {0xC0490FDBu, "-ZV_REAL_PI"},  {0x34000000u, "ZV_REAL_EPSILON"},
        {0xB4000000u, "-ZV_REAL_EPSILON"}, {0x00800000u, "ZV_REAL_MIN"},  {0x80800000u, "-ZV_REAL_MIN"},
        {0x7F7FFFEEu, "ZV_REAL_MAX"},      {0xFF7FFFEEu, "-ZV_REAL_MAX"}, {0x5F7FFFF0u, "ZV_REAL_HIGH"},
        {0xDF7FFFF0u, "-ZV_REAL_HIGH"},
    };

    /// A bound as the named constant it equals exactly, else "%f".
    void printBound(char* out, int size, zvReal value)
    {
        for (const NamedReal& named : s_namedReals)
        {
            // Only exact equality yields a name: a bound of 3.14 prints as 3.140000 and not as
            // ZV_REAL_PI.
            if (value == std::bit_cast<zvReal>(named.bits))
            {
                std::snprintf(out, std::size_t(size), "%s", named.name);
                return;
            }
        }
        std::snprintf(out, std::size_t(size), "%f", double(value));
    }

    // Here minInt stands for -2147483647, so the largest int is exactly its negation and prints as
    // -minInt. Other values, -2147483648 among them, print as digits.
    void printBound(char* out, int size, zvInt32 value)
    {
        if (value == -2147483647)
        {
            std::snprintf(out, std::size_t(size), "minInt");
        }
        else if (value == 2147483647)
        {
            std::snprintf(out, std::size_t(size), "-minInt");
        }
        else
        {
            std::snprintf(out, std::size_t(size), "%d", value);
        }
    }

    // The type of the bounds picks the printBound overload. Real bounds of 0 and pi give
    // "[0.000000, ZV_REAL_PI]". The 64-byte buffers hold even the largest float, whose "%f" form
    // takes 47 characters with a sign.
    template <typename T> void rangeText(char* out, int size, T lo, T hi)
    {
        char a[64];
        char b[64];
        printBound(a, sizeof(a), lo);
        printBound(b, sizeof(b), hi);
        std::snprintf(out, std::size_t(size), "[%s, %s]", a, b);
    }

    // Unlike a bound, the value is printed as a number even when it equals a named constant.
    void printValue(char* out, int size, zvReal value)
    {
        std::snprintf(out, std::size_t(size), "%f", double(value));
    }

    void printValue(char* out, int size, zvInt32 value)
    {
        std::snprintf(out, std::size_t(size), "%i", value);
    }

    // The two tests are reported independently, so a value outside both ranges raises an assert
    // and then a warning. With both flags false nothing is sent.
    template <typename T>
    void report(const zvClass& klass, const zvClassMember& member, T value, T absmin, T absmax, T softmin, T softmax,
                bool outsideAllowed, bool outsideRecommended)
    {
        char valueText[64];
        printValue(valueText, sizeof(valueText), value);
        char range[160];
        char text[512];
        if (outsideAllowed)
        {
            rangeText(range, sizeof(range), absmin, absmax);
            std::snprintf(text, sizeof(text),
                          "(val >= range->m_absmin) && (val <= range->m_absmax)\n%s::m_%s out of allowed range. "
                          "Value is %s, range is %s",
                          klass.getName(), member.m_name, valueText, range);
            // The return value of the assert handler decides whether to stop in the debugger.
            if (zvError::messageAssert(ID_OUT_OF_ALLOWED_RANGE, text, __FILE__, __LINE__))
            {
                zvPlatform::debugBreak();
            }
        }
        if (outsideRecommended)
        {
            rangeText(range, sizeof(range), softmin, softmax);
            std::snprintf(text, sizeof(text), "%s::m_%s out of recommended range. Value is %s, range is %s",
                          klass.getName(), member.m_name, valueText, range);
            zvError::messageWarning(ID_OUT_OF_RECOMMENDED_RANGE, text, __FILE__, __LINE__);
        }
    }

    // Compares addresses first and falls back to the name, so a separate record of the same class
    // still matches. A null class or a class without a name is no match.
    bool isRangeClass(const zvClass* klass, const zvClass& rangeClass)
    {
        return klass != ZV_NULL && (klass == &rangeClass || (klass->getName() != ZV_NULL &&
                                                             std::strcmp(klass->getName(), rangeClass.getName()) == 0));
    }

    // Receives the data pointer and the size that begin an array member; the rest of the array
    // object isn't needed here.
    struct ArrayHeader
    {
        const char* m_data;
        zvInt32 m_size;
    };
} // namespace

// True means within the allowed range, bounds included. With allowed [0, 10] and recommended [1,
// 5], a value of 7 is warned about yet returns true, while 11 is reported twice and returns false.
// A missing range asserts and counts as valid.
bool zvaiValidateRange::validateReal(const zvClass& klass, const zvRangeRealAttribute* range, zvReal value,
                                     const zvClassMember& member)
{
    ZV_ASSERT(ID_RANGE_MISSING, range != ZV_NULL, "range");
    if (range == ZV_NULL)
    {
        return true;
    }
    // A NaN compares false with both bounds: the negated tests take it as outside.
    const bool outsideAllowed = !(value >= range->m_absmin) || !(value <= range->m_absmax);
    const bool outsideRecommended = !(value >= range->m_softmin) || !(value <= range->m_softmax);
    report(klass, member, value, range->m_absmin, range->m_absmax, range->m_softmin, range->m_softmax, outsideAllowed,
           outsideRecommended);
    return !outsideAllowed;
}

// Same rules as validateReal; integers have no NaN, so the direct comparisons are enough.
bool zvaiValidateRange::validateInt(zvInt32 value, const zvClass& klass, const zvClassMember& member,
                                    const zvRangeInt32Attribute* range)
{
    ZV_ASSERT(ID_RANGE_MISSING, range != ZV_NULL, "range");
    if (range == ZV_NULL)
    {
        return true;
    }
    const bool outsideAllowed = value < range->m_absmin || value > range->m_absmax;
    report(klass, member, value, range->m_absmin, range->m_absmax, range->m_softmin, range->m_softmax, outsideAllowed,
           value < range->m_softmin || value > range->m_softmax);
    return !outsideAllowed;
}

// The recursive calls stand to the left of "&& allowed" throughout. The other way round, the first
// failure would short-circuit the rest and later members would go unreported.
bool zvaiValidateRange::validateObject(const void* object, const zvClass& klass)
{
    if (object == ZV_NULL)
    {
        return true;
    }
    bool allowed = true;
    const char* base = static_cast<const char*>(object);
    for (int i = 0; i < klass.getNumMembers(); ++i)
    {
        const zvClassMember& member = klass.getMember(i);
        const char* at = base + member.getOffset();
        switch (member.getType())
        {
        case zvClassMember::TYPE_INT32:
        case zvClassMember::TYPE_REAL:
        {
            const zvCustomAttributes* attributes = member.m_attributes;
            // A member without attributes skips the loop. Attributes of other classes are passed
            // over, and a member with several range attributes is tested against each of them.
            for (int a = 0; attributes != ZV_NULL && a < attributes->m_numAttributes; ++a)
            {
                const zvVariant& v = attributes->m_attributes[a].m_value;
                if (isRangeClass(v.m_class, zvRangeRealAttributeClass))
                {
                    zvReal value;
                    // Copied because the address is only a byte pointer into the object; memcpy
                    // asks for no alignment or type.
                    std::memcpy(&value, at, sizeof(value));
                    allowed =
                        validateReal(klass, static_cast<const zvRangeRealAttribute*>(v.m_object), value, member) &&
                        allowed;
                }
                else if (isRangeClass(v.m_class, zvRangeInt32AttributeClass))
                {
                    zvInt32 value;
                    std::memcpy(&value, at, sizeof(value));
                    allowed =
                        validateInt(value, klass, member, static_cast<const zvRangeInt32Attribute*>(v.m_object)) &&
                        allowed;
                }
            }
            break;
        }
        // An embedded struct lies at the member's own address, so the walk continues there with
        // the struct's class.
        case zvClassMember::TYPE_STRUCT:
            allowed = validateObject(at, member.getStructClass()) && allowed;
            break;
        case zvClassMember::TYPE_ARRAY:
        case zvClassMember::TYPE_INPLACEARRAY:
        case zvClassMember::TYPE_SIMPLEARRAY:
        {
            // Ranges are looked up on the members of a class, so arrays of plain values have
            // nothing to check against.
            if (member.getSubType() != zvClassMember::TYPE_STRUCT)
            {
                break;
            }
            ArrayHeader header;
            std::memcpy(&header.m_data, at, sizeof(header.m_data));
            // The size is read from directly behind the data pointer, for all three array types
            // alike.
            std::memcpy(&header.m_size, at + sizeof(void*), sizeof(header.m_size));
            const zvClass& elementClass = member.getStructClass();
            // A null data pointer or a size of zero or less ends the loop before any element is
            // read.
            for (int e = 0; header.m_data != ZV_NULL && e < header.m_size; ++e)
            {
                // Elements are spaced by the object size in their class record: with 48 bytes,
                // element 3 begins at byte 144.
                allowed =
                    validateObject(header.m_data + std::ptrdiff_t(e) * elementClass.getObjectSize(), elementClass) &&
                    allowed;
            }
            break;
        }
        // Pointer members end up here and are not followed, so the walk stays within the object
        // and its arrays of structs.
        default:
            break;
        }
    }
    return allowed;
}
