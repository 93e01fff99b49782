#pragma once

// Which silhouette generators overlap which original faces of every loaded
// section, and per face the accumulated priority of pending work. The world
// tells it when sections and generators come and go; every step it
// refreshes the generators that moved and then serves the nav-mesh cutter
// as its silhouette selector: the faces to cut or restore within the
// per-step budget, and the silhouettes of one face.

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/Set/zvIntRealPair.h>
#include <Common/Base/Container/Set/zvSet.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiStreamingCollection;
class zvaiSilhouettePriorityController;
class zvaiSpatialQueryHitFilter;

/// Faces with pending work and their accumulated priorities, in insertion order with holes
/// filled from the end; a face's slot is found through a per-face index. The same pairs are
/// kept in a pair set as well, the form a stored section holds.
class zvaiFacePriorities
{
public:
    ZV_FORCE_INLINE int getSize() const { return m_pairs.getSize(); }
    ZV_FORCE_INLINE const zvIntRealPair& operator[](int i) const { return m_pairs[i]; }
    /// Room for faces 0 .. numFaces - 1.
    void setNumFaces(int numFaces);
    bool contains(int face) const { return slotOf(face) >= 0; }
    /// The face's priority, or -1 when it has none.
    zvReal get(int face) const;
    /// What a run of adds changed, to be put back when one of them is refused.
    struct Undo
    {
        int m_numPairs = 0;
        /// The stored set before the run; kept only when the run grows it.
        zvSetIntFloatPair m_stored;
        bool m_copied = false;
    };
    /// Adds p to the face's priority, inserting it with p when it has none. ZV_FAILURE, said,
    /// when the heap refused the room: the priorities are then as they were.
    zvResult add(int face, zvReal p);
    /// Inserts (face, p); false when the face has a priority already or, said, when the heap
    /// refused the room (the priorities are then as they were).
    bool insertNew(int face, zvReal p);
    /// Takes the room a run of adds bringing up to numNew new faces needs, so that the run is
    /// either whole or put back by undo(). ZV_FAILURE, said, when the room is refused.
    zvResult beginAdds(int numNew, Undo& undo);
    void undo(Undo& undo);
    zvResult remove(int face);
    void clear();
    void reserve(int n) { m_pairs.reserve(n); }
    void optimizeMemory();

    /// Stored; the arrays below are rebuilt from it after loading.
    zvSetIntFloatPair m_stored;
    zvArray<zvIntRealPair> m_pairs;
    /// Per original face its place in m_pairs, -1 for none.
    zvArray<zvInt32> m_slots;

private:
    int slotOf(int face) const;
};

/// One section slot's view of the generators.
class zvaiOverlapManagerSection
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiOverlapManagerSection)

    /// One generator in this section: its context and the faces its box reached last time.
    class GeneratorData : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(GeneratorData)

        /// Holds a reference to the generator.
        GeneratorData(zvaiSilhouetteGenerator* generator, const zvQTransformf& relativeTransform);
        /// Loading in place: members keep their loaded values.
        explicit GeneratorData(zvFinishFlag) {}
        ~GeneratorData() override;
        const zvClass* getReflectedClass() const override;

        GeneratorData(const GeneratorData&) = delete;
        GeneratorData& operator=(const GeneratorData&) = delete;

        zvaiSilhouetteGeneratorSectionContext m_context;
        zvArray<zvInt32> m_overlappedFaces;
    };

    zvaiOverlapManagerSection() : m_generatorDataMap(ZV_NULL), m_numOriginalFaces(0), m_numLeftOut(0) {}
    /// Shares the generator data (one more reference each) and copies everything else; a copy the heap
    /// refused part of is taken as empty, said.
    zvaiOverlapManagerSection(const zvaiOverlapManagerSection& other);
    /// Takes other's data, lookups and references whole, asking the heap for nothing; other is left empty.
    zvaiOverlapManagerSection(zvaiOverlapManagerSection&& other) noexcept;
    zvaiOverlapManagerSection& operator=(const zvaiOverlapManagerSection& other);
    ~zvaiOverlapManagerSection();

    /// Clears the section and takes a recorded one's stored state (generator data, face count,
    /// priorities) without its lookups; rebuildAfterLoad makes them. ZV_FAILURE, said, when the heap
    /// refused part of the copy: the section is then left empty.
    zvResult setStoredState(const zvaiOverlapManagerSection& recorded);

    /// Every listed context is its data's, every data face lists it once, every map key is its data's.
    bool isOk() const;
    /// isOk for one generator's entries: the map names its data, each of its faces is in range
    /// and lists its context once. What a step's update walks, where isOk walks every face.
    bool isOk(const GeneratorData& data) const;
    GeneratorData* getGeneratorData(const zvaiSilhouetteGenerator* generator) const;
    GeneratorData* addGeneratorData(zvaiSilhouetteGenerator* generator, const zvQTransformf& relativeTransform);
    /// ZV_FAILURE, said, when the heap refused the faces' priorities: the generator is then kept.
    zvResult removeGeneratorData(const zvaiSilhouetteGenerator* generator, zvReal priority);
    zvResult addFacePriority(int face, zvReal priority);
    zvResult removeFacePriority(int face) { return m_facePriorities.remove(face); }
    bool hasFacePriority(int face) const { return m_facePriorities.contains(face); }
    void init(const zvaiNavMeshInstance* instance);
    /// Rebuilds the map and the face lists from the generator data; refreshSizes also asks every
    /// generator its size again. Stored faces past m_numOriginalFaces are skipped with a report.
    /// ZV_FAILURE, said, when the heap refused the lookups: the section is then cleared, taken as empty.
    zvResult rebuildAfterLoad(bool refreshSizes);
    void clear();
    /// ZV_FAILURE, said, when the heap refused the room: the faces reached so far are pending.
    zvResult markAllFacesForUpdate();
    void optimizeMemory();
    /// Orders the face's contexts and answers how many lead as cutting contexts (-1: every context
    /// keeps its generator's material).
    int partitionContexts(const zvaiSilhouettePriorityController& controller, int face);

    /// Generator -> index in m_generatorData; owned, null in an empty slot.
    zvPointerMap<const zvaiSilhouetteGenerator*, int>* m_generatorDataMap;
    /// 0 marks an empty slot.
    zvInt32 m_numOriginalFaces;
    /// Generators the manager holds that this section lacks, after a refused add or a removal refused
    /// elsewhere: a step takes them in. Not stored (it fills the padding, so the stored layout is the same).
    zvInt32 m_numLeftOut;
    /// One reference held on each.
    zvArray<GeneratorData*> m_generatorData;
    /// Per original face the contexts of the generators overlapping it.
    zvArray<zvArray<zvaiSilhouetteGeneratorSectionContext*>> m_faceToGeneratorsMap;
    zvaiFacePriorities m_facePriorities;

