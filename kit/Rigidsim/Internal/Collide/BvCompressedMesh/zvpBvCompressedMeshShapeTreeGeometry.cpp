// Conversion of the compressed mesh tree back to a triangle soup.

#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShapeTree.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Weld/zvGeometryWeld.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>

namespace
{
    /// Grows an array to hold `more` further elements, to at least twice its capacity.
    template <typename T> void reserveMore(zvArray<T>& a, int more)
    {
        // Example: with capacity 100, size 90 and 20 more wanted, need is 110 and 200 is reserved.
        // At least doubling keeps repeated appends to one geometry from reallocating on each call.
        const int need = a.getSize() + more;
        if (a.getCapacity() < need)
        {
            a.reserve(zvMax2(need, 2 * a.getCapacity()));
        }
    }

    void clearGeometry(zvGeometry& geometry)
    {
        geometry.m_vertices.clear();
        geometry.m_triangles.clear();
    }

    /// A soup cut short, or left unwelded, would pass for the mesh: refused, the geometry keeps only what it had.
    void refuseGeometry(zvGeometry& geometry, int numVertices, int numTriangles)
    {
        // Cutting back to the old counts works because a conversion only adds at the end of both
        // arrays, so the earlier elements are still in front.
        geometry.m_vertices.setSize(numVertices);
        geometry.m_triangles.setSize(numTriangles);
        ZV_WARN(0x5A1D0A06, "Out of memory converting a compressed mesh to geometry: none of it is added.");
    }

    /// Appends the section's triangles, each primitive with its own vertices; false when the heap refuses a
    /// triangle or its vertices (the geometry then holds part of the section).
    bool appendSectionGeometry(const zvpBvCompressedMeshShapeTree& tree, int section, zvGeometry& geometry,
                               const zvpBvCompressedMeshShapeTree::CustomGeometryConverter& converter,
                               int triangleMaterial)
    {
        typedef zvcdStaticMeshTreeBase::Primitive Primitive;
        // The query starts with no section selected; selectSection must run before its primitives,
        // data runs or vertices are read.
        zvpBvCompressedMeshShapeBaseQuery query(&tree);
        query.selectSection(section);
        const int numPrimitives = query.m_section->m_primitives.getCount();
        for (int p = 0; p < numPrimitives; ++p)
        {
            const Primitive& primitive = query.getPrimitive(p);
            const Primitive::Type type = primitive.getType();
            // The key is made for triangle 0 of the primitive; or-ing in 1 below gives the key of
            // a quad's second triangle.
            const zvUint32 key = zvcdStaticMeshTreeBase::makeKey(zvUint32(section), zvUint32(p), 0);
            // An invalid slot adds nothing but still uses up its index p, so the keys of the
            // primitives after it stay right.
            if (type == Primitive::INVALID)
            {
                continue;
            }
            if (type == Primitive::CUSTOM)
            {
                if (converter.acceptPrimitive(key))
                {
                    converter.convertCustomPrimitive(query, p, geometry);
                }
                continue;
            }
            const zvUint32 value = query.getDataValue(p);
            zvVector4f v[4];
            // Four slots are decoded whatever the type; for a triangle only the first three are
            // copied out below.
            query.decodeVertices(primitive, v);
            const int n = type == Primitive::QUAD ? 2 : 1;
            // The triangles are written before their vertices, so they refer to the positions the
            // vertices will take. With base 12 a quad gives (12, 13, 14) and (12, 14, 15), and its
            // four corners then land at 12 to 15.
            const int base = geometry.m_vertices.getSize();
            bool appended = false;
            for (int s = 0; s < n; ++s)
            {
                // The converter is asked once per triangle, so it can keep one half of a quad and
                // drop the other.
                if (!converter.acceptPrimitive(key | zvUint32(s)))
                {
                    continue;
                }
                int material = 0;
                if (triangleMaterial == zvpBvCompressedMeshShapeTree::TM_SET_FROM_TRIANGLE_DATA_TYPE)
                {
                    material = int(value);
                }
                else if (triangleMaterial == zvpBvCompressedMeshShapeTree::TM_SET_FROM_PRIMITIVE_KEY)
                {
                    material = int(key | zvUint32(s));
                }
                else
                {
                    ZV_ERROR(0xDE9101F6, "Triangle material type not supported.");
                }
                zvGeometry::Triangle* triangle = geometry.m_triangles.expandBy(1);
                if (triangle == ZV_NULL)
                {
                    return false;
                }
                triangle->set(base, base + s + 1, base + s + 2, material);
                appended = true;
            }
            // Vertices are added once per primitive, and only if a triangle uses them. A quad with
            // one accepted half still gets all four, because the indices above count on the full
            // set.
            if (appended)
            {
                zvVector4f* vertices = geometry.m_vertices.expandBy(n + 2);
                if (vertices == ZV_NULL)
                {
                    // The triangles just written now point past the end of the vertex array, so
                    // the caller must roll the geometry back on false.
                    return false;
                }
                for (int k = 0; k < n + 2; ++k)
                {
                    vertices[k] = v[k];
                }
            }
        }
        return true;
    }
} // namespace

