#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>

namespace
{
    /// Stores volume in slot with a reference of its own, releasing the old one; the new volume
    /// is referenced first, as it may be the old one. A volume of a loaded block is not counted
    /// and may already be cleaned up, so its bytes are only looked at, never called on.
    void replaceVolume(const zvaiVolume*& slot, const zvaiVolume* volume)
    {
        if (volume != ZV_NULL && zvReferencedObject::isCounted(volume))
        {
            volume->addReference();
        }
        if (slot != ZV_NULL && zvReferencedObject::isCounted(slot))
        {
            slot->removeReference();
        }
        slot = volume;
    }
} // namespace

bool zvaiVolume::containsTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&) const
{
    return false;
}

bool zvaiVolume::containsAabb(const zvAabb&) const
{
    return false;
}

bool zvaiVolume::mayOverlapAabb(const zvAabb&) const
{
    return true;
}

zvaiCarver::zvaiCarver(const zvaiVolume* volume) : m_volume(ZV_NULL), m_flags(CARVER_ERODE_EDGES)
{
    replaceVolume(m_volume, volume);
}

zvaiCarver::~zvaiCarver()
{
    replaceVolume(m_volume, ZV_NULL);
}

void zvaiCarver::setVolume(const zvaiVolume* volume)
{
    replaceVolume(m_volume, volume);
}

void zvaiCarver::setErodeEdges(bool erode)
{
    m_flags = erode ? zvUint32(CARVER_ERODE_EDGES) : (m_flags & ~zvUint32(CARVER_ERODE_EDGES));
}

zvaiMaterialPainter::zvaiMaterialPainter(int material, const zvaiVolume* volume)
    : m_material(material), m_volume(ZV_NULL)
{
    replaceVolume(m_volume, volume);
}

zvaiMaterialPainter::~zvaiMaterialPainter()
{
    replaceVolume(m_volume, ZV_NULL);
}

void zvaiMaterialPainter::setVolume(const zvaiVolume* volume)
{
    replaceVolume(m_volume, volume);
}
