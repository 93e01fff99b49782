#pragma once

// The polygon soup nav-mesh generation works on between the input triangles
// and the finished mesh: vertices, faces and directed edges naming their
// face. A face is any set of closed edge loops in (roughly) one plane; its
// edges are stored in no particular order. Face 0 stands for "no face": it
// has no edges and lives inside the object, so an empty geometry allocates
// nothing.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvGeometry;
class zvaiFaceEdges;
class zvaiEdgeGeometryValidator;

class zvaiEdgeGeometry : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiEdgeGeometry)

    typedef zvUint32 FaceIndex;
    typedef zvUint32 EdgeIndex;
    typedef zvUint32 VertexIndex;

    enum FaceFlagBits : zvUint8
    {
        FLAGS_NONE = 0,
        FLAGS_INPUT_GEOMETRY = 1,
        FLAGS_PAINTER = 2,
        FLAGS_CARVER = 4,
        FLAGS_EXTRUDED = 8,
        FLAGS_ALL = 15
    };
    typedef zvUint8 FaceFlags;

    struct Edge
    {
        ZV_FORCE_INLINE void set(VertexIndex a, VertexIndex b, FaceIndex face, zvUint32 data)
        {
            m_a = a;
            m_b = b;
            m_face = face;
            m_data = data;
        }
        VertexIndex m_a;
        VertexIndex m_b;
        FaceIndex m_face;
        zvUint32 m_data;
    };

    struct Face
    {
        ZV_FORCE_INLINE void set(zvUint32 data, zvUint32 faceIndex, FaceFlags flags)
        {
            m_data = data;
            m_faceIndex = faceIndex;
            m_flags = flags;
        }
        zvUint32 m_data;
        zvUint32 m_faceIndex;
        FaceFlags m_flags;
    };

    /// A run of edges: [begin, end) of an array of edge pointers.
    typedef const Edge* const* EdgeRun;

    zvaiEdgeGeometry();
    ~zvaiEdgeGeometry() override;

    zvaiEdgeGeometry(const zvaiEdgeGeometry&) = delete;
    zvaiEdgeGeometry& operator=(const zvaiEdgeGeometry&) = delete;

    ZV_FORCE_INLINE int getNumFaces() const { return m_faces.getSize(); }
    ZV_FORCE_INLINE int getNumEdges() const { return m_edges.getSize(); }
    ZV_FORCE_INLINE int getNumVertices() const { return m_vertices.getSize(); }

    /// No edges and no vertices; only face 0 (its record unchanged).
    void clear();
    /// Copies of other's edges, faces and vertices; an array that cannot grow
    /// keeps its old contents and the result is ZV_FAILURE.
    zvResult set(const zvaiEdgeGeometry& other);
    /// One face per triangle, face t + 1 with the triangle's three edges.
    zvResult setFromGeometry(const zvGeometry& geometry, FaceFlags flags, bool copyMaterials);
    /// One triangle face over three vertices the caller writes.
    zvResult setSingleTriangle();
    /// Appends other's faces (not its zero face), vertices and edges
    /// renumbered. Everything is reserved first: ZV_FAILURE changes nothing.
    zvResult append(const zvaiEdgeGeometry& other);
    /// Exchanges the contents; each geometry left with one face uses its own zero face.
    void swap(zvaiEdgeGeometry& other);

    /// Moves the last face into slot f and drops f's edges; vertices stay.
    void removeFace(int f);
    /// Removes the listed faces keeping the order of the rest and drops the
    /// vertices no edge uses. ZV_FAILURE (storage) changes nothing.
    zvResult removeFaces(const int* faceIndices, int numFaces);
    /// Drops every edge of the listed faces; faces and vertices stay.
    void removeEdgesOfFaces(const int* faceIndices, int numFaces);

    /// The run's edges as face 1 of out, with only the vertices they use,
    /// renumbered by first use.
    zvResult extractEdges(EdgeRun begin, EdgeRun end, zvaiEdgeGeometry& out) const;
    zvResult extractFace(FaceIndex face, zvaiEdgeGeometry& out) const;
    /// The vertex loop through the run's first edge. Stops at a missing
    /// successor and after as many steps as the run has edges.
    static void extractVertexLoop(EdgeRun begin, EdgeRun end, zvArray<int>& out);

    /// First edge a->b, or -1.
    int findEdge(VertexIndex a, VertexIndex b) const;

    /// Box over the run's start vertices; an empty run gives the empty box.
    void calcAabbFromEdges(EdgeRun begin, EdgeRun end, zvAabb& aabbOut) const;
    void calcAverageVertex(EdgeRun begin, EdgeRun end, zvVector4f& out) const;
    /// Unit normal by the right-hand rule over the run; (1, 0, 0, 0) when too small.
    void calcNormalFromEdges(EdgeRun begin, EdgeRun end, zvVector4f& normalOut) const;
    /// Area of the run's loops; 0 for an empty run.
    zvSimdReal calcAreaFromEdges(EdgeRun begin, EdgeRun end) const;
    void calcFaceNormal(const zvaiFaceEdges& faceEdges, FaceIndex face, zvVector4f& normalOut) const;
    void calcFaceNormals(const zvaiFaceEdges& faceEdges, zvArray<zvVector4f>& normalsOut) const;

    /// ZV_SUCCESS when the invariants hold; the first violation is reported.
    zvResult checkConsistency(zvaiEdgeGeometryValidator& geometryChecker) const;
    zvResult checkConsistency() const;

    zvArray<Edge> m_edges;
    zvArray<Face> m_faces;
    zvArray<zvVector4f> m_vertices;
    Face m_zeroFace;

private:
    /// The face array over m_zeroFace: size 1, not owned.
    void useZeroFace();
};

static_assert(sizeof(zvaiEdgeGeometry::Edge) == 16, "four u32");
static_assert(sizeof(zvaiEdgeGeometry::Face) == 12, "two u32 and the flag byte");
