#pragma once

// Base layer of the headless engine: allocation, reports, small vector math,
// counted references and the process command line.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

void* VBaseAlloc(std::size_t size);
void VBaseDealloc(void* ptr);

/// The memory manager a program hands the engine.
class IVMemoryManager
{
public:
    virtual ~IVMemoryManager() = default;
    virtual void* Alloc(std::size_t size) = 0;
    virtual void Free(void* ptr) = 0;
};

/// The engine's own memory manager, over VBaseAlloc and VBaseDealloc.
IVMemoryManager* GetDefaultVMemoryManager();

/// Reports a failed check; answers 0 (never asks to break).
int VAssert(const char* file, int line, const char* expression, const char* message = nullptr);

/// The program's command line: its arguments joined by spaces.
const char* GetCommandLineA();
void VSetCommandLine(int argc, const char* const* argv);

/// The engine's random numbers, seeded by the run's --seed.
void VSeedRandom(unsigned seed);
int VRandom();

/// Receives the engine's reports; a test installs one to see them.
class zvvLogRecorder
{
public:
    std::vector<std::string> m_assertions;     ///< "expression|message" per report
    std::vector<std::string> m_assertionSites; ///< "file:line" per report, in the same order
    std::vector<std::string> m_fatalErrors;
    std::vector<std::string> m_messages;
};

class zvvLog
{
public:
    /// Writes the text to stderr and ends the process with exit code 1, unless
    /// a recorder is installed: then the text is recorded and the call returns.
    static void FatalError(const char* text);
    static void Warning(const char* text);
    static void Info(const char* text);

    /// Plug-ins write their texts to standard output as they are. Once the log
    /// is opened, EndMessage ends a line such a text left open; the engine calls
    /// it when a plug-in's init or de-init returns and before each message of
    /// its own, so that every message stands on a line of its own.
    static void OpenLog();
    static void EndMessage();

    /// Installs a recorder (null: none); returns the previous one.
    static zvvLogRecorder* SetRecorder(zvvLogRecorder* recorder);
    static zvvLogRecorder* GetRecorder();
};

/// The engine's global log object that merges and loaders report to.
class zvvGlobalLog
{
public:
    static zvvGlobalLog* GetInstance();
    void Warning(const char* text) { zvvLog::Warning(text); }
};

/// Brackets a logged section; opens on construction, closes on destruction.
class zvvLogBlock
{
public:
    zvvLogBlock(const char* name, const char* text = "", bool flag = false);
    ~zvvLogBlock();
    zvvLogBlock(const zvvLogBlock&) = delete;
    zvvLogBlock& operator=(const zvvLogBlock&) = delete;

private:
    std::string m_name;
};

struct zvvVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    zvvVec3() = default;
    zvvVec3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    zvvVec3 operator+(const zvvVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    zvvVec3 operator-(const zvvVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    zvvVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    zvvVec3& operator+=(const zvvVec3& o) { return *this = *this + o; }
    bool operator==(const zvvVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool isValid() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

/// A colour with alpha, 8 bits each.
struct VColorRef
{
    unsigned char r = 255, g = 255, b = 255, a = 255;

    VColorRef() = default;
    VColorRef(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha = 255)
        : r(red), g(green), b(blue), a(alpha)
    {
    }
    bool operator==(const VColorRef&) const = default;
};

/// Row-major 3x3 matrix.
struct zvvMat3
{
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    /// Rotation from Euler angles in degrees: yaw about z, pitch about y, roll about x.
    void setRotationMatrix(float yaw, float pitch, float roll);
    /// Rotation by angle degrees about a unit axis.
    void setRotationMatrix(const zvvVec3& axis, float angle);
    zvvVec3 operator*(const zvvVec3& v) const;
    zvvMat3 multiply(const zvvMat3& o) const;
    zvvMat3 transposed() const;
};

/// Intrusive reference count; the last Release deletes the object.
class VRefCounter
{
public:
    virtual ~VRefCounter() = default;
    void AddRef() { ++m_iRefCount; }
    void Release()
    {
        if (--m_iRefCount == 0)
        {
            delete this;
        }
    }
    int GetRefCount() const { return m_iRefCount; }

private:
    int m_iRefCount = 0;
};

template <class T> class VSmartPtr
{
public:
    VSmartPtr() = default;
    VSmartPtr(T* p) : m_p(p) { acquire(); }
    VSmartPtr(const VSmartPtr& o) : m_p(o.m_p) { acquire(); }
    ~VSmartPtr() { release(); }
    VSmartPtr& operator=(T* p)
    {
        if (p)
        {
            p->AddRef();
        }
        release();
        m_p = p;
        return *this;
    }
    VSmartPtr& operator=(const VSmartPtr& o) { return *this = o.m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    operator T*() const { return m_p; }
    T* GetPtr() const { return m_p; }

private:
    void acquire()
    {
        if (m_p)
        {
            m_p->AddRef();
        }
    }
    void release()
    {
        if (m_p)
        {
            T* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }
    T* m_p = nullptr;
};

/// Splits a string in place at a separator; each token is a view into the buffer.
class VStringTokenizerInPlace
{
public:
    VStringTokenizerInPlace(char* text, char separator, bool skipEmpty = true);
    int GetTokenCount() const { return int(m_tokens.size()); }
    const char* GetTokenAt(int i) const { return m_tokens[std::size_t(i)]; }

private:
    std::vector<const char*> m_tokens;
};
