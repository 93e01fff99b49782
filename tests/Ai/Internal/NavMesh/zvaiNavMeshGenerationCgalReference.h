#pragma once

// CGAL's constrained Delaunay triangulation of a polygon's edges, marked by
// the even-odd rule over the edges' multiplicities: the reference the
// triangulation of cut faces is held against. Include only where CGAL is.

#include "zvaiNavMeshGenerationTestPolygons.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <map>

namespace zvaiGenerationTest
{
    typedef CGAL::Exact_predicates_inexact_constructions_kernel CgalKernel;
    typedef CGAL::Triangulation_vertex_base_with_info_2<int, CgalKernel> CgalVertexBase;
    /// Face info: the number of odd-count crossings from the outside, -1 until reached.
    typedef CGAL::Triangulation_face_base_with_info_2<int, CgalKernel,
                                                      CGAL::Constrained_triangulation_face_base_2<CgalKernel>>
        CgalFaceBase;
    typedef CGAL::Triangulation_data_structure_2<CgalVertexBase, CgalFaceBase> CgalTds;
    typedef CGAL::Constrained_Delaunay_triangulation_2<CgalKernel, CgalTds, CGAL::Exact_predicates_tag> Cdt;

    /// The area of the faces one odd-count crossing from the outside, the ones the kit keeps.
    inline double evenOddReferenceArea(const Polygon& p, const std::vector<std::pair<double, double>>& points)
    {
        typedef CgalKernel K;

        Cdt cdt;
        std::vector<Cdt::Vertex_handle> v;
        for (size_t i = 0; i < points.size(); i++)
        {
            v.push_back(cdt.insert(K::Point_2(points[i].first, points[i].second)));
            v.back()->info() = int(i);
        }
        std::map<std::pair<int, int>, int> count;
        for (const auto& e : p.m_edges)
        {
            count[{std::min(e.first, e.second), std::max(e.first, e.second)}]++;
            cdt.insert_constraint(v[e.first], v[e.second]);
        }
        for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        {
            f->info() = -1;
        }
        std::vector<Cdt::Face_handle> current = {cdt.infinite_face()}, next;
        for (int l = 0; !current.empty(); l++)
        {
            while (!current.empty())
            {
                const Cdt::Face_handle f = current.back();
                current.pop_back();
                if (f->info() >= 0)
                {
                    continue;
                }
                f->info() = l;
                for (int i = 0; i < 3; i++)
                {
                    const Cdt::Face_handle g = f->neighbor(i);
                    if (g->info() >= 0)
                    {
                        continue;
                    }
                    bool odd = false;
                    if (f->is_constrained(i))
                    {
                        const int a = f->vertex(cdt.cw(i))->info(), b = f->vertex(cdt.ccw(i))->info();
                        odd = count[{std::min(a, b), std::max(a, b)}] % 2 == 1;
                    }
                    (odd ? next : current).push_back(g);
                }
            }
            current.swap(next);
        }
        double area = 0.0;
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        {
            if (f->info() == 1)
            {
                area += cdt.triangle(f).area();
            }
        }
        return area;
    }
} // namespace zvaiGenerationTest
