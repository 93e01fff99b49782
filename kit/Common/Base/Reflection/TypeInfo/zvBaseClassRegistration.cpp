#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Container/String/zvStringObject.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformf.h>
#include <Common/Base/Math/Types/zvUFloat8.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamStringMap.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvSimpleLocalFrame.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>
#include <Common/Base/Types/Uuid/zvUuid.h>
#include <Common/Base/Types/Uuid/zvUuidPseudoRandomGenerator.h>

#include <cstring>
#include <new>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The check's fields are private; this friend reads their offsets.
struct zvMultiThreadCheckLayout
{
    static constexpr zvUint16 threadId = ZV_REFLECT_OFFSET(zvMultiThreadCheck, m_threadId);
    static constexpr zvUint16 stackTraceId = ZV_REFLECT_OFFSET(zvMultiThreadCheck, m_stackTraceId);
    static constexpr zvUint16 markCount = ZV_REFLECT_OFFSET(zvMultiThreadCheck, m_markCount);
    static constexpr zvUint16 markBitStack = ZV_REFLECT_OFFSET(zvMultiThreadCheck, m_markBitStack);
};

namespace
{
    typedef zvClassMember M;

    // The reference word is one 32-bit field: count in the low half, size in the high half.
    constexpr zvClassMember s_referencedMembers[] = {
        ZV_REFLECT_MEMBER("referenceCount", ZV_NULL, ZV_NULL, TYPE_INT16, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          ZV_REFLECT_OFFSET(zvReferencedObject, m_memSizeAndRefCount)),
        ZV_REFLECT_MEMBER("memSizeAndFlags", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          ZV_REFLECT_OFFSET(zvReferencedObject, m_memSizeAndRefCount) + 2),
    };
    constexpr zvClassMember s_titleMembers[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_CHAR, TYPE_VOID, 32, 0,
                          ZV_REFLECT_OFFSET(zvTraceStream::Title, m_value)),
    };
    constexpr zvClassMember s_aabbMembers[] = {
        ZV_REFLECT_MEMBER("min", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvAabb, m_min)),
        ZV_REFLECT_MEMBER("max", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvAabb, m_max)),
    };
    constexpr zvClassMember s_qtransformMembers[] = {
        ZV_REFLECT_MEMBER("rotation", ZV_NULL, ZV_NULL, TYPE_QUATERNION, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvQTransformf, m_rotation)),
        ZV_REFLECT_MEMBER("translation", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvQTransformf, m_translation)),
    };
    constexpr zvClassMember s_ufloat8Members[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvUFloat8, m_value)),
    };

    constexpr zvClassMember s_sweptMembers[] = {
        ZV_REFLECT_MEMBER("centerOfMass0", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSweptTransformf, m_centerOfMass0)),
        ZV_REFLECT_MEMBER("centerOfMass1", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSweptTransformf, m_centerOfMass1)),
        ZV_REFLECT_MEMBER("rotation0", ZV_NULL, ZV_NULL, TYPE_QUATERNION, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSweptTransformf, m_rotation0)),
        ZV_REFLECT_MEMBER("rotation1", ZV_NULL, ZV_NULL, TYPE_QUATERNION, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSweptTransformf, m_rotation1)),
        ZV_REFLECT_MEMBER("centerOfMassLocal", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvSweptTransformf, m_centerOfMassLocal)),
    };
    constexpr zvClassMember s_motionStateMembers[] = {
        ZV_REFLECT_MEMBER("transform", ZV_NULL, ZV_NULL, TYPE_TRANSFORM, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_transform)),
        ZV_REFLECT_MEMBER("sweptTransform", &zvSweptTransformfClass, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_sweptTransform)),
        ZV_REFLECT_MEMBER("deltaAngle", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_deltaAngle)),
        ZV_REFLECT_MEMBER("objectRadius", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_objectRadius)),
        ZV_REFLECT_MEMBER("linearDamping", ZV_NULL, ZV_NULL, TYPE_HALF, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_linearDamping)),
        ZV_REFLECT_MEMBER("angularDamping", ZV_NULL, ZV_NULL, TYPE_HALF, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_angularDamping)),
        ZV_REFLECT_MEMBER("timeFactor", ZV_NULL, ZV_NULL, TYPE_HALF, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_timeFactor)),
        ZV_REFLECT_MEMBER("maxLinearVelocity", &zvUFloat8Class, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_maxLinearVelocity)),
        ZV_REFLECT_MEMBER("maxAngularVelocity", &zvUFloat8Class, ZV_NULL, TYPE_STRUCT, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_maxAngularVelocity)),
        ZV_REFLECT_MEMBER("deactivationClass", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMotionState, m_deactivationClass)),
    };

    constexpr zvClassMember s_aabbUint32Members[] = {
        ZV_REFLECT_MEMBER("min", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 3, 0, ZV_REFLECT_OFFSET(zvAabbUint32, m_min)),
        ZV_REFLECT_MEMBER("expansionMin", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 3, 0,
                          ZV_REFLECT_OFFSET(zvAabbUint32, m_expansionMin)),
        ZV_REFLECT_MEMBER("expansionShift", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvAabbUint32, m_expansionShift)),
        ZV_REFLECT_MEMBER("max", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 3, 0, ZV_REFLECT_OFFSET(zvAabbUint32, m_max)),
        ZV_REFLECT_MEMBER("expansionMax", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 3, 0,
                          ZV_REFLECT_OFFSET(zvAabbUint32, m_expansionMax)),
        ZV_REFLECT_MEMBER("shapeKeyByte", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvAabbUint32, m_shapeKeyByte)),
    };
    constexpr zvClassMember s_aabb16Members[] = {
        ZV_REFLECT_MEMBER("min", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 3, 0, ZV_REFLECT_OFFSET(zvAabb16, m_min)),
        ZV_REFLECT_MEMBER("key", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvAabb16, m_key)),
        ZV_REFLECT_MEMBER("max", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 3, 0, ZV_REFLECT_OFFSET(zvAabb16, m_max)),
        ZV_REFLECT_MEMBER("key1", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, 0, ZV_REFLECT_OFFSET(zvAabb16, m_key1)),
    };
    constexpr zvClassMember s_fourTransposedPointsMembers[] = {
        ZV_REFLECT_MEMBER("vertices", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 3, 0,
                          ZV_REFLECT_OFFSET(zvFourTransposedPoints, m_vertices)),
    };
    typedef zvMultiThreadCheck Mtc;
    constexpr zvClassEnum::Item s_accessTypeItems[] = {{Mtc::ACCESS_IGNORE, "ZV_ACCESS_IGNORE"},
                                                       {Mtc::ACCESS_RO, "ZV_ACCESS_RO"},
                                                       {Mtc::ACCESS_RW, "ZV_ACCESS_RW"}};
    constexpr zvClassEnum::Item s_readModeItems[] = {{Mtc::THIS_OBJECT_ONLY, "THIS_OBJECT_ONLY"},
                                                     {Mtc::RECURSIVE, "RECURSIVE"}};
    constexpr zvClassEnum s_multiThreadCheckEnums[] = {{"AccessType", s_accessTypeItems, 3, ZV_NULL, 0},
                                                       {"ReadMode", s_readModeItems, 2, ZV_NULL, 0}};
    constexpr zvClassMember s_multiThreadCheckMembers[] = {
        ZV_REFLECT_MEMBER("threadId", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          zvMultiThreadCheckLayout::threadId),
        ZV_REFLECT_MEMBER("stackTraceId", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          zvMultiThreadCheckLayout::stackTraceId),
        ZV_REFLECT_MEMBER("markCount", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          zvMultiThreadCheckLayout::markCount),
        ZV_REFLECT_MEMBER("markBitStack", ZV_NULL, ZV_NULL, TYPE_UINT16, TYPE_VOID, 0, M::SERIALIZE_IGNORED,
                          zvMultiThreadCheckLayout::markBitStack),
    };

    typedef zvMonitorStreamFrameInfo FrameInfo;
    constexpr zvClassEnum::Item s_absoluteTimeCounterItems[] = {
        {FrameInfo::ABSOLUTE_TIME_TIMER_0, "ABSOLUTE_TIME_TIMER_0"},
        {FrameInfo::ABSOLUTE_TIME_TIMER_1, "ABSOLUTE_TIME_TIMER_1"},
        {FrameInfo::ABSOLUTE_TIME_NOT_TIMED, "ABSOLUTE_TIME_NOT_TIMED"},
    };
    constexpr zvClassEnum s_frameInfoEnums[] = {{"AbsoluteTimeCounter", s_absoluteTimeCounterItems, 3, ZV_NULL, 0}};
    constexpr zvClassMember s_frameInfoMembers[] = {
        ZV_REFLECT_MEMBER("heading", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_heading)),
        ZV_REFLECT_MEMBER("indexOfTimer0", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_indexOfTimer0)),
        ZV_REFLECT_MEMBER("indexOfTimer1", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_indexOfTimer1)),
        ZV_REFLECT_MEMBER("absoluteTimeCounter", ZV_NULL, &s_frameInfoEnums[0], TYPE_ENUM, TYPE_UINT32, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_absoluteTimeCounter)),
        ZV_REFLECT_MEMBER("timerFactor0", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_timerFactor0)),
        ZV_REFLECT_MEMBER("timerFactor1", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_timerFactor1)),
        ZV_REFLECT_MEMBER("threadId", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_threadId)),
        ZV_REFLECT_MEMBER("frameStreamStart", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_frameStreamStart)),
        ZV_REFLECT_MEMBER("frameStreamEnd", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(FrameInfo, m_frameStreamEnd)),
    };
    constexpr zvClassMember s_stringMapEntryMembers[] = {
        ZV_REFLECT_MEMBER("id", ZV_NULL, ZV_NULL, TYPE_UINT64, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMonitorStreamStringMap::StringMap, m_id)),
        ZV_REFLECT_MEMBER("string", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMonitorStreamStringMap::StringMap, m_string)),
    };
    constexpr zvClassMember s_stringMapMembers[] = {
        ZV_REFLECT_MEMBER("map", &zvMonitorStreamStringMapStringMapClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0,
                          ZV_REFLECT_OFFSET(zvMonitorStreamStringMap, m_map)),
    };
    constexpr zvClassMember s_colorPairMembers[] = {
        ZV_REFLECT_MEMBER("colorName", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMonitorStreamColorTable::ColorPair, m_colorName)),
        ZV_REFLECT_MEMBER("color", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMonitorStreamColorTable::ColorPair, m_color)),
    };
    constexpr zvClassMember s_colorTableMembers[] = {
        ZV_REFLECT_MEMBER("colorPairs", &zvMonitorStreamColorTableColorPairClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0,
                          0, ZV_REFLECT_OFFSET(zvMonitorStreamColorTable, m_colorPairs)),
        ZV_REFLECT_MEMBER("defaultColor", ZV_NULL, ZV_NULL, TYPE_UINT32, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvMonitorStreamColorTable, m_defaultColor)),
    };

    void finishNothing(void*, int) {}
    void cleanupNothing(void*) {}
    /// Stores the table and keeps the loaded reference word.
    void finishReferencedObject(void* object, int)
    {
        if (object == ZV_NULL)
        {
            return;
        }
        zvUint32 word;
        std::memcpy(&word, static_cast<char*>(object) + sizeof(void*), sizeof(word));
        ::new (object) zvReferencedObject();
        std::memcpy(static_cast<char*>(object) + sizeof(void*), &word, sizeof(word));
    }
    void cleanupReferencedObject(void* object)
    {
        zvCleanupInPlace<zvReferencedObject>(object);
    }

    /// For polymorphic classes without a finishing constructor whose default
    /// constructor allocates nothing: it sets the table, then every loaded
    /// byte after the table pointer is put back.
    template <typename T> void finishWithDefaultCtor(void* object)
    {
        if (object == ZV_NULL)
        {
            return;
        }
        alignas(T) unsigned char saved[sizeof(T)];
        std::memcpy(saved, object, sizeof(T));
        ::new (object) T();
        std::memcpy(static_cast<unsigned char*>(object) + sizeof(void*), saved + sizeof(void*),
                    sizeof(T) - sizeof(void*));
    }

    template <typename T> const void* tableOf()
    {
        T probe;
        const void* vtable;
        std::memcpy(&vtable, static_cast<const void*>(&probe), sizeof(vtable));
        return vtable;
    }
} // namespace

