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

zvaiNavVolumeGenerationSettings::~zvaiNavVolumeGenerationSettings()
{
    for (int i = 0; i < m_painters.getSize(); ++i)
    {
        if (m_painters[i] != ZV_NULL)
        {
            m_painters[i]->removeReference();
        }
    }
    for (int i = 0; i < m_carvers.getSize(); ++i)
    {
        if (m_carvers[i] != ZV_NULL)
        {
            m_carvers[i]->removeReference();
        }
    }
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
