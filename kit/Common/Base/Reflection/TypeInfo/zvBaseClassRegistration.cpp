/*
 * Describes the base library's own types for reflection: member tables, class records and type
 * infos, gathered into null-terminated lists that registerAll() copies into the registries. Class
 * records point at the member tables, and type infos name the functions that finish or clean up a
 * loaded object. Virtual-table addresses are obtained at run time, so initTypeInfos() must fill
 * them in before the tables are registered; registerAll() sees to that itself. The type-info list
 * and the listed classes are expanded from the same row table and must stay in the same order.
 */
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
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
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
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
    // Computed inside the befriended struct because the member table further down, in an unnamed
    // namespace, has no access to the private fields.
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
        zvReflect::memberAt("referenceCount", ZV_REFLECT_OFFSET(zvReferencedObject, m_memSizeAndRefCount),
                            M::TYPE_INT16, M::TYPE_VOID, 0, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        zvReflect::memberAt("memSizeAndFlags", ZV_REFLECT_OFFSET(zvReferencedObject, m_memSizeAndRefCount) + 2,
                            M::TYPE_UINT16, M::TYPE_VOID, 0, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
    };
    constexpr zvClassMember s_titleMembers[] = {
        ZV_MEMBER(zvTraceStream::Title, m_value, CHAR, VOID),
    };
    constexpr zvClassMember s_aabbMembers[] = {
        ZV_MEMBER(zvAabb, m_min, VECTOR4, VOID),
        ZV_MEMBER(zvAabb, m_max, VECTOR4, VOID),
    };
    constexpr zvClassMember s_qtransformMembers[] = {
        ZV_MEMBER(zvQTransformf, m_rotation, QUATERNION, VOID),
        ZV_MEMBER(zvQTransformf, m_translation, VECTOR4, VOID),
    };
    // Two rows of s_motionStateMembers embed this type as a struct through zvUFloat8Class, so a
    // change here also changes how a motion state is described.
    constexpr zvClassMember s_ufloat8Members[] = {
        ZV_MEMBER(zvUFloat8, m_value, UINT8, VOID),
    };

    // Three centre-of-mass vectors and two rotations make five entries of four components.
    // s_motionStateMembers records the same data as one array of 5 vectors, so a field added here
    // needs that count changed as well.
    constexpr zvClassMember s_sweptMembers[] = {
        ZV_MEMBER(zvSweptTransformf, m_centerOfMass0, VECTOR4, VOID),
        ZV_MEMBER(zvSweptTransformf, m_centerOfMass1, VECTOR4, VOID),
        ZV_MEMBER(zvSweptTransformf, m_rotation0, QUATERNION, VOID),
        ZV_MEMBER(zvSweptTransformf, m_rotation1, QUATERNION, VOID),
        ZV_MEMBER(zvSweptTransformf, m_centerOfMassLocal, VECTOR4, VOID),
    };
    constexpr zvClassMember s_motionStateMembers[] = {
        ZV_MEMBER(zvMotionState, m_transform, TRANSFORM, VOID),
        // Stored as its five vectors, as version 3 of the record keeps them.
        zvReflect::memberAt("sweptTransform", offsetof(zvMotionState, m_sweptTransform), zvClassMember::TYPE_VECTOR4,
                            zvClassMember::TYPE_VOID, 5),
        ZV_MEMBER(zvMotionState, m_deltaAngle, VECTOR4, VOID),
        ZV_MEMBER(zvMotionState, m_objectRadius, REAL, VOID),
        ZV_MEMBER(zvMotionState, m_linearDamping, HALF, VOID),
        ZV_MEMBER(zvMotionState, m_angularDamping, HALF, VOID),
        ZV_MEMBER(zvMotionState, m_timeFactor, HALF, VOID),
        ZV_MEMBER(zvMotionState, m_maxLinearVelocity, STRUCT, VOID, &zvUFloat8Class),
        ZV_MEMBER(zvMotionState, m_maxAngularVelocity, STRUCT, VOID, &zvUFloat8Class),
        ZV_MEMBER(zvMotionState, m_deactivationClass, UINT8, VOID),
    };

    constexpr zvClassMember s_aabbUint32Members[] = {
        ZV_MEMBER(zvAabbUint32, m_min, UINT32, VOID),           ZV_MEMBER(zvAabbUint32, m_expansionMin, UINT8, VOID),
        ZV_MEMBER(zvAabbUint32, m_expansionShift, UINT8, VOID), ZV_MEMBER(zvAabbUint32, m_max, UINT32, VOID),
        ZV_MEMBER(zvAabbUint32, m_expansionMax, UINT8, VOID),   ZV_MEMBER(zvAabbUint32, m_shapeKeyByte, UINT8, VOID),
    };
    constexpr zvClassMember s_aabb16Members[] = {
        ZV_MEMBER(zvAabb16, m_min, UINT16, VOID),
        ZV_MEMBER(zvAabb16, m_key, UINT16, VOID),
        ZV_MEMBER(zvAabb16, m_max, UINT16, VOID),
        ZV_MEMBER(zvAabb16, m_key1, UINT16, VOID),
    };
    constexpr zvClassMember s_fourTransposedPointsMembers[] = {
        ZV_MEMBER(zvFourTransposedPoints, m_vertices, VECTOR4, VOID),
    };
    typedef zvMultiThreadCheck Mtc;
    // Names are written out because the recorded texts carry a ZV_ prefix that the enumerators
    // lack: ACCESS_RO is recorded as "ZV_ACCESS_RO".
    constexpr zvClassEnum::Item s_accessTypeItems[] = {
        {Mtc::ACCESS_IGNORE, "ZV_ACCESS_IGNORE"}, {Mtc::ACCESS_RO, "ZV_ACCESS_RO"}, {Mtc::ACCESS_RW, "ZV_ACCESS_RW"}};
    constexpr zvClassEnum::Item s_readModeItems[] = {ZV_ENUM_ITEM(Mtc, THIS_OBJECT_ONLY), ZV_ENUM_ITEM(Mtc, RECURSIVE)};
    constexpr zvClassEnum s_multiThreadCheckEnums[] = {ZV_ENUM("AccessType", s_accessTypeItems),
                                                       ZV_ENUM("ReadMode", s_readModeItems)};
    // The rows are built by hand from the offsets in zvMultiThreadCheckLayout, with the type of
    // each field stated next to it. If a field of the check changes its width, the type here has
    // to be changed with it. The four rows are marked as ignored by serialisation.
    constexpr zvClassMember s_multiThreadCheckMembers[] = {
        zvReflect::memberAt("threadId", zvMultiThreadCheckLayout::threadId, M::TYPE_UINT32, M::TYPE_VOID, 0, ZV_NULL,
                            ZV_NULL, M::SERIALIZE_IGNORED),
        zvReflect::memberAt("stackTraceId", zvMultiThreadCheckLayout::stackTraceId, M::TYPE_INT32, M::TYPE_VOID, 0,
                            ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
        zvReflect::memberAt("markCount", zvMultiThreadCheckLayout::markCount, M::TYPE_UINT16, M::TYPE_VOID, 0, ZV_NULL,
                            ZV_NULL, M::SERIALIZE_IGNORED),
        zvReflect::memberAt("markBitStack", zvMultiThreadCheckLayout::markBitStack, M::TYPE_UINT16, M::TYPE_VOID, 0,
                            ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
    };

    typedef zvMonitorStreamFrameInfo FrameInfo;
    constexpr zvClassEnum::Item s_absoluteTimeCounterItems[] = {
        ZV_ENUM_ITEM(FrameInfo, ABSOLUTE_TIME_TIMER_0),
        ZV_ENUM_ITEM(FrameInfo, ABSOLUTE_TIME_TIMER_1),
        ZV_ENUM_ITEM(FrameInfo, ABSOLUTE_TIME_NOT_TIMED),
    };
    // The m_absoluteTimeCounter row below points at element 0 of this array. An enum added in
    // front of it would make that row describe the wrong type.
    constexpr zvClassEnum s_frameInfoEnums[] = {ZV_ENUM("AbsoluteTimeCounter", s_absoluteTimeCounterItems)};
    // In the ENUM row, UINT32 states how the value is stored; the class pointer stays null and the
    // enum description takes the last place.
    constexpr zvClassMember s_frameInfoMembers[] = {
        ZV_MEMBER(FrameInfo, m_heading, STRINGPTR, VOID),
        ZV_MEMBER(FrameInfo, m_indexOfTimer0, INT32, VOID),
        ZV_MEMBER(FrameInfo, m_indexOfTimer1, INT32, VOID),
        ZV_MEMBER(FrameInfo, m_absoluteTimeCounter, ENUM, UINT32, ZV_NULL, &s_frameInfoEnums[0]),
        ZV_MEMBER(FrameInfo, m_timerFactor0, REAL, VOID),
        ZV_MEMBER(FrameInfo, m_timerFactor1, REAL, VOID),
        ZV_MEMBER(FrameInfo, m_threadId, INT32, VOID),
        ZV_MEMBER(FrameInfo, m_frameStreamStart, INT32, VOID),
        ZV_MEMBER(FrameInfo, m_frameStreamEnd, INT32, VOID),
    };
    // Describes one element of the string map. The ARRAY row of s_stringMapMembers gives the
    // container and refers to this description through the element's class record.
    constexpr zvClassMember s_stringMapEntryMembers[] = {
        ZV_MEMBER(zvMonitorStreamStringMap::StringMap, m_id, UINT64, VOID),
        ZV_MEMBER(zvMonitorStreamStringMap::StringMap, m_string, STRINGPTR, VOID),
    };
    constexpr zvClassMember s_stringMapMembers[] = {
        ZV_MEMBER(zvMonitorStreamStringMap, m_map, ARRAY, STRUCT, &zvMonitorStreamStringMapStringMapClass),
    };
    // Describes one element of m_colorPairs; the array row below reaches it through
    // zvMonitorStreamColorTableColorPairClass.
    constexpr zvClassMember s_colorPairMembers[] = {
        ZV_MEMBER(zvMonitorStreamColorTable::ColorPair, m_colorName, STRINGPTR, VOID),
        ZV_MEMBER(zvMonitorStreamColorTable::ColorPair, m_color, UINT32, VOID),
    };
    constexpr zvClassMember s_colorTableMembers[] = {
        ZV_MEMBER(zvMonitorStreamColorTable, m_colorPairs, ARRAY, STRUCT, &zvMonitorStreamColorTableColorPairClass),
        ZV_MEMBER(zvMonitorStreamColorTable, m_defaultColor, UINT32, VOID),
    };

    // Leaves the loaded bytes exactly as they are. Neither argument is read, so a null object does
    // no harm.
    void finishNothing(void*, int) {}
    // Serves types whose loaded form holds nothing to release.
    void cleanupNothing(void*) {}
    /// Stores the table and keeps the loaded reference word.
    void finishReferencedObject(void* object, int)
    {
        if (object == ZV_NULL)
        {
            return;
        }
        // The reference word lies directly behind the table pointer, at bytes 8 to 11 when
        // pointers have 8 bytes. It has to be read before the placement new, because the
        // constructor may write its own count and size there.
        zvUint32 word;
        std::memcpy(&word, static_cast<char*>(object) + sizeof(void*), sizeof(word));
        ::new (object) zvReferencedObject();
        // Puts the loaded count and size back; what remains of the constructor's work is the table
        // pointer in front of them.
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
        // Holds the loaded object while the constructor runs over it. The copy is on the stack and
        // as large as T, which matters when this is used for a big class.
        alignas(T) unsigned char saved[sizeof(T)];
        std::memcpy(saved, object, sizeof(T));
        ::new (object) T();
        // Copying starts behind the first pointer, so the table set by the constructor survives.
        // For a T of 32 bytes with 8-byte pointers, bytes 0 to 7 stay new and bytes 8 to 31 come
        // from the loaded object. T must have a single table pointer, at offset 0: a second one
        // from another polymorphic base would be overwritten with its loaded value.
        std::memcpy(static_cast<unsigned char*>(object) + sizeof(void*), saved + sizeof(void*),
                    sizeof(T) - sizeof(void*));
    }

    // Gets the table address by constructing a T on the stack and reading its first word. T needs
    // an accessible default constructor and a table pointer at offset 0. The address stays valid
    // after the probe is destroyed, because the table belongs to the class and not to the object.
    template <typename T> const void* tableOf()
    {
        T probe;
        const void* vtable;
        std::memcpy(&vtable, static_cast<const void*>(&probe), sizeof(vtable));
        return vtable;
    }
} // namespace

// The member table covers just the reference word; whatever zvBaseObject holds is left to the
// parent record.
ZV_CLASS_RECORD(zvReferencedObject, zvReferencedObject, &zvBaseObjectClass, 0, 0, ZV_NULL, s_referencedMembers,
                ZV_NULL);
// This record and the next two have neither members nor a parent, and no type info is defined for
// them below. They reach s_classes by being named there explicitly.
ZV_CLASS_RECORD(zvOstream, zvOstream, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvBufferedStreamWriter, zvBufferedStreamWriter, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvArrayStreamWriter, zvArrayStreamWriter, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
// Marked as not serializable, so the record describes the layout without offering the type for
// saving.
ZV_CLASS_RECORD(zvTraceStreamTitle, zvTraceStream::Title, ZV_NULL, 1, zvClass::FLAGS_NOT_SERIALIZABLE, ZV_NULL,
                s_titleMembers, ZV_NULL);
ZV_CLASS_RECORD(zvAabb, zvAabb, ZV_NULL, 0, 0, ZV_NULL, s_aabbMembers, ZV_NULL);
ZV_CLASS_RECORD(zvQTransformf, zvQTransformf, ZV_NULL, 0, 0, ZV_NULL, s_qtransformMembers, ZV_NULL);
ZV_CLASS_RECORD(zvUFloat8, zvUFloat8, ZV_NULL, 0, 0, ZV_NULL, s_ufloat8Members, ZV_NULL);

ZV_CLASS_RECORD(zvSweptTransformf, zvSweptTransformf, ZV_NULL, 0, 0, ZV_NULL, s_sweptMembers, ZV_NULL);
// Version 3 belongs to the member table that keeps the swept transform as five plain vectors; the
// two have to change together.
ZV_CLASS_RECORD(zvMotionState, zvMotionState, ZV_NULL, 3, 0, ZV_NULL, s_motionStateMembers, ZV_NULL);

ZV_CLASS_RECORD(zvAabbUint32, zvAabbUint32, ZV_NULL, 0, 0, ZV_NULL, s_aabbUint32Members, ZV_NULL);
ZV_CLASS_RECORD(zvAabb16, zvAabb16, ZV_NULL, 0, 0, ZV_NULL, s_aabb16Members, ZV_NULL);
// The record is named with a trailing f, while the C++ type it describes is
// zvFourTransposedPoints. The type info and the accessor below use the record's spelling too.
ZV_CLASS_RECORD(zvFourTransposedPointsf, zvFourTransposedPoints, ZV_NULL, 0, 0, ZV_NULL, s_fourTransposedPointsMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvColor, zvColor, ZV_NULL, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvMultiThreadCheck, zvMultiThreadCheck, ZV_NULL, 0, 0, s_multiThreadCheckEnums,
                s_multiThreadCheckMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMonitorStreamFrameInfo, zvMonitorStreamFrameInfo, ZV_NULL, 0, 0, s_frameInfoEnums, s_frameInfoMembers,
                ZV_NULL);
// A nested type's record joins both names, since an identifier cannot contain the scope operator:
// StringMap inside zvMonitorStreamStringMap becomes zvMonitorStreamStringMapStringMap.
ZV_CLASS_RECORD(zvMonitorStreamStringMapStringMap, zvMonitorStreamStringMap::StringMap, ZV_NULL, 0, 0, ZV_NULL,
                s_stringMapEntryMembers, ZV_NULL);
ZV_CLASS_RECORD(zvMonitorStreamStringMap, zvMonitorStreamStringMap, ZV_NULL, 0, 0, ZV_NULL, s_stringMapMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvMonitorStreamColorTableColorPair, zvMonitorStreamColorTable::ColorPair, ZV_NULL, 0, 0, ZV_NULL,
                s_colorPairMembers, ZV_NULL);
// The parent record supplies the reference-word members, so s_colorTableMembers lists just what
// the class adds itself.
ZV_CLASS_RECORD(zvMonitorStreamColorTable, zvMonitorStreamColorTable, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                s_colorTableMembers, ZV_NULL);

// Type infos defined with ZV_TYPE_INFO stay writable, because initTypeInfos() sets their table
// address at start-up. It also passes the finish and cleanup functions again, so a function
// changed here must be changed there as well.
ZV_TYPE_INFO(zvBaseObject, zvBaseObject, finishNothing, cleanupNothing);
ZV_TYPE_INFO(zvReferencedObject, zvReferencedObject, finishReferencedObject, cleanupReferencedObject);
// The constant infos belong to types without a virtual table and need no start-up step. A null
// finish function is given to plain values, whose loaded bytes are already complete.
ZV_TYPE_INFO_CONSTANT(zvAabb, zvAabb, ZV_NULL, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvQTransformf, zvQTransformf, finishNothing, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvSweptTransformf, zvSweptTransformf, ZV_NULL, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvMotionState, zvMotionState, ZV_NULL, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvUFloat8, zvUFloat8, ZV_NULL, cleanupNothing);

ZV_TYPE_INFO_CONSTANT(zvAabbUint32, zvAabbUint32, ZV_NULL, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvAabb16, zvAabb16, ZV_NULL, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvFourTransposedPointsf, zvFourTransposedPoints, ZV_NULL, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvColor, zvColor, ZV_NULL, cleanupNothing);
ZV_TYPE_INFO_CONSTANT(zvMultiThreadCheck, zvMultiThreadCheck, ZV_NULL, cleanupNothing);
// This type and the string map hold string or array members, so their cleanup goes through
// zvCleanupInPlace and not through cleanupNothing.
ZV_TYPE_INFO_CONSTANT(zvMonitorStreamFrameInfo, zvMonitorStreamFrameInfo, zvMonitorStreamFrameInfo_finishCtor,
                      zvMonitorStreamFrameInfo_cleanup);
ZV_TYPE_INFO_CONSTANT(zvMonitorStreamStringMap, zvMonitorStreamStringMap, zvMonitorStreamStringMap_finishCtor,
                      zvMonitorStreamStringMap_cleanup);
// Writable again, because this class is polymorphic: its table address comes from
// zvMonitorStreamColorTable_getVtable().
ZV_TYPE_INFO(zvMonitorStreamColorTable, zvMonitorStreamColorTable, zvMonitorStreamColorTable_finishCtor,
             zvMonitorStreamColorTable_cleanup);

// This accessor and those after it return the address of a static record. They can be called at
// any time, also before initTypeInfos() or any registration has run.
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

// Without a table pointer there is nothing to set, and the loaded heading, indices and factors
// stay as they are.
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
// The table pointer has to be set anew after loading. The loaded reference word, colour pairs and
// default colour are put back behind it.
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
    // finishWithDefaultCtor() copies the buffer before it constructs the object, so the bytes must
    // be defined by then. Afterwards it writes these zeros over everything behind the table
    // pointer, which leaves the array member empty.
    std::memset(buf, 0, sizeof(buf));
    finishWithDefaultCtor<zvMonitorStreamColorTable>(buf);
    const void* vtable;
    // After the call the first word is the one part of the buffer that is not zero: the address of
    // the class's table.
    std::memcpy(&vtable, buf, sizeof(vtable));
    return vtable;
}

namespace
{
    // Both lists come from the one table of zvBaseStaticLists.h: the type
    // infos with a virtual table first, then the constant ones; the classes
    // in the same order, followed by those without a type info.
#define ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) ZV_PICK_##GROUP(CLASS, TYPE_INFO)
// Each pass over the row table lets one group produce an entry and turns the other groups into
// nothing. With rows A (VTABLE), B (CONSTANT), C (NONE) and D (VTABLE), the passes give the type
// infos A, D, B and the classes A, D, B, C, so position i means the same type in both lists.
#define ZV_PICK_NONE(CLASS, TYPE_INFO)
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO)
#define ZV_PICK_VTABLE(CLASS, TYPE_INFO) &TYPE_INFO,
    // Filled by two passes, VTABLE rows and then CONSTANT rows. Rows of group NONE must stay out,
    // as they have no type info to point at.
    const zvTypeInfo* const s_typeInfos[] = {
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
#undef ZV_PICK_VTABLE
#define ZV_PICK_VTABLE(CLASS, TYPE_INFO)
#undef ZV_PICK_CONSTANT
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO) &TYPE_INFO,
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
        ZV_NULL};
#undef ZV_PICK_CONSTANT
// CONSTANT is silenced again before the class passes begin, so that the first of them yields
// VTABLE rows alone, just as in s_typeInfos.
#define ZV_PICK_CONSTANT(CLASS, TYPE_INFO)
#undef ZV_PICK_VTABLE
#define ZV_PICK_VTABLE(CLASS, TYPE_INFO) &CLASS,
    // The first two passes must run in the same order as those of s_typeInfos, because
    // zvVtableClassRegistry::registerList() pairs the lists by position. The NONE rows come last,
    // beyond the point where the type infos end, and so cannot shift a pair.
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
    // The terminator is not counted: the entries A, D, B and null give 4 - 1 = 3.
    constexpr int NUM_TYPE_INFOS = int(ZV_COUNT_OF(s_typeInfos)) - 1;

    // Link order, the records in neither static list last.
#define ZV_STATIC_LIST_ENTRY(GROUP, CLASS, TYPE_INFO) &CLASS,
    // One pass without grouping, so the rows keep the order of the table: A, B, C, D in the
    // example above, then the three stream records. This list is therefore not parallel to
    // s_typeInfos and must not be paired with it.
    const zvClass* const s_classes[] = {
#include <Common/Base/Reflection/Registration/zvBaseStaticLists.h>
        &zvOstreamClass, &zvBufferedStreamWriterClass, &zvArrayStreamWriterClass, ZV_NULL};
#undef ZV_STATIC_LIST_ENTRY

    bool s_typeInfosReady = false;
} // namespace

