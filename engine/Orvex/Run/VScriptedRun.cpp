/*
 * Does the bookkeeping of a scripted run: it turns arguments and key scripts into options,
 * collects one trace line per frame and draws the run from above. During a frame, VCallLog::Record
 * and VTrace::AddField gather text; VRunState::EndFrame joins it into a line and has
 * VTopView::RecordFrame sample entities and effects. After the last frame, VRunState::Finish
 * writes the trace and calls VTopView::Write for the picture. The VRunState singleton holds the
 * options, trace lines and view, while the call log is a separate static list.
 */
#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Input/VInput.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VRunState.h>
#include <Picture/VPicture.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

namespace
{
    // A static inside the function is built on first use, so a call can be recorded even while
    // other globals are still being constructed.
    std::vector<std::string>& callLog()
    {
        static std::vector<std::string> entries;
        return entries;
    }

    // The whole text must be the number: an empty text, a leading space or plus sign, "12x" and a
    // value beyond int all fail. On failure out may still have changed, as "12x" stores 12 before
    // the end check refuses it.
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
        // from_chars accepts "inf" and "nan", so isfinite is needed to keep them out of positions.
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
        // The last '@' splits the text, so a control name may hold one itself: "a@b@5" clicks
        // control "a@b" at frame 5. An '@' in first place leaves no name and is refused.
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
        // Three numbers make a position: "120,80,1@30" gives x 120, y 80, mask 1 and frame 30. The
        // control name is left empty to mark this kind of click.
        if (parts.size() == 3 && parseFloat(parts[0], click.x) && parseFloat(parts[1], click.y) &&
            parseInt(parts[2], click.mask))
        {
            click.control.clear();
            return true;
        }
        // Text with a comma that did not read as a position is an error, not a name, so a mistyped
        // position is reported instead of being looked for as a control.
        if (what.find(',') != std::string::npos)
        {
            return false;
        }
        click.control = what;
        return true;
    }
} // namespace

namespace
{
    struct OptionText
    {
        const char* name;
        const char* argument;
        const char* text;
    };
    // Parse reads exactly these; the usage text lists them.
    const OptionText s_options[] = {
        {"--frames", "N", "frames to run, 60 a second, N >= 1 (default 60)"},
        {"--keys", "FILE",
         "key script: lines \"first[-last] code...\" hold the codes down from frame first to last "
         "(frames from 1, '#' starts a comment; default: no keys)"},
        {"--click", "WHAT@F",
         "at frame F click the control named WHAT, or the position \"x,y,mask\" (may repeat; "
         "default: none)"},
        {"--trace", "FILE", "write one line per frame to FILE (default: no trace)"},
        {"--image", "FILE", "write the picture to FILE, .png or .ppm (default: no picture)"},
        {"--threads", "N", "worker threads the engine gives plug-ins, 1 to 256 (default 1)"},
        {"--seed", "N", "seed of the engine's random numbers, N >= 0 (default 1)"},
    };
} // namespace

