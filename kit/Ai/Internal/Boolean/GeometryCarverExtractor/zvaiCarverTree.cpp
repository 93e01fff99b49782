/*
 * Builds two AABB trees whose leaves carry indices into the carver and painter arrays, then
 * answers containment and overlap questions through them. Each query hands a small record object
 * to queryAabb; its processLeaf receives the candidate leaves and writes the answer into the
 * record or the caller's array. The containment records end the walk at the first hit, while the
 * collecting ones go on until the walk is done or memory runs out. build has to come first:
 * without a tree, points, triangles and boxes count as not carved, nothing is collected, and a
 * point keeps its current material. The arrays are borrowed, so their entries must stay in place
 * as long as the tree is queried.
 */
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>

#include <Ai/Internal/Boolean/zvaiAabbTreeSlot.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

namespace
{
    ZV_FORCE_INLINE zvAabb pointBox(const zvVector4f& p, zvReal r)
    {
        zvAabb box;
        zvVector4f d;
        d.setAll(r);
        box.m_min.setSub(p, d);
        box.m_max.setAdd(p, d);
        return box;
    }

    // Asks the volume about a batch of one point; the single bit starts at 0, so a point the
    // volume does not mark counts as outside.
    ZV_FORCE_INLINE bool pointInside(const zvaiVolume* volume, const zvVector4f& p)
    {
        zvBitField inside(1, 0);
        volume->calcPointsInside(&p, 1, inside);
        return inside.get(0) != 0;
    }

    /// Runs the leaf query over tree into indicesOut.
    zvResult collect(const zvcdDynamicAabbTree* tree, const zvAabb& aabb, zvArray<zvInt32>& out)
    {
        // A missing tree is not an error: the result stays a success and nothing is appended.
        zvResult result = ZV_SUCCESS;
        if (tree)
        {
            zvaiCarverTree::AabbCollector collector(out, result);
            tree->queryAabb(aabb, &collector);
        }
        return result;
    }
} // namespace

// With null trees and arrays, a query made before build finds nothing instead of failing.
zvaiCarverTree::zvaiCarverTree() : m_carverTree(ZV_NULL), m_painterTree(ZV_NULL), m_carvers(ZV_NULL), m_painters(ZV_NULL)
{
}

// Frees the trees alone; the carver and painter arrays belong to the caller.
zvaiCarverTree::~zvaiCarverTree()
{
    zvaiReleaseAabbTree(m_painterTree);
    zvaiReleaseAabbTree(m_carverTree);
}

zvResult zvaiCarverTree::build(const Carvers* carvers, const Painters* painters)
{
    // The leaves index the arrays they were built from: a tree kept for an
    // empty or null new array would be walked into it.
    zvaiReleaseAabbTree(m_carverTree);
    zvaiReleaseAabbTree(m_painterTree);
    m_carvers = carvers;
    m_painters = painters;
    const int numCarvers = carvers ? carvers->getSize() : 0;
    if (numCarvers > 0)
    {
        zvcdDynamicAabbTree* tree = zvaiRecreateAabbTree(m_carverTree);
        // Leaves are reserved for the whole array up front, so running out of memory is reported
        // before the first insert.
        if (!tree || tree->reserveLeaves(numCarvers).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int i = 0; i < numCarvers; i++)
        {
            const zvaiCarver* c = (*carvers)[i];
            if (c && c->getVolume())
            {
                zvAabb box;
                c->getVolume()->getAabb(box);
                // The leaf holds the array position, not a running count, so skipped entries leave
                // gaps: for {A, null, C} the leaves carry 0 and 2.
                tree->insert(box, zvUint32(i));
            }
            else
            {
                ZV_WARN_ONCE(0x73861fc7, "Skipping NULL carver. This may be due to incorrectly serialized carver.");
            }
        }
    }
    const int numPainters = painters ? painters->getSize() : 0;
    if (numPainters == 0)
    {
        return ZV_SUCCESS;
    }
    zvcdDynamicAabbTree* tree = zvaiRecreateAabbTree(m_painterTree);
    if (!tree || tree->reserveLeaves(numPainters).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < numPainters; i++)
    {
        const zvaiMaterialPainter* p = (*painters)[i];
        if (p && p->getVolume())
        {
            zvAabb box;
            p->getVolume()->getAabb(box);
            tree->insert(box, zvUint32(i));
        }
        else
        {
            ZV_WARN_ONCE(0x73861fc8,
                         "Skipping NULL material painter. This may be due to incorrectly serialized painter.");
        }
    }
    return ZV_SUCCESS;
}

