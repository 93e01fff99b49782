/*
 * Checks the class records of the first-person guns and the trigger volume, and what their
 * finishing hooks reset after loading. The first test compares names, members, defaults and editor
 * attributes. The second puts objects into raw blocks, as a loader would, runs the finish hook,
 * checks which fields were reset and which kept, and ends with the cleanup hook. Guns get there as
 * byte copies of live ones; the volume starts from zeros.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesWeaponReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Rigidsim/Utilities/Collide/TriggerVolume/zvpTriggerVolume.h>
#include <Rigidsim/Utilities/Weapons/zvpBallGun.h>
#include <Rigidsim/Utilities/Weapons/zvpGravityGun.h>
#include <Rigidsim/Utilities/Weapons/zvpProjectileGun.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>

#include <cstring>

namespace
{
    /// The declared default of a member, read as T.
    template <typename T> T defaultOf(const zvClass& record, const char* name)
    {
        const int index = record.getDeclaredMemberIndexByName(name);
        EXPECT_GE(index, 0) << name;
        const void* address = record.getDeclaredDefault(index);
        EXPECT_NE(address, nullptr) << name;
        // Starts from zero, so a member without a default gives a defined value after the
        // expectation above has failed.
        T value{};
        if (address)
            std::memcpy(&value, address, sizeof(T));
        return value;
    }

    /// A live gun's bytes copied into loader memory, with a blanked table pointer and no name (a stored
    /// name would be the loaded text, which the copy does not have).
    template <typename T> void* storedCopy(zvTest::ZeroedBlock& block, const T* live)
    {
        // The copy holds the live gun's pointers as they are. Once that gun is released they may
        // be stale, so the finishing hook has to replace them before anything reads through them.
        std::memcpy(block.get(), static_cast<const void*>(live), sizeof(T));
        std::memset(block.get(), 0, sizeof(void*));
        // The name is reached by its offset in the live gun: the copy has no table yet, so it is no gun.
        const std::ptrdiff_t name = reinterpret_cast<const char*>(&live->m_name) - reinterpret_cast<const char*>(live);
        std::memset(static_cast<char*>(block.get()) + name, 0, sizeof(zvStringPtr));
        return block.get();
    }
} // namespace

TEST(zvpUtilitiesWeaponReflection, RecordsDefaultsAndAttributes)
{
    // The gun's stored type names no enum although the class declares Type.
    zvTest::expectSoundClassRecord(zvpFirstPersonGunClass, "type");
    EXPECT_EQ("type name keyboardKey listeners", zvTest::declaredMemberNames(zvpFirstPersonGunClass));
    EXPECT_EQ(nullptr, zvpFirstPersonGunClass.getDeclaredMemberByName("type")->getEnumClass());
    const zvTest::RecordRow rows[] = {
        {&zvpBallGunClass, "zvpBallGun", "zvpFirstPersonGun", 0, int(sizeof(zvpBallGun)),
         "bulletRadius bulletVelocity bulletMass damageMultiplier maxBulletsInWorld bulletOffsetFromCenter "
         "addedBodies"},
        {&zvpMountedBallGunClass, "zvpMountedBallGun", "zvpBallGun", 0, int(sizeof(zvpMountedBallGun)), "position"},
        {&zvpGravityGunClass, "zvpGravityGun", "zvpFirstPersonGun", 0, int(sizeof(zvpGravityGun)),
         "grabbedBodies maxNumObjectsPicked maxMassOfObjectPicked maxDistOfObjectPicked "
         "impulseAppliedWhenObjectNotPicked throwVelocity capturedObjectPosition capturedObjectsOffset"},
        {&zvpProjectileGunClass, "zvpProjectileGun", "zvpFirstPersonGun", 0, int(sizeof(zvpProjectileGun)),
         "maxProjectiles reloadTime reload projectiles world kalvernWorld"},
        {&zvpTriggerVolumeClass, "zvpTriggerVolume", "zvReferencedObject", 0, int(sizeof(zvpTriggerVolume)),
         "overlappingBodies eventQueue triggerBody sequenceNumber isProcessingBodyOverlaps newOverlappingBodies"},
        {&zvpTriggerVolumeEventInfoClass, "zvpTriggerVolumeEventInfo", ZV_NULL, 0,
         int(sizeof(zvpTriggerVolume::EventInfo)), "sortValue body operation"},
    };
    zvTest::expectRecordRows(rows, int(sizeof(rows) / sizeof(rows[0])));
    static_assert(sizeof(zvpTriggerVolume::EventInfo) == 24, "the event record grows to 24 bytes on 64-bit");

    EXPECT_EQ(defaultOf<zvUint8>(zvpFirstPersonGunClass, "keyboardKey"), 113);
    EXPECT_FLOAT_EQ(defaultOf<float>(zvpBallGunClass, "bulletVelocity"), 40.0f);
    EXPECT_EQ(defaultOf<zvInt32>(zvpBallGunClass, "maxBulletsInWorld"), 100);
    // The vector is read whole and one component is sampled, here y; the gravity gun's position
    // below is sampled at x.
    EXPECT_FLOAT_EQ((defaultOf<zvVector4f>(zvpMountedBallGunClass, "position").getComponent<1>()), 100.0f);
    EXPECT_FLOAT_EQ((defaultOf<zvVector4f>(zvpGravityGunClass, "capturedObjectPosition").getComponent<0>()), 2.5f);
    EXPECT_FLOAT_EQ(defaultOf<float>(zvpProjectileGunClass, "reloadTime"), 0.3f);

    const zvClassMember* picked = zvpGravityGunClass.getDeclaredMemberByName("maxNumObjectsPicked");
    ASSERT_NE(picked, nullptr);
    const zvVariant* range = picked->getAttribute("zv.RangeInt32");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(static_cast<const zvRangeInt32Attribute*>(range->m_object)->m_absmax, 1000);
    const zvClassMember* radius = zvpBallGunClass.getDeclaredMemberByName("bulletRadius");
    const zvVariant* ui = radius->getAttribute("zv.Ui");
    ASSERT_NE(ui, nullptr);
    EXPECT_STREQ(static_cast<const zvUiAttribute*>(ui->m_object)->m_label, "Radius");
    EXPECT_STREQ(static_cast<const zvUiAttribute*>(ui->m_object)->m_group, "Bullet");
}

TEST(zvpUtilitiesWeaponReflection, FinishingResetsWhatIsNotStored)
{
    zvModuleRegistration::registerModule();

    // The 7 given here must come back after finishing as room for at least seven entries in a
    // fresh, empty body queue.
    zvpMountedBallGun* mounted = new zvpMountedBallGun(7);
    zvTest::ZeroedBlock mountedBlock(sizeof(zvpMountedBallGun));
    void* loadedMounted = storedCopy(mountedBlock, mounted);
    // The live gun goes before the hook runs, so a queue still shared with it would not survive to
    // the checks.
    mounted->removeReference();
    zvpMountedBallGun_finishLoadedObject(loadedMounted, 1);
    auto* m = static_cast<zvpMountedBallGun*>(loadedMounted);
    EXPECT_EQ(*reinterpret_cast<const void* const*>(loadedMounted), zvpMountedBallGunTypeInfo.getVtable());
    EXPECT_EQ(m->m_type, zvpFirstPersonGun::WEAPON_TYPE_MOUNTEDBALLGUN);
    // Asserted rather than expected, since the next lines read through the pointer.
    ASSERT_NE(m->m_addedBodies, nullptr);
    EXPECT_EQ(m->m_addedBodies->getSize(), 0);
    EXPECT_GE(m->m_addedBodies->getCapacity(), 7);
    EXPECT_EQ(m->m_listeners.getSize(), 0);
    zvpMountedBallGun_cleanupLoadedObject(loadedMounted);

    zvTest::ZeroedBlock projectileBlock(sizeof(zvpProjectileGun));
    // Both addresses are made up and must not be followed; they only have to differ from null, so
    // that the resets to null show.
    zvpProjectileGun* gun = new zvpProjectileGun(reinterpret_cast<zvpWorld*>(0x1000), reinterpret_cast<void*>(0x2000));
    // A reload in progress is not kept: 0.25 must become 0, while the reload time of 0.3 is kept.
    gun->m_reload = 0.25f;
    void* loadedGun = storedCopy(projectileBlock, gun);
    // The gun's own world is cleared after the copy was taken, so the gun is not destroyed with a
    // made-up world, while the block still holds 0x1000 for the hook to reset.
    gun->m_world = ZV_NULL;
    gun->removeReference();
    zvpProjectileGun_finishLoadedObject(loadedGun, 1);
    auto* p = static_cast<zvpProjectileGun*>(loadedGun);
    EXPECT_EQ(p->m_world, nullptr);
    EXPECT_EQ(p->m_kalvernWorld, nullptr);
    EXPECT_EQ(p->m_reload, 0.0f);
    EXPECT_EQ(p->m_projectiles.getSize(), 0);
    EXPECT_FLOAT_EQ(p->m_reloadTime, 0.3f);
    zvpProjectileGun_cleanupLoadedObject(loadedGun);

    // A volume: finished once from zeros, given a stale processing flag and lock word, finished again.
    zvTest::ZeroedBlock volumeBlock(sizeof(zvpTriggerVolume));
    // An all-zero block is enough for the first pass; it gives a volume whose fields can then be
    // set.
    zvpTriggerVolume_finishLoadedObject(volumeBlock.get(), 1);
    auto* v = static_cast<zvpTriggerVolume*>(volumeBlock.get());
    v->m_isProcessingBodyOverlaps = true;
    v->m_queueLock = 1;
    // An easily recognised value that must survive the second pass, unlike the flag and the lock
    // word set just above.
    v->m_sequenceNumber = 0x5A5A5A5Au;
    // A flag left true or a lock word left at 1 would describe work that no thread is doing any
    // more, so finishing has to clear both.
    zvpTriggerVolume_finishLoadedObject(volumeBlock.get(), 1);
    EXPECT_FALSE(v->m_isProcessingBodyOverlaps);
    EXPECT_EQ(v->m_queueLock, 0u);
    EXPECT_EQ(v->m_newOverlappingBodies.getSize(), 0);
    EXPECT_EQ(v->m_sequenceNumber, 0x5A5A5A5Au);
    zvpTriggerVolume_cleanupLoadedObject(volumeBlock.get());
}
