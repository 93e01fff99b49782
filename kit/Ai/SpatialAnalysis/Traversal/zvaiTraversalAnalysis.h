#pragma once

// The offline entry point of the traversal analysis: runs every analyzer on
// every section against itself and on every ordered pair of neighbouring
// sections, and collects the annotations in one library per section of a new
// output. The caller fills the settings, analyzers and input, calls run and
// reads m_output; to run again it first clears m_output.

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiPairedEdgeFinder.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalyzer.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiNavMeshInstance;
class zvaiTraversalAnalysisInput;
class zvaiTraversalAnalysisOutput;
class zvaiTraversalAnalysisSettings;

/// What the driver hands every analyzer for one ordered pair of sections; the counted members hold
/// one reference each, the others none.
struct zvaiTraversalAnalysisContext
{
    const zvaiTraversalAnalysisSettings* m_settings;
    /// The section being annotated.
    const zvaiNavMeshInstance* m_startInstance;
    /// The other section; the same object for a self pair.
    const zvaiNavMeshInstance* m_endInstance;
    zvaiPairedEdgeFinder* m_pairedEdgeFinder;
    /// Geometries of start and end section (start first, once for a self pair; a section without
    /// geometry adds none) with their walkable triangles.
    zvaiGeometrySegmentCaster* m_walkableCaster;
    /// The same geometries with their cutting triangles.
    zvaiGeometrySegmentCaster* m_cuttingCaster;
    zvaiNavMeshInstanceSegmentCaster* m_startInstanceCaster;
    zvaiNavMeshInstanceSegmentCaster* m_endInstanceCaster;
    /// The start section's output library.
    zvaiTraversalAnnotationLibrary* m_annotationLibrary;
};

class zvaiTraversalAnalysis : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTraversalAnalysis)

    /// A section's acceleration structures, built once per run and shared by every pair involving
    /// the section; the section cache holds them under the section's UID.
    class SectionAccelerationData : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTraversalAnalysis::SectionAccelerationData)

        SectionAccelerationData();
        ~SectionAccelerationData() override;

        /// Bytes reported to the section cache.
        zvUint32 getMemorySize() const;

        zvaiPairedEdgeFinder::AccelerationData* m_pairedEdgeData;
        /// The geometry caster's data over the walkable and over the cutting triangles, with
        /// extruded edges; null for a section without geometry.
        zvaiGeometrySegmentCaster::AccelerationData* m_walkableGeometryData;
        zvaiGeometrySegmentCaster::AccelerationData* m_cuttingGeometryData;
        zvaiNavMeshInstanceSegmentCaster::AccelerationData* m_instanceCasterData;
    };

    zvaiTraversalAnalysis();
    explicit zvaiTraversalAnalysis(zvFinishFlag) {}
    ~zvaiTraversalAnalysis() override;
    const zvClass* getReflectedClass() const override;

    /// Fills m_output. Does nothing, after a report, when an output is still present, settings or
    /// input are missing, an input section has no instance or two input sections share a UID.
    void run();

    /// One reference held.
    zvaiTraversalAnalysisSettings* m_settings;
    /// One reference held on each; run in array order for every section pair.
    zvArray<zvaiTraversalAnalyzer*> m_analyzers;
    /// One reference held.
    zvaiTraversalAnalysisInput* m_input;
    /// One reference held; null until a run creates it.
    zvaiTraversalAnalysisOutput* m_output;
};

extern zvClass zvaiTraversalAnalysisClass;

void zvaiTraversalAnalysis_finishCtor(void* object, int finishFlag);
void zvaiTraversalAnalysis_cleanup(void* object);
const void* zvaiTraversalAnalysis_getVtable();