// There is no range check: i must be a valid index, such as one taken from a leaf. The result is
// also null for a null array entry.
const zvaiCarver* zvaiCarverTree::getCarver(int i) const
{
    return m_carvers ? (*m_carvers)[i] : ZV_NULL;
}

const zvaiMaterialPainter* zvaiCarverTree::getPainter(int i) const
{
    return m_painters ? (*m_painters)[i] : ZV_NULL;
}

// The leaf can be dereferenced without a null check because build inserts only carvers that have a
// volume. Returning false after a hit ends the walk, as one containing carver is enough.
bool zvaiCarverTree::PointQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    m_found = pointInside((*m_carvers)[int(leafData)]->getVolume(), m_point);
    return !m_found;
}

// One carver has to contain the whole triangle; a triangle covered only by two carvers together is
// not reported as carved.
bool zvaiCarverTree::TriangleQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    m_found = (*m_carvers)[int(leafData)]->getVolume()->containsTriangle(m_vertices[0], m_vertices[1], m_vertices[2]);
    return !m_found;
}

bool zvaiCarverTree::AabbQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    m_found = (*m_carvers)[int(leafData)]->getVolume()->containsAabb(m_aabb);
    return !m_found;
}

bool zvaiCarverTree::AabbCollector::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    // Grows by doubling, with size + 1 as the lower bound so that an empty array can start:
    // capacity 0 becomes 1, capacity 4 becomes 8. When growth fails, the failure goes out through
    // m_result and the walk ends, leaving the indices found so far in the array.
    if (m_indices.getSize() == m_indices.getCapacity() &&
        m_indices.reserve(zvMax2(2 * m_indices.getCapacity(), m_indices.getSize() + 1)).isFailure())
    {
        m_result = ZV_FAILURE;
        return false;
    }
    m_indices.pushBackUnchecked(zvInt32(leafData));
    return true;
}

// Unlike the carver queries this one goes on after a hit, because the caller needs every painter
// containing the point to detect overlaps.
bool zvaiCarverTree::PainterQuery::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    const int i = int(leafData);
    const zvaiMaterialPainter* p = (*m_painterArray)[i];
    if (!pointInside(p->getVolume(), m_point))
    {
        return true;
    }
    if (m_painters.getSize() == m_painters.getCapacity() &&
        m_painters.reserve(zvMax2(2 * m_painters.getCapacity(), m_painters.getSize() + 1)).isFailure())
    {
        m_result = ZV_FAILURE;
        return false;
    }
    // The pointer is stored without a reference; the painters stay alive through the array the
    // tree was built from.
    m_painters.pushBackUnchecked(p);
    // Leaves may arrive in any order, so the highest index is tracked here rather than taken from
    // the last hit.
    m_highestIndex = zvMax2(m_highestIndex, i);
    return true;
}

bool zvaiCarverTree::isPointCarved(const zvVector4f& point) const
{
    if (!m_carverTree)
    {
        return false;
    }
    PointQuery q;
    q.m_tree = this;
    q.m_carvers = m_carvers;
    q.m_point = point;
    q.m_found = false;
    // The 0.01 margin only widens the choice of candidates; the volume still tests the exact
    // point.
    m_carverTree->queryAabb(pointBox(point, 0.01f), &q);
    return q.m_found;
}

