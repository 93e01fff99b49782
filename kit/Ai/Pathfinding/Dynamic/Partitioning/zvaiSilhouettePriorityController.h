#pragma once

// How much a face gains towards being cut when a generator starts, stops
// or keeps overlapping it, and in which order a face's generators reach the
// cutter. Larger totals are cut earlier.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>

class zvaiSilhouettePriorityController : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouettePriorityController)

    zvaiSilhouettePriorityController() {}

    virtual zvReal computeAddedPriority(const zvaiSilhouetteGenerator* generator, const zvAabb& generatorAabb,
                                        const zvVector4f& up) const = 0;
    virtual zvReal computeRemovedPriority(const zvaiSilhouetteGenerator* generator, const zvAabb& generatorAabb,
                                          const zvVector4f& up) const = 0;
    virtual zvReal computeMovedPriority(const zvaiSilhouetteGenerator* generator, const zvAabb& generatorAabb,
                                        const zvVector4f& up, const zvaiSilhouetteGeneratorSectionContext& context,
                                        const zvQTransformf& newRelativeTransform) const = 0;
    /// Reorders one face's contexts in place.
    virtual void sortContexts(zvArray<zvaiSilhouetteGeneratorSectionContext*>& contexts) const = 0;
};

/// Ranks by the box's footprint across up, moves by footprint times displacement; sorts cutting
/// contexts first, then by stored x.
class zvaiDefaultSilhouettePriorityController : public zvaiSilhouettePriorityController
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDefaultSilhouettePriorityController)

    zvaiDefaultSilhouettePriorityController() {}

    zvReal computeAddedPriority(const zvaiSilhouetteGenerator* generator, const zvAabb& generatorAabb,
                                const zvVector4f& up) const override;
    zvReal computeRemovedPriority(const zvaiSilhouetteGenerator* generator, const zvAabb& generatorAabb,
                                  const zvVector4f& up) const override;
    zvReal computeMovedPriority(const zvaiSilhouetteGenerator* generator, const zvAabb& generatorAabb,
                                const zvVector4f& up, const zvaiSilhouetteGeneratorSectionContext& context,
                                const zvQTransformf& newRelativeTransform) const override;
    void sortContexts(zvArray<zvaiSilhouetteGeneratorSectionContext*>& contexts) const override;

    /// Product over x, y, z of extent x (1 - w) + w: a weight of 1 leaves an axis out.
    static zvReal weightedVolume(const zvAabb& aabb, const zvVector4f& weights);
};
