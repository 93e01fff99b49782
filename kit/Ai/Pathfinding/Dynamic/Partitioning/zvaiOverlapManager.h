#pragma once

// Which silhouette generators overlap which sections, kept per section for
// the world's silhouette step. This form records the sections and the
// generators with their per-section data and counts the steps; it works out
// no face overlaps, so no face is ever handed to the cutter.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Common/Base/Container/BitField/zvBitField.h>

class zvaiStreamingCollection;

/// One section's view of the generators.
class zvaiOverlapManagerSection
{
public:
    zvaiOverlapManagerSection() = default;
    zvaiOverlapManagerSection(const zvaiOverlapManagerSection& other);
    zvaiOverlapManagerSection& operator=(const zvaiOverlapManagerSection& other);
    ~zvaiOverlapManagerSection();

    /// Drops the lookups built from the generator data.
    void clearLookups();
    /// Rebuilds the lookups from the generator data.
    void rebuildLookups(bool rebuildFaceLookups);
    /// The generator's index in m_generatorData, or -1.
    int findGenerator(const zvaiSilhouetteGenerator* generator) const;

    /// One per generator known to the section; each context holds a reference to its generator.
    zvArray<zvaiSilhouetteGeneratorSectionContext> m_generatorData;
    /// Faces of the section when it was loaded; -1 for a slot without a section.
    zvInt32 m_numOriginalFaces = -1;
    zvArray<zvInt32> m_facePriorities;
    /// The overlapping generator of each face (-1: none); rebuilt from the generator data.
    zvArray<zvInt32> m_generatorLookup;
};

class zvaiOverlapManager : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiOverlapManager)

    /// The collection is not referenced; it must outlive the manager.
    zvaiOverlapManager(const zvaiStreamingCollection* collection, const zvaiReferenceFrameAndExtrusion& frame);
    ~zvaiOverlapManager() override;

    zvaiOverlapManager(const zvaiOverlapManager&) = delete;
    zvaiOverlapManager& operator=(const zvaiOverlapManager&) = delete;

    /// A section newly loaded at runtimeId, with a context for each generator.
    void addSection(int runtimeId, const zvArray<zvaiSilhouetteGenerator*>& generators);
    void removeSection(int runtimeId);
    /// Latches every generator's state for this step.
    void updateOverlaps(const zvArray<zvaiSilhouetteGenerator*>& generators, const zvBitField* sectionsToStep,
                        bool forceAll);
    void advanceStep() { ++m_step; }
    /// Every face of every section is to be cut again at the next step.
    void invalidateAllSections();
    void addGenerator(zvaiSilhouetteGenerator* generator);
    void removeGenerator(const zvaiSilhouetteGenerator* generator);

    const zvaiStreamingCollection* m_collection;
    zvaiReferenceFrameAndExtrusion m_referenceFrameAndExtrusion;
    /// Negative: no limit.
    zvInt32 m_maxCutFacesPerStep = -1;
    /// Steps advanced so far.
    zvInt32 m_step = 0;
    /// Set by invalidateAllSections until the next step.
    bool m_allSectionsInvalidated = false;
    /// Indexed by runtime id.
    zvArray<zvaiOverlapManagerSection> m_sections;
};
