/*
 * Checks the navigation volume generation settings from construction to loading: the defaults of a
 * new object against those stored in the reflection data, the ownership of volumes by carvers and
 * painters, and the finishing of objects loaded as raw bytes. Loading is imitated by copying a
 * live object bytewise into a zeroed block, clearing its table pointers and calling
 * finishLoadedObject on the block. Such a copy shares arrays and pointers with the live object, so
 * the live one must outlast each read of the copy and be the only one destroyed.
 */
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>

#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavVolumeGenerationSnapshot.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

// A copy would share the owned carvers, painters and volumes without references of its own.
static_assert(!std::is_copy_constructible_v<zvaiCarver> && !std::is_copy_assignable_v<zvaiCarver>);
static_assert(!std::is_copy_constructible_v<zvaiMaterialPainter> && !std::is_copy_assignable_v<zvaiMaterialPainter>);
static_assert(!std::is_copy_constructible_v<zvaiNavVolumeGenerationSettings> &&
              !std::is_copy_assignable_v<zvaiNavVolumeGenerationSettings>);
// The snapshot holds its settings by value, so copying it would bring the same sharing.
static_assert(!std::is_copy_constructible_v<zvaiNavVolumeGenerationSnapshot>);

namespace
{
    /// The least volume: a box answering only its bounds.
    class BoxVolume : public zvaiVolume
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(BoxVolume)
        void getAabb(zvAabb& aabbOut) const override { aabbOut = zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)); }
        // Leaves the bit field untouched, and getGeometry below succeeds without adding anything.
        // The tests need only a volume that can be created and counted.
        void calcPointsInside(const zvVector4f*, int, zvBitField&) const override {}
        zvResult getGeometry(zvGeometry&) const override { return ZV_SUCCESS; }
    };

    int referenceCount(const zvReferencedObject& object)
    {
        return object.getReferenceCount();
    }

    // Reads a member's stored default through the reflection data. The address is untyped, so T
    // must be exactly the member's type, such as zvUint16 for maxChunkSizeZ; nothing here checks
    // it. When no default is stored the address is null, the test fails and T() is returned, so
    // that nothing is read through null.
    template <typename T> T reflectedDefault(const zvClass& klass, const char* member)
    {
        const void* at = klass.getDefaultAddress(klass.getMemberIndexByName(member));
        EXPECT_NE(at, ZV_NULL) << member;
        return at != ZV_NULL ? *static_cast<const T*>(at) : T();
    }
} // namespace

