/*
 * Draws a scene in software and writes the picture to a file. The camera becomes a View, and
 * Raster takes each mesh from its own space through world and view space to pixels, cutting it at
 * the near plane before the perspective division. Solid triangles are sorted out by a depth kept
 * for each pixel. Lines and captions test no depth, so render draws the solids of both the
 * retained shapes and the last frame first, then the lines, then the text. Raster only refers to
 * the picture and the view, which must outlive it.
 */
#include "VdbViewerRender.h"

#include <Picture/VPicture.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zvVdbViewer
{
    namespace
    {
        Vec3 sub(const Vec3& a, const Vec3& b)
        {
            return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        }
        float dot(const Vec3& a, const Vec3& b)
        {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        }
        Vec3 cross(const Vec3& a, const Vec3& b)
        {
            return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        }
        // A vector too short to have a direction, or one holding NaN, gives exactly zero instead
        // of a division by almost nothing. makeView relies on that exact zero to choose its
        // fallbacks.
        Vec3 normalized(const Vec3& a)
        {
            const float l = std::sqrt(dot(a, a));
            return l > 1e-20f ? Vec3{a[0] / l, a[1] / l, a[2] / l} : Vec3{0, 0, 0};
        }

        // A camera as three axes and a projection: m_focal is in pixels, and m_cx and m_cy are the
        // picture's centre.
        struct View
        {
            Vec3 m_eye, m_right, m_up, m_forward;
            float m_focal, m_near, m_cx, m_cy;

            /// Right, up and depth along the view.
            Vec3 toView(const Vec3& p) const
            {
                const Vec3 d = sub(p, m_eye);
                return {dot(d, m_right), dot(d, m_up), dot(d, m_forward)};
            }
            /// Screen x, y and depth of a point in view space in front of the near plane.
            Vec3 screen(const Vec3& v) const
            {
                // The depth must be positive, which the cut at the near plane ensures. Rows count
                // downwards, hence the minus for y. With a focal length of 100 and a centre x of
                // 160, the point (1, 0, 2) lands at x = 160 + 50 = 210.
                return {m_cx + m_focal * v[0] / v[2], m_cy - m_focal * v[1] / v[2], v[2]};
            }
        };

        // The alpha byte is ignored, so everything is drawn opaque. Clamping comes before the cast
        // because a float outside the range of unsigned char has no defined conversion. 0xFFFF0000
        // at shade 0.35 gives (89, 0, 0).
        VRgb rgbOf(zvUint32 argb, float shade)
        {
            auto c = [&](int shift)
            { return (unsigned char)std::clamp(float((argb >> shift) & 0xFF) * shade, 0.0f, 255.0f); };
            return {c(16), c(8), c(0)};
        }

        class Raster
        {
        public:
            // Depths start at the largest float, so the first surface to reach a pixel wins it.
            // The sizes are widened before they are multiplied, so the product is not limited to
            // int.
            Raster(VPicture& picture, const View& view)
                : m_picture(picture), m_view(view),
                  m_depth(size_t(picture.Width()) * size_t(picture.Height()), std::numeric_limits<float>::max())
            {
            }

            void triangle(const Vec3& a, const Vec3& b, const Vec3& c, zvUint32 color)
            {
                const Vec3 n = normalized(cross(sub(b, a), sub(c, a)));
                // Lit from above and behind the camera; both faces shade alike.
                const Vec3 light = normalized({0.3f, 1.0f, 0.5f});
                // Runs from 0.35 for a face edge-on to the light up to 1. A triangle without area
                // has a zero normal and gets 0.35.
                const float shade = 0.35f + 0.65f * std::fabs(dot(n, light));
                const VRgb rgb = rgbOf(color, shade);
                // Clipped against the near plane in view space, then drawn as a fan.
                Vec3 in[3] = {m_view.toView(a), m_view.toView(b), m_view.toView(c)};
                // Cutting a triangle with one plane leaves at most four corners: two kept and two
                // on the plane.
                Vec3 out[4];
                int count = 0;
                for (int i = 0; i < 3; ++i)
                {
                    const Vec3& u = in[i];
                    const Vec3& v = in[(i + 1) % 3];
                    const bool uIn = u[2] >= m_view.m_near, vIn = v[2] >= m_view.m_near;
                    if (uIn)
                        out[count++] = u;
                    // The ends lie on different sides, so their depths differ and the division is
                    // sound. With near 1, u at depth 3 and v at 0, t is 2/3. The depth is set to
                    // the near value itself, so rounding cannot leave it behind the plane.
                    if (uIn != vIn)
                    {
                        const float t = (m_view.m_near - u[2]) / (v[2] - u[2]);
                        out[count++] = {u[0] + t * (v[0] - u[0]), u[1] + t * (v[1] - u[1]), m_view.m_near};
                    }
                }
                // Four corners give the triangles 0 1 2 and 0 2 3; with none left the loop does
                // not run.
                for (int i = 1; i + 1 < count; ++i)
                    fill(m_view.screen(out[0]), m_view.screen(out[i]), m_view.screen(out[i + 1]), rgb);
            }

            void fill(const Vec3& p0, const Vec3& p1, const Vec3& p2, const VRgb& rgb)
            {
                // Twice the area, signed by the winding. Dividing the weights by it cancels the
                // sign, so both windings are filled.
                const float area = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]);
                // Also false for NaN: outside bytes may place anything anywhere.
                const float limit = 1e6f;
                for (const Vec3* p : {&p0, &p1, &p2})
                    if (!(std::fabs((*p)[0]) < limit && std::fabs((*p)[1]) < limit && std::isfinite((*p)[2])))
                        return;
                // Written as a negated comparison to catch NaN too; a sliver this thin would make
                // the weights below divide by almost zero.
                if (!(std::fabs(area) >= 1e-12f))
                    return;
                const int w = m_picture.Width(), h = m_picture.Height();
                // The box around the triangle is limited to the picture, so the depth index stays
                // in range. A triangle wholly off to one side leaves a start beyond its end: x
                // from 400 in a picture 320 wide gives 400 to 319, and nothing is drawn.
                const int x0 = std::max(0, int(std::floor(std::min({p0[0], p1[0], p2[0]}))));
                const int x1 = std::min(w - 1, int(std::ceil(std::max({p0[0], p1[0], p2[0]}))));
                const int y0 = std::max(0, int(std::floor(std::min({p0[1], p1[1], p2[1]}))));
                const int y1 = std::min(h - 1, int(std::ceil(std::max({p0[1], p1[1], p2[1]}))));
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x)
                    {
                        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                        // Each weight is the share of the area opposite its corner: 1 at that
                        // corner, 0 on the far edge. Zero counts as inside, so a pixel centre on
                        // an edge shared by two triangles is not skipped by both.
                        const float w0 = ((p1[0] - px) * (p2[1] - py) - (p1[1] - py) * (p2[0] - px)) / area;
                        const float w1 = ((p2[0] - px) * (p0[1] - py) - (p2[1] - py) * (p0[0] - px)) / area;
                        const float w2 = 1.0f - w0 - w1;
                        if (w0 < 0 || w1 < 0 || w2 < 0)
                            continue;
                        const float z = w0 * p0[2] + w1 * p1[2] + w2 * p2[2];
                        float& d = m_depth[size_t(y) * size_t(w) + size_t(x)];
                        // At equal depth the surface drawn first stays, so a retained shape wins
                        // over one of the last frame in the same place.
                        if (z < d)
                        {
                            d = z;
                            m_picture.Plot(x, y, rgb);
                        }
                    }
            }

            void line(const Vec3& a, const Vec3& b, zvUint32 color)
            {
                Vec3 u = m_view.toView(a), v = m_view.toView(b);
                if (u[2] < m_view.m_near && v[2] < m_view.m_near)
                    return;
                // The part behind the near plane is cut off.
                if (u[2] < m_view.m_near || v[2] < m_view.m_near)
                {
                    // Both references are chosen before either end moves. Writing through behind
                    // changes u or v in place, after which the depth tests would choose
                    // differently. With near 1, front at 3 and behind at -1, t is 0.5.
                    Vec3& behind = u[2] < m_view.m_near ? u : v;
                    const Vec3& front = u[2] < m_view.m_near ? v : u;
                    const float t = (m_view.m_near - front[2]) / (behind[2] - front[2]);
                    behind = {front[0] + t * (behind[0] - front[0]), front[1] + t * (behind[1] - front[1]),
                              m_view.m_near};
                }
                const Vec3 p0 = m_view.screen(u), p1 = m_view.screen(v);
                const float limit = 1e5f;
                // A line with an end too far out is dropped whole, not shortened. The negated form
                // also drops NaN.
                if (!(std::fabs(p0[0]) < limit && std::fabs(p0[1]) < limit && std::fabs(p1[0]) < limit &&
                      std::fabs(p1[1]) < limit))
                    return;
                m_picture.Line(p0[0], p0[1], p1[0], p1[1], rgbOf(color, 1.0f));
            }

            void mesh(const Mesh& m, const Mat4& t, zvUint32 color, bool lines)
            {
                if (!lines)
                {
                    // Vertices are transformed once and then shared by the triangles that index
                    // them. Those indices have to lie within m_vertices.
                    std::vector<Vec3> world(m.m_vertices.size());
                    for (size_t i = 0; i < world.size(); ++i)
                        world[i] = transformPoint(t, m.m_vertices[i]);
                    for (const auto& tri : m.m_triangles)
                        triangle(world[size_t(tri[0])], world[size_t(tri[1])], world[size_t(tri[2])], color);
                    return;
                }
                // Adding to i instead of subtracting from the size keeps an empty list from
                // wrapping round. An odd last point is ignored: 5 points give 2 lines.
                for (size_t i = 0; i + 1 < m.m_lines.size(); i += 2)
                    line(transformPoint(t, m.m_lines[i]), transformPoint(t, m.m_lines[i + 1]), color);
            }

        private:
            VPicture& m_picture;
            const View& m_view;
            std::vector<float> m_depth;
        };

        View makeView(const Camera& c, int width, int height)
        {
            View v;
            v.m_eye = c.m_from;
            v.m_forward = normalized(sub(c.m_to, c.m_from));
            if (dot(v.m_forward, v.m_forward) == 0.0f)
                v.m_forward = {0, 0, -1};
            // Forward has to come first: (0, 0, -1) crossed with up (0, 1, 0) gives (1, 0, 0), and
            // the other order would mirror the picture. An up vector along the view leaves zero,
            // which the x axis replaces.
            v.m_right = normalized(cross(v.m_forward, c.m_up));
            if (dot(v.m_right, v.m_right) == 0.0f)
                v.m_right = {1, 0, 0};
            // Worked out anew, so the camera's up vector need not be exactly perpendicular to the
            // view.
            v.m_up = cross(v.m_right, v.m_forward);
            // Field of view in radians, vertical; anything unusable becomes 60 degrees.
            const float fov = std::isfinite(c.m_fov) && c.m_fov > 0.01f && c.m_fov < 3.0f ? c.m_fov : 1.047f;
            // Half the height over the tangent of half the angle: 480 rows at 1.047 radians give
            // about 416 pixels.
            v.m_focal = 0.5f * float(height) / std::tan(0.5f * fov);
            // Kept above zero because screen divides by depths that may be as small as this.
            v.m_near = std::isfinite(c.m_near) && c.m_near > 1e-4f ? c.m_near : 0.01f;
            v.m_cx = 0.5f * float(width);
            v.m_cy = 0.5f * float(height);
            return v;
        }
    } // namespace

    bool render(const Scene& scene, int width, int height, const std::string& title, const std::string& file)
    {
        VPicture picture(width, height, {32, 36, 44});
        const View view = makeView(scene.m_camera, width, height);
        Raster raster(picture, view);
        for (const auto& [id, r] : scene.m_retained)
            raster.mesh(r.m_mesh, r.m_transform, r.m_color, false);
        for (const Immediate& d : scene.m_lastFrame)
            raster.mesh(d.m_mesh, d.m_transform, d.m_color, false);
        for (const auto& [id, r] : scene.m_retained)
            raster.mesh(r.m_mesh, r.m_transform, r.m_color, true);
        for (const Immediate& d : scene.m_lastFrame)
            raster.mesh(d.m_mesh, d.m_transform, d.m_color, true);
        int y = 4;
        picture.Text(4, y, title, {255, 255, 255}, 2);
        y += 2 * VPicture::GLYPH_HEIGHT + 4;
        picture.Text(4, y, scene.m_lastText, {255, 255, 160}, 2);
        // Only the writing decides the result: an empty scene still gives a picture with its
        // captions.
        return picture.Write(file);
    }
} // namespace zvVdbViewer
