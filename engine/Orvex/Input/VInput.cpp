/*
 * Turns each frame's list of pressed keys into values of numbered triggers. GetTrigger reads the
 * devices through the mappings, and BeginFrame must run once per frame before it: a second call
 * would make a fresh press look held.
 */
#include <Orvex/Input/VInput.h>

#include <algorithm>

const VInputOptions VInputMap::DEFAULT_INPUT_OPTIONS;

void VKeyboard::BeginFrame(const std::vector<int>& downKeys)
{
    m_previous = m_current;
    m_current.fill(false);
    for (int key : downKeys)
    {
        if (valid(key))
        {
            m_current[std::size_t(key)] = true;
        }
    }
}

VKeyboard& VInputManagerPC::GetKeyboard()
{
    static VKeyboard keyboard;
    return keyboard;
}

VInputMap::VInputMap(int triggerCount, int) : m_iTriggerCount(triggerCount) {}

int VInputMap::MapTrigger(int trigger, VInputDevice& device, int control, const VInputOptions& options)
{
    if (trigger < 0 || trigger >= m_iTriggerCount)
    {
        return -1;
    }
    // Stores the device's address, so the device must outlive the mapping.
    m_mappings.push_back({trigger, &device, control, options});
    return int(m_mappings.size()) - 1;
}

float VInputMap::GetTrigger(int trigger) const
{
    float value = 0.0f;
    for (const Mapping& m : m_mappings)
    {
        if (m.trigger != trigger)
        {
            continue;
        }
        // For a once mapping, a key down in frames 7 and 8 reads 1 in 7 and 0 in 8, when WasDown
        // is true.
        const float v = m.options.m_bOnce && m.device->WasDown(m.control) ? 0.0f : m.device->GetControlValue(m.control);
        value = std::max(value, v);
    }
    return value;
}

int VInputMap::GetMappingCount(int trigger) const
{
    return int(
        std::count_if(m_mappings.begin(), m_mappings.end(), [&](const Mapping& m) { return m.trigger == trigger; }));
}