TEST(zvaiNavVolumeGenerationSettingsTest, NewObjectAndStoredDefaultsDifferWhereTheRecordSaysSo)
{
    zvaiNavVolumeGenerationSettings settings;
    EXPECT_TRUE(settings.m_volumeAabb.isEmpty());
    EXPECT_EQ(settings.m_maxHorizontalRange, 10000.0f);
    EXPECT_EQ(settings.m_maxVerticalRange, 1000.0f);
    EXPECT_EQ(settings.m_up.getComponent<2>(), 1.0f);
    EXPECT_EQ(settings.m_characterHeight, 1.75f);
    EXPECT_EQ(settings.m_characterDepth, 0.0f);
    EXPECT_EQ(settings.m_cellWidth, 1.0f);
    EXPECT_EQ(settings.m_resolutionRoundingMode, zvaiNavVolumeGenerationSettings::ROUND_TO_NEAREST);
    EXPECT_EQ(settings.m_chunkDomainCallback, ZV_NULL);
    EXPECT_EQ(settings.m_border, 0.01f);
    EXPECT_TRUE(settings.m_useBorderCells);
    EXPECT_EQ(settings.m_minDistanceToSeedPoints, 1.0f);
    EXPECT_EQ(settings.m_defaultConstructionInfo.m_materialIndex, -1);
    EXPECT_EQ(settings.m_defaultConstructionInfo.m_flags, 1u);
    EXPECT_EQ(settings.m_defaultConstructionInfo.m_resolution, 1);
    EXPECT_FALSE(settings.m_saveInputSnapshot);
    // A new file name has a null pointer, not a pointer to an empty string, so code reading it
    // must allow for null.
    EXPECT_EQ(settings.m_snapshotFilename.cString(), ZV_NULL);

    // A new object and a stored one lacking the member part ways here.
    const zvClass& klass = zvaiNavVolumeGenerationSettingsClass;
    // The constructor gives 1000 and the reflection data 5. Changing one to match the other would
    // alter either new objects or the loading of stored ones.
    EXPECT_EQ(settings.m_minRegionVolume, 1000.0f);
    EXPECT_EQ(reflectedDefault<zvReal>(klass, "minRegionVolume"), 5.0f);
    EXPECT_EQ(settings.m_characterWidth, 1.0f);
    EXPECT_EQ(reflectedDefault<zvReal>(klass, "characterWidth"), 1.75f);
    // No default is stored for this member at all, which is why reflectedDefault cannot be used on
    // it.
    EXPECT_EQ(klass.getDefaultAddress(klass.getMemberIndexByName("characterDepth")), ZV_NULL);
    EXPECT_EQ(klass.getDescribedVersion(), 11);

    const zvaiNavVolumeGenerationSettings::ChunkSettings& chunk = settings.m_chunkSettings;
    EXPECT_EQ(chunk.m_maxChunkSizeX, 256);
    EXPECT_EQ(chunk.m_maxChunkSizeY, 256);
    EXPECT_EQ(chunk.m_maxChunkSizeZ, 256);
    EXPECT_TRUE(chunk.m_doGreedyMergeAfterCombine);
    EXPECT_EQ(reflectedDefault<zvUint16>(zvaiNavVolumeGenerationSettingsChunkSettingsClass, "maxChunkSizeZ"), 256);

    const zvaiNavVolumeGenerationSettings::MergingSettings& m = settings.m_mergingSettings;
    EXPECT_EQ(m.m_nodeWeight, 10.0f);
    EXPECT_EQ(m.m_edgeWeight, 1.0f);
    EXPECT_TRUE(m.m_estimateNewEdges);
    EXPECT_EQ(m.m_iterationsStabilizationThreshold, 10);
    EXPECT_EQ(m.m_slopeThreshold, 1.0f);
    EXPECT_EQ(m.m_maxMergingIterations, 1000000);
    EXPECT_EQ(m.m_randomSeed, 123);
    EXPECT_EQ(m.m_multiplier, 1.0f);
    EXPECT_TRUE(m.m_useSimpleFirstMergePass);
    const zvClass& merging = zvaiNavVolumeGenerationSettingsMergingSettingsClass;
    EXPECT_EQ(reflectedDefault<zvInt32>(merging, "randomSeed"), 123);
    EXPECT_EQ(reflectedDefault<zvInt32>(merging, "maxMergingIterations"), 1000000);
    EXPECT_TRUE(reflectedDefault<zvBool>(merging, "useSimpleFirstMergePass"));
}

TEST(zvaiNavVolumeGenerationSettingsTest, ANonPositiveResolutionIsReportedAndAppendedAllTheSame)
{
    zvaiNavVolumeGenerationSettings settings;
    zvTest::MessageCapture capture;
    // The arguments are material index, flags and resolution. A resolution of 4 must raise no
    // message, so the report checked further down can only come from the second call.
    settings.addMaterialConstructionInfo(2, 0, 4);
    EXPECT_FALSE(capture.contains("Triangle resolution must be greater than 0"));
    settings.addMaterialConstructionInfo(3, 1, 0);
    EXPECT_TRUE(capture.contains("Triangle resolution must be greater than 0"));
    // The entry with resolution 0 is kept, so code that reads m_materialMap cannot count on
    // positive resolutions.
    ASSERT_EQ(settings.m_materialMap.getSize(), 2);
    EXPECT_EQ(settings.m_materialMap[1].m_materialIndex, 3);
    EXPECT_EQ(settings.m_materialMap[1].m_flags, 1u);
    EXPECT_EQ(settings.m_materialMap[1].m_resolution, 0);
}

