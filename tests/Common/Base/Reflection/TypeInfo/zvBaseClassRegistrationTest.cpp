#include <Common/Base/DebugUtil/TraceStream/zvTraceStream.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Aabb/zvAabb16.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/Types/zvUFloat8.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamStringMap.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Writer/Buffered/zvBufferedStreamWriter.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvSimpleLocalFrame.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>
#include <Common/Base/Types/Uuid/zvUuid.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    struct Expected
    {
        const zvClass* klass;
        size_t size;
        std::map<std::string, size_t> offsets;
    };
} // namespace

TEST(zvBaseClassRegistration, OffsetsAndSizesComeFromTheCompiler)
{
    const Expected rows[] = {
        {&zvClassClass,
         sizeof(zvClass),
         {{"name", offsetof(zvClass, m_name)},
          {"parent", offsetof(zvClass, m_parent)},
          {"objectSize", offsetof(zvClass, m_objectSize)},
          {"numImplementedInterfaces", offsetof(zvClass, m_numImplementedInterfaces)},
          {"declaredEnums", offsetof(zvClass, m_declaredEnums)},
          {"declaredMembers", offsetof(zvClass, m_declaredMembers)},
          {"defaults", offsetof(zvClass, m_defaults)},
          {"attributes", offsetof(zvClass, m_attributes)},
          {"flags", offsetof(zvClass, m_flags)},
          {"describedVersion", offsetof(zvClass, m_describedVersion)}}},
        {&zvClassMemberClass,
         sizeof(zvClassMember),
         {{"name", offsetof(zvClassMember, m_name)},
          {"class", offsetof(zvClassMember, m_class)},
          {"enum", offsetof(zvClassMember, m_enum)},
          {"type", offsetof(zvClassMember, m_type)},
          {"subtype", offsetof(zvClassMember, m_subtype)},
          {"cArraySize", offsetof(zvClassMember, m_cArraySize)},
          {"flags", offsetof(zvClassMember, m_flags)},
          {"offset", offsetof(zvClassMember, m_offset)},
          {"attributes", offsetof(zvClassMember, m_attributes)}}},
        {&zvClassEnumClass,
         sizeof(zvClassEnum),
         {{"name", offsetof(zvClassEnum, m_name)},
          {"items", offsetof(zvClassEnum, m_items)},
          {"attributes", offsetof(zvClassEnum, m_attributes)},
          {"flags", offsetof(zvClassEnum, m_flags)}}},
        {&zvClassEnumItemClass,
         sizeof(zvClassEnum::Item),
         {{"value", offsetof(zvClassEnum::Item, m_value)}, {"name", offsetof(zvClassEnum::Item, m_name)}}},
        {&zvCustomAttributesClass,
         sizeof(zvCustomAttributes),
         {{"attributes", offsetof(zvCustomAttributes, m_attributes)}}},
        {&zvCustomAttributesAttributeClass,
         sizeof(zvCustomAttributesAttribute),
         {{"name", offsetof(zvCustomAttributesAttribute, m_name)},
          {"value", offsetof(zvCustomAttributesAttribute, m_value)}}},
        {&zvReferencedObjectClass,
         sizeof(zvReferencedObject),
         {{"referenceCount", offsetof(zvReferencedObject, m_memSizeAndRefCount)},
          {"memSizeAndFlags", offsetof(zvReferencedObject, m_memSizeAndRefCount) + 2}}},
        {&zvGeometryClass,
         sizeof(zvGeometry),
         {{"vertices", offsetof(zvGeometry, m_vertices)}, {"triangles", offsetof(zvGeometry, m_triangles)}}},
        {&zvGeometryTriangleClass,
         sizeof(zvGeometry::Triangle),
         {{"a", offsetof(zvGeometry::Triangle, m_a)},
          {"b", offsetof(zvGeometry::Triangle, m_b)},
          {"c", offsetof(zvGeometry::Triangle, m_c)},
          {"material", offsetof(zvGeometry::Triangle, m_material)}}},
        {&zvSimpleLocalFrameClass,
         sizeof(zvSimpleLocalFrame),
         {{"transform", offsetof(zvSimpleLocalFrame, m_transform)},
          {"children", offsetof(zvSimpleLocalFrame, m_children)},
          {"parentFrame", offsetof(zvSimpleLocalFrame, m_parentFrame)},
          {"group", offsetof(zvSimpleLocalFrame, m_group)},
          {"name", offsetof(zvSimpleLocalFrame, m_name)}}},
        {&zvLocalFrameGroupClass, sizeof(zvLocalFrameGroup), {{"name", offsetof(zvLocalFrameGroup, m_name)}}},
        {&zvRefCountedPropertiesClass,
         sizeof(zvRefCountedProperties),
         {{"entries", offsetof(zvRefCountedProperties, m_entries)}}},
        {&zvRefCountedPropertiesEntryClass,
         sizeof(zvRefCountedProperties::Entry),
         {{"object", offsetof(zvRefCountedProperties::Entry, m_object)},
          {"key", offsetof(zvRefCountedProperties::Entry, m_key)},
          {"flags", offsetof(zvRefCountedProperties::Entry, m_flags)}}},
        {&zvUuidClass, sizeof(zvUuid), {{"data", offsetof(zvUuid, m_data)}}},
        {&zvTraceStreamTitleClass, sizeof(zvTraceStream::Title), {{"value", offsetof(zvTraceStream::Title, m_value)}}},
        {&zvAabbClass, sizeof(zvAabb), {{"min", offsetof(zvAabb, m_min)}, {"max", offsetof(zvAabb, m_max)}}},
        {&zvQTransformfClass,
         sizeof(zvQTransformf),
         {{"rotation", offsetof(zvQTransformf, m_rotation)}, {"translation", offsetof(zvQTransformf, m_translation)}}},
        {&zvUFloat8Class, sizeof(zvUFloat8), {{"value", offsetof(zvUFloat8, m_value)}}},
        {&zvSweptTransformfClass,
         sizeof(zvSweptTransformf),
         {{"centerOfMass0", offsetof(zvSweptTransformf, m_centerOfMass0)},
          {"centerOfMass1", offsetof(zvSweptTransformf, m_centerOfMass1)},
          {"rotation0", offsetof(zvSweptTransformf, m_rotation0)},
          {"rotation1", offsetof(zvSweptTransformf, m_rotation1)},
          {"centerOfMassLocal", offsetof(zvSweptTransformf, m_centerOfMassLocal)}}},
        {&zvMotionStateClass,
         sizeof(zvMotionState),
         {{"transform", offsetof(zvMotionState, m_transform)},
          {"sweptTransform", offsetof(zvMotionState, m_sweptTransform)},
          {"deltaAngle", offsetof(zvMotionState, m_deltaAngle)},
          {"objectRadius", offsetof(zvMotionState, m_objectRadius)},
          {"linearDamping", offsetof(zvMotionState, m_linearDamping)},
          {"angularDamping", offsetof(zvMotionState, m_angularDamping)},
          {"timeFactor", offsetof(zvMotionState, m_timeFactor)},
          {"maxLinearVelocity", offsetof(zvMotionState, m_maxLinearVelocity)},
          {"maxAngularVelocity", offsetof(zvMotionState, m_maxAngularVelocity)},
          {"deactivationClass", offsetof(zvMotionState, m_deactivationClass)}}},
        {&zvOstreamClass, sizeof(zvOstream), {}},
        {&zvBufferedStreamWriterClass, sizeof(zvBufferedStreamWriter), {}},
        {&zvArrayStreamWriterClass, sizeof(zvArrayStreamWriter), {}},
        {&zvAabbUint32Class,
         sizeof(zvAabbUint32),
         {{"min", offsetof(zvAabbUint32, m_min)},
          {"expansionMin", offsetof(zvAabbUint32, m_expansionMin)},
          {"expansionShift", offsetof(zvAabbUint32, m_expansionShift)},
          {"max", offsetof(zvAabbUint32, m_max)},
          {"expansionMax", offsetof(zvAabbUint32, m_expansionMax)},
          {"shapeKeyByte", offsetof(zvAabbUint32, m_shapeKeyByte)}}},
        {&zvAabb16Class,
         sizeof(zvAabb16),
         {{"min", offsetof(zvAabb16, m_min)},
          {"key", offsetof(zvAabb16, m_key)},
          {"max", offsetof(zvAabb16, m_max)},
          {"key1", offsetof(zvAabb16, m_key1)}}},
        {&zvFourTransposedPointsfClass,
         sizeof(zvFourTransposedPoints),
         {{"vertices", offsetof(zvFourTransposedPoints, m_vertices)}}},
        {&zvColorClass, sizeof(zvColor), {}},
        // Private fields: the documented order of four packed words.
        {&zvMultiThreadCheckClass,
         sizeof(zvMultiThreadCheck),
         {{"threadId", 0}, {"stackTraceId", 4}, {"markCount", 8}, {"markBitStack", 10}}},
        {&zvMonitorStreamFrameInfoClass,
         sizeof(zvMonitorStreamFrameInfo),
         {{"heading", offsetof(zvMonitorStreamFrameInfo, m_heading)},
          {"indexOfTimer0", offsetof(zvMonitorStreamFrameInfo, m_indexOfTimer0)},
          {"indexOfTimer1", offsetof(zvMonitorStreamFrameInfo, m_indexOfTimer1)},
          {"absoluteTimeCounter", offsetof(zvMonitorStreamFrameInfo, m_absoluteTimeCounter)},
          {"timerFactor0", offsetof(zvMonitorStreamFrameInfo, m_timerFactor0)},
          {"timerFactor1", offsetof(zvMonitorStreamFrameInfo, m_timerFactor1)},
          {"threadId", offsetof(zvMonitorStreamFrameInfo, m_threadId)},
          {"frameStreamStart", offsetof(zvMonitorStreamFrameInfo, m_frameStreamStart)},
          {"frameStreamEnd", offsetof(zvMonitorStreamFrameInfo, m_frameStreamEnd)}}},
        {&zvMonitorStreamStringMapClass,
         sizeof(zvMonitorStreamStringMap),
         {{"map", offsetof(zvMonitorStreamStringMap, m_map)}}},
        {&zvMonitorStreamStringMapStringMapClass,
         sizeof(zvMonitorStreamStringMap::StringMap),
         {{"id", offsetof(zvMonitorStreamStringMap::StringMap, m_id)},
          {"string", offsetof(zvMonitorStreamStringMap::StringMap, m_string)}}},
        {&zvMonitorStreamColorTableClass,
         sizeof(zvMonitorStreamColorTable),
         {{"colorPairs", offsetof(zvMonitorStreamColorTable, m_colorPairs)},
          {"defaultColor", offsetof(zvMonitorStreamColorTable, m_defaultColor)}}},
        {&zvMonitorStreamColorTableColorPairClass,
         sizeof(zvMonitorStreamColorTable::ColorPair),
         {{"colorName", offsetof(zvMonitorStreamColorTable::ColorPair, m_colorName)},
          {"color", offsetof(zvMonitorStreamColorTable::ColorPair, m_color)}}},
    };
    for (const Expected& e : rows)
    {
        const zvClass& k = *e.klass;
        EXPECT_EQ(size_t(k.getObjectSize()), e.size) << k.getName();
        ASSERT_EQ(size_t(k.getNumDeclaredMembers()), e.offsets.size()) << k.getName();
        for (int i = 0; i < k.getNumDeclaredMembers(); ++i)
        {
            const zvClassMember& m = k.getDeclaredMember(i);
            const auto it = e.offsets.find(m.getName());
            ASSERT_NE(it, e.offsets.end()) << k.getName() << "::" << m.getName();
            EXPECT_EQ(size_t(m.getOffset()), it->second) << k.getName() << "::" << m.getName();
        }
    }
    EXPECT_EQ(zvTraceStreamTitleClass.getDescribedVersion(), 1);
    EXPECT_EQ(zvTraceStreamTitleClass.getDeclaredMember(0).getCstyleArraySize(), 32);
    EXPECT_EQ(zvAabbUint32Class.getDeclaredMember(0).getCstyleArraySize(), 3);
    EXPECT_EQ(zvAabb16Class.getDeclaredMember(2).getCstyleArraySize(), 3);
    EXPECT_EQ(zvFourTransposedPointsfClass.getDeclaredMember(0).getCstyleArraySize(), 3);
    EXPECT_EQ(zvMonitorStreamColorTableClass.getParent(), &zvReferencedObjectClass);
    EXPECT_TRUE(zvMonitorStreamColorTableClass.hasVtable());
    EXPECT_FALSE(zvMonitorStreamFrameInfoClass.hasVtable());

    // The reflected fields of a live check hold what its accessors report.
    zvMultiThreadCheck check;
    const char* bytes = reinterpret_cast<const char*>(&check);
    zvUint32 threadId;
    std::memcpy(&threadId, bytes + zvMultiThreadCheckClass.getDeclaredMember(0).getOffset(), 4);
    EXPECT_EQ(threadId, check.getThreadId());
    int stackId;
    std::memcpy(&stackId, bytes + zvMultiThreadCheckClass.getDeclaredMember(1).getOffset(), 4);
    EXPECT_EQ(stackId, check.getStackTraceId());

    // Every listed record reaches its declared members' classes: a table error shows up here.
    for (const zvClass* const* k = zvBaseClassRegistration::getClassList(); *k != ZV_NULL; ++k)
    {
        EXPECT_NE((*k)->getName(), nullptr);
        (*k)->getSignature();
    }
}

