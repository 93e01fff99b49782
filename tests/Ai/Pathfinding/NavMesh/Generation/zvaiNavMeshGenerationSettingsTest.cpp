/*
 * Checks the navigation mesh generation settings against fixed expectations: defaults by reflected
 * name, reference counts and array storage after assign, the override entry each query picks, the
 * slope test, and the material and split-entry rules. The helpers build one-reference box volumes
 * and entries that can be told apart by slope. The query test depends on the order in which its
 * entries are appended, because the expected results are indices into m_overrideSettings. Counted
 * objects are tracked by exact reference counts, so a new owner in a test changes the numbers
 * after it.
 */
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>

#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
    typedef zvaiNavMeshGenerationSettings Settings;

    // Finds the member by its reflected name and returns the bits at its offset plus byteOffset. A
    // bool or one-byte enum is widened from its single byte, since a four-byte read would also
    // pick up its neighbours. An unknown name records a test failure and returns a marker word, so
    // the offset is not taken from a negative index.
    zvUint32 memberWord(const Settings& settings, const char* name, int byteOffset = 0)
    {
        const zvClass& klass = zvaiNavMeshGenerationSettingsClass;
        const int index = klass.getMemberIndexByName(name);
        EXPECT_GE(index, 0) << name;
        if (index < 0)
        {
            return 0xDEADBEEFu;
        }
        const zvClassMember& member = klass.getMember(index);
        const char* at = reinterpret_cast<const char*>(&settings) + member.getOffset() + byteOffset;
        if (member.getType() == zvClassMember::TYPE_BOOL ||
            (member.getType() == zvClassMember::TYPE_ENUM && member.getSizeInBytes() == 1))
        {
            return zvUint32(*reinterpret_cast<const zvUint8*>(at));
        }
        zvUint32 word;
        std::memcpy(&word, at, sizeof(word));
        return word;
    }

    // The caller owns the one reference a new volume starts with and has to release it. The box
    // spans -1 to 1 in y and z, so a point from pointsAt lies inside exactly when its x is within
    // x0 to x1.
    zvaiPlaneVolume* boxVolume(zvReal x0, zvReal x1)
    {
        zvaiPlaneVolume* volume = new zvaiPlaneVolume;
        volume->setFromAabb(zvAabb(zvVector4f(x0, -1, -1, 0), zvVector4f(x1, 1, 1, 0)));
        return volume;
    }

    /// An entry over volume (taking a reference of its own) whose slope tells the entries apart.
    void addVolumeEntry(Settings& settings, const zvaiVolume* volume, zvReal slope)
    {
        settings.m_overrideSettings.pushBack(Settings::OverrideSettings());
        // Taken after pushBack, because growing the array may move its elements and leave an
        // earlier reference dangling.
        Settings::OverrideSettings& entry = settings.m_overrideSettings.back();
        volume->addReference();
        entry.m_volume = volume;
        entry.m_maxWalkableSlope = slope;
        // A second mark derived from the slope, inside the simplification part: slope 0.5 gives 5.
        entry.m_simplificationSettings.m_maxPartitionSize = int(slope * 10.0f);
    }

    // One point on the x axis, enough to place a query inside or outside the boxes of boxVolume.
    zvArray<zvVector4f> pointsAt(zvReal x)
    {
        zvArray<zvVector4f> points;
        points.pushBack(zvVector4f(x, 0, 0));
        return points;
    }
} // namespace

