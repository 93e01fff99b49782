// A nav mesh and an instance built from bytes: the validators must never
// read outside an array, and when they pass, every measure and cast of every
// face must run clean.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

namespace
{
    constexpr int MAX_VERTICES = 40;
    constexpr int MAX_EDGES = 64;
    constexpr int MAX_FACES = 16;

    /// An index near a count: mostly in range, sometimes just past it or far out.
    int indexNear(zvFuzz::Input& in, int count)
    {
        const zvUint8 kind = in.u8();
        if (kind < 200)
        {
            return count > 0 ? int(kind) % count : 0;
        }
        if (kind < 230)
        {
            return count + int(kind % 3);
        }
        return int(in.u32());
    }

    // Bytes below 100 mean no link; otherwise a second byte goes to indexNear. A link therefore
    // costs at least two bytes and a missing one costs a single byte, which gridSeed has to
    // reproduce.
    zvUint32 linkNear(zvFuzz::Input& in, int count)
    {
        const zvUint8 kind = in.u8();
        if (kind < 100)
        {
            return ZVAI_INVALID_PACKED_KEY;
        }
        return zvUint32(indexNear(in, count));
    }

    // The order of reads here is the input format. gridSeed writes the same sequence by hand, so a
    // read added, removed or moved here needs the same change there.
    void readMesh(zvFuzz::Input& in, zvaiNavMesh& mesh)
    {
        const int numVertices = in.below(MAX_VERTICES);
        for (int i = 0; i < numVertices; ++i)
        {
            // Coordinates fall on a coarse lattice, x and y from 0 to 15 and z from 0 to 1.5 in
            // steps of 0.5, so coincident and collinear vertices come up often.
            const float x = float(in.u8() % 16), y = float(in.u8() % 16), z = float(in.u8() % 4) * 0.5f;
            mesh.m_vertices.pushBack(zvVector4f(x, y, z, 0.0f));
        }
        // Strides run from 0 to 4 and are set before edges and faces are added. With a stride of 0
        // there may be no data to shorten later, hence the size test before popBack.
        mesh.setFaceDataStriding(in.u8() % 5, 0);
        mesh.setEdgeDataStriding(in.u8() % 5, 0);
        const int numEdges = in.below(MAX_EDGES);
        const int numFaces = in.below(MAX_FACES);
        zvaiNavMesh::Edge* edges = mesh.expandEdgesBy(numEdges);
        for (int e = 0; e < numEdges; ++e)
        {
            zvaiNavMesh::Edge& edge = edges[e];
            edge.m_a = indexNear(in, numVertices);
            edge.m_b = indexNear(in, numVertices);
            edge.m_oppositeEdge = linkNear(in, numEdges);
            // An edge without an opposite edge still reads a link for its face, against a count of
            // 0. Bytes below 100 give the consistent pair of two missing links; the others give a
            // face with no matching edge, which the validator has to judge.
            edge.m_oppositeFace =
                edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY ? linkNear(in, 0) : linkNear(in, numFaces);
            edge.m_flags = in.u8();
            edge.m_paddingByte = 0;
            // The cost takes any 16-bit pattern, so infinities and NaNs are possible.
            edge.m_userEdgeCost.setBits(zvInt16(in.u16()));
        }
        zvaiNavMesh::Face* faces = mesh.expandFacesBy(numFaces);
        for (int f = 0; f < numFaces; ++f)
        {
            zvaiNavMesh::Face& face = faces[f];
            // The default face fills the fields that the branches below may leave unset, such as
            // the user edge range.
            face = zvaiNavMesh::Face();
            face.m_startEdgeIndex = indexNear(in, numEdges);
            // About one face in ten takes a raw 16-bit count, which may be negative or huge; the
            // rest have 0 to 6 edges. Both forms use one byte to choose, then two or one more for
            // the count.
            face.m_numEdges = zvInt16(in.u8() % 10 == 0 ? zvInt16(in.u16()) : zvInt16(in.u8() % 7));
            if (in.u8() % 4 == 0)
            {
                face.m_startUserEdgeIndex = indexNear(in, numEdges);
                face.m_numUserEdges = zvInt16(in.u8() % 3);
            }
            // Bytes from 128 up are negative as signed 8-bit values and give cluster -1; the
            // others give cluster 0.
            face.m_clusterIndex = zvInt16(zvInt8(in.u8()) < 0 ? -1 : 0);
        }
        // Data arrays sometimes a word off.
        if (in.u8() % 8 == 0)
        {
            mesh.m_faceData.pushBack(0);
        }
        if (in.u8() % 8 == 0 && mesh.m_edgeData.getSize() > 0)
        {
            mesh.m_edgeData.popBack();
        }
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
        if (in.u8() % 8 == 0)
        {
            // All vertices have y of 0 or more, so a maximum of -1 puts the box below its own
            // points. The checkAabb bit read in run is passed on to tell the validator whether to
            // look at the box.
            mesh.m_aabb.m_max.setComponent<1>(-1.0f);
        }
    }

