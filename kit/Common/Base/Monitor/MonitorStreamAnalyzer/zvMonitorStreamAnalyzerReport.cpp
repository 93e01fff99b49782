// Text reports: totals, per-frame overview, summaries, per-type times,
// detail trees and the raw entry dump.

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzerUtil.h>
#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <cstdio>
#include <cstring>

using namespace zvMonitorStreamEntrySizes;
using namespace zvMonitorStreamAnalyzerUtil;

typedef zvMonitorStreamAnalyzer::Node Node;

/// Per-type totals of every node of one name, with its callers and callees.
struct zvMonitorStreamAnalyzerPrintByTypeInfo
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvMonitorStreamAnalyzerPrintByTypeInfo)

    explicit zvMonitorStreamAnalyzerPrintByTypeInfo(const char* name) : m_node(ZV_NULL, name, Node::NODE_TIMER) {}
    ~zvMonitorStreamAnalyzerPrintByTypeInfo()
    {
        for (Node* n : m_callers)
        {
            delete n;
        }
        for (Node* n : m_callees)
        {
            delete n;
        }
    }

    Node m_node;
    zvArray<Node*, zvContainerDebugAllocator> m_callers;
    zvArray<Node*, zvContainerDebugAllocator> m_callees;
};

namespace
{
    typedef zvMonitorStreamAnalyzerPrintByTypeInfo TypeInfo;
    typedef zvStringMap<TypeInfo*> TypeInfoMap;

    const char* const s_stars33 = "*********************************\n";
    const char* const s_stars36 = "************************************\n";
    const char* const s_stars39 = "***************************************\n";
    const char* const s_stars40 = "****************************************\n";

    void addValues(Node* destination, const Node* source)
    {
        for (int i = 0; i < zvMonitorStreamAnalyzer::NUM_VALUES; ++i)
        {
            destination->m_value[i] += source->m_value[i];
            destination->m_count[i] += source->m_count[i];
        }
    }

    zvUint32 maxCount(const Node* node)
    {
        zvUint32 m = 0;
        for (int i = 0; i < zvMonitorStreamAnalyzer::NUM_VALUES; ++i)
        {
            m = zvMax2(m, node->m_count[i]);
        }
        return m;
    }

    /// Sum of value slot 0 over root's children named nodeId (its first child
    /// when none is); the name of the last one counted, or null.
    float overviewTime(const Node* root, const char* nodeId, const char** nameOut)
    {
        float t = 0.0f;
        const char* name = ZV_NULL;
        for (const Node* n = root->findChildByName(nodeId, true); n; n = root->findNextChildByName(nodeId, n))
        {
            t += n->m_value[0];
            name = n->m_name;
        }
        if (nameOut)
        {
            *nameOut = name;
        }
        return t;
    }

    Node* entryByName(zvArray<Node*, zvContainerDebugAllocator>& entries, const char* name, Node::NodeType type)
    {
        for (int i = entries.getSize() - 1; i >= 0; --i)
        {
            if (std::strcmp(entries[i]->m_name, name) == 0)
            {
                return entries[i];
            }
        }
        Node* n = new Node(ZV_NULL, name, type);
        if (n)
        {
            entries.pushBack(n);
        }
        return n;
    }

    void collectTypeInfo(const Node* node, TypeInfoMap& map)
    {
        TypeInfo* info = map.getWithDefault(node->m_name, ZV_NULL);
        if (!info)
        {
            info = new TypeInfo(node->m_name);
            if (!info)
            {
                return;
            }
            map.insert(node->m_name, info);
        }
        addValues(&info->m_node, node);
        for (const Node* child : node->m_children)
        {
            collectTypeInfo(child, map);
            if (Node* callee = entryByName(info->m_callees, child->m_name, Node::NodeType(child->m_type)))
            {
                addValues(callee, child);
            }
        }
        if (node->m_parent)
        {
            if (Node* caller =
                    entryByName(info->m_callers, node->m_parent->m_name, Node::NodeType(node->m_parent->m_type)))
            {
                addValues(caller, node->m_parent);
            }
        }
    }
} // namespace