private:
    void releaseGeneratorData();
    zvResult copyStoredState(const zvaiOverlapManagerSection& other);
    void copyLookups(const zvaiOverlapManagerSection& other);
    static void refuseCopy(zvaiOverlapManagerSection& section);
    /// Says the rebuild was refused and leaves the section empty.
    zvResult refuseRebuild();
};

class zvaiOverlapManager : public zvReferencedObject, public zvaiNavMeshSilhouetteSelector
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiOverlapManager)

    enum UpdateFlags
    {
        UPDATE_NORMAL = 0,
        UPDATE_FORCE_ALL = 1
    };

    struct FaceCandidate
    {
        zvaiPackedKey m_faceKey;
        zvReal m_priority;
        /// 1: to the cut list, 0: to the restore list.
        zvInt32 m_needsCut;
    };

    /// Holds a reference to the collection.
    zvaiOverlapManager(zvaiStreamingCollection* collection, const zvaiReferenceFrameAndExtrusion& frame);
    /// Loading in place: members keep their loaded values (see the class's finish hook).
    explicit zvaiOverlapManager(zvFinishFlag) {}
    ~zvaiOverlapManager() override;
    const zvClass* getReflectedClass() const override;

    zvaiOverlapManager(const zvaiOverlapManager&) = delete;
    zvaiOverlapManager& operator=(const zvaiOverlapManager&) = delete;

    void setReferenceFrameAndExtrusion(const zvaiReferenceFrameAndExtrusion& frame);
    void setSilhouetteFilter(zvaiSpatialQueryHitFilter* filter);
    void setPriorityController(zvaiSilhouettePriorityController* controller);

    /// A section newly loaded at sectionIndex: data, overlaps and priorities for every generator given.
    /// ZV_FAILURE for a slot without an instance, and, said, when the heap refused the section's slot or
    /// lists: the section is then empty. A generator refused its data is taken in by the next step.
    zvResult addSection(int sectionIndex, const zvArray<zvaiSilhouetteGenerator*>* generators);
    zvResult addSection(int sectionIndex, const zvArray<zvaiSilhouetteGenerator*>& generators)
    {
        return addSection(sectionIndex, &generators);
    }
    void removeSection(int sectionIndex);
    void addGenerator(zvaiSilhouetteGenerator* generator);
    /// Every face the generator overlapped gains the removal priority. ZV_FAILURE, said, when the
    /// heap refused a section's priorities: the generator is kept in that section.
    zvResult removeGenerator(const zvaiSilhouetteGenerator* generator);
    void updateGeneratorAllSections(zvaiSilhouetteGenerator* generator);
    /// Refreshes the generators that moved, changed or were toggled in the stepped sections.
    void updateOverlaps(const zvArray<zvaiSilhouetteGenerator*>& generators, const zvBitField* sectionsToStep,
                        UpdateFlags flags);
    void advanceStep() { ++m_stepCount; }
    /// Every face becomes pending; accumulated priorities are kept. ZV_FAILURE, said, when refused.
    zvResult markAllFacesForUpdate();
    void optimizeMemory();

    /// The generator's box in section space, grown for the instance's mesh (unexpanded without one).
    static void computeGeneratorAabb(const zvaiSilhouetteGenerator* generator,
                                     const zvaiReferenceFrameAndExtrusion& frame,
                                     const zvQTransformf& relativeTransform, const zvaiNavMeshInstance* instance,
                                     zvAabb& aabbOut);
    /// The face's corners projected across up, grown by margin.
    static void calcFaceDomainAabb(const zvaiNavMeshInstance& instance, int face, const zvVector4f& up, zvReal margin,
                                   zvAabb& aabbOut);
    static bool generatorOverlapsFace(const zvAabb& aabb, const zvaiNavMeshInstance& instance, int face);

    // The selector's operations.

    void getUpdatedFaces(zvaiNavMeshCutter* cutter, zvArray<zvaiPackedKey>& cutFaceKeysOut,
                         zvArray<zvaiPackedKey>& uncutFaceKeysOut, const zvBitField* sectionsToStep) override;
    void gatherSilhouettesForFace(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                  const zvaiSilhouetteGenerationParameters& params,
                                  zvArray<zvArray<zvVector4f>>& silhouettesOut,
                                  zvArray<zvInt32>& materialIdsOut) override;
    /// A face some generator lists, or a streaming face: the faces getUpdatedFaces would cut.
    bool coversFace(zvaiPackedKey faceKey) const override;
    void setupMultithreadedFaceTask(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                    zvaiNavMeshCutFaceTask& task) const override;

    zvaiReferenceFrameAndExtrusion m_referenceFrameAndExtrusion;
    /// One reference held.
    zvaiStreamingCollection* m_navMeshCollection;
    /// Indexed by section (the collection's runtime id); slots are never removed.
    zvArray<zvaiOverlapManagerSection> m_sections;
    /// Selects the slice of the stale-cut sweep.
    zvInt32 m_stepCount;
    /// Per component; smaller moves count as none.
    zvReal m_hasMovedTolerance;
    /// At most this many faces to the cutter per step; 0 or less: no limit, and every priority is 1.
    zvInt32 m_maxCutFacesPerStep;
    /// One reference held; handed to the section query. Not stored.
    zvaiSpatialQueryHitFilter* m_silhouetteFilter;
    /// One reference held; null: the default controller. Not stored.
    zvaiSilhouettePriorityController* m_priorityController;