    // One byte chooses the change: remainder 0 drops the last element, 1 appends the value, 2
    // overwrites an element, and 3 to 7 leave the array alone. The caller's value is read from the
    // input before this byte, because arguments are evaluated before the body runs. Empty arrays
    // skip the drop and the overwrite.
    template <typename T> void corruptArray(zvFuzz::Input& in, zvArray<T>& a, T value)
    {
        switch (in.u8() % 8)
        {
        case 0:
            if (a.getSize() > 0)
            {
                a.popBack();
            }
            break;
        case 1:
            a.pushBack(value);
            break;
        case 2:
            if (a.getSize() > 0)
            {
                a[in.below(a.getSize())] = value;
            }
            break;
        default:
            break;
        }
    }

    void changeInstance(zvFuzz::Input& in, zvaiNavMeshInstance& instance)
    {
        // The instance's own operations may assume a sound instance: once an
        // array is corrupted only further corruption follows.
        bool corrupted = false;
        const int steps = in.below(12);
        for (int s = 0; s < steps && !in.empty(); ++s)
        {
            const int op = in.u8() % 10;
            // Operations 0 to 4 go through the instance's own methods and 5 to 9 alter its arrays
            // directly. A skipped operation still uses up a step and its operation byte, but none
            // of its operand bytes.
            if (op < 5 && corrupted)
            {
                continue;
            }
            // Set for any direct change, even when corruptArray then draws a remainder that alters
            // nothing.
            corrupted = corrupted || op >= 5;
            switch (op)
            {
            case 0:
                if (instance.getNumOriginalFaces() > 0)
                {
                    // The index stays within the original faces, since this call is not meant to
                    // be tested with a bad one. The same face may be asked for more than once.
                    instance.getWritableFace(in.below(instance.getNumOriginalFaces()));
                }
                break;
            case 1:
                if (instance.getNumOriginalEdges() > 0)
                {
                    instance.getWritableEdge(in.below(instance.getNumOriginalEdges()));
                }
                break;
            case 2:
            {
                const zvVector4f v(float(in.u8() % 16), float(in.u8() % 16), 0.0f, 0.0f);
                instance.appendOwnedVertices(&v, 1);
                break;
            }
            case 3:
            {
                zvaiNavMeshInstance::AddEdgeContext edge = {};
                // The new edge may refer to vertices, edges and faces just past the end or far
                // out. Counts are taken at this step, so items added by earlier steps can be
                // referred to.
                edge.m_edge.m_a = indexNear(in, instance.getNumVertices());
                edge.m_edge.m_b = indexNear(in, instance.getNumVertices());
                edge.m_edge.m_oppositeEdge = linkNear(in, instance.getNumEdges());
                edge.m_edge.m_oppositeFace = linkNear(in, instance.getNumFaces());
                edge.m_cutInfo = zvaiNavMeshInstance::NOT_CUT_EDGE;
                instance.appendOwnedEdges(&edge, 1);
                break;
            }
            case 4:
            {
                zvaiNavMeshInstance::AddFaceContext face = {};
                face.m_face.m_startEdgeIndex = indexNear(in, instance.getNumEdges());
                face.m_face.m_numEdges = zvInt16(in.u8() % 6);
                face.m_face.m_startUserEdgeIndex = -1;
                face.m_face.m_clusterIndex = -1;
                // One face in four takes an arbitrary flag byte; the others are marked as cut.
                face.m_faceFlags = in.u8() % 4 == 0 ? in.u8() : zvUint8(zvaiNavMesh::FACE_CUT);
                instance.appendFaceFlagsAndData(&face, 1);
                // Run after the face is appended, so the cache is set up with the new face
                // counted.
                instance.initClearanceCache();
                break;
            }
            case 5:
                // The byte is sign-extended, so the stored entry lies between -128 and 127: 0xFF
                // becomes -1 and 0x80 becomes -128.
                corruptArray(in, instance.m_faceMap, zvInt32(zvInt8(in.u8())));
                break;
            case 6:
                corruptArray(in, instance.m_edgeMap, zvInt32(zvInt8(in.u8())));
                break;
            case 7:
                corruptArray(in, instance.m_faceFlags, in.u8());
                break;
            case 8:
            {
                zvHalf h;
                h.setBits(zvInt16(in.u16()));
                // The two clearance arrays are changed independently, each with its own value and
                // its own choice, so their sizes and contents can disagree.
                corruptArray(in, instance.m_clearanceCache, h);
                corruptArray(in, instance.m_faceClearanceIndices, zvInt32(zvInt8(in.u8())));
                break;
            }
            default:
                corruptArray(in, instance.m_instancedFaces, zvaiNavMesh::Face());
                corruptArray(in, instance.m_cuttingInfo, zvUint16(in.u16()));
                break;
            }
        }
    }