TEST(zvBaseClassRegistration, RegistriesMapTablesToRecords)
{
    zvVtableClassRegistry vtables;
    zvTypeInfoRegistry typeInfos;
    zvDefaultClassNameRegistry names;
    zvTest::MessageCapture cap;
    zvBaseClassRegistration::registerAll(&vtables, &typeInfos, &names);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    zvGeometry* g = new zvGeometry();
    EXPECT_EQ(vtables.getClassFromVirtualInstance(g), &zvGeometryClass);
    EXPECT_EQ(g->getReflectedClass(), &zvGeometryClass);
    EXPECT_EQ(typeInfos.getTypeInfo("zvGeometry")->getVtable(), zvGeometry_getVtable());
    EXPECT_EQ(*reinterpret_cast<const void* const*>(g), zvGeometry_getVtable());
    g->removeReference();

    EXPECT_EQ(names.getClassByName("zvTraceStreamTitle"), &zvTraceStreamTitleClass);
    EXPECT_EQ(names.getClassByName("zvLocalFrame"), zvLocalFrame_staticClass());
    EXPECT_EQ(typeInfos.getTypeInfo("zvLocalFrame"), nullptr) << "abstract: a record but no type info";
    zvArray<const zvClass*> listed;
    vtables.getAll(listed);
    for (const zvClass* k : listed)
    {
        EXPECT_TRUE(k->hasVtable()) << k->getName();
        EXPECT_NE(k, zvLocalFrame_staticClass());
    }
    EXPECT_NE(typeInfos.getTypeInfo("zvBaseObject")->getVtable(), nullptr);
    EXPECT_EQ(typeInfos.getTypeInfo("zvUuid")->getVtable(), nullptr);
}

