#pragma once

// 128-bit identifiers: random version-4 generation, combination, and the
// 36-character 8-4-4-4-12 text form.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;
class zvStringBuf;
class zvTypeInfo;

class zvUuid
{
public:
    ZV_FORCE_INLINE zvUuid() { set(0, 0, 0, 0); }
    ZV_FORCE_INLINE zvUuid(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d) { set(a, b, c, d); }

    ZV_FORCE_INLINE void set(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d)
    {
        m_data[0] = a;
        m_data[1] = b;
        m_data[2] = c;
        m_data[3] = d;
    }
    bool notEqual(const zvUuid& other) const;
    ZV_FORCE_INLINE bool operator!=(const zvUuid& other) const { return notEqual(other); }
    ZV_FORCE_INLINE bool operator==(const zvUuid& other) const { return !notEqual(other); }

    static const zvUuid& getNil();

    /// A fresh random version-4 UUID from the process-wide generator.
    void generateUuid();
    /// XOR of two UUIDs with the version and variant bits forced.
    void setCombination(const zvUuid& srcUuid1, const zvUuid& srcUuid2);
    /// A copy of uuid with the text's bytes mixed into its last six bytes.
    void setCombinationWithText(const zvUuid& uuid, const char* text);

    const char* toString(zvStringBuf& buf) const;
    static bool isValidUuidString(const char* text);
    /// ZV_FAILURE (UUID unchanged) when the text is not valid.
    zvResult setFromString(const char* text);

    zvUint32 m_data[4];
};

static_assert(sizeof(zvUuid) == 16, "four 32-bit words");

extern zvClass zvUuidClass;
extern const zvTypeInfo zvUuidTypeInfo;
const zvClass* zvUuid_staticClass();
void zvUuid_finishCtor(void* object, int finishFlag);
void zvUuid_cleanup(void* object);