    /// Every measure and cast of face f through the mesh's forms.
    void measureMeshFace(const zvaiNavMesh& mesh, int f)
    {
        typedef zvaiNavMeshUtils U;
        const zvaiNavMesh::Face& face = mesh.getFace(f);
        const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
        const zvVector4f q(3.0f, 4.0f, 1.0f, 0.0f);
        zvVector4f out;
        zvAabb box;
        zvArray<zvVector4f> loop;
        // One slot more than the face has edges.
        loop.setSize(face.m_numEdges + 1);
        U::getFaceVertices(mesh, face, loop);
        loop.clearAndDeallocate();
        U::calcFaceNormal(mesh, f, out);
        U::calcFacePlane(mesh, f, out);
        U::calcFaceAabb(mesh, f, up, box);
        U::calcFaceCentroid(mesh, f, out);
        for (int k = 0; k < face.m_numEdges; ++k)
        {
            U::calcFaceEdgePlane(mesh, f, face.m_startEdgeIndex + k, up, out);
            U::calcFaceVertexPlane(mesh, f, k, up, out);
            U::calcEdgeMidpoint(mesh, face.m_startEdgeIndex + k, out);
        }
        U::getClosestPointOnFace(mesh, q, f, out);
        U::aabbOverlapsFace(zvAabb(zvVector4f(0, 0, 0, 0), zvVector4f(8, 8, 8, 0)), mesh, f);
        zvcdRay ray;
        // The ray runs from z = 5 down to z = -5 and crosses z = 0 at (4, 5), within the area the
        // vertices can cover. One fraction goes through all three casts and is not reset between
        // them.
        ray.setEndPoints(zvVector4f(3, 4, 5, 0), zvVector4f(5, 6, -5, 0));
        zvSimdReal fraction(1.0f);
        U::castRayFace(mesh, f, ray, fraction);
        U::castSphereFace(mesh, f, ray, zvSimdReal(0.5f), fraction);
        U::lineIntersectsFace(mesh, f, ray, fraction);
        U::getClosestBoundaryEdgeOnFace(mesh, f, q, up, out);
        // Seeding with the face index makes the random point repeatable for a given input.
        zvPseudoRandomGenerator random(f);
        U::getRandomPointOnFace(mesh, f, random, out);
    }

    /// Every measure and cast of face f through the instance's forms.
    void measureInstanceFace(const zvaiNavMeshInstance& instance, int f)
    {
        typedef zvaiNavMeshUtils U;
        const zvaiNavMesh::Face& face = instance.getFace(f);
        const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
        const zvVector4f q(3.0f, 4.0f, 1.0f, 0.0f);
        zvVector4f out;
        zvAabb box;
        zvArray<zvVector4f> loop;
        loop.setSize(face.m_numEdges + 1);
        U::getFaceVerticesInstance(instance, face, loop);
        U::getFaceVerticesWorld(instance, face, loop);
        loop.clearAndDeallocate();
        U::calcFaceNormalWorld(instance, f, out);
        U::calcFacePlaneWorld(instance, f, out);
        // Has to precede the edge loop, which tests each edge against this box.
        U::calcFaceAabbWorld(instance, f, up, box);
        U::calcFaceCentroidWorld(instance, f, out);
        for (int k = 0; k < face.m_numEdges; ++k)
        {
            U::calcFaceEdgePlaneWorld(instance, f, face.m_startEdgeIndex + k, up, out);
            U::calcFaceVertexPlaneWorld(instance, f, k, up, out);
            U::calcEdgeMidpointWorld(instance, face.m_startEdgeIndex + k, out);
            U::edgeOverlapsAabbWorld(instance, box, face.m_startEdgeIndex + k);
        }
        U::isPointInsideFaceEdgePlanes(instance, f, up, q, zvSimdReal(0.0f));
        U::getClosestPointOnFaceWorld(instance, q, f, out);
        U::getClosestPointOnFaceLocal(instance, q, f, out);
        zvcdRay ray;
        ray.setEndPoints(zvVector4f(3, 4, 5, 0), zvVector4f(5, 6, -5, 0));
        zvSimdReal fraction(1.0f);
        U::castRayFaceWorld(instance, f, ray, fraction);
        U::castSphereFaceWorld(instance, f, ray, zvSimdReal(0.5f), fraction);
        U::lineIntersectsFaceWorld(instance, f, ray, fraction);
        U::getClosestBoundaryEdgeOnFaceWorld(instance, f, q, up, out);
        U::getClosestBoundaryEdgeOnFaceLocal(instance, f, q, up, out);
        zvPseudoRandomGenerator random(f);
        U::getRandomPointOnFaceWorld(instance, f, random, out);
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiNavMesh* mesh = new zvaiNavMesh();
        readMesh(in, *mesh);
        const bool checkAabb = (in.u8() & 1) != 0;
        if (zvaiNavMeshUtils::validateMesh(*mesh, checkAabb))
        {
            for (int f = 0; f < mesh->getNumFaces(); ++f)
            {
                measureMeshFace(*mesh, f);
            }
        }
        {
            // The instance is built whether or not the mesh passed validation, and
            // validateInstance alone decides if its faces are measured. The inner block destroys
            // the instance before the mesh reference is dropped, so the mesh outlives its user.
            zvaiNavMeshInstance instance;
            instance.init(mesh, in.u32(), (in.u8() & 1) != 0);
            instance.setRuntimeId(in.below(4));
            changeInstance(in, instance);
            if (zvaiNavMeshUtils::validateInstance(instance, checkAabb, (in.u8() & 1) != 0))
            {
                for (int f = 0; f < instance.getNumFaces(); ++f)
                {
                    measureInstanceFace(instance, f);
                }
            }
        }
        mesh->removeReference();
    }