// Reads the arguments from left to right and stops at the first error. Options read before it keep
// their new values, and a refused number may already be stored, so the object is only meaningful
// after true. Even then the caller has to look at m_bHelp, because a help option ends the reading
// with true and leaves the later arguments unchecked.
bool VRunOptions::Parse(const std::vector<std::string>& args, std::string& error,
                        const std::vector<std::string>& programSwitches)
{
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        if (option == "-h" || option == "--help")
        {
            m_bHelp = true;
            return true;
        }
        // Switches of the program are only stepped over here and take no value. They are tested
        // before the table, so a switch with the name of an engine option would hide that option.
        if (std::find(programSwitches.begin(), programSwitches.end(), option) != programSwitches.end())
        {
            continue;
        }
        if (std::none_of(std::begin(s_options), std::end(s_options),
                         [&](const OptionText& o) { return option == o.name; }))
        {
            error = option.rfind("-", 0) == 0 ? "unknown option " + option : "unexpected argument '" + option + "'";
            return false;
        }
        if (i + 1 >= args.size())
        {
            error = "option " + option + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like. "--trace --image a.png" makes
        // "--image" the trace file and then reports a.png as an unexpected argument.
        const std::string& value = args[++i];
        bool ok = true;
        if (option == "--frames")
        {
            ok = parseInt(value, m_iFrames) && m_iFrames >= 1;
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
            // The comparison is case-sensitive, so "map.PNG" is refused. Checking here reports a
            // wrong ending before any frame has run.
            ok = endsWith(value, ".png") || endsWith(value, ".ppm");
        }
        else if (option == "--threads")
        {
            ok = parseInt(value, m_iThreads) && m_iThreads >= 1 && m_iThreads <= 256;
        }
        else if (option == "--seed")
        {
            // Read as a signed number first, so that -1 can be refused; converted straight to
            // unsigned it would turn into a huge seed.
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
        if (!ok)
        {
            error = "bad value '" + value + "' for " + option;
            return false;
        }
    }
    return true;
}

std::string VRunOptions::OptionList()
{
    // Each option's text in a column from 20, wrapped before 100.
    constexpr std::size_t column = 20, width = 100;
    std::string text = "Options:\n";
    auto add = [&](const std::string& head, const std::string& meaning)
    {
        std::string line = "  " + head;
        // Pads the head to column 20, or by one space when it is already that long. "  --trace
        // FILE" has 14 characters and gets 6 spaces.
        line += std::string(line.size() < column ? column - line.size() : 1, ' ');
        std::istringstream words(meaning);
        bool first = true;
        for (std::string word; words >> word; first = false)
        {
            // The 1 counts the space before the word. On a line of 95 characters a word of 4 still
            // fits, ending at 100, while one of 5 starts a new line. The first word always stays
            // beside its head.
            if (!first && line.size() + 1 + word.size() > width)
            {
                text += line + "\n";
                line = std::string(column, ' ') + word;
            }
            else
            {
                line += (first ? "" : " ") + word;
            }
        }
        text += line + "\n";
    };
    for (const OptionText& o : s_options)
    {
        add(std::string(o.name) + " " + o.argument, o.text);
    }
    add("-h, --help", "show this text and exit");
    return text;
}

std::string VRunOptions::Usage(const VProgramUsage& usage)
{
    std::string text = "Usage: " + usage.name + " [options]\n\n";
    if (!usage.summary.empty())
    {
        text += usage.summary + "\n\n";
    }
    text += OptionList();
    if (!usage.switches.empty())
    {
        text += "\nSwitches of the program:\n";
        for (const VProgramUsage::Switch& s : usage.switches)
        {
            // Two spaces and a field of 18 put the action in column 20, in line with the option
            // texts above.
            text += "  " + s.name + std::string(s.name.size() < 18 ? 18 - s.name.size() : 1, ' ') + s.action + "\n";
        }
    }
    if (!usage.keys.empty())
    {
        text += "\nKey codes of the key script:\n";
        for (const VProgramUsage::Key& k : usage.keys)
        {
            char code[16];
            std::snprintf(code, sizeof(code), "  %4d  ", k.code);
            text += code + k.action + "\n";
        }
    }
    if (!usage.output.empty())
    {
        text += "\nOutput:\n" + usage.output + "\n";
    }
    return text;
}

// Appends to m_keys, so several scripts can be read one after another. On an error the ranges of
// the lines before the bad one stay in m_keys.
bool VRunOptions::ParseKeys(const std::string& text, std::string& error)
{
    std::stringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++lineNumber;
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::stringstream words(line);
        std::string range;
        // Blank lines and lines with only a comment end here; they still count in lineNumber, so
        // an error names the line as an editor shows it.
        if (!(words >> range))
        {
            continue;
        }
        KeyRange r;
        const std::size_t dash = range.find('-');
        // A single number serves as both ends: "5" becomes 5 to 5 and "5-10" becomes 5 to 10. The
        // comma expression does the copy and yields true. A leading dash as in "-5" leaves an
        // empty first part, which parseInt refuses.
        const bool rangeOk = dash == std::string::npos
                                 ? parseInt(range, r.first) && (r.last = r.first, true)
                                 : parseInt(range.substr(0, dash), r.first) && parseInt(range.substr(dash + 1), r.last);
        bool ok = rangeOk && r.first >= 1 && r.last >= r.first;
        for (std::string code; ok && words >> code;)
        {
            int key = 0;
            // A code must lie below KEY_COUNT. A bad one is still pushed on the next line, but ok
            // is then false, the loop ends and the whole range is dropped.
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

// Both ends of a range count as held. Ranges may overlap, and a code held by two of them appears
// twice in the result.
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
    // Each field brings its own leading space, so EndFrame can append the text as it is. Fields
    // keep the order of the calls, and a key added twice in a frame is shown twice.
    VRunState::Get().frameFields += " " + key + "=" + value;
}

VRunState& VRunState::Get()
{
    static VRunState run;
    return run;
}

void VRunState::EndFrame(int frame, float time)
{
    // VCallLog::Clear does not reset callsShown, so after a clear it can exceed the size of the
    // log. The clamp keeps it a valid start for the loop below.
    callsShown = std::min(callsShown, VCallLog::Entries().size());
    std::string line = "frame=" + std::to_string(frame) + " time=" + formatFloat(time) +
                       " entities=" + std::to_string(Orvex::Game.GetEntities().size()) + frameFields;
    const auto& calls = VCallLog::Entries();
    if (callsShown < calls.size())
    {
        line += " calls=[";
        // Only calls recorded since the last trace line are listed, as in "calls=[a; b]". Moving
        // callsShown to the end afterwards keeps them out of the next line.
        for (std::size_t i = callsShown; i < calls.size(); ++i)
        {
            line += (i > callsShown ? "; " : "") + calls[i];
        }
        line += "]";
        callsShown = calls.size();
    }
    traceLines.push_back(std::move(line));
    // The fields belong to one frame; left in place they would be repeated in the lines that
    // follow.
    frameFields.clear();
    view.RecordFrame();
}

bool VRunState::Finish()
{
    bool ok = true;
    if (!options.m_traceFile.empty())
    {
        // Binary mode keeps each line end a single '\n' on every platform, so that traces can be
        // compared byte by byte.
        std::ofstream out(options.m_traceFile, std::ios::binary);
        for (const std::string& line : traceLines)
        {
            out << line << '\n';
        }
        // The stream remembers a failed open, so a path that cannot be opened is reported here
        // too. The picture is still attempted afterwards, and the result is false if either output
        // fails.
        if (!out)
        {
            std::fprintf(stderr, "Could not write %s\n", options.m_traceFile.c_str());
            ok = false;
        }
    }
    const std::string title = programName + ", " + (sceneName.empty() ? std::string("no scene") : sceneName) + ", " +
                              std::to_string(traceLines.size()) + " frames, from above";
    if (!options.m_imageFile.empty() && !view.Write(options.m_imageFile, title))
    {
        std::fprintf(stderr, "Could not write %s\n", options.m_imageFile.c_str());
        ok = false;
    }
    return ok;
}

// This is the view that Finish draws, so what a program changes through it shows up in the run's
// picture.
VTopView& VTopView::Current()
{
    return VRunState::Get().view;
}

void VTopView::RecordFrame()
{
    for (const OrvBaseEntity_cl* entity : Orvex::Game.GetEntities())
    {
        // An entity without a mesh or with an empty visible mask gets no point for this frame. A
        // point's index in its track is therefore not a frame number.
        if (!entity->HasMesh() || entity->GetVisibleBitmask() == 0)
        {
            continue;
        }
        // Tracks are matched by serial, not by pointer, so a track can outlive its entity and
        // still be drawn.
        auto it = std::find_if(m_tracks.begin(), m_tracks.end(),
                               [&](const Track& t) { return t.serial == entity->GetSerial(); });
        if (it == m_tracks.end())
        {
            // An entity without a key goes by its class in the legend.
            std::string key = entity->GetEntityKey();
            if (key.empty())
            {
                key = entity->GetTypeId()->m_lpszClassName;
                key = endsWith(key, "_cl") ? key.substr(0, key.size() - 3) : key;
            }
            m_tracks.push_back({entity->GetSerial(), key, {}});
            // push_back may move the vector's storage, which makes the old iterator invalid, so it
            // is taken again from the end.
            it = m_tracks.end() - 1;
        }
        const zvvVec3 p = entity->GetPosition();
        it->points.push_back({p.x, p.y, entity->GetActualOrientation().x});
    }
    // Advanced before the effects are visited, so that an emission stored during the previous call
    // carries m_iFrame - 1 in the test below.
    ++m_iFrame;
    for (const OrvParticleEffect_cl* effect : OrvParticleGroupManager_cl::GlobalManager().Instances())
    {
        // A paused effect leaves its last emission untouched. When it runs again the stored frame
        // is too old, so a new mark starts instead of a line across the pause.
        if (effect->IsPaused())
        {
            continue;
        }
        const zvvVec3 p = effect->GetPosition();
        auto it = std::find_if(m_lastEmission.begin(), m_lastEmission.end(),
                               [&](const Emission& e) { return e.serial == effect->GetSerial(); });
        if (it == m_lastEmission.end())
        {
            // The stored position is the current one, so the first mark has no length whether or
            // not it counts as continuing.
            m_lastEmission.push_back({effect->GetSerial(), 0, p.x, p.y});
            it = m_lastEmission.end() - 1;
        }
        // An effect that ran the frame before continues its mark.
        const bool continues = it->frame == m_iFrame - 1 && !isJump(it->x, it->y, p.x, p.y);
        const int file = effect->GetSourceEffect()->GetIndex();
        // A mark reaches from the previous emission to the current position, or is a single point
        // when nothing continues.
        m_marks.push_back({continues ? it->x : p.x, continues ? it->y : p.y, p.x, p.y, file});
        if (file >= 0)
        {
            if (m_effectNames.size() <= std::size_t(file))
            {
                // Growing to the index can leave empty names for files that have not run yet; a
                // first effect with index 2 makes three entries. The legend skips the empty ones.
                m_effectNames.resize(std::size_t(file) + 1);
            }
            m_effectNames[std::size_t(file)] = effect->GetSourceEffect()->GetFilename();
        }
        *it = {effect->GetSerial(), m_iFrame, p.x, p.y};
    }
}

namespace
{
    /// The group of a track in the legend: its entity key without a trailing number ("Box3": "Box").
    std::string groupOf(const std::string& key)
    {
        std::size_t end = key.size();
        while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9')
        {
            --end;
        }
        // A key made up of digits alone, or an empty one, has no text left and goes under
        // "entity".
        return end == 0 ? std::string("entity") : key.substr(0, end);
    }

    std::string baseName(const std::string& file)
    {
        const std::size_t slash = file.find_last_of("/\\");
        std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        // Only the last ending is cut: "fx/dust.v2.xml" becomes "dust.v2". Without a dot rfind
        // gives npos and the name stays whole.
        return name.substr(0, name.rfind('.'));
    }

    // Frames are 1/60 s apart.
    constexpr float FRAME_RATE = 60.0f;
    const std::vector<VRgb> s_speedRamp = {{40, 90, 255}, {0, 210, 220}, {90, 220, 60}, {250, 225, 40}, {250, 60, 30}};
} // namespace

namespace
{
    /// A filled triangle in pixels: the pixels whose centres lie inside (or on an edge).
    void fillTriangle(VPicture& image, const float (&px)[3], const float (&py)[3], int top, int bottom, int right,
                      const VRgb& colour)
    {
        // Twice the signed area; the sign tells which way round the corners run. The negated test
        // below drops triangles of no area and also those whose area is not a number.
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        if (!(std::fabs(area) > 0.0f))
        {
            return;
        }
        // The corners' bounding box is cut to the map's columns and rows, where right and bottom
        // are exclusive, so no pixel lands in the title band or the panel.
        const int x0 = std::max(0, int(std::floor(std::min({px[0], px[1], px[2]}))));
        const int x1 = std::min(right - 1, int(std::ceil(std::max({px[0], px[1], px[2]}))));
        const int y0 = std::max(top, int(std::floor(std::min({py[0], py[1], py[2]}))));
        const int y1 = std::min(bottom - 1, int(std::ceil(std::max({py[0], py[1], py[2]}))));
        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k)
                {
                    const int a = k, b = (k + 1) % 3;
                    // The sign tells on which side of the edge the centre lies, and it must agree
                    // with the area's sign, so both windings work. For corners (0,0), (4,0), (0,4)
                    // the area is 16; pixel (0,0) gives 2, 12 and 2 and is filled, while pixel
                    // (3,3) gives -12 on the second edge and is not.
                    const float edge = (px[b] - px[a]) * (cy - py[a]) - (cx - px[a]) * (py[b] - py[a]);
                    inside = area > 0.0f ? edge >= 0.0f : edge <= 0.0f;
                }
                if (inside)
                {
                    image.Plot(x, y, colour);
                }
            }
        }
    }

    template <class ToPixel>
    void drawPlan(VPicture& image, const VTopView::Plan& plan, const ToPixel& toPixel, int size, int top)
    {
        std::vector<const VTopView::Plan::Triangle*> order;
        for (const VTopView::Plan::Triangle& t : plan.triangles)
        {
            order.push_back(&t);
        }
        // Lowest first, so that higher surfaces paint over lower ones. The stable sort keeps the
        // plan's order for triangles of equal height.
        std::stable_sort(order.begin(), order.end(),
                         [](const VTopView::Plan::Triangle* a, const VTopView::Plan::Triangle* b)
                         { return a->z < b->z; });
        for (const VTopView::Plan::Triangle* t : order)
        {
            float px[3], py[3];
            for (int k = 0; k < 3; ++k)
            {
                std::tie(px[k], py[k]) = toPixel(t->x[k], t->y[k]);
            }
            fillTriangle(image, px, py, top, top + size, size, t->colour);
        }
        for (const VTopView::Plan::Line& l : plan.lines)
        {
            auto [x0, y0] = toPixel(l.x0, l.y0);
            auto [x1, y1] = toPixel(l.x1, l.y1);
            image.Line(x0, y0, x1, y1, l.colour);
        }
        for (const VTopView::Plan::Square& q : plan.squares)
        {
            auto [x, y] = toPixel(q.x, q.y);
            // Seven pixels centred on the point, with a dark frame one pixel outside it that sets
            // the square off from the ground.
            image.FillRect(int(x) - 3, int(y) - 3, 7, 7, q.colour);
            image.Frame(int(x) - 4, int(y) - 4, 9, 9, {20, 20, 20});
        }
        for (const VTopView::Plan::Label& l : plan.labels)
        {
            auto [x, y] = toPixel(l.x, l.y);
            image.Text(int(x), int(y), l.text, l.colour);
        }
    }
} // namespace

