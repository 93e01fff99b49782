// One group of overlapping triangles retriangulated in its own integer domain:
// the corners and sides of every triangle go into a constrained triangulator
// over the square around the group, and its triangles come back out with the
// input's vertex indices where a corner landed and new vertices, lifted onto
// the group plane, everywhere else.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <utility>

namespace
{
    typedef zvaiOverlappingTriangles::Triangulator Triangulator;

    // Goes through zvUint32 so that a negative x can't spread sign bits into the half that holds
    // y. The point (3, 2) becomes 0x0000000200000003.
    ZV_FORCE_INLINE zvUint64 vertexKey(int x, int y)
    {
        return zvUint64(zvUint32(x)) | (zvUint64(zvUint32(y)) << 32);
    }

    /// The vertex index sign-extended into the map's value.
    ZV_FORCE_INLINE zvUint64 mapValue(int index)
    {
        return zvUint64(zvInt64(index));
    }

    // Checks the triangulator's error flag as well as the result of the single insertion. Other
    // result types, such as a corner landing on an existing vertex, don't count as failures.
    ZV_FORCE_INLINE bool insertFailed(const Triangulator& tri, int type)
    {
        return type == Triangulator::Insertion::OUT_OF_MEMORY || tri.m_hasErrors;
    }

    // Column 3 is the translation and columns 0 to 2 are scaled by x, y and z. The w of p is never
    // read, so callers may leave anything in it.
    ZV_FORCE_INLINE zvVector4f transformPosition(const zvMatrix4f& m, const zvVector4f& p)
    {
        zvVector4f q = m.getColumn<3>();
        q.addMul(m.getColumn<0>(), zvSimdReal(p.getComponent<0>()));
        q.addMul(m.getColumn<1>(), zvSimdReal(p.getComponent<1>()));
        q.addMul(m.getColumn<2>(), zvSimdReal(p.getComponent<2>()));
        return q;
    }

    /// Every group entry names an input triangle whose corners name input vertices.
    bool isGroupInRange(const zvGeometry& input, const zvArrayBase<int>& group)
    {
        const unsigned numTriangles = unsigned(input.m_triangles.getSize());
        const unsigned numVertices = unsigned(input.m_vertices.getSize());
        for (int g = 0; g < group.getSize(); g++)
        {
            // The unsigned comparison also catches negative entries: -1 turns into 4294967295,
            // which is not below any array size. The entry has to pass before the triangle it
            // names is read below.
            if (unsigned(group[g]) >= numTriangles)
            {
                ZV_ERROR(0x1D7A6B30, "Index out-of-range");
                return false;
            }
            const zvGeometry::Triangle& t = input.m_triangles[group[g]];
            if (unsigned(t.m_a) >= numVertices || unsigned(t.m_b) >= numVertices || unsigned(t.m_c) >= numVertices)
            {
                ZV_ERROR(0x1D7A6B31, "Index out-of-range");
                return false;
            }
        }
        return true;
    }

    /// The output as it was on entry: what a failed run appended goes again.
    struct OutputRollback
    {
        // Records the sizes at construction, so it has to be built before the first append.
        // Restoring them is enough because the run only adds at the end and leaves existing
        // elements alone.
        explicit OutputRollback(zvGeometry& output)
            : m_output(output), m_numVertices(output.m_vertices.getSize()), m_numTriangles(output.m_triangles.getSize())
        {
        }
        zvResult fail()
        {
            m_output.m_vertices.setSize(m_numVertices);
            m_output.m_triangles.setSize(m_numTriangles);
            return ZV_FAILURE;
        }
        zvGeometry& m_output;
        const int m_numVertices;
        const int m_numTriangles;
    };
} // namespace