bool zvpBvCompressedMeshShapeTree::CustomGeometryConverter::acceptPrimitive(zvUint32) const
{
    return true;
}

void zvpBvCompressedMeshShapeTree::CustomGeometryConverter::convertCustomPrimitive(
    const zvpBvCompressedMeshShapeBaseQuery& query, int p, zvGeometry& geometry) const
{
    zvAabb box;
    // The box is needed first: vertices stored by the local methods are quantised within it.
    // Without a box the primitive adds nothing.
    if (!query.m_tree->getCustomPrimitiveAabb(query.m_sectionIndex, p, box))
    {
        return;
    }
    zvVector4f vertices[CUSTOM_VERTEX_BUFFER_SIZE];
    const int n = query.getCustomPrimitiveVertices(p, box, vertices, MAX_CUSTOM_VERTICES);
    appendConvexHullGeometry(vertices, n, int(query.getDataValue(p)), geometry);
}

void zvpBvCompressedMeshShapeTree::appendConvexHullGeometry(const zvVector4f* points, int numPoints, int material,
                                                            zvGeometry& geometry)
{
    // Also covers a custom primitive whose vertices could not be decoded, which arrives here with
    // a count of 0.
    if (numPoints <= 0)
    {
        return;
    }
    zvgpConvexHull hull;
    zvgpConvexHull::BuildConfig config;
    // A planar point set still gives its polygon.
    config.m_acceptLowerDimension = true;
    const int dimension = hull.buildFromPoints(points, numPoints, config);
    if (dimension >= 2)
    {
        hull.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, geometry, material, dimension == 2);
    }
}

void zvpBvCompressedMeshShapeTree::getGeometry(zvGeometry& geometry, const CustomGeometryConverter& converter,
                                               bool append, bool weld, int triangleMaterial) const
{
    if (!append)
    {
        clearGeometry(geometry);
    }
    // One triangle per key and three vertices each; the stored key count is not checked against the sections on
    // load, so a count no section could hold (two keys a primitive at most) is replaced by that bound.
    int numPrimitives = 0;
    for (int i = 0; i < m_sections.getSize(); ++i)
    {
        numPrimitives += m_sections[i].m_primitives.getCount();
    }
    // The count only sizes the reservation; the appends grow the arrays if it is too small. For
    // sections of 100 and 50 primitives the bound is 300: a stored 260 is used as it is, while -1
    // or 5000 becomes 300.
    const int numKeys =
        m_numPrimitiveKeys >= 0 && m_numPrimitiveKeys <= 2 * numPrimitives ? m_numPrimitiveKeys : 2 * numPrimitives;
    // Taken after the clear, so a refused conversion leaves an empty geometry without append and
    // the caller's earlier content with it.
    const int numVertices = geometry.m_vertices.getSize();
    const int numTriangles = geometry.m_triangles.getSize();
    reserveMore(geometry.m_triangles, numKeys);
    // Three per key is enough for both mesh types: a triangle has three vertices for one key, a
    // quad four for two. Custom hulls may need more.
    reserveMore(geometry.m_vertices, 3 * numKeys);
    for (int i = 0; i < m_sections.getSize(); ++i)
    {
        // A failure in one section also discards the sections already converted.
        if (!appendSectionGeometry(*this, i, geometry, converter, triangleMaterial))
        {
            refuseGeometry(geometry, numVertices, numTriangles);
            return;
        }
    }
    // The weld runs over the whole geometry, so with append the vertices that were there before
    // take part too.
    if (weld && zvGeometryWeld::weldVertices(geometry, 0.0f).isFailure())
    {
        refuseGeometry(geometry, numVertices, numTriangles);
    }
}

void zvpBvCompressedMeshShapeTree::getSectionGeometry(int section, zvGeometry& geometry,
                                                      const CustomGeometryConverter& converter, bool append, bool weld,
                                                      int triangleMaterial) const
{
    if (!append)
    {
        clearGeometry(geometry);
    }
    // Checked after the clear, so a bad index without append still leaves the geometry empty.
    if (section < 0 || section >= m_sections.getSize())
    {
        ZV_ASSERT(0x27D161E5, false, "Section index out-of-range");
        return;
    }
    const int numVertices = geometry.m_vertices.getSize();
    const int numTriangles = geometry.m_triangles.getSize();
    // The weld is tried only once the whole section is in; either failure ends in the same
    // rollback.
    if (!appendSectionGeometry(*this, section, geometry, converter, triangleMaterial) ||
        (weld && zvGeometryWeld::weldVertices(geometry, 0.0f).isFailure()))
    {
        refuseGeometry(geometry, numVertices, numTriangles);
    }
}
