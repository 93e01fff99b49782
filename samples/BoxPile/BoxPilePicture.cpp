/*
 * Draws the boxes' final poses and the recorded history as two halves of one image. On the left,
 * each body's eight corners are rotated, flattened to x and y, reduced to a convex hull and scaled
 * to fit the view. On the right, mean speeds and active counts become two curves in one frame,
 * each with its own vertical scale. Bodies, outlines and sleep steps are matched by index, so
 * their order must not change between the first loop and the drawing.
 */
#include "BoxPilePicture.h"

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <Picture/VPicture.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zvBoxPile
{
    namespace
    {
        // Holds world metres before toPixel and pixels after it.
        struct Point2
        {
            float x, y;
        };

        /// Convex hull of the points, counter-clockwise (monotone chain).
        std::vector<Point2> hull(std::vector<Point2> p)
        {
            // Sorting by x, then y, lets one pass each way find the lower and the upper chain. The
            // list needs at least one point, because the second pass starts at p.size() - 1, which
            // wraps round at zero.
            std::sort(p.begin(), p.end(),
                      [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
            // Positive when o, a, b turn left: (0,0), (1,0), (0,1) gives 1.
            auto cross = [](const Point2& o, const Point2& a, const Point2& b)
            { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
            std::vector<Point2> h(2 * p.size());
            std::size_t k = 0;
            for (std::size_t i = 0; i < p.size(); ++i)
            {
                // Zero is popped too, which removes repeated points and points along a straight
                // edge. An unrotated box projects its eight corners onto four places, each twice,
                // and leaves with four points.
                while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0.0f)
                    --k;
                h[k++] = p[i];
            }
            // t lies one past the lower chain's length, so the way back cannot pop that chain's
            // last point, where the upper chain begins.
            for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i)
            {
                while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f)
                    --k;
                h[k++] = p[i - 1];
            }
            // The way back ends on the starting point again, so this duplicate is cut off.
            h.resize(k > 1 ? k - 1 : k);
            return h;
        }

        /// The eight corners of a unit box seen from the side: x to the right, y up.
        std::vector<Point2> sideCorners(const zvpRigidBody& body)
        {
            const zvVector4f& c = body.getPosition();
            const zvVector4f& q = body.getRotation().m_vec;
            const float qx = q.getComponent(0), qy = q.getComponent(1), qz = q.getComponent(2), qw = q.getComponent(3);
            std::vector<Point2> corners;
            for (int i = 0; i < 8; ++i)
            {
                // The bits of i pick the signs: i = 5 gives (0.5, -0.5, 0.5).
                const float v[3] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
                // v + 2w (q x v) + 2 q x (q x v)
                const float t[3] = {2.0f * (qy * v[2] - qz * v[1]), 2.0f * (qz * v[0] - qx * v[2]),
                                    2.0f * (qx * v[1] - qy * v[0])};
                // t already holds 2 (q x v), which leaves w t and q x t to add. The rotated z is
                // not worked out, since the view drops it.
                const float rx = v[0] + qw * t[0] + (qy * t[2] - qz * t[1]);
                const float ry = v[1] + qw * t[1] + (qz * t[0] - qx * t[2]);
                corners.push_back({c.getComponent(0) + rx, c.getComponent(1) + ry});
            }
            return corners;
        }

        std::string number(const char* format, double value)
        {
            // snprintf cuts longer text at 31 characters and still terminates it.
            char text[32];
            std::snprintf(text, sizeof(text), format, value);
            return text;
        }

        const std::vector<VRgb> s_sleepRamp = {
            {40, 90, 255}, {0, 210, 220}, {90, 220, 60}, {250, 225, 40}, {250, 60, 30}};
    } // namespace

    bool writePicture(const std::string& file, const std::string& title, const std::vector<zvpRigidBody*>& boxes,
                      const History& history)
    {
        constexpr int top = 28, sideWidth = 560, plotWidth = 460, height = 560;
        const VRgb paper = {24, 28, 30}, ink = {230, 230, 225}, sky = {34, 40, 52}, ground = {90, 80, 64},
                   awake = {255, 255, 255}, speedColour = {250, 200, 60}, activeColour = {90, 200, 250},
                   axis = {150, 150, 150};
        VPicture image(sideWidth + plotWidth, height, paper);
        image.Text(8, 9, title, ink);

        // The side view: every box corner in sight, the ground's top at y = 0.
        std::vector<std::vector<Point2>> outlines;
        // These starting extents keep a sensible view even without boxes. Left as they are, the
        // spans become 6 and 4, and ppm is min(540 / 6, 402 / 4) = 90.
        float minX = -2.0f, maxX = 2.0f, maxY = 2.0f;
        for (const zvpRigidBody* body : boxes)
        {
            // A box that left the finite numbers has no outline: its corners would not sort.
            const std::vector<Point2> corners = sideCorners(*body);
            const bool finite = std::all_of(corners.begin(), corners.end(),
                                            [](const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
            // The empty outline is pushed as well, so that index b means the same box here and in
            // sleptAt.
            outlines.push_back(finite ? hull(corners) : std::vector<Point2>());
            for (const Point2& p : outlines.back())
            {
                if (std::isfinite(p.x) && std::isfinite(p.y))
                {
                    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
                }
            }
        }
        const int viewX = 10, viewY = top + 10, viewW = sideWidth - 20, viewH = height - top - 130;
        // Adds a metre of margin on the left, on the right and above; the fourth metre lies below
        // y = 0 and shows the ground.
        const float spanX = maxX - minX + 2.0f, spanY = maxY + 2.0f;
        const float ppm = std::min(float(viewW) / spanX, float(viewH) / spanY);
        const float midX = 0.5f * (minX + maxX);
        const float groundY = float(viewY + viewH) - ppm * 1.0f;
        // Pixel rows grow downwards, hence the minus on y. With the starting extents the world's
        // origin lands on pixel (280, 350).
        auto toPixel = [&](const Point2& p) {
            return Point2{float(viewX) + 0.5f * float(viewW) + (p.x - midX) * ppm, groundY - p.y * ppm};
        };
        image.FillRect(viewX, viewY, viewW, viewH, sky);
        image.FillRect(viewX, int(groundY), viewW, viewY + viewH - int(groundY), ground);
        const int steps = int(history.active.size());
        // The ramp spans the first to the last step a box fell asleep at, so that the order shows.
        int first = steps, lastSlept = 1;
        for (int slept : history.sleptAt)
        {
            if (slept > 0)
                first = std::min(first, slept), lastSlept = std::max(lastSlept, slept);
        }
        // Without a sleeper, first is still the step count and lastSlept is 1; this brings first
        // down so that the ramp's labels do not run backwards.
        first = std::min(first, lastSlept);
        for (std::size_t b = 0; b < outlines.size(); ++b)
        {
            const int slept = b < history.sleptAt.size() ? history.sleptAt[b] : -1;
            // With sleepers from step 120 to step 300, a box that slept at 210 gets 90 / 180 =
            // 0.5. If all slept at the same step, the fixed 0.0f avoids a division by zero.
            const VRgb colour =
                slept < 0
                    ? awake
                    : VPicture::RampColour(s_sleepRamp,
                                           lastSlept > first ? float(slept - first) / float(lastSlept - first) : 0.0f);
            const std::vector<Point2>& o = outlines[b];
            for (std::size_t i = 0; i < o.size(); ++i)
            {
                // The modulo joins the last corner to the first; an empty outline never enters the
                // loop.
                const Point2 a = toPixel(o[i]), c = toPixel(o[(i + 1) % o.size()]);
                image.Line(a.x, a.y, c.x, c.y, colour);
            }
        }
        // Under the view: scale bar and the sleep colours.
        int y = viewY + viewH + 12;
        image.ScaleBar(viewX, y, ppm, 200, ink);
        image.Text(viewX + 220, y, "side view at the last step, x right, y up", ink);
        y += 30;
        image.Text(viewX, y, "box outline coloured by the step it fell asleep at:", ink);
        y += 14;
        image.Ramp(viewX, y, 300, s_sleepRamp, "step " + std::to_string(first), "step " + std::to_string(lastSlept),
                   ink);
        image.Legend(viewX + 320, y,
                     {{awake, VPicture::Swatch::OUTLINE, "still awake"},
                      {ground, VPicture::Swatch::BOX, "ground, top at y = 0"}},
                     ink);

        // The plot: mean speed (left axis) and active bodies (right axis) per step.
        const int plotX = sideWidth + 50, plotY = top + 30, plotW = plotWidth - 100, plotH = 300;
        float topSpeed = 0.0f;
        // A NaN or infinite speed is passed over, as it would spoil the scale for the whole curve.
        for (float v : history.meanSpeed)
            topSpeed = std::isfinite(v) ? std::max(topSpeed, v) : topSpeed;
        // A pile that never moved would otherwise divide by zero in plot.
        topSpeed = topSpeed > 0.0f ? topSpeed : 1.0f;
        const int numBoxes = std::max(1, int(boxes.size()));
        image.Frame(plotX, plotY, plotW, plotH, axis);
        // Joins neighbouring samples, so a single step draws no line. Zero lies on the frame's
        // bottom row and high on its top row; larger values are clamped to the top.
        auto plot = [&](int n, auto value, float high, const VRgb& colour)
        {
            for (int i = 1; i < n; ++i)
            {
                const float x0 = float(plotX) + float(plotW - 1) * float(i - 1) / float(std::max(1, n - 1));
                const float x1 = float(plotX) + float(plotW - 1) * float(i) / float(std::max(1, n - 1));
                const float y0 =
                    float(plotY + plotH - 1) - float(plotH - 1) * std::clamp(value(i - 1) / high, 0.0f, 1.0f);
                const float y1 = float(plotY + plotH - 1) - float(plotH - 1) * std::clamp(value(i) / high, 0.0f, 1.0f);
                image.Line(x0, y0, x1, y1, colour);
            }
        };
        // The sample count comes from history.active, so meanSpeed must be at least as long.
        plot(
            steps, [&](int i) { return history.meanSpeed[std::size_t(i)]; }, topSpeed, speedColour);
        // Scaled by the number of boxes: full height means that as many bodies are active as there
        // are boxes.
        plot(
            steps, [&](int i) { return float(history.active[std::size_t(i)]); }, float(numBoxes), activeColour);
        const std::string speedTop = number("%.2f", double(topSpeed));
        image.Text(plotX - 6 - VPicture::TextWidth(speedTop), plotY, speedTop, speedColour);
        image.Text(plotX - 6 - VPicture::TextWidth("0"), plotY + plotH - 8, "0", speedColour);
        image.Text(plotX + plotW + 6, plotY, std::to_string(numBoxes), activeColour);
        image.Text(plotX + plotW + 6, plotY + plotH - 8, "0", activeColour);
        image.Text(plotX, plotY + plotH + 6, "1", ink);
        const std::string last = std::to_string(std::max(1, steps));
        image.Text(plotX + plotW - VPicture::TextWidth(last), plotY + plotH + 6, last, ink);
        image.Text(plotX + plotW / 2 - VPicture::TextWidth("step") / 2, plotY + plotH + 6, "step", ink);
        image.Text(plotX, plotY - 14, "per step, 60 steps a second", ink);
        image.Legend(plotX, plotY + plotH + 30,
                     {{speedColour, VPicture::Swatch::LINE, "mean box speed, m/s (left)"},
                      {activeColour, VPicture::Swatch::LINE, "active bodies (right)"}},
                     ink);
        return image.Write(file);
    }
} // namespace zvBoxPile