void zvMonitorStreamAnalyzer::writeStatistics(zvOstream& os, int reportFlags)
{
    checkFrameCounts();
    zvArray<Node*> trees;
    for (int s = 0; s < m_frameInfos.getSize(); ++s)
    {
        trees.pushBack(buildThreadTree(s, false));
    }
    writeReport(os, trees, m_numThreads, m_numSpus, reportFlags, m_nodeIdForFrameOverview, true);
    for (Node* tree : trees)
    {
        deleteNode(tree);
    }
}

void zvMonitorStreamAnalyzer::printNodeTree(zvOstream& os, const Node* node, int depth, float factor)
{
    if (depth > 0)
    {
        for (int i = 0; i < depth - 1; ++i)
        {
            os << "\t";
        }
        const zvUint32 m = maxCount(node);
        int k = 0;
        for (int i = 0; i < NUM_VALUES; ++i)
        {
            k += node->m_count[i] != 0;
        }
        char text[512];
        if (m <= 1)
        {
            std::snprintf(text, sizeof(text), "%s", node->m_name);
        }
        else if (factor != 1.0f)
        {
            std::snprintf(text, sizeof(text), "%s (%4.1f)", node->m_name, double(float(m) * factor));
        }
        else
        {
            std::snprintf(text, sizeof(text), "%s (%i)", node->m_name, int(m));
        }
        os.printf("%-32s", text);
        os << "\t\t\t";
        if (k == 0)
        {
            os.printf("% 12.3f\n", 0.0);
        }
        else
        {
            int written = 0;
            for (int i = 0; i < NUM_VALUES; ++i)
            {
                if (node->m_count[i] == 0)
                {
                    continue;
                }
                float x = node->m_value[i] * factor;
                if (node->m_count[i] < m)
                {
                    x *= float(m) / float(node->m_count[i]);
                }
                os.printf(++written == k ? "% 12.3f\n" : "% 12.3f: ", double(x));
            }
        }
    }
    for (const Node* child : node->m_children)
    {
        printNodeTree(os, child, depth + 1, factor);
    }
}

void zvMonitorStreamAnalyzer::writeNodeSummaryLine(const Node* node, zvOstream& os, float total)
{
    const zvUint32 m = maxCount(node);
    char text[512];
    if (total > 0.0f)
    {
        std::snprintf(text, sizeof(text), "%s (%i) %4.1f%%", node->m_name, int(m),
                      double(node->m_value[1] * 100.0f / total));
    }
    else
    {
        std::snprintf(text, sizeof(text), "%s (%i)", node->m_name, int(m));
    }
    os.printf("%-34s%s", text, "\t\t\t");
    for (int i = 0; i < NUM_VALUES; ++i)
    {
        if (node->m_count[i] != 0)
        {
            os.printf("% 12.3f: ", double(node->m_value[i]));
        }
    }
    os << "\n";
}

void zvMonitorStreamAnalyzer::writePerTypeTimes(zvOstream& os, const Node* root, float threshold)
{
    TypeInfoMap map;
    collectTypeInfo(root, map);

    zvArray<TypeInfo*, zvContainerTempAllocator> records;
    records.reserveExactly(map.getSize());
    for (TypeInfoMap::Iterator it = map.getIterator(); map.isValid(it); it = map.getNext(it))
    {
        records.pushBack(map.getValue(it));
    }
    if (records.getSize() > 1)
    {
        zvAlgorithm::quickSort(records.begin(), 0, records.getSize() - 1,
                               [](const TypeInfo* a, const TypeInfo* b)
                               { return a->m_node.m_value[1] < b->m_node.m_value[1]; });
    }

    os << "\n\n" << s_stars36 << "********** Per Type Times    *******\n" << s_stars36;
    float maxValue = 0.0f;
    for (const TypeInfo* r : records)
    {
        maxValue = zvMax2(maxValue, r->m_node.m_value[1]);
    }
    for (int i = records.getSize() - 1; i >= 0; --i)
    {
        const TypeInfo* r = records[i];
        if (!(r->m_node.m_value[1] > maxValue * threshold))
        {
            continue;
        }
        os << "\n" << s_stars36 << "\n";
        for (const Node* caller : r->m_callers)
        {
            os << "\t\t";
            writeNodeSummaryLine(caller, os, 0.0f);
        }
        writeNodeSummaryLine(&r->m_node, os, maxValue);
        for (const Node* callee : r->m_callees)
        {
            os << "\t\t";
            writeNodeSummaryLine(callee, os, 0.0f);
        }
    }
    for (TypeInfo* r : records)
    {
        delete r;
    }
}

