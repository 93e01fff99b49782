#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/Set/zvSet.h>
#include <Common/Base/Container/String/zvStringObject.h>
#include <Common/Base/Math/Aabb/zvAabbHalf.h>
#include <Common/Base/Math/QTransform/zvQTransform.h>
#include <Common/Base/Math/Types/zvFloat16Transform.h>
#include <Common/Base/Math/Vector/zvPackedVector3.h>
#include <Common/Base/Math/Vector/zvPackedVector8_3.h>
#include <Common/Base/Object/zvBaseObject.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPointMaterial.h>
#include <Common/Base/Types/Properties/zvSimpleProperty.h>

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
    typedef zvSet<zvIntRealPair, zvContainerHeapAllocator, zvMapOperations<zvIntRealPair>> SetIntRealPair;
    typedef zvSet<zvUint32, zvContainerHeapAllocator, zvMapOperations<zvUint32>> SetUint32;
    typedef zvBitFieldStorage<zvBitFieldWordArray> Storage;
    typedef zvOffsetBitFieldStorage<zvBitFieldWordArray> OffsetStorage;
    typedef zvBitFieldBase<Storage> Base;
} // namespace

TEST(zvBaseValueClassRecords, OffsetsAndSizesComeFromTheCompiler)
{
    const Expected rows[] = {
        {&zvBaseObjectClass, sizeof(zvBaseObject), {}},
        {&zvSphereClass, sizeof(zvSphere), {{"pos", offsetof(zvSphere, m_pos)}}},
        {&zvAabbHalfClass, sizeof(zvAabbHalf), {{"data", offsetof(zvAabbHalf, m_data)}}},
        {&zvFloat16Class, sizeof(zvFloat16), {{"value", offsetof(zvFloat16, m_value)}}},
        {&zvFloat16TransformClass,
         sizeof(zvFloat16Transform),
         {{"elements", offsetof(zvFloat16Transform, m_elements)}}},
        {&zvPackedVector3Class, sizeof(zvPackedVector3), {{"values", offsetof(zvPackedVector3, m_values)}}},
        {&zvPackedVector8_3Class, sizeof(zvPackedVector8_3), {{"values", offsetof(zvPackedVector8_3, m_values)}}},
        {&zvContactPointClass,
         sizeof(zvContactPoint),
         {{"position", offsetof(zvContactPoint, m_position)},
          {"separatingNormal", offsetof(zvContactPoint, m_separatingNormal)}}},
        {&zvContactPointMaterialClass,
         sizeof(zvContactPointMaterial),
         {{"userData", offsetof(zvContactPointMaterial, m_userData)},
          {"friction", offsetof(zvContactPointMaterial, m_friction)},
          {"restitution", offsetof(zvContactPointMaterial, m_restitution)},
          {"maxImpulse", offsetof(zvContactPointMaterial, m_maxImpulse)},
          {"flags", offsetof(zvContactPointMaterial, m_flags)}}},
        {&zvSimplePropertyValueClass,
         sizeof(zvSimplePropertyValue),
         {{"data", offsetof(zvSimplePropertyValue, m_data)}}},
        {&zvSimplePropertyClass,
         sizeof(zvSimpleProperty),
         {{"key", offsetof(zvSimpleProperty, m_key)},
          {"alignmentPadding", offsetof(zvSimpleProperty, m_alignmentPadding)},
          {"value", offsetof(zvSimpleProperty, m_value)}}},
        {&zvIntRealPairClass,
         sizeof(zvIntRealPair),
         {{"key", offsetof(zvIntRealPair, m_key)}, {"value", offsetof(zvIntRealPair, m_value)}}},
        {&zvQTransformClass, sizeof(zvQTransform), {}},
        {&zvSetIntRealPairClass,
         sizeof(SetIntRealPair),
         {{"elem", offsetof(SetIntRealPair, m_elem)}, {"numElems", offsetof(SetIntRealPair, m_numElems)}}},
        {&zvSetUint32BaseClass,
         sizeof(SetUint32),
         {{"elem", offsetof(SetUint32, m_elem)}, {"numElems", offsetof(SetUint32, m_numElems)}}},
        {&zvSetUint32Class, sizeof(zvSetUint32), {}},
        {&zvSetUint64Class, sizeof(zvSetUint64), {}},
        {&zvSetIntFloatPairClass, sizeof(zvSetIntFloatPair), {}},
        {&zvBitFieldStorageClass,
         sizeof(Storage),
         {{"words", offsetof(Storage, m_words)}, {"numBits", offsetof(Storage, m_numBits)}}},
        {&zvOffsetBitFieldStorageClass,
         sizeof(OffsetStorage),
         {{"words", offsetof(OffsetStorage, m_words)}, {"offset", offsetof(OffsetStorage, m_offset)}}},
        {&zvBitFieldBaseClass, sizeof(Base), {{"storage", offsetof(Base, m_storage)}}},
        {&zvBitFieldClass, sizeof(zvBitField), {}},
        {&zvOffsetBitFieldClass, sizeof(zvOffsetBitField), {}},
        {&zvStringObjectClass, sizeof(zvStringObject), {{"string", offsetof(zvStringObject, m_string)}}},
        {&zvRangeInt32AttributeClass,
         sizeof(zvRangeInt32Attribute),
         {{"absmin", offsetof(zvRangeInt32Attribute, m_absmin)},
          {"absmax", offsetof(zvRangeInt32Attribute, m_absmax)},
          {"softmin", offsetof(zvRangeInt32Attribute, m_softmin)},
          {"softmax", offsetof(zvRangeInt32Attribute, m_softmax)}}},
        {&zvGizmoAttributeClass,
         sizeof(zvGizmoAttribute),
         {{"visible", offsetof(zvGizmoAttribute, m_visible)},
          {"label", offsetof(zvGizmoAttribute, m_label)},
          {"type", offsetof(zvGizmoAttribute, m_type)}}},
        {&zvUiAttributeClass,
         sizeof(zvUiAttribute),
         {{"visible", offsetof(zvUiAttribute, m_visible)},
          {"editable", offsetof(zvUiAttribute, m_editable)},
          {"hideCriteria", offsetof(zvUiAttribute, m_hideCriteria)},
          {"label", offsetof(zvUiAttribute, m_label)},
          {"group", offsetof(zvUiAttribute, m_group)},
          {"hideBaseClassMembers", offsetof(zvUiAttribute, m_hideBaseClassMembers)},
          {"endGroup", offsetof(zvUiAttribute, m_endGroup)},
          {"endGroup2", offsetof(zvUiAttribute, m_endGroup2)},
          {"advanced", offsetof(zvUiAttribute, m_advanced)}}},
        {&zvScriptableAttributeClass, sizeof(zvScriptableAttribute), {}},
        {&zvPostFinishAttributeClass,
         sizeof(zvPostFinishAttribute),
         {{"postFinishFunction", offsetof(zvPostFinishAttribute, m_postFinishFunction)}}},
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
    EXPECT_EQ(zvBaseObjectClass.getNumDeclaredInterfaces(), 1);
    EXPECT_TRUE(zvStringObjectClass.hasVtable());
    EXPECT_FALSE(zvSphereClass.hasVtable());
}

TEST(zvBaseValueClassRecords, RangeAttributeReportsBadBounds)
{
    struct Row
    {
        int absmin, absmax, softmin, softmax;
        const char* message;
    };
    const Row rows[] = {
        {0, 10, 2, 8, nullptr},
        {0, 0, 0, 0, nullptr},
        {10, 0, 0, 0, "Make sure that absmin is less or equal than absmax."},
        {0, 10, 8, 2, "Make sure that softmin is less or equal than softmax."},
        {0, 10, -1, 5, "Make sure that softmin and softmax are within [absmin,absmax] range."},
        {0, 10, 5, 11, "Make sure that softmin and softmax are within [absmin,absmax] range."},
    };
    for (const Row& r : rows)
    {
        zvTest::MessageCapture cap;
        zvRangeInt32Attribute a(r.absmin, r.absmax, r.softmin, r.softmax);
        EXPECT_EQ(a.m_absmin, r.absmin);
        EXPECT_EQ(a.m_softmax, r.softmax);
        if (r.message == nullptr)
        {
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
        else
        {
            EXPECT_TRUE(cap.contains(r.message)) << r.message;
        }
    }
}

TEST(zvBaseValueClassRecords, LoadedStringObjectKeepsItsBorrowedText)
{
    zvBaseClassRegistration::initTypeInfos();
    alignas(2) static const char text[] = "borrowed"; // even: bit 0 of a string pointer says owned
    // Bytes as a loader leaves them: no table, size half 0, a borrowed string word.
    alignas(zvStringObject) unsigned char bytes[sizeof(zvStringObject)] = {};
    zvStringObject* loaded = reinterpret_cast<zvStringObject*>(bytes);
    const zvUint32 word = 0x00000001u;
    std::memcpy(bytes + sizeof(void*), &word, sizeof(word));
    const char* raw = text;
    std::memcpy(bytes + offsetof(zvStringObject, m_string), &raw, sizeof(raw));

    zvStringObjectTypeInfo.m_finishLoadedObjectFunction(bytes, 1);
    EXPECT_EQ(*reinterpret_cast<const void* const*>(bytes), zvStringObjectTypeInfo.getVtable());
    EXPECT_EQ(loaded->getReflectedClass(), &zvStringObjectClass);
    EXPECT_STREQ(loaded->cString(), "borrowed");
    EXPECT_FALSE(loaded->m_string.isOwned());
    EXPECT_EQ(loaded->getMemorySizeAndFlags(), 0);
    zvStringObjectTypeInfo.m_cleanupLoadedObjectFunction(bytes);
    EXPECT_STREQ(text, "borrowed");

    zvStringObject* owned = new zvStringObject("copy");
    EXPECT_TRUE(owned->m_string.isOwned());
    zvVtableClassRegistry vtables;
    vtables.registerVtable(zvStringObject_getVtable(), &zvStringObjectClass);
    EXPECT_EQ(vtables.getClassFromVirtualInstance(owned), &zvStringObjectClass);
    owned->removeReference();
}
