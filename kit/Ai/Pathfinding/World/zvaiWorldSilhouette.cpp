/*
 * Runs the world's silhouette step: listeners hear of the step, the overlap manager updates the
 * overlaps of the generators with the sections, and the cutter turns them into cut and uncut
 * faces, which listeners are told of in turn. Adding or removing a generator changes the world's
 * array and the overlap manager together. New settings mark the faces for update and drop cached
 * silhouettes. A recorded state replaces generators and sections as a whole or not at all.
 */
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <new>
#include <utility>

// The order matters: listeners are called before the overlaps are computed, the cutter reads the
// overlaps just updated, and advanceStep() closes the step even when nothing was cut. Without an
// overlap manager no listener is called.
void zvaiWorld::stepSilhouettes(const zvBitField* sectionsToStep, zvTaskQueue* taskQueue, zvThreadPool* threadPool)
{
    if (m_overlapManager == ZV_NULL)
    {
        return;
    }
    // A null or zero-sized field passes; any other must match the collection, so 5 sections need 5
    // bits.
    ZV_ASSERT(0x30CED9A8,
              sectionsToStep == ZV_NULL || sectionsToStep->getSize() == 0 ||
                  sectionsToStep->getSize() == m_streamingCollection->getNumInstanceInfos(),
              "If sectionsToStep bitfield is specified, its size must be the number of sections in the streaming "
              "collection.");
    // The pool alone decides what listeners are told: a task queue without a pool still counts as
    // single-threaded.
    const StepThreading threading = threadPool ? STEP_MULTI_THREADED : STEP_SINGLE_THREADED;
    forEachListener([&](Listener* listener) { listener->silhouetteStepCallback(this, threading, sectionsToStep); });
    m_overlapManager->updateOverlaps(m_silhouetteGenerators, sectionsToStep,
                                     m_forceSilhouetteUpdates ? zvaiOverlapManager::UPDATE_FORCE_ALL
                                                              : zvaiOverlapManager::UPDATE_NORMAL);

    zvArray<zvaiPackedKey> cutFaceKeys;
    zvArray<zvaiPackedKey> uncutFaceKeys;
    if (m_cutter && m_cutter->cutSilhouettes(*m_overlapManager, m_silhouetteGenerationParameters, cutFaceKeys,
                                             uncutFaceKeys, sectionsToStep, taskQueue, threadPool))
    {
        ZV_TIMER_BEGIN("TtdynamicNavMeshModifiedCallback");
        // The context points at arrays local to this call, so a listener that needs the keys later
        // has to copy them.
        NavMeshModifiedCallbackContext context = {this, &cutFaceKeys, &uncutFaceKeys};
        forEachListener([&](Listener* listener) { listener->dynamicNavMeshModifiedCallback(context); });
        ZV_TIMER_END();
    }
    m_overlapManager->advanceStep();
}

void zvaiWorld::stepSilhouettesAllSections(const zvBitField* sectionsToStep)
{
    stepSilhouettes(sectionsToStep, ZV_NULL, ZV_NULL);
}

// The world takes a reference for the entry, which removeSilhouetteGenerator() gives back. Without
// an overlap manager the generator is only listed.
void zvaiWorld::addSilhouetteGenerator(zvaiSilhouetteGenerator* generator)
{
    if (generator == ZV_NULL)
    {
        return;
    }
    generator->addReference();
    m_silhouetteGenerators.pushBack(generator);
    if (m_overlapManager)
    {
        m_overlapManager->addGenerator(generator);
    }
}

// A generator that is not listed is ignored and its reference count left alone. The manager is
// asked first because it can refuse; array and reference change only once it has agreed.
void zvaiWorld::removeSilhouetteGenerator(zvaiSilhouetteGenerator* generator)
{
    const int index = m_silhouetteGenerators.indexOf(generator);
    if (index < 0)
    {
        return;
    }
    // Refused by the heap, the sections keep the generator's faces and cuts: the world keeps it as well,
    // stepped as before, so that asking again removes it whole.
    if (m_overlapManager && m_overlapManager->removeGenerator(generator).isFailure())
    {
        ZV_WARN(0x5A1D0A0F, "Out of memory removing a silhouette generator: the world keeps it; remove it again.");
        return;
    }
    // This may destroy the generator; the array entry is then removed by index, without touching
    // the object.
    generator->removeReference();
    m_silhouetteGenerators.removeAt(index);
}

