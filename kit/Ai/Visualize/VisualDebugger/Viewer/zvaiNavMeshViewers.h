#pragma once

// The nav-mesh viewers. Six draw one feature of every loaded instance afresh
// each step (vertex, edge and face normals and labels); the geometry viewer
// keeps the faces and edges as retained geometry in blocks of up to 1024
// faces, rebuilds a block only when its face flags change, moves it only when
// its transform changes, and draws the user edges each step.

#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

class zvaiNavMeshBaseViewer : public zvaiViewerBase, public zvaiWorld::Listener
{
public:
    explicit zvaiNavMeshBaseViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiNavMeshBaseViewer() override;

    void init() override { addContextWorlds(this); }
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    void worldRemovedCallback(zvaiWorld* world) override { world->removeListener(this); }
    /// The post step: every loaded instance of the world through the debug drawing, as immediate drawing.
    void stepCallback(zvaiWorld* world, zvUlong behaviors) override;

    alignas(16) zvaiNavMeshDebugUtils::DebugInfo m_settings;
};

class zvaiNavMeshGeometryViewer : public zvaiNavMeshBaseViewer
{
public:
    ZVAI_DECLARE_VIEWER(zvaiNavMeshGeometryViewer);

    static constexpr int FACES_PER_BLOCK = 1024;
    static constexpr int IDS_PER_BLOCK = 5;

    struct FaceBlock
    {
        zvInt32 m_firstFace;
        zvInt32 m_numFaces;
        /// The first of the block's five ids.
        zvDisplayId m_id;
        zvUint32 m_faceFlagsCrc;
        /// False while the heap refused the block's drawing: the next step draws it again.
        bool m_drawn;
    };

    struct InstanceDisplay
    {
        const zvaiNavMeshInstance* m_instance;
        zvaiWorld* m_world;
        zvArray<FaceBlock> m_blocks;
        /// 0 while there is no owned-face block, or the heap refused its drawing (the next step draws it again).
        zvDisplayId m_ownedFacesId;
        /// The transform last sent; all zero at first, so that the first comparison differs.
        zvTransformf m_displayTransform;
    };

    /// The names the memory tracker knows them by.
    typedef FaceBlock OriginalFaceBlock;
    typedef InstanceDisplay NavMeshInfo;

    explicit zvaiNavMeshGeometryViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiNavMeshGeometryViewer() override;

    /// Removes the geometry of every instance of the world, then stops listening to it.
    void worldRemovedCallback(zvaiWorld* world) override;

    void stepCallback(zvaiWorld* world, zvUlong behaviors) override;
    void dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext& context) override;
    void navMeshInstanceLoadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                       const zvaiNavMeshQueryMediator* mediator,
                                       const zvaiDirectedGraphInstance* graph) override;
    void navMeshInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                         const zvaiDirectedGraphInstance* graph) override;

    /// The index of the instance's record, or -1.
    int findInstance(const zvaiNavMeshInstance* instance) const;
    void addInstance(const zvaiNavMeshInstance* instance, zvaiWorld* world);
    /// The index removed, or -1 when the instance has no record.
    int removeInstance(const zvaiNavMeshInstance* instance);
    /// False, said, when the heap refused part of the block: nothing of it is drawn then.
    bool addFaceGeometry(const zvaiNavMeshInstance* instance, zvaiWorld* world, int firstFace, int numFaces,
                         zvDisplayId id);
    void removeBlockGeometry(zvDisplayId id);
    void updateBlockTransform(zvDisplayId id, const zvTransformf& transform);
    /// CRC-32 over one flag byte per face (0 for every face of an instance without flags).
    static zvUint32 computeFaceFlagsCrc(const zvaiNavMeshInstance* instance, int firstFace, int numFaces);

    zvArray<InstanceDisplay> m_instances;

private:
    /// The preferred ids when none of the five is in use by this viewer, else fresh unique ones.
    zvDisplayId chooseBlockId(zvDisplayId preferred) const;
    bool isBlockIdInUse(zvDisplayId id) const;
    zvDisplayId ownedBlockId(const zvaiNavMeshInstance* instance) const;
    void rebuildOwnedBlock(InstanceDisplay& record);
    zvTransformf computeDisplayTransform(const zvaiNavMeshInstance* instance) const;
};

#define ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER(CLASS)                                                                     \
    class CLASS : public zvaiNavMeshBaseViewer                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        ZVAI_DECLARE_VIEWER(CLASS);                                                                                    \
        explicit CLASS(const zvArrayBase<zvProcessContext*>& contexts);                                                \
    }

ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshVertexNormalsViewer);
ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshEdgeNormalsViewer);
ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshFaceNormalsViewer);
ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshVertexLabelsViewer);
ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshEdgeLabelsViewer);
ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshFaceLabelsViewer);

#undef ZVAI_DECLARE_NAV_MESH_DETAIL_VIEWER
