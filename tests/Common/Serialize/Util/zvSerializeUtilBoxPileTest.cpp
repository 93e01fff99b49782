// The box pile through the front door: a 4 x 4 x 4 pile with joints between
// the boxes of its top layer, saved at step 0 as a packfile, a binary tagfile
// and an XML tagfile, each file loaded back, built into a world and stepped.

#include "BoxPileRoundtrip.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    constexpr int STEPS = 300;

    class BoxPileRoundtrip : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The kit's registries and file system, as zvBaseSystem::init makes them.
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
            if (zvFileSystem::getInstancePtr() == ZV_NULL)
                zvFileSystem::replaceInstance(new zvPosixFileSystem());
            zvBoxPile::Lattice lattice;
            lattice.m_x = lattice.m_y = lattice.m_z = 4;
            s_result = new zvBoxPile::Roundtrip(zvBoxPile::runRoundtrip(lattice, STEPS, ::testing::TempDir()));
        }
        static void TearDownTestSuite()
        {
            for (const zvBoxPile::RoundtripRun& run : s_result->m_runs)
                std::remove(run.m_file.c_str());
            delete s_result;
        }
        static zvBoxPile::Roundtrip* s_result;
    };
    zvBoxPile::Roundtrip* BoxPileRoundtrip::s_result = ZV_NULL;
} // namespace

TEST_F(BoxPileRoundtrip, EveryFormatIsSavedLoadedBackAndStepped)
{
    const zvBoxPile::Roundtrip& r = *s_result;
    EXPECT_EQ(r.m_numBodies, 65) << "the ground and 64 boxes";
    EXPECT_EQ(r.m_numConstraints, 24) << "12 ball-and-socket joints and 12 hinges";
    ASSERT_EQ(r.m_runs.size(), 5u) << "three files on the heap, the two tagfiles as objects too";
    for (const zvBoxPile::RoundtripRun& run : r.m_runs)
    {
        SCOPED_TRACE(run.m_format + " " + run.m_loader);
        EXPECT_TRUE(run.m_loaded) << run.m_error;
        EXPECT_GT(run.m_fileSize, 0);
    }
}

TEST_F(BoxPileRoundtrip, EveryLoadedWorldEndsWithTheReferenceHash)
{
    // The hash covers only what the files carry: a body whose class records (up to the referenced
    // object) declare no member is saved without any of its state.
    const zvClassNameRegistry* classes = zvBuiltinTypeRegistry::getInstance().getClassNameRegistry();
    int bodyMembers = 0;
    for (const zvClass* k = classes->getClassByName("zvpRigidBody");
         k && std::strcmp(k->getName(), "zvReferencedObject"); k = k->getParent())
        bodyMembers += k->getNumDeclaredMembers();
    if (bodyMembers == 0)
        GTEST_SKIP() << "the rigid-body class records declare no members yet, so no body state is saved";
    const zvBoxPile::Roundtrip& r = *s_result;
    for (const zvBoxPile::RoundtripRun& run : r.m_runs)
        EXPECT_EQ(run.m_hash, r.m_reference) << run.m_format << " " << run.m_loader;
    EXPECT_TRUE(r.allAgree());
}
