// A simplification snapshot made of any bytes, loaded through the front door.
// When its unsimplified mesh passes the mesh check and the index walk, is small,
// has finite vertices, and its settings keep the work bounded (few smoothing
// passes and user vertices, split lengths and extra-vertex counts in proportion
// to the mesh), the mesh is simplified with the snapshot's settings: the answer
// must be SIMPLIFICATION_OK with a valid mesh, or SIMPLIFICATION_FAILED, and
// nothing may read outside an array. Seeds are snapshots of a generated floor
// with a block and stairs, with default and with height-partitioning settings.

#include "../zvFuzzTarget.h"

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <cmath>
#include <cstring>

namespace
{
    // Each limit is inclusive, so a mesh with exactly 256 faces, 1024 edges and 1024 vertices
    // still goes on to be simplified.
    const int MAX_FACES = 256;
    const int MAX_EDGES = 1024;
    const int MAX_VERTICES = 1024;
    // With coordinates held to this range, differences stay within 2e4 and cross product
    // components within 8e8, so the squared lengths taken in isSmallAndFinite stay far below float
    // overflow.
    const float MAX_COORDINATE = 1.0e4f;
    /// Extra vertices, split points and user vertices that one run may be asked for.
    const float MAX_EXTRA_POINTS = 512.0f;
    /// The driver's answers.
    const int SIMPLIFICATION_FAILED = 1;
    // These are compared with the plain int that simplifyNavMesh returns, so both must keep step
    // with the driver's own numbering.
    const int SIMPLIFICATION_OK = 2;

    // Both run and seeds call this, so whichever comes first does the set-up and later calls find
    // the registry present and do nothing.
    void registerTypes()
    {
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
    }

    /// Sizes of a mesh that bound the work its simplification may be asked for.
    struct Measures
    {
        // Summed face by face, so a border between two faces counts once from each side. It must
        // start at zero because isSmallAndFinite only adds to it.
        float m_edgeLength = 0.0f;
        float m_area = 0.0f;
    };

