#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>

#include <Common/Base/System/Error/zvError.h>

zvaiNavVolumeGenerationSettings::zvaiNavVolumeGenerationSettings()
    : m_maxHorizontalRange(10000.0f), m_maxVerticalRange(1000.0f), m_characterHeight(1.75f), m_characterDepth(0.0f),
      m_characterWidth(1.0f), m_cellWidth(1.0f), m_resolutionRoundingMode(ROUND_TO_NEAREST),
      m_chunkDomainCallback(ZV_NULL), m_border(0.01f), m_useBorderCells(true), m_minRegionVolume(1000.0f),
      m_minDistanceToSeedPoints(1.0f), m_saveInputSnapshot(false)
{
    m_volumeAabb.setEmpty();
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
}

zvaiNavVolumeGenerationSettings::zvaiNavVolumeGenerationSettings(zvFinishFlag)
    : zvReferencedObject()
{
}

namespace
{
    /// Objects of a loaded block are not counted and may be cleaned up before their holder
    /// (the block's order follows addresses), so only counted ones are released.
    template <typename T> void releaseCounted(zvArray<const T*>& objects)
    {
        for (int i = 0; i < objects.getSize(); ++i)
        {
            if (objects[i] != ZV_NULL && zvReferencedObject::isCounted(objects[i]))
            {
                objects[i]->removeReference();
            }
        }
    }
} // namespace

zvaiNavVolumeGenerationSettings::~zvaiNavVolumeGenerationSettings()
{
    releaseCounted(m_painters);
    releaseCounted(m_carvers);
}

void zvaiNavVolumeGenerationSettings::addMaterialConstructionInfo(int materialIndex, zvUint32 flags, int resolution)
{
    ZV_ASSERT(0x5D1A2C01, resolution > 0, "Triangle resolution must be greater than 0");
    m_materialMap.pushBack(MaterialConstructionInfo(materialIndex, flags, resolution));
}

void zvaiNavVolumeGenerationSettings::addCarver(const zvaiVolume* volume)
{
    m_carvers.pushBack(new zvaiCarver(volume));
}

void zvaiNavVolumeGenerationSettings::addMaterialPainter(int material, const zvaiVolume* volume)
{
    m_painters.pushBack(new zvaiMaterialPainter(material, volume));
}
