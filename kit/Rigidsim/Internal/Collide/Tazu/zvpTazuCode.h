#pragma once

// The reference-counted holder of one Tazu byte code and its integer frame.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpTazuCode : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuCode)

    /// Where the code's integer domain sits in world space.
    struct CodeInfo
    {
        /// x, y, z: world position of integer 0; w: scale in integer units per world unit.
        zvVector4f m_offset;
    };
    static_assert(sizeof(CodeInfo) == 16);

    enum BuildType : zvInt8
    {
        BUILT_WITH_CHUNK_SUBDIVISION = 0,
        BUILT_WITHOUT_CHUNK_SUBDIVISION = 1,
        BUILD_NOT_SET = 2
    };

    /// Empty data, zero info, BUILD_NOT_SET, one reference held by the creator.
    zvpTazuCode();
    /// Loading in place: sets the table only, the loaded bytes are restored around it.
    explicit zvpTazuCode(zvFinishFlag) {}
    ~zvpTazuCode() override;

    CodeInfo m_info;
    /// The code from byte 0, followed by three 0xCD padding bytes; never empty once built.
    zvArray<zvUint8> m_data;
    BuildType m_buildType;
};
static_assert(sizeof(zvpTazuCode) == 64, "64-bit layout: base 16, info 16, data 16, build type + padding");
