#pragma once

// Keyboard and the input map of numbered triggers.

#include <array>
#include <vector>

/// How a trigger reads a key: once on press (non-zero in the press's first
/// frame only) or for as long as the key is held.
struct VInputOptions
{
    VInputOptions() = default;
    /// once: 1 for the press's first frame only; holdRepeat: seconds until a
    /// held key would read again, -1 for never.
    VInputOptions(int once, float holdRepeat) : m_bOnce(once != 0), m_fHoldRepeat(holdRepeat) {}
    bool m_bOnce = false;
    float m_fHoldRepeat = -1.0f;
};

class VInputDevice
{
public:
    virtual ~VInputDevice() = default;
    virtual float GetControlValue(int control) const = 0;
    /// Whether the control was down in the previous frame.
    virtual bool WasDown(int control) const = 0;
};

class VKeyboard : public VInputDevice
{
public:
    static constexpr int KEY_COUNT = 256;
    /// The two Alt keys.
    static constexpr int KEY_LALT = 135;
    static constexpr int KEY_RALT = 136;
    float GetControlValue(int key) const override { return IsDown(key) ? 1.0f : 0.0f; }
    bool WasDown(int key) const override { return valid(key) && m_previous[std::size_t(key)]; }
    bool IsDown(int key) const { return valid(key) && m_current[std::size_t(key)]; }

    /// The engine's frame: this frame's keys become the previous ones.
    void BeginFrame(const std::vector<int>& downKeys);

private:
    static bool valid(int key) { return key >= 0 && key < KEY_COUNT; }
    std::array<bool, KEY_COUNT> m_current{};
    std::array<bool, KEY_COUNT> m_previous{};
};

class VInputManagerPC
{
public:
    static VKeyboard& GetKeyboard();
};

class VInputMap
{
public:
    static const VInputOptions DEFAULT_INPUT_OPTIONS;

    explicit VInputMap(int triggerCount = 32, int alternativeCount = 8);
    /// Answers the index of the mapping, -1 when the trigger is out of range.
    int MapTrigger(int trigger, VInputDevice& device, int control,
                   const VInputOptions& options = DEFAULT_INPUT_OPTIONS);
    /// The largest value over the trigger's mappings; 0 when none reads.
    float GetTrigger(int trigger) const;
    int GetMappingCount(int trigger) const;
    void Clear() { m_mappings.clear(); }

private:
    struct Mapping
    {
        int trigger;
        VInputDevice* device;
        int control;
        VInputOptions options;
    };
    int m_iTriggerCount;
    std::vector<Mapping> m_mappings;
};