void zvaiWorld::setSilhouetteExtrusion(zvReal extrusion)
{
    ZV_ASSERT(0x4167D03F, extrusion >= 0.0f, "Extrusion must be positive");
    m_silhouetteExtrusion = extrusion;
    if (m_overlapManager)
    {
        zvaiReferenceFrameAndExtrusion frame;
        getReferenceFrameAndExtrusion(frame);
        m_overlapManager->setReferenceFrameAndExtrusion(frame);
        silhouetteGenerationParametersChanged();
    }
}

void zvaiWorld::silhouetteGenerationParametersChanged()
{
    if (m_overlapManager)
    {
        ZV_WARN(0x6F0439C1, "Changing silhouette generation settings is very slow and should not be done at runtime.");
        // Nothing asks again: faces the refusal left out keep the cuts of the settings before.
        if (m_overlapManager->markAllFacesForUpdate().isFailure())
        {
            ZV_WARN(0x5A1D0A10, "Out of memory marking every face for new silhouette settings: some faces keep their "
                                "cuts; change the settings again.");
        }
    }
    // Cached silhouettes stem from the old settings, so they are dropped even when marking the
    // faces failed or there is no overlap manager.
    for (int i = 0; i < m_silhouetteGenerators.getSize(); ++i)
    {
        m_silhouetteGenerators[i]->invalidateCachedSilhouettes();
    }
}

namespace
{
    /// Exchanges two sections through their relocation, which asks the heap for nothing.
    void swapSections(zvaiOverlapManagerSection& a, zvaiOverlapManagerSection& b)
    {
        // Each destructor runs before an object is built again in the same storage. The two
        // sections must be different objects, or a would be rebuilt from one already destroyed.
        zvaiOverlapManagerSection held(std::move(a));
        a.~zvaiOverlapManagerSection();
        new (&a) zvaiOverlapManagerSection(std::move(b));
        b.~zvaiOverlapManagerSection();
        new (&b) zvaiOverlapManagerSection(std::move(held));
    }
} // namespace

// Everything that can be refused comes first: room for the generators, copies of the sections and
// their rebuild. Without an overlap manager only the generators are restored. The generators must
// not be null, as each is dereferenced.
zvResult zvaiWorld::restoreSilhouetteState(const zvArray<zvaiSilhouetteGenerator*>& generators,
                                           const zvArray<zvaiOverlapManagerSection>& sections)
{
    // Everything is built aside and taken in whole: a refused block leaves the world's generators and sections as
    // they were, where a section refused its copy was left empty beside the recorded generators.
    zvArray<zvaiOverlapManagerSection> restored;
    bool whole = m_silhouetteGenerators.reserve(generators.getSize()).isSuccess();
    int n = 0;
    if (whole && m_overlapManager)
    {
        const bool fits = m_overlapManager->m_sections.getSize() >= sections.getSize();
        ZV_ASSERT(0x30CED9A9, fits, "m_overlapManager->m_sections.getSize() >= sections.getSize()");
        // More recorded sections than the manager holds would write past its sections.
        n = zvMin2(sections.getSize(), m_overlapManager->m_sections.getSize());
        // With 5 recorded sections and 3 in the manager, n is 3 and the last two are left out;
        // with 3 recorded and 5 held, the manager's last two stay as they are. The size is read
        // back to notice a refused allocation.
        restored.setSize(n);
        whole = restored.getSize() == n;
        for (int k = 0; whole && k < n; ++k)
        {
            // References the recorded generator data.
            whole =
                restored[k].setStoredState(sections[k]).isSuccess() && restored[k].rebuildAfterLoad(true).isSuccess();
        }
    }
    if (!whole)
    {
        restored.clearAndDeallocate();
        ZV_WARN(0x40A1AF19, "Out of memory restoring a recorded silhouette state: the world keeps its own.");
        return ZV_FAILURE;
    }
    // New references are taken before old ones are dropped: a generator in both lists with a count
    // of 1 goes to 2 and back, instead of being destroyed in between.
    for (int i = 0; i < generators.getSize(); ++i)
    {
        generators[i]->addReference();
    }
    for (int i = 0; i < m_silhouetteGenerators.getSize(); ++i)
    {
        m_silhouetteGenerators[i]->removeReference();
    }
    // Within the room reserved above.
    if (&generators != &m_silhouetteGenerators)
    {
        // Skipped when the caller passes the world's own array, since clearing it would empty the
        // source of the append.
        m_silhouetteGenerators.clear();
        m_silhouetteGenerators.append(generators.begin(), generators.getSize());
    }
    for (int k = 0; k < n; ++k)
    {
        swapSections(m_overlapManager->m_sections[k], restored[k]);
    }
    // Releases the replaced sections' generator data.
    restored.clearAndDeallocate();
    return ZV_SUCCESS;
}
