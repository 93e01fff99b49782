// Nav-mesh files as the front door loads them: any bytes go through
// loadFromBuffer; a loaded mesh goes through validateMesh and, when it passes,
// becomes a section of a collection beside a neighbour named by its first
// streaming set, with cluster graphs whose streaming sets are the file's, so
// that loadGraph walks the file's connections. Seeds are a small mesh with
// streaming sets saved in every format.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingManager.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Support/zvTestRegistries.h>

namespace
{
    /// The nav mesh's records alone, in registries of their own for one input;
    /// the process's own come back afterwards.
    struct Registries
    {
        Registries()
        {
            // Fills the library's type-info virtual tables, which saving looks objects up by (once).
            zvModuleRegistration::registerModule();
            m_scope.add(&zvaiNavMeshTypeInfo, &zvaiNavMeshClass);
            for (const zvClass* k :
                 {&zvClassClass, &zvClassMemberClass, &zvClassEnumClass, &zvClassEnumItemClass, &zvBaseObjectClass,
                  &zvReferencedObjectClass, &zvAabbClass, &zvaiNavMeshFaceClass, &zvaiNavMeshEdgeClass,
                  &zvaiStreamingSetClass, &zvaiStreamingSetNavMeshConnectionClass,
                  &zvaiStreamingSetGraphConnectionClass, &zvaiStreamingSetVolumeConnectionClass})
                zvBuiltinTypeRegistry::getInstance().getClassNameRegistry()->registerClass(k);
        }
        zvTest::ScopedTestRegistries m_scope;
    };

    /// A graph of one node per face (at most 64) holding the given streaming sets.
    zvaiDirectedGraphExplicitCost* makeGraph(int numFaces, const zvArray<zvaiStreamingSet>& sets)
    {
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        const int numNodes = numFaces < 1 ? 1 : (numFaces > 64 ? 64 : numFaces);
        for (int n = 0; n < numNodes; ++n)
        {
            graph->m_positions.pushBack(zvVector4f(float(n), 0.0f, 0.0f));
            zvaiDirectedGraphExplicitCost::Node node = {0, 0};
            graph->m_nodes.pushBack(node);
        }
        graph->m_streamingSets.setSize(sets.getSize());
        for (int s = 0; s < sets.getSize(); ++s)
        {
            graph->m_streamingSets[s] = sets[s];
        }
        return graph;
    }

    /// The file's mesh as section one of two, both with cluster graphs.
    void loadAsSection(zvaiNavMesh* mesh)
    {
        const zvUint32 uid = mesh->m_streamingSets.isEmpty() ? 0 : mesh->m_streamingSets[0].m_thisUid;
        zvUint32 otherUid = mesh->m_streamingSets.isEmpty() ? 1 : mesh->m_streamingSets[0].m_oppositeUid;
        if (otherUid == uid)
        {
            otherUid = uid + 1;
        }
        // The neighbour mirrors the first set, so that matched connections are looked up both ways.
        zvaiNavMesh* other = new zvaiNavMesh();
        zvaiTest::buildGrid(*other, 2, 1);
        other->m_streamingSets.setSize(1);
        other->m_streamingSets[0].m_thisUid = otherUid;
        other->m_streamingSets[0].m_oppositeUid = uid;
        if (!mesh->m_streamingSets.isEmpty())
        {
            const zvaiStreamingSet& first = mesh->m_streamingSets[0];
            for (int i = 0; i < first.m_graphConnections.getSize() && i < 64; ++i)
            {
                zvaiStreamingSet::GraphConnection c = first.m_graphConnections[i];
                const zvInt32 node = c.m_nodeIndex;
                c.m_nodeIndex = c.m_oppositeNodeIndex;
                c.m_oppositeNodeIndex = node;
                other->m_streamingSets[0].m_graphConnections.pushBack(c);
            }
        }

        zvaiNavMeshInstance* instances[2] = {new zvaiNavMeshInstance(), new zvaiNavMeshInstance()};
        instances[0]->init(mesh, uid);
        instances[1]->init(other, otherUid);
        zvaiDirectedGraphExplicitCost* graphs[2] = {makeGraph(mesh->getNumFaces(), mesh->m_streamingSets),
                                                    makeGraph(other->getNumFaces(), other->m_streamingSets)};
        zvaiDirectedGraphInstance* graphInstances[2] = {new zvaiDirectedGraphInstance(),
                                                        new zvaiDirectedGraphInstance()};
        graphInstances[0]->init(graphs[0], uid, 1);
        graphInstances[1]->init(graphs[1], otherUid, 1);

        zvaiStreamingCollection collection;
        for (int i = 0; i < 2; ++i)
        {
            collection.addInstance(instances[i], ZV_NULL);
            collection.addGraph(graphInstances[i]);
        }
        zvaiStreamingCollection::validateCollection(collection, false, false);
        zvaiStreamingManager::unloadGraph(graphInstances[0], &collection);
        collection.clear();
        for (int i = 0; i < 2; ++i)
        {
            graphInstances[i]->removeReference();
            graphs[i]->removeReference();
            instances[i]->removeReference();
        }
        other->removeReference();
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        if (size > (1u << 20))
            return;
        Registries registries;
        zvSerializeUtil::ErrorDetails errors;
        zvResource* resource = zvSerializeUtil::loadFromBuffer(data, int(size), &errors);
        if (resource == ZV_NULL)
            return;
        zvaiNavMesh* mesh = static_cast<zvaiNavMesh*>(
            resource->getContentsPointer("zvaiNavMesh", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
        // Sections index their faces by 22-bit keys: larger meshes are not sections.
        if (mesh != ZV_NULL && mesh->getNumFaces() < (1 << 16) && mesh->getNumEdges() < (1 << 18) &&
            zvaiNavMeshUtils::validateMesh(*mesh, false))
        {
            loadAsSection(mesh);
        }
        resource->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        Registries registries;
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 2, 2, 0.5f);
        mesh->m_faceDataStriding = 1;
        mesh->m_faceData.setSize(mesh->getNumFaces());
        for (int f = 0; f < mesh->getNumFaces(); ++f)
            mesh->m_faceData[f] = 5 + f;
        mesh->m_streamingSets.setSize(1);
        zvaiStreamingSet& set = mesh->m_streamingSets[0];
        set.m_thisUid = 3;
        set.m_oppositeUid = 4;
        zvaiStreamingSet::NavMeshConnection mc = {0, 3, 1, 1};
        set.m_meshConnections.pushBack(mc);
        zvaiStreamingSet::GraphConnection gc;
        gc.m_nodeIndex = 1;
        gc.m_oppositeNodeIndex = 0;
        gc.m_edgeData = 9;
        gc.m_edgeCost.setReal(2.0f);
        gc.m_padding = 0;
        set.m_graphConnections.pushBack(gc);
        auto keep = [&out](const zvArrayStreamWriter::ByteArray& b)
        { out.emplace_back(b.begin(), b.begin() + b.getSize()); };
        for (int format = 0; format < 3; ++format)
        {
            zvArrayStreamWriter::ByteArray b;
            zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
            if (format == 2)
            {
                zvSerializeUtil::savePackfile(mesh, zvaiNavMeshClass, stream, zvPackfileWriter::Options());
            }
            else
            {
                zvSerializeUtil::saveTagfile(mesh, zvaiNavMeshClass, stream,
                                             zvSerializeUtil::SaveOptions(format == 1 ? zvSerializeUtil::SAVE_XML : 0));
            }
            stream->removeReference();
            keep(b);
        }
        mesh->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(navMeshFile, run, seeds);