    /// A 2 x 2 grid of linked quads in the reader's format, then its instance's choices.
    zvFuzz::Bytes gridSeed()
    {
        zvFuzz::SeedWriter w;
        w.u16(9);
        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < 3; ++x)
            {
                w.u8(zvUint8(x)).u8(zvUint8(y)).u8(0);
            }
        }
        w.u8(1).u8(1).u16(16).u16(4);
        for (int f = 0; f < 4; ++f)
        {
            const int x = f % 2, y = f / 2;
            // Corners run counter-clockwise and nf holds the neighbour across each side: below,
            // right, above, left. Face 0 has corners 0, 1, 4, 3 and neighbours -1, 1, 2, -1.
            const int v[4] = {y * 3 + x, y * 3 + x + 1, (y + 1) * 3 + x + 1, (y + 1) * 3 + x};
            const int nf[4] = {y > 0 ? f - 2 : -1, x < 1 ? f + 1 : -1, y < 1 ? f + 2 : -1, x > 0 ? f - 1 : -1};
            for (int k = 0; k < 4; ++k)
            {
                w.u8(zvUint8(v[k])).u8(zvUint8(v[(k + 1) % 4]));
                if (nf[k] < 0)
                {
                    w.u8(0).u8(0);
                }
                else
                {
                    // The shared side is two places further round in the neighbour. Side 1 of face
                    // 0 runs 1 to 4 and links to edge 4 * 1 + 3 = 7, which runs 4 to 1 in face 1.
                    // The byte 100 is the lowest that makes linkNear read an index.
                    w.u8(100).u8(zvUint8(4 * nf[k] + (k + 2) % 4)).u8(100).u8(zvUint8(nf[k]));
                }
                w.u8(zvaiNavMesh::EDGE_ORIGINAL).u16(0);
            }
        }
        for (int f = 0; f < 4; ++f)
        {
            // Start edge, a byte that avoids the raw count, four edges, a byte that skips user
            // edges, and 0xFF for cluster -1.
            w.u8(zvUint8(4 * f)).u8(1).u8(4).u8(1).u8(0xFF);
        }
        // Three bytes that leave the data arrays and the box as they are, then the bit that turns
        // on the box check.
        w.u8(1).u8(1).u8(1).u8(1);
        w.u32(0).u8(1).u16(0);
        // Instance two faces and an edge, then validate with the caches.
        w.u16(3).u8(0).u16(1).u8(0).u16(3).u8(1).u16(5).u8(1);
        return w.m_bytes;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        const zvFuzz::Bytes grid = gridSeed();
        out.push_back(grid);
        // The grid with a few bytes changed: each mostly breaks one thing.
        zvPseudoRandomGenerator random(2024);
        // The fixed generator seed gives the same 300 variants on every run. A variant changes one
        // to four bytes, though two changes may hit the same position.
        for (int i = 0; i < 300; ++i)
        {
            zvFuzz::Bytes b = grid;
            const int changes = 1 + int(random.getRand32() % 4);
            for (int c = 0; c < changes; ++c)
            {
                b[random.getRand32() % b.size()] = zvUint8(random.getRand32());
            }
            // Every tenth variant gets 24 further bytes, so longer runs of instance changes have
            // input to read.
            if (i % 10 == 0)
            {
                for (int k = 0; k < 24; ++k)
                {
                    b.push_back(zvUint8(random.getRand32()));
                }
            }
            out.push_back(b);
        }
    }
} // namespace

ZV_FUZZ_TARGET(navMesh, run, seeds);
