/*
 * Checks the class records of the powered chain mapper and its two helper records, then the hooks
 * that give a loaded mapper its virtual table back. A small table of expected names, sizes and
 * member offsets is walked first. After that a real mapper is built, and the pointer in its first
 * bytes serves as the reference for the hook and the type info. A byte copy of the same mapper
 * stands in for a loaded object.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesConstraintReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpPoweredChainMapper.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvpUtilitiesConstraintReflection, MapperRecordsAndHooks)
{
    struct Row
    {
        const zvClass* m_class;
        const char* m_name;
        int m_size;
        const char* m_member;
        int m_offset;
    } rows[] = {
        {&zvpPoweredChainMapperClass, "zvpPoweredChainMapper", int(sizeof(zvpPoweredChainMapper)), "chains", 48},
        {&zvpPoweredChainMapperTargetClass, "zvpPoweredChainMapperTarget", 16, "infoIndex", 8},
        {&zvpPoweredChainMapperLinkInfoClass, "zvpPoweredChainMapperLinkInfo", 16, "limitConstraint", 8},
    };
    for (const Row& r : rows)
    {
        EXPECT_STREQ(r.m_class->getName(), r.m_name);
        EXPECT_EQ(r.m_class->getObjectSize(), r.m_size) << r.m_name;
        const zvClassMember* m = r.m_class->getMemberByName(r.m_member);
        ASSERT_NE(m, nullptr) << r.m_name;
        EXPECT_EQ(m->getOffset(), r.m_offset) << r.m_name;
    }
    EXPECT_EQ(zvpPoweredChainMapperClass.getParent(), &zvReferencedObjectClass);
    EXPECT_EQ(zvpPoweredChainMapper_staticClass(), &zvpPoweredChainMapperClass);

    // The table of a built mapper; a loaded one gets it back and keeps its arrays as stored.
    zvpPoweredChainMapper* mapper = new zvpPoweredChainMapper();
    mapper->m_links.pushBack({0, 0, ZV_NULL});
    const void* table;
    std::memcpy(&table, static_cast<const void*>(mapper), sizeof(table));
    EXPECT_EQ(zvpPoweredChainMapper_getVtable(), table);
    zvModuleRegistration::registerModule();
    EXPECT_EQ(zvpPoweredChainMapperTypeInfo.getVtable(), table);
    EXPECT_EQ(zvpPoweredChainMapperTypeInfo.getSize(), int(sizeof(zvpPoweredChainMapper)));

    alignas(zvpPoweredChainMapper) unsigned char loaded[sizeof(zvpPoweredChainMapper)];
    std::memcpy(loaded, static_cast<const void*>(mapper), sizeof(loaded));
    // Spoils just the table pointer, so the full comparison below shows two things at once:
    // finishing puts the pointer back, and it leaves the remaining bytes, the link array's
    // included, untouched.
    std::memset(loaded, 0xA5, sizeof(void*));
    zvpPoweredChainMapper_finishCtor(ZV_NULL, 1);
    zvpPoweredChainMapper_finishCtor(loaded, 1);
    EXPECT_EQ(std::memcmp(loaded, static_cast<const void*>(mapper), sizeof(loaded)), 0);
    // The byte copy shares the link array with the mapper, so the mapper alone is released;
    // destroying both would free that storage twice.
    mapper->removeReference();
}