TEST(zvBaseClassRegistration, FinishingInPlaceKeepsLoadedWords)
{
    zvBaseClassRegistration::initTypeInfos();
    // A geometry "loaded" into a buffer it does not own, arrays over borrowed storage.
    zvVector4f verts[2];
    verts[0].set(1, 2, 3, 4);
    verts[1].set(5, 6, 7, 8);
    zvGeometry::Triangle tri[1];
    tri[0].set(0, 1, 1, 9);
    alignas(zvGeometry) unsigned char image[sizeof(zvGeometry)] = {};
    zvGeometry* loaded = reinterpret_cast<zvGeometry*>(image);
    const zvUint32 word = 0x00000001u; // size half 0: not owned
    std::memcpy(image + sizeof(void*), &word, 4);
    zvArrayBase<zvVector4f> vh(verts, 2, 2);
    zvArrayBase<zvGeometry::Triangle> th(tri, 1, 1);
    std::memcpy(image + offsetof(zvGeometry, m_vertices), &vh, sizeof(vh));
    std::memcpy(image + offsetof(zvGeometry, m_triangles), &th, sizeof(th));

    zvGeometry_finishCtor(ZV_NULL, 1);
    zvGeometryTypeInfo.finishLoadedObject(loaded, 1);
    EXPECT_EQ(*reinterpret_cast<const void* const*>(image), zvGeometry_getVtable());
    EXPECT_EQ(loaded->m_memSizeAndRefCount, word);
    EXPECT_EQ(loaded->getReflectedClass(), &zvGeometryClass) << "virtual calls work";
    EXPECT_EQ(loaded->m_vertices.getSize(), 2);
    EXPECT_EQ(loaded->m_vertices.begin(), verts);
    EXPECT_TRUE(loaded->isValid());

    // Clean-up frees neither the object nor the borrowed arrays (the checking memory system would complain).
    zvGeometryTypeInfo.cleanupLoadedObject(loaded);
    EXPECT_EQ(verts[1].getComponent<3>(), 8.0f);
    // The arrays' own headers were built over borrowed storage and must not free it either.
    vh.m_size = 0;
    th.m_size = 0;
}

