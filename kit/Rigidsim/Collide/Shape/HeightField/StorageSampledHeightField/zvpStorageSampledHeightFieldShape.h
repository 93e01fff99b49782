#pragma once

// A sampled height field that keeps one float height per grid point, row by
// row: grid point (x, z) at x + m_xRes * z.

#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>

class zvpStorageSampledHeightFieldShape : public zvpSampledHeightFieldShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStorageSampledHeightFieldShape);

    /// Copies m_xRes * m_zRes heights. Fewer than that are reported and give an
    /// empty field (no box, no hits, no sphere contacts).
    zvpStorageSampledHeightFieldShape(const zvpSampledHeightFieldBaseCinfo& cinfo, const zvReal* heights,
                                      int numHeights);
    /// Samples every height of another field; keeps its grid, range and coarse tree.
    explicit zvpStorageSampledHeightFieldShape(const zvpSampledHeightFieldShape& hf);
    ~zvpStorageSampledHeightFieldShape() override;
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpStorageSampledHeightFieldShape(zvFinishFlag f) : zvpSampledHeightFieldShape(f) {}
    /// The grid against the stored heights; see the base.
    bool validateLoadedData() { return zvpSampledHeightFieldShape::validateLoadedData(m_storage.getSize()); }

    zvReal getHeightAtImpl(int x, int z) const override { return m_storage[x + m_xRes * z]; }
    bool getTriangleFlipImpl() const override { return m_triangleFlip; }
    void collideSpheres(const CollideSpheresInput& input, zvVector4f* outputArray) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    zvArray<zvReal> m_storage;
    bool m_triangleFlip;
};
