// Segment casts against polygons, triangles and extruded edges made from raw
// bytes (any float, NaN and huge values included), against a triangle
// geometry with bad indices, and the set and envelope operations of two
// partitions built from the bytes: nothing may read outside an array or
// hang, and every operation on well-formed partitions keeps them well formed.

#include "../zvFuzzTarget.h"

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiSegmentCastingUtil.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Support/Ai/zvaiTestMeshes.h>

namespace
{
    typedef zvaiIntervalPartition P;
    typedef zvaiSegmentCastingUtil U;

    /// Mostly small coordinates, sometimes raw floats.
    float coordinate(zvFuzz::Input& in)
    {
        const zvUint8 kind = in.u8();
        // A first byte below 220 takes one more byte as a multiple of 1/32, from -4 to 3.96875:
        // byte 160 gives (160 - 128) / 32 = 1. The other 36 values read a raw float, which may be
        // NaN or infinite.
        return kind < 220 ? float(int(in.u8()) - 128) / 32.0f : in.f32();
    }

    zvVector4f point(zvFuzz::Input& in)
    {
        // Read into named variables because C++ leaves the evaluation order of call arguments
        // open; this way the bytes are always taken as x, y, z.
        const float x = coordinate(in), y = coordinate(in), z = coordinate(in);
        return zvVector4f(x, y, z, 0.0f);
    }

    /// Up to 12 ordered pieces on a grid of 1/16, so the partition is well formed.
    void readPartition(zvFuzz::Input& in, P& p)
    {
        const int n = in.below(13);
        int x = in.below(32);
        for (int i = 0; i < n; ++i)
        {
            // A step of 0 makes a piece touch the one before it, and x never moves back, so pieces
            // cannot overlap. From x = 2, a step of 1 and a width draw of 4 give the piece 3/16 to
            // 8/16. Sixteenths are exact in a float, so touching ends compare equal.
            x += in.below(4);
            const int right = x + 1 + in.below(8);
            P::Interval v;
            v.m_leftX = float(x) / 16.0f;
            v.m_rightX = float(right) / 16.0f;
            v.m_slope = float(int(in.u8()) - 128) / 32.0f;
            v.m_offset = float(int(in.u8()) - 128) / 32.0f;
            // Gives data values from -1 to 2, so neighbouring pieces often carry the same one.
            v.m_intData = int(in.u8() % 4) - 1;
            p.appendMerging(v);
            x = right;
        }
    }

    // Nothing is checked about the results here; the casts only have to return. The partition is
    // cleared between casts so that each starts from an empty one.
    void castAll(zvFuzz::Input& in)
    {
        const zvVector4f ls = point(in), rs = point(in), d = point(in), le = point(in), re = point(in);
        // An even count from 0 to 16, because the polygon is given as edges of two points each;
        // the largest count just fills the array.
        const int numPoints = 2 * in.below(9);
        zvVector4f points[16];
        for (int i = 0; i < numPoints; ++i)
        {
            points[i] = point(in);
        }
        const zvVector4f normal = point(in);
        P p;
        U::castSegmentAgainstPolygon(ls, rs, d, points, numPoints, normal, 1, p);
        p.clear();
        U::castTurnedSegmentAgainstPolygon(ls, rs, le, re, points, numPoints, normal, 1, p);
        p.clear();
        U::castTurnedSegmentAgainstTriangle(ls, rs, le, re, points[0], points[1], points[2], 2, p);
        p.clear();
        U::castSegmentAgainstExtrudedEdge(ls, rs, d, points[0], points[1], points[2], 3, p);
        p.clear();
        U::castTurnedSegmentAgainstExtrudedEdge(ls, rs, le, re, points[0], points[1], points[2], 3, p);
        P::Interval hit;
        U::castSegmentAgainstTriangle(ls, rs, d, points[0], points[1], points[2], 2, hit);

        zvGeometry geometry;
        for (int i = 0; i < 4; ++i)
        {
            geometry.m_vertices.pushBack(points[i]);
        }
        zvGeometry::Triangle t;
        // Indices run from -1 to 4 while the geometry has vertices 0 to 3, so either side can
        // miss.
        t.set(in.below(6) - 1, in.below(6) - 1, in.below(6) - 1);
        geometry.m_triangles.pushBack(t);
        p.clear();
        // The triangle number is -1, 0 or 1, and only triangle 0 exists.
        U::castSegmentAgainstGeometryTriangle(ls, rs, d, geometry, in.below(3) - 1, 4, p);
        p.clear();
        U::castTurnedSegmentAgainstGeometryTriangle(ls, rs, le, re, geometry, in.below(3) - 1, 4, p);
    }

