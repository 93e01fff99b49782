/*
 * Runs the analyzers over each section paired with itself, then over neighbouring sections in both
 * orders, and gives every section its own annotation library. run checks the input, creates the
 * output and a cache of section data, and calls analysePair for each ordered pair. analysePair
 * fills one shared context, whose finder and casters are made anew for each pair, while the
 * section data under them comes from the cache by section UID. The context's objects are released
 * before the cache.
 */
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
        // The old object is released first, so the new one must be a different object; analysePair
        // passes only newly created ones.
        dropReference(member);
        member = object;
    }

    SectionData* buildSectionData(const zvaiTraversalAnalysisInput::Section& section)
    {
        SectionData* data = new SectionData();
        if (section.m_geometry != ZV_NULL)
        {
            data->m_walkableGeometryData =
                zvaiGeometrySegmentCaster::buildAccelerationData(*section.m_geometry, section.m_walkableBitfield, true);
            data->m_cuttingGeometryData =
                zvaiGeometrySegmentCaster::buildAccelerationData(*section.m_geometry, section.m_cuttingBitfield, true);
        }
        // Must be built before the paired-edge data, which takes a second reference on it for the
        // above and below searches.
        data->m_instanceCasterData =
            zvaiNavMeshInstanceSegmentCaster::buildAccelerationData(*section.m_navMeshInstance);
        // Null when the edge tree could not be made. The section then counts 0 bytes for it and
        // the finder adds no pairs.
        data->m_pairedEdgeData =
            zvaiPairedEdgeFinder::buildAccelerationData(*section.m_navMeshInstance, data->m_instanceCasterData);
        return data;
    }

    /// A caster over the start section's geometry and, unless the pair is a self pair, the end
    /// section's, each with the given data; sections without geometry add nothing.
    zvaiGeometrySegmentCaster* newGeometryCaster(const zvaiTraversalAnalysisInput::Section& start,
                                                 zvaiGeometrySegmentCaster::AccelerationData* startData,
                                                 const zvaiTraversalAnalysisInput::Section& end,
                                                 zvaiGeometrySegmentCaster::AccelerationData* endData, bool selfPair)
    {
        zvaiGeometrySegmentCaster* caster = new zvaiGeometrySegmentCaster();
        if (start.m_geometry != ZV_NULL && startData != ZV_NULL)
        {
            caster->addGeometry(start.m_geometry, startData);
        }
        // In a self pair both sides are the same geometry, which would otherwise be added twice.
        if (!selfPair && end.m_geometry != ZV_NULL && endData != ZV_NULL)
        {
            caster->addGeometry(end.m_geometry, endData);
        }
        return caster;
    }

    /// The section's data from the cache, built and added on first use; one reference for the caller.
    SectionData* getSectionData(SectionCache& cache, const zvaiTraversalAnalysisInput::Section& section)
    {
        const zvUint32 uid = section.m_navMeshInstance->getSectionUid();
        // A hit counts one more use in the cache, which analysePair later ends with releaseKey.
        SectionData* data = static_cast<SectionData*>(cache.getObject(uid));
        if (data == ZV_NULL)
        {
            data = buildSectionData(section);
            // The cache lists the data with one use and a reference of its own, so the builder's
            // reference can go. With the one added below, new data ends up with two references,
            // the cache's and the caller's.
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
            // The two instance pointers record which uses the previous pair still has in the
            // cache. A self pair took two uses of one key, so it gives back two here.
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
            replace(context.m_walkableCaster,
                    newGeometryCaster(sa, dataA->m_walkableGeometryData, sb, dataB->m_walkableGeometryData, a == b));
            replace(context.m_cuttingCaster,
                    newGeometryCaster(sa, dataA->m_cuttingGeometryData, sb, dataB->m_cuttingGeometryData, a == b));
            replace(context.m_startInstanceCaster,
                    new zvaiNavMeshInstanceSegmentCaster(sa.m_navMeshInstance, dataA->m_instanceCasterData));
            replace(context.m_endInstanceCaster,
                    new zvaiNavMeshInstanceSegmentCaster(sb.m_navMeshInstance, dataB->m_instanceCasterData));
            // Results go to the start section's library, so the order of a and b decides where
            // they land. The context only borrows the library; the output keeps the reference.
            context.m_annotationLibrary = analysis.m_output->m_sections[a].m_annotationLibrary;
            // Ends only the references getSectionData added for this function. The uses counted in
            // the cache keep the data alive while the analyzers run, until the next pair releases
            // them.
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
    // The paired-edge data holds its own reference on the instance caster data, so that object
    // lives on until the last release here.
    dropReference(m_instanceCasterData);
    dropReference(m_cuttingGeometryData);
    dropReference(m_walkableGeometryData);
    dropReference(m_pairedEdgeData);
}

zvUint32 zvaiTraversalAnalysis::SectionAccelerationData::getMemorySize() const
{
    zvUint32 size = 24u;
    size += m_pairedEdgeData != ZV_NULL ? m_pairedEdgeData->getMemorySize() : 0u;
    size += m_walkableGeometryData != ZV_NULL ? zvUint32(m_walkableGeometryData->getMemorySize()) : 0u;
    size += m_cuttingGeometryData != ZV_NULL ? zvUint32(m_cuttingGeometryData->getMemorySize()) : 0u;
    // The paired-edge data shares this object but leaves it out of its own size, so the section's
    // total has it once.
    size += m_instanceCasterData != ZV_NULL ? zvUint32(m_instanceCasterData->getMemorySize()) : 0u;
    return size;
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
    // These checks come before anything is allocated, so a return here leaves m_output null and
    // run can be called again with other input.
    for (int i = 0; i < sections.getSize(); ++i)
    {
        if (sections[i].m_navMeshInstance == ZV_NULL)
        {
            ZV_ERROR(0x5A2C7E03, "Traversal analysis input section " << i << " has no nav-mesh instance");
            return;
        }
    }
    // The UID is the cache key, so two sections sharing one would be given the same section data.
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
    // All pointers start null, which analysePair and replace take to mean that there is nothing to
    // release yet.
    zvaiTraversalAnalysisContext context = {};
    context.m_settings = m_settings;

    m_output = new zvaiTraversalAnalysisOutput();
    m_output->m_sections.reserve(sections.getSize());
    for (const zvaiTraversalAnalysisInput::Section& section : sections)
    {
        // One output section is added per input section, in the same order, so analysePair can use
        // one index for both.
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
    // Both orders are needed, because the finder treats start and end differently and each order
    // writes to its own start section. Three sections with neighbours (0, 1) and (1, 2) get 3 self
    // passes and 4 passes here, 7 in all.
    for (const zvaiStreamingUtils::IndexPair& pair : neighbours)
    {
        run.analysePair(pair.m_indexA, pair.m_indexB);
        run.analysePair(pair.m_indexB, pair.m_indexA);
    }

    neighbours.clearAndDeallocate();
    boxes.clearAndDeallocate();
    // The finder and casters work on data the cache lists, so they are released before it.
    // m_output stays with the analysis and blocks another run until it is removed.
    dropReference(context.m_endInstanceCaster);
    dropReference(context.m_startInstanceCaster);
    dropReference(context.m_cuttingCaster);
    dropReference(context.m_walkableCaster);
    dropReference(context.m_pairedEdgeFinder);
    cache->removeReference();
}