// Fills the seven writable type infos of the base library. The table addresses are found by
// constructing objects, which is why this runs as a start-up step and not as constant
// initialisation. A repeated call returns at once.
void zvBaseClassRegistration::initTypeInfos()
{
    if (s_typeInfosReady)
    {
        return;
    }
    // The first two classes get their table from a temporary built by tableOf(). The remaining
    // five have a getVtable function of their own.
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
    // The size passed along is that of the complete C++ type, taken by the compiler, so it follows
    // changes to the class without an edit here.
    zvMonitorStreamColorTableTypeInfo.set("zvMonitorStreamColorTable", "!zvMonitorStreamColorTable",
                                          zvMonitorStreamColorTable_finishCtor, zvMonitorStreamColorTable_cleanup,
                                          zvMonitorStreamColorTable_getVtable(),
                                          int(sizeof(zvMonitorStreamColorTable)));
    // Set after the last info is filled, so the flag stands for the whole group.
    s_typeInfosReady = true;
}

const zvTypeInfo* const* zvBaseClassRegistration::getTypeInfoList()
{
    return s_typeInfos;
}
// Entry i belongs to entry i of getTypeInfoList() for i below getNumTypeInfos(). The entries after
// that are classes without a type info.
const zvClass* const* zvBaseClassRegistration::getTypeInfoClassList()
{
    return s_listedClasses;
}
// Hands out the same array as getTypeInfoClassList(), for callers that walk it to its terminator
// and take the classes without a type info too.
const zvClass* const* zvBaseClassRegistration::getListedClassList()
{
    return s_listedClasses;
}
int zvBaseClassRegistration::getNumTypeInfos()
{
    return NUM_TYPE_INFOS;
}
// Differs from the listed classes in order and content: it follows the row table and also holds
// the three stream records.
const zvClass* const* zvBaseClassRegistration::getClassList()
{
    return s_classes;
}

// Fills whichever registries are passed; a null one is skipped. Registering a second time inserts
// the same pairs again and leaves the same result.
void zvBaseClassRegistration::registerAll(zvVtableClassRegistry* vtables, zvTypeInfoRegistry* typeInfos,
                                          zvDynamicClassNameRegistry* classNames)
{
    // Must come first: registerList() of the virtual-table registry passes over a type info whose
    // table is null, so the polymorphic classes would be left out without any message.
    initTypeInfos();
    if (vtables != ZV_NULL)
    {
        // The walk stops at the end of s_typeInfos, before the classes without a type info, and
        // the constant infos on the way are skipped for lack of a table.
        vtables->registerList(s_typeInfos, s_listedClasses);
    }
    if (typeInfos != ZV_NULL)
    {
        typeInfos->registerList(s_typeInfos);
    }
    if (classNames != ZV_NULL)
    {
        // Takes the listed classes up to their terminator, including those without a type info.
        // The three stream records that s_classes adds are not registered by name here.
        classNames->registerList(s_listedClasses);
    }
}
