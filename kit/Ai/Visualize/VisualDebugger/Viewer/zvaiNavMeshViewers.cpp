/*
 * Draws the nav meshes loaded in a world for the visual debugger, in two ways. The base viewer
 * sends the features chosen in its settings through the debug drawing afresh at a step, and the
 * detail viewers differ from it by one setting. The geometry viewer keeps display objects alive
 * between steps: one record per mesh instance, cut into blocks of faces with five consecutive ids
 * for a filled shape and four sets of lines. Load, unload and cut callbacks update the records at
 * once; the step callback then drops stale records, adds new ones, retries refused drawings and
 * sends changed transforms.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavMeshViewers.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Reflection/Util/zvCrc32StreamWriter.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

#include <cstring>

namespace
{
    // Compares addresses without following the instance pointer, so a record can be tested even
    // after its instance has gone. A null collection holds nothing, which makes the step drop the
    // records of a world that has lost its collection.
    bool collectionHolds(const zvaiStreamingCollection* collection, const zvaiNavMeshInstance* instance)
    {
        for (int s = 0; collection != ZV_NULL && s < collection->getNumInstanceInfos(); ++s)
        {
            if (collection->getInstanceAt(s) == instance)
            {
                return true;
            }
        }
        return false;
    }

    // Exact comparison without a tolerance: the smallest movement counts as a change and is sent.
    // The fourth component of the columns is left out, since it carries no part of the transform.
    bool sameTransform(const zvTransformf& a, const zvTransformf& b)
    {
        const zvRotationf& ra = a.getRotation();
        const zvRotationf& rb = b.getRotation();
        return ra.getColumn<0>().allExactlyEqual<3>(rb.getColumn<0>()) &&
               ra.getColumn<1>().allExactlyEqual<3>(rb.getColumn<1>()) &&
               ra.getColumn<2>().allExactlyEqual<3>(rb.getColumn<2>()) &&
               a.getTranslation().allExactlyEqual<3>(b.getTranslation());
    }

    // Hands one shape to the display under one id and gives up the caller's reference to it, so
    // the caller must not touch the shape afterwards. The colour is set by id and therefore has to
    // follow the add.
    void addAndColor(zvDebugDisplayHandler* handler, zvDisplayGeometry* geometry, const zvTransformf& transform,
                     zvDisplayId id, int tag, zvUint32 color)
    {
        zvInplaceArray<zvDisplayGeometry*, 1> list;
        list.pushBack(geometry);
        handler->addGeometry(list, transform, id, tag, 0, zvGeometry::GEOMETRY_STATIC);
        handler->setGeometryColor(color, id, tag);
        geometry->removeReference();
    }
} // namespace

// Base

zvaiNavMeshBaseViewer::zvaiNavMeshBaseViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts)
{
    // Faces and edges start switched off so that a derived viewer shows the feature it turns on in
    // its own constructor and not the whole mesh with it.
    m_settings.m_showFaces = false;
    m_settings.m_showEdges = false;
    m_settings.m_showUserEdges = false;
}

zvaiNavMeshBaseViewer::~zvaiNavMeshBaseViewer()
{
    // The worlds hold this object as a listener; leaving them here keeps a later step from calling
    // into a destroyed viewer.
    removeFromContextWorlds(this);
}

void zvaiNavMeshBaseViewer::stepCallback(zvaiWorld* world, zvUlong behaviors)
{
    (void)behaviors;
    if (m_context == ZV_NULL || m_displayHandler == ZV_NULL || world->m_streamingCollection == ZV_NULL)
    {
        return;
    }
    // The offset is read again at this point because it belongs to the context and may have
    // changed since the previous step.
    m_settings.m_displayOffset = m_context->getDisplayOffset();
    zvaiNavMeshDebugUtils::showStreamingCollection(m_displayHandler, getProcessTag(), m_settings,
                                                   *world->m_streamingCollection);
}

// Detail viewers

#define ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER(CLASS, NAME, SETTING)                                                       \
    ZVAI_DEFINE_VIEWER(CLASS, NAME)                                                                                    \
    CLASS::CLASS(const zvArrayBase<zvProcessContext*>& contexts) : zvaiNavMeshBaseViewer(contexts)                     \
    {                                                                                                                  \
        m_settings.SETTING = true;                                                                                     \
    }

// The macro writes the viewer's definition and a constructor that runs after the base one, so the
// setting named here is added to what the base left on. The name must be one of the flags in the
// debug settings.
ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshVertexNormalsViewer, "AI - Nav Mesh Vertex Normals", m_showVertexNormals)
ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshEdgeNormalsViewer, "AI - Nav Mesh Edge Normals", m_showEdgeNormals)
ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshFaceNormalsViewer, "AI - Nav Mesh Face Normals", m_showNormals)
ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshVertexLabelsViewer, "AI - Nav Mesh Vertex Labels", m_labelVertices)
ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshEdgeLabelsViewer, "AI - Nav Mesh Edge Labels", m_labelEdges)
ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER(zvaiNavMeshFaceLabelsViewer, "AI - Nav Mesh Face Labels", m_labelFaces)

#undef ZVAI_DEFINE_NAV_MESH_DETAIL_VIEWER

int registerNavMeshDetailViewers()
{
    // A detail viewer added to the list above also needs its call here, as the definition macro
    // and the registration are separate steps.
    zvaiNavMeshVertexNormalsViewer::registerViewer();
    zvaiNavMeshEdgeNormalsViewer::registerViewer();
    zvaiNavMeshFaceNormalsViewer::registerViewer();
    zvaiNavMeshVertexLabelsViewer::registerViewer();
    zvaiNavMeshEdgeLabelsViewer::registerViewer();
    return zvaiNavMeshFaceLabelsViewer::registerViewer();
}

// Geometry viewer

ZVAI_DEFINE_VIEWER(zvaiNavMeshGeometryViewer, "AI - Nav Mesh Geometry")

zvaiNavMeshGeometryViewer::zvaiNavMeshGeometryViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiNavMeshBaseViewer(contexts)
{
    // Faces and shared edges come from the retained blocks, so the immediate drawing inherited
    // from the base is left with the user edges; switching edges on here would draw them twice.
    m_settings.m_showEdges = false;
    m_settings.m_showUserEdges = true;
}

// The geometry is taken out while the records still name its ids; the base destructor, which runs
// afterwards, unregisters the listener.
zvaiNavMeshGeometryViewer::~zvaiNavMeshGeometryViewer()
{
    while (!m_instances.isEmpty())
    {
        // Removing the first record until none is left works because removeInstance shortens the
        // array by one for a pointer that has a record, as this one does.
        removeInstance(m_instances[0].m_instance);
    }
    m_instances.clearAndDeallocate();
}

// Runs in two passes, first by the sections the collection names and then by the world stored in
// the records. The listener is removed last, once nothing more refers to the world.
void zvaiNavMeshGeometryViewer::worldRemovedCallback(zvaiWorld* world)
{
    const zvaiStreamingCollection* collection = world->m_streamingCollection;
    for (int s = 0; collection != ZV_NULL && s < collection->getNumInstanceInfos(); ++s)
    {
        if (const zvaiNavMeshInstance* instance = collection->getInstanceAt(s))
        {
            // A section without a record passes harmlessly: removeInstance returns -1 for it and
            // changes nothing.
            removeInstance(instance);
        }
    }
    // Records the collection no longer names (unloaded without a post step since) go too.
    for (int i = 0; i < m_instances.getSize();)
    {
        if (m_instances[i].m_world == world)
        {
            removeInstance(m_instances[i].m_instance);
            // The index stays where it is, because another record now occupies this place and has
            // to be tested too.
            continue;
        }
        ++i;
    }
    world->removeListener(this);
}

void zvaiNavMeshGeometryViewer::navMeshInstanceLoadedCallback(zvaiWorld* world, const zvaiNavMeshInstance* instance,
                                                              const zvaiNavMeshQueryMediator*,
                                                              const zvaiDirectedGraphInstance*)
{
    // The step callback adds instances as well, so whichever sees the instance first makes its
    // record and the other finds it here. A second record would draw the same faces twice, and
    // removeInstance would take out just one of them.
    if (m_context != ZV_NULL && instance != ZV_NULL && findInstance(instance) < 0)
    {
        addInstance(instance, world);
    }
}

void zvaiNavMeshGeometryViewer::navMeshInstanceUnloadedCallback(zvaiWorld*, const zvaiNavMeshInstance* instance,
                                                                const zvaiDirectedGraphInstance*)
{
    removeInstance(instance);
}

int zvaiNavMeshGeometryViewer::findInstance(const zvaiNavMeshInstance* instance) const
{
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        if (m_instances[i].m_instance == instance)
        {
            return i;
        }
    }
    return -1;
}

// Checks the whole five-id range and not just its first id. With blocks at 100 and 104 the ranges
// 100 to 104 and 104 to 108 share id 104 and clash; 100 and 105 do not. An id of 0 means no block
// and is passed over.
bool zvaiNavMeshGeometryViewer::isBlockIdInUse(zvDisplayId id) const
{
    // Two blocks overlap when their five-id ranges meet.
    const auto meets = [id](zvDisplayId other) { return other != 0 && id < other + IDS_PER_BLOCK && other < id + IDS_PER_BLOCK; };
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        const InstanceDisplay& r = m_instances[i];
        if (meets(r.m_ownedFacesId))
        {
            return true;
        }
        for (int b = 0; b < r.m_blocks.getSize(); ++b)
        {
            if (meets(r.m_blocks[b].m_id))
            {
                return true;
            }
        }
    }
    return false;
}

// Zero stands for no preference and leads straight to fresh ids. The answer reflects the records
// as they are now, so the chosen id must be stored in a record before the next one is chosen, or
// two blocks could receive the same range.
zvDisplayId zvaiNavMeshGeometryViewer::chooseBlockId(zvDisplayId preferred) const
{
    return (preferred != 0 && !isBlockIdInUse(preferred)) ? preferred : newUniqueDisplayIds();
}

zvDisplayId zvaiNavMeshGeometryViewer::ownedBlockId(const zvaiNavMeshInstance* instance) const
{
    // The address of the owned faces can differ after a cut, so the id is worked out again at a
    // rebuild and not kept from the previous one.
    return chooseBlockId(zvDisplayId(zvUlong(instance->m_ownedFaces.begin())));
}

// Vertices are sent in the instance's local space; this product applies the instance's transform
// first and the display offset second. Moving a section or changing the offset thus needs a new
// transform and no new geometry.
zvTransformf zvaiNavMeshGeometryViewer::computeDisplayTransform(const zvaiNavMeshInstance* instance) const
{
    zvTransformf t;
    t.setMul(getDisplayOffsetTransform(), instance->getTransform());
    return t;
}

// Makes the record first and then draws into it block by block. Callers check findInstance
// beforehand, since no duplicate is looked for here. When the slot is refused, no record exists
// and the next step tries again.
void zvaiNavMeshGeometryViewer::addInstance(const zvaiNavMeshInstance* instance, zvaiWorld* world)
{
    InstanceDisplay* slot = m_instances.expandBy(1);
    if (slot == ZV_NULL)
    {
        ZV_WARN(0x5C1E7A18, "Out of memory holding a nav-mesh section in the geometry viewer: it is not drawn.");
        return;
    }
    // The block array is constructed in place so that it starts out empty whatever bytes the new
    // slot held.
    InstanceDisplay& record = *slot;
    ::new (static_cast<void*>(&record.m_blocks)) zvArray<FaceBlock>();
    record.m_instance = instance;
    record.m_world = world;
    // Has to be set before the loop below: chooseBlockId walks the records, this one included, and
    // would otherwise compare against an undefined id.
    record.m_ownedFacesId = 0;
    // An all-zero matrix is no rotation, so it differs from a real transform and the next
    // transform pass of the step sends one for this record.
    std::memset(static_cast<void*>(&record.m_displayTransform), 0, sizeof(record.m_displayTransform));
    const int recordIndex = m_instances.getSize() - 1;

    const int numOriginal = instance->getNumOriginalFaces();
    // With 2500 original faces the blocks start at 0, 1024 and 2048 and hold 1024, 1024 and 452
    // faces. An instance without original faces gets no block here, though it may still get an
    // owned one.
    for (int first = 0; first < numOriginal; first += FACES_PER_BLOCK)
    {
        FaceBlock block;
        block.m_firstFace = first;
        block.m_numFaces = zvMin2(FACES_PER_BLOCK, numOriginal - first);
        // Face-map entries of consecutive blocks lie 4096 bytes apart; an instance without a face map gets
        // ids of its own.
        const zvDisplayId preferred =
            first < instance->m_faceMap.getSize() ? zvDisplayId(zvUlong(&instance->m_faceMap[first])) : 0;
        block.m_id = chooseBlockId(preferred);
        block.m_faceFlagsCrc = computeFaceFlagsCrc(instance, first, block.m_numFaces);
        block.m_drawn = false;
        zvArray<FaceBlock>& blocks = m_instances[recordIndex].m_blocks;
        const int numBlocks = blocks.getSize();
        blocks.pushBack(block);
        // pushBack reports no failure itself, so an unchanged size is the sign that the heap
        // refused to grow the array.
        if (blocks.getSize() == numBlocks)
        {
            // A block the record does not list could never be redrawn or removed: the instance is dropped, to be
            // met again, and drawn whole, by the next step.
            ZV_WARN(0x5C1E7A19, "Out of memory listing a block of nav-mesh faces: it is not drawn.");
            // This also takes out the blocks already drawn and ends the record's life, hence the
            // immediate return without touching it again.
            removeInstance(instance);
            return;
        }
        FaceBlock& listed = blocks.back();
        // Drawn after being listed, so the block's ids are on record before the display knows
        // them. A false result leaves the block listed and undrawn, which the redraw pass of the
        // step picks up.
        listed.m_drawn = addFaceGeometry(instance, world, listed.m_firstFace, listed.m_numFaces, listed.m_id);
    }
    rebuildOwnedBlock(m_instances[recordIndex]);
}

// Uses the stored ids and the pointer's value without reading the instance, so it also works for
// an instance that is already unloaded. References to records held by a caller are invalid
// afterwards.
int zvaiNavMeshGeometryViewer::removeInstance(const zvaiNavMeshInstance* instance)
{
    const int index = findInstance(instance);
    if (index < 0)
    {
        return -1;
    }
    InstanceDisplay& record = m_instances[index];
    for (int b = 0; b < record.m_blocks.getSize(); ++b)
    {
        removeBlockGeometry(record.m_blocks[b].m_id);
    }
    if (record.m_ownedFacesId != 0)
    {
        removeBlockGeometry(record.m_ownedFacesId);
    }
    // The block list gives back its memory before the slot that holds it is taken out of the
    // array.
    record.m_blocks.clearAndDeallocate();
    m_instances.removeAt(index);
    return index;
}

// Builds the shapes completely in memory and sends them only when nothing was refused, so the
// display gets five shapes or none. A successful call occupies id for the filled faces and id + 1
// to id + 4 for shared, boundary, external and retriangulated edges. The ids must be free
// beforehand.
bool zvaiNavMeshGeometryViewer::addFaceGeometry(const zvaiNavMeshInstance* instance, zvaiWorld* world, int firstFace,
                                                int numFaces, zvDisplayId id)
{
    (void)world;
    if (m_displayHandler == ZV_NULL)
    {
        // Without a handler there is nothing to draw, and reporting success keeps the step from
        // retrying the block over and over.
        return true;
    }
    ZV_TIMER_BEGIN("TtaddFaceGeometry");
    // A block the heap refuses any part of is drawn not at all, said: a part short of faces or edges would show
    // another mesh than the world's, and a refused shape would be written through.
    zvAllocationWatch watch;
    zvGeometry* geometry = new zvGeometry();
    zvDisplayWireframe* wires[4] = {new zvDisplayWireframe(), new zvDisplayWireframe(), new zvDisplayWireframe(),
                                    new zvDisplayWireframe()};
    bool whole = geometry && wires[0] && wires[1] && wires[2] && wires[3];
    // Maps a vertex index of the mesh to its index in this block's geometry, so that faces sharing
    // a corner share one vertex and the block carries just the vertices its triangles use.
    zvPointerMap<int, int> vertexMap;
    const auto lookup = [&](int v) {
        int g = vertexMap.getWithDefault(v, -1);
        if (g < 0)
        {
            g = geometry->m_vertices.getSize();
            vertexMap.insert(v, g);
            geometry->m_vertices.pushBack(instance->getVertexPositionLocal(v));
        }
        return g;
    };

    const int numEdgesTotal = instance->getNumEdges();
    for (int f = firstFace; whole && f < firstFace + numFaces; ++f)
    {
        // What is drawn depends on the face flags, which is why a block's checksum is taken over
        // them and a change leads to a rebuild.
        if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            continue;
        }
        const zvaiNavMesh::Face& face = instance->getFace(f);
        // A face without edges has no start edge, and reading one for the apex below would take an
        // edge of another face.
        if (face.m_numEdges < 1)
        {
            continue;
        }
        geometry->m_triangles.reserve(geometry->m_triangles.getSize() + zvMax2(0, face.m_numEdges - 2));
        const int apex = lookup(instance->getEdge(face.m_startEdgeIndex).m_a);
        for (int e = 0; whole && e < face.m_numEdges; ++e)
        {
            const zvaiNavMesh::Edge& edge = instance->getEdge(face.m_startEdgeIndex + e);
            // Fans the polygon out from its first vertex. The first and last edge touch that
            // vertex and would give flat triangles, so a face with 5 edges yields triangles for e
            // = 1, 2 and 3, and one with 2 edges yields none.
            if (e >= 1 && e <= face.m_numEdges - 2)
            {
                zvGeometry::Triangle* t = geometry->m_triangles.expandBy(1);
                if (t == ZV_NULL)
                {
                    whole = false;
                    break;
                }
                t->set(apex, lookup(edge.m_a), lookup(edge.m_b), 0);
            }
            // A shared edge is drawn once, by the lower face, unless its twin disagrees on the vertices.
            if (edge.hasOpposite() && !edge.isExternal() && edge.getOppositeFaceIndex() <= f &&
                edge.getOppositeEdgeIndex() < numEdgesTotal)
            {
                const zvaiNavMesh::Edge& twin = instance->getEdge(edge.getOppositeEdgeIndex());
                // The twin normally runs the opposite way, but the same direction is accepted too.
                // When the end points differ, both edges are drawn, which makes the mismatch
                // visible.
                if ((twin.m_a == edge.m_a && twin.m_b == edge.m_b) || (twin.m_a == edge.m_b && twin.m_b == edge.m_a))
                {
                    continue;
                }
            }
            // The order of the tests decides the colour: an edge without an opposite is a boundary
            // even if it carries the retriangulated flag, and an external edge stays external
            // likewise.
            zvDisplayWireframe* target = !edge.hasOpposite() ? wires[1]
                                         : edge.isExternal() ? wires[2]
                                         : (edge.m_flags & zvaiNavMesh::EDGE_RETRIANGULATED) != 0 ? wires[3]
                                                                                                  : wires[0];
            target->m_lines.pushBack(instance->getVertexPositionLocal(edge.m_a));
            target->m_lines.pushBack(instance->getVertexPositionLocal(edge.m_b));
        }
    }
    // The arrays above grow without reporting a refusal, so the watch is asked once here, before
    // the shape is built on them. If the convex itself is refused, the same clean-up path is
    // taken.
    zvDisplayConvex* convex = whole && !watch.failed() ? new zvDisplayConvex(geometry) : ZV_NULL;
    if (convex == ZV_NULL)
    {
        if (geometry)
        {
            // No convex exists on this path to hold the geometry, so it is released here along
            // with whichever wireframes were allocated.
            geometry->removeReference();
        }
        for (zvDisplayWireframe* wire : wires)
        {
            if (wire)
            {
                wire->removeReference();
            }
        }
        ZV_WARN(0x5C1E7A17, "Out of memory drawing a block of nav-mesh faces: it is not drawn.");
        ZV_TIMER_END();
        return false;
    }

    const zvTransformf transform = computeDisplayTransform(instance);
    const int tag = getProcessTag();
    const zvUint32 f = m_settings.m_faceColor;
    const zvUint32 s = m_settings.m_sharedEdgeColor;
    // The last colour is the channel-wise average of face and shared-edge colour: the common bits
    // plus half the differing ones, with the mask stopping a bit from sliding into the next
    // channel. For channels 0x40 and 0x80 that is 0x00 + 0x60 = 0x60. Alpha is forced to opaque.
    const zvUint32 colors[4] = {s, m_settings.m_boundaryEdgeColor, m_settings.m_externalEdgeColor,
                                ((((f ^ s) >> 1) & 0x007F7F7Fu) + (f & s)) | 0xFF000000u};
    // Halves the alpha and keeps the other channels, so the edges stay visible through the faces:
    // 0xFF becomes 0x7F.
    addAndColor(m_displayHandler, convex, transform, id, tag, ((f >> 1) & 0x7F000000u) | (f & 0x00FFFFFFu));
    for (int i = 0; i < 4; ++i)
    {
        addAndColor(m_displayHandler, wires[i], transform, id + zvDisplayId(i + 1), tag, colors[i]);
    }
    ZV_TIMER_END();
    return true;
}

void zvaiNavMeshGeometryViewer::removeBlockGeometry(zvDisplayId id)
{
    for (int i = 0; m_displayHandler != ZV_NULL && i < IDS_PER_BLOCK; ++i)
    {
        m_displayHandler->removeGeometry(id + zvDisplayId(i), getProcessTag(), 0);
    }
}

void zvaiNavMeshGeometryViewer::updateBlockTransform(zvDisplayId id, const zvTransformf& transform)
{
    for (int i = 0; m_displayHandler != ZV_NULL && i < IDS_PER_BLOCK; ++i)
    {
        m_displayHandler->updateGeometry(transform, id + zvDisplayId(i), getProcessTag());
    }
}

// Stands for the flags of a range of faces in one number, so a block can be checked for changes
// without keeping a copy of them. The buffer has room for a full block of 1024 faces in place.
zvUint32 zvaiNavMeshGeometryViewer::computeFaceFlagsCrc(const zvaiNavMeshInstance* instance, int firstFace,
                                                        int numFaces)
{
    zvInplaceArray<zvUint8, FACES_PER_BLOCK> bytes;
    bytes.setSize(zvMax2(0, numFaces));
    for (int i = 0; i < bytes.getSize(); ++i)
    {
        bytes[i] = zvUint8(instance->getFaceFlags(firstFace + i));
    }
    return zvCrc32::compute(bytes.begin(), bytes.getSize());
}

// Expects the previous owned block to be gone and its id set to 0, because the id is overwritten
// here and old geometry could no longer be removed. Owned faces follow the original ones: with
// 2500 original and 30 owned faces the block covers 2500 to 2529. They form a single block,
// whatever their number.
void zvaiNavMeshGeometryViewer::rebuildOwnedBlock(InstanceDisplay& record)
{
    const zvaiNavMeshInstance* instance = record.m_instance;
    if (instance->getNumOwnedFaces() > 0)
    {
        const zvDisplayId id = ownedBlockId(instance);
        const bool drawn = addFaceGeometry(instance, record.m_world, instance->getNumOriginalFaces(),
                                           instance->getNumOwnedFaces(), id);
        // The id doubles as the drawn mark: 0 after a refusal makes the step try again.
        record.m_ownedFacesId = drawn ? id : 0;
    }
}

// Redraws the sections named by the cut and uncut keys. Original blocks are rebuilt where their
// flags changed, while owned faces are rebuilt outright because no checksum is kept for them.
void zvaiNavMeshGeometryViewer::dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext& context)
{
    zvaiWorld* world = context.m_world;
    if (m_context == ZV_NULL || world == ZV_NULL || world->m_streamingCollection == ZV_NULL)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtzvaiNavMeshGeometryViewer");
    const zvaiStreamingCollection& collection = *world->m_streamingCollection;
    const int numSections = collection.getNumInstanceInfos();
    zvBitField touched(numSections, 0);
    // Refused its bits, the viewer cannot tell the sections the step changed: it looks at every one, whose
    // blocks are rebuilt only where their flags changed.
    const bool everySection = touched.getSize() < numSections;
    for (const zvArray<zvaiPackedKey>* keys : {context.m_cutFaceKeys, context.m_uncutFaceKeys})
    {
        for (int k = 0; !everySection && keys != ZV_NULL && k < keys->getSize(); ++k)
        {
            // The section sits in the bits above the low 22, so a key of 0x00C00005 belongs to
            // section 3. The test below keeps an index beyond the collection from reaching the bit
            // field.
            const int section = int((*keys)[k] >> 22);
            if (section < numSections)
            {
                touched.set(section);
            }
        }
    }

    // Every old owned block leaves before any new one arrives: a section's new owned faces may sit where
    // another section's old ones were, and so take that address as their id. The second pass walks the same
    // sections again rather than a list of them, which the heap could refuse to grow.
    for (int s = 0; s < numSections; ++s)
    {
        const zvaiNavMeshInstance* instance = everySection || touched.get(s) ? collection.getInstanceAt(s) : ZV_NULL;
        const int index = instance ? findInstance(instance) : -1;
        if (index < 0)
        {
            continue;
        }
        InstanceDisplay& record = m_instances[index];
        for (int b = 0; b < record.m_blocks.getSize(); ++b)
        {
            FaceBlock& block = record.m_blocks[b];
            const zvUint32 crc = computeFaceFlagsCrc(instance, block.m_firstFace, block.m_numFaces);
            if (crc != block.m_faceFlagsCrc)
            {
                // Stored before the drawing and whether or not it succeeds: from here on a refusal
                // is tracked by m_drawn, not by a differing checksum.
                block.m_faceFlagsCrc = crc;
                if (block.m_drawn)
                {
                    // The block keeps its id across a rebuild, so the old shapes must leave before
                    // the new ones arrive under the same five ids.
                    removeBlockGeometry(block.m_id);
                }
                block.m_drawn =
                    addFaceGeometry(instance, record.m_world, block.m_firstFace, block.m_numFaces, block.m_id);
            }
        }
        if (record.m_ownedFacesId != 0)
        {
            removeBlockGeometry(record.m_ownedFacesId);
            record.m_ownedFacesId = 0;
        }
    }
    for (int s = 0; s < numSections; ++s)
    {
        const zvaiNavMeshInstance* instance = everySection || touched.get(s) ? collection.getInstanceAt(s) : ZV_NULL;
        const int index = instance ? findInstance(instance) : -1;
        if (index >= 0)
        {
            rebuildOwnedBlock(m_instances[index]);
        }
    }
    ZV_TIMER_END();
}

// The order of the passes matters: stale records go first, since the later passes read through the
// instance pointers, and new records come before the transform pass so that it covers them in the
// same step.
void zvaiNavMeshGeometryViewer::stepCallback(zvaiWorld* world, zvUlong behaviors)
{
    if (m_context == ZV_NULL)
    {
        return;
    }
    const zvaiStreamingCollection* collection = world->m_streamingCollection;
    ZV_TIMER_BEGIN_LIST("LtzvaiNavMeshGeometryViewer::postStepCallback", "Stremove");
    for (int i = 0; i < m_instances.getSize();)
    {
        if (m_instances[i].m_world == world && !collectionHolds(collection, m_instances[i].m_instance))
        {
            removeInstance(m_instances[i].m_instance);
            continue;
        }
        ++i;
    }

    ZV_TIMER_SPLIT_LIST("Stadd");
    for (int s = 0; collection != ZV_NULL && s < collection->getNumInstanceInfos(); ++s)
    {
        const zvaiNavMeshInstance* instance = collection->getInstanceAt(s);
        if (instance != ZV_NULL && findInstance(instance) < 0)
        {
            addInstance(instance, world);
        }
    }

    ZV_TIMER_SPLIT_LIST("Stredraw");
    // A block the heap refused is drawn again on the step after, its flags changed or not.
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        InstanceDisplay& record = m_instances[i];
        for (int b = 0; b < record.m_blocks.getSize(); ++b)
        {
            FaceBlock& block = record.m_blocks[b];
            if (!block.m_drawn)
            {
                // The flags may have changed since the refused attempt; the checksum is renewed so
                // that it matches what is drawn now and causes no needless rebuild later.
                block.m_faceFlagsCrc = computeFaceFlagsCrc(record.m_instance, block.m_firstFace, block.m_numFaces);
                block.m_drawn =
                    addFaceGeometry(record.m_instance, record.m_world, block.m_firstFace, block.m_numFaces, block.m_id);
            }
        }
        // Zero also means an instance without owned faces, for which rebuildOwnedBlock does
        // nothing.
        if (record.m_ownedFacesId == 0)
        {
            rebuildOwnedBlock(record);
        }
    }

    ZV_TIMER_SPLIT_LIST("StupdateTransforms");
    for (int i = 0; i < m_instances.getSize(); ++i)
    {
        InstanceDisplay& record = m_instances[i];
        const zvTransformf transform = computeDisplayTransform(record.m_instance);
        if (sameTransform(transform, record.m_displayTransform))
        {
            continue;
        }
        // Remembered per record, so a section at rest costs one comparison a step and sends
        // nothing to the display.
        record.m_displayTransform = transform;
        for (int b = 0; b < record.m_blocks.getSize(); ++b)
        {
            updateBlockTransform(record.m_blocks[b].m_id, transform);
        }
        if (record.m_ownedFacesId != 0)
        {
            updateBlockTransform(record.m_ownedFacesId, transform);
        }
    }

    ZV_TIMER_SPLIT_LIST("Stbase");
    // Adds the immediate drawing, here the user edges, on top of the retained blocks.
    zvaiNavMeshBaseViewer::stepCallback(world, behaviors);
    ZV_TIMER_END_LIST();
}
