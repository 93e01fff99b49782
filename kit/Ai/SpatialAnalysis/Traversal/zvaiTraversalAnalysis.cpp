#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvObjectCache.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>

namespace
{
    typedef zvObjectCache<zvUint32> SectionCache;
    typedef zvaiTraversalAnalysis::SectionAccelerationData SectionData;

    template <typename T> void dropReference(T*& object)
    {
        if (object != ZV_NULL)
        {
            object->removeReference();
            object = ZV_NULL;
        }
    }

    /// Replaces a counted member, releasing what it held; takes over the caller's reference.
    template <typename T> void replace(T*& member, T* object)
    {
        dropReference(member);
        member = object;
    }

    SectionData* buildSectionData(const zvaiTraversalAnalysisInput::Section& section)
    {
        SectionData* data = new SectionData();
        data->m_pairedEdgeData =
            zvaiPairedEdgeFinder::buildAccelerationData(*section.m_navMeshInstance, data->m_instanceCasterData);
        return data;
    }

    /// The section's data from the cache, built and added on first use; one reference for the caller.
    SectionData* getSectionData(SectionCache& cache, const zvaiTraversalAnalysisInput::Section& section)
    {
        const zvUint32 uid = section.m_navMeshInstance->getSectionUid();
        SectionData* data = static_cast<SectionData*>(cache.getObject(uid));
        if (data == ZV_NULL)
        {
            data = buildSectionData(section);
            cache.addObject(uid, data, data->getMemorySize(), 1);
            data->removeReference();
        }
        data->addReference();
        return data;
    }

    struct Run
    {
        zvaiTraversalAnalysis& analysis;
        SectionCache& cache;
        zvaiTraversalAnalysisContext& context;

        void analysePair(int a, int b)
        {
            const zvaiTraversalAnalysisInput::Section& sa = analysis.m_input->m_sections[a];
            const zvaiTraversalAnalysisInput::Section& sb = analysis.m_input->m_sections[b];
            for (const zvaiNavMeshInstance** held : {&context.m_startInstance, &context.m_endInstance})
            {
                if (*held != ZV_NULL)
                {
                    cache.releaseKey((*held)->getSectionUid());
                    *held = ZV_NULL;
                }
            }
            SectionData* dataA = getSectionData(cache, sa);
            SectionData* dataB = getSectionData(cache, sb);
            context.m_startInstance = sa.m_navMeshInstance;
            context.m_endInstance = sb.m_navMeshInstance;
            replace(context.m_pairedEdgeFinder,
                    new zvaiPairedEdgeFinder(sa.m_navMeshInstance, dataA->m_pairedEdgeData, sb.m_navMeshInstance,
                                             dataB->m_pairedEdgeData));
            context.m_annotationLibrary = analysis.m_output->m_sections[a].m_annotationLibrary;
            dataA->removeReference();
            dataB->removeReference();
            context.m_annotationLibrary->m_up = analysis.m_settings->m_up;
            for (const zvaiTraversalAnalyzer* analyzer : analysis.m_analyzers)
            {
                if (analyzer != ZV_NULL)
                {
                    analyzer->analyze(context);
                }
            }
        }
    };
} // namespace

zvaiTraversalAnalysis::SectionAccelerationData::SectionAccelerationData()
    : m_pairedEdgeData(ZV_NULL), m_walkableGeometryData(ZV_NULL), m_cuttingGeometryData(ZV_NULL),
      m_instanceCasterData(ZV_NULL)
{
}

zvaiTraversalAnalysis::SectionAccelerationData::~SectionAccelerationData()
{
    dropReference(m_instanceCasterData);
    dropReference(m_cuttingGeometryData);
    dropReference(m_walkableGeometryData);
    dropReference(m_pairedEdgeData);
}

zvUint32 zvaiTraversalAnalysis::SectionAccelerationData::getMemorySize() const
{
    return (m_pairedEdgeData != ZV_NULL ? m_pairedEdgeData->getMemorySize() : 0u) + 24u;
}

void zvaiTraversalAnalysis::run()
{
    // A second run would replace or mix the output the caller still holds.
    if (m_output != ZV_NULL)
    {
        ZV_ASSERT(0x5A2C7E01, false, "Traversal analysis must not be re-invoked before removing output");
        return;
    }
    if (m_settings == ZV_NULL || m_input == ZV_NULL)
    {
        ZV_ERROR(0x5A2C7E02, "Traversal analysis needs its settings and its input");
        return;
    }
    const zvArray<zvaiTraversalAnalysisInput::Section>& sections = m_input->m_sections;
    for (int i = 0; i < sections.getSize(); ++i)
    {
        if (sections[i].m_navMeshInstance == ZV_NULL)
        {
            ZV_ERROR(0x5A2C7E03, "Traversal analysis input section " << i << " has no nav-mesh instance");
            return;
        }
    }
    for (int i = 0; i < sections.getSize(); ++i)
    {
        for (int j = i + 1; j < sections.getSize(); ++j)
        {
            if (sections[i].m_navMeshInstance->getSectionUid() == sections[j].m_navMeshInstance->getSectionUid())
            {
                ZV_ASSERT(0x5A2C7E04, false, "UIDs must be unique between sections");
                return;
            }
        }
    }

    // Released section data stays preserved: every section's data is built once per run.
    SectionCache* cache = new SectionCache(0xFFFFFFFFu);
    zvaiTraversalAnalysisContext context = {};
    context.m_settings = m_settings;

    m_output = new zvaiTraversalAnalysisOutput();
    m_output->m_sections.reserve(sections.getSize());
    for (const zvaiTraversalAnalysisInput::Section& section : sections)
    {
        zvaiTraversalAnalysisOutput::Section& out = *m_output->m_sections.expandBy(1);
        ::new (static_cast<void*>(&out)) zvaiTraversalAnalysisOutput::Section();
        out.m_uid = section.m_navMeshInstance->getSectionUid();
        out.m_annotationLibrary = new zvaiTraversalAnnotationLibrary();
    }

    Run run{*this, *cache, context};
    for (int i = 0; i < sections.getSize(); ++i)
    {
        run.analysePair(i, i);
    }

    zvArray<zvaiStreamingUtils::SectionAabbInfo> boxes;
    boxes.setSize(sections.getSize());
    for (int i = 0; i < sections.getSize(); ++i)
    {
        sections[i].m_navMeshInstance->getAabbWorld(boxes[i].m_aabb);
        boxes[i].m_mask = 1;
    }
    zvArray<zvaiStreamingUtils::IndexPair> neighbours;
    zvaiStreamingUtils::findDependencies(boxes, neighbours, m_settings->m_maxSectionDistance);
    for (const zvaiStreamingUtils::IndexPair& pair : neighbours)
    {
        run.analysePair(pair.m_indexA, pair.m_indexB);
        run.analysePair(pair.m_indexB, pair.m_indexA);
    }

    neighbours.clearAndDeallocate();
    boxes.clearAndDeallocate();
    // The context's casters stay null until the segment casters are part of the analysis.
    dropReference(context.m_pairedEdgeFinder);
    cache->removeReference();
}