private:
    /// ZV_FAILURE, said, when the heap refused the update room: the generator's overlaps and the section's
    /// priorities are then as they were.
    zvResult updateGeneratorInSection(int sectionIndex, zvaiOverlapManagerSection::GeneratorData& data,
                                      zvaiSilhouetteGenerator* generator, const zvQTransformf& relativeTransform);
    zvResult updateGeneratorOverlaps(int sectionIndex, zvaiOverlapManagerSection::GeneratorData& data,
                                     const zvaiSilhouetteGenerator* generator, const zvQTransformf& relativeTransform,
                                     const zvAabb& aabb, const zvArray<zvUint32>& faceKeys);
    static zvResult refuseOverlaps();
    static zvResult refuseSection();
    /// Adds the generator's data to a loaded section and its overlaps; a refusal is said and asked again
    /// by the next step's update.
    /// False when the data was refused.
    bool takeInGenerator(int sectionIndex, const zvaiNavMeshInstance& instance, zvaiSilhouetteGenerator* generator);
    /// A generator the section lacks, met by an update: taken in when it was left out, else reported.
    void takeInLeftOut(int sectionIndex, const zvaiNavMeshInstance& instance, zvaiSilhouetteGenerator* generator);
    /// The section's loaded instance, or null.
    const zvaiNavMeshInstance* instanceAt(int sectionIndex) const;
    void relativeTransform(const zvaiNavMeshInstance& instance, const zvaiSilhouetteGenerator& generator,
                           zvQTransformf& out) const;
    /// The section slot of a face key, or null (reported) when the key names none.
    const zvaiOverlapManagerSection* sectionOfKey(zvaiPackedKey faceKey, const zvaiNavMeshInstance*& instanceOut) const;
    /// The frame boxes are grown with for the face: the face normal as up on a climbing mesh.
    void frameForFace(const zvaiNavMeshInstance& instance, int face, zvaiReferenceFrameAndExtrusion& frameOut) const;
    /// The priority controller set, else the fallback.
    const zvaiSilhouettePriorityController& controllerInUse(const zvaiSilhouettePriorityController& fallback) const
    {
        if (m_priorityController)
        {
            return *m_priorityController;
        }
        return fallback;
    }
    /// Reports a generator box that leaves the old cutter's domain.
    static void checkSilhouetteSize(const zvAabb& box, const zvAabb& domain, const zvVector4f& up);
};
