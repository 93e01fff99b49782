/*
 * Stores the heights of a sampled height field in one flat array, filled either from a caller's
 * buffer or by sampling another field. A source that cannot fill the grid leaves both resolutions
 * at 0, which the cast walkers take as nothing to walk.
 */
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>

#include <Common/Base/System/Error/zvError.h>

zvpStorageSampledHeightFieldShape::zvpStorageSampledHeightFieldShape(const zvpSampledHeightFieldBaseCinfo& cinfo,
                                                                     const zvReal* heights, int numHeights)
    : zvpSampledHeightFieldShape(cinfo, HEIGHTFIELD_STORAGE), m_triangleFlip(false)
{
    // Computed in 64 bits, since 50000 * 50000 would overflow an int. Negative resolutions count
    // as 0 and so end in the empty field.
    const long long needed = (long long)zvMax2(m_xRes, 0) * (long long)zvMax2(m_zRes, 0);
    if (heights == ZV_NULL || needed > (long long)numHeights || needed == 0)
    {
        ZV_WARN(0x5A7E11C0, "Height field needs " << zvInt64(needed) << " heights, got " << numHeights
                                                  << "; the field is left empty");
        m_xRes = 0;
        m_zRes = 0;
        return;
    }
    m_storage.append(heights, int(needed));
}

zvpStorageSampledHeightFieldShape::zvpStorageSampledHeightFieldShape(const zvpSampledHeightFieldShape& hf)
    : zvpSampledHeightFieldShape(), m_triangleFlip(false)
{
    m_heightfieldType = HEIGHTFIELD_STORAGE;
    copyGridFrom(hf);
    m_triangleFlip = hf.getTriangleFlipImpl();
    if (m_xRes <= 0 || m_zRes <= 0)
    {
        m_xRes = 0;
        m_zRes = 0;
        return;
    }
    m_storage.setSize(m_xRes * m_zRes);
    for (int z = 0; z < m_zRes; z++)
    {
        for (int x = 0; x < m_xRes; x++)
        {
            // Read through the virtual accessor, so the source may keep its heights in a different
            // form.
            m_storage[x + m_xRes * z] = hf.getHeightAtImpl(x, z);
        }
    }
}

zvpStorageSampledHeightFieldShape::~zvpStorageSampledHeightFieldShape()
{
    m_storage.clearAndDeallocate();
}

void zvpStorageSampledHeightFieldShape::collideSpheres(const CollideSpheresInput& input, zvVector4f* outputArray) const
{
    collideSpheresImpl(input, outputArray);
}

int zvpStorageSampledHeightFieldShape::calcSizeForSpu(const CalcSizeForSpuInput&, int spuBufferSizeLeft) const
{
    // Covers the object itself, not the separately allocated heights; -1 tells the caller that it
    // does not fit.
    const int size = int(sizeof(*this));
    return spuBufferSizeLeft < size ? -1 : size;
}
