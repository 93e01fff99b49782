#pragma once

// The sections a traversal analysis runs over: each a navigation-mesh
// instance (whose section UID names the section) with the collision geometry
// its casts run against, and per geometry triangle whether it is walkable and
// whether it cuts.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiNavMeshInstance;
class zvGeometry;

class zvaiTraversalAnalysisInput : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTraversalAnalysisInput)

    struct Section
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiTraversalAnalysisInput::Section)

        Section();
        Section(const Section& other);
        Section& operator=(const Section& other);
        ~Section();

        /// Holds one reference on each.
        void set(zvaiNavMeshInstance* instance, zvGeometry* geometry);

        /// One reference held.
        zvaiNavMeshInstance* m_navMeshInstance;
        /// One reference held.
        zvGeometry* m_geometry;
        /// One bit per geometry triangle.
        zvBitField m_walkableBitfield;
        /// One bit per geometry triangle.
        zvBitField m_cuttingBitfield;
    };

    zvaiTraversalAnalysisInput() {}
    explicit zvaiTraversalAnalysisInput(zvFinishFlag) {}
    ~zvaiTraversalAnalysisInput() override;
    const zvClass* getReflectedClass() const override;

    /// The section whose instance has the UID; null, with the error "No section with the given UID",
    /// when none has.
    const Section* getSectionByUid(zvUint32 uid) const;

    zvArray<Section> m_sections;
};

extern zvClass zvaiTraversalAnalysisInputClass;

void zvaiTraversalAnalysisInput_finishCtor(void* object, int finishFlag);
void zvaiTraversalAnalysisInput_cleanup(void* object);
const void* zvaiTraversalAnalysisInput_getVtable();
