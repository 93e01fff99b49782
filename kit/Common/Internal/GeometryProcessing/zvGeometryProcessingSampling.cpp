/*
 * Draws random points on a set of triangles or inside a closed mesh, and evens out the latter. The
 * surface sampler stores running sums of triangle area and finds a triangle by binary search in
 * them, so triangles must be added before sampling. Volume points come from rejection sampling in
 * the mesh's bounding box. They then serve as seeds: each pass draws a fresh batch, adds every
 * sample to its nearest seed through a box tree, and moves the seeds to the weighted centroids.
 * One generator feeds all the draws of a call, so their order decides the result.
 */
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Common/Internal/GeometryProcessing/zvaiTriangleUtil.h>

namespace
{
    // A leaf is one seed, stored as a box with equal corners and carrying the seed's number; node
    // 0 means no node.
    typedef zvcdDynamicTree::DefaultTree48Storage SeedTree;

    /// The density used when the caller gives none; made once, even with callers on several threads.
    const zvGeometryProcessing::Density& defaultDensity()
    {
        static const zvGeometryProcessing::ConstFunction<zvGeometryProcessing::Density> one(1.0f);
        return one;
    }

    // Clamps p into the box and measures to the clamped point, so a point inside gives 0. With a
    // box from 0 to 1 on x and p at x = 3, the clamp gives 1 and the result is 4.
    zvReal pointAabbDistanceSquared(const zvVector4f& p, const zvAabb& box)
    {
        zvVector4f c;
        c.setMin(p, box.m_max);
        c.setMax(c, box.m_min);
        c.sub(p);
        return c.lengthSquared<3>().getReal();
    }

    /// The leaf whose point is nearest q (ties: the one found first); 0 for an empty tree.
    zvUint32 findNearestLeaf(const SeedTree& tree, const zvVector4f& q, zvArray<zvUint32>& stack)
    {
        zvReal best = 3.40282002e+38f;
        zvUint32 answer = 0;
        // The caller owns the stack so that its memory serves many queries; leftovers of an
        // earlier one are dropped here.
        stack.setSize(0);
        if (tree.getRoot() != 0 && !(pointAabbDistanceSquared(q, tree.getNode(tree.getRoot()).getAabb()) > best))
        {
            stack.pushBack(tree.getRoot());
        }
        while (!stack.isEmpty())
        {
            // A stacked node is not tested again against a best that has shrunk since; its
            // children or its leaf distance are, so the answer stays right.
            zvUint32 node = stack.back();
            stack.popBack();
            for (;;)
            {
                const SeedTree::Node& n = tree.getNode(node);
                if (n.isLeaf())
                {
                    zvVector4f centre;
                    // The corners of a seed's box are equal, so their midpoint is the seed itself.
                    centre.setAdd(n.getAabb().m_min, n.getAabb().m_max);
                    centre.mul(zvSimdReal(0.5f));
                    centre.sub(q);
                    const zvReal d = centre.lengthSquared<3>().getReal();
                    if (d < best)
                    {
                        best = d;
                        answer = node;
                    }
                    break;
                }
                const zvUint32 c0 = zvUint32(n.getChild(0)), c1 = zvUint32(n.getChild(1));
                const zvReal d0 = pointAabbDistanceSquared(q, tree.getNode(c0).getAabb());
                const zvReal d1 = pointAabbDistanceSquared(q, tree.getNode(c1).getAabb());
                const bool v0 = !(d0 > best), v1 = !(d1 > best);
                if (v0 && v1)
                {
                    const bool secondFirst = d1 < d0;
                    // The nearer child is walked first and the farther one waits: an early small
                    // best prunes more of the tree.
                    stack.pushBack(secondFirst ? c0 : c1);
                    node = secondFirst ? c1 : c0;
                }
                else if (v0 || v1)
                {
                    node = v0 ? c0 : c1;
                }
                else
                {
                    break;
                }
            }
        }
        return answer;
    }

    // Puts p times d in xyz and d in w, so that sums of these divide by their w to a weighted
    // mean. x = 2 with weight 1 plus x = 5 with weight 3 gives 17 and w = 4, hence 4.25.
    zvVector4f weighted(const zvVector4f& p, zvReal d)
    {
        zvVector4f w = p;
        w.mul(zvSimdReal(d));
        w.setComponent<3>(d);
        return w;
    }