constinit zvClass zvReferencedObjectClass("zvReferencedObject", &zvBaseObjectClass, sizeof(zvReferencedObject), ZV_NULL, 0,
                                          ZV_NULL, 0, s_referencedMembers, 2, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvOstreamClass("zvOstream", ZV_NULL, sizeof(zvOstream), ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL,
                                 ZV_NULL, 0, 0);
constinit zvClass zvBufferedStreamWriterClass("zvBufferedStreamWriter", ZV_NULL, sizeof(zvBufferedStreamWriter),
                                              ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvArrayStreamWriterClass("zvArrayStreamWriter", ZV_NULL, sizeof(zvArrayStreamWriter), ZV_NULL, 0,
                                           ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvTraceStreamTitleClass("zvTraceStreamTitle", ZV_NULL, sizeof(zvTraceStream::Title), ZV_NULL, 0,
                                          ZV_NULL, 0, s_titleMembers, 1, ZV_NULL, ZV_NULL,
                                          zvClass::FLAGS_NOT_SERIALIZABLE, 1);
constinit zvClass zvAabbClass("zvAabb", ZV_NULL, sizeof(zvAabb), ZV_NULL, 0, ZV_NULL, 0, s_aabbMembers, 2, ZV_NULL,
                              ZV_NULL, 0, 0);
constinit zvClass zvQTransformfClass("zvQTransformf", ZV_NULL, sizeof(zvQTransformf), ZV_NULL, 0, ZV_NULL, 0,
                                     s_qtransformMembers, 2, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvUFloat8Class("zvUFloat8", ZV_NULL, sizeof(zvUFloat8), ZV_NULL, 0, ZV_NULL, 0, s_ufloat8Members, 1,
                                 ZV_NULL, ZV_NULL, 0, 0);

constinit zvClass zvSweptTransformfClass("zvSweptTransformf", ZV_NULL, sizeof(zvSweptTransformf), ZV_NULL, 0, ZV_NULL,
                                         0, s_sweptMembers, 5, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvMotionStateClass("zvMotionState", ZV_NULL, sizeof(zvMotionState), ZV_NULL, 0, ZV_NULL, 0,
                                     s_motionStateMembers, int(ZV_COUNT_OF(s_motionStateMembers)), ZV_NULL, ZV_NULL, 0,
                                     3);

constinit zvClass zvAabbUint32Class("zvAabbUint32", ZV_NULL, sizeof(zvAabbUint32), ZV_NULL, 0, ZV_NULL, 0,
                                    s_aabbUint32Members, int(ZV_COUNT_OF(s_aabbUint32Members)), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvAabb16Class("zvAabb16", ZV_NULL, sizeof(zvAabb16), ZV_NULL, 0, ZV_NULL, 0, s_aabb16Members,
                                int(ZV_COUNT_OF(s_aabb16Members)), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvFourTransposedPointsfClass("zvFourTransposedPointsf", ZV_NULL, sizeof(zvFourTransposedPoints),
                                               ZV_NULL, 0, ZV_NULL, 0, s_fourTransposedPointsMembers, 1, ZV_NULL,
                                               ZV_NULL, 0, 0);
constinit zvClass zvColorClass("zvColor", ZV_NULL, sizeof(zvColor), ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL,
                               ZV_NULL, 0, 0);
constinit zvClass zvMultiThreadCheckClass("zvMultiThreadCheck", ZV_NULL, sizeof(zvMultiThreadCheck), ZV_NULL, 0,
                                          s_multiThreadCheckEnums, 2, s_multiThreadCheckMembers,
                                          int(ZV_COUNT_OF(s_multiThreadCheckMembers)), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvMonitorStreamFrameInfoClass("zvMonitorStreamFrameInfo", ZV_NULL, sizeof(zvMonitorStreamFrameInfo),
                                                ZV_NULL, 0, s_frameInfoEnums, 1, s_frameInfoMembers,
                                                int(ZV_COUNT_OF(s_frameInfoMembers)), ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvMonitorStreamStringMapStringMapClass("zvMonitorStreamStringMapStringMap", ZV_NULL,
                                                         sizeof(zvMonitorStreamStringMap::StringMap), ZV_NULL, 0,
                                                         ZV_NULL, 0, s_stringMapEntryMembers, 2, ZV_NULL, ZV_NULL, 0,
                                                         0);
constinit zvClass zvMonitorStreamStringMapClass("zvMonitorStreamStringMap", ZV_NULL, sizeof(zvMonitorStreamStringMap),
                                                ZV_NULL, 0, ZV_NULL, 0, s_stringMapMembers, 1, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvMonitorStreamColorTableColorPairClass("zvMonitorStreamColorTableColorPair", ZV_NULL,
                                                          sizeof(zvMonitorStreamColorTable::ColorPair), ZV_NULL, 0,
                                                          ZV_NULL, 0, s_colorPairMembers, 2, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvMonitorStreamColorTableClass("zvMonitorStreamColorTable", &zvReferencedObjectClass,
                                                 sizeof(zvMonitorStreamColorTable), ZV_NULL, 0, ZV_NULL, 0,
                                                 s_colorTableMembers, 2, ZV_NULL, ZV_NULL, 0, 0);

constinit zvTypeInfo zvBaseObjectTypeInfo("zvBaseObject", "!zvBaseObject", finishNothing, cleanupNothing, ZV_NULL,
                                          int(sizeof(zvBaseObject)));
constinit zvTypeInfo zvReferencedObjectTypeInfo("zvReferencedObject", "!zvReferencedObject", finishReferencedObject,
                                                cleanupReferencedObject, ZV_NULL, int(sizeof(zvReferencedObject)));
constinit const zvTypeInfo zvAabbTypeInfo("zvAabb", "!zvAabb", ZV_NULL, cleanupNothing, ZV_NULL, int(sizeof(zvAabb)));
constinit const zvTypeInfo zvQTransformfTypeInfo("zvQTransformf", "!zvQTransformf", finishNothing, cleanupNothing,
                                                 ZV_NULL, int(sizeof(zvQTransformf)));
constinit const zvTypeInfo zvSweptTransformfTypeInfo("zvSweptTransformf", "!zvSweptTransformf", ZV_NULL, cleanupNothing,
                                                     ZV_NULL, int(sizeof(zvSweptTransformf)));
constinit const zvTypeInfo zvMotionStateTypeInfo("zvMotionState", "!zvMotionState", ZV_NULL, cleanupNothing, ZV_NULL,
                                                 int(sizeof(zvMotionState)));
constinit const zvTypeInfo zvUFloat8TypeInfo("zvUFloat8", "!zvUFloat8", ZV_NULL, cleanupNothing, ZV_NULL,
                                             int(sizeof(zvUFloat8)));

constinit const zvTypeInfo zvAabbUint32TypeInfo("zvAabbUint32", "!zvAabbUint32", ZV_NULL, cleanupNothing, ZV_NULL,
                                                int(sizeof(zvAabbUint32)));
constinit const zvTypeInfo zvAabb16TypeInfo("zvAabb16", "!zvAabb16", ZV_NULL, cleanupNothing, ZV_NULL,
                                            int(sizeof(zvAabb16)));
constinit const zvTypeInfo zvFourTransposedPointsfTypeInfo("zvFourTransposedPointsf", "!zvFourTransposedPointsf",
                                                           ZV_NULL, cleanupNothing, ZV_NULL,
                                                           int(sizeof(zvFourTransposedPoints)));
constinit const zvTypeInfo zvColorTypeInfo("zvColor", "!zvColor", ZV_NULL, cleanupNothing, ZV_NULL,
                                           int(sizeof(zvColor)));
constinit const zvTypeInfo zvMultiThreadCheckTypeInfo("zvMultiThreadCheck", "!zvMultiThreadCheck", ZV_NULL,
                                                      cleanupNothing, ZV_NULL, int(sizeof(zvMultiThreadCheck)));
constinit const zvTypeInfo zvMonitorStreamFrameInfoTypeInfo("zvMonitorStreamFrameInfo", "!zvMonitorStreamFrameInfo",
                                                            zvMonitorStreamFrameInfo_finishCtor,
                                                            zvMonitorStreamFrameInfo_cleanup, ZV_NULL,
                                                            int(sizeof(zvMonitorStreamFrameInfo)));
constinit const zvTypeInfo zvMonitorStreamStringMapTypeInfo("zvMonitorStreamStringMap", "!zvMonitorStreamStringMap",
                                                            zvMonitorStreamStringMap_finishCtor,
                                                            zvMonitorStreamStringMap_cleanup, ZV_NULL,
                                                            int(sizeof(zvMonitorStreamStringMap)));
constinit zvTypeInfo zvMonitorStreamColorTableTypeInfo("zvMonitorStreamColorTable", "!zvMonitorStreamColorTable",
                                                       zvMonitorStreamColorTable_finishCtor,
                                                       zvMonitorStreamColorTable_cleanup, ZV_NULL,
                                                       int(sizeof(zvMonitorStreamColorTable)));

const zvClass* zvReferencedObject_staticClass()
{
    return &zvReferencedObjectClass;
}
const zvClass* zvOstream_staticClass()
{
    return &zvOstreamClass;
}
const zvClass* zvBufferedStreamWriter_staticClass()
{
    return &zvBufferedStreamWriterClass;
}
const zvClass* zvArrayStreamWriter_staticClass()
{
    return &zvArrayStreamWriterClass;
}
const zvClass* zvTraceStreamTitle_staticClass()
{
    return &zvTraceStreamTitleClass;
}
const zvClass* zvAabb_staticClass()
{
    return &zvAabbClass;
}
const zvClass* zvQTransformf_staticClass()
{
    return &zvQTransformfClass;
}
const zvClass* zvUFloat8_staticClass()
{
    return &zvUFloat8Class;
}
const zvClass* zvSweptTransformf_staticClass()
{
    return &zvSweptTransformfClass;
}
const zvClass* zvMotionState_staticClass()
{
    return &zvMotionStateClass;
}
const zvClass* zvAabbUint32_staticClass()
{
    return &zvAabbUint32Class;
}
const zvClass* zvAabb16_staticClass()
{
    return &zvAabb16Class;
}
const zvClass* zvFourTransposedPointsf_staticClass()
{
    return &zvFourTransposedPointsfClass;
}
const zvClass* zvColor_staticClass()
{
    return &zvColorClass;
}
const zvClass* zvMultiThreadCheck_staticClass()
{
    return &zvMultiThreadCheckClass;
}
const zvClass* zvMonitorStreamFrameInfo_staticClass()
{
    return &zvMonitorStreamFrameInfoClass;
}
const zvClass* zvMonitorStreamStringMap_staticClass()
{
    return &zvMonitorStreamStringMapClass;
}
const zvClass* zvMonitorStreamStringMapStringMap_staticClass()
{
    return &zvMonitorStreamStringMapStringMapClass;
}
const zvClass* zvMonitorStreamColorTable_staticClass()
{
    return &zvMonitorStreamColorTableClass;
}
const zvClass* zvMonitorStreamColorTableColorPair_staticClass()
{
    return &zvMonitorStreamColorTableColorPairClass;
}

void zvMonitorStreamFrameInfo_finishCtor(void*, int) {}
void zvMonitorStreamFrameInfo_cleanup(void* object)
{
    zvCleanupInPlace<zvMonitorStreamFrameInfo>(object);
}
void zvMonitorStreamStringMap_finishCtor(void*, int) {}
void zvMonitorStreamStringMap_cleanup(void* object)
{
    zvCleanupInPlace<zvMonitorStreamStringMap>(object);
}
void zvMonitorStreamColorTable_finishCtor(void* object, int)
{
    finishWithDefaultCtor<zvMonitorStreamColorTable>(object);
}
void zvMonitorStreamColorTable_cleanup(void* object)
{
    zvCleanupInPlace<zvMonitorStreamColorTable>(object);
}
const void* zvMonitorStreamColorTable_getVtable()
{
    // A zero-filled temporary: its array owns nothing, so it needs no destructor.
    alignas(zvMonitorStreamColorTable) unsigned char buf[sizeof(zvMonitorStreamColorTable)];
    std::memset(buf, 0, sizeof(buf));
    finishWithDefaultCtor<zvMonitorStreamColorTable>(buf);
    const void* vtable;
    std::memcpy(&vtable, buf, sizeof(vtable));
    return vtable;
}

namespace
{
    // Both lists come from the one table of zvBaseStaticLists.h: the type
    // infos with a virtual table first, then the constant ones; the classes
    // in the same order, followed by those without a type info.
#define ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) ZV_PICK_##GROUP(CLASS, TYPE_INFO)
#define ZV_PICK_NONE(CLASS, TYPE_INFO)
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO)
#define ZV_PICK_VTABLE(CLASS, TYPE_INFO) &TYPE_INFO,
    const zvTypeInfo* const s_typeInfos[] = {
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
#undef ZV_PICK_VTABLE
#define ZV_PICK_VTABLE(CLASS, TYPE_INFO)
#undef ZV_PICK_CONSTANT
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO) &TYPE_INFO,
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
        ZV_NULL};
#undef ZV_PICK_CONSTANT
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO)
#undef ZV_PICK_VTABLE
#define ZV_PICK_VTABLE(CLASS, TYPE_INFO) &CLASS,
    const zvClass* const s_listedClasses[] = {
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
#undef ZV_PICK_VTABLE
#define ZV_PICK_VTABLE(CLASS, TYPE_INFO)
#undef ZV_PICK_CONSTANT
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO) &CLASS,
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
#undef ZV_PICK_CONSTANT
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO)
#undef ZV_PICK_NONE
#define ZV_PICK_NONE(CLASS, TYPE_INFO) &CLASS,
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
        ZV_NULL};
#undef ZV_STATIC_LIST_ENTRY
#undef ZV_PICK_NONE
#undef ZV_PICK_CONSTANT
#undef ZV_PICK_VTABLE
    constexpr int NUM_TYPE_INFOS = int(ZV_COUNT_OF(s_typeInfos)) - 1;

    // Link order, the records in neither static list last.
#define ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) &CLASS,
    const zvClass* const s_classes[] = {
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
        &zvOstreamClass, &zvBufferedStreamWriterClass, &zvArrayStreamWriterClass, ZV_NULL};
#undef ZV_STATIC_LIST_ENTRY

    bool s_typeInfosReady = false;
} // namespace

void zvBaseClassRegistration::initTypeInfos()
{
    if (s_typeInfosReady)
    {
        return;
    }
    zvBaseObjectTypeInfo.set("zvBaseObject", "!zvBaseObject", finishNothing, cleanupNothing, tableOf<zvBaseObject>(),
                             int(sizeof(zvBaseObject)));
    zvReferencedObjectTypeInfo.set("zvReferencedObject", "!zvReferencedObject", finishReferencedObject,
                                   cleanupReferencedObject, tableOf<zvReferencedObject>(),
                                   int(sizeof(zvReferencedObject)));
    zvLocalFrameGroupTypeInfo.set("zvLocalFrameGroup", "!zvLocalFrameGroup", zvLocalFrameGroup_finishCtor,
                                  zvLocalFrameGroup_cleanup, zvLocalFrameGroup_getVtable(),
                                  int(sizeof(zvLocalFrameGroup)));
    zvSimpleLocalFrameTypeInfo.set("zvSimpleLocalFrame", "!zvSimpleLocalFrame", zvSimpleLocalFrame_finishCtor,
                                   zvSimpleLocalFrame_cleanup, zvSimpleLocalFrame_getVtable(),
                                   int(sizeof(zvSimpleLocalFrame)));
    zvGeometryTypeInfo.set("zvGeometry", "!zvGeometry", zvGeometry_finishCtor, zvGeometry_cleanup,
                           zvGeometry_getVtable(), int(sizeof(zvGeometry)));
    zvStringObjectTypeInfo.set("zvStringObject", "!zvStringObject", zvStringObject_finishCtor, zvStringObject_cleanup,
                               zvStringObject_getVtable(), int(sizeof(zvStringObject)));
    zvMonitorStreamColorTableTypeInfo.set("zvMonitorStreamColorTable", "!zvMonitorStreamColorTable",
                                          zvMonitorStreamColorTable_finishCtor, zvMonitorStreamColorTable_cleanup,
                                          zvMonitorStreamColorTable_getVtable(),
                                          int(sizeof(zvMonitorStreamColorTable)));
    s_typeInfosReady = true;
}

const zvTypeInfo* const* zvBaseClassRegistration::getTypeInfoList()
{
    return s_typeInfos;
}
const zvClass* const* zvBaseClassRegistration::getTypeInfoClassList()
{
    return s_listedClasses;
}
const zvClass* const* zvBaseClassRegistration::getListedClassList()
{
    return s_listedClasses;
}
int zvBaseClassRegistration::getNumTypeInfos()
{
    return NUM_TYPE_INFOS;
}
const zvClass* const* zvBaseClassRegistration::getClassList()
{
    return s_classes;
}

void zvBaseClassRegistration::registerAll(zvVtableClassRegistry* vtables, zvTypeInfoRegistry* typeInfos,
                                          zvDynamicClassNameRegistry* classNames)
{
    initTypeInfos();
    if (vtables != ZV_NULL)
    {
        vtables->registerList(s_typeInfos, s_listedClasses);
    }
    if (typeInfos != ZV_NULL)
    {
        typeInfos->registerList(s_typeInfos);
    }
    if (classNames != ZV_NULL)
    {
        classNames->registerList(s_listedClasses);
    }
}
