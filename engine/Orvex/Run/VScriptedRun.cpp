#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Input/VInput.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VRunState.h>

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{
    std::vector<std::string>& callLog()
    {
        static std::vector<std::string> entries;
        return entries;
    }

    bool parseInt(const std::string& text, int& out)
    {
        const char* end = text.data() + text.size();
        auto [p, ec] = std::from_chars(text.data(), end, out);
        return ec == std::errc() && p == end;
    }

    bool parseFloat(const std::string& text, float& out)
    {
        const char* end = text.data() + text.size();
        auto [p, ec] = std::from_chars(text.data(), end, out);
        return ec == std::errc() && p == end && std::isfinite(out);
    }

    bool endsWith(const std::string& s, const char* suffix)
    {
        const std::string t(suffix);
        return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
    }

    std::string formatFloat(float v)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.4f", double(v));
        return buffer;
    }

    /// More than 10 m in one frame is a move to a new place (a reset), not a way travelled.
    bool isJump(float x0, float y0, float x1, float y1)
    {
        return std::hypot(x1 - x0, y1 - y0) > 1000.0f;
    }

    /// "NAME@F" or "x,y,mask@F".
    bool parseClick(const std::string& text, VRunOptions::Click& click)
    {
        const std::size_t at = text.rfind('@');
        if (at == std::string::npos || at == 0 || !parseInt(text.substr(at + 1), click.frame) || click.frame < 1)
        {
            return false;
        }
        const std::string what = text.substr(0, at);
        click.x = click.y = 0.0f;
        click.mask = 1;
        std::vector<std::string> parts;
        std::stringstream in(what);
        for (std::string part; std::getline(in, part, ',');)
        {
            parts.push_back(part);
        }
        if (parts.size() == 3 && parseFloat(parts[0], click.x) && parseFloat(parts[1], click.y) &&
            parseInt(parts[2], click.mask))
        {
            click.control.clear();
            return true;
        }
        if (what.find(',') != std::string::npos)
        {
            return false;
        }
        click.control = what;
        return true;
    }
} // namespace

bool VRunOptions::Parse(const std::vector<std::string>& args, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        if (option.rfind("--", 0) != 0)
        {
            continue; // the program's own arguments
        }
        if (i + 1 >= args.size())
        {
            error = "option " + option + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (option == "--frames")
        {
            ok = parseInt(value, m_iFrames) && m_iFrames >= 0;
        }
        else if (option == "--keys")
        {
            m_keysFile = value;
        }
        else if (option == "--trace")
        {
            m_traceFile = value;
        }
        else if (option == "--image")
        {
            m_imageFile = value;
            ok = endsWith(value, ".png") || endsWith(value, ".ppm");
        }
        else if (option == "--threads")
        {
            ok = parseInt(value, m_iThreads) && m_iThreads >= 1 && m_iThreads <= 256;
        }
        else if (option == "--seed")
        {
            int seed = 0;
            ok = parseInt(value, seed) && seed >= 0;
            m_iSeed = unsigned(seed);
        }
        else if (option == "--click")
        {
            Click click;
            ok = parseClick(value, click);
            if (ok)
            {
                m_clicks.push_back(click);
            }
        }
        else
        {
            error = "unknown option " + option;
            return false;
        }
        if (!ok)
        {
            error = "bad value '" + value + "' for " + option;
            return false;
        }
    }
    return true;
}

bool VRunOptions::ParseKeys(const std::string& text, std::string& error)
{
    std::stringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++lineNumber;
        line = line.substr(0, line.find('#'));
        std::stringstream words(line);
        std::string range;
        if (!(words >> range))
        {
            continue;
        }
        KeyRange r;
        const std::size_t dash = range.find('-');
        const bool rangeOk = dash == std::string::npos
                                 ? parseInt(range, r.first) && (r.last = r.first, true)
                                 : parseInt(range.substr(0, dash), r.first) && parseInt(range.substr(dash + 1), r.last);
        bool ok = rangeOk && r.first >= 1 && r.last >= r.first;
        for (std::string code; ok && words >> code;)
        {
            int key = 0;
            ok = parseInt(code, key) && key >= 0 && key < VKeyboard::KEY_COUNT;
            r.keys.push_back(key);
        }
        if (!ok || r.keys.empty())
        {
            error = "line " + std::to_string(lineNumber) + ": expected \"first[-last] codes\"";
            return false;
        }
        m_keys.push_back(std::move(r));
    }
    return true;
}

std::vector<int> VRunOptions::KeysAt(int frame) const
{
    std::vector<int> keys;
    for (const KeyRange& r : m_keys)
    {
        if (frame >= r.first && frame <= r.last)
        {
            keys.insert(keys.end(), r.keys.begin(), r.keys.end());
        }
    }
    return keys;
}

