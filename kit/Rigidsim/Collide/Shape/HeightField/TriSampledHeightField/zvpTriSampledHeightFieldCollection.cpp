/*
 * Presents each grid cell of a height field as two triangles that are built on demand in the
 * caller's buffer, so no triangle is stored. Keys carry the cell and triangle bits; getFirstKey
 * and getNextKey walk them row by row, and getWeldingIndex turns a key into a dense array index
 * and doubles as the range check for getChildShape and the welding accessors. The height field is
 * shared through one reference. Welding values can be set once initWeldingInfo has sized the
 * array, and an empty array means welding is off.
 */
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>

#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

static_assert(sizeof(zvpTriangleShape) <= sizeof(zvpShapeBufferStorage), "a triangle child fits the caller's buffer");

zvpTriSampledHeightFieldCollection::zvpTriSampledHeightFieldCollection(const zvpSampledHeightFieldShape* heightfield,
                                                                       zvReal radius)
    : zvpShapeCollection(zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION, COLLECTION_TRISAMPLED_HEIGHTFIELD),
      m_heightfield(heightfield), m_childSize(0), m_radius(radius)
{
    // Set before the early return, so that a collection without a field still has a defined
    // extrusion.
    m_triangleExtrusion.setZero();
    ZV_ASSERT(0xF89724AB, heightfield != ZV_NULL, "You must pass a non-NULL shape pointer to this function");
    if (!heightfield)
        return;
    heightfield->addReference();
    // The key holds x in 15 bits and z in 16, so a larger grid would make different cells share a
    // key.
    ZV_ASSERT(0x128376AB, heightfield->m_xRes < 0x7FFF, "X Resolution of the HeightField must be less than 32767");
    ZV_ASSERT(0x128377AB, heightfield->m_zRes < 0xFFFF, "Y Resolution of the HeightField must be less than 65535");
}

zvpTriSampledHeightFieldCollection::~zvpTriSampledHeightFieldCollection()
{
    m_weldingInfo.clearAndDeallocate();
    if (m_heightfield)
        m_heightfield->removeReference();
}

bool zvpTriSampledHeightFieldCollection::validateLoadedData()
{
    // The static type of a loaded pointer proves nothing, so the shape's own type tag decides.
    if (m_heightfield && m_heightfield->getType() == zvcdShapeType::SAMPLED_HEIGHT_FIELD)
        return true;
    ZV_ASSERT(0x3A7C1E42, false, "Loaded tri-sampled height field collection has no sampled height field.");
    // Another kind of shape would be read as a height field: let go of it.
    if (m_heightfield)
        m_heightfield->removeReference();
    m_heightfield = ZV_NULL;
    return false;
}

bool zvpTriSampledHeightFieldCollection::hasCells() const
{
    // One cell needs two points along both axes: a 1 by 50 field has points but no triangles. The
    // null test here also covers the callers that read the resolutions after it.
    return m_heightfield && m_heightfield->m_xRes >= 2 && m_heightfield->m_zRes >= 2;
}

int zvpTriSampledHeightFieldCollection::getWeldingIndex(zvpShapeKey key) const
{
    if (!hasCells())
        return -1;
    const int x = int((key >> 1) & 0x7FFF);
    const int z = int(key >> 16);
    if (x >= m_heightfield->m_xRes - 1 || z >= m_heightfield->m_zRes - 1)
        return -1;
    // With 4 by 3 points there are 3 cells per row. Key 0x10003 means z 1, x 1, second triangle,
    // so the index is 2 * (3 * 1 + 1) + 1 = 9, out of 12 entries.
    return 2 * ((m_heightfield->m_xRes - 1) * z + x) + int(key & 1);
}

void zvpTriSampledHeightFieldCollection::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    if (!m_heightfield)
    {
        out.setEmpty();
        return;
    }
    // The radius goes in as extra tolerance, because the field's own box knows nothing of the
    // radius given to the triangles.
    m_heightfield->getAabb(localToWorld, tolerance + m_radius, out);
    zvVector4f moved;
    // Each corner can move outwards only. An extrusion of -2 along y lowers the minimum by 2 and
    // leaves the maximum, so the box covers both the original and the extruded triangles.
    moved.setAdd(out.m_min, m_triangleExtrusion);
    out.m_min.setMin(out.m_min, moved);
    moved.setAdd(out.m_max, m_triangleExtrusion);
    out.m_max.setMax(out.m_max, moved);
}

int zvpTriSampledHeightFieldCollection::calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const
{
    if (!m_heightfield)
        return -1;
    const int ownSize = int(sizeof(*this));
    const int rest = spuBufferSizeLeft - ownSize;
    const int child = m_heightfield->calcSizeForSpu(input, rest);
    // Object and field must fit together, wherever the field lies; a negative child size is passed
    // on as failure.
    if (child < 0 || child > rest)
        return -1;
    // A field directly behind this object forms one block with it, so the sum is returned and
    // m_childSize is 0. With 96 bytes here and a field of 200, that gives 296; a field elsewhere
    // gives 96, with 200 left in m_childSize.
    const void* behind = reinterpret_cast<const zvUint8*>(this) + ownSize;
    if (behind == static_cast<const void*>(m_heightfield))
    {
        m_childSize = 0;
        return child + ownSize;
    }
    m_childSize = child;
    return ownSize;
}