TEST(zvaiNavMeshGenerationSettingsTest, DefaultsReadBackThroughTheirMemberNames)
{
    const Settings settings;
    // The offset counts bytes inside the member, so "up" at 8 reads its third float. Expected
    // values are bit patterns, which lets one table hold floats, integers, enums and bools and
    // compares them exactly.
    struct Row
    {
        const char* member;
        int offset;
        zvUint32 bits;
    } const rows[] = {
        {"characterHeight", 0, std::bit_cast<zvUint32>(1.75f)},
        {"up", 0, 0},
        {"up", 8, std::bit_cast<zvUint32>(1.0f)},
        {"up", 12, 0},
        {"quantizationGridSize", 0, std::bit_cast<zvUint32>(0.0078125f)},
        {"maxWalkableSlope", 0, std::bit_cast<zvUint32>(1.0471976f)},
        {"triangleWinding", 0, 0},
        {"degenerateAreaThreshold", 0, 0},
        {"degenerateWidthThreshold", 0, std::bit_cast<zvUint32>(0.005f)},
        {"convexThreshold", 0, std::bit_cast<zvUint32>(0.1f)},
        {"maxNumEdgesPerFace", 0, 255},
        {"edgeMatchingMetric", 0, 2},
        {"edgeConnectionIterations", 0, 2},
        {"boundsAabb", 0, 0x7F7FFFEEu},
        {"boundsAabb", 12, 0x7F7FFFEEu},
        {"boundsAabb", 16, 0xFF7FFFEEu},
        {"defaultConstructionProperties", 0, 3},
        {"fixupOverlappingTriangles", 0, 1},
        {"weldInputVertices", 0, 1},
        {"weldThreshold", 0, std::bit_cast<zvUint32>(0.01f)},
        {"minCharacterWidth", 0, 0},
        {"characterWidthUsage", 0, 1},
        {"enableSimplification", 0, 1},
        {"carvedMaterialDeprecated", 0, 0x8FFFFFFFu},
        {"carvedCuttingMaterialDeprecated", 0, 0x8FFFFFFEu},
        {"setBestFaceCenters", 0, 1},
        {"checkEdgeGeometryConsistency", 0, 0},
        {"saveInputSnapshot", 0, 0},
    };
    // The table does not name every member; the count makes the test fail when one is added or
    // removed without a look at these defaults.
    EXPECT_EQ(35, zvaiNavMeshGenerationSettingsClass.getNumDeclaredMembers());
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.bits, memberWord(settings, row.member, row.offset)) << row.member << " +" << row.offset;
    }
    EXPECT_EQ(5.0f, settings.m_regionPruningSettings.m_minRegionArea);
    EXPECT_EQ(1.0f, settings.m_regionPruningSettings.m_minDistanceToSeedPoints);
    EXPECT_EQ(0.1f, settings.m_regionPruningSettings.m_borderPreservationTolerance);
    EXPECT_FALSE(settings.m_regionPruningSettings.m_preserveVerticalBorderRegions);
    EXPECT_TRUE(settings.m_regionPruningSettings.m_pruneBeforeTriangulation);
    EXPECT_FALSE(settings.m_wallClimbingSettings.m_enableWallClimbing);
    EXPECT_EQ(0.001f, settings.m_overlappingTrianglesSettings.m_coplanarityTolerance);
    EXPECT_EQ(5.0f, settings.m_overlappingTrianglesSettings.m_raycastLengthMultiplier);
    EXPECT_EQ(1, settings.m_overlappingTrianglesSettings.m_walkableTriangleSettings);
    EXPECT_EQ(40000, settings.m_simplificationSettings.m_maxPartitionSize);
    EXPECT_EQ(0.000125f, settings.m_simplificationSettings.m_extraVertexSettings.m_areaFraction);
    // An unset file name is a null pointer, not an empty string.
    EXPECT_EQ(ZV_NULL, settings.m_snapshotFilename.cString());
    EXPECT_EQ(ZV_NULL, settings.m_painterOverlapCallback);
    // A fresh entry is bound to no volume and carries material -1, while its slope limit starts at
    // the same 1.0471976 as the record's own.
    const Settings::OverrideSettings entry;
    EXPECT_EQ(ZV_NULL, entry.m_volume);
    EXPECT_EQ(-1, entry.m_material);
    EXPECT_EQ(Settings::BLOCK_EDGES, entry.m_characterWidthUsage);
    EXPECT_EQ(1.0471976f, entry.m_maxWalkableSlope);
}