void VCallLog::Record(const std::string& entry)
{
    callLog().push_back(entry);
}

const std::vector<std::string>& VCallLog::Entries()
{
    return callLog();
}

void VCallLog::Clear()
{
    callLog().clear();
}

void VTrace::AddField(const std::string& key, const std::string& value)
{
    VRunState::Get().frameFields += " " + key + "=" + value;
}

VRunState& VRunState::Get()
{
    static VRunState run;
    return run;
}

void VRunState::EndFrame(int frame, float time)
{
    callsShown = std::min(callsShown, VCallLog::Entries().size());
    std::string line = "frame=" + std::to_string(frame) + " time=" + formatFloat(time) +
                       " entities=" + std::to_string(Orvex::Game.GetEntities().size()) + frameFields;
    const auto& calls = VCallLog::Entries();
    if (callsShown < calls.size())
    {
        line += " calls=[";
        for (std::size_t i = callsShown; i < calls.size(); ++i)
        {
            line += (i > callsShown ? "; " : "") + calls[i];
        }
        line += "]";
        callsShown = calls.size();
    }
    traceLines.push_back(std::move(line));
    frameFields.clear();
    view.RecordFrame();
}

bool VRunState::Finish()
{
    bool ok = true;
    if (!options.m_traceFile.empty())
    {
        std::ofstream out(options.m_traceFile, std::ios::binary);
        for (const std::string& line : traceLines)
        {
            out << line << '\n';
        }
        if (!out)
        {
            std::fprintf(stderr, "Could not write %s\n", options.m_traceFile.c_str());
            ok = false;
        }
    }
    if (!options.m_imageFile.empty() && !view.Write(options.m_imageFile))
    {
        std::fprintf(stderr, "Could not write %s\n", options.m_imageFile.c_str());
        ok = false;
    }
    return ok;
}

void VTopView::RecordFrame()
{
    for (const OrvBaseEntity_cl* entity : Orvex::Game.GetEntities())
    {
        if (!entity->HasMesh() || entity->GetVisibleBitmask() == 0)
        {
            continue;
        }
        auto it = std::find_if(m_tracks.begin(), m_tracks.end(),
                               [&](const Track& t) { return t.serial == entity->GetSerial(); });
        if (it == m_tracks.end())
        {
            m_tracks.push_back({entity->GetSerial(), {}});
            it = m_tracks.end() - 1;
        }
        const zvvVec3 p = entity->GetPosition();
        it->points.push_back({p.x, p.y, entity->GetActualOrientation().x});
    }
    ++m_iFrame;
    for (const OrvParticleEffect_cl* effect : OrvParticleGroupManager_cl::GlobalManager().Instances())
    {
        if (effect->IsPaused())
        {
            continue;
        }
        const zvvVec3 p = effect->GetPosition();
        auto it = std::find_if(m_lastEmission.begin(), m_lastEmission.end(),
                               [&](const Emission& e) { return e.serial == effect->GetSerial(); });
        if (it == m_lastEmission.end())
        {
            m_lastEmission.push_back({effect->GetSerial(), 0, p.x, p.y});
            it = m_lastEmission.end() - 1;
        }
        // An effect that ran the frame before continues its mark.
        const bool continues = it->frame == m_iFrame - 1 && !isJump(it->x, it->y, p.x, p.y);
        m_marks.push_back(
            {continues ? it->x : p.x, continues ? it->y : p.y, p.x, p.y, effect->GetSourceEffect()->GetIndex()});
        *it = {effect->GetSerial(), m_iFrame, p.x, p.y};
    }
}

namespace
{
    struct Image
    {
        int width, height;
        std::vector<unsigned char> rgb;

        void plot(int x, int y, const unsigned char* colour)
        {
            if (x >= 0 && y >= 0 && x < width && y < height)
            {
                std::copy(colour, colour + 3, &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]);
            }
        }
        void line(float x0, float y0, float x1, float y1, const unsigned char* colour)
        {
            const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
            for (int i = 0; i <= steps; ++i)
            {
                const float t = float(i) / float(steps);
                plot(int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), colour);
            }
        }
        /// A line of square dots radius pixels to each side.
        void wideLine(float x0, float y0, float x1, float y1, int radius, const unsigned char* colour)
        {
            for (int dy = -radius; dy <= radius; ++dy)
            {
                for (int dx = -radius; dx <= radius; ++dx)
                {
                    line(x0 + float(dx), y0 + float(dy), x1 + float(dx), y1 + float(dy), colour);
                }
            }
        }
    };

    bool writePng(const std::string& file, const Image& image)
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out)
        {
            return false;
        }
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        bool ok = png && info;
        if (ok && setjmp(png_jmpbuf(png)) == 0)
        {
            png_init_io(png, out);
            png_set_compression_level(png, 9);
            png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int y = 0; y < image.height; ++y)
            {
                png_write_row(png, &image.rgb[std::size_t(y) * std::size_t(image.width) * 3]);
            }
            png_write_end(png, nullptr);
        }
        else
        {
            ok = false;
        }
        png_destroy_write_struct(&png, &info);
        return std::fclose(out) == 0 && ok;
    }

    bool writePpm(const std::string& file, const Image& image)
    {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
        return bool(out);
    }
} // namespace

