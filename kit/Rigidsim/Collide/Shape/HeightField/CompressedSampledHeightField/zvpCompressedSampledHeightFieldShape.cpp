/*
 * Stores a height field as 16-bit codes, either copied from the caller or quantised from another
 * field, and leaves decoding to getHeightAtImpl. Both constructors keep one rule: m_storage holds
 * at least m_xRes * m_zRes codes, or both resolutions are 0.
 */
#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>

#include <Common/Base/System/Error/zvError.h>

zvpCompressedSampledHeightFieldShape::zvpCompressedSampledHeightFieldShape(const zvpSampledHeightFieldBaseCinfo& cinfo,
                                                                           const zvUint16* codes, int numCodes,
                                                                           zvReal offset, zvReal scale)
    : zvpSampledHeightFieldShape(cinfo, HEIGHTFIELD_COMPRESSED), m_triangleFlip(false), m_offset(offset),
      m_scale(scale)
{
    // Formed in 64 bits with negative resolutions taken as 0, so the product cannot overflow. A 3
    // by 4 grid needs 12 codes; surplus ones are ignored.
    const long long needed = (long long)zvMax2(m_xRes, 0) * (long long)zvMax2(m_zRes, 0);
    if (codes == ZV_NULL || needed > (long long)numCodes || needed == 0)
    {
        ZV_WARN(0x5A7E11C1, "Height field needs " << zvInt64(needed) << " codes, got " << numCodes
                                                  << "; the field is left empty");
        m_xRes = 0;
        m_zRes = 0;
        return;
    }
    m_storage.append(codes, int(needed));
}

zvpCompressedSampledHeightFieldShape::zvpCompressedSampledHeightFieldShape(const zvpSampledHeightFieldShape& hf)
    : zvpSampledHeightFieldShape(), m_triangleFlip(false), m_offset(0.0f), m_scale(0.0f)
{
    m_heightfieldType = HEIGHTFIELD_COMPRESSED;
    copyGridFrom(hf);
    m_triangleFlip = hf.getTriangleFlipImpl();
    if (m_xRes <= 0 || m_zRes <= 0)
    {
        m_xRes = 0;
        m_zRes = 0;
        return;
    }
    // A first pass finds the height range, since offset and scale must be known before any code
    // can be formed.
    zvReal mn = ZV_REAL_MAX, mx = -ZV_REAL_MAX;
    for (int z = 0; z < m_zRes; z++)
    {
        for (int x = 0; x < m_xRes; x++)
        {
            const zvReal h = hf.getHeightAtImpl(x, z);
            mn = zvMin2(mn, h);
            mx = zvMax2(mx, h);
        }
    }
    m_offset = mn;
    // The factor is 1 / 65535. Heights from 2 to 67.535 give a step of about 0.001, so 12.0005
    // becomes code 10000 and reads back as about 12: codes are truncated, not rounded.
    m_scale = (mx - mn) * 1.5259022e-05f;
    m_storage.setSize(m_xRes * m_zRes);
    for (int z = 0; z < m_zRes; z++)
    {
        for (int x = 0; x < m_xRes; x++)
        {
            zvUint16 code = 0;
            // A flat field has scale 0: every code is 0 (0 / 0 would be undefined).
            if (m_scale != 0.0f)
            {
                const zvReal q = (hf.getHeightAtImpl(x, z) - m_offset) / m_scale;
                // Keeps the conversion to int defined; a NaN fails the test and keeps code 0.
                if (q > -1.0f && q < 2147483648.0f)
                    code = zvUint16(zvUint32(zvInt32(q)) & 0xFFFFu);
            }
            // Rows along x, the same order getHeightAtImpl reads.
            m_storage[x + m_xRes * z] = code;
        }
    }
}

zvpCompressedSampledHeightFieldShape::~zvpCompressedSampledHeightFieldShape()
{
    m_storage.clearAndDeallocate();
}

void zvpCompressedSampledHeightFieldShape::collideSpheres(const CollideSpheresInput& input,
                                                          zvVector4f* outputArray) const
{
    collideSpheresImpl(input, outputArray);
}

int zvpCompressedSampledHeightFieldShape::calcSizeForSpu(const CalcSizeForSpuInput&, int spuBufferSizeLeft) const
{
    // Counts the object alone, not the codes its array points to.
    const int size = int(sizeof(*this));
    return spuBufferSizeLeft < size ? -1 : size;
}
