#pragma once

// A sampled height field that keeps one 16-bit code per grid point; height =
// code * m_scale + m_offset. Half the memory of the float form, quantised.

#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>

class zvpCompressedSampledHeightFieldShape : public zvpSampledHeightFieldShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCompressedSampledHeightFieldShape);

    /// Copies m_xRes * m_zRes codes; fewer are reported and give an empty field.
    zvpCompressedSampledHeightFieldShape(const zvpSampledHeightFieldBaseCinfo& cinfo, const zvUint16* codes,
                                         int numCodes, zvReal offset, zvReal scale);
    /// Quantises another field: offset its lowest height, 65535 steps up to its highest.
    explicit zvpCompressedSampledHeightFieldShape(const zvpSampledHeightFieldShape& hf);
    ~zvpCompressedSampledHeightFieldShape() override;
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpCompressedSampledHeightFieldShape(zvFinishFlag f) : zvpSampledHeightFieldShape(f) {}
    /// The grid against the stored heights; see the base.
    bool validateLoadedData() { return zvpSampledHeightFieldShape::validateLoadedData(m_storage.getSize()); }

    zvReal getHeightAtImpl(int x, int z) const override
    {
        return zvReal(m_storage[x + m_xRes * z]) * m_scale + m_offset;
    }
    bool getTriangleFlipImpl() const override { return m_triangleFlip; }
    void collideSpheres(const CollideSpheresInput& input, zvVector4f* outputArray) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    zvArray<zvUint16> m_storage;
    bool m_triangleFlip;
    zvReal m_offset;
    zvReal m_scale;
};