bool zvaiCarverTree::isTriangleCarved(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const
{
    if (!m_carverTree)
    {
        return false;
    }
    TriangleQuery q;
    q.m_tree = this;
    q.m_carvers = m_carvers;
    q.m_vertices[0] = a;
    q.m_vertices[1] = b;
    q.m_vertices[2] = c;
    q.m_found = false;
    zvAabb box;
    box.m_min.setMin(a, b);
    box.m_min.setMin(box.m_min, c);
    box.m_max.setMax(a, b);
    box.m_max.setMax(box.m_max, c);
    m_carverTree->queryAabb(box, &q);
    return q.m_found;
}

bool zvaiCarverTree::isAabbCarved(const zvAabb& aabb) const
{
    if (!m_carverTree)
    {
        return false;
    }
    AabbQuery q;
    q.m_tree = this;
    q.m_carvers = m_carvers;
    q.m_aabb = aabb;
    q.m_found = false;
    zvAabb grown;
    zvVector4f d;
    d.setAll(0.01f);
    grown.m_min.setSub(aabb.m_min, d);
    grown.m_max.setAdd(aabb.m_max, d);
    // The tree is searched with the grown box, while the record keeps the original one for
    // containsAabb, so the margin cannot change the answer itself.
    m_carverTree->queryAabb(grown, &q);
    return q.m_found;
}

zvResult zvaiCarverTree::getOverlappingCarverIndices(const zvAabb& aabb, zvArray<zvInt32>& indicesOut) const
{
    if (collect(m_carverTree, aabb, indicesOut).isFailure())
    {
        return ZV_FAILURE;
    }
    // Walks backwards so that a removal cannot disturb the entries still to be visited.
    for (int k = indicesOut.getSize() - 1; k >= 0; k--)
    {
        const zvaiCarver* c = getCarver(indicesOut[k]);
        if (!c || !c->getVolume() || !c->getVolume()->mayOverlapAabb(aabb))
        {
            indicesOut.removeAt(k);
        }
    }
    return ZV_SUCCESS;
}

// The caller must release the reference taken on each appended carver. On failure nothing is
// appended and no reference is taken.
zvResult zvaiCarverTree::getOverlappingCarvers(const zvAabb& aabb, zvArray<const zvaiCarver*>& carversOut) const
{
    zvArray<zvInt32> indices;
    zvResult result = collect(m_carverTree, aabb, indices);
    // Room is made for every candidate before the first reference is taken, so the unchecked
    // pushes below fit even if none is filtered out.
    if (result.isSuccess() && carversOut.reserve(carversOut.getSize() + indices.getSize()).isFailure())
    {
        result = ZV_FAILURE;
    }
    if (result.isSuccess())
    {
        for (int k = 0; k < indices.getSize(); k++)
        {
            const zvaiCarver* c = getCarver(indices[k]);
            if (c && c->getVolume() && c->getVolume()->mayOverlapAabb(aabb))
            {
                c->addReference();
                carversOut.pushBackUnchecked(c);
            }
        }
    }
    indices.clearAndDeallocate();
    return result;
}

zvResult zvaiCarverTree::getOverlappingPainters(const zvAabb& aabb,
                                                zvArray<const zvaiMaterialPainter*>& paintersOut) const
{
    zvArray<zvInt32> indices;
    zvResult result = collect(m_painterTree, aabb, indices);
    if (result.isSuccess() && paintersOut.reserve(paintersOut.getSize() + indices.getSize()).isFailure())
    {
        result = ZV_FAILURE;
    }
    if (result.isSuccess())
    {
        for (int k = 0; k < indices.getSize(); k++)
        {
            const zvaiMaterialPainter* p = getPainter(indices[k]);
            // No null check is needed, since build gives leaves only to painters with a volume.
            // Box overlap alone decides here; the volume is not asked, as it is for carvers.
            p->addReference();
            paintersOut.pushBackUnchecked(p);
        }
    }
    indices.clearAndDeallocate();
    return result;
}

int zvaiCarverTree::getPainterMaterial(const zvVector4f& point, int currentMaterial,
                                       zvaiMaterialPainter::ResolveOverlapCallback* overlapCallback,
                                       zvResult& resultOut) const
{
    resultOut = ZV_SUCCESS;
    if (!m_painterTree)
    {
        return currentMaterial;
    }
    // The record writes through a reference to resultOut, so a failed allocation during the walk
    // is visible right after it.
    PainterQuery q(resultOut);
    q.m_point = point;
    q.m_tree = this;
    q.m_painterArray = m_painters;
    m_painterTree->queryAabb(pointBox(point, 1.1920929e-7f), &q);
    const int k = q.m_painters.getSize();
    if (k == 0 || resultOut.isFailure())
    {
        return currentMaterial;
    }
    // The callback decides when several painters contain the point or a material is already set.
    // One painter over material 0 is no conflict and skips it.
    if ((k > 1 || currentMaterial != 0) && overlapCallback)
    {
        return overlapCallback->resolveOverlap(point, currentMaterial, q.m_painters);
    }
    // Without a callback the painter latest in the array wins, even over a nonzero
    // currentMaterial: if painters 2 and 5 contain the point, painter 5 gives the material.
    return (*m_painters)[q.m_highestIndex]->getMaterial();
}