    // Reads vertices through edge and face indices without checking them, so the index walk has to
    // pass first. The measures are complete only when this returns true.
    bool isSmallAndFinite(const zvaiNavMesh& mesh, Measures& measuresOut)
    {
        // The counts are tested before the loops, which keeps the walk itself short.
        if (mesh.getNumFaces() > MAX_FACES || mesh.getNumEdges() > MAX_EDGES || mesh.getNumVertices() > MAX_VERTICES)
            return false;
        for (int v = 0; v < mesh.getNumVertices(); ++v)
            for (int k = 0; k < 3; ++k)
                if (!(std::fabs(mesh.getVertex(v).getComponent(k)) <= MAX_COORDINATE))
                    return false;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            // The face's first vertex is the apex of a triangle fan. The edges touching it add no
            // area: a unit square gets 0, 0.5, 0.5 and 0 from its four edges, 1 in total.
            const zvVector4f& a = mesh.getVertex(mesh.getEdge(face.m_startEdgeIndex).m_a);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& c = mesh.getVertex(mesh.getEdge(e).m_b);
                zvVector4f ab, ac, n;
                ab.setSub(b, a);
                ac.setSub(c, a);
                n.setCross(ab, ac);
                measuresOut.m_area += 0.5f * n.length<3>().getReal();
                zvVector4f bc;
                bc.setSub(c, b);
                measuresOut.m_edgeLength += bc.length<3>().getReal();
            }
        }
        return true;
    }

    /// Whether a record asks for a bounded number of extra points on such a mesh.
    bool isBounded(const zvaiNavMeshSimplificationSettings& s, const Measures& m, int numFaces)
    {
        const zvaiNavMeshSimplificationSettings::ExtraVertexSettings& x = s.m_extraVertexSettings;
        // The split tests multiply instead of dividing, so a zero split length is refused on any
        // mesh with edge length and causes no division by zero. With a total edge length of 96, a
        // split length of 0.25 allows 128 and passes, while 0.1 allows only 51.2 and fails. NaN
        // settings fail these comparisons too. For 256 faces the vertex fraction may be at most
        // 0.5.
        return x.m_numSmoothingIterations <= 64 && x.m_userVertices.getSize() <= 64 &&
               m.m_edgeLength <= x.m_boundaryEdgeSplitLength * MAX_EXTRA_POINTS &&
               m.m_edgeLength <= x.m_partitionBordersSplitLength * MAX_EXTRA_POINTS &&
               x.m_areaFraction * m.m_area <= MAX_EXTRA_POINTS &&
               x.m_vertexFraction * float(4 * numFaces) <= MAX_EXTRA_POINTS;
    }

    bool hasBoundedSettings(const zvaiNavMeshGenerationSettings& settings, const Measures& m, int numFaces)
    {
        // Each override carries simplification settings of its own, so each must pass the same
        // test, measured against the whole mesh.
        if (settings.m_overrideSettings.getSize() > 4 || !isBounded(settings.m_simplificationSettings, m, numFaces))
            return false;
        for (const zvaiNavMeshGenerationSettings::OverrideSettings& o : settings.m_overrideSettings)
            if (!isBounded(o.m_simplificationSettings, m, numFaces))
                return false;
        // The up vector need not be unit length, only longer than 0.5; (0, 0, 0.5) squares to
        // exactly 0.25 and is refused. The finite checks are still needed, since an infinite
        // component would pass the length test.
        return std::isfinite(settings.m_up.getComponent<0>()) && std::isfinite(settings.m_up.getComponent<1>()) &&
               std::isfinite(settings.m_up.getComponent<2>()) && settings.m_up.lengthSquared<3>().getReal() > 0.25f;
    }

    void simplify(const zvaiNavMeshSimplificationSnapshot& snapshot)
    {
        const zvaiNavMesh* loaded = snapshot.m_unsimplifiedNavMesh;
        Measures measures;
        // The order is essential: null, then index ranges, then validity, then the measures, which
        // hasBoundedSettings reads only after isSmallAndFinite has filled them in.
        if (loaded == ZV_NULL || !zvaiNavMeshSimplificationUtils::areMeshIndicesInRange(*loaded) ||
            !zvaiNavMeshUtils::validateMesh(*loaded, false) || !isSmallAndFinite(*loaded, measures) ||
            !hasBoundedSettings(snapshot.m_settings, measures, loaded->getNumFaces()))
            return;
        // The loaded mesh is const and lives in the resource, so the simplifier gets a copy that
        // it may change.
        zvaiNavMesh* input = new zvaiNavMesh;
        zvaiNavMesh* output = new zvaiNavMesh;
        // If either step fails, the run is skipped without a verdict, and both meshes are still
        // released below.
        if (input->copy(*loaded).isSuccess() && output->setEdgeDataStriding(1, 0).isSuccess())
        {
            zvaiSimplificationTimers timers;
            timers.clear();
            const int answer = zvaiNavMeshSimplificationUtils::simplifyNavMesh(snapshot.m_settings, *input, *output,
                                                                               timers, ZV_NULL, ZV_NULL);
            zvFuzz::require(answer == SIMPLIFICATION_OK || answer == SIMPLIFICATION_FAILED, "a simplification result");
            // The output is judged only on success; after a failed answer its contents are not
            // looked at.
            if (answer == SIMPLIFICATION_OK)
                zvFuzz::require(zvaiNavMeshUtils::validateMesh(*output, false), "a valid simplified mesh");
        }
        output->removeReference();
        input->removeReference();
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        // The cap of 1048576 bytes also makes the later cast of size to int lossless.
        if (size > (1u << 20))
            return;
        registerTypes();
        zvSerializeUtil::ErrorDetails errors;
        zvObjectResource* resource = zvSerializeUtil::loadFromBuffer(data, int(size), &errors);
        if (resource == ZV_NULL)
            return;
        // The void pointer carries no type, so the name asked for here and the type in the
        // static_cast below must agree.
        const void* contents = resource->getContentsPointer("zvaiNavMeshSimplificationSnapshot",
                                                            zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry());
        if (contents != ZV_NULL)
            simplify(*static_cast<const zvaiNavMeshSimplificationSnapshot*>(contents));
        // The snapshot belongs to the resource, so this release has to come after simplify has
        // returned.
        resource->removeReference();
    }

    void addQuad(zvGeometry& g, float x0, float y0, float x1, float y1, float z)
    {
        // Taken before the pushes so that the indices are relative to this quad: the second quad
        // gets first = 4 and the triangles 4, 5, 6 and 4, 6, 7. With x0 < x1 and y0 < y1 both wind
        // counter-clockwise seen from +z.
        const int first = g.m_vertices.getSize();
        g.m_vertices.pushBack(zvVector4f(x0, y0, z));
        g.m_vertices.pushBack(zvVector4f(x1, y0, z));
        g.m_vertices.pushBack(zvVector4f(x1, y1, z));
        g.m_vertices.pushBack(zvVector4f(x0, y1, z));
        g.m_triangles.expandBy(1)->set(first, first + 1, first + 2, 0);
        g.m_triangles.expandBy(1)->set(first, first + 2, first + 3, 0);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        registerTypes();
        // A floor, a raised block top and three steps beside it.
        zvGeometry* geometry = new zvGeometry();
        addQuad(*geometry, -6, -6, 6, 6, 0);
        addQuad(*geometry, -2, -2, 0, 2, 0.8f);
        // The steps sit at heights 0.2, 0.4 and 0.6, each half a unit further along x, starting
        // from x = 2.
        for (int s = 0; s < 3; ++s)
            addQuad(*geometry, 2 + 0.5f * float(s), -1, 2.5f + 0.5f * float(s), 1, 0.2f * float(s + 1));
        for (int variant = 0; variant < 2; ++variant)
        {
            zvaiNavMeshGenerationSettings* settings = new zvaiNavMeshGenerationSettings();
            // Off while generating so that the mesh stored is the unsimplified one, then turned on
            // again below before the settings go into the snapshot.
            settings->m_enableSimplification = false;
            settings->m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
            zvaiNavMesh* mesh = new zvaiNavMesh();
            if (zvaiNavMeshGenerationUtils::generateNavMeshOnly(*settings, *geometry, *mesh, ZV_NULL) ==
                GENERATION_SUCCESS)
            {
                settings->m_enableSimplification = true;
                settings->m_simplificationSettings.m_useHeightPartitioning = variant == 1;
                settings->m_simplificationSettings.m_useConservativeHeightPartitioning = variant == 1;
                zvaiNavMeshSimplificationSnapshot* snapshot = new zvaiNavMeshSimplificationSnapshot();
                if (snapshot->setSettingsAndNavMesh(mesh, *settings).isSuccess())
                {
                    zvArrayStreamWriter::ByteArray b;
                    // The stream writes into the borrowed array b, which must outlive it; it is
                    // released before b is read.
                    zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
                    zvSerializeUtil::saveTagfile(snapshot, zvaiNavMeshSimplificationSnapshotClass, stream,
                                                 zvSerializeUtil::SaveOptions(0));
                    stream->removeReference();
                    if (b.getSize() > 0)
                        out.push_back(zvFuzz::Bytes(b.begin(), b.begin() + b.getSize()));
                }
                // The snapshot goes before the mesh and settings it was given lose their
                // references here.
                delete snapshot;
            }
            mesh->removeReference();
            settings->removeReference();
        }
        geometry->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(simplificationSnapshot, run, seeds);