    zvAabb pointBox(const zvVector4f& p)
    {
        zvVector4f q = p;
        // Callers pass points whose w holds 1 or a weight sum; it must not enter the box.
        q.setComponent<3>(0.0f);
        return zvAabb(q, q);
    }
} // namespace

// Surface sampler

void zvGeometryProcessing::SurfaceSampler::clear()
{
    m_entries.setSize(0);
    // Must be reset with the entries, since the next triangle's range starts at this sum.
    m_totalWeight = 0.0f;
}

void zvGeometryProcessing::SurfaceSampler::addTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                       int triangleIndex)
{
    Entry e;
    // The sum before this triangle is added, so an entry covers the values from its own start to
    // the next one's. Doubled areas 2, 4, 2 give starts 0, 2, 6 and a total of 8.
    e.m_cumulative = m_totalWeight;
    e.m_triangle = triangleIndex;
    m_entries.pushBack(e);
    zvSimdReal area;
    // The factor of two cancels, because sample scales its random value by the same total.
    zvaiTriangleUtil::doubledArea(area, a, b, c);
    m_totalWeight += area.getReal();
}

void zvGeometryProcessing::SurfaceSampler::addGeometry(const zvGeometry& geometry, int indexBase)
{
    if (!geometry.isValid())
    {
        ZV_WARN(0x5A3E91C4, "Invalid geometry: no triangles sampled");
        return;
    }
    m_entries.reserve(m_entries.getSize() + geometry.m_triangles.getSize());
    for (int i = 0; i < geometry.m_triangles.getSize(); i++)
    {
        const zvGeometry::Triangle& t = geometry.m_triangles[i];
        addTriangle(geometry.m_vertices[t.m_a], geometry.m_vertices[t.m_b], geometry.m_vertices[t.m_c], i + indexBase);
    }
}

// Linear search for the entry's position, not the triangle index; the first match wins when an
// index was added twice.
int zvGeometryProcessing::SurfaceSampler::findTriangle(int triangleIndex) const
{
    for (int i = 0; i < m_entries.getSize(); i++)
    {
        if (m_entries[i].m_triangle == triangleIndex)
        {
            return i;
        }
    }
    return -1;
}

// Finds the last entry starting at or below value, or some entry with exactly that start; -1 only
// without entries. For starts 0, 2, 6 and value 5, the middle start 2 moves lo to 2, and the step
// back from 6 gives entry 1.
int zvGeometryProcessing::SurfaceSampler::locate(float value) const
{
    const int n = m_entries.getSize();
    if (n == 0)
    {
        return -1;
    }
    int lo = 0, hi = n - 1;
    int answer = -1;
    while (lo < hi)
    {
        const int mid = (lo + hi) >> 1;
        const float key = m_entries[mid].m_cumulative;
        if (value < key)
        {
            hi = mid;
        }
        else if (value > key)
        {
            lo = mid + 1;
        }
        else
        {
            answer = mid;
            break;
        }
    }
    if (answer < 0)
    {
        answer = lo;
    }
    // Entries before lo start below value, so one step back is enough; a value beyond the last
    // start keeps the last entry.
    while (answer > 0 && value < m_entries[answer].m_cumulative)
    {
        answer--;
    }
    return answer;
}

int zvGeometryProcessing::SurfaceSampler::sample(zvJkissRandomGenerator& generator, zvVector4f& barycentricOut) const
{
    if (m_entries.isEmpty())
    {
        return -1;
    }
    // The entries are not empty here, so locate returns a valid position even when the total
    // weight is 0.
    const int i = locate(generator.nextReal() * m_totalWeight);
    generator.nextBarycentric(barycentricOut);
    return m_entries[i].m_triangle;
}

// Volume sampling and relaxation

bool zvGeometryProcessing::sampleVolume(const zvgpMesh& mesh, int count, zvArray<zvVector4f>& pointsOut,
                                        zvPseudoRandomGenerator& generator)
{
    const zvAabb box = mesh.getVerticesAabb();
    zvVector4f extent;
    extent.setSub(box.m_max, box.m_min);
    // Limits misses in a row, not in total: a count of 100 gives up at the 801st. Points found
    // before that stay in pointsOut.
    const int budget = 8 * count;
    int wanted = count;
    int misses = 0;
    while (wanted > 0)
    {
        zvVector4f p = generator.nextVector01();
        p.mul(extent);
        p.add(box.m_min);
        zvVector4f direction;
        zvVector4fComparison inside;
        mesh.locate(p, direction, inside);
        if (inside.anyIsSet())
        {
            p.setComponent<3>(1.0f);
            pointsOut.pushBack(p);
            wanted--;
            misses = 0;
        }
        else if (++misses > budget)
        {
            return false;
        }
    }
    return true;
}