TEST(zvBaseClassRegistration, FinishedFrameGroupKeepsBorrowedName)
{
    zvBaseClassRegistration::initTypeInfos();
    // A string pointer's bit 0 says it is owned, so a borrowed text starts at an even address; a char array
    // gets no such alignment of its own (Clang places this one at an odd one).
    alignas(2) static const char text[] = "borrowed";
    alignas(zvLocalFrameGroup) unsigned char image[sizeof(zvLocalFrameGroup)] = {};
    const char* raw = text; // bit 0 clear: the string is not owned
    std::memcpy(image + offsetof(zvLocalFrameGroup, m_name), &raw, sizeof(raw));
    zvLocalFrameGroup_finishCtor(image, 1);
    zvLocalFrameGroup* g = reinterpret_cast<zvLocalFrameGroup*>(image);
    EXPECT_STREQ(g->getName(), "borrowed");
    EXPECT_FALSE(g->m_name.isOwned());
    zvLocalFrameGroup_cleanup(image);
    EXPECT_STREQ(text, "borrowed");
}

TEST(zvBaseClassRegistration, BufferedWriterReturnsItsRecord)
{
    char block[16];
    zvBufferedStreamWriter* w = new zvBufferedStreamWriter(block, int(sizeof(block)), true);
    EXPECT_EQ(w->getReflectedClass(), &zvBufferedStreamWriterClass);
    w->removeReference();
}

