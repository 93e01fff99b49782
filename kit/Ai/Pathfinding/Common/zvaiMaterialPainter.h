#pragma once

// A generation input that gives every face inside its volume a material.

#include <Ai/Pathfinding/Common/zvaiVolume.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvTypeInfo;

class zvaiMaterialPainter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiMaterialPainter)

    /// Decides the material at a point where several painters' volumes overlap.
    class ResolveOverlapCallback
    {
    public:
        /// painters: those whose volumes contain point; currentMaterial: the material there so far.
        virtual int resolveOverlap(const zvVector4f& point, int currentMaterial,
                                   const zvArray<const zvaiMaterialPainter*>& painters) = 0;

    protected:
        ~ResolveOverlapCallback() {}
    };

    /// Takes a reference to volume (which may be null).
    zvaiMaterialPainter(int material, const zvaiVolume* volume);
    explicit zvaiMaterialPainter(zvFinishFlag) : zvReferencedObject() {}
    ~zvaiMaterialPainter() override;

    /// The owned references would be shared without a count of their own.
    zvaiMaterialPainter(const zvaiMaterialPainter&) = delete;
    zvaiMaterialPainter& operator=(const zvaiMaterialPainter&) = delete;

    const zvClass* getReflectedClass() const override;

    ZV_FORCE_INLINE int getMaterial() const { return m_material; }
    ZV_FORCE_INLINE const zvaiVolume* getVolume() const { return m_volume; }
    void setVolume(const zvaiVolume* volume);

    zvInt32 m_material;
    const zvaiVolume* m_volume;
};

extern zvClass zvaiMaterialPainterClass;
extern zvTypeInfo zvaiMaterialPainterTypeInfo;
void zvaiMaterialPainter_finishCtor(void* object, int finishFlag);
void zvaiMaterialPainter_cleanup(void* object);
const void* zvaiMaterialPainter_getVtable();
