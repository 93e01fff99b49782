#pragma once

// A headless run driven by a script: its options, the keys and clicks of each
// frame, the trace line per frame and the picture from above.

#include <Orvex/Base/VBase.h>

#include <string>
#include <vector>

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

    /// Reads the options after the program name; false with a message on a bad one.
    bool Parse(const std::vector<std::string>& args, std::string& error);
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
/// ground, seen from above, 100 engine units per metre.
class VTopView
{
public:
    void RecordFrame();
    /// Writes a .png or a .ppm; false when the file cannot be written.
    bool Write(const std::string& file) const;
    void Clear()
    {
        m_tracks.clear();
        m_marks.clear();
    }

    struct Point
    {
        float x, y, yaw;
    };
    struct Track
    {
        int serial; ///< the entity's creation number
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

private:
    struct Emission
    {
        int serial, frame;
        float x, y;
    };
    std::vector<Track> m_tracks;
    std::vector<Mark> m_marks;
    std::vector<Emission> m_lastEmission; ///< per effect that ran
    int m_iFrame = 0;
};
