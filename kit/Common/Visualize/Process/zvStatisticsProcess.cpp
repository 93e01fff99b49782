#include <Common/Visualize/Process/zvStatisticsProcess.h>

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamStringMap.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/System/Hardware/zvStopwatch.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Common/Visualize/zvProcessFactory.h>

#include <cstring>

namespace
{
    /// The first word of every statistics packet; nothing changes it.
    int s_statisticsValue = 1;

    /// Lays one host object out as a data packet into out; answers whether it pointed elsewhere.
    bool serializeHostObject(const void* object, const zvClass& klass, zvArray<char>& out)
    {
        zvArrayStreamWriter::ByteArray bytes;
        zvArrayStreamWriter* writer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        zvArray<zvObjectSerialize::PointerRecord> records;
        zvObjectSerialize::serializeObject(writer, zvStructureLayout::HostLayoutRules, zvUint64(zvUlong(object)),
                                           object, klass, records, ZV_NULL, 0);
        writer->removeReference();
        out.setSize(bytes.getSize());
        if (bytes.getSize() > 0)
            std::memcpy(out.begin(), bytes.begin(), size_t(bytes.getSize()));
        bytes.clearAndDeallocate();
        const bool external = !records.isEmpty();
        records.clearAndDeallocate();
        return external;
    }
} // namespace

int zvStatisticsProcess::registerProcess()
{
    s_tag = zvProcessFactory::getInstance().registerProcess("Statistics", create);
    return s_tag;
}

zvProcess* zvStatisticsProcess::create(const zvArrayBase<zvProcessContext*>& contexts)
{
    return new zvStatisticsProcess(contexts);
}

zvStatisticsProcess::zvStatisticsProcess(const zvArrayBase<zvProcessContext*>& contexts) : zvProcess(true)
{
    for (zvProcessContext* c : contexts)
        m_contexts.pushBack(c);

    zvMonitorStreamFrameInfo info;
    info.m_heading = static_cast<const char*>(ZV_NULL);
    info.m_indexOfTimer0 = 0;
    info.m_indexOfTimer1 = 1;
    info.m_absoluteTimeCounter = zvMonitorStreamFrameInfo::ABSOLUTE_TIME_TIMER_0;
    info.m_timerFactor0 = 1000.0f / zvFloat32(zvStopwatch::getTicksPerSecond());
    info.m_timerFactor1 = 1.0f;
    info.m_threadId = 0;
    info.m_frameStreamStart = 0;
    info.m_frameStreamEnd = 0;
    if (serializeHostObject(&info, zvMonitorStreamFrameInfoClass, m_infoBuffer))
        ZV_ASSERT(0x5E3A1B01, false, "Monitor Stream Info should not have external ptrs!");
}

zvStatisticsProcess::~zvStatisticsProcess()
{
    m_contexts.clearAndDeallocate();
    m_infoBuffer.clearAndDeallocate();
    m_strBuffer.clearAndDeallocate();
}

void zvStatisticsProcess::step(float)
{
    if (m_outStream == ZV_NULL)
        return;

    zvArray<const char*> begins;
    zvArray<const char*> ends;
    for (zvProcessContext* c : m_contexts)
    {
        if (c != ZV_NULL && !c->m_monitorStreamBegins.isEmpty())
        {
            for (int i = 0; i < c->m_monitorStreamBegins.getSize() && i < c->m_monitorStreamEnds.getSize(); ++i)
            {
                begins.pushBack(c->m_monitorStreamBegins[i]);
                ends.pushBack(c->m_monitorStreamEnds[i]);
            }
            break;
        }
    }
    if (begins.isEmpty())
    {
        zvMonitorStream* own = zvMonitorStream::getInstance();
        begins.pushBack(own != ZV_NULL ? own->m_start : ZV_NULL);
        ends.pushBack(own != ZV_NULL ? own->m_end : ZV_NULL);
    }
    const int n = begins.getSize();

    m_strBuffer.clear();
    zvMonitorStreamAnalyzer::StringSet strings;
    zvInt64 total = 0;
    for (int j = 0; j < n; ++j)
    {
        if (begins[j] != ZV_NULL && ends[j] > begins[j])
        {
            zvMonitorStreamAnalyzer::collectStrings(begins[j], ends[j], strings);
            total += ends[j] - begins[j];
        }
    }

    zvMonitorStreamStringMap map;
    for (auto it = strings.getIterator(); strings.isValid(it); it = strings.getNext(it))
    {
        zvMonitorStreamStringMap::StringMap& e = *map.m_map.expandBy(1);
        const char* text = strings.getKey(it);
        e.m_id = zvUint64(zvUlong(text));
        new (&e.m_string) zvStringPtr(text);
    }
    if (serializeHostObject(&map, zvMonitorStreamStringMapClass, m_strBuffer))
        ZV_ASSERT(0x5E3A1B02, false, "String Map should not have external ptrs!");
    map.m_map.clearAndDeallocate();
    strings.clearAndDeallocate();

    if (total > 0)
    {
        zvDisplaySerializeOStream& out = *m_outStream;
        out.write32u(zvUint32(17 + m_infoBuffer.getSize() + m_strBuffer.getSize() + 4 * n + total));
        out.write8u(COMMAND_STATISTICS);
        out.write32(s_statisticsValue);
        out.write32(m_infoBuffer.getSize());
        out.writeRaw(m_infoBuffer.begin(), m_infoBuffer.getSize());
        out.write32(m_strBuffer.getSize());
        out.writeRaw(m_strBuffer.begin(), m_strBuffer.getSize());
        out.write32(n);
        for (int j = 0; j < n; ++j)
        {
            const int bytes = (begins[j] != ZV_NULL && ends[j] > begins[j]) ? int(ends[j] - begins[j]) : 0;
            out.write32(bytes);
            if (bytes > 0)
                out.writeRaw(begins[j], bytes);
        }
    }
    begins.clearAndDeallocate();
    ends.clearAndDeallocate();
}
