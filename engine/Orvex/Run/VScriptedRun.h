#pragma once

// A headless run driven by a script: its options, the keys and clicks of each
// frame, the trace line per frame and the picture from above.

#include <Orvex/Base/VBase.h>
#include <Picture/VPicture.h>

#include <string>
#include <vector>

/// What a program says of itself in its usage text, beside the engine's options.
struct VProgramUsage
{
    std::string name;    ///< the program's name; empty: the executable's
    std::string summary; ///< what it shows
    struct Key
    {
        int code;
        std::string action;
    };
    std::vector<Key> keys; ///< the codes its key script understands
    std::string output;    ///< what its trace and picture hold
    struct Switch
    {
        std::string name; ///< the exact token, e.g. "-streaming"
        std::string action;
    };
    /// Switches of the program's own that the run accepts and leaves on the command line.
    std::vector<Switch> switches;
};

struct VRunOptions
{
    int m_iFrames = 60;
    std::string m_keysFile;
    std::string m_traceFile;
    std::string m_imageFile;
    int m_iThreads = 1;
    unsigned m_iSeed = 1;

    struct Click
    {
        int frame;
        std::string control; ///< empty: a click at the position
        float x, y;
        int mask;
    };
    std::vector<Click> m_clicks;

    struct KeyRange
    {
        int first, last;
        std::vector<int> keys;
    };
    std::vector<KeyRange> m_keys;

    bool m_bHelp = false; ///< -h or --help: the run shows its usage text and does nothing else

    /// Reads the options after the program name; false with a message on a bad
    /// one, an unknown one or an argument that is no option. The program's own
    /// switches (exact tokens) are accepted and skipped.
    bool Parse(const std::vector<std::string>& args, std::string& error,
               const std::vector<std::string>& programSwitches = {});
    /// The options Parse reads, one per line with argument, meaning and default.
    static std::string OptionList();
    /// The whole usage text: synopsis, summary, options, keys and output.
    static std::string Usage(const VProgramUsage& usage);
    /// Reads "first[-last] codes" lines ('#' starts a comment).
    bool ParseKeys(const std::string& text, std::string& error);
    std::vector<int> KeysAt(int frame) const;
};

/// Calls the engine records (merges, sounds, AI queries...): a test reads them,
/// the trace shows the frame's.
class VCallLog
{
public:
    static void Record(const std::string& entry);
    static const std::vector<std::string>& Entries();
    static void Clear();
};

/// Fields a program adds to the current frame's trace line.
class VTrace
{
public:
    static void AddField(const std::string& key, const std::string& value);
};

/// The picture: entity tracks and what running particle effects leave on the
/// ground, seen from above, 100 engine units per metre, with a title, a scale
/// bar and a legend.
class VTopView
{
public:
    void RecordFrame();
    /// Writes a .png or a .ppm under the title; false when the file cannot be written.
    bool Write(const std::string& file, const std::string& title) const;
    void Clear()
    {
        m_tracks.clear();
        m_marks.clear();
        m_effectNames.clear();
        m_plan = Plan();
    }
    /// Colours the track of the entity with this key by its speed instead of one colour.
    void ShowSpeedOf(const std::string& entityKey) { m_speedKey = entityKey; }

    struct Point
    {
        float x, y, yaw;
    };
    struct Track
    {
        int serial; ///< the entity's creation number
        std::string key;
        std::vector<Point> points;
    };
    const std::vector<Track>& Tracks() const { return m_tracks; }
    /// A running effect's way in one frame; a dot when it just started.
    struct Mark
    {
        float x0, y0, x1, y1;
        int file; ///< the effect file's load order
    };
    const std::vector<Mark>& Marks() const { return m_marks; }

    /// What a program draws into the plan (engine units, seen from above):
    /// filled triangles, lines, square marks and labels with their legend rows. The
    /// last plan set is drawn over the ground, under the tracks; triangles
    /// higher up over lower ones.
    struct Plan
    {
        struct Triangle
        {
            float x[3], y[3], z;
            VRgb colour;
        };
        struct Line
        {
            float x0, y0, x1, y1;
            VRgb colour;
        };
        struct Square
        {
            float x, y;
            VRgb colour;
        };
        std::vector<Triangle> triangles;
        std::vector<Line> lines;
        std::vector<Square> squares;
        /// Text whose top left is at the point, drawn over the rest.
        struct Label
        {
            float x, y;
            std::string text;
            VRgb colour;
        };
        std::vector<Label> labels;
        std::vector<VPicture::LegendRow> legend;
    };
    void SetPlan(Plan plan) { m_plan = std::move(plan); }
    const Plan& GetPlan() const { return m_plan; }
    /// The current run's picture.
    static VTopView& Current();

private:
    struct Emission
    {
        int serial, frame;
        float x, y;
    };
    std::vector<Track> m_tracks;
    std::vector<Mark> m_marks;
    std::vector<std::string> m_effectNames; ///< by load order, of the effects that left marks
    std::vector<Emission> m_lastEmission;   ///< per effect that ran
    std::string m_speedKey;
    int m_iFrame = 0;
    Plan m_plan;
};