void zvMonitorStreamAnalyzer::writeReport(zvOstream& os, const zvArray<Node*>& threadTrees, int numThreads, int numSpus,
                                          int reportFlags, const char* nodeId, bool combineThreads)
{
    os.printf("Zentov version: %s\n", s_versionString);
    if (threadTrees.isEmpty() || !threadTrees[0] || threadTrees[0]->m_children.isEmpty())
    {
        return;
    }
    const int numStreams = threadTrees.getSize();
    const zvArray<Node*>& frames0 = threadTrees[0]->m_children;
    const int numFrames = frames0.getSize();

    Node* sum = new Node(ZV_NULL, "Sum", Node::NODE_GROUP);
    if (!sum)
    {
        return;
    }
    for (const Node* frame : frames0)
    {
        mergeTree(sum, frame);
    }
    float average = 0.0f;
    for (const Node* n = sum->findChildByName(nodeId, true); n; n = sum->findNextChildByName(nodeId, n))
    {
        average += n->m_value[0] * (1.0f / float(numFrames));
    }
    if (!(average > 0.0f))
    {
        average = 1000.0f;
    }

    if (reportFlags & REPORT_TOTAL)
    {
        os << "\n\n"
           << s_stars33 << "********** Total Times    *******\n"
           << s_stars33 << "Timers are added together\n";
        printNodeTree(os, sum, 0, 1.0f / float(numFrames));
    }
    deleteNode(sum);

    if (reportFlags & REPORT_PERFRAME_TIME)
    {
        os << "\n\n"
           << s_stars33 << "********** Per Frame Time *******\n"
           << s_stars33 << "Ascii Art all frames overview\n";
        for (int i = 0; i < numFrames; ++i)
        {
            const Node* frame = frames0[i];
            if (frame->m_children.isEmpty())
            {
                continue;
            }
            const char* name;
            const float t = overviewTime(frame, nodeId, &name);
            const float scaled = t * 20.0f / average;
            const int c = (scaled >= 39.0f) ? 39 : (scaled > 0.0f ? int(scaled) : 0);
            char bar[48];
            int len = 0;
            int column = 0;
            for (; column + 4 <= c; column += 4)
            {
                bar[len++] = '\t';
            }
            for (; column < c; ++column)
            {
                bar[len++] = ' ';
            }
            bar[len++] = '#';
            ++column;
            for (; column % 4 != 0; ++column)
            {
                bar[len++] = ' ';
            }
            for (; column < 40; column += 4)
            {
                bar[len++] = '\t';
            }
            bar[len] = 0;
            os << bar;
            os.printf("%i %-12s %f\n", i, name ? name : "Unknown", double(t));
        }
    }

    if (reportFlags & REPORT_PERFRAME_SUMMARY)
    {
        if (numStreams > 1 && combineThreads)
        {
            for (int f = 0; f < numFrames; ++f)
            {
                os << "\n" << s_stars40;
                os.printf("****** Summary Frame:%i ******\n", f);
                os << s_stars40;
                zvLocalArray<Node*> roots(numStreams);
                for (int s = 0; s < numStreams; ++s)
                {
                    Node* root = new Node(ZV_NULL, "", Node::NODE_GROUP);
                    if (root && threadTrees[s] && f < threadTrees[s]->m_children.getSize())
                    {
                        mergeTree(root, threadTrees[s]->m_children[f]);
                    }
                    roots.pushBack(root);
                }
                if (roots[0])
                {
                    for (int s = 1; s < numStreams; ++s)
                    {
                        if (roots[s])
                        {
                            mergeIntoColumn(roots[0], roots[s], s, 0, 0.0f);
                        }
                    }
                    CombinedThreadSummaryOptions options;
                    printCombinedThreadSummary(roots[0], numThreads, numSpus, os, options);
                    if (reportFlags & REPORT_PERFRAME_PERTYPE)
                    {
                        writePerTypeTimes(os, roots[0], 0.01f);
                    }
                }
                for (int s = numStreams - 1; s >= 0; --s)
                {
                    deleteNode(roots[s]);
                }
            }
        }
        else
        {
            for (int f = 0; f < numFrames; ++f)
            {
                for (int s = 0; s < numStreams; ++s)
                {
                    if (!threadTrees[s] || f >= threadTrees[s]->m_children.getSize())
                    {
                        continue;
                    }
                    const Node* frame = threadTrees[s]->m_children[f];
                    Node* root = new Node(ZV_NULL, "Sum", Node::NODE_GROUP);
                    if (!root)
                    {
                        continue;
                    }
                    mergeTree(root, frame);
                    os << "\n" << s_stars40;
                    os.printf("****** Summary Frame:%i Thread:%i ******\n", f, s);
                    os << s_stars40;
                    os.printf("%s\n", frame->m_name);
                    printNodeTree(os, root, 0, 1.0f);
                    if (reportFlags & REPORT_PERFRAME_PERTYPE)
                    {
                        writePerTypeTimes(os, root, 0.01f);
                    }
                    deleteNode(root);
                }
            }
        }
    }

    if (reportFlags & REPORT_PERFRAME_DETAIL)
    {
        for (int f = 0; f < numFrames; ++f)
        {
            for (int s = 0; s < numStreams; ++s)
            {
                if (!threadTrees[s] || f >= threadTrees[s]->m_children.getSize())
                {
                    continue;
                }
                const Node* frame = threadTrees[s]->m_children[f];
                os << "\n\n" << s_stars39;
                if (s < numThreads)
                {
                    os.printf("***** Details Frame-%i Thread:%i ******\n", f, s);
                }
                else
                {
                    os.printf("***** Details Frame-%i Spu:%i ******\n", f, s - numThreads);
                }
                os << s_stars39;
                os.printf("%s\n", frame->m_name);
                printNodeTree(os, frame, 0, 1.0f);
            }
        }
    }
}

