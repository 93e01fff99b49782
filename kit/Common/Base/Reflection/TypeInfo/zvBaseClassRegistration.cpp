#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformf.h>
#include <Common/Base/Math/Types/zvUFloat8.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvReflectionSingletons.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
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

    template <typename T> const void* tableOf()
    {
        T probe;
        const void* vtable;
        std::memcpy(&vtable, static_cast<const void*>(&probe), sizeof(vtable));
        return vtable;
    }
} // namespace

// zvReferencedObject is the polymorphic root of the reflected hierarchy.
constinit zvClass zvReferencedObjectClass("zvReferencedObject", ZV_NULL, sizeof(zvReferencedObject), ZV_NULL, 1,
                                          ZV_NULL, 0, s_referencedMembers, 2, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvOstreamClass("zvOstream", ZV_NULL, sizeof(zvOstream), ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL,
                                 ZV_NULL, 0, 0);
constinit zvClass zvBufferedStreamWriterClass("zvBufferedStreamWriter", ZV_NULL, sizeof(zvBufferedStreamWriter),
                                              ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvArrayStreamWriterClass("zvArrayStreamWriter", ZV_NULL, sizeof(zvArrayStreamWriter), ZV_NULL, 0,
                                           ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
constinit zvClass zvTraceStreamTitleClass("zvTraceStreamTitle", ZV_NULL, sizeof(zvTraceStream::Title), ZV_NULL, 0,
                                          ZV_NULL, 0, s_titleMembers, 1, ZV_NULL, ZV_NULL, 0, 1);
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
                                     0);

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

namespace
{
    const zvTypeInfo* const s_typeInfos[] = {&zvReferencedObjectTypeInfo,
                                             &zvLocalFrameGroupTypeInfo,
                                             &zvSimpleLocalFrameTypeInfo,
                                             &zvGeometryTypeInfo,
                                             &zvRefCountedPropertiesTypeInfo,
                                             &zvUuidTypeInfo,
                                             &zvClassTypeInfo,
                                             &zvClassMemberTypeInfo,
                                             &zvClassEnumTypeInfo,
                                             &zvCustomAttributesTypeInfo,
                                             &zvAabbTypeInfo,
                                             &zvQTransformfTypeInfo,
                                             &zvUFloat8TypeInfo,
                                             &zvSweptTransformfTypeInfo,
                                             &zvMotionStateTypeInfo,
                                             ZV_NULL};
    // zvBaseObject has no class record: its type info is registered by name only.
    const zvClass* const s_typeInfoClasses[] = {&zvReferencedObjectClass,
                                                &zvLocalFrameGroupClass,
                                                &zvSimpleLocalFrameClass,
                                                &zvGeometryClass,
                                                &zvRefCountedPropertiesClass,
                                                &zvUuidClass,
                                                &zvClassClass,
                                                &zvClassMemberClass,
                                                &zvClassEnumClass,
                                                &zvCustomAttributesClass,
                                                &zvAabbClass,
                                                &zvQTransformfClass,
                                                &zvUFloat8Class,
                                                &zvSweptTransformfClass,
                                                &zvMotionStateClass,
                                                ZV_NULL};
    static_assert(ZV_COUNT_OF(s_typeInfos) == ZV_COUNT_OF(s_typeInfoClasses));

    const zvClass* const s_classes[] = {&zvReferencedObjectClass,
                                        &zvLocalFrameClass,
                                        &zvLocalFrameGroupClass,
                                        &zvSimpleLocalFrameClass,
                                        &zvGeometryClass,
                                        &zvGeometryTriangleClass,
                                        &zvRefCountedPropertiesClass,
                                        &zvRefCountedPropertiesEntryClass,
                                        &zvUuidClass,
                                        &zvClassClass,
                                        &zvClassMemberClass,
                                        &zvClassEnumClass,
                                        &zvClassEnumItemClass,
                                        &zvCustomAttributesClass,
                                        &zvCustomAttributesAttributeClass,
                                        &zvOstreamClass,
                                        &zvBufferedStreamWriterClass,
                                        &zvArrayStreamWriterClass,
                                        &zvTraceStreamTitleClass,
                                        &zvAabbClass,
                                        &zvQTransformfClass,
                                        &zvUFloat8Class,
                                        &zvSweptTransformfClass,
                                        &zvMotionStateClass,
                                        ZV_NULL};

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
    s_typeInfosReady = true;
}

const zvTypeInfo* const* zvBaseClassRegistration::getTypeInfoList()
{
    return s_typeInfos;
}
const zvClass* const* zvBaseClassRegistration::getTypeInfoClassList()
{
    return s_typeInfoClasses;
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
        vtables->registerList(s_typeInfos, s_typeInfoClasses);
    }
    if (typeInfos != ZV_NULL)
    {
        typeInfos->registerTypeInfo(&zvBaseObjectTypeInfo);
        typeInfos->registerList(s_typeInfos);
    }
    if (classNames != ZV_NULL)
    {
        classNames->registerList(s_classes);
    }
}

void zvBaseClassRegistration::registerSingletons()
{
    zvReflectionSingletons::registerSingletons();
    zvUuidPseudoRandomGenerator::registerSingleton();
}

void zvBaseClassRegistration::registerWithSingletons()
{
    registerAll(zvVtableClassRegistry::getInstancePtr(), zvTypeInfoRegistry::getInstancePtr(),
                zvDefaultClassNameRegistry::getInstancePtr());
}