// Works in the integer domain: the corners are quantized, put into positive winding, added as
// vertices and then joined by the three sides. The caller must have set the triangulator's domain
// before, since m_toDomain is read here.
zvResult zvaiOverlappingTriangles::insertTriangle(Triangulator& tri, const zvVector4f& a, const zvVector4f& b,
                                                  const zvVector4f& c, const zvGeometry::Triangle& triangle,
                                                  VertexMap& vertexMap)
{
    int x[3], y[3];
    int index[3] = {triangle.m_a, triangle.m_b, triangle.m_c};
    const zvVector4f* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; i++)
    {
        tri.quantize(transformPosition(tri.m_toDomain, *corners[i]), x[i], y[i]);
    }
    // Twice the signed area, from the cross product of two sides. The products are taken in 64
    // bits because differences of 23-bit coordinates can multiply to about 46 bits. For (0,0),
    // (4,0), (0,3) it is 4 * 3 - 0 * 0 = 12.
    const zvInt64 area = zvInt64(x[1] - x[0]) * zvInt64(y[2] - y[0]) - zvInt64(x[2] - x[0]) * zvInt64(y[1] - y[0]);
    // Reached when corners round to the same point or onto one line, even if the triangle had a
    // small area before quantizing. Success lets the rest of the group go on.
    if (area == 0)
    {
        return ZV_SUCCESS;
    }
    // Swapping two corners flips the sign: (0,0), (0,3), (4,0) gives -12 and becomes 12. The index
    // moves with its coordinates, or the map would tie a point to the wrong input vertex.
    if (area < 0)
    {
        std::swap(x[0], x[1]);
        std::swap(y[0], y[1]);
        std::swap(index[0], index[1]);
    }
    for (int i = 0; i < 3; i++)
    {
        // A corner on a side inserted before splits it and keeps its own index.
        const Triangulator::Insertion r = tri.addVertexSplitting(x[i], y[i], true);
        if (insertFailed(tri, r.m_type))
        {
            return ZV_FAILURE;
        }
        // A corner that meets a vertex already in the mesh adds no entry, so corners of different
        // triangles that quantize to the same point share the index recorded first.
        if (r.m_type == Triangulator::Insertion::SUCCESS)
        {
            zvResult res = ZV_SUCCESS;
            vertexMap.tryInsert(vertexKey(x[i], y[i]), mapValue(index[i]), res);
            if (res.isFailure())
            {
                return ZV_FAILURE;
            }
        }
    }
    // The sides go in as 0-1, 1-2 and 2-0, after all three corners exist. Where a side crosses an
    // earlier one the triangulator may add a vertex that gets no map entry here;
    // retriangulateGroup creates the output vertex for it.
    for (int i = 0; i < 3; i++)
    {
        const int j = i == 2 ? 0 : i + 1;
        const Triangulator::Insertion r = tri.insertCrossingEdge(x[i], y[i], x[j], y[j], true);
        if (insertFailed(tri, r.m_type))
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

zvResult zvaiOverlappingTriangles::triangulateGroup(const zvGeometry& input, const zvArrayBase<int>& group,
                                                    const zvVector4f& plane, Triangulator& tri, VertexMap& vertexMap)
{
    // The reset itself can raise the error flag, hence the test before the domain is set.
    tri.reset(true);
    if (tri.m_hasErrors)
    {
        return ZV_FAILURE;
    }
    // Starting from the far ends of the float range lets the first vertex replace both bounds.
    const float M = 3.40282e38f;
    zvVector4f lo(M, M, M, M), hi(-M, -M, -M, -M);
    for (int g = 0; g < group.getSize(); g++)
    {
        const zvGeometry::Triangle& t = input.m_triangles[group[g]];
        for (int v : {t.m_a, t.m_b, t.m_c})
        {
            lo.setMin(lo, input.m_vertices[v]);
            hi.setMax(hi, input.m_vertices[v]);
        }
    }
    zvVector4f e;
    e.setSub(hi, lo);
    // Widens the box by 2.5% of its extent at both ends, which keeps the corners off the border of
    // the domain: an axis spanning 40 units gains 1 on either side. An axis without extent gains
    // nothing.
    e.mul(zvSimdReal(0.025f));
    lo.sub(e);
    hi.add(e);
    // The eight box corners, chosen by the bits of k: bit 0 picks x, bit 1 y and bit 2 z. For k =
    // 5 that is high x, low y, high z.
    zvReal corners[8 * 4];
    for (int k = 0; k < 8; k++)
    {
        corners[4 * k + 0] = (k & 1) ? hi.getComponent<0>() : lo.getComponent<0>();
        corners[4 * k + 1] = (k & 2) ? hi.getComponent<1>() : lo.getComponent<1>();
        corners[4 * k + 2] = (k & 4) ? hi.getComponent<2>() : lo.getComponent<2>();
        corners[4 * k + 3] = 0.0f;
    }
    tri.setDomainFromPoints(corners, 8, 16, plane, true, true, false);
    if (tri.m_hasErrors)
    {
        return ZV_FAILURE;
    }
    for (int g = 0; g < group.getSize(); g++)
    {
        const zvGeometry::Triangle& t = input.m_triangles[group[g]];
        if (insertTriangle(tri, input.m_vertices[t.m_a], input.m_vertices[t.m_b], input.m_vertices[t.m_c], t, vertexMap)
                .isFailure())
        {
            return ZV_FAILURE;
        }
    }
    // Splitting a crossed side leaves some edges beside the new vertex that fail the in-circle test;
    // one sweep of flips makes the whole triangulation constrained Delaunay again.
    tri.makeDelaunay();
    return ZV_SUCCESS;
}

zvResult zvaiOverlappingTriangles::retriangulateGroup(const zvGeometry& input, const zvArrayBase<int>& group,
                                                      const zvVector4f& plane, zvGeometry& output)
{
    // Must come first: the steps that follow index the input arrays without checks of their own.
    if (!isGroupInRange(input, group))
    {
        return ZV_FAILURE;
    }
    OutputRollback rollback(output);
    Triangulator tri;
    VertexMap vertexMap;
    if (triangulateGroup(input, group, plane, tri, vertexMap).isFailure())
    {
        return rollback.fail();
    }

    int numVertices = 0;
    for (Triangulator::Vertex* v = tri.m_mesh.m_vertices.getFirst(); v; v = v->next)
    {
        numVertices++;
    }
    int numTriangles = 0;
    for (Triangulator::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        numTriangles++;
    }
    // Only mesh vertices without a map entry need a new output vertex: with 10 in the mesh and 6
    // mapped, room for 4 more is reserved. Reserving up front keeps the append loop from having to
    // grow the arrays.
    if (output.m_vertices.reserve(output.m_vertices.getSize() + numVertices - vertexMap.getSize()).isFailure() ||
        output.m_triangles.reserve(output.m_triangles.getSize() + numTriangles).isFailure())
    {
        return rollback.fail();
    }

    zvVector4f normal = plane;
    for (Triangulator::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        int idx[3];
        for (int k = 0; k < 3; k++)
        {
            const Triangulator::Vertex* v = t->vertices[k];
            const zvUint64 key = vertexKey(v->m_x, v->m_y);
            zvUint64 value;
            // The value is either an input index, valid here because the output begins with a copy
            // of the input's vertices, or one appended earlier in this loop. The latter makes
            // neighbouring triangles share the new vertex.
            if (vertexMap.get(key, &value).isSuccess())
            {
                idx[k] = int(zvInt64(value));
                continue;
            }
            const zvVector4f p =
                transformPosition(tri.m_fromDomain, zvVector4f(zvReal(v->m_x), zvReal(v->m_y), 0.0f, 0.0f));
            zvVector4f onPlane = p;
            // With w at 1 the four-component dot product adds the plane offset, so s is the signed
            // distance to the plane. For the plane (0, 0, 1, -2) and a point at z = 2.5, s is 0.5
            // and z moves to 2.
            onPlane.setComponent<3>(1.0f);
            const zvReal s = normal.dot<4>(onPlane).getReal();
            onPlane.subMul(normal, zvSimdReal(s));
            idx[k] = output.m_vertices.getSize();
            output.m_vertices.pushBack(onPlane);
            zvResult res = ZV_SUCCESS;
            vertexMap.tryInsert(key, mapValue(idx[k]), res);
            // The size test catches an append that did not take place, which would leave idx[k]
            // naming no vertex.
            if (res.isFailure() || output.m_vertices.getSize() != idx[k] + 1)
            {
                return rollback.fail();
            }
        }
        zvGeometry::Triangle out;
        out.set(idx[0], idx[1], idx[2], 0);
        output.m_triangles.pushBack(out);
    }
    return ZV_SUCCESS;
}