namespace
{
    /// Indentation of the raw dump; written apart from the line so deep
    /// nesting never cuts a line.
    class Indent
    {
    public:
        void grow() { m_depth += 2; }
        void shrink() { m_depth = zvMax2(0, m_depth - 2); }
        void write(zvOstream& os) const
        {
            static const char spaces[] = "                                                                ";
            for (int left = m_depth; left > 0; left -= 64)
            {
                os.write(spaces, zvMin2(left, 64));
            }
        }

    private:
        int m_depth = 0;
    };

    void checkTimerLabel(const char* label)
    {
        ZV_ASSERT(0x70220C6D, label[0] != 0 && label[1] == 't', "com->m_commandAndMonitor[1] == 't'");
    }
} // namespace

void zvMonitorStreamAnalyzer::writeRawData(zvOstream& os)
{
    checkFrameCounts();
    const int numFrames0 = m_frameInfos.isEmpty() ? 0 : m_frameInfos[0].getSize();
    os.printf("StatisticsDumpInfo(num_threads=%i, num_spus=%i, num_frames=%i)\n", m_numThreads, m_numSpus, numFrames0);
    if (numFrames0 == 0)
    {
        return;
    }

    for (int s = 0; s < m_frameInfos.getSize(); ++s)
    {
        for (int f = 0; f < m_frameInfos[s].getSize(); ++f)
        {
            const zvMonitorStreamFrameInfo& info = m_frameInfos[s][f];
            os.printf("FrameInfo(heading='%s', frame=%i, thread_id=%i, time_counter=%i)\n", info.m_heading.cString(), f,
                      info.m_threadId, int(info.m_absoluteTimeCounter));
            Indent indent;
            const char* p = m_data.begin() + info.m_frameStreamStart;
            const char* end = m_data.begin() + info.m_frameStreamEnd;
            while (p < end)
            {
                if (end - p < LABEL_SIZE)
                {
                    ZV_WARN(0x3D7745E3, "Inconsistent Monitor capture data");
                    return;
                }
                const zvUlong word = readLabelWord(p);
                if (word <= MAX_FILLER_VALUE)
                {
                    p += FILLER_SIZE;
                    continue;
                }
                const char* label = reinterpret_cast<const char*>(word);
                const char kind = label[0];
                const int size = getEntrySize(kind);
                if (size == 0 || end - p < size)
                {
                    ZV_WARN(0x3D7745E3, "Inconsistent Monitor capture data");
                    return;
                }
                const char* name = nameOf(label);
                const zvMonitorStream::TimerCommand timer = size >= int(sizeof(zvMonitorStream::TimerCommand))
                                                                ? readEntry<zvMonitorStream::TimerCommand>(p)
                                                                : zvMonitorStream::TimerCommand();
                switch (kind)
                {
                case 'T':
                case 'R':
                    checkTimerLabel(label);
                    indent.write(os);
                    os.printf("TimerBegin('%s',%u,%u)\n", name, timer.m_time0, timer.m_time1);
                    indent.grow();
                    break;
                case 'E':
                    checkTimerLabel(label);
                    indent.shrink();
                    indent.write(os);
                    os.printf("TimerEnd('%s',%u,%u)\n", name, timer.m_time0, timer.m_time1);
                    break;
                case 'L':
                {
                    const char* split = readEntry<zvMonitorStream::TimerBeginListCommand>(p).m_nameOfFirstSplit;
                    if (zvUlong(split) <= MAX_FILLER_VALUE)
                    {
                        ZV_WARN(0x3D7745E3, "Inconsistent Monitor capture data");
                        return;
                    }
                    checkTimerLabel(label);
                    ZV_ASSERT(0x70220C6D, split[0] != 0 && split[1] == 't', "com->m_nameOfFirstSplit[1] == 't'");
                    indent.write(os);
                    os.printf("TimerBegin('%s', %u, %u)\n", name, timer.m_time0, timer.m_time1);
                    indent.write(os);
                    os.printf("TimerSplit('%s', %u, %u)\n", nameOf(split), timer.m_time0, timer.m_time1);
                    indent.grow();
                    break;
                }
                case 'S':
                    checkTimerLabel(label);
                    indent.shrink();
                    indent.write(os);
                    os.printf("TimerSplit('%s', %u, %u)\n", name, timer.m_time0, timer.m_time1);
                    indent.grow();
                    break;
                case 'l':
                    checkTimerLabel(label);
                    indent.shrink();
                    indent.write(os);
                    os.printf("TimerEnd('%s', %u, %u)\n", name, timer.m_time0, timer.m_time1);
                    break;
                case 'Y':
                    checkTimerLabel(label);
                    indent.grow();
                    indent.write(os);
                    os.printf("MultiTimerBegin('%s')\n", name);
                    break;
                case 'W':
                {
                    const zvMonitorStream::MultiTimerCommand w = readEntry<zvMonitorStream::MultiTimerCommand>(p);
                    ZV_ASSERT(0x70220C6D, label[0] != 0 && label[1] == 't',
                              "com->m_timerCommand.m_commandAndMonitor[1] == 't'");
                    indent.shrink();
                    indent.write(os);
                    os.printf("MultiTimerEnd('%s',%u,%u,%u)\n", name, w.m_timerCommand.m_time0,
                              w.m_timerCommand.m_time1, w.m_callCount);
                    break;
                }
                case 'M':
                    indent.write(os);
                    os.printf("AddValue(%s,%f)\n", afterKind(label),
                              double(readEntry<zvMonitorStream::AddValueCommand>(p).m_value));
                    break;
                case 'm':
                {
                    const zvMonitorStream::MemoryCommand m = readEntry<zvMonitorStream::MemoryCommand>(p);
                    indent.write(os);
                    os.printf("%s%s(ptr=0x%016llX, nbytes=%i)\n", (m.m_sizeAndFlags & 0x80000000u) ? "Free" : "Alloc",
                              afterKind(label), static_cast<unsigned long long>(zvUlong(m.m_ptr)),
                              int(m.m_sizeAndFlags & 0x7FFFFFFFu));
                    break;
                }
                case 'N':
                    break;
                case 'F':
                    ZV_ASSERT(0x79D692F3, false, "0");
                    break;
                case 'O':
                    ZV_ASSERT(0x4ECA986C, false, "0");
                    break;
                case 'P':
                    ZV_ASSERT(0x7A28795D, false, "0");
                    break;
                case 'p':
                    ZV_ASSERT(0x43E6B574, false, "0");
                    break;
                default:
                    ZV_WARN(0x3D7745E3, "Inconsistent Monitor capture data");
                    return;
                }
                p += size;
            }
        }
    }
}