TEST(zvBaseClassRegistration, ColorTableFinishesInPlaceAndIsRegistered)
{
    zvVtableClassRegistry vtables;
    zvTypeInfoRegistry typeInfos;
    zvDefaultClassNameRegistry names;
    zvBaseClassRegistration::registerAll(&vtables, &typeInfos, &names);
    EXPECT_EQ(names.getClassByName("zvMonitorStreamColorTable"), &zvMonitorStreamColorTableClass);
    EXPECT_EQ(names.getClassByName("zvMonitorStreamColorTableColorPair"), &zvMonitorStreamColorTableColorPairClass);
    EXPECT_EQ(names.getClassByName("zvMultiThreadCheck"), &zvMultiThreadCheckClass);
    EXPECT_EQ(typeInfos.getTypeInfo("zvMonitorStreamColorTable")->getVtable(), zvMonitorStreamColorTable_getVtable());
    EXPECT_EQ(typeInfos.getTypeInfo("zvAabb16"), &zvAabb16TypeInfo);
    // Nested records have wholly constant type infos under their scoped names.
    ASSERT_NE(typeInfos.getTypeInfo("zvMonitorStreamColorTableColorPair"), nullptr);
    EXPECT_EQ(typeInfos.getTypeInfo("zvMonitorStreamColorTableColorPair")->getVtable(), nullptr);
    EXPECT_STREQ(typeInfos.getTypeInfo("zvMonitorStreamColorTableColorPair")->getScopedName(),
                 "zvMonitorStreamColorTable::ColorPair");

    zvMonitorStreamColorTable* live = new zvMonitorStreamColorTable();
    EXPECT_EQ(vtables.getClassFromVirtualInstance(live), &zvMonitorStreamColorTableClass);
    EXPECT_EQ(*reinterpret_cast<const void* const*>(live), zvMonitorStreamColorTable_getVtable());
    live->removeReference();

    // A table "loaded" over borrowed pair storage and a borrowed name.
    alignas(2) static const char name[] = "Physics"; // even: bit 0 of a string pointer says owned
    zvMonitorStreamColorTable::ColorPair pairs[1];
    const char* raw = name;
    std::memcpy(static_cast<void*>(&pairs[0].m_colorName), &raw, sizeof(raw));
    pairs[0].m_color = 0xFF00FF00u;
    alignas(zvMonitorStreamColorTable) unsigned char image[sizeof(zvMonitorStreamColorTable)] = {};
    const zvUint32 word = 0x00000001u; // size half 0: not owned
    std::memcpy(image + sizeof(void*), &word, 4);
    zvArrayBase<zvMonitorStreamColorTable::ColorPair> ph(pairs, 1, 1);
    std::memcpy(image + offsetof(zvMonitorStreamColorTable, m_colorPairs), &ph, sizeof(ph));
    const zvUint32 fallback = 0xFF123456u;
    std::memcpy(image + offsetof(zvMonitorStreamColorTable, m_defaultColor), &fallback, 4);

    zvMonitorStreamColorTable_finishCtor(ZV_NULL, 1);
    zvMonitorStreamColorTableTypeInfo.finishLoadedObject(image, 1);
    zvMonitorStreamColorTable* loaded = reinterpret_cast<zvMonitorStreamColorTable*>(image);
    EXPECT_EQ(*reinterpret_cast<const void* const*>(image), zvMonitorStreamColorTable_getVtable());
    EXPECT_EQ(loaded->m_memSizeAndRefCount, word);
    EXPECT_EQ(loaded->findColor("Physics"), 0xFF00FF00u);
    EXPECT_EQ(loaded->findColor("Other"), fallback);
    zvMonitorStreamColorTableTypeInfo.cleanupLoadedObject(image);
    EXPECT_STREQ(name, "Physics");
    ph.m_size = 0;
    std::memset(static_cast<void*>(&pairs[0].m_colorName), 0, sizeof(raw));
}