bool VTopView::Write(const std::string& file, const std::string& title) const
{
    constexpr int size = 512;
    constexpr int margin = 24;
    constexpr int top = 28;    // the title band
    constexpr int panel = 240; // the legend's column right of the map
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
        // The end point is enough: a mark's start is either the same point or the end of the same
        // effect's previous mark, which is included as well.
        include(m.x1, m.y1);
    }
    for (const Plan::Triangle& t : m_plan.triangles)
    {
        for (int k = 0; k < 3; ++k)
        {
            include(t.x[k], t.y[k]);
        }
    }
    for (const Plan::Line& l : m_plan.lines)
    {
        include(l.x0, l.y0), include(l.x1, l.y1);
    }
    for (const Plan::Square& q : m_plan.squares)
    {
        include(q.x, q.y);
    }
    // The longer side serves both axes, which keeps the map square and undistorted. It is at least
    // 400 units, so the division below cannot be by zero; at 400 the scale is 464 / 400 = 1.16
    // pixels per unit.
    const float span = std::max(maxX - minX, maxY - minY);
    const float scale = float(size - 2 * margin) / span;
    const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    auto toPixel = [&](float x, float y) {
        // The region's centre lands at pixel (256, 284). Image rows grow downwards, so y is
        // subtracted to keep larger y towards the top.
        return std::pair<float, float>{size * 0.5f + (x - cx) * scale, top + size * 0.5f - (y - cy) * scale};
    };

    const VRgb ground = {38, 54, 40}, grid = {52, 72, 54}, paper = {24, 28, 30}, ink = {230, 230, 225};
    VPicture image(size + panel, top + size, paper);
    image.FillRect(0, top, size, size, ground);
    // A grid line every metre while lines stay at least 8 pixels apart.
    const bool showGrid = scale * 100.0f >= 8.0f;
    // The 464 pixels inside the margins keep the grid on up to a span of 5800 units, or 58 m.
    if (showGrid)
    {
        // Rounding down to a multiple of 100 puts the lines on whole metres of the world, not at
        // distances from the map's centre. The range of one span to either side also covers the
        // margins; lines left or right of the map are skipped.
        for (float g = std::floor((cx - span) / 100.0f) * 100.0f; g <= cx + span; g += 100.0f)
        {
            auto [px, unusedY] = toPixel(g, 0);
            if (px >= 0.0f && px < float(size))
            {
                image.Line(px, top, px, top + size - 1, grid);
            }
        }
        for (float g = std::floor((cy - span) / 100.0f) * 100.0f; g <= cy + span; g += 100.0f)
        {
            auto [unusedX, py] = toPixel(0, g);
            if (py >= float(top))
            {
                image.Line(0, py, size - 1, py, grid);
            }
        }
    }
    drawPlan(image, m_plan, toPixel, size, top);
    static const VRgb palette[] = {{240, 200, 80},  {90, 170, 250}, {240, 110, 90},  {150, 230, 120},
                                   {210, 130, 230}, {80, 220, 210}, {250, 250, 250}, {250, 150, 40}};
    std::vector<std::string> groups;
    std::vector<int> groupCounts;
    std::vector<bool> groupMoved;
    // Stays 0 when no track has the speed key. The ramp's top is then 5, which keeps it above zero
    // as a divisor.
    float topSpeed = 0.0f;
    for (const Track& t : m_tracks)
    {
        if (!m_speedKey.empty() && t.key == m_speedKey)
        {
            for (std::size_t k = 1; k < t.points.size(); ++k)
            {
                const Point &a = t.points[k - 1], &b = t.points[k];
                if (!isJump(a.x, a.y, b.x, b.y))
                {
                    // Units per frame times 60 frames, over 100 units per metre: a step of 25
                    // units is 15 m/s. Jumps are left out, as a reset would otherwise stretch the
                    // ramp.
                    topSpeed = std::max(topSpeed, std::hypot(b.x - a.x, b.y - a.y) * FRAME_RATE / 100.0f);
                }
            }
            continue;
        }
        // A group's position in this list picks its colour, both for its tracks and for its legend
        // row, so the order must not change between here and there.
        const std::string group = groupOf(t.key);
        const auto it = std::find(groups.begin(), groups.end(), group);
        // One point that differs from the first is enough, so a track that returns to its start
        // counts as moved. An empty track never reaches front(), because any_of has nothing to
        // test.
        const bool moved =
            std::any_of(t.points.begin(), t.points.end(),
                        [&](const Point& p) { return p.x != t.points.front().x || p.y != t.points.front().y; });
        if (it == groups.end())
        {
            groups.push_back(group);
            groupCounts.push_back(1);
            groupMoved.push_back(moved);
        }
        else
        {
            ++groupCounts[std::size_t(it - groups.begin())];
            groupMoved[std::size_t(it - groups.begin())] = groupMoved[std::size_t(it - groups.begin())] || moved;
        }
    }
    // The ramp's top: the fastest speed rounded up to a whole 5 m/s.
    const float rampTop = std::max(5.0f, std::ceil(topSpeed / 5.0f) * 5.0f);
    const float d = 3.14159265f / 180.0f;
    bool anyArrow = false;
    // The speed-coloured track last, over the others.
    std::vector<const Track*> order;
    for (const Track& track : m_tracks)
    {
        order.push_back(&track);
    }
    // The partition is stable, so the other tracks keep the order in which they were first seen.
    std::stable_partition(order.begin(), order.end(), [&](const Track* t) { return t->key != m_speedKey; });
    for (const Track* drawn : order)
    {
        const Track& track = *drawn;
        const bool bySpeed = !m_speedKey.empty() && track.key == m_speedKey;
        // The speed track's group may be missing from the list, which gives groups.size() as the
        // index. That does no harm, since its colour is ink and not a palette entry.
        const std::size_t group =
            std::size_t(std::find(groups.begin(), groups.end(), groupOf(track.key)) - groups.begin());
        const VRgb colour = bySpeed ? ink : palette[group % (sizeof(palette) / sizeof(palette[0]))];
        const std::vector<Point>& pts = track.points;
        for (std::size_t k = 0; k < pts.size(); ++k)
        {
            auto [x, y] = toPixel(pts[k].x, pts[k].y);
            // The line is broken at a jump, so a reset does not draw a stroke across the map.
            if (k > 0 && !isJump(pts[k - 1].x, pts[k - 1].y, pts[k].x, pts[k].y))
            {
                auto [px, py] = toPixel(pts[k - 1].x, pts[k - 1].y);
                if (bySpeed)
                {
                    const float speed =
                        std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y) * FRAME_RATE / 100.0f;
                    image.WideLine(px, py, x, y, 1, VPicture::RampColour(s_speedRamp, speed / rampTop));
                }
                else
                {
                    image.Line(px, py, x, y, colour);
                }
            }
            // An arrowhead along the heading every half second and at the end.
            if (k % 30 == 0 || k + 1 == pts.size())
            {
                anyArrow = true;
                for (float side : {150.0f, -150.0f})
                {
                    // Two strokes of 7 pixels run back from the point, 150 degrees to either side
                    // of the heading. At yaw 0 they end about 6 pixels to the left and 3.5 above
                    // and below, so the tip points right.
                    const float a = (pts[k].yaw + side) * d;
                    image.Line(x, y, x + 7.0f * std::cos(a), y - 7.0f * std::sin(a), colour);
                }
            }
        }
        if (!pts.empty())
        {
            auto [x, y] = toPixel(pts.back().x, pts.back().y);
            image.FillRect(int(x) - 2, int(y) - 2, 5, 5, colour);
        }
    }
    // Effects over the tracks, the first file loaded widest, so that effects
    // at one place (dust over a tyre mark) both show.
    static const VRgb effectColours[] = {{214, 190, 140}, {24, 20, 16}, {120, 120, 130}};
    const int numEffectColours = int(sizeof(effectColours) / sizeof(effectColours[0]));
    std::vector<Mark> marks = m_marks;
    // Sorting by file index paints the first file's marks underneath. Index 0 gets width 2 and
    // later ones width 1, so a narrow mark leaves the edges of a wide one visible.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.file < b.file; });
    for (const Mark& m : marks)
    {
        auto [x0, y0] = toPixel(m.x0, m.y0);
        auto [x1, y1] = toPixel(m.x1, m.y1);
        image.WideLine(x0, y0, x1, y1, std::max(1, 2 - m.file), effectColours[m.file % numEffectColours]);
    }
    // The map's edge, drawn last so that nothing runs over into the panel.
    image.FillRect(size, top, panel, size, paper);
    image.Text(8, 9, title, ink);

    const int x = size + 14;
    int y = top + 12;
    image.ScaleBar(x, y, scale * 100.0f, panel - 40, ink);
    y += VPicture::GLYPH_HEIGHT + 16;
    if (showGrid)
    {
        image.Text(x, y, "grid lines 1 m apart", ink);
        y += VPicture::GLYPH_HEIGHT + 8;
    }
    std::vector<VPicture::LegendRow> rows = m_plan.legend;
    // Three boxes that stayed in place read "Box (3), did not move"; one moving member turns the
    // whole group into "Box (3) track".
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        rows.push_back({palette[g % (sizeof(palette) / sizeof(palette[0]))], VPicture::Swatch::LINE,
                        groups[g] + (groupCounts[g] > 1 ? " (" + std::to_string(groupCounts[g]) + ")" : "") +
                            (groupMoved[g] ? " track" : ", did not move")});
    }
    // The position in m_effectNames is the file index, so the swatch takes the same colour as that
    // file's marks on the map.
    for (std::size_t f = 0; f < m_effectNames.size(); ++f)
    {
        if (!m_effectNames[f].empty())
        {
            rows.push_back(
                {effectColours[int(f) % numEffectColours], VPicture::Swatch::BOX, baseName(m_effectNames[f])});
        }
    }
    y += 6;
    y = image.Legend(x, y, rows, ink);
    if (anyArrow)
    {
        y += 4;
        image.Text(x, y, "arrowhead: heading, each 0.5 s", ink);
        y += VPicture::GLYPH_HEIGHT + 4;
        image.Text(x, y, "square: last place", ink);
        y += VPicture::GLYPH_HEIGHT + 4;
    }
    // A key that no recorded track carries gets no ramp, as nothing on the map would use its
    // colours.
    if (!m_speedKey.empty() &&
        std::any_of(m_tracks.begin(), m_tracks.end(), [&](const Track& t) { return t.key == m_speedKey; }))
    {
        y += 10;
        image.Text(x, y, m_speedKey + " speed, m/s", ink);
        y += VPicture::GLYPH_HEIGHT + 4;
        char high[16];
        // The top is a multiple of 5, so printing it without decimals loses nothing.
        std::snprintf(high, sizeof(high), "%.0f", double(rampTop));
        image.Ramp(x, y, panel - 40, s_speedRamp, "0", high, ink);
    }
    return image.Write(file);
}