TEST(zvaiNavVolumeGenerationSettingsTest, CarversAndPaintersHoldTheirVolumesUntilTheSettingsGo)
{
    BoxVolume* volume = new BoxVolume();
    {
        zvaiNavVolumeGenerationSettings* settings = new zvaiNavVolumeGenerationSettings();
        settings->addCarver(volume);
        // A null volume still makes a carver, so m_carvers grows to 2 and getVolume may return
        // null.
        settings->addCarver(ZV_NULL);
        settings->addMaterialPainter(7, volume);
        ASSERT_EQ(settings->m_carvers.getSize(), 2);
        ASSERT_EQ(settings->m_painters.getSize(), 1);
        EXPECT_EQ(settings->m_carvers[0]->m_flags, zvUint32(zvaiCarver::CARVER_ERODE_EDGES));
        EXPECT_EQ(settings->m_carvers[0]->getVolume(), volume);
        EXPECT_EQ(settings->m_carvers[1]->getVolume(), ZV_NULL);
        // The settings hold the only reference to the carver, so it goes when they do.
        EXPECT_EQ(referenceCount(*settings->m_carvers[0]), 1);
        EXPECT_EQ(settings->m_painters[0]->getMaterial(), 7);
        // One reference from new, one from the first carver and one from the painter make 3.
        EXPECT_EQ(referenceCount(*volume), 3);
        settings->removeReference();
    }
    // Destroying the settings released the carver and the painter, and with them their two
    // references. Only the test's own is left.
    EXPECT_EQ(referenceCount(*volume), 1);

    zvaiCarver carver(volume);
    // Switching erosion on sets the flags to 1 and drops the other bits, so 0x6 becomes 1 and not
    // 7. Switching it off clears only bit 0, so 0x7 becomes 6.
    carver.m_flags = 0x6;
    carver.setErodeEdges(true);
    EXPECT_EQ(carver.m_flags, 1u);
    carver.m_flags = 0x7;
    carver.setErodeEdges(false);
    EXPECT_EQ(carver.m_flags, 6u);
    carver.setVolume(volume); // the same volume: its count must not drop through zero on the way
    EXPECT_EQ(referenceCount(*volume), 2);
    // The carver lives until the end of the test, later than the last removeReference on the
    // volume. Letting go here leaves that call to release the final reference.
    carver.setVolume(ZV_NULL);
    EXPECT_EQ(referenceCount(*volume), 1);

    // BoxVolume does not override these three, so the answers are those of the base class. It does
    // not claim to contain even the volume's own bounds, and it says a box at 5 to 6 may overlap
    // although the bounds end at 1. Callers can thus rule nothing out by them.
    EXPECT_FALSE(volume->containsAabb(zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1))));
    EXPECT_FALSE(volume->containsTriangle(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)));
    EXPECT_TRUE(volume->mayOverlapAabb(zvAabb(zvVector4f(5, 5, 5), zvVector4f(6, 6, 6))));
    volume->removeReference();
}

TEST(zvaiNavVolumeGenerationSettingsTest, FinishedBytesOfLiveSettingsAndSnapshotReadBackEveryMember)
{
    zvaiNavVolumeGenerationSnapshot* live = new zvaiNavVolumeGenerationSnapshot();
    zvaiNavVolumeGenerationSettings& settings = live->m_settings;
    settings.m_minRegionVolume = 42.0f;
    settings.m_regionSeedPoints.pushBack(zvVector4f(1, 2, 3));
    settings.addMaterialConstructionInfo(4, 0, 2);
    settings.addCarver(ZV_NULL);
    settings.m_snapshotFilename = "inputs.snapshot";
    // Any non-null address serves here, since the point is that finishing must reset the callback
    // to null. It is set back to null before the live object is deleted.
    settings.m_chunkDomainCallback = reinterpret_cast<zvaiNavVolumeChunkDomainCallback*>(live);
    live->m_geometry.m_vertices.pushBack(zvVector4f(0, 0, 0));

    // The snapshot is not standard layout (it has a vtable), so its settings' place is taken from a live object.
    const size_t settingsOffset = size_t(reinterpret_cast<const unsigned char*>(&live->m_settings) -
                                         reinterpret_cast<const unsigned char*>(live));
    zvTest::ZeroedBlock block(sizeof(zvaiNavVolumeGenerationSnapshot));
    unsigned char* bytes = static_cast<unsigned char*>(block.get());
    std::memcpy(bytes, static_cast<const void*>(live), sizeof(zvaiNavVolumeGenerationSnapshot));
    // A loader's copy holds no table pointers.
    std::memset(bytes, 0, sizeof(void*));
    // The settings are embedded in the snapshot and have a table pointer of their own, at their
    // offset. Both are cleared so that the checks below can pass only if finishing restores them.
    std::memset(bytes + settingsOffset, 0, sizeof(void*));
    zvaiNavVolumeGenerationSnapshotTypeInfo.finishLoadedObject(bytes, 1);

    const zvaiNavVolumeGenerationSnapshot& loaded = *reinterpret_cast<const zvaiNavVolumeGenerationSnapshot*>(bytes);
    EXPECT_EQ(loaded.m_settings.getReflectedClass(), &zvaiNavVolumeGenerationSettingsClass);
    EXPECT_EQ(loaded.m_geometry.getReflectedClass(), &zvGeometryClass);
    EXPECT_EQ(loaded.m_settings.m_minRegionVolume, 42.0f);
    ASSERT_EQ(loaded.m_settings.m_regionSeedPoints.getSize(), 1);
    EXPECT_EQ(loaded.m_settings.m_materialMap[0].m_resolution, 2);
    // The same carver pointer in both objects shows that the copy is bytewise and has no carver of
    // its own.
    EXPECT_EQ(loaded.m_settings.m_carvers[0], settings.m_carvers[0]);
    EXPECT_STREQ(loaded.m_settings.m_snapshotFilename.cString(), "inputs.snapshot");
    EXPECT_EQ(loaded.m_settings.m_chunkDomainCallback, ZV_NULL);
    EXPECT_EQ(loaded.m_geometry.m_vertices.getSize(), 1);
    // Reads the first pointer of the embedded settings directly and compares it with the table
    // finishing should have installed. Like the memset above, this relies on the table pointer
    // being at the start of the object.
    EXPECT_EQ(zvaiNavVolumeGenerationSettings_getVtable(), *reinterpret_cast<void* const*>(bytes + settingsOffset));
    // A null object finishes to nothing.
    zvaiNavVolumeGenerationSnapshotTypeInfo.finishLoadedObject(ZV_NULL, 1);
    zvaiNavVolumeGenerationSettings_finishCtor(ZV_NULL, 1);
    // The copy shares the live arrays: only the live object is destroyed.
    settings.m_chunkDomainCallback = ZV_NULL;
    // Must come after the last read of loaded, whose arrays point into memory that is freed here.
    delete live;
}

