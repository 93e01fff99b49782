// Files of the path-finding library's stored objects as the front door loads
// them: any bytes go through loadFromBuffer and loadOnHeapFromBuffer with the
// library's records (and the base records they name) as the only registered
// classes, so a file's objects are finished by the library's own hooks and
// cleaned up when the resource goes. Seeds are a world, a nav mesh, a
// directed graph, a character with its avoidance properties, a path, an
// edge path and nav-volume generation settings in a snapshot, each saved in
// every format.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiCharacterReflection.h>
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavVolumeGenerationSnapshot.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/Pathfinding/World/zvaiWorldReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Support/zvTestRegistries.h>

#include <cstring>
#include <set>

namespace
{
    /// The module's "zvai" records and every record they name, with the type infos of those that have one.
    struct Family
    {
        std::vector<std::pair<const zvTypeInfo*, const zvClass*>> m_loadable;
        std::vector<const zvClass*> m_named;
    };

    void name(const zvClass* k, std::set<const zvClass*>& seen, Family& family)
    {
        if (k == ZV_NULL || !seen.insert(k).second)
            return;
        family.m_named.push_back(k);
        name(k->getParent(), seen, family);
        for (int i = 0; i < k->getNumMembers(); ++i)
            name(k->getMember(i).getClass(), seen, family);
    }

    const Family& family()
    {
        static const Family* s_family = []
        {
            // Fills the type infos' virtual tables, which saving looks objects up by.
            zvModuleRegistration::registerModule();
            Family* f = new Family();
            std::set<const zvClass*> seen;
            const zvClass* const* classes = zvStaticRegistration::getStaticClassList();
            const zvTypeInfo* const* infos = zvStaticRegistration::getStaticTypeInfoList();
            for (int i = 0; classes[i] != ZV_NULL; ++i)
                if (std::strncmp(classes[i]->getName(), "zvai", 4) == 0)
                    name(classes[i], seen, *f);
            for (const zvClass* k : {&zvClassClass, &zvClassMemberClass, &zvClassEnumClass, &zvClassEnumItemClass})
                name(k, seen, *f);
            // Every named record the module has a type info for can be created by a load.
            for (int i = 0; infos[i] != ZV_NULL && classes[i] != ZV_NULL; ++i)
                if (seen.count(classes[i]) != 0)
                    f->m_loadable.push_back({infos[i], classes[i]});
            return f;
        }();
        return *s_family;
    }

    /// The family alone, in registries of their own for one input; the process's own come back afterwards.
    struct Registries
    {
        Registries() : m_family(family())
        {
            for (const auto& row : m_family.m_loadable)
                m_scope.add(row.first, row.second);
            for (const zvClass* k : m_family.m_named)
                zvBuiltinTypeRegistry::getInstance().getClassNameRegistry()->registerClass(k);
        }
        const Family& m_family;
        zvTest::ScopedTestRegistries m_scope;
    };

