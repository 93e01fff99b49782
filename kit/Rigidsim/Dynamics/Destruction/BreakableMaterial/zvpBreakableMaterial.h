#pragma once

// How strong a body, or a part of its shape, is for code that breaks bodies
// apart. A simple material covers the whole shape; a multi material knows,
// for one kind of compound shape, which sub-shapes carry which of its
// sub-materials (the shape stores a 16-bit sub-material index per sub-shape).

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvpShape;
class zvRefCountedProperties;

class zvpBreakableMaterial : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBreakableMaterial)

    /// This class's own record.
    const zvClass* getReflectedClass() const override;

    enum MaterialType
    {
        MATERIAL_TYPE_SIMPLE = 1,
        MATERIAL_TYPE_MULTI = 2
    };

    enum MappingType
    {
        MAPPING_NONE = 0,
        MAPPING_SIMPLE = 1,
        MAPPING_STATIC_COMPOUND = 2,
        MAPPING_LIST = 3,
        MAPPING_EXTENDED_MESH = 4
    };

    /// Bits of m_typeAndFlags.
    enum
    {
        MATERIAL_TYPE_MASK = 0xF,
        MAPPING_SHIFT = 4,
        MAPPING_MASK = 0xF0,
        SUB_SHAPE_BITS_SHIFT = 8,
        /// The stored byte is 8 bits wide; every reader takes 5.
        SUB_SHAPE_BITS_STORED_MASK = 0xFF00,
        SUB_SHAPE_BITS_READ_MASK = 0x1F
    };

    /// Implemented by the caller of getShapeKeysForSubShapes.
    class ShapeKeyCollector
    {
    public:
        virtual ~ShapeKeyCollector() {}
        virtual void addShapeKey(zvpShapeKey key) = 0;
        /// Calls addShapeKey for each key in order.
        virtual void addShapeKeyBatch(const zvpShapeKey* keys, int numKeys);
        /// Calls addShapeKey with baseKey | i for i in 0..numKeys-1.
        virtual void addContiguousShapeKeyRange(zvpShapeKey baseKey, int numKeys);
    };

    /// No property block.
    zvpBreakableMaterial(int typeAndFlags, zvReal strength);
    /// The copy owns a property block of its own holding the same entries.
    zvpBreakableMaterial(const zvpBreakableMaterial& other);
    zvpBreakableMaterial& operator=(const zvpBreakableMaterial&) = delete;
    explicit zvpBreakableMaterial(zvFinishFlag) {}
    /// Frees the property block when the object owns its memory.
    ~zvpBreakableMaterial() override;

    virtual void createInverseMapping(const zvpShape* shape);
    virtual zvpBreakableMaterial* duplicate() = 0;
    /// Writes the class's mapping kind into bits 4 to 7.
    virtual void setMapping();
    /// -1 when the material maps no sub-shapes.
    virtual zvInt16 getSubShapeMaterialIndex(const zvpShape* shape, zvUint32 subShapeId) const;
    /// The material of the key's sub-shape, or null.
    virtual zvpBreakableMaterial* getShapeKeyMaterial(const zvpShape* shape, zvpShapeKey key);
    virtual zvUint32 getSubShapeId(zvpShapeKey key) const;
    /// In place.
    virtual void convertShapeKeysToSubShapeIds(zvArray<zvpShapeKey>& keysInOut) const;
    /// Switches off the sub-shapes that use the given sub-materials.
    virtual void disableSubShapes(zvpShape* shape, const zvUint16* subMaterialIndices, int numSubMaterialIndices);
    virtual int getNumSubMaterials() const;
    virtual void getShapeKeysForSubShapes(const zvpShape* shape, const zvUint32* subShapeIds, int numSubShapeIds,
                                          ShapeKeyCollector& collector) const;
    /// Appends the sub-material index of each sub-shape.
    virtual void getSubShapeMaterialIndices(const zvpShape* shape, const zvArray<zvUint32>& subShapeIds,
                                            zvArray<zvUint16>& indicesOut) const;

    ZV_FORCE_INLINE MaterialType getType() const { return MaterialType(m_typeAndFlags & MATERIAL_TYPE_MASK); }
    ZV_FORCE_INLINE MappingType getMappingType() const
    {
        return MappingType((m_typeAndFlags & MAPPING_MASK) >> MAPPING_SHIFT);
    }
    /// Low shape-key bits that lie below the sub-shape.
    ZV_FORCE_INLINE int getNumSubShapeBits() const
    {
        return (m_typeAndFlags >> SUB_SHAPE_BITS_SHIFT) & SUB_SHAPE_BITS_READ_MASK;
    }
    ZV_FORCE_INLINE zvReal getMaterialStrength() const { return m_strength; }
    ZV_FORCE_INLINE void setMaterialStrength(zvReal strength) { m_strength = strength; }
    ZV_FORCE_INLINE zvRefCountedProperties* getProperties() const { return m_properties; }

protected:
    void setMappingType(MappingType mapping);

public:
    zvReal m_strength;
    /// Bits 0-3 the material type, 4-7 the mapping kind, 8-15 the sub-shape bit count.
    zvInt32 m_typeAndFlags;
    /// Owned.
    zvRefCountedProperties* m_properties;
};

static_assert(sizeof(zvpBreakableMaterial) == 32, "zvpBreakableMaterial layout (64-bit)");
