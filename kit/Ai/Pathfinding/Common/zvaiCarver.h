#pragma once

// A generation input that cuts its volume out of the walkable surface; with
// CARVER_ERODE_EDGES the cut edges are eroded like other boundaries.

#include <Ai/Pathfinding/Common/zvaiVolume.h>

class zvTypeInfo;

class zvaiCarver : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiCarver)

    enum FlagBits
    {
        CARVER_ERODE_EDGES = 1
    };

    /// Takes a reference to volume (which may be null).
    explicit zvaiCarver(const zvaiVolume* volume);
    explicit zvaiCarver(zvFinishFlag) : zvReferencedObject() {}
    ~zvaiCarver() override;

    /// The owned references would be shared without a count of their own.
    zvaiCarver(const zvaiCarver&) = delete;
    zvaiCarver& operator=(const zvaiCarver&) = delete;

    const zvClass* getReflectedClass() const override;

    ZV_FORCE_INLINE const zvaiVolume* getVolume() const { return m_volume; }
    void setVolume(const zvaiVolume* volume);
    /// True makes the whole flags word CARVER_ERODE_EDGES; false clears that bit.
    void setErodeEdges(bool erode);
    ZV_FORCE_INLINE bool getErodeEdges() const { return (m_flags & CARVER_ERODE_EDGES) != 0; }

    const zvaiVolume* m_volume;
    zvUint32 m_flags;
};

extern zvClass zvaiCarverClass;
extern zvTypeInfo zvaiCarverTypeInfo;
void zvaiCarver_finishCtor(void* object, int finishFlag);
void zvaiCarver_cleanup(void* object);
const void* zvaiCarver_getVtable();