bool VTopView::Write(const std::string& file) const
{
    constexpr int size = 512;
    constexpr int margin = 24;
    // The region seen: every point, at least 4 m across, square.
    float minX = -200, maxX = 200, minY = -200, maxY = 200;
    auto include = [&](float x, float y)
    {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    for (const Track& t : m_tracks)
    {
        for (const Point& p : t.points)
        {
            include(p.x, p.y);
        }
    }
    for (const Mark& m : m_marks)
    {
        include(m.x1, m.y1);
    }
    const float span = std::max(maxX - minX, maxY - minY);
    const float scale = float(size - 2 * margin) / span;
    const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    auto toPixel = [&](float x, float y) {
        return std::pair<float, float>{size * 0.5f + (x - cx) * scale, size * 0.5f - (y - cy) * scale};
    };

    Image image{size, size, std::vector<unsigned char>(std::size_t(size) * size * 3)};
    const unsigned char ground[3] = {38, 54, 40}, grid[3] = {52, 72, 54};
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            image.plot(x, y, ground);
        }
    }
    // A grid line every metre while lines stay at least 8 pixels apart.
    if (scale * 100.0f >= 8.0f)
    {
        for (float g = std::floor((cx - span) / 100.0f) * 100.0f; g <= cx + span; g += 100.0f)
        {
            auto [px, unusedY] = toPixel(g, 0);
            image.line(px, 0, px, size - 1, grid);
        }
        for (float g = std::floor((cy - span) / 100.0f) * 100.0f; g <= cy + span; g += 100.0f)
        {
            auto [unusedX, py] = toPixel(0, g);
            image.line(0, py, size - 1, py, grid);
        }
    }
    static const unsigned char palette[][3] = {{240, 200, 80},  {90, 170, 250}, {240, 110, 90},  {150, 230, 120},
                                               {210, 130, 230}, {80, 220, 210}, {250, 250, 250}, {250, 150, 40}};
    const float d = 3.14159265f / 180.0f;
    for (std::size_t i = 0; i < m_tracks.size(); ++i)
    {
        const unsigned char* colour = palette[i % (sizeof(palette) / sizeof(palette[0]))];
        const std::vector<Point>& pts = m_tracks[i].points;
        for (std::size_t k = 0; k < pts.size(); ++k)
        {
            auto [x, y] = toPixel(pts[k].x, pts[k].y);
            if (k > 0 && !isJump(pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y))
            {
                auto [px, py] = toPixel(pts[k - 1].x, pts[k - 1].y);
                image.line(px, py, x, y, colour);
            }
            // An arrowhead along the heading every half second and at the end.
            if (k % 30 == 0 || k + 1 == pts.size())
            {
                for (float side : {150.0f, -150.0f})
                {
                    const float a = (pts[k].yaw + side) * d;
                    image.line(x, y, x + 7.0f * std::cos(a), y - 7.0f * std::sin(a), colour);
                }
            }
        }
        if (!pts.empty())
        {
            auto [x, y] = toPixel(pts.back().x, pts.back().y);
            for (int dy = -2; dy <= 2; ++dy)
            {
                for (int dx = -2; dx <= 2; ++dx)
                {
                    image.plot(int(x) + dx, int(y) + dy, colour);
                }
            }
        }
    }
    // Effects over the tracks, the first file loaded widest, so that effects
    // at one place (dust over a tyre mark) both show.
    static const unsigned char effectColours[][3] = {{214, 190, 140}, {24, 20, 16}, {120, 120, 130}};
    std::vector<Mark> marks = m_marks;
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.file < b.file; });
    for (const Mark& m : marks)
    {
        const int n = int(sizeof(effectColours) / sizeof(effectColours[0]));
        auto [x0, y0] = toPixel(m.x0, m.y0);
        auto [x1, y1] = toPixel(m.x1, m.y1);
        image.wideLine(x0, y0, x1, y1, std::max(1, 2 - m.file), effectColours[m.file % n]);
    }
    return endsWith(file, ".png") ? writePng(file, image) : writePpm(file, image);
}
