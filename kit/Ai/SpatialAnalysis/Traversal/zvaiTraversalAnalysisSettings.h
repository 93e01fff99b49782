#pragma once

// What every analyzer of one traversal analysis shares: the world's up
// direction, the character's size and the reach between sections.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiTraversalAnalysisSettings : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTraversalAnalysisSettings)

    zvaiTraversalAnalysisSettings();
    explicit zvaiTraversalAnalysisSettings(zvFinishFlag) {}
    const zvClass* getReflectedClass() const override;

    /// World up direction, unit length.
    zvVector4f m_up;
    /// Shortest boundary edge, and shortest stretch of a traversal, worth annotating; world units, >= 0.
    zvReal m_minEdgeLength;
    /// Sections whose boxes come closer than this are analysed as a pair; world units, >= 0.
    zvReal m_maxSectionDistance;
    /// Standing height of the character, world units, > 0.
    zvReal m_characterHeight;
    /// Radius of the character, world units, >= 0.
    zvReal m_characterRadius;
    /// Largest raise of an edge by the analysis utilities, world units, >= 0. Stored objects that
    /// lack it get 1.0.
    zvReal m_raiseEdgeHeightLimit;
};

extern zvClass zvaiTraversalAnalysisSettingsClass;

void zvaiTraversalAnalysisSettings_finishCtor(void* object, int finishFlag);
void zvaiTraversalAnalysisSettings_cleanup(void* object);
const void* zvaiTraversalAnalysisSettings_getVtable();
