/*
 * Keeps the arrays of a navigation mesh consistent while it is grown, cut, copied and edited. Each
 * face and edge owns a block of data words in a separate flat array, found at its index times the
 * current striding, so each change to an element array is matched by one to its words. Growth
 * reserves room in both arrays before either size changes, and a new striding is stored only once
 * the words have been laid out for it. Vertices carry no data words and are handled more simply.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/Utilities/zvaiUserDataUtils.h>

#include <cstring>

namespace
{
    /// Makes room for need elements by the mesh's growth rule; false when out of memory.
    template <typename T> bool reserveGrowing(zvArray<T>& a, int need, int growHint)
    {
        const int c = a.getCapacity();
        if (need <= c)
        {
            return true;
        }
        return a.reserveExactly(zvaiNavMesh::grownCapacity(c, need, growHint)).isSuccess();
    }

    /// Appends n elements and n * stride zeroed data words to a pair of arrays,
    /// or nothing at all when either cannot grow.
    template <typename T> T* expandWithData(zvArray<T>& elems, zvArray<zvInt32>& data, int stride, int n, int growHint)
    {
        // Both reservations come before any size change, so a failure leaves both sizes as they
        // were, though the first array may keep a larger capacity. The hint counts elements and is
        // scaled for the words: a hint of 100 at striding 2 becomes 200. A negative hint means
        // none and stays -1.
        if (n < 0 || !reserveGrowing(elems, elems.getSize() + n, growHint) ||
            !reserveGrowing(data, data.getSize() + n * stride, growHint < 0 ? -1 : growHint * stride))
        {
            return ZV_NULL;
        }
        zvInt32* words = data.expandBy(n * stride);
        // At striding 0, or with n of 0, there are no words to clear and the pointer is not used.
        if (n * stride > 0)
        {
            std::memset(words, 0, sizeof(zvInt32) * size_t(n * stride));
        }
        return elems.expandBy(n);
    }

    // Cuts both arrays to n elements: at striding 2, keeping 4 elements keeps 8 words. Callers
    // pass an n no larger than the current size; growing goes through expandWithData.
    template <typename T> zvResult truncateWithData(zvArray<T>& elems, zvArray<zvInt32>& data, int stride, int n)
    {
        if (n < 0)
        {
            return ZV_FAILURE;
        }
        elems.setSize(n);
        data.setSize(n * stride);
        return ZV_SUCCESS;
    }

    /// Stores the new striding once the words are re-laid for it.
    zvResult restrideData(zvArray<zvInt32>& data, int n, zvInt32& stride, int newStride, int maxStride,
                          zvInt32 fillValue)
    {
        // The range is tested first, so a striding that is out of bounds never reaches the words.
        // On either failure the old striding stays in force.
        if (newStride < 0 || newStride > maxStride ||
            zvaiUserDataUtils::restride(data, n, stride, newStride, fillValue).isFailure())
        {
            return ZV_FAILURE;
        }
        stride = newStride;
        return ZV_SUCCESS;
    }

    void removeDataAt(zvArray<zvInt32>& data, int index, int stride)
    {
        if (stride != 0)
        {
            // Takes out the element's whole block, and later blocks move down by one striding.
            // Index 3 at striding 2 removes words 6 and 7.
            data.removeAtAndCopy(index * stride, stride);
        }
    }
} // namespace

// A new mesh has one data word per face and per edge, so the first expansion already adds words.
zvaiNavMesh::zvaiNavMesh()
    : m_faceDataStriding(1), m_edgeDataStriding(1), m_flags(0), m_erosionRadius(0.0f), m_userData(0)
{
    m_aabb.setEmpty();
}

zvaiNavMesh::~zvaiNavMesh()
{
    clearAndDeallocate();
}

void zvaiNavMesh::clearAndDeallocate()
{
    m_edgeData.clearAndDeallocate();
    m_faceData.clearAndDeallocate();
    m_streamingSets.clearAndDeallocate();
    m_vertices.clearAndDeallocate();
    m_edges.clearAndDeallocate();
    m_faces.clearAndDeallocate();
    // The stridings can be assigned directly here because the data arrays are already empty. With
    // elements present, a change has to go through the striding setters, which re-lay the words.
    m_faceDataStriding = 1;
    m_edgeDataStriding = 1;
    m_flags = 0;
    m_aabb.setEmpty();
    m_erosionRadius = 0.0f;
    m_userData = 0;
}

zvResult zvaiNavMesh::copy(const zvaiNavMesh& other)
{
    ZV_ASSERT(0x4AFA8102, &other != this, "&other != this");
    if (&other == this)
    {
        return ZV_SUCCESS;
    }
    // Every array is copied aside first: running out of memory half-way must
    // not leave some arrays copied under the old stridings.
    zvaiNavMesh tmp;
    if (zvaiCopyArray(tmp.m_faces, other.m_faces).isFailure() ||
        zvaiCopyArray(tmp.m_edges, other.m_edges).isFailure() ||
        zvaiCopyArray(tmp.m_vertices, other.m_vertices).isFailure() ||
        zvaiCopyArray(tmp.m_faceData, other.m_faceData).isFailure() ||
        zvaiCopyArray(tmp.m_edgeData, other.m_edgeData).isFailure() ||
        zvaiStreamingSet::copySets(tmp.m_streamingSets, other.m_streamingSets).isFailure())
    {
        return ZV_FAILURE;
    }
    tmp.m_faceDataStriding = other.m_faceDataStriding;
    tmp.m_edgeDataStriding = other.m_edgeDataStriding;
    tmp.m_flags = other.m_flags;
    tmp.m_aabb = other.m_aabb;
    tmp.m_erosionRadius = other.m_erosionRadius;
    tmp.m_userData = other.m_userData;
    // Nothing after this point can fail. The former arrays of this mesh end up in tmp and are
    // freed by its destructor.
    swap(tmp);
    return ZV_SUCCESS;
}

// The stridings have to travel with the data arrays they describe. Whatever the zvReferencedObject
// base holds is not exchanged and stays with its own object.
void zvaiNavMesh::swap(zvaiNavMesh& other)
{
    m_faces.swap(other.m_faces);
    m_edges.swap(other.m_edges);
    m_vertices.swap(other.m_vertices);
    m_streamingSets.swap(other.m_streamingSets);
    m_faceData.swap(other.m_faceData);
    m_edgeData.swap(other.m_edgeData);
    std::swap(m_faceDataStriding, other.m_faceDataStriding);
    std::swap(m_edgeDataStriding, other.m_edgeDataStriding);
    std::swap(m_flags, other.m_flags);
    std::swap(m_aabb, other.m_aabb);
    std::swap(m_erosionRadius, other.m_erosionRadius);
    std::swap(m_userData, other.m_userData);
}

zvaiNavMesh::EdgeData* zvaiNavMesh::getEdgeDataPtr(int e)
{
    // Edge 5 at striding 2 has its words at 10 and 11, and the result points to word 10.
    return m_edgeDataStriding == 0 ? ZV_NULL : &m_edgeData[e * m_edgeDataStriding];
}

const zvaiNavMesh::EdgeData* zvaiNavMesh::getEdgeDataPtr(int e) const
{
    return m_edgeDataStriding == 0 ? ZV_NULL : &m_edgeData[e * m_edgeDataStriding];
}

zvaiNavMesh::FaceData* zvaiNavMesh::getFaceDataPtr(int f)
{
    return m_faceDataStriding == 0 ? ZV_NULL : &m_faceData[f * m_faceDataStriding];
}

const zvaiNavMesh::FaceData* zvaiNavMesh::getFaceDataPtr(int f) const
{
    return m_faceDataStriding == 0 ? ZV_NULL : &m_faceData[f * m_faceDataStriding];
}

int zvaiNavMesh::grownCapacity(int c, int need, int growHint)
{
    if (need <= c)
    {
        return c;
    }
    // Doubles below 1024, then grows by half, rounded up to a multiple of 16: 100 becomes 200 and
    // 2000 becomes 3008.
    int grown = c < 1024 ? 2 * c : (((c / 2) * 3 + 15) & ~15);
    // The hint caps a step that would reach or pass it: from 100, a hint of 150 gives 150, while a
    // hint of 500 leaves 200. The final maximum still wins, so a need of 180 with the hint of 150
    // gives 180.
    if (growHint >= 0 && c < growHint && grown >= growHint)
    {
        grown = growHint;
    }
    return zvMax2(grown, need);
}

// Growing may move the arrays, so face and data pointers taken earlier must be fetched again
// afterwards.
zvaiNavMesh::Face* zvaiNavMesh::expandFacesBy(int n, int growHint)
{
    return expandWithData(m_faces, m_faceData, m_faceDataStriding, n, growHint);
}

zvaiNavMesh::Edge* zvaiNavMesh::expandEdgesBy(int n, int growHint)
{
    return expandWithData(m_edges, m_edgeData, m_edgeDataStriding, n, growHint);
}

// Growth is left to the array itself; grownCapacity is not applied to vertices.
zvVector4f* zvaiNavMesh::expandVerticesBy(int n)
{
    return n < 0 ? ZV_NULL : m_vertices.expandBy(n);
}

// The source must lie outside this mesh's vertex array, since the expansion may move that array
// before the copy begins.
zvResult zvaiNavMesh::appendVertices(const zvVector4f* vertices, int n)
{
    zvVector4f* dst = expandVerticesBy(n);
    if (dst == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < n; ++i)
    {
        dst[i] = vertices[i];
    }
    return ZV_SUCCESS;
}

zvaiNavMesh::Edge* zvaiNavMesh::appendEdges(const AddEdgeContext* contexts, int n)
{
    // Taken before the expansion, which changes the edge count; it is the index of the first new
    // edge.
    const int start = getNumEdges();
    if (expandEdgesBy(n) == ZV_NULL)
    {
        return ZV_NULL;
    }
    return setEdgesFrom(start, contexts, n);
}

// The edges must exist already, as nothing is grown here. The word count is limited to what a
// context can hold. With start 3 and striding 2, the second context (i = 1) fills edge 4 and words
// 8 and 9.
zvaiNavMesh::Edge* zvaiNavMesh::setEdgesFrom(int start, const AddEdgeContext* contexts, int n)
{
    const int words = zvMin2(m_edgeDataStriding, int(MAX_DATA_PER_EDGE));
    for (int i = 0; i < n; ++i)
    {
        m_edges[start + i] = contexts[i].m_edge;
        for (int k = 0; k < words; ++k)
        {
            m_edgeData[(start + i) * m_edgeDataStriding + k] = contexts[i].m_data[k];
        }
    }
    // With n of 0 there may be no edge at start to point to, so the answer is null.
    return n > 0 ? &m_edges[start] : ZV_NULL;
}

void zvaiNavMesh::getEdgeWithData(int e, AddEdgeContext& context) const
{
    context.m_edge = m_edges[e];
    // Words of the context beyond the striding are left untouched, so the caller must not read
    // them as edge data.
    const int words = zvMin2(m_edgeDataStriding, int(MAX_DATA_PER_EDGE));
    for (int k = 0; k < words; ++k)
    {
        context.m_data[k] = m_edgeData[e * m_edgeDataStriding + k];
    }
}

// Also grows: added faces are uninitialised and their words zeroed, so the caller must fill the
// faces in. A negative n takes the first branch and fails there.
zvResult zvaiNavMesh::setNumFaces(int n)
{
    if (n <= getNumFaces())
    {
        return truncateWithData(m_faces, m_faceData, m_faceDataStriding, n);
    }
    return expandFacesBy(n - getNumFaces(), -1) != ZV_NULL ? ZV_SUCCESS : ZV_FAILURE;
}

// The opposite links are copied as they are; edges that point to src or dst are not redirected.
void zvaiNavMesh::copyEdgeWithData(int dst, int src)
{
    m_edges[dst] = m_edges[src];
    for (int k = 0; k < m_edgeDataStriding; ++k)
    {
        m_edgeData[dst * m_edgeDataStriding + k] = m_edgeData[src * m_edgeDataStriding + k];
    }
}

// Despite its name, an n above the current count appends uninitialised edges instead of failing.
zvResult zvaiNavMesh::truncateEdges(int n)
{
    if (n <= getNumEdges())
    {
        return truncateWithData(m_edges, m_edgeData, m_edgeDataStriding, n);
    }
    return expandEdgesBy(n - getNumEdges(), -1) != ZV_NULL ? ZV_SUCCESS : ZV_FAILURE;
}

void zvaiNavMesh::removeFaceAt(int f)
{
    m_faces.removeAtAndCopy(f);
    // Has to follow each face removal, or the words of every later face would be read one block
    // off.
    removeDataAt(m_faceData, f, m_faceDataStriding);
}

void zvaiNavMesh::removeEdgeAt(int e)
{
    m_edges.removeAtAndCopy(e);
    removeDataAt(m_edgeData, e, m_edgeDataStriding);
}

zvResult zvaiNavMesh::setFaceDataStriding(int newStride, FaceData fillValue)
{
    return restrideData(m_faceData, getNumFaces(), m_faceDataStriding, newStride, MAX_DATA_PER_FACE, fillValue);
}

// A striding above MAX_DATA_PER_EDGE, such as 5, answers ZV_FAILURE and changes nothing. On
// success m_edgeDataStriding is updated through the reference passed here.
zvResult zvaiNavMesh::setEdgeDataStriding(int newStride, EdgeData fillValue)
{
    return restrideData(m_edgeData, getNumEdges(), m_edgeDataStriding, newStride, MAX_DATA_PER_EDGE, fillValue);
}
