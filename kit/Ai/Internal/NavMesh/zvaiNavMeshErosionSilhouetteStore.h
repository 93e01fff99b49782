#pragma once

// Erosion cuts a mesh with silhouettes that it derives from the mesh boundary
// up front. The store keeps them per face: the points of every loop in one
// array, a multimap from face index to the loops that cut it, loops not yet
// given to a face, and one bit per face that has any. The selector answers
// the cutter's questions from the store.

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosion.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>

struct zvaiNavMeshErosion::Util
{
    /// A run of the store's points.
    struct LoopRange
    {
        zvInt32 m_start;
        zvInt32 m_count;
        bool operator==(const LoopRange& other) const { return m_start == other.m_start && m_count == other.m_count; }
    };

    class SilhouetteStore
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshErosion::Util::SilhouetteStore)

        /// Face index to loop: 12-byte entries, equal keys in several slots.
        typedef zvMultiMap<zvUint32, LoopRange, zvMultiMapOperations<zvUint32>> FaceLoopMap;

        explicit SilhouetteStore(int numFaces);
        SilhouetteStore(const SilhouetteStore&) = delete;
        SilhouetteStore& operator=(const SilhouetteStore&) = delete;

        /// Stores the loop and lets it cut the face. A face outside the store is reported and nothing stored.
        void addSilhouetteForFace(int face, const zvArray<zvVector4f>& loopPoints);
        /// Stores a loop for faces to share; returns its index.
        int addLoop(const zvArray<zvVector4f>& loopPoints);
        /// Stores the loops in order; returns the index of the first.
        int addLoops(const zvArray<zvArray<zvVector4f>>& loopList);
        /// Lets a stored loop cut the face, once however often it is assigned. A face or loop index outside the
        /// store is reported and nothing changes.
        void assignLoopToFace(int face, int loopIndex);

        int getNumSilhouettesForFace(int face) const;
        /// Appends one array per loop cutting the face, in the multimap's probing order.
        void gatherSilhouettesForFace(int face, zvArray<zvArray<zvVector4f>>& out) const;
        /// Appends every face with a loop, in increasing order.
        void getFacesWithSilhouettes(zvArray<zvInt32>& out) const;
        void getFacesWithSilhouettes(zvArray<zvaiPackedKey>& out) const;

        const FaceLoopMap& getFaceLoops() const { return m_faceLoops; }
        /// Every loop's points, for welding them to each other and to the mesh before the cut.
        zvArray<zvVector4f>& getPoints() { return m_points; }

    private:
        /// Reports a face outside the bit field; such calls are skipped.
        bool checkFace(int face) const;
        void insertFaceLoop(int face, const LoopRange& range);
        LoopRange appendPoints(const zvArray<zvVector4f>& loopPoints);
        template <typename T> void appendSetBits(zvArray<T>& out) const;

        zvArray<zvVector4f> m_points;
        FaceLoopMap m_faceLoops;
        zvArray<LoopRange> m_loops;
        zvBitField m_facesWithLoops;
    };

    class ErosionSelector : public zvaiNavMeshSilhouetteSelector
    {
    public:
        /// Borrows the store; every silhouette is reported with the material (-1 for erosion: cut).
        ErosionSelector(const SilhouetteStore* store, int material) : m_store(store), m_material(material) {}

        void getUpdatedFaces(zvaiNavMeshCutter* cutter, zvArray<zvaiPackedKey>& cutFaceKeysOut,
                             zvArray<zvaiPackedKey>& uncutFaceKeysOut, const zvBitField* sectionsToStep) override;
        /// The loops of the key's face, its section ignored; the invalid key is reported and answers none.
        void gatherSilhouettesForFace(const zvaiNavMeshCutter* cutter, zvaiPackedKey faceKey,
                                      const zvaiSilhouetteGenerationParameters& params,
                                      zvArray<zvArray<zvVector4f>>& silhouettesOut,
                                      zvArray<zvInt32>& materialIdsOut) override;

        const SilhouetteStore* m_store;
        zvInt32 m_material;
    };
};