// Carvers and painters are shared by reference, while override entries, the material map, the
// point arrays and the strings get storage of their own. The counts show the first, differing
// begin() pointers and the source's release show the second.
TEST(zvaiNavMeshGenerationSettingsTest, AssignSharesCountedInputsAndCopiesTheRestDeeply)
{
    zvaiPlaneVolume* volume = boxVolume(0, 1);
    Settings* source = new Settings;
    source->addCarver(volume, true);
    source->addCarver(volume, false);
    source->addMaterialPainter(7, volume);
    addVolumeEntry(*source, volume, 0.5f);
    source->addMaterialConstructionPair(4, Settings::MATERIAL_CUTTING);
    source->m_regionPruningSettings.m_regionSeedPoints.pushBack(zvVector4f(1, 2, 3));
    source->m_simplificationSettings.m_extraVertexSettings.m_userVertices.pushBack(zvVector4f(4, 5, 6));
    source->m_snapshotFilename = "generation.zvt";
    source->m_simplificationSettings.m_snapshotFilename = "simplification.zvt";
    EXPECT_EQ(1u, source->m_carvers[0]->m_flags);
    EXPECT_EQ(0u, source->m_carvers[1]->m_flags);
    // One reference from creation, two from the carvers, one from the painter and one from the
    // override entry: 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(5, volume->getReferenceCount());

    Settings* copy = new Settings;
    // Two entries in the target: the surplus one goes.
    addVolumeEntry(*copy, volume, 0.1f);
    addVolumeEntry(*copy, volume, 0.2f);
    // The target's two entries hold a reference each, so 5 + 2 = 7 before the assignment.
    EXPECT_EQ(7, volume->getReferenceCount());
    ASSERT_TRUE(copy->assign(*source).isSuccess());
    ASSERT_EQ(2, copy->m_carvers.getSize());
    ASSERT_EQ(1, copy->m_overrideSettings.getSize());
    // The same carver object sits in both records, so its count is 2 and the volume gains nothing
    // from the copied carvers or painter.
    EXPECT_EQ(source->m_carvers[0], copy->m_carvers[0]);
    EXPECT_EQ(2, source->m_carvers[0]->getReferenceCount());
    EXPECT_EQ(2, source->m_carvers[1]->getReferenceCount());
    EXPECT_EQ(2, source->m_painters[0]->getReferenceCount());
    // The target's two old entries gave back their references and the one copied entry took its
    // own: 7 - 2 + 1 = 6.
    EXPECT_EQ(6, volume->getReferenceCount());
    EXPECT_EQ(0.5f, copy->m_overrideSettings[0].m_maxWalkableSlope);
    EXPECT_NE(source->m_materialMap.begin(), copy->m_materialMap.begin());
    EXPECT_EQ(4, copy->m_materialMap[0].m_materialIndex);
    EXPECT_NE(source->m_regionPruningSettings.m_regionSeedPoints.begin(),
              copy->m_regionPruningSettings.m_regionSeedPoints.begin());
    EXPECT_NE(source->m_simplificationSettings.m_extraVertexSettings.m_userVertices.begin(),
              copy->m_simplificationSettings.m_extraVertexSettings.m_userVertices.begin());

    // The pointer is fetched while the source still exists; after the release its m_carvers array
    // can no longer be read.
    const zvaiCarver* carver = source->m_carvers[0];
    // Drops the only reference to the source and destroys it. The checks below then read strings
    // and vertices that must belong to the copy, and the carver is left with the copy's reference
    // alone.
    source->removeReference();
    EXPECT_EQ(1, carver->getReferenceCount());
    EXPECT_STREQ("generation.zvt", copy->m_snapshotFilename.cString());
    EXPECT_STREQ("simplification.zvt", copy->m_simplificationSettings.m_snapshotFilename.cString());
    EXPECT_EQ(4.0f, copy->m_simplificationSettings.m_extraVertexSettings.m_userVertices[0].getComponent<0>());
    copy->removeReference();
    // With both records gone only the reference from creation remains, so neither the carvers, the
    // painter nor the entries kept one.
    EXPECT_EQ(1, volume->getReferenceCount());
    volume->removeReference();
}