TEST(zvaiNavVolumeGenerationSettingsTest, LoadedSettingsReportWhatNoGeneratorCouldUse)
{
    struct Damage
    {
        const char* name;
        void (*apply)(zvaiNavVolumeGenerationSettings&);
        zvUint32 id;
    };
    // An id of 0 marks the sound case. The mapped resolution is pushed straight into the map
    // instead of through addMaterialConstructionInfo, which would report it at once. It shares its
    // id with the default resolution, so the id alone does not tell which of the two was at fault.
    const Damage cases[] = {
        {"sound", [](zvaiNavVolumeGenerationSettings&) {}, 0},
        {"rounding mode", [](zvaiNavVolumeGenerationSettings& s) { s.m_resolutionRoundingMode = 7; }, 0x4E2B7D31},
        {"default resolution", [](zvaiNavVolumeGenerationSettings& s) { s.m_defaultConstructionInfo.m_resolution = 0; },
         0x4E2B7D32},
        {"mapped resolution",
         [](zvaiNavVolumeGenerationSettings& s)
         { s.m_materialMap.pushBack(zvaiNavVolumeGenerationSettings::MaterialConstructionInfo(3, 0, -2)); },
         0x4E2B7D32},
        {"chunk size", [](zvaiNavVolumeGenerationSettings& s) { s.m_chunkSettings.m_maxChunkSizeY = 0; }, 0x4E2B7D33},
    };
    for (const Damage& d : cases)
    {
        SCOPED_TRACE(d.name);
        zvaiNavVolumeGenerationSettings* live = new zvaiNavVolumeGenerationSettings();
        d.apply(*live);
        zvTest::ZeroedBlock block(sizeof(zvaiNavVolumeGenerationSettings));
        unsigned char* bytes = static_cast<unsigned char*>(block.get());
        // The cast to a void pointer makes it plain that a bytewise copy of a class with a table
        // pointer is intended.
        std::memcpy(bytes, static_cast<const void*>(live), sizeof(zvaiNavVolumeGenerationSettings));
        std::memset(bytes, 0, sizeof(void*));
        // Created after the damage and the copy, so only messages from finishing are recorded.
        zvTest::MessageCapture cap;
        zvaiNavVolumeGenerationSettingsTypeInfo.finishLoadedObject(bytes, 1);
        const zvaiNavVolumeGenerationSettings& loaded =
            *reinterpret_cast<const zvaiNavVolumeGenerationSettings*>(bytes);
        // Works in both directions: the sound settings must load without a word, and each damaged
        // one must cause at least one message.
        EXPECT_EQ(d.id == 0, cap.lines().empty());
        if (d.id != 0)
        {
            EXPECT_TRUE(cap.hasId(d.id));
        }
        // Checked for each case, but it matters for the rounding mode of 7: besides being
        // reported, the value must be brought back into the range of the enumeration.
        EXPECT_LE(loaded.m_resolutionRoundingMode, zvUint8(zvaiNavVolumeGenerationSettings::ROUND_TO_NEAREST));
        // The copy shares the live arrays: only the live object is destroyed.
        live->removeReference();
    }
}
