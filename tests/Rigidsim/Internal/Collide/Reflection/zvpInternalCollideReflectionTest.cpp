/*
 * Checks the hooks that turn a loaded memory image of the code class back into a live object, its
 * entry in the type registry, and the list of feature hooks. The image is made by copying a
 * constructed object byte for byte and clearing its vtable pointer, which the finish hook then has
 * to restore without disturbing any other byte.
 */
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvpInternalCollideReflection, TazuCodeHooksKeepTheLoadedCode)
{
    zvpTazuCode* ordinary = new zvpTazuCode();
    const void* table;
    // Reads the vtable pointer from the start of the object; memcpy avoids accessing it through an
    // unrelated type.
    std::memcpy(&table, static_cast<const void*>(ordinary), sizeof(table));
    EXPECT_EQ(table, zvpTazuCode_getVtable());

    // A loaded code: data in the file's memory, not owned by the array.
    zvUint8 stored[4] = {0x35, 0xCD, 0xCD, 0xCD};
    // Raw storage with the alignment the vector member needs; no destructor runs on it.
    alignas(16) unsigned char bytes[sizeof(zvpTazuCode)];
    std::memcpy(bytes, static_cast<const void*>(ordinary), sizeof(bytes));
    zvpTazuCode* loaded = reinterpret_cast<zvpTazuCode*>(bytes);
    // The array only refers to the stored bytes, so cleanup must not free them.
    loaded->m_data.setDataUserFree(stored, 4, 4);
    loaded->m_buildType = zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
    loaded->m_info.m_offset = zvVector4f(1, 2, 3, 64);
    loaded->setNotOwned();
    alignas(16) unsigned char expected[sizeof(zvpTazuCode)];
    // Taken before the vtable pointer is cleared, so it is the complete image the hook must
    // reproduce.
    std::memcpy(expected, bytes, sizeof(bytes));
    std::memset(bytes, 0, sizeof(void*));

    // Flag 0 meets the cleared pointer; flag 1 then runs on an already finished object and must
    // change nothing.
    for (int flag : {0, 1})
    {
        zvpTazuCode_finishCtor(bytes, flag);
        EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(bytes))) << "flag " << flag;
    }
    // A null object must be tolerated.
    zvpTazuCode_finishCtor(ZV_NULL, 1);
    EXPECT_EQ(stored, loaded->m_data.begin());
    zvpTazuCode_cleanup(bytes);
    EXPECT_EQ(0x35, stored[0]) << "the file's bytes stay";
    ordinary->removeReference();

    zvTypeInfoRegistry registry;
    registry.registerList(zvTest::moduleTypeInfos());
    const zvTypeInfo* info = registry.getTypeInfo("zvpTazuCode");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ("!zvpTazuCode", info->getScopedNameRaw());
    EXPECT_EQ(int(sizeof(zvpTazuCode)), info->getSize());
    EXPECT_EQ(zvpTazuCode_getVtable(), info->getVtable());
}

namespace
{
    int s_programFeatureRuns = 0;
    void programFeatures()
    {
        zvpInitInternalCollideFeatures();
        ++s_programFeatureRuns;
    }
} // namespace

TEST(zvpInternalCollideReflection, FeatureHooksRunDCBAFromTheProductFeatures)
{
    const zvpFeatureHook* hooks = zvpGetInternalCollideFeatureHooks();
    const zvpFeatureHook expected[] = {zvpInternalFeatureStubD, zvpInternalFeatureStubC, zvpInternalFeatureStubB,
                                       zvpInternalFeatureStubA, ZV_NULL};
    // Five entries, so the closing null is checked along with the four hooks.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], hooks[i]) << i;

    zvBaseSystem::setProductFeaturesFunction(programFeatures);
    zvBaseSystem::initProductFeatures();
    // Cleared again, so that later tests do not run this function.
    zvBaseSystem::setProductFeaturesFunction(ZV_NULL);
    EXPECT_EQ(1, s_programFeatureRuns);
}