// Entries are tried in array order and the first that applies wins; if none does, the record's own
// values are the answer. Addresses are compared instead of values, because entries and record can
// hold equal settings.
TEST(zvaiNavMeshGenerationSettingsTest, QueriesTakeTheFirstApplyingEntryElseTheRecordsOwn)
{
    Settings settings;
    const zvArray<zvVector4f> none;
    const zvArray<zvVector4f> at0 = pointsAt(0.5f);
    // With no entries the search answers -1 and the getters hand out the record's own members.
    EXPECT_EQ(-1, settings.findOverrideIndex(at0, 1, 1, true));
    EXPECT_EQ(&settings.m_edgeMatchingParams, &settings.getEdgeMatchingParameters(at0, 1, 2));
    EXPECT_EQ(&settings.m_simplificationSettings, &settings.getSimplificationSettings(at0, 1));
    EXPECT_EQ(&settings.m_simplificationSettings, &settings.getSimplificationSettingsForFaces(at0, -1));
    EXPECT_EQ(settings.m_maxWalkableSlope, settings.getMaxWalkableSlope(at0, 1));

    // Entries 0 to 5 over the boxes [2i, 2i + 1] in x; entry 6 for material 9 without a volume.
    for (int i = 0; i < 6; ++i)
    {
        zvaiPlaneVolume* volume = boxVolume(zvReal(2 * i), zvReal(2 * i + 1));
        addVolumeEntry(settings, volume, 0.1f * zvReal(i + 1));
        // Releases the creating reference, leaving the entry as sole owner of its volume.
        volume->removeReference();
    }
    // Appended after the six volume entries, so it lands at index 6, where the next line sets its
    // slope.
    settings.addMaterialSimplificationOverride(9, settings.m_simplificationSettings);
    settings.m_overrideSettings[6].m_maxWalkableSlope = 0.9f;
    // A second volume entry over entry 0's box, later in the array.
    {
        // Becomes index 7 over the same box as entry 0. A query at x 0.5 must still answer 0,
        // which shows that the earlier entry wins.
        zvaiPlaneVolume* volume = boxVolume(0, 1);
        addVolumeEntry(settings, volume, 0.8f);
        volume->removeReference();
    }

    // x 10.5 lies in [10, 11], the box of entry 5, and x 20 lies in no box. At 20 with materials 9
    // and 3 one matching material suffices for entry 6, but only when useMaterials is set. At 10.5
    // with material 9 both entries 5 and 6 apply, and the lower index wins.
    struct Row
    {
        zvReal x;
        int materialA;
        int materialB;
        bool useMaterials;
        int expected;
    } const rows[] = {
        {0.5f, -1, -1, false, 0}, {10.5f, -1, -1, false, 5}, {20.0f, 9, 3, true, 6},
        {20.0f, 9, 3, false, -1}, {10.5f, 9, 9, true, 5},    {20.0f, 1, 2, true, -1},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.expected,
                  settings.findOverrideIndex(pointsAt(row.x), row.materialA, row.materialB, row.useMaterials))
            << row.x;
    }
    // Without points no volume entry applies, so the material alone decides: 3 finds nothing and 9
    // finds entry 6.
    EXPECT_EQ(-1, settings.findOverrideIndex(none, 3, 3, true));
    EXPECT_EQ(6, settings.findOverrideIndex(none, 9, 9, true));
    EXPECT_EQ(0.9f, settings.getMaxWalkableSlope(pointsAt(20.0f), 9));
    EXPECT_EQ(&settings.m_overrideSettings[6].m_edgeMatchingParams,
              &settings.getEdgeMatchingParameters(pointsAt(20.0f), 3, 9));
    // A material entry never applies to the per-face simplification lookup.
    EXPECT_EQ(&settings.m_simplificationSettings, &settings.getSimplificationSettingsForFaces(pointsAt(20.0f), -1));

    // A valid hint is the answer unless an earlier entry's volume holds the points. With hint 2, x
    // 0.5 gives entry 0, while x 10.5 still gives 2, because entry 5 comes after the hint. Hint -1
    // searches all the entries and gives 5.
    struct HintRow
    {
        zvReal x;
        int hint;
        int expected;
    } const hints[] = {{10.5f, 2, 2}, {0.5f, 2, 0}, {20.0f, 2, 2}, {10.5f, -1, 5}};
    for (const HintRow& row : hints)
    {
        EXPECT_EQ(&settings.m_overrideSettings[row.expected].m_simplificationSettings,
                  &settings.getSimplificationSettingsForFaces(pointsAt(row.x), row.hint))
            << row.x << " " << row.hint;
    }
    {
        // There are eight entries, so 8 is the first hint out of range. Such a hint is reported
        // and then treated like none: x 20 falls back to the record's own settings, x 10.5 finds
        // entry 5. Two calls make two reports.
        zvTest::MessageCapture capture;
        EXPECT_EQ(&settings.m_simplificationSettings, &settings.getSimplificationSettingsForFaces(pointsAt(20.0f), 8));
        EXPECT_EQ(&settings.m_overrideSettings[5].m_simplificationSettings,
                  &settings.getSimplificationSettingsForFaces(pointsAt(10.5f), 100));
        EXPECT_EQ(2, capture.countId(0x3C5E7A11));
    }

    // Material 3 has no entry, so the record's own usage answers; material 9 below reads the value
    // just written to entry 6.
    EXPECT_EQ(Settings::BLOCK_EDGES, settings.getCharacterWidthUsage(zvVector4f(20, 0, 0), 3));
    settings.m_overrideSettings[6].m_characterWidthUsage = Settings::SHRINK_NAV_MESH;
    EXPECT_EQ(Settings::SHRINK_NAV_MESH, settings.getCharacterWidthUsage(zvVector4f(20, 0, 0), 9));
}

