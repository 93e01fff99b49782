#pragma once

// Base of the shapes that answer their tree queries with a compiled Tazu
// code: holds the code and copies of its frame and data for the walks.

#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpTazuCode;

class zvTazuBvTreeShapeBase : public zvpBvTreeShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvTazuBvTreeShapeBase(zvFinishFlag f) : zvpBvTreeShape(f) {}
    /// Holds one reference to a non-null code and copies its frame and data.
    zvTazuBvTreeShapeBase(zvcdShapeType::ShapeTypeEnum type, const zvpTazuCode* code);
    /// Removes the reference to the code.
    ~zvTazuBvTreeShapeBase() override;

    ZV_FORCE_INLINE const zvpTazuCode* getCode() const { return m_code; }

    const zvpTazuCode* m_code;
    /// Copy of the code's data pointer.
    const zvUint8* m_tazuData;
    /// Copy of the code's data size in bytes.
    zvUint32 m_tazuDataSize;
    /// Copy of the code's frame: x, y, z the domain offset, w the scale.
    zvVector4f m_codeInfoCopy;

protected:
    /// The code's domain clipped to aabb; false when nothing of aabb is inside.
    bool clipToDomain(const zvAabb& aabb, zvAabb& clipped) const;
    /// Re-reads the copies from m_code.
    void copyCodeInfo();
};
static_assert(sizeof(zvTazuBvTreeShapeBase) == 80, "zvTazuBvTreeShapeBase layout (64-bit)");
