// Booleans against CGAL's Nef polyhedra on an exact kernel, seeded: pairs of
// convex bodies from random integer planes (given to CGAL as the same exact
// equations) and pairs of polycubes (L and U shapes, stacks, a hollow box).
// For every operation the volume of the result's solid cells and that of its
// rebuilt boundary polygons must be the reference's, and the boundary must be
// closed and manifold: every edge of its vertex geometry is used once in
// each direction.

#include <gtest/gtest.h>

#if ZV_TEST_HAVE_CGAL

#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarGeometryBooleanUtil.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdVertexGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <Support/zvTestSupport.h>

#include <CGAL/Convex_hull_3/dual/halfspace_intersection_3.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Nef_polyhedron_3.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/convert_nef_polyhedron_to_polygon_mesh.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace
{
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarSolid Solid;
    typedef zvcdPlanarGeometryBooleanUtil Util;
    // Constructed points are exact too, not just the predicates, so intersections of planes add no
    // rounding to the reference.
    typedef CGAL::Exact_predicates_exact_constructions_kernel Kernel;
    typedef CGAL::Nef_polyhedron_3<Kernel> Nef;
    typedef CGAL::Surface_mesh<Kernel::Point_3> Mesh;

    /// From the oriented triangles of its boundary, as a soup; reliable for
    /// a manifold body of one shell.
    double nefVolume(const Nef& nef)
    {
        if (nef.is_empty())
            return 0.0;
        std::vector<Kernel::Point_3> points;
        std::vector<std::vector<std::size_t>> triangles;
        CGAL::convert_nef_polyhedron_to_polygon_soup(nef, points, triangles, true);
        // Each determinant is six times the signed volume of the tetrahedron from the origin to
        // one triangle. Parts outside the body cancel between faces turned to and away from the
        // origin. The sum stays exact until the end, so that cancellation costs no digits even
        // though the bodies are far from the origin.
        Kernel::FT v = 0;
        for (const auto& t : triangles)
            for (size_t k = 1; k + 1 < t.size(); k++)
                v += CGAL::determinant(points[t[0]] - CGAL::ORIGIN, points[t[k]] - CGAL::ORIGIN,
                                       points[t[k + 1]] - CGAL::ORIGIN);
        return CGAL::to_double(v) / 6.0;
    }

    /// One solid volume bounded by one manifold shell, or nothing.
    bool hasOneSimpleShell(const Nef& nef)
    {
        // CGAL counts the unbounded outside as a volume and lists it first, so 2 means one solid
        // and std::next reaches it. The last two conditions ask for exactly one shell on it. A
        // hollow box fails, as its cavity is a third volume.
        return nef.is_empty() ||
               (nef.is_simple() && nef.number_of_volumes() == 2 &&
                std::next(nef.volumes_begin())->shells_begin() != std::next(nef.volumes_begin())->shells_end() &&
                std::next(std::next(nef.volumes_begin())->shells_begin()) ==
                    std::next(nef.volumes_begin())->shells_end());
    }

    /// A body as a kit operand (boundary geometry, solid from it) and as a Nef polyhedron.
    struct Body
    {
        Body() : op(new Operand()) {}
        ~Body() { op->removeReference(); }
        // The destructor releases op, so a copied Body would release the same reference twice.
        Body(const Body&) = delete;
        Body& operator=(const Body&) = delete;

        // Call this once the polygons are in place, because the solid is derived from them. The
        // operand keeps its own reference to the solid, so the one from its creation is given back
        // here.
        void finish()
        {
            Solid* solid = zvTest::planarSolidOfBoundary(*body.m_geometry);
            op->setGeometry(body.m_geometry);
            op->setSolid(solid);
            solid->removeReference();
        }

        zvTest::PlanarBody body;
        Operand* op;
        Nef nef;
        /// A polycube's disjoint cells, for the exact reference volumes.
        std::vector<std::array<int, 6>> cells;
    };

    // Sums the overlap of each pair of cells, with the low corner in entries 0 to 2 and the high
    // one in 3 to 5. The ranges 0 to 10 and 6 to 16 share 10 - 6 = 4, and separate ranges give 0.
    // As the cells of a body are disjoint, passing the same body twice yields its volume. The
    // product is a double because 900000 cubed would overflow an int.
    double cellsOverlap(const Body& a, const Body& b)
    {
        double v = 0.0;
        for (const auto& x : a.cells)
            for (const auto& y : b.cells)
            {
                double w = 1.0;
                for (int k = 0; k < 3; k++)
                    w *= std::max(0, std::min(x[3 + k], y[3 + k]) - std::max(x[k], y[k]));
                v += w;
            }
        return v;
    }

    /// The Nef polyhedron behind the exact planes nx x + ny y + nz z + w, around an inner point.
    struct ConvexNef
    {
        // The conversion to double loses nothing for the values used here, which stay far below
        // 2^53, so CGAL gets the same equation as the planar body.
        void add(zvInt64 nx, zvInt64 ny, zvInt64 nz, zvInt64 w)
        {
            planes.push_back(Kernel::Plane_3(double(nx), double(ny), double(nz), double(w)));
        }
        // The point must lie strictly on the negative side of every plane, as the intersection is
        // computed by duality around it.
        Nef build(double x, double y, double z) const
        {
            Mesh mesh;
            CGAL::halfspace_intersection_3(planes.begin(), planes.end(), mesh, Kernel::Point_3(x, y, z));
            return Nef(mesh);
        }
        std::vector<Kernel::Plane_3> planes;
    };

    void makeConvex(Body& b, std::mt19937& rng, const double (&centre)[3], double radius)
    {
        std::vector<zvUint32> planes;
        ConvexNef reference;
        const auto add = [&](zvInt64 nx, zvInt64 ny, zvInt64 nz, zvInt64 w)
        {
            planes.push_back(b.body.addPlane(nx, ny, nz, w));
            reference.add(nx, ny, nz, w);
        };
        // Six axis planes at 1.1 times the radius keep the body bounded whatever the random planes
        // do. For centre 100 and radius 10 the first axis gets x - 111 and -x + 89, that is the
        // range 89 to 111.
        for (int a = 0; a < 3; a++)
        {
            zvInt64 n[3] = {0, 0, 0};
            n[a] = 1;
            add(n[0], n[1], n[2], -std::llround(centre[a] + 1.1 * radius));
            add(-n[0], -n[1], -n[2], std::llround(centre[a] - 1.1 * radius));
        }
        std::uniform_int_distribution<int> comp(-1000, 1000);
        const int extra = int(rng() % 35);
        for (int i = 0; i < extra; i++)
        {
            const zvInt64 n[3] = {comp(rng), comp(rng), comp(rng)};
            const double len = std::sqrt(double(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
            // Components are integers, so this is only true for the zero normal, which describes
            // no plane.
            if (len < 1.0)
                continue;
            // Places the plane at distance radius from the centre, on the side its normal points
            // to. The centre gives -radius * len, which is well below zero even after rounding, so
            // it remains a valid inner point for the reference.
            const double w =
                -(double(n[0]) * centre[0] + double(n[1]) * centre[1] + double(n[2]) * centre[2] + radius * len);
            add(n[0], n[1], n[2], std::llround(w));
        }
        b.body.addConvexBody(planes);
        b.nef = reference.build(centre[0], centre[1], centre[2]);
        b.finish();
    }

    /// Cells of a 3 x 3 x 3 lattice as one body: each cell face whose
    /// neighbour is empty becomes a polygon.
    void makePolycube(Body& b, const std::vector<int>& cells, const int (&origin)[3], int size)
    {
        // All cells are marked before any face is made, since a face depends on neighbours that
        // may come later in the list.
        std::vector<bool> filled(27, false);
        for (int c : cells)
            filled[c] = true;
        b.nef = Nef(Nef::EMPTY);
        for (int c : cells)
        {
            // Cell number = i + 3 j + 9 k, so cell 14 is (2, 1, 1): 2 + 3 + 9.
            const int ijk[3] = {c % 3, c / 3 % 3, c / 9};
            int lo[3], hi[3];
            int mask = 0;
            for (int a = 0; a < 3; a++)
            {
                lo[a] = origin[a] + ijk[a] * size;
                hi[a] = lo[a] + size;
                // Bit 2a + s stands for the face on axis a, with s = 0 for the positive side and 1
                // for the negative one; the lower y face is bit 3. Only faces without a filled
                // neighbour get their bit, so no polygons end up between two cells.
                for (int s = 0; s < 2; s++)
                {
                    int n[3] = {ijk[0], ijk[1], ijk[2]};
                    n[a] += s == 0 ? 1 : -1;
                    const bool inside = n[a] >= 0 && n[a] < 3;
                    // The range test comes first and keeps the index within the 27 entries.
                    if (!inside || !filled[n[0] + 3 * n[1] + 9 * n[2]])
                        mask |= 1 << (2 * a + s);
                }
            }
            b.body.addBox(lo, hi, false, mask);
            b.cells.push_back({lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
            ConvexNef box;
            for (int a = 0; a < 3; a++)
            {
                zvInt64 n[3] = {0, 0, 0};
                n[a] = 1;
                box.add(n[0], n[1], n[2], -hi[a]);
                box.add(-n[0], -n[1], -n[2], lo[a]);
            }
            b.nef += box.build(0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2]));
        }
        // Replaces the union by the closure of its interior, so that no face or edge without
        // volume is left in the reference.
        b.nef = b.nef.regularization();
        b.finish();
    }

    std::vector<int> randomCells(std::mt19937& rng)
    {
        static const std::vector<std::vector<int>> shapes = {
            {0, 1, 2, 5, 8},             // L
            {0, 3, 6, 7, 8, 5, 2},       // U
            {0, 1, 3, 4, 9, 10, 12, 13}, // a 2 x 2 x 2 block
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, // hollow
        };
        // Kinds 0 to 3 pick a fixed shape; 4 and 5, a third of the draws on average, make a random
        // set of 3 to 8 distinct cells. Such a set may fall into pieces or touch only along edges.
        const int kind = int(rng() % 6);
        if (kind < 4)
            return shapes[kind];
        std::vector<int> cells;
        const int n = 3 + int(rng() % 6);
        while (int(cells.size()) < n)
        {
            const int c = int(rng() % 27);
            if (std::find(cells.begin(), cells.end(), c) == cells.end())
                cells.push_back(c);
        }
        return cells;
    }

    /// Every edge of the geometry's vertex geometry used as often in each
    /// direction, and (manifold) once each unless manifoldOnly is false:
    /// pieces that touch along an edge use it twice each way.
    ::testing::AssertionResult closedAndManifold(const zvcdPlanarGeometry& geometry, bool manifoldOnly)
    {
        zvcdVertexGeometry* v = zvcdVertexGeometry::createFromPlanarGeometry(geometry);
        zvArray<zvUint32> ids;
        v->collectAllPolygons(ids);
        std::map<zvUint32, std::pair<int, int>> uses;
        for (int i = 0; i < ids.getSize(); i++)
        {
            const zvcdVertexGeometry::VPolygon p = v->getPolygon(ids[i]);
            for (int k = 0; k < p.getNumEdges(); k++)
            {
                const zvUint32 e = p.getEdgeId(k);
                // The masked id names the edge and the flag its direction, so both uses of an edge
                // land in the same entry: unflipped ones in first, flipped ones in second.
                auto& u = uses[e & zvcdVertexGeometry::EDGE_ID_MASK];
                (e & zvcdVertexGeometry::FLIPPED_EDGE_FLAG) ? u.second++ : u.first++;
            }
        }
        v->removeReference();
        // A plain closed edge counts 1 + 1. Two cubes touching along an edge give 2 + 2, which
        // passes only when manifoldOnly is false, and 2 + 1 fails in either case because a face is
        // missing.
        for (const auto& kv : uses)
            if (kv.second.first != kv.second.second || kv.second.first == 0 || (manifoldOnly && kv.second.first != 1))
                return ::testing::AssertionFailure()
                       << "edge " << kv.first << " used " << kv.second.first << " + " << kv.second.second;
        return ::testing::AssertionSuccess();
    }

    /// Polygons with fewer than three boundary planes or no area.
    int countDegeneratePolygons(const zvcdPlanarGeometry& geometry)
    {
        zvArray<zvUint32> ids;
        geometry.collectAllPolygons(ids);
        int bad = 0;
        for (int i = 0; i < ids.getSize(); i++)
        {
            const int n = geometry.getPolygons()->getNumBoundaryPlanes(ids[i]);
            if (n < 3)
            {
                bad++;
                continue;
            }
            // Twice the volume of a cone over the polygon from a point off its plane is zero only for no area.
            const auto polygon = geometry.getPolygons()->getPolygon(ids[i]);
            zvcdPlanarGeometryPrimitives::Plane s;
            geometry.getPlanesCollection()->getPlane(polygon.getSupportPlaneId(), s);
            std::vector<zvVector4d> c(n);
            for (int k = 0; k < n; k++)
            {
                zvcdPlanarGeometryPrimitives::Plane t[3];
                t[0] = s;
                // Corner k is where the support plane meets the boundary planes k - 1 and k.
                // Adding n before the modulo makes corner 0 use the last plane, n - 1.
                geometry.getPlanesCollection()->getPlane(polygon.getBoundaryPlaneId((k + n - 1) % n), t[1]);
                geometry.getPlanesCollection()->getPlane(polygon.getBoundaryPlaneId(k), t[2]);
                zvcdPlanarGeometry::approximateVertex(t, c[k]);
            }
            double ax = 0, ay = 0, az = 0;
            for (int k = 1; k + 1 < n; k++)
            {
                const double u[3] = {c[k].getComponent<0>() - c[0].getComponent<0>(),
                                     c[k].getComponent<1>() - c[0].getComponent<1>(),
                                     c[k].getComponent<2>() - c[0].getComponent<2>()};
                const double w[3] = {c[k + 1].getComponent<0>() - c[0].getComponent<0>(),
                                     c[k + 1].getComponent<1>() - c[0].getComponent<1>(),
                                     c[k + 1].getComponent<2>() - c[0].getComponent<2>()};
                ax += u[1] * w[2] - u[2] * w[1];
                ay += u[2] * w[0] - u[0] * w[2];
                az += u[0] * w[1] - u[1] * w[0];
            }
            // The sum of the cross products is twice the polygon's area as a vector. The
            // comparison is exact, so only a polygon that collapsed completely counts, not a thin
            // one.
            if (ax == 0.0 && ay == 0.0 && az == 0.0)
                bad++;
        }
        return bad;
    }

    void checkPair(Body& a, Body& b, int pairIndex, bool manifold)
    {
        const double va = zvTest::planarSolidVolume(a.op->getSolid());
        const double vb = zvTest::planarSolidVolume(b.op->getSolid());
        // Both inputs are checked first, so that a wrong volume further down points to the Boolean
        // operation and not to how the bodies were built.
        ASSERT_NEAR(va, a.cells.empty() ? nefVolume(a.nef) : cellsOverlap(a, a), 1e-9 * va);
        ASSERT_NEAR(vb, b.cells.empty() ? nefVolume(b.nef) : cellsOverlap(b, b), 1e-9 * vb);
        // Tolerances relate to the size of the inputs because the expected volume itself may be
        // zero, as for the intersection of separate bodies.
        const double scale = va + vb;
        Operand::PolygonsManager polys(8);
        Operand::CellsManager cells(8);
        // Cycles with the pair index: pairs 1 and 3 of each four use the pools, and pair 3 also
        // asks for connectivity.
        const bool pooled = pairIndex % 2 == 1, connectivity = pairIndex % 4 == 3;
        for (Util::Operation op : {Util::OP_UNION, Util::OP_INTERSECTION, Util::OP_DIFFERENCE})
        {
            SCOPED_TRACE(testing::Message() << "pair " << pairIndex << " op " << op);
            // Nef operations work on point sets: bodies that merely touch intersect in a flat
            // face, and a difference lacks the boundary it shares with b. Regularization removes
            // such leftovers, so only volume is compared.
            const Nef reference = op == Util::OP_UNION          ? (a.nef + b.nef).regularization()
                                  : op == Util::OP_INTERSECTION ? (a.nef * b.nef).regularization()
                                                                : (a.nef - b.nef).regularization();
            double expected = nefVolume(reference);
            if (!a.cells.empty())
            {
                // Polycubes: exact from their cells; CGAL's where its boundary converts.
                const double vab = cellsOverlap(a, b);
                // With volumes 8 and 8 and an overlap of 2, the union is 14, the intersection 2
                // and the difference 6.
                const double exact = op == Util::OP_UNION          ? va + vb - vab
                                     : op == Util::OP_INTERSECTION ? vab
                                                                   : va - vab;
                // The volume read from CGAL's boundary is relied on only for a single simple
                // shell. Where it is, it confirms the sum over the cells, which is then used in
                // either case.
                if (hasOneSimpleShell(reference))
                {
                    EXPECT_NEAR(expected, exact, 1e-9 * scale);
                }
                expected = exact;
            }
            zvTest::MessageCapture capture;
            Operand* out = ZV_NULL;
            Util::compute(a.op, op, b.op, &out, ZV_NULL, connectivity, pooled, &polys, &cells);
            ASSERT_NE(out, nullptr);
            EXPECT_NEAR(zvTest::planarSolidVolume(out->getSolid()), expected, 1e-5 * scale);
            // The sources have to be added before buildGeometry, which takes the result's polygons
            // from them. In a difference the faces from b bound the result from the other side, so
            // they are flipped.
            out->addGeomSource(Operand::GeomSource(a.op->getGeometry(), 1, false));
            out->addGeomSource(Operand::GeomSource(b.op->getGeometry(), 1, op == Util::OP_DIFFERENCE));
            out->buildGeometry(true, true);
            ASSERT_NE(out->getGeometry(), nullptr);
            EXPECT_NEAR(zvTest::planarGeometryVolume(out->getGeometry()), expected, 1e-5 * scale);
            EXPECT_TRUE(closedAndManifold(*out->getGeometry(), manifold));
            EXPECT_EQ(countDegeneratePolygons(*out->getGeometry()), 0);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
            // Released in each pass, before the pools it may draw on are destroyed at the end of
            // the function.
            out->removeReference();
        }
    }
} // namespace

TEST(PlanarGeometryBooleanCgal, ConvexBodies)
{
    for (int i = 0; i < 200; i++)
    {
        // Each pair has its own seed, so a failing one can be repeated from its index without
        // running those before it.
        std::mt19937 rng(7000 + i);
        std::uniform_real_distribution<double> c(3e6, 5.4e6), r(3e5, 1e6), d(-0.7, 0.7);
        const double ra = r(rng), rb = r(rng);
        const double ca[3] = {c(rng), c(rng), c(rng)};
        // The centres differ by up to 0.7 of the summed radii on each axis, which gives deep
        // overlaps, slight ones and complete misses.
        const double cb[3] = {ca[0] + d(rng) * (ra + rb), ca[1] + d(rng) * (ra + rb), ca[2] + d(rng) * (ra + rb)};
        Body a, b;
        makeConvex(a, rng, ca, ra);
        makeConvex(b, rng, cb, rb);
        checkPair(a, b, i, true);
        // A failed ASSERT leaves only checkPair, so the loop has to stop itself.
        if (HasFatalFailure())
            return;
    }
}

TEST(PlanarGeometryBooleanCgal, Polycubes)
{
    for (int i = 0; i < 50; i++)
    {
        std::mt19937 rng(9000 + i);
        std::uniform_int_distribution<int> o(1000000, 2000000), s(300000, 900000);
        const int size = s(rng);
        const int oa[3] = {o(rng), o(rng), o(rng)};
        // The second lattice on the first's grid half the time: coplanar faces and shared edges.
        const bool aligned = rng() % 2 == 0;
        // On the shared grid the second body moves by 0 to 2 cells in x, none in y and 0 or 1 in
        // z. The lattices are three cells wide, so they always share some cell positions.
        const int ob[3] = {aligned ? oa[0] + size * int(rng() % 3) : o(rng), aligned ? oa[1] : o(rng),
                           aligned ? oa[2] + size * int(rng() % 2) : o(rng)};
        Body a, b;
        makePolycube(a, randomCells(rng), oa, size);
        makePolycube(b, randomCells(rng), ob, aligned ? size : s(rng));
        // Passes false because cells may touch along an edge only, and that edge is then used
        // twice in each direction.
        checkPair(a, b, i, false);
        if (HasFatalFailure())
            return;
    }
}

#else

// Has the name of the real test, so a build without CGAL shows it as skipped instead of leaving it
// out silently.
TEST(PlanarGeometryBooleanCgal, ConvexBodies)
{
    GTEST_SKIP() << "CGAL not found: install libcgal-dev for the comparison with its Nef polyhedra";
}

#endif