TEST(zvaiNavMeshGenerationSettingsTest, WalkableSlopeComparesTheGivenNormalWithTheLimitsCosine)
{
    Settings settings;
    const zvArray<zvVector4f> none;
    // Tilts a vector of the given length away from +z, so its z component is length *
    // cos(degrees).
    auto normalAt = [](zvReal degrees, zvReal length)
    {
        const zvReal r = degrees * 3.14159265f / 180.0f;
        return zvVector4f(length * std::sin(r), 0.0f, length * std::cos(r), 0.0f);
    };
    // The limit 1.0471976 is 60 degrees with cosine 0.5; cos 59 is about 0.515 and passes, cos 61
    // about 0.485 and fails. The normal is not normalized: at length 2 the 61 degree one gives
    // 0.97 and passes. A limit of 2.0 has a cosine near -0.42, yet a vertical face is still
    // refused. A negative limit acts like its positive twin, as cosine is even.
    struct Row
    {
        zvReal slope;
        zvReal degrees;
        zvReal length;
        bool walkable;
    } const rows[] = {
        {1.0471976f, 59.0f, 1.0f, true},  {1.0471976f, 61.0f, 1.0f, false}, {1.0471976f, 90.0f, 1.0f, false},
        {1.57f, 90.0f, 1.0f, false},      {2.0f, 90.0f, 1.0f, false},       {1.0471976f, 61.0f, 2.0f, true},
        {-1.0471976f, 59.0f, 1.0f, true},
    };
    for (const Row& row : rows)
    {
        settings.m_maxWalkableSlope = row.slope;
        EXPECT_EQ(row.walkable, settings.isWalkableSlope(normalAt(row.degrees, row.length), none, 0))
            << row.slope << " " << row.degrees << " " << row.length;
    }
}

