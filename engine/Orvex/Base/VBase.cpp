/*
 * Supplies the engine's base services: allocation, assertions, a seeded random generator, the log,
 * 3x3 rotations and a tokenizer. Warnings and fatal errors go to standard error and to a recorder
 * if one is set, and a fatal error ends the process only without a recorder. OpenLog replaces
 * stdout with a stream that notes whether the last text ended its line, which lets EndMessage
 * finish an open line before an engine message. Recorder, random state and log state are
 * process-wide globals.
 */
#include <Orvex/Base/VBase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    std::string g_commandLine;
    zvvLogRecorder* g_recorder = nullptr;
    // Without a call to VSeedRandom the sequence is that of seed 1.
    unsigned g_random = 1;
} // namespace

void* VBaseAlloc(std::size_t size)
{
    // malloc(0) may return null, so one byte is requested instead; null then only means that
    // memory ran out.
    return std::malloc(size ? size : 1);
}

void VBaseDealloc(void* ptr)
{
    std::free(ptr);
}

IVMemoryManager* GetDefaultVMemoryManager()
{
    class DefaultManager final : public IVMemoryManager
    {
    public:
        void* Alloc(std::size_t size) override { return VBaseAlloc(size); }
        void Free(void* ptr) override { VBaseDealloc(ptr); }
    };
    static DefaultManager manager;
    return &manager;
}

// Reports and returns, so execution goes on after a failed assertion. The recorder gets
// "expression|message", with nothing after the bar when there is no message, and "file:line" at
// the same index of the second list.
int VAssert(const char* file, int line, const char* expression, const char* message)
{
    std::fprintf(stderr, "%s(%d): assertion '%s'%s%s\n", file, line, expression, message ? ": " : "",
                 message ? message : "");
    if (g_recorder)
    {
        g_recorder->m_assertions.push_back(std::string(expression) + "|" + (message ? message : ""));
        g_recorder->m_assertionSites.push_back(std::string(file) + ":" + std::to_string(line));
    }
    return 0;
}

// The pointer is valid until the next VSetCommandLine changes the string.
const char* GetCommandLineA()
{
    return g_commandLine.c_str();
}

void VSetCommandLine(int argc, const char* const* argv)
{
    g_commandLine.clear();
    for (int i = 0; i < argc; ++i)
    {
        if (i)
        {
            g_commandLine += ' ';
        }
        g_commandLine += argv[i];
    }
}

void VSeedRandom(unsigned seed)
{
    g_random = seed;
}

int VRandom()
{
    // A fixed generator so that a seed gives the same numbers on every machine.
    g_random = g_random * 1103515245u + 12345u;
    // Takes bits 16 to 30, because the low bits of such a generator repeat in short cycles. The
    // range is 0 to 32767, and the first number for seed 1 is 16838.
    return int((g_random >> 16) & 0x7FFF);
}

void zvvLog::FatalError(const char* text)
{
    EndMessage();
    std::fprintf(stderr, "Fatal error: %s\n", text);
    // With a recorder set the call returns, so code after a fatal error can still run.
    if (g_recorder)
    {
        g_recorder->m_fatalErrors.emplace_back(text);
        return;
    }
    std::fflush(nullptr);
    std::exit(1);
}

void zvvLog::Warning(const char* text)
{
    EndMessage();
    std::fprintf(stderr, "Warning: %s\n", text);
    if (g_recorder)
    {
        g_recorder->m_messages.emplace_back(text);
    }
}

// Goes to the recorder only; nothing is printed.
void zvvLog::Info(const char* text)
{
    if (g_recorder)
    {
        g_recorder->m_messages.emplace_back(text);
    }
}

namespace
{
    FILE* g_logTarget = nullptr; ///< the standard output the log writes through
    bool g_lineOpen = false;     ///< the last text written to the log did not end its line

    /// The stream is unbuffered, so that what ends a line is known when the engine writes a message.
    ssize_t writeLog(void*, const char* data, std::size_t size)
    {
        const std::size_t written = std::fwrite(data, 1, size, g_logTarget);
        std::fflush(g_logTarget);
        // A write that stored nothing leaves the line state as it was.
        if (written > 0)
        {
            g_lineOpen = data[written - 1] != '\n';
        }
        return ssize_t(written);
    }
} // namespace

void zvvLog::OpenLog()
{
    // A second call would make the replacement stream its own target, and each write would then
    // call itself.
    if (g_logTarget)
    {
        return;
    }
    // Text still buffered in the old stream goes out first, which keeps the output in order.
    std::fflush(stdout);
    cookie_io_functions_t functions = {nullptr, &writeLog, nullptr, nullptr};
    FILE* log = fopencookie(nullptr, "w", functions);
    if (!log)
    {
        return;
    }
    // Unbuffered, so that the log sees every text as it is written.
    std::setvbuf(log, nullptr, _IONBF, 0);
    g_logTarget = stdout;
    stdout = log;
}

