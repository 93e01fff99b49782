/*
 * Turns a generator's box into a face priority and puts a face's contexts into a fixed order. The
 * three priority methods share weightedVolume, with the up vector as its weights, so height along
 * up does not count. Adding and removing weigh the same, while a move is scaled by its
 * displacement. None of the methods keeps state between calls.
 */
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiSilhouettePriorityController.h>

// For extents 2, 3, 4 and weights 0, 0, 1 the factors are 2, 3 and 1, so the result is 6 whatever
// the height.
zvReal zvaiDefaultSilhouettePriorityController::weightedVolume(const zvAabb& aabb, const zvVector4f& weights)
{
    zvVector4f extent;
    extent.setSub(aabb.m_max, aabb.m_min);
    zvVector4f keep;
    keep.setSub(zvVector4f::getConstant<ZV_QUADREAL_1>(), weights);
    zvVector4f v;
    v.setMul(extent, keep);
    v.add(weights);
    return v.getComponent<0>() * v.getComponent<1>() * v.getComponent<2>();
}

zvReal zvaiDefaultSilhouettePriorityController::computeAddedPriority(const zvaiSilhouetteGenerator* /*generator*/,
                                                                     const zvAabb& generatorAabb,
                                                                     const zvVector4f& up) const
{
    return weightedVolume(generatorAabb, up);
}

zvReal zvaiDefaultSilhouettePriorityController::computeRemovedPriority(const zvaiSilhouetteGenerator* /*generator*/,
                                                                       const zvAabb& generatorAabb,
                                                                       const zvVector4f& up) const
{
    return weightedVolume(generatorAabb, up);
}

zvReal zvaiDefaultSilhouettePriorityController::computeMovedPriority(
    const zvaiSilhouetteGenerator* generator, const zvAabb& generatorAabb, const zvVector4f& up,
    const zvaiSilhouetteGeneratorSectionContext& context, const zvQTransformf& newRelativeTransform) const
{
    const zvReal displacement =
        generator->calcDisplacement(context.m_lastRelativeTransform, newRelativeTransform).getReal();
    // A displacement of zero gives priority zero, however large the box is.
    return weightedVolume(generatorAabb, up) * displacement;
}

// A stable insertion sort by ascending material id, then ascending x: within one material, 3, 1, 2
// becomes 1, 2, 3. partitionContexts hands out material slots in this order, so the lowest ids get
// them first.
void zvaiDefaultSilhouettePriorityController::sortContexts(
    zvArray<zvaiSilhouetteGeneratorSectionContext*>& contexts) const
{
    for (int i = 1; i < contexts.getSize(); ++i)
    {
        zvaiSilhouetteGeneratorSectionContext* inserted = contexts[i];
        const zvInt32 material = inserted->m_generator->m_materialId;
        const zvReal x = inserted->m_lastRelativeTransform.m_translation.getComponent<0>();
        int j = i;
        while (j > 0)
        {
            const zvaiSilhouetteGeneratorSectionContext* prev = contexts[j - 1];
            const zvInt32 prevMaterial = prev->m_generator->m_materialId;
            const zvReal prevX = prev->m_lastRelativeTransform.m_translation.getComponent<0>();
            // A NaN x is never greater-or-equal, so it moves forward.
            const bool moveForward = prevMaterial > material || (prevMaterial == material && !(x >= prevX));
            if (!moveForward)
            {
                break;
            }
            contexts[j] = contexts[j - 1];
            --j;
        }
        contexts[j] = inserted;
    }
}