TEST(zvaiNavMeshGenerationSettingsTest, MaterialFlagsBorderToleranceAndSplitEntries)
{
    Settings settings;
    zvaiMaterialFlagsMap flags;
    // Material 4 is listed as cutting only. Material 5 is not in the map and takes the default
    // properties, which start out as both walkable and cutting.
    flags.insert(4, Settings::MATERIAL_CUTTING);
    EXPECT_TRUE(settings.isMaterialWalkable(5, flags));
    EXPECT_TRUE(settings.isMaterialCutting(5, flags));
    EXPECT_FALSE(settings.isMaterialWalkable(4, flags));
    EXPECT_TRUE(settings.isMaterialCutting(4, flags));
    settings.m_defaultConstructionProperties = Settings::MATERIAL_WALKABLE;
    // With the default reduced to walkable, a material not in the map, here -1, no longer cuts.
    EXPECT_FALSE(settings.isMaterialCutting(-1, flags));

    Settings::RegionPruningSettings& pruning = settings.m_regionPruningSettings;
    // Up is z, and vertical border regions are not preserved by default, so the tolerance along z
    // drops to 0 while the other components keep 0.1. Setting the flag brings z back to 0.1.
    const zvVector4f t = pruning.getBorderPreservationTolerance(zvVector4f(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(0.1f, t.getComponent<0>());
    EXPECT_FLOAT_EQ(0.1f, t.getComponent<1>());
    EXPECT_FLOAT_EQ(0.0f, t.getComponent<2>());
    EXPECT_FLOAT_EQ(0.1f, t.getComponent<3>());
    pruning.m_preserveVerticalBorderRegions = true;
    EXPECT_FLOAT_EQ(0.1f, pruning.getBorderPreservationTolerance(zvVector4f(0, 0, 1, 0)).getComponent<2>());

    // Values unlike the defaults, so that the entry filled below can be seen to take them from
    // this record.
    settings.m_characterWidthUsage = Settings::SHRINK_NAV_MESH;
    settings.m_maxWalkableSlope = 0.7f;
    settings.m_simplificationSettings.m_minCorridorWidth = 3.0f;
    Settings::OverrideSettings entry;
    // Copies the record's values into the entry but leaves it bound to no volume and no material.
    ASSERT_TRUE(entry.initFromSettings(settings).isSuccess());
    EXPECT_EQ(ZV_NULL, entry.m_volume);
    EXPECT_EQ(-1, entry.m_material);
    EXPECT_EQ(Settings::SHRINK_NAV_MESH, entry.m_characterWidthUsage);
    EXPECT_EQ(0.7f, entry.m_maxWalkableSlope);
    entry.disableShrinkAndBorderSimplification();
    EXPECT_EQ(Settings::NONE, entry.m_characterWidthUsage);
    const zvaiNavMeshSimplificationSettings& s = entry.m_simplificationSettings;
    // Disabling zeroes these ten limits. The corridor width of 3.0 set above must survive, so the
    // call does not simply clear the whole simplification record.
    for (zvReal v : {s.m_maxBorderSimplifyArea, s.m_maxConcaveBorderSimplifyArea, s.m_holeReplacementArea,
                     s.m_maxLoopShrinkFraction, s.m_maxBorderHeightError, s.m_maxBorderDistanceError,
                     s.m_maxSharedVertexHorizontalError, s.m_maxSharedVertexVerticalError,
                     s.m_maxBoundaryVertexHorizontalError, s.m_maxBoundaryVertexVerticalError})
    {
        EXPECT_EQ(0.0f, v);
    }
    EXPECT_EQ(3.0f, s.m_minCorridorWidth);
}