    /// Every question a generation run asks of a volume, over points around and inside its box.
    void askVolume(const zvaiVolume* volume)
    {
        if (volume == ZV_NULL)
            return;
        zvAabb box;
        volume->getAabb(box);
        const zvVector4f points[] = {zvVector4f(0, 0, 0), zvVector4f(0.5f, 0.5f, 0.5f), zvVector4f(1e30f, -3, 2),
                                     zvVector4f(-1, 2, -3)};
        zvBitField inside(4, 0);
        volume->calcPointsInside(points, 4, inside);
        volume->containsTriangle(points[0], points[1], points[2]);
        const zvAabb probe(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1));
        volume->containsAabb(probe);
        volume->mayOverlapAabb(probe);
        zvGeometry* geometry = new zvGeometry();
        volume->getGeometry(*geometry);
        geometry->removeReference();
    }

    /// Range validation, the queries and the volumes of loaded generation settings.
    void askSettings(const zvaiNavMeshGenerationSettings& settings)
    {
        settings.validateRanges();
        zvArray<zvVector4f> points;
        points.pushBack(zvVector4f(0.5f, 0.5f, 0.5f));
        points.pushBack(zvVector4f(-2, 7, 1));
        const int n = settings.m_overrideSettings.getSize();
        for (const int hint : {-1, 0, n - 1, n, n + 5})
            settings.getSimplificationSettingsForFaces(points, hint);
        settings.findOverrideIndex(points, 0, 1, true);
        settings.isWalkableSlope(zvVector4f(0, 0, 1), points, 3);
        settings.getEdgeMatchingParameters(points, 1, 2);
        settings.getCharacterWidthUsage(points[0], -1);
        settings.m_regionPruningSettings.getBorderPreservationTolerance(settings.m_up);
        for (int i = 0; i < settings.m_carvers.getSize(); ++i)
            if (settings.m_carvers[i] != ZV_NULL)
                askVolume(settings.m_carvers[i]->getVolume());
        for (int i = 0; i < settings.m_painters.getSize(); ++i)
            if (settings.m_painters[i] != ZV_NULL)
                askVolume(settings.m_painters[i]->getVolume());
        for (int i = 0; i < n; ++i)
            askVolume(settings.m_overrideSettings[i].m_volume);
    }

    void askContents(const char* typeName, const void* contents)
    {
        if (contents == ZV_NULL)
            return;
        if (std::strcmp(typeName, "zvaiNavMeshGenerationSettings") == 0)
            askSettings(*static_cast<const zvaiNavMeshGenerationSettings*>(contents));
        else if (std::strcmp(typeName, "zvaiNavMeshGenerationSnapshot") == 0)
            askSettings(static_cast<const zvaiNavMeshGenerationSnapshot*>(contents)->m_settings);
        else if (std::strcmp(typeName, "zvaiNavMeshSimplificationSnapshot") == 0)
            askSettings(static_cast<const zvaiNavMeshSimplificationSnapshot*>(contents)->m_settings);
        else if (std::strcmp(typeName, "zvaiPlaneVolume") == 0 || std::strcmp(typeName, "zvaiInvertedAabbVolume") == 0)
            askVolume(static_cast<const zvaiVolume*>(contents));
    }

    /// Finishes the contents through the registry (the hooks run on every object) and lets them go.
    void release(zvResource* resource)
    {
        zvFuzz::askAndRelease(resource, askContents);
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        if (size > (1u << 20))
            return;
        Registries registries;
        const int n = int(size);
        zvSerializeUtil::ErrorDetails errors;
        release(zvSerializeUtil::loadFromBuffer(data, n, &errors));
        zvSerializeUtil::ErrorDetails heapErrors;
        release(zvSerializeUtil::loadOnHeapFromBuffer(data, n, &heapErrors));
    }

    void save(const void* object, const zvClass& klass, std::vector<zvFuzz::Bytes>& out)
    {
        zvFuzz::saveInEveryFormat(object, klass, out);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        Registries registries;
        zvaiWorld::Cinfo worldInfo;
        worldInfo.m_up = zvVector4f(0, 0, 1);
        zvaiWorld* world = new zvaiWorld(worldInfo);
        save(world, zvaiWorldClass, out);
        world->removeReference();

        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 3, 2);
        save(mesh, zvaiNavMeshClass, out);
        mesh->removeReference();

        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
        for (int n = 0; n < 3; ++n)
        {
            graph->m_positions.pushBack(zvVector4f(float(n), 0.0f, 0.0f));
            zvaiDirectedGraphExplicitCost::Node node = {0, 0};
            graph->m_nodes.pushBack(node);
        }
        save(graph, zvaiDirectedGraphExplicitCostClass, out);
        graph->removeReference();

        zvaiAvoidanceProperties* properties = new zvaiAvoidanceProperties();
        properties->m_localSensorAabb = zvAabb(zvVector4f(-2, -2, -1), zvVector4f(2, 2, 1));
        zvaiCharacter::Cinfo characterInfo;
        characterInfo.m_initialPosition = zvVector4f(1, 2, 0);
        characterInfo.m_up = zvVector4f(0, 0, 1);
        characterInfo.m_radius = 0.4f;
        characterInfo.m_desiredSpeed = 2.0f;
        characterInfo.m_avoidanceProperties = properties;
        zvaiCharacter* character = new zvaiCharacter(characterInfo);
        save(character, zvaiCharacterClass, out);
        character->removeReference();
        properties->removeReference();

        zvaiPath* path = new zvaiPath();
        path->addPoint(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), 0, 0, 0);
        path->addPoint(zvVector4f(4, 1, 0), zvVector4f(0, 0, 1), 0, 0, 0);
        save(path, zvaiPathClass, out);
        path->removeReference();

        zvaiEdgePath* edges = new zvaiEdgePath();
        edges->expandEdges(2);
        for (int i = 0; i < 2; ++i)
        {
            // New edges are left for the path builder to fill.
            zvaiEdgePath::Edge& e = edges->getEdge(i);
            e.m_left = zvVector4f(float(i), 0, 0, -0.25f);
            e.m_right = zvVector4f(float(i), 1, 0, 0.25f);
            e.m_up = zvVector4f(0, 0, 1);
            e.m_followingTransform.setIdentity();
            e.m_edge = zvaiPersistentEdgeKey();
            e.m_leftFollowingCorner.m_data = 0;
            e.m_rightFollowingCorner.m_data = 0x8000;
            e.m_flags = i == 1 ? zvUint8(zvaiNavMesh::EDGE_USER) : zvUint8(0);
        }
        edges->m_characterRadius = 0.25f;
        save(edges, zvaiEdgePathClass, out);
        edges->removeReference();

        // Carvers and painters without volumes: the volume classes belong to another library.
        zvaiNavVolumeGenerationSnapshot* snapshot = new zvaiNavVolumeGenerationSnapshot();
        snapshot->m_geometry.m_vertices.pushBack(zvVector4f(0, 0, 0));
        snapshot->m_settings.addMaterialConstructionInfo(3, 1, 2);
        snapshot->m_settings.addCarver(ZV_NULL);
        snapshot->m_settings.addMaterialPainter(4, ZV_NULL);
        snapshot->m_settings.m_snapshotFilename = "volume.snapshot";
        save(&snapshot->m_settings, zvaiNavVolumeGenerationSettingsClass, out);
        save(snapshot, zvaiNavVolumeGenerationSnapshotClass, out);
        delete snapshot;

        // Nav-mesh generation settings with carvers, painters and an override over plane and inverted box
        // volumes, alone and in both snapshots.
        zvaiPlaneVolume* plane = new zvaiPlaneVolume();
        plane->setFromAabb(zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)));
        zvaiInvertedAabbVolume* outside =
            new zvaiInvertedAabbVolume(zvAabb(zvVector4f(-5, -5, -5), zvVector4f(5, 5, 5)));
        zvaiNavMeshGenerationSettings* generation = new zvaiNavMeshGenerationSettings();
        generation->addCarver(plane, true);
        generation->addCarver(outside, false);
        generation->addMaterialPainter(2, plane);
        generation->addMaterialConstructionPair(2, zvaiNavMeshGenerationSettings::MATERIAL_CUTTING);
        generation->addMaterialSimplificationOverride(2, generation->m_simplificationSettings);
        generation->m_overrideSettings.pushBack(zvaiNavMeshGenerationSettings::OverrideSettings());
        generation->m_overrideSettings.back().m_volume = plane;
        plane->addReference();
        generation->m_regionPruningSettings.m_regionSeedPoints.pushBack(zvVector4f(1, 2, 3));
        generation->m_simplificationSettings.m_extraVertexSettings.m_userVertices.pushBack(zvVector4f(4, 5, 6));
        generation->m_snapshotFilename = "generation.snapshot";
        save(generation, zvaiNavMeshGenerationSettingsClass, out);
        save(plane, zvaiPlaneVolumeClass, out);
        zvGeometry* input = new zvGeometry();
        input->m_vertices.pushBack(zvVector4f(0, 0, 0));
        input->m_vertices.pushBack(zvVector4f(1, 0, 0));
        input->m_vertices.pushBack(zvVector4f(0, 1, 0));
        input->m_triangles.expandBy(1)->set(0, 1, 2, 2);
        zvaiNavMeshGenerationSnapshot* inputs = new zvaiNavMeshGenerationSnapshot(*input);
        inputs->m_settings.assign(*generation);
        save(inputs, zvaiNavMeshGenerationSnapshotClass, out);
        delete inputs;
        zvaiNavMeshSimplificationSnapshot* simplification = new zvaiNavMeshSimplificationSnapshot();
        zvBitField cutting(3, 1);
        simplification->setInputs(input, generation->m_carvers, cutting);
        zvaiNavMesh* unsimplified = new zvaiNavMesh();
        zvaiTest::buildGrid(*unsimplified, 2, 1);
        simplification->setSettingsAndNavMesh(unsimplified, *generation);
        save(simplification, zvaiNavMeshSimplificationSnapshotClass, out);
        delete simplification;
        unsimplified->removeReference();
        input->removeReference();
        generation->removeReference();
        outside->removeReference();
        plane->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(aiObjectFiles, run, seeds);
