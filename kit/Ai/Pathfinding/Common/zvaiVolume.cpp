/*
 * Gives volumes their cautious default answers and lets carvers and painters hold a counted
 * reference to a volume. The constructors, setters and destructors here change m_volume through
 * zvaiReplaceCounted, so a plain assignment would bypass the counting.
 */
#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiCountedReference.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>

// False means only that containment is not established; a volume that can prove it overrides this.
bool zvaiVolume::containsTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&) const
{
    return false;
}

bool zvaiVolume::containsAabb(const zvAabb&) const
{
    return false;
}

// True means only that an overlap cannot be ruled out.
bool zvaiVolume::mayOverlapAabb(const zvAabb&) const
{
    return true;
}

zvaiCarver::zvaiCarver(const zvaiVolume* volume) : m_volume(ZV_NULL), m_flags(CARVER_ERODE_EDGES)
{
    // m_volume is null by now, so the replacement does not start from an uninitialised pointer.
    zvaiReplaceCounted(m_volume, volume);
}

zvaiCarver::~zvaiCarver()
{
    zvaiReplaceCounted(m_volume, static_cast<const zvaiVolume*>(ZV_NULL));
}

void zvaiCarver::setVolume(const zvaiVolume* volume)
{
    zvaiReplaceCounted(m_volume, volume);
}

void zvaiCarver::setErodeEdges(bool erode)
{
    m_flags = erode ? zvUint32(CARVER_ERODE_EDGES) : (m_flags & ~zvUint32(CARVER_ERODE_EDGES));
}

zvaiMaterialPainter::zvaiMaterialPainter(int material, const zvaiVolume* volume)
    : m_material(material), m_volume(ZV_NULL)
{
    zvaiReplaceCounted(m_volume, volume);
}

zvaiMaterialPainter::~zvaiMaterialPainter()
{
    zvaiReplaceCounted(m_volume, static_cast<const zvaiVolume*>(ZV_NULL));
}

void zvaiMaterialPainter::setVolume(const zvaiVolume* volume)
{
    zvaiReplaceCounted(m_volume, volume);
}