bool zvGeometryProcessing::distributePointsInVolume(const zvGeometry& geometry, int count, zvArray<zvVector4f>& points,
                                                    int iterations, zvUint32 seed, const Density* density)
{
    const Density& f = density ? *density : defaultDensity();
    zvPseudoRandomGenerator generator(seed);
    zvgpMesh* mesh = new zvgpMesh();
    zvTransformf identity;
    identity.setIdentity();
    mesh->appendGeometry(geometry, identity, -1, false, true);
    mesh->assignVertexNormals();
    mesh->rebuildTrianglesTree(0.0f);

    // Points already in the array are kept; seed i is points[first + i] from here on.
    const int first = points.getSize();
    bool ok = sampleVolume(*mesh, count, points, generator);
    if (ok && iterations > 0)
    {
        SeedTree tree;
        zvArray<zvVector4f> positions;
        positions.reserve(count);
        for (int i = 0; i < count; i++)
        {
            zvVector4f& seedPoint = points[first + i];
            tree.insert(pointBox(seedPoint), zvUint32(i));
            // The tree and positions need the plain position, so both are filled before the entry
            // turns into a weighted sum.
            positions.pushBack(seedPoint);
            seedPoint = weighted(seedPoint, f.evaluate(seedPoint));
        }
        if (tree.rebuildSAH(tree.getRoot(), true, 32, 16) == ZV_SUCCESS)
        {
            tree.compact();
        }
        // Compaction renumbers the nodes: find each seed's leaf again.
        zvArray<zvUint32> leafOf, stack;
        leafOf.setSize(count);
        for (zvUint32 node = tree.getRoot(); node != 0; node = tree.nextNode(node, 0))
        {
            if (tree.isLeaf(node))
            {
                leafOf[int(tree.getLeafData(node))] = node;
            }
        }
        // Two samples per seed within fixed bounds: 50 seeds draw 256, 1000 draw 2000, 10000 draw
        // 8192.
        int batch = 2 * count;
        batch = batch < 256 ? 256 : (batch > 8192 ? 8192 : batch);
        zvArray<zvVector4f> samples;
        for (int pass = 0; ok && pass < iterations; pass++)
        {
            samples.setSize(0);
            if (!sampleVolume(*mesh, batch, samples, generator))
            {
                ok = false;
                break;
            }
            for (const zvVector4f& s : samples)
            {
                const zvUint32 leaf = findNearestLeaf(tree, s, stack);
                if (leaf != 0)
                {
                    // The sum already holds the seed itself as one sample, so a seed that attracts
                    // none keeps its place, up to rounding.
                    points[first + int(tree.getLeafData(leaf))].add(weighted(s, f.evaluate(s)));
                }
            }
            // Seeds move only after the whole batch is assigned, so all samples of a pass are
            // measured against the same positions.
            for (int i = 0; i < count; i++)
            {
                zvVector4f& seedPoint = points[first + i];
                const zvReal w = seedPoint.getComponent<3>();
                // A region without weight has no centroid: the seed stays where it was.
                if (w != 0.0f)
                {
                    zvVector4f p = seedPoint;
                    p.mul(zvSimdReal(1.0f / w));
                    positions[i] = p;
                    // leafOf is not refilled between passes, so this relies on update leaving the
                    // leaf at its node number.
                    tree.update(leafOf[i], pointBox(p));
                }
                // Starts the next pass's sum afresh from the moved seed, dropping this pass's
                // samples.
                seedPoint = weighted(positions[i], f.evaluate(positions[i]));
            }
        }
        samples.clearAndDeallocate();
        positions.clearAndDeallocate();
        leafOf.clearAndDeallocate();
        stack.clearAndDeallocate();
    }
    mesh->removeReference();
    return ok;
}

bool zvGeometryProcessing::distributePointsInVolume(const zvGeometry& geometry, int count, zvArray<zvVector4f>& points,
                                                    int iterations)
{
    // The fixed seed makes repeated calls draw the same random sequence; the null density selects
    // the uniform one.
    return distributePointsInVolume(geometry, count, points, iterations, 0, ZV_NULL);
}