    // Reads two partitions and a radius, then applies each operation to its own copy of the first,
    // so no result feeds the next operation and a failure points to a single one.
    void combineAll(zvFuzz::Input& in)
    {
        P a, b;
        readPartition(in, a);
        readPartition(in, b);
        // A window radius from 0 to 15/32, with zero included as an edge case.
        const float r = float(in.below(16)) / 32.0f;
        // The bound covers cases 0 to 10 and the default as 11. A new case needs a higher bound,
        // or it would not be reached.
        for (int op = 0; op < 12; ++op)
        {
            P work = a;
            switch (op)
            {
            case 0:
                work.intersectWith(b);
                break;
            case 1:
                work.subtractDomain(b);
                break;
            case 2:
                work.keepWhereBelow(b);
                break;
            case 3:
                work.combineUnion<P::OP_MIN>(b);
                break;
            case 4:
                work.combineUnion<P::OP_MAX>(b);
                break;
            case 5:
                work.combineIntersection<P::OP_MIN>(b);
                break;
            case 6:
                work.combineIntersection<P::OP_MAX>(b);
                break;
            case 7:
                work.windowExtreme<P::OP_MIN>(r);
                break;
            case 8:
                work.windowExtremeGrow<P::OP_MAX>(r);
                break;
            case 9:
                // The pieces can lie partly or wholly outside this range: x starts at most at 31
                // and each of 12 pieces adds at most 11, so the right end can reach 163/16, about
                // 10.2.
                work.complementInRange(-1.0f, 4.0f);
                break;
            case 10:
                // An empty partition has no first piece to insert, so the operation is left out
                // and the unchanged copy is checked.
                if (b.getNumIntervals() > 0)
                {
                    work.insertInterval<P::OP_MIN>(b.getInterval(0));
                }
                break;
            default:
                work.simplify(0.1f, 0.5f, 0.05f);
                break;
            }
            zvFuzz::require(work.isOk(), "a partition operation broke the order");
        }
    }

    /// Up to six geometries (vertices from the bytes, triangle indices that may miss, a mask),
    /// their acceleration data with and without edges, and every cast and the profile.
    void geometryCasterAll(zvFuzz::Input& in)
    {
        typedef zvaiGeometrySegmentCaster Caster;
        zvGeometry geometry;
        const int numVertices = in.below(11);
        for (int i = 0; i < numVertices; ++i)
        {
            geometry.m_vertices.pushBack(point(in));
        }
        const int numTriangles = in.below(9);
        for (int i = 0; i < numTriangles; ++i)
        {
            zvGeometry::Triangle t;
            // Gives -1 up to numVertices + 1; with 4 vertices that is -1 to 5. The added 3 also
            // keeps the range above zero when there are no vertices.
            t.set(in.below(numVertices + 3) - 1, in.below(numVertices + 3) - 1, in.below(numVertices + 3) - 1);
            geometry.m_triangles.pushBack(t);
        }
        zvBitField mask;
        // About one input in three gets a mask; the others pass an empty one.
        if (in.u8() % 3 == 0)
        {
            // The size, 0 to 11, is drawn apart from the 0 to 8 triangles, so the mask may be
            // shorter or longer than the triangle list.
            mask.setSizeAndFill(in.below(12), 1);
            for (int i = 0; i < mask.getSize(); ++i)
            {
                mask.assign(i, in.u8() & 1);
            }
        }
        Caster::AccelerationData* data[2] = {Caster::buildAccelerationData(geometry, mask, true),
                                             Caster::buildAccelerationData(geometry, mask, false)};
        Caster* caster = new Caster();
        const int numGeometries = 1 + in.below(6);
        for (int i = 0; i < numGeometries; ++i)
        {
            // The same geometry is added each time, so several entries cover the same triangles.
            // About one in four uses the data built without edges.
            caster->addGeometry(&geometry, data[in.u8() % 4 == 0 ? 1 : 0]);
        }
        const zvVector4f ls = point(in), rs = point(in), d = point(in), le = point(in), re = point(in), e = point(in);
        P p;
        caster->castSegment(ls, rs, d, p);
        p.clear();
        caster->castSegmentWithExtrusion(ls, rs, d, e, p);
        p.clear();
        caster->castSegmentAgainstExtrudedEdges(ls, rs, d, e, p);
        p.clear();
        caster->castTurnedSegment(ls, rs, le, re, p);
        p.clear();
        caster->castTurnedSegmentWithExtrusion(ls, rs, le, re, e, p);
        zvVector4f planes[8];
        const int numPlanes = in.below(9);
        for (int i = 0; i < numPlanes; ++i)
        {
            planes[i] = point(in);
            // point leaves the fourth component at zero, so the plane's offset is read separately.
            planes[i].setComponent<3>(coordinate(in));
        }
        P u, w;
        caster->getExtremalProfile(planes, numPlanes, ls, rs, point(in), point(in), point(in), u, w);
        zvFuzz::require(u.getNumIntervals() == w.getNumIntervals(), "the profile's u and v pieces differ");
        // The caster goes first, while the geometry whose address it was given still exists. The
        // two references from buildAccelerationData belong to this function and are dropped after
        // it.
        caster->removeReference();
        data[0]->removeReference();
        data[1]->removeReference();
    }

