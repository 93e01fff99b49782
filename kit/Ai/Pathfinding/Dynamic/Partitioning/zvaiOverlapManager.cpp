#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiOverlapManager.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

namespace
{
    void referenceAll(zvArray<zvaiSilhouetteGeneratorSectionContext>& data)
    {
        for (int i = 0; i < data.getSize(); ++i)
        {
            if (data[i].m_generator)
            {
                data[i].m_generator->addReference();
            }
        }
    }

    void releaseAll(zvArray<zvaiSilhouetteGeneratorSectionContext>& data)
    {
        for (int i = 0; i < data.getSize(); ++i)
        {
            if (data[i].m_generator)
            {
                data[i].m_generator->removeReference();
            }
        }
        data.clearAndDeallocate();
    }

    zvaiSilhouetteGeneratorSectionContext contextFor(zvaiSilhouetteGenerator* generator)
    {
        zvaiSilhouetteGeneratorSectionContext context;
        context.m_generator = generator;
        context.m_generatorSize = generator->getGeneratorSize();
        generator->addReference();
        return context;
    }
} // namespace

zvaiOverlapManagerSection::zvaiOverlapManagerSection(const zvaiOverlapManagerSection& other)
    : m_generatorData(other.m_generatorData), m_numOriginalFaces(other.m_numOriginalFaces),
      m_facePriorities(other.m_facePriorities), m_generatorLookup(other.m_generatorLookup)
{
    referenceAll(m_generatorData);
}

zvaiOverlapManagerSection& zvaiOverlapManagerSection::operator=(const zvaiOverlapManagerSection& other)
{
    if (this != &other)
    {
        zvArray<zvaiSilhouetteGeneratorSectionContext> old;
        old.swap(m_generatorData);
        m_generatorData = other.m_generatorData;
        referenceAll(m_generatorData);
        // Released after the new references, so a generator shared by both stays alive.
        releaseAll(old);
        m_numOriginalFaces = other.m_numOriginalFaces;
        m_facePriorities = other.m_facePriorities;
        m_generatorLookup = other.m_generatorLookup;
    }
    return *this;
}

zvaiOverlapManagerSection::~zvaiOverlapManagerSection()
{
    releaseAll(m_generatorData);
}

void zvaiOverlapManagerSection::clearLookups()
{
    m_generatorLookup.clearAndDeallocate();
}

void zvaiOverlapManagerSection::rebuildLookups(bool rebuildFaceLookups)
{
    clearLookups();
    if (rebuildFaceLookups && m_numOriginalFaces > 0)
    {
        // No overlaps are worked out: no face has a generator.
        m_generatorLookup.setSize(m_numOriginalFaces);
        for (int f = 0; f < m_numOriginalFaces; ++f)
        {
            m_generatorLookup[f] = -1;
        }
    }
}

int zvaiOverlapManagerSection::findGenerator(const zvaiSilhouetteGenerator* generator) const
{
    for (int i = 0; i < m_generatorData.getSize(); ++i)
    {
        if (m_generatorData[i].m_generator == generator)
        {
            return i;
        }
    }
    return -1;
}

zvaiOverlapManager::zvaiOverlapManager(const zvaiStreamingCollection* collection,
                                       const zvaiReferenceFrameAndExtrusion& frame)
    : m_collection(collection), m_referenceFrameAndExtrusion(frame)
{
}

zvaiOverlapManager::~zvaiOverlapManager()
{
    m_sections.clearAndDeallocate();
}

void zvaiOverlapManager::addSection(int runtimeId, const zvArray<zvaiSilhouetteGenerator*>& generators)
{
    if (runtimeId < 0)
    {
        return;
    }
    if (m_sections.getSize() <= runtimeId)
    {
        m_sections.setSize(runtimeId + 1);
    }
    zvaiOverlapManagerSection& section = m_sections[runtimeId];
    section = zvaiOverlapManagerSection();
    const zvaiNavMeshInstance* instance = m_collection && runtimeId < m_collection->getNumInstanceInfos()
                                              ? m_collection->getInstanceAt(runtimeId)
                                              : ZV_NULL;
    section.m_numOriginalFaces = instance ? instance->getNumFaces() : 0;
    section.m_facePriorities.setSize(section.m_numOriginalFaces);
    for (int f = 0; f < section.m_numOriginalFaces; ++f)
    {
        section.m_facePriorities[f] = 0;
    }
    for (int i = 0; i < generators.getSize(); ++i)
    {
        section.m_generatorData.pushBack(contextFor(generators[i]));
    }
    section.rebuildLookups(true);
}

void zvaiOverlapManager::removeSection(int runtimeId)
{
    if (runtimeId >= 0 && runtimeId < m_sections.getSize())
    {
        m_sections[runtimeId] = zvaiOverlapManagerSection();
    }
}

void zvaiOverlapManager::updateOverlaps(const zvArray<zvaiSilhouetteGenerator*>& generators,
                                        const zvBitField* sectionsToStep, bool forceAll)
{
    (void)sectionsToStep;
    (void)forceAll;
    for (int i = 0; i < generators.getSize(); ++i)
    {
        generators[i]->update(m_referenceFrameAndExtrusion.m_up);
    }
    m_allSectionsInvalidated = false;
}

void zvaiOverlapManager::invalidateAllSections()
{
    m_allSectionsInvalidated = true;
}

void zvaiOverlapManager::addGenerator(zvaiSilhouetteGenerator* generator)
{
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        if (m_sections[s].m_numOriginalFaces >= 0)
        {
            m_sections[s].m_generatorData.pushBack(contextFor(generator));
        }
    }
}

void zvaiOverlapManager::removeGenerator(const zvaiSilhouetteGenerator* generator)
{
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        zvaiOverlapManagerSection& section = m_sections[s];
        const int i = section.findGenerator(generator);
        if (i >= 0)
        {
            section.m_generatorData[i].m_generator->removeReference();
            section.m_generatorData.removeAt(i);
        }
    }
}
