#pragma once

// What nav-mesh generation is told: the character, the construction
// tolerances, carvers, painters and material rules, input fix-up and welding,
// region pruning, wall climbing, simplification, edge matching, per-volume and
// per-material overrides, and whether to write a snapshot of the inputs. The
// stages ask the record for the values that apply to the faces at hand: the
// first override entry that applies, else the record's own.

#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshSimplificationSettings.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

class zvTypeInfo;

/// Material index to construction flags, both widened to 64 bits.
typedef zvMap<zvUint64, zvUint64> zvaiMaterialFlagsMap;

class zvaiNavMeshGenerationSettings : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshGenerationSettings)

    enum ConstructionFlagsBits
    {
        MATERIAL_WALKABLE = 1,
        MATERIAL_CUTTING = 2,
        MATERIAL_WALKABLE_AND_CUTTING = 3
    };

    enum CharacterWidthUsage
    {
        NONE = 0,
        BLOCK_EDGES = 1,
        SHRINK_NAV_MESH = 2
    };

    enum TriangleWinding
    {
        WINDING_CCW = 0,
        WINDING_CW = 1
    };

    enum EdgeMatchingMetric
    {
        ORDER_BY_OVERLAP = 1,
        ORDER_BY_DISTANCE = 2
    };

    struct MaterialConstructionPair
    {
        zvInt32 m_materialIndex;
        /// ConstructionFlagsBits.
        zvUint32 m_flags;
    };

    /// Other settings for the faces a volume contains or, without a volume, for faces of one material.
    struct OverrideSettings
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshGenerationSettings::OverrideSettings)

        OverrideSettings();
        explicit OverrideSettings(zvFinishFlag flag) : m_edgeMatchingParams(), m_simplificationSettings(flag) {}
        /// Shares the volume; a failed deep copy leaves the simplification settings partly copied.
        OverrideSettings(const OverrideSettings& other);
        OverrideSettings& operator=(const OverrideSettings&) = delete;
        ~OverrideSettings();

        /// Shares the volume (a reference of its own); ZV_FAILURE when the simplification settings
        /// could not be copied.
        zvResult assign(const OverrideSettings& other);
        /// No volume, material -1, and the record's width usage, slope, edge matching and simplification.
        zvResult initFromSettings(const zvaiNavMeshGenerationSettings& settings);
        /// No width handling and no border, hole or vertex-merge simplification.
        void disableShrinkAndBorderSimplification();

        const zvaiVolume* m_volume;
        zvInt32 m_material;
        /// CharacterWidthUsage.
        zvUint8 m_characterWidthUsage;
        zvReal m_maxWalkableSlope;
        zvaiNavMeshEdgeMatchingParameters m_edgeMatchingParams;
        zvaiNavMeshSimplificationSettings m_simplificationSettings;
    };

    struct RegionPruningSettings
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshGenerationSettings::RegionPruningSettings)

        RegionPruningSettings();
        explicit RegionPruningSettings(zvFinishFlag) {}
        RegionPruningSettings& operator=(const RegionPruningSettings&) = delete;

        zvResult assign(const RegionPruningSettings& other);
        /// (t, t, t, t), less t (up.x + up.y + up.z) up unless vertical borders are preserved.
        zvVector4f getBorderPreservationTolerance(const zvVector4f& up) const;

        /// Smallest area of a region that is kept.
        zvReal m_minRegionArea;
        /// A region within this distance of a seed point counts as seeded.
        zvReal m_minDistanceToSeedPoints;
        zvReal m_borderPreservationTolerance;
        zvBool m_preserveVerticalBorderRegions;
        zvBool m_pruneBeforeTriangulation;
        zvArray<zvVector4f> m_regionSeedPoints;
    };

    struct WallClimbingSettings
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshGenerationSettings::WallClimbingSettings)

        WallClimbingSettings() : m_enableWallClimbing(false), m_excludeWalkableFaces(false) {}

        zvBool m_enableWallClimbing;
        zvBool m_excludeWalkableFaces;
    };

    zvaiNavMeshGenerationSettings();
    /// A loaded object: every stored byte stays, the file names are finished as loaded.
    explicit zvaiNavMeshGenerationSettings(zvFinishFlag flag);
    ~zvaiNavMeshGenerationSettings() override;

    /// Copies would share the counted references without their own: copy with assign.
    zvaiNavMeshGenerationSettings(const zvaiNavMeshGenerationSettings&) = delete;
    zvaiNavMeshGenerationSettings& operator=(const zvaiNavMeshGenerationSettings&) = delete;

    const zvClass* getReflectedClass() const override;

    /// Copies every member: carvers, painters and override volumes are shared (one reference added per
    /// element), everything else deep. ZV_FAILURE when memory ran out; the record is then a partial copy
    /// that still owns exactly what it holds.
    zvResult assign(const zvaiNavMeshGenerationSettings& other);

    void addMaterialConstructionPair(int materialIndex, zvUint32 flags);
    /// A new carver over volume; the array holds its only reference.
    void addCarver(const zvaiVolume* volume, bool erodeEdges);
    /// A new painter of material over volume; the array holds its only reference.
    void addMaterialPainter(int material, const zvaiVolume* volume);
    /// An entry without a volume for faces of material, with a copy of settings.
    void addMaterialSimplificationOverride(int material, const zvaiNavMeshSimplificationSettings& settings);

    /// The first entry that applies to the points (volume entries, where a volume contains one of them) or,
    /// with useMaterials, to materialA or materialB (entries without a volume); -1 for none.
    int findOverrideIndex(const zvArrayBase<zvVector4f>& points, int materialA, int materialB, bool useMaterials) const;
    CharacterWidthUsage getCharacterWidthUsage(const zvVector4f& point, int material) const;
    zvReal getMaxWalkableSlope(const zvArrayBase<zvVector4f>& points, int material) const;
    /// dot3(up, normal) >= max(cos |slope|, cos 89.9 degrees); the normal is taken as given.
    bool isWalkableSlope(const zvVector4f& normal, const zvArrayBase<zvVector4f>& points, int material) const;
    const zvaiNavMeshEdgeMatchingParameters& getEdgeMatchingParameters(const zvArrayBase<zvVector4f>& points,
                                                                       int materialA, int materialB) const;
    const zvaiNavMeshSimplificationSettings& getSimplificationSettings(const zvArrayBase<zvVector4f>& points,
                                                                       int material) const;
    /// Only volume entries count; of the found entry and a hint (negative: none) the lower index is used.
    /// A hint past the override array is reported and taken as no hint.
    const zvaiNavMeshSimplificationSettings& getSimplificationSettingsForFaces(const zvArrayBase<zvVector4f>& points,
                                                                               int overrideIndexHint) const;
    bool isMaterialWalkable(int material, const zvaiMaterialFlagsMap& flags) const;
    bool isMaterialCutting(int material, const zvaiMaterialFlagsMap& flags) const;

    /// Reports every member outside its reflected range, the nested records and override entries included.
    void validateRanges() const;

    zvReal m_characterHeight;
    zvVector4f m_up;
    zvReal m_quantizationGridSize;
    /// Radians.
    zvReal m_maxWalkableSlope;
    /// TriangleWinding.
    zvUint8 m_triangleWinding;
    zvReal m_degenerateAreaThreshold;
    zvReal m_degenerateWidthThreshold;
    /// Degrees a merged face's corner may bend past straight; negative: faces stay triangles.
    zvReal m_convexThreshold;
    /// Faces are merged while they stay below this many vertices: a face has at most
    /// m_maxNumEdgesPerFace - 1 edges.
    zvInt32 m_maxNumEdgesPerFace;
    zvaiNavMeshEdgeMatchingParameters m_edgeMatchingParams;
    /// EdgeMatchingMetric.
    zvUint32 m_edgeMatchingMetric;
    zvInt32 m_edgeConnectionIterations;
    RegionPruningSettings m_regionPruningSettings;
    WallClimbingSettings m_wallClimbingSettings;
    /// When not empty, everything outside it is carved away.
    zvAabb m_boundsAabb;
    zvArray<const zvaiCarver*> m_carvers;
    zvArray<const zvaiMaterialPainter*> m_painters;
    /// Borrowed, not stored.
    zvaiMaterialPainter::ResolveOverlapCallback* m_painterOverlapCallback;
    /// ConstructionFlagsBits of materials that materialMap does not list.
    zvUint32 m_defaultConstructionProperties;
    zvArray<MaterialConstructionPair> m_materialMap;
    zvBool m_fixupOverlappingTriangles;
    zvaiOverlappingTriangles::Settings m_overlappingTrianglesSettings;
    zvBool m_weldInputVertices;
    zvReal m_weldThreshold;
    /// 0 switches width handling off.
    zvReal m_minCharacterWidth;
    /// CharacterWidthUsage.
    zvUint8 m_characterWidthUsage;
    zvBool m_enableSimplification;
    zvaiNavMeshSimplificationSettings m_simplificationSettings;
    zvInt32 m_carvedMaterialDeprecated;
    zvInt32 m_carvedCuttingMaterialDeprecated;
    zvBool m_setBestFaceCenters;
    zvBool m_checkEdgeGeometryConsistency;
    zvBool m_saveInputSnapshot;
    /// Read from stored settings: whoever writes the snapshot must treat it as an untrusted path.
    zvStringPtr m_snapshotFilename;
    zvArray<OverrideSettings> m_overrideSettings;
};

extern zvClass zvaiNavMeshGenerationSettingsMaterialConstructionPairClass;
extern zvClass zvaiNavMeshGenerationSettingsOverrideSettingsClass;
extern zvClass zvaiNavMeshGenerationSettingsRegionPruningSettingsClass;
extern zvClass zvaiNavMeshGenerationSettingsWallClimbingSettingsClass;
extern zvClass zvaiNavMeshGenerationSettingsClass;
extern const zvTypeInfo zvaiNavMeshGenerationSettingsMaterialConstructionPairTypeInfo;
extern const zvTypeInfo zvaiNavMeshGenerationSettingsOverrideSettingsTypeInfo;
extern const zvTypeInfo zvaiNavMeshGenerationSettingsRegionPruningSettingsTypeInfo;
extern const zvTypeInfo zvaiNavMeshGenerationSettingsWallClimbingSettingsTypeInfo;
extern zvTypeInfo zvaiNavMeshGenerationSettingsTypeInfo;
const zvClass* zvaiNavMeshGenerationSettings_staticClass();
void zvaiNavMeshGenerationSettings_finishCtor(void* object, int finishFlag);
void zvaiNavMeshGenerationSettings_cleanup(void* object);
const void* zvaiNavMeshGenerationSettings_getVtable();
