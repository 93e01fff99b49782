#pragma once

// What the generation of a nav volume from triangle geometry is told: the
// domain, the agent's size, the cell size and its rounding, chunking, cell
// merging, region pruning, per-material construction, carvers and painters,
// and whether to write a snapshot of the inputs. The generator is not part of
// this library; settings are built, stored and loaded here.

#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

class zvTypeInfo;
class zvaiNavVolumeChunkDomainCallback;

class zvaiNavVolumeGenerationSettings : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumeGenerationSettings)

    enum MaterialFlagsBits
    {
        MATERIAL_NONE = 0,
        MATERIAL_BLOCKING = 1,
        MATERIAL_DEFAULT = MATERIAL_BLOCKING
    };

    enum CellWidthToResolutionRounding
    {
        ROUND_TO_ZERO = 0,
        ROUND_TO_NEAREST = 1
    };

    struct MaterialConstructionInfo
    {
        MaterialConstructionInfo() : m_materialIndex(-1), m_flags(MATERIAL_DEFAULT), m_resolution(1) {}
        MaterialConstructionInfo(int materialIndex, zvUint32 flags, int resolution)
            : m_materialIndex(materialIndex), m_flags(flags), m_resolution(resolution)
        {
        }

        zvInt32 m_materialIndex;
        /// MaterialFlagsBits.
        zvUint32 m_flags;
        zvInt32 m_resolution;
    };

    struct ChunkSettings
    {
        ChunkSettings()
            : m_maxChunkSizeX(256), m_maxChunkSizeY(256), m_maxChunkSizeZ(256), m_doGreedyMergeAfterCombine(true)
        {
        }

        zvUint16 m_maxChunkSizeX;
        zvUint16 m_maxChunkSizeY;
        zvUint16 m_maxChunkSizeZ;
        zvBool m_doGreedyMergeAfterCombine;
    };

    struct MergingSettings
    {
        MergingSettings()
            : m_nodeWeight(10.0f), m_edgeWeight(1.0f), m_estimateNewEdges(true), m_iterationsStabilizationThreshold(10),
              m_slopeThreshold(1.0f), m_maxMergingIterations(1000000), m_randomSeed(123), m_multiplier(1.0f),
              m_useSimpleFirstMergePass(true)
        {
        }

        zvReal m_nodeWeight;
        zvReal m_edgeWeight;
        zvBool m_estimateNewEdges;
        zvInt32 m_iterationsStabilizationThreshold;
        zvReal m_slopeThreshold;
        zvInt32 m_maxMergingIterations;
        zvInt32 m_randomSeed;
        zvReal m_multiplier;
        zvBool m_useSimpleFirstMergePass;
    };

    zvaiNavVolumeGenerationSettings();
    /// A loaded object: every stored byte stays, the file name is finished as loaded.
    explicit zvaiNavVolumeGenerationSettings(zvFinishFlag);
    /// Releases every painter and carver.
    ~zvaiNavVolumeGenerationSettings() override;

    /// The owned references would be shared without a count of their own.
    zvaiNavVolumeGenerationSettings(const zvaiNavVolumeGenerationSettings&) = delete;
    zvaiNavVolumeGenerationSettings& operator=(const zvaiNavVolumeGenerationSettings&) = delete;

    const zvClass* getReflectedClass() const override;

    /// Appends an entry; a resolution of 0 or below is reported and appended all the same.
    void addMaterialConstructionInfo(int materialIndex, zvUint32 flags, int resolution);
    /// Appends a new carver over volume, eroding its edges; the array holds its only reference.
    void addCarver(const zvaiVolume* volume);
    /// Appends a new painter of material over volume; the array holds its only reference.
    void addMaterialPainter(int material, const zvaiVolume* volume);

    /// The generation domain; empty for a new object.
    zvAabb m_volumeAabb;
    zvReal m_maxHorizontalRange;
    zvReal m_maxVerticalRange;
    zvVector4f m_up;
    zvReal m_characterHeight;
    zvReal m_characterDepth;
    zvReal m_characterWidth;
    zvReal m_cellWidth;
    /// CellWidthToResolutionRounding.
    zvUint8 m_resolutionRoundingMode;
    ChunkSettings m_chunkSettings;
    /// Borrowed, not stored.
    zvaiNavVolumeChunkDomainCallback* m_chunkDomainCallback;
    zvReal m_border;
    zvBool m_useBorderCells;
    MergingSettings m_mergingSettings;
    zvReal m_minRegionVolume;
    zvReal m_minDistanceToSeedPoints;
    zvArray<zvVector4f> m_regionSeedPoints;
    /// Used where no entry of the material map applies.
    MaterialConstructionInfo m_defaultConstructionInfo;
    zvArray<MaterialConstructionInfo> m_materialMap;
    zvArray<const zvaiCarver*> m_carvers;
    zvArray<const zvaiMaterialPainter*> m_painters;
    zvBool m_saveInputSnapshot;
    /// Read from stored settings: whoever writes the snapshot must treat it as an untrusted path.
    zvStringPtr m_snapshotFilename;
};

extern zvClass zvaiNavVolumeGenerationSettingsMaterialConstructionInfoClass;
extern zvClass zvaiNavVolumeGenerationSettingsChunkSettingsClass;
extern zvClass zvaiNavVolumeGenerationSettingsMergingSettingsClass;
extern zvClass zvaiNavVolumeGenerationSettingsClass;
extern const zvTypeInfo zvaiNavVolumeGenerationSettingsMaterialConstructionInfoTypeInfo;
extern const zvTypeInfo zvaiNavVolumeGenerationSettingsChunkSettingsTypeInfo;
extern const zvTypeInfo zvaiNavVolumeGenerationSettingsMergingSettingsTypeInfo;
extern zvTypeInfo zvaiNavVolumeGenerationSettingsTypeInfo;
void zvaiNavVolumeGenerationSettings_finishCtor(void* object, int finishFlag);
void zvaiNavVolumeGenerationSettings_cleanup(void* object);
const void* zvaiNavVolumeGenerationSettings_getVtable();
