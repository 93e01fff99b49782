/*
 * Creates, mixes, prints and parses 128-bit identifiers held as four 32-bit words. The text and
 * bit-forcing code share one layout: the first word is the first text group, the second holds the
 * next two groups with the earlier one in its low half, and the last eight bytes are taken in
 * memory order. toString and setFromString mirror each other on that layout, so a change to one
 * needs the same change in the other.
 */
#include <Common/Base/Types/Uuid/zvUuid.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Uuid/zvUuidPseudoRandomGenerator.h>

#include <cstring>

namespace
{
    const zvUuid s_nil(0, 0, 0, 0);

    ZV_FORCE_INLINE zvUint32 byteSwap(zvUint32 v)
    {
        return __builtin_bswap32(v);
    }

    ZV_FORCE_INLINE void forceVersionAndVariant(zvUuid& u)
    {
        // The version digit is the top four bits of the high half: 0xABCD1234 becomes 0x4BCD1234.
        u.m_data[1] = (((u.m_data[1] >> 16) & 0x0FFFu) | 0x4000u) << 16 | (u.m_data[1] & 0xFFFFu);
        // The variant sits in the low byte, which is byte 8 in little-endian memory: 0xFF becomes
        // 0xBF.
        u.m_data[2] = (u.m_data[2] & ~0xFFu) | ((u.m_data[2] & 0x3Fu) | 0x80u);
    }

    ZV_FORCE_INLINE int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    zvUint32 parseHex(const char* s, int n)
    {
        zvUint32 v = 0;
        for (int i = 0; i < n; ++i)
        {
            // The characters must already be checked, as hexValue's -1 would set every bit. For
            // "1f", v is 1, then 16 | 15 = 31.
            v = (v << 4) | zvUint32(hexValue(s[i]));
        }
        return v;
    }

    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(zvUuid, m_data, UINT32, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvUuid, zvUuid, ZV_NULL, 1, 0, ZV_NULL, s_members, ZV_NULL);
ZV_TYPE_INFO_CONSTANT(zvUuid, zvUuid, zvUuid_finishCtor, zvUuid_cleanup);

const zvClass* zvUuid_staticClass()
{
    return &zvUuidClass;
}
// Plain words: a loaded UUID is complete as it is.
void zvUuid_finishCtor(void*, int) {}
void zvUuid_cleanup(void*) {}

bool zvUuid::notEqual(const zvUuid& o) const
{
    return m_data[0] != o.m_data[0] || m_data[1] != o.m_data[1] || m_data[2] != o.m_data[2] || m_data[3] != o.m_data[3];
}

const zvUuid& zvUuid::getNil()
{
    return s_nil;
}

void zvUuid::generateUuid()
{
    // The lock covers all four draws, since the generator's state is shared by the process.
    zvReferencedObject::lockAll();
    zvUuidPseudoRandomGenerator* gen = zvUuidPseudoRandomGenerator::getInstancePtr();
    ZV_ASSERT(0x4E4FC206, gen != ZV_NULL, "The UUID generator singleton has not been created");
    zvUint32 r[4] = {0, 0, 0, 0};
    for (int i = 0; gen != ZV_NULL && i < 4; ++i)
    {
        r[i] = gen->getRand32();
    }
    m_data[0] = r[0];
    // The low 12 bits go under the version and the top 16 become the low half: 0x12345678 gives
    // 0x46781234, printed as 1234-4678.
    m_data[1] = (((r[1] & 0x0FFFu) | 0x4000u) << 16) | (r[1] >> 16);
    // Swapped before the variant is set, so the variant lands in the byte printed first:
    // 0x11223344 becomes 0x44332211, then 0x44332291.
    m_data[2] = byteSwap(r[2]);
    m_data[2] = (m_data[2] & ~0xFFu) | ((m_data[2] & 0x3Fu) | 0x80u);
    m_data[3] = byteSwap(r[3]);
    zvReferencedObject::unlockAll();
}

void zvUuid::setCombination(const zvUuid& srcUuid1, const zvUuid& srcUuid2)
{
    // XOR gives the same result in either order. Equal inputs would cancel to zero, and a nil
    // input would contribute nothing.
    ZV_ASSERT(0x4E4FC205, srcUuid1 != srcUuid2, "srcUuid1 != srcUuid2");
    ZV_ASSERT(0x6953BBF4, srcUuid1 != getNil(), "srcUuid1 != getNil()");
    ZV_ASSERT(0x680EE458, srcUuid2 != getNil(), "srcUuid2 != getNil()");
    for (int i = 0; i < 4; ++i)
    {
        m_data[i] = srcUuid1.m_data[i] ^ srcUuid2.m_data[i];
    }
    forceVersionAndVariant(*this);
}

void zvUuid::setCombinationWithText(const zvUuid& uuid, const char* text)
{
    *this = uuid;
    zvUint8* bytes = reinterpret_cast<zvUint8*>(m_data);
    for (int i = 0; text != ZV_NULL && text[i] != 0; ++i)
    {
        // Text wraps over bytes 10 to 15, the seventh character landing on byte 10 again. Version
        // and variant lie earlier and are kept; null or empty text gives a plain copy.
        bytes[10 + (i % 6)] ^= zvUint8(text[i]);
    }
}

const char* zvUuid::toString(zvStringBuf& buf) const
{
    const zvUint8* b = reinterpret_cast<const zvUint8*>(m_data);
    buf.printf("%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x", m_data[0], m_data[1] & 0xFFFFu, m_data[1] >> 16,
               b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf.cString();
}

bool zvUuid::isValidUuidString(const char* text)
{
    if (text == ZV_NULL || zvString::strLen(text) != 36)
    {
        return false;
    }
    for (int i = 0; i < 36; ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : hexValue(text[i]) < 0)
        {
            return false;
        }
    }
    return true;
}

zvResult zvUuid::setFromString(const char* text)
{
    if (!isValidUuidString(text))
    {
        return ZV_FAILURE;
    }
    zvUint32 d[4];
    d[0] = parseHex(text, 8);
    // The later group goes in the high half: 4455-6677 gives 0x66774455.
    d[1] = parseHex(text + 9, 4) | (parseHex(text + 14, 4) << 16);
    zvUint8 bytes[8];
    // Text offsets of the last eight bytes, stepping over the dash at 23.
    const int pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = zvUint8(parseHex(text + pos[i], 2));
    }
    std::memcpy(&d[2], bytes, 8);
    set(d[0], d[1], d[2], d[3]);
    return ZV_SUCCESS;
}
