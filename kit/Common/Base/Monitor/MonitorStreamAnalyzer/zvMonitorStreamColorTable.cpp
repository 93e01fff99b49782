#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <cstring>

void zvMonitorStreamColorTable::addColor(const char* name, zvUint32 color)
{
    ColorPair pair;
    pair.m_colorName = name;
    pair.m_color = color;
    m_colorPairs.pushBack(pair);
}

int zvMonitorStreamColorTable::findColorIndex(const char* name) const
{
    for (int i = 0; i < m_colorPairs.getSize(); ++i)
    {
        const char* pairName = m_colorPairs[i].m_colorName.cString();
        if (pairName && std::strcmp(pairName, name) == 0)
        {
            return i;
        }
    }
    return -1;
}

zvUint32 zvMonitorStreamColorTable::findColor(const char* name) const
{
    const int i = findColorIndex(name);
    return i >= 0 ? m_colorPairs[i].m_color : m_defaultColor;
}

void zvMonitorStreamColorTable::setupDefaultColors()
{
    // The physics step's top-level list first, then the job and task queue
    // timers of this kit.
    struct Row
    {
        const char* m_name;
        zvUint32 m_color;
    };
    static const Row rows[] = {
        {zvMonitorStreamAnalyzer::s_defaultNodeIdForFrameOverview, 0xFFFFFF00u}, // yellow
        {"Physics", 0xFF00FF00u},                                                // green
        {"Collision Query", 0xFF00FFFFu},                                        // cyan
        {"RayCast Query", 0xFF87CEEBu},                                          // sky blue
        {"Character Proxy", 0xFFFFA500u},                                        // orange
        {"Vehicle", 0xFF8A2BE2u},                                                // blue violet
        {"UserJob", 0xFFFF00FFu},                                                // magenta
        {"Other", 0xFFA9A9A9u},                                                  // dark grey
        {"JobType4", 0xFF6495EDu},                                               // cornflower blue
        {"JobType5", 0xFFDC143Cu},                                               // crimson
        {"JobType6", 0xFF20B2AAu},                                               // light sea green
        {"JobType7", 0xFFDAA520u},                                               // goldenrod
        {"JobType8", 0xFF9ACD32u},                                               // yellow green
        {"JobType9", 0xFFBA55D3u},                                               // medium orchid
        {"AddJobBatch", 0xFFFF6347u},                                            // tomato
        {"GetNextJob", 0xFF4682B4u},                                             // steel blue
        {"finishJob", 0xFF2E8B57u},                                              // sea green
        {"NoJobAvailable", 0xFF404040u},                                         // dim grey
        {"FinishTaskAndGetNext", 0xFFD2691Eu},                                   // chocolate
    };
    for (const Row& row : rows)
    {
        addColor(row.m_name, row.m_color);
    }
}

const zvClass* zvMonitorStreamColorTable::getReflectedClass() const
{
    return &zvMonitorStreamColorTableClass;
}