TEST(zvBaseClassRegistration, FrameInfoAndStringMapCleanupReleaseOwnedMembers)
{
    // Owned heading and map storage: the checking memory system reports anything not released.
    alignas(zvMonitorStreamFrameInfo) unsigned char info[sizeof(zvMonitorStreamFrameInfo)];
    ::new (info) zvMonitorStreamFrameInfo();
    reinterpret_cast<zvMonitorStreamFrameInfo*>(info)->m_heading = "Frame 7";
    zvMonitorStreamFrameInfo_finishCtor(info, 1);
    EXPECT_STREQ(reinterpret_cast<zvMonitorStreamFrameInfo*>(info)->m_heading.cString(), "Frame 7");
    zvMonitorStreamFrameInfoTypeInfo.cleanupLoadedObject(info);

    alignas(zvMonitorStreamStringMap) unsigned char map[sizeof(zvMonitorStreamStringMap)];
    zvMonitorStreamStringMap* m = ::new (map) zvMonitorStreamStringMap();
    zvMonitorStreamStringMap::StringMap e;
    e.m_id = 0x1234;
    e.m_string = "label";
    m->m_map.pushBack(e);
    e.m_string = ZV_NULL;
    zvMonitorStreamStringMapTypeInfo.cleanupLoadedObject(map);
    EXPECT_EQ(zvMonitorStreamFrameInfoClass.getDeclaredMember(3).getEnumClass(),
              &zvMonitorStreamFrameInfoClass.getDeclaredEnum(0));
}