    /// A grid whose links, flags, corners and face sizes the bytes change, walked from a face the
    /// bytes name; the tree cast runs when the instance still validates.
    void instanceCasterAll(zvFuzz::Input& in)
    {
        typedef zvaiNavMeshInstanceSegmentCaster Caster;
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, 1 + in.below(4), 1 + in.below(4));
        // The counts are taken once; the changes below alter values inside the arrays and not
        // their lengths.
        const int numEdges = mesh->getNumEdges(), numFaces = mesh->getNumFaces();
        const int numChanges = in.below(8);
        for (int i = 0; i < numChanges; ++i)
        {
            const int kind = in.below(4);
            if (kind == 0)
            {
                zvaiNavMesh::Edge& edge = mesh->m_edges[in.below(numEdges)];
                const bool link = (in.u8() & 1) != 0;
                // A link may name up to three edges or faces past the last one, and the two halves
                // are drawn separately, so they can disagree. Without a link both halves become
                // invalid together.
                edge.m_oppositeEdge = link ? zvUint32(in.below(numEdges + 3)) : ZVAI_INVALID_PACKED_KEY;
                edge.m_oppositeFace = link ? zvUint32(in.below(numFaces + 3)) : ZVAI_INVALID_PACKED_KEY;
            }
            else if (kind == 1)
            {
                mesh->m_edges[in.below(numEdges)].m_flags = in.u8();
            }
            else if (kind == 2)
            {
                // A moved corner can leave its faces folded, flat or with non-finite coordinates.
                mesh->m_vertices[in.below(mesh->getNumVertices())] = point(in);
            }
            else
            {
                // The edge count becomes 0 to 5, whatever the face had before.
                mesh->m_faces[in.below(numFaces)].m_numEdges = zvInt16(in.below(6));
            }
        }
        {
            // This scope ends the instance and both casters before the mesh reference they depend
            // on is dropped.
            zvaiNavMeshInstance instance;
            instance.init(mesh, 0, false);
            // The walk from a face needs no acceleration data and runs even on a mesh that would
            // not validate.
            Caster walker(&instance, ZV_NULL);
            const zvVector4f ls = point(in), rs = point(in), d = point(in);
            zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
            // Three inputs in four keep +z as the up direction; the rest use any vector, including
            // a zero or non-finite one.
            if (in.u8() % 4 == 0)
            {
                up = point(in);
            }
            P p;
            // The start face runs from -1 to numFaces, so one number on each side of the valid
            // range is tried.
            walker.castSegmentFromFace(ls, rs, d, up, in.below(numFaces + 2) - 1, p);
            // Building the acceleration data and casting with it are attempted only on an instance
            // that passes validation; the face walk above has no such condition.
            if (zvaiNavMeshUtils::validateInstance(instance, false, false))
            {
                Caster::AccelerationData* data = Caster::buildAccelerationData(instance);
                Caster caster(&instance, data);
                // The creator's reference is dropped at once, so the cast below relies on the one
                // the caster holds.
                data->removeReference();
                p.clear();
                caster.castSegment(ls, rs, d, p);
            }
        }
        mesh->removeReference();
    }

    // The four parts share one input and read it in sequence. Changing their order, or the number
    // of values one of them takes, shifts what later parts see and has to be repeated in seeds.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        combineAll(in);
        castAll(in);
        geometryCasterAll(in);
        instanceCasterAll(in);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        zvFuzz::SeedWriter w;
        // Two partitions of three pieces, a radius.
        for (int k = 0; k < 2; ++k)
        {
            w.u16(3).u16(zvUint16(2 + k));
            for (int i = 0; i < 3; ++i)
            {
                // The values are step, width, slope, offset and data. For k = 0, starting at 2,
                // each piece is 5 wide and the steps are 0, 1 and 2, which gives 2 to 7, 8 to 13
                // and 15 to 20 in sixteenths.
                w.u16(zvUint16(i)).u16(4).u8(zvUint8(128 + 16 * i)).u8(zvUint8(140 - 8 * k)).u8(1);
            }
        }
        // The window radius, 3/32.
        w.u16(3);
        // A unit segment swept up through a square, as small coordinates.
        const float coords[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1};
        for (float c : coords)
        {
            // The leading 0 is below 220, so coordinate takes the next byte as a small value: 1 is
            // stored as 160 and read back as 1.
            w.u8(0).u8(zvUint8(int(c * 32.0f) + 128));
        }
        // Read as 2 x 4 = 8 points: the square's four edges with both ends written out, so each
        // corner appears twice.
        w.u16(4);
        const float square[] = {0.25f, 0.5f, -1, 0.75f, 0.5f, -1, 0.75f, 0.5f, -1, 0.75f, 0.5f, 1,
                                0.75f, 0.5f, 1,  0.25f, 0.5f, 1,  0.25f, 0.5f, 1,  0.25f, 0.5f, -1};
        for (float c : square)
        {
            w.u8(0).u8(zvUint8(int(c * 32.0f) + 128));
        }
        // The polygon normal: bytes 128, 160 and 128 read back as (0, 1, 0).
        w.u8(0).u8(128).u8(0).u8(160).u8(0).u8(128);
        // Each is read back less one: vertices 0, 1 and 2 for the triangle, then triangle 0 for
        // both geometry casts.
        w.u16(1).u16(2).u16(3).u16(1).u16(1);
        // Multiples of 1/32 survive exactly; others are cut toward zero, so 0.2 becomes 6/32 =
        // 0.1875. Values must stay within -4 to 3.96875 to fit the byte.
        const auto coordinates = [&w](std::initializer_list<float> cs)
        {
            for (float c : cs)
            {
                w.u8(0).u8(zvUint8(int(c * 32.0f) + 128));
            }
        };
        // Two triangles sharing an edge in the plane y = 1, in two geometries.
        w.u16(4);
        coordinates({0, 1, -1, 1, 1, -1, 1, 1, 1, 0, 1, 1});
        // Two triangles, with indices stored one higher than they are used: 1, 2, 3 and 2, 4, 3
        // stand for vertices 0, 1, 2 and 1, 3, 2, which share the edge between 1 and 2.
        w.u16(2).u16(1).u16(2).u16(3).u16(2).u16(4).u16(3);
        // The byte 1 is not a multiple of 3, so there is no mask. The next value gives 1 + 1 = 2
        // geometries, and the last two bytes select the data with edges for both.
        w.u8(1).u16(1).u8(1).u8(1);
        // Segment, displacement, turned ends and extrusion.
        coordinates({0.2f, 0, 0, 0.8f, 0, 0, 0, 2, 0, 0.2f, 2, 0, 0.8f, 2, 0, 0, 0, 1});
        // The box 0 <= x, y, z <= 1 as six planes; profile, u and v directions.
        w.u16(6);
        coordinates({-1, 0, 0, 0, 1, 0, 0, -1, 0, -1, 0, 0, 0, 1, 0, -1, 0, 0, -1, 0, 0, 0, 1, -1});
        coordinates({0, 0, 1, 0, 1, 0, 0, 0, 1});
        // A 2 x 2 grid with one blocked edge, walked from face 0.
        w.u16(1).u16(1).u16(1).u16(1).u16(2).u8(32);
        // The segment's two ends and its displacement, 3 along y, which is longer than needed to
        // cross one cell.
        coordinates({0.2f, 0.2f, 0, 0.8f, 0.2f, 0, 0, 3, 0});
        // A byte that is not a multiple of 4 keeps the default up direction, and 1 less one is
        // face 0.
        w.u8(1).u16(1);
        out.push_back(w.m_bytes);
        // The same with a few bytes changed; a byte of 0xFF or more before a coordinate reads a raw float.
        zvPseudoRandomGenerator random(212);
        // The generator starts from a fixed number, so these 300 variants come out the same on
        // each run.
        for (int i = 0; i < 300; ++i)
        {
            zvFuzz::Bytes b = w.m_bytes;
            // One to six changes; two may fall on the same byte, and a change can shift how all
            // later bytes are read.
            const int changes = 1 + int(random.getRand32() % 6);
            for (int c = 0; c < changes; ++c)
            {
                b[random.getRand32() % b.size()] = zvUint8(random.getRand32());
            }
            // The limit is drawn again before each pass, so short tails are more likely than long
            // ones, and at most 15 bytes are added.
            for (int k = 0; k < int(random.getRand32() % 16); ++k)
            {
                b.push_back(zvUint8(random.getRand32()));
            }
            out.push_back(b);
        }
    }
} // namespace

ZV_FUZZ_TARGET(segmentCasting, run, seeds);