void zvpTriSampledHeightFieldCollection::initWeldingInfo(zvpWeldingUtility::WeldingType weldingType)
{
    if (weldingType == zvpWeldingUtility::WELDING_TYPE_NONE)
    {
        m_weldingInfo.clearAndDeallocate();
        return;
    }
    ZV_ASSERT(0x775DBC32, weldingType == zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE,
              "Welding type for zvpTriSampledHeightFieldCollection must be anit-clockwise.");
    const int n = hasCells() ? 2 * (m_heightfield->m_xRes - 1) * (m_heightfield->m_zRes - 1) : 0;
    // Entries that exist already survive a repeated call; just the added tail is zeroed. A field
    // without cells gives an empty array, which getChildShape treats as welding off.
    const int old = zvMin2(m_weldingInfo.getSize(), n);
    m_weldingInfo.setSize(n);
    for (int i = old; i < m_weldingInfo.getSize(); i++)
        m_weldingInfo[i] = 0;
}

zvResult zvpTriSampledHeightFieldCollection::setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo)
{
    // The second test also catches a valid triangle when initWeldingInfo has not sized the array
    // yet.
    const int index = getWeldingIndex(key);
    if (index < 0 || index >= m_weldingInfo.getSize())
    {
        ZV_ASSERT(0x3B082FA1, false,
                  "index >= 0 && index < m_weldingInfo.getSize()\n"
                  "zvpTriSampledHeightFieldCollection does not have a triangle at index"
                      << index);
        return ZV_FAILURE;
    }
    m_weldingInfo[index] = zvUint16(weldingInfo);
    return ZV_SUCCESS;
}

zvUint16 zvpTriSampledHeightFieldCollection::getWeldingInfo(zvpShapeKey key) const
{
    const int index = getWeldingIndex(key);
    if (index < 0 || index >= m_weldingInfo.getSize())
    {
        ZV_ASSERT(0x264718F3, false, "i >= 0 && i < m_size");
        return 0;
    }
    return m_weldingInfo[index];
}

int zvpTriSampledHeightFieldCollection::getNumChildShapes() const
{
    return hasCells() ? 2 * (m_heightfield->m_xRes - 1) * (m_heightfield->m_zRes - 1) : 0;
}

zvpShapeKey zvpTriSampledHeightFieldCollection::getFirstKey() const
{
    return hasCells() ? 0 : ZV_INVALID_SHAPE_KEY;
}

zvpShapeKey zvpTriSampledHeightFieldCollection::getNextKey(zvpShapeKey key) const
{
    if (!hasCells() || key == ZV_INVALID_SHAPE_KEY)
        return ZV_INVALID_SHAPE_KEY;
    // Order is first triangle, second triangle, next cell, next row. With 4 points along x, key 4
    // leads to 5; there x is 2, the last cell, so the next key is 0x10000. Key 3 instead clears
    // its low bit and adds 2, giving 4.
    if ((key & 1) == 0)
        return key | 1;
    const int x = int((key >> 1) & 0x7FFF);
    if (x + 2 != m_heightfield->m_xRes)
        return (key & ~zvpShapeKey(1)) + 2;
    const int z = int(key >> 16);
    if (z == m_heightfield->m_zRes - 2)
        return ZV_INVALID_SHAPE_KEY;
    return (key & 0xFFFF0000u) + 0x10000u;
}

const zvpShape* zvpTriSampledHeightFieldCollection::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    // The index doubles as the bounds check: keys outside the grid would read heights past its end.
    const int index = getWeldingIndex(key);
    // Also covers a null field, so m_heightfield can be dereferenced below.
    if (index < 0)
        return ZV_NULL;
    const int x = int((key >> 1) & 0x7FFF);
    const int z = int(key >> 16);
    const bool second = (key & 1) != 0;

    const bool welded = !m_weldingInfo.isEmpty();
    const zvUint16 info = (welded && index < m_weldingInfo.getSize()) ? m_weldingInfo[index] : zvUint16(0);
    // The triangle lives in the caller's buffer, so the returned pointer is good only until that
    // buffer is reused or goes away.
    zvpTriangleShape* tri = new (buffer.m_data)
        zvpTriangleShape(m_radius, info,
                         welded ? zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE : zvpWeldingUtility::WELDING_TYPE_NONE);

    const zvpSampledHeightFieldShape& hf = *m_heightfield;
    // Grid coordinates and the sampled height are scaled together into local space. The last
    // component is cleared afterwards, so nothing from the scale's w reaches the vertex.
    auto point = [&](int i, int j) {
        zvVector4f p(zvReal(x + i), hf.getHeightAtImpl(x + i, z + j), zvReal(z + j), 0.0f);
        p.mul(hf.m_intToFloatScale);
        p.zeroComponent3();
        return p;
    };
    // The flip picks the cell's diagonal: (0,0) to (1,1) when set, else (0,1) to (1,0). In all
    // four cases the vertices are ordered so that the normal points to positive y under a positive
    // scale; swapping two of them would turn the triangle over.
    if (hf.getTriangleFlipImpl())
    {
        if (!second)
        {
            tri->setVertex(0, point(0, 0));
            tri->setVertex(1, point(0, 1));
            tri->setVertex(2, point(1, 1));
        }
        else
        {
            tri->setVertex(0, point(0, 0));
            tri->setVertex(1, point(1, 1));
            tri->setVertex(2, point(1, 0));
        }
    }
    else
    {
        if (!second)
        {
            tri->setVertex(0, point(0, 0));
            tri->setVertex(1, point(0, 1));
            tri->setVertex(2, point(1, 0));
        }
        else
        {
            tri->setVertex(0, point(1, 1));
            tri->setVertex(1, point(1, 0));
            tri->setVertex(2, point(0, 1));
        }
    }
    tri->setExtrusion(m_triangleExtrusion);
    return tri;
}