void zvvLog::EndMessage()
{
    if (g_logTarget && g_lineOpen)
    {
        // Goes through the replaced stdout, so writeLog sees the newline and marks the line as
        // closed.
        std::fputc('\n', stdout);
    }
}

zvvLogRecorder* zvvLog::SetRecorder(zvvLogRecorder* recorder)
{
    // The old recorder is returned so that a caller can restore it; null turns recording off.
    zvvLogRecorder* previous = g_recorder;
    g_recorder = recorder;
    return previous;
}

zvvLogRecorder* zvvLog::GetRecorder()
{
    return g_recorder;
}

zvvGlobalLog* zvvGlobalLog::GetInstance()
{
    static zvvGlobalLog log;
    return &log;
}

zvvLogBlock::zvvLogBlock(const char* name, const char* text, bool) : m_name(name)
{
    zvvLog::Info(("begin " + m_name + (text && *text ? std::string(" ") + text : std::string())).c_str());
}

zvvLogBlock::~zvvLogBlock()
{
    zvvLog::Info(("end " + m_name).c_str());
}

// Angles are in degrees, and roll acts first on a vector. A yaw of 90 turns (1, 0, 0) into (0, 1,
// 0).
void zvvMat3::setRotationMatrix(float yaw, float pitch, float roll)
{
    const double d = 3.14159265358979323846 / 180.0;
    const double cy = std::cos(yaw * d), sy = std::sin(yaw * d);
    const double cp = std::cos(pitch * d), sp = std::sin(pitch * d);
    const double cr = std::cos(roll * d), sr = std::sin(roll * d);
    // Rz(yaw) * Ry(pitch) * Rx(roll)
    m[0][0] = float(cy * cp);
    m[0][1] = float(cy * sp * sr - sy * cr);
    m[0][2] = float(cy * sp * cr + sy * sr);
    m[1][0] = float(sy * cp);
    m[1][1] = float(sy * sp * sr + cy * cr);
    m[1][2] = float(sy * sp * cr - cy * sr);
    m[2][0] = float(-sp);
    m[2][1] = float(cp * sr);
    m[2][2] = float(cp * cr);
}

// Rodrigues' formula with the angle in degrees. The axis must have unit length, otherwise the
// result also scales. Axis (0, 0, 1) with 90 gives the same matrix as a yaw of 90.
void zvvMat3::setRotationMatrix(const zvvVec3& a, float angle)
{
    const double radians = angle * (3.14159265358979323846 / 180.0);
    const float c = float(std::cos(radians)), s = float(std::sin(radians)), t = 1.0f - c;
    m[0][0] = t * a.x * a.x + c;
    m[0][1] = t * a.x * a.y - s * a.z;
    m[0][2] = t * a.x * a.z + s * a.y;
    m[1][0] = t * a.x * a.y + s * a.z;
    m[1][1] = t * a.y * a.y + c;
    m[1][2] = t * a.y * a.z - s * a.x;
    m[2][0] = t * a.x * a.z - s * a.y;
    m[2][1] = t * a.y * a.z + s * a.x;
    m[2][2] = t * a.z * a.z + c;
}

zvvVec3 zvvMat3::operator*(const zvvVec3& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The product applies o first and then this matrix. It is built in a separate result, so a matrix
// can be multiplied by itself.
zvvMat3 zvvMat3::multiply(const zvvMat3& o) const
{
    zvvMat3 r;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        }
    }
    return r;
}

// For a pure rotation this is also the inverse.
zvvMat3 zvvMat3::transposed() const
{
    zvvMat3 r;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r.m[i][j] = m[j][i];
        }
    }
    return r;
}

// Tokens point into the caller's text, which is modified and must outlive them. "a;;b" split at
// ';' gives "a", "" and "b", or just "a" and "b" with skipEmpty. An empty text gives one empty
// token, or none with skipEmpty.
VStringTokenizerInPlace::VStringTokenizerInPlace(char* text, char separator, bool skipEmpty)
{
    char* start = text;
    for (char* p = text;; ++p)
    {
        // Remembered before the separator is overwritten with a terminator, since afterwards each
        // separator would look like the end of the text.
        const bool end = *p == '\0';
        if (end || *p == separator)
        {
            *p = '\0';
            if (!skipEmpty || p != start)
            {
                m_tokens.push_back(start);
            }
            if (end)
            {
                break;
            }
            start = p + 1;
        }
    }
}
