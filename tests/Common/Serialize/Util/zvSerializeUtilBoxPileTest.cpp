// The box pile through the front door: a 4 x 4 x 4 pile with joints between
// the boxes of its top layer, saved at step 0 as a packfile, a binary tagfile
// and an XML tagfile, each file loaded back, built into a world and stepped.

#include "BoxPileRoundtrip.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
            // Joints whose records declare no members are saved without their state, and objects of a class
            // whose records do not reach the referenced-object root are not finished when loaded.
            const zvClass* joint = zvBuiltinTypeRegistry::getInstance().getClassNameRegistry()->getClassByName(
                "zvpBallAndSocketConstraintData");
            if (joint == ZV_NULL || joint->getNumMembers() == 0)
                return;
            zvBoxPile::Lattice lattice;
            lattice.m_x = lattice.m_y = lattice.m_z = 4;
            // CTest runs each case in a process of its own, side by side: each writes into its own directory.
            s_directory = ::testing::TempDir() + "zvBoxPileRoundtrip" + std::to_string(getpid());
            ::mkdir(s_directory.c_str(), 0700);
            s_result = new zvBoxPile::Roundtrip(zvBoxPile::runRoundtrip(lattice, STEPS, s_directory));
        }
        void SetUp() override
        {
            if (s_result == ZV_NULL)
                GTEST_SKIP() << "the constraint records declare no members yet, so the joints cannot be saved";
        }
        static void TearDownTestSuite()
        {
            if (s_result == ZV_NULL)
                return;
            for (const zvBoxPile::RoundtripRun& run : s_result->m_runs)
                std::remove(run.m_file.c_str());
            delete s_result;
            ::rmdir(s_directory.c_str());
        }
        static zvBoxPile::Roundtrip* s_result;
        static std::string s_directory;
    };
    zvBoxPile::Roundtrip* BoxPileRoundtrip::s_result = ZV_NULL;

    /// Bodies outside a world are destroyed under their own marks.
    void markBodiesForWrite(const zvpPhysicsData& data)
    {
        for (const zvpPhysicsSystem* system : data.getPhysicsSystems())
            for (zvpRigidBody* body : system->getRigidBodies())
                body->markForWrite();
    }
    std::string BoxPileRoundtrip::s_directory;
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
    const zvBoxPile::Roundtrip& r = *s_result;
    for (const zvBoxPile::RoundtripRun& run : r.m_runs)
        EXPECT_EQ(run.m_hash, r.m_reference) << run.m_format << " " << run.m_loader;
    EXPECT_TRUE(r.allAgree());
}

TEST_F(BoxPileRoundtrip, AnOlderTagfileLoadsThroughItsPatchAndOnlyThrough)
{
    std::string tagfile;
    for (const zvBoxPile::RoundtripRun& run : s_result->m_runs)
        if (run.m_format == "tagfile")
            tagfile = run.m_file;
    ASSERT_FALSE(tagfile.empty());
    const std::string older = s_directory + "/BoxPile-older.tag";
    struct Row
    {
        const char* className;
        const char* memberName;
        /// Objects of the class in the file.
        int count;
    };
    // The box shapes travel with the bodies; the world's settings are in every file.
    const Row rows[] = {{"zvpBoxShape", "halfExtents", 2}, {"zvpWorldCinfo", "gravity", 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.className);
        const zvBoxPile::OlderVersionLoad without =
            zvBoxPile::loadOlderVersion(tagfile, older, row.className, row.memberName, false, STEPS);
        ASSERT_TRUE(without.m_rewritten);
        EXPECT_FALSE(without.m_loaded);
        EXPECT_EQ(without.m_errorId, 4);
        EXPECT_EQ(without.m_error.rfind(
                      "Unable to version data of class " + std::string(row.className) + ", version 0x00007E57\n", 0),
                  0u)
            << without.m_error;

        const zvBoxPile::OlderVersionLoad with =
            zvBoxPile::loadOlderVersion(tagfile, older, row.className, row.memberName, true, STEPS);
        EXPECT_TRUE(with.m_loaded) << with.m_error;
        EXPECT_EQ(with.m_errorId, 0);
        EXPECT_EQ(with.m_functionCalls, row.count);
        const zvBoxPile::RoundtripRun& direct = s_result->m_runs[2];
        ASSERT_EQ(direct.m_loader, "loadFromFile");
        EXPECT_EQ(with.m_hash, direct.m_hash) << "the patched file steps as the current one";
    }
    std::remove(older.c_str());
}

// Without joints: the bodies' motions (stored as the motion each body has), materials and world
// objects go through both tagfile formats and step to the hash of the data never saved.
TEST(BoxPileBodies, TagfilesCarryTheBodiesState)
{
    zvModuleRegistration::registerModule();
    zvBaseSystem::initSingletons();
    zvStaticRegistration::fillRegistrySingletons();
    zvBoxPile::Lattice lattice;
    lattice.m_x = lattice.m_y = lattice.m_z = 2;
    zvBoxPile::Scene scene(lattice);
    zvpPhysicsData* data = new zvpPhysicsData();
    scene.m_world->markForWrite();
    data->fillFromWorld(scene.m_world, false);
    for (const zvpPhysicsSystem* system : data->getPhysicsSystems())
        scene.m_world->removePhysicsSystem(system);
    scene.m_world->unmarkForWrite();
    // Saved at step 0; the reference then steps the very bodies saved.
    const int formats[] = {int(zvSerializeUtil::SAVE_DEFAULT), int(zvSerializeUtil::SAVE_XML)};
    zvArrayStreamWriter::ByteArray files[2];
    for (int i = 0; i < 2; ++i)
    {
        zvArrayStreamWriter stream(&files[i], zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(zvSerializeUtil::saveTagfile(data, zvpPhysicsDataClass, &stream,
                                               zvSerializeUtil::SaveOptions(zvUint32(formats[i]))),
                  ZV_SUCCESS);
    }
    const int numSystems = data->getPhysicsSystems().getSize();
    const int numBodies = data->getPhysicsSystems()[0]->getRigidBodies().getSize();
    const zvUint32 reference = zvBoxPile::stepAndHash(*data, STEPS);
    markBodiesForWrite(*data);
    data->removeReference();
    for (const zvArrayStreamWriter::ByteArray& file : files)
    {
        SCOPED_TRACE(&file == &files[0] ? "binary" : "xml");
        zvSerializeUtil::ErrorDetails errors;
        zvResource* resource = zvSerializeUtil::loadFromBuffer(file.begin(), file.getSize(), &errors);
        ASSERT_NE(resource, nullptr) << errors.defaultMessage.cString();
        const zvpPhysicsData* loaded = static_cast<const zvpPhysicsData*>(
            resource->getContentsPointer("zvpPhysicsData", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->getPhysicsSystems().getSize(), numSystems);
        EXPECT_EQ(loaded->getPhysicsSystems()[0]->getRigidBodies().getSize(), numBodies);
        EXPECT_EQ(zvBoxPile::stepAndHash(*loaded, STEPS), reference);
        markBodiesForWrite(*loaded);
        resource->removeReference();
    }
}
