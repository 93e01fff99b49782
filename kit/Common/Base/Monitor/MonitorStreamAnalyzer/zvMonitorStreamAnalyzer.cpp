/*
 * Stores captured timer streams per thread and turns them into trees of timed nodes. captureFrame
 * copies a frame's bytes into one shared buffer and records their offsets; buildThreadTree later
 * parses each recorded range into a subtree. A stream is a run of fillers and entries, and an
 * entry starts with a pointer to a label whose first character gives its kind. Streams that carry
 * string ids instead of pointers must go through resolveStrings before they are parsed. Parsing
 * stops at the first inconsistency it finds and keeps the tree built so far.
 */
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzerUtil.h>
#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

using namespace zvMonitorStreamEntrySizes;
using namespace zvMonitorStreamAnalyzerUtil;

typedef zvMonitorStreamAnalyzer::Node Node;
typedef zvMonitorStream::TimerCommand TimerCommand;

const char* const zvMonitorStreamAnalyzer::s_versionString = "zv_2014.1.0-r1";
const char* const zvMonitorStreamAnalyzer::s_defaultNodeIdForFrameOverview = "StepWorld";
float zvMonitorStreamAnalyzer::s_frameTimeEstimate = 16666.6f;

void zvMonitorStreamAnalyzerUtil::warnOnce(int id, const char* text)
{
    zvError* handler = zvError::getInstancePtr();
    // An id that is already disabled, by an earlier call or by other code, stays silent.
    if (handler && !handler->isEnabled(id))
    {
        return;
    }
    ZV_WARN(id, text);
    if (handler)
    {
        // Disabling the id is what makes the warning appear once; without a handler there is
        // nowhere to remember that, so each call reaches ZV_WARN.
        handler->setEnabled(id, false);
    }
}

Node::Node(Node* parent, const char* name, NodeType type)
    : m_absoluteStartTime(0.0), m_parent(parent), m_name(name), m_flags(0), m_leafSampleCount(0),
      m_type(zvUint16(type)), m_buildFlags(0)
{
    for (int i = 0; i < NUM_VALUES; ++i)
    {
        m_value[i] = 0.0f;
        m_count[i] = 0;
    }
    // Only a node with a parent links itself, and it goes to the end of the list. Callers that
    // pass null must link the node themselves if it belongs in a tree.
    if (parent)
    {
        parent->m_children.pushBack(this);
    }
}

// Adds the time between two entries to the node's slots. Each of the two timers is handled
// separately, and one whose index is not a slot is left out.
void Node::addTimerDeltas(const zvMonitorStreamFrameInfo& info, const TimerCommand& begin, const TimerCommand& end)
{
    const int i0 = info.m_indexOfTimer0;
    if (isSlot(i0))
    {
        m_count[i0] += 1;
        // The difference is taken as 32-bit unsigned, so one counter wrap does no harm: from
        // 0xFFFFFFF0 to 0x10 gives 32 ticks.
        m_value[i0] += info.m_timerFactor0 * float(zvUint32(end.m_time0 - begin.m_time0));
    }
    const int i1 = info.m_indexOfTimer1;
    if (isSlot(i1))
    {
        m_count[i1] += 1;
        m_value[i1] += info.m_timerFactor1 * float(zvUint32(end.m_time1 - begin.m_time1));
    }
    if (info.m_absoluteTimeCounter == zvMonitorStreamFrameInfo::ABSOLUTE_TIME_TIMER_0)
    {
        // Assigned, not added: a node that is reused keeps the start of its latest interval.
        m_absoluteStartTime = double(info.m_timerFactor0) * double(begin.m_time0);
    }
    else if (info.m_absoluteTimeCounter == zvMonitorStreamFrameInfo::ABSOLUTE_TIME_TIMER_1)
    {
        m_absoluteStartTime = double(info.m_timerFactor1) * double(begin.m_time1);
    }
}

// A multi-timer entry already holds summed ticks and the number of calls behind them, so no begin
// entry is subtracted and the count grows by m_callCount.
void Node::addTimerValues(const zvMonitorStreamFrameInfo& info, const zvMonitorStream::MultiTimerCommand& multi)
{
    const int i0 = info.m_indexOfTimer0;
    if (isSlot(i0))
    {
        m_value[i0] += info.m_timerFactor0 * float(multi.m_timerCommand.m_time0);
        m_count[i0] += multi.m_callCount;
    }
    const int i1 = info.m_indexOfTimer1;
    if (isSlot(i1))
    {
        m_value[i1] += info.m_timerFactor1 * float(multi.m_timerCommand.m_time1);
        m_count[i1] += multi.m_callCount;
    }
}

Node* Node::findChildByName(const char* name, bool fallBackToFirst) const
{
    for (Node* child : m_children)
    {
        if (std::strcmp(child->m_name, name) == 0)
        {
            return child;
        }
    }
    // The fallback is the first child whatever its name; without it, or without children, the
    // result is null.
    return (fallBackToFirst && m_children.getSize() > 0) ? m_children[0] : ZV_NULL;
}

Node* Node::findNextChildByName(const char* name, const Node* afterChild) const
{
    int i = 0;
    while (i < m_children.getSize() && m_children[i] != afterChild)
    {
        ++i;
    }
    // The increment steps past afterChild. When afterChild is not among the children, i already
    // equals the size, so the loop is skipped and null is returned.
    for (++i; i < m_children.getSize(); ++i)
    {
        if (std::strcmp(m_children[i]->m_name, name) == 0)
        {
            return m_children[i];
        }
    }
    return ZV_NULL;
}

void Node::updateLeafSampleCount(int numSlots)
{
    // The clamp keeps the m_count index in range for whatever slot count the caller passes.
    numSlots = zvClamp(numSlots, 0, int(NUM_VALUES));
    if (m_children.isEmpty())
    {
        m_leafSampleCount = 0;
        for (int i = 0; i < numSlots; ++i)
        {
            m_leafSampleCount += m_count[i];
        }
        return;
    }
    // An inner node ignores its own counts: with two leaf children holding 3 and 4 samples it gets
    // 7.
    m_leafSampleCount = 0;
    for (Node* child : m_children)
    {
        child->updateLeafSampleCount(numSlots);
        m_leafSampleCount += child->m_leafSampleCount;
    }
}

// Sums this node's own slots; the children's values are not included.
float Node::getTotalValue() const
{
    float sum = 0.0f;
    for (int i = 0; i < NUM_VALUES; ++i)
    {
        sum += m_value[i];
    }
    return sum;
}

zvMonitorStreamAnalyzer::zvMonitorStreamAnalyzer(int memorySize, int numThreads, int numSpus)
    : m_numThreads(0), m_numSpus(0), m_nodeIdForFrameOverview(s_defaultNodeIdForFrameOverview)
{
    // The estimate is static, so constructing an analyzer resets it for the others as well.
    s_frameTimeEstimate = 16666.6f;
    if (memorySize > 0)
    {
        // captureFrame never grows the buffer, so this reservation limits how much can be
        // captured.
        m_data.reserveExactly(memorySize);
    }
    setNumThreads(numThreads, numSpus);
}

zvMonitorStreamAnalyzer::~zvMonitorStreamAnalyzer() {}

// Gives each thread and SPU its own frame list, indexed by m_threadId. Totals from 1 to 8 are
// accepted; another total leaves the setup and the captured data as they were. A successful call
// discards earlier captures.
void zvMonitorStreamAnalyzer::setNumThreads(int numThreads, int numSpus)
{
    const int total = numThreads + numSpus;
    if (numThreads < 0 || numSpus < 0 || total < 1 || total > 8)
    {
        ZV_ASSERT(0x9876FA45, false, "Num threads out of bounds");
        return;
    }
    m_frameInfos.setSize(total);
    m_numThreads = numThreads;
    m_numSpus = numSpus;
    resetCapture();
}

void zvMonitorStreamAnalyzer::resetCapture()
{
    // Frame infos hold offsets into m_data, so both must be emptied together.
    m_data.clear();
    for (zvArray<zvMonitorStreamFrameInfo>& frames : m_frameInfos)
    {
        frames.clear();
    }
}

// Appends a copy of one frame's bytes and its info. The checks come before the first change, so a
// refused frame leaves the shared buffer untouched.
bool zvMonitorStreamAnalyzer::captureFrame(const char* frameStart, const char* frameEnd,
                                           const zvMonitorStreamFrameInfo& frameInfo)
{
    const zvLong n = zvLong(frameEnd - frameStart);
    if (n < 0 || (n > 0 && !frameStart))
    {
        return false;
    }
    // With a capacity of 1000 and 900 bytes in use, a frame of 100 bytes fits and one of 101 is
    // refused whole.
    if (zvLong(m_data.getCapacity() - m_data.getSize()) < n)
    {
        warnOnce(0x98EFAED7, "Out of memory in the monitor stream analyzer. Timer data will not be captured");
        return false;
    }
    if (frameInfo.m_threadId < 0 || frameInfo.m_threadId >= m_frameInfos.getSize())
    {
        ZV_ASSERT(0xACECA543, false, "zvMonitorStreamAnalyzer not initialized to the correct number of threads.");
        return false;
    }

    zvArray<zvMonitorStreamFrameInfo>& frames = m_frameInfos[frameInfo.m_threadId];
    const int before = frames.getSize();
    frames.pushBack(frameInfo);
    // A size that did not grow means the info was not stored, so the bytes must not be appended
    // either.
    if (frames.getSize() != before + 1)
    {
        return false;
    }
    zvMonitorStreamFrameInfo& stored = frames.back();
    // The range is taken before the buffer grows: with 900 bytes in use and n = 100 it becomes 900
    // to 1000. An empty frame is still recorded, with equal start and end, so it counts in
    // checkFrameCounts.
    stored.m_frameStreamStart = m_data.getSize();
    stored.m_frameStreamEnd = m_data.getSize() + int(n);
    if (n > 0)
    {
        std::memcpy(m_data.expandBy(int(n)), frameStart, size_t(n));
    }
    return true;
}

void zvMonitorStreamAnalyzer::checkFrameCounts()
{
    if (m_frameInfos.isEmpty())
    {
        return;
    }
    const int frames0 = m_frameInfos[0].getSize();
    // Each list is compared with the first; one mismatch is enough to warn, and the data is kept.
    for (const zvArray<zvMonitorStreamFrameInfo>& frames : m_frameInfos)
    {
        if (frames.getSize() != frames0)
        {
            warnOnce(0xBEBF8746,
                     "Inconsistent number of captured frames between threads, timer analysis data may be corrupt");
            return;
        }
    }
}

// Finds or creates the node that an entry refers to. With reuse, the first child of that name is
// taken even if its type differs from the requested one; otherwise a new node is added.
Node* zvMonitorStreamAnalyzer::getChildNode(Node* currentNode, Node* root, const char* name, Node::NodeType type,
                                            bool reuseNodesIfPossible)
{
    // A leading slash places the node directly under the root: "/Physics" inside a nested timer
    // becomes the root's child "Physics".
    if (name[0] == '/')
    {
        ++name;
        currentNode = root;
    }
    if (reuseNodesIfPossible && currentNode)
    {
        for (Node* child : currentNode->m_children)
        {
            if (std::strcmp(child->m_name, name) == 0)
            {
                return child;
            }
        }
    }
    return new Node(currentNode, name, type);
}

bool zvMonitorStreamAnalyzer::findNodeIndexByName(const zvArray<Node*>& nodes, const char* name, int& index)
{
    // The incoming index is a guess from an earlier search, which saves the scan when the lists
    // have the same order. If the name is not found, index keeps its old value.
    if (index >= 0 && index < nodes.getSize() && std::strcmp(nodes[index]->m_name, name) == 0)
    {
        return true;
    }
    for (int i = 0; i < nodes.getSize(); ++i)
    {
        if (std::strcmp(nodes[i]->m_name, name) == 0)
        {
            index = i;
            return true;
        }
    }
    return false;
}

// Deletes the descendants and leaves node itself alive with no children.
void zvMonitorStreamAnalyzer::deleteTree(Node* node)
{
    if (!node)
    {
        return;
    }
    // Iterative: a broken stream can nest arbitrarily deep.
    zvArray<Node*> pending;
    for (Node* child : node->m_children)
    {
        pending.pushBack(child);
    }
    node->m_children.clearAndDeallocate();
    while (!pending.isEmpty())
    {
        Node* n = pending.back();
        pending.popBack();
        for (Node* child : n->m_children)
        {
            pending.pushBack(child);
        }
        // The child pointers are already in pending, so the list can be emptied before its owner
        // is deleted.
        n->m_children.clearAndDeallocate();
        delete n;
    }
}

void zvMonitorStreamAnalyzer::deleteNode(Node* node)
{
    // Both steps accept null, so a null node is a no-op.
    deleteTree(node);
    delete node;
}

namespace
{
    const char* const s_mismatchHead = "Mismatched ZV_TIMER_END_LIST()/ZV_TIMER_BEGIN_LIST() found. Probably missing a "
                                       "ZV_TIMER_BEGIN_LIST() *or* timer '";
    const char* const s_mismatchTail =
        "' has no END macro. Otherwise check debugMismatchCheckerTimerStack in this function for likely culprits.";

    // Keeps a child named "self" at index 0 that holds the part of node's time not covered by its
    // other children. It must run after node has received its own time, which is the total it
    // subtracts from.
    void updateSelfNode(Node* node, const zvMonitorStreamFrameInfo& info)
    {
        const int i = info.m_indexOfTimer0;
        if (!isSlot(i))
        {
            return;
        }
        Node* self;
        if (!node->m_children.isEmpty() && std::strcmp(node->m_children[0]->m_name, "self") == 0)
        {
            self = node->m_children[0];
        }
        else
        {
            // Built without a parent, because the constructor would append it at the end and
            // updateSelfNode looks for it at index 0.
            self = new Node(ZV_NULL, "self", Node::NODE_TIMER);
            if (!self)
            {
                return;
            }
            self->m_parent = node;
            node->m_children.insertAt(0, self);
        }
        float others = 0.0f;
        // Starts at 1 to leave "self" out of the sum.
        for (int c = 1; c < node->m_children.getSize(); ++c)
        {
            others += node->m_children[c]->m_value[i];
        }
        self->m_count[i] += 1;
        // Recomputed from the accumulated totals, hence assigned: a node with 10 and children with
        // 3 and 4 gives 3.
        self->m_value[i] = node->m_value[i] - others;
    }
} // namespace

// Replays one frame's entries against two stacks. nodeStack holds the nodes to return to and
// timerStack the begin entries still waiting for their end. Null comes back only when the root
// could not be allocated; a broken stream yields the partial tree, which the caller must still
// delete.
Node* zvMonitorStreamAnalyzer::buildFrameTree(const char* frameStart, const char* frameEnd,
                                              const zvMonitorStreamFrameInfo& info, const char* rootNodeName,
                                              bool reuse)
{
    Node* root = new Node(ZV_NULL, rootNodeName, Node::NODE_GROUP);
    if (!root)
    {
        return ZV_NULL;
    }
    Node* current = root;
    zvInplaceArray<Node*, 16> nodeStack;
    zvInplaceArray<TimerCommand, 16> timerStack;
    // Follows the pushes and pops of timerStack but is not updated at a split, so it keeps the
    // first split of an open list.
    zvInplaceArray<TimerCommand, 16> debugMismatchCheckerTimerStack;
    const char* lastListName = "ROOT";

#define ZV_TREE_FAIL_(ID, MSG)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        ZV_WARN(ID, MSG);                                                                                              \
        return root;                                                                                                   \
    } while (0)
// Overwrites current, so an entry that must return to the present node pushes it on nodeStack
// beforehand.
#define ZV_TREE_CHILD_(NODE, NAME, TYPE)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        Node* child_ = getChildNode(NODE, root, NAME, TYPE, reuse);                                                    \
        if (!child_)                                                                                                   \
            ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");                                            \
        current = child_;                                                                                              \
    } while (0)

    const char* p = frameStart;
    while (p && p < frameEnd)
    {
        if (frameEnd - p < LABEL_SIZE)
        {
            ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
        }
        const zvUlong word = readLabelWord(p);
        // Values this small are padding, not label addresses, and must be skipped before the word
        // is dereferenced.
        if (word <= MAX_FILLER_VALUE)
        {
            p += FILLER_SIZE;
            continue;
        }
        const char* label = reinterpret_cast<const char*>(word);
        const char kind = label[0];
        const int size = getEntrySize(kind);
        // The entire entry has to lie inside the frame before a case reads its fields; size 0
        // marks a kind that cannot be parsed.
        if (size == 0 || frameEnd - p < size)
        {
            ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
        }
        const char* name = nameOf(label);

        switch (kind)
        {
        case 'T':
        case 'R':
        {
            const TimerCommand entry = readEntry<TimerCommand>(p);
            nodeStack.pushBack(current);
            ZV_TREE_CHILD_(current, name, Node::NODE_TIMER);
            timerStack.pushBack(entry);
            debugMismatchCheckerTimerStack.pushBack(entry);
            if (kind == 'R')
            {
                // The flag makes the matching end entry call updateSelfNode.
                current->m_buildFlags |= Node::BUILD_HAS_SELF;
            }
            break;
        }
        case 'O':
        {
            const zvMonitorStream::TimerBeginObjectNameCommand entry =
                readEntry<zvMonitorStream::TimerBeginObjectNameCommand>(p);
            // The object name becomes the node's name, so a filler value here cannot be used as a
            // pointer.
            if (zvUlong(entry.m_objectName) <= MAX_FILLER_VALUE)
            {
                ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
            }
            // Only the timer part is stacked. It still carries the label, so the end entry is
            // matched against the label and not the object name.
            timerStack.pushBack(entry);
            nodeStack.pushBack(current);
            ZV_TREE_CHILD_(current, entry.m_objectName, Node::NODE_TIMER);
            debugMismatchCheckerTimerStack.pushBack(entry);
            break;
        }
        case 'E':
        {
            const TimerCommand entry = readEntry<TimerCommand>(p);
            if (timerStack.isEmpty())
            {
                ZV_TREE_FAIL_(0xFAFE7975, "Unmatched ZV_TIMER_END() macro (with no ZV_TIMER_BEGIN()) in timed code");
            }
            const TimerCommand& top = timerStack.back();
            // An end entry with an empty name closes whichever timer is open; a named one must
            // match the innermost.
            if (name[0] != 0 && std::strcmp(name, nameOf(top.m_commandAndMonitor)) != 0)
            {
                ZV_TREE_FAIL_(0xF03EDEFE, "Unmatched timercommand: '" << afterKind(top.m_commandAndMonitor) << "' =! '"
                                                                      << afterKind(label));
            }
            // The stacks can differ in depth, because 'p' and 'W' pop nodeStack alone.
            if (nodeStack.isEmpty())
            {
                ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
            }
            // top refers into timerStack, so it has to be used before the pop below.
            current->addTimerDeltas(info, top, entry);
            if (current->m_buildFlags & Node::BUILD_HAS_SELF)
            {
                updateSelfNode(current, info);
            }
            current = nodeStack.back();
            nodeStack.popBack();
            timerStack.popBack();
            debugMismatchCheckerTimerStack.popBack();
            break;
        }
        // Opens the list and its first split with one entry, so both get the same start time. Each
        // stack grows by two, and current ends up at the split.
        case 'L':
        {
            const zvMonitorStream::TimerBeginListCommand entry = readEntry<zvMonitorStream::TimerBeginListCommand>(p);
            if (zvUlong(entry.m_nameOfFirstSplit) <= MAX_FILLER_VALUE)
            {
                ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
            }
            timerStack.pushBack(entry);
            debugMismatchCheckerTimerStack.pushBack(entry);
            nodeStack.pushBack(current);
            ZV_TREE_CHILD_(current, name, Node::NODE_TIMER);
            Node* listNode = current;
            lastListName = listNode->m_name;
            TimerCommand split = entry;
            // The copy takes the split's label, so 'l' can tell it from the list entry below it.
            split.m_commandAndMonitor = entry.m_nameOfFirstSplit;
            timerStack.pushBack(split);
            debugMismatchCheckerTimerStack.pushBack(split);
            nodeStack.pushBack(listNode);
            ZV_TREE_CHILD_(listNode, nameOf(entry.m_nameOfFirstSplit), Node::NODE_TIMER);
            break;
        }
        case 'S':
        {
            const TimerCommand entry = readEntry<TimerCommand>(p);
            if (timerStack.isEmpty())
            {
                ZV_TREE_FAIL_(0xFAFE79FA,
                              "Unmatched ZV_TIMER_SPLIT_LIST() macro (with no ZV_TIMER_BEGIN_LIST()) in timed code");
            }
            if (!current->m_parent)
            {
                ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
            }
            // Ends the running split at the time the next one starts, which must happen before its
            // begin entry is replaced below.
            current->addTimerDeltas(info, timerStack.back(), entry);
            // The new split is a sibling of the old one. nodeStack stays unchanged, because its
            // top is still the list node.
            ZV_TREE_CHILD_(current->m_parent, name, Node::NODE_TIMER);
            timerStack.back() = entry;
            break;
        }
        // One entry ends both the last split and the list. For a list begun at tick 100, split at
        // 130 and ended at 180, the splits get 30 and 50 ticks and the list gets 80.
        case 'l':
        {
            const TimerCommand entry = readEntry<TimerCommand>(p);
            if (timerStack.getSize() < 2)
            {
                ZV_TREE_FAIL_(0xFAFE79FB, "Unmatched ZV_TIMER_END_LIST() macro (with no ZV_TIMER_BEGIN_LIST()) in "
                                          "timed code, last beginList created was "
                                              << lastListName);
            }
            // Another kind on top means that a timer started inside the list is still open.
            if (timerStack.back().m_commandAndMonitor[0] != 'S')
            {
                ZV_TREE_FAIL_(0xF0323454,
                              s_mismatchHead << nameOf(timerStack.back().m_commandAndMonitor) << s_mismatchTail);
            }
            if (nodeStack.getSize() < 2)
            {
                ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
            }
            current->addTimerDeltas(info, timerStack.back(), entry);
            Node* listNode = nodeStack.back();
            nodeStack.popBack();
            timerStack.popBack();
            debugMismatchCheckerTimerStack.popBack();
            const TimerCommand& start = timerStack.back();
            ZV_ASSERT(0xF0323454, start.m_commandAndMonitor[0] == 'L',
                      "start.m_commandAndMonitor[0] == 'L'\n"
                          << s_mismatchHead << nameOf(start.m_commandAndMonitor) << s_mismatchTail);
            listNode->addTimerDeltas(info, start, entry);
            current = nodeStack.back();
            nodeStack.popBack();
            timerStack.popBack();
            debugMismatchCheckerTimerStack.popBack();
            break;
        }
        // Pushes no timer entry, since the 'W' that closes it brings its own tick sums.
        case 'Y':
            nodeStack.pushBack(current);
            ZV_TREE_CHILD_(current, name, Node::NODE_TIMER);
            current->m_buildFlags |= Node::BUILD_MULTI_TIMER;
            break;
        case 'W':
        {
            if (nodeStack.isEmpty())
            {
                ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
            }
            current->addTimerValues(info, readEntry<zvMonitorStream::MultiTimerCommand>(p));
            current = nodeStack.back();
            nodeStack.popBack();
            break;
        }
        // Groups only nest nodes, so timerStack is not involved.
        case 'P':
            nodeStack.pushBack(current);
            ZV_TREE_CHILD_(current, name, Node::NODE_GROUP);
            break;
        case 'p':
            if (nodeStack.isEmpty())
            {
                ZV_TREE_FAIL_(0xF023DF45, "Mismatched ZV_TIMER_POP() function");
            }
            current = nodeStack.back();
            nodeStack.popBack();
            break;
        case 'M':
        {
            const zvMonitorStream::AddValueCommand entry = readEntry<zvMonitorStream::AddValueCommand>(p);
            // The value goes to a child while current stays where it is, so no closing entry is
            // needed. Slot 0 collects the sum and the number of samples.
            Node* valueNode = getChildNode(current, root, name, Node::NODE_VALUE, reuse);
            if (!valueNode)
            {
                ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
            }
            valueNode->m_value[0] += entry.m_value;
            valueNode->m_count[0] += 1;
            break;
        }
        // These kinds add nothing to the tree; their bytes are just stepped over.
        case 'N':
        case 'm':
            break;
        case 'F':
            ZV_ASSERT(0x39129E52, false, "0");
            break;
        default:
            ZV_TREE_FAIL_(0x3D7745E3, "Inconsistent Monitor capture data");
        }
        p += size;
    }

    // Timers still open at the end lack the time of their last interval, yet the tree is returned.
    if (!timerStack.isEmpty())
    {
        ZV_WARN(0x3D7745E3, "Inconsistent Monitor capture data. Probably missing ZV_TIMER_END*s eg. for timer '"
                                << nameOf(timerStack.back().m_commandAndMonitor)
                                << "' Check timerStack in this function for likely culprits.");
    }
    return root;
#undef ZV_TREE_CHILD_
#undef ZV_TREE_FAIL_
}

// Builds one subtree per captured frame, in capture order, under a common root. Nodes are reused
// only within a frame, since each frame starts from a new root. A stream index out of range gives
// a root without children.
Node* zvMonitorStreamAnalyzer::buildThreadTree(int stream, bool reuse)
{
    Node* threadRoot = new Node(ZV_NULL, "/", Node::NODE_GROUP);
    if (!threadRoot || stream < 0 || stream >= m_frameInfos.getSize())
    {
        return threadRoot;
    }
    const zvArray<zvMonitorStreamFrameInfo>& frames = m_frameInfos[stream];
    for (const zvMonitorStreamFrameInfo& info : frames)
    {
        // Recorded ranges are offsets and become pointers only here, against the buffer's present
        // address.
        const char* base = m_data.begin();
        Node* frameRoot = buildFrameTree(base + info.m_frameStreamStart, base + info.m_frameStreamEnd, info,
                                         info.m_heading.cString(), reuse);
        if (frameRoot)
        {
            // Linked by hand, so a frame root's m_parent remains null.
            threadRoot->m_children.pushBack(frameRoot);
        }
    }
    return threadRoot;
}

// Walks a frame as buildFrameTree does, but only gathers the strings its entries point to. Strings
// found before an inconsistency stay in the set.
void zvMonitorStreamAnalyzer::collectStrings(const char* frameStart, const char* frameEnd, StringSet& strings)
{
    const char* p = frameStart;
    while (p && p < frameEnd)
    {
        if (frameEnd - p < LABEL_SIZE)
        {
            ZV_ASSERT(0x5120D10A, false, "Inconsistent Monitor capture data");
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
        // These two kinds are given size 0 and so end the walk, although buildFrameTree steps over
        // them.
        const int size = (kind == 'F' || kind == 'm') ? 0 : getEntrySize(kind);
        if (size == 0 || frameEnd - p < size)
        {
            ZV_ASSERT(0x5120D10A, false, "Inconsistent Monitor capture data");
            return;
        }
        strings.insert(label, 0);
        if (kind == 'L' || kind == 'O')
        {
            // These entries have a second string pointer right after the timer part; a filler
            // value there is left out instead of ending the walk.
            const zvUlong second = readLabelWord(p + sizeof(TimerCommand));
            if (second > MAX_FILLER_VALUE)
            {
                strings.insert(reinterpret_cast<const char*>(second), 0);
            }
        }
        p += size;
    }
}

// Rewrites a frame in place, replacing string ids by pointers and, with byteSwap, bringing numbers
// into native byte order. Run it once per frame: converted entries no longer hold ids. After a
// false return, the entries before the failing one are already converted.
bool zvMonitorStreamAnalyzer::resolveStrings(char* frameStart, char* frameEnd, const StringIdMap& idToString,
                                             bool byteSwap)
{
    // A pointer is written over the 64-bit id, so both must have the same size.
    static_assert(sizeof(zvUlong) == sizeof(zvUint64));
    char* p = frameStart;
    while (p && p < frameEnd)
    {
        if (frameEnd - p < LABEL_SIZE)
        {
            ZV_ASSERT(0x3F2FECD9, false, "Inconsistent Monitor capture data");
            return false;
        }
        // The swap must come before the filler test: a 1 written in the other byte order reads as
        // 0x0100000000000000 and would pass for an id.
        zvUint64 id = readWord<zvUint64>(p);
        if (byteSwap)
        {
            id = __builtin_bswap64(id);
        }
        if (id <= MAX_FILLER_VALUE)
        {
            // Written back because the later walk reads fillers in native order.
            writeWord(p, id);
            p += FILLER_SIZE;
            continue;
        }
        const char* label;
        if (idToString.get(id, &label) != ZV_SUCCESS || !label)
        {
            ZV_WARN(0x00032154, "Got an unknown string in the command stream. Aborting.");
            return false;
        }
        const char kind = label[0];
        const int size = kind == 'm' ? 0 : getEntrySize(kind);
        if (size == 0 || frameEnd - p < size)
        {
            ZV_ASSERT(0x3F2FECD9, false, "Inconsistent Monitor capture data");
            return false;
        }

        const char* second = ZV_NULL;
        const int secondOffset = int(sizeof(TimerCommand));
        // The second string is looked up before anything is written, so an entry that fails here
        // is left as it was.
        if (kind == 'L' || kind == 'O')
        {
            zvUint64 secondId = readWord<zvUint64>(p + secondOffset);
            if (byteSwap)
            {
                secondId = __builtin_bswap64(secondId);
            }
            if (idToString.get(secondId, &second) != ZV_SUCCESS || !second)
            {
                // A split list cannot be parsed without its first split's label, whereas an object
                // name is only shown and can be replaced by a fixed text.
                if (kind == 'L')
                {
                    ZV_ASSERT(0x4BF11FF3, false, "res2 != ZV_FAILURE");
                    return false;
                }
                second = "Unknown object name";
            }
        }

        writeWord(p, reinterpret_cast<zvUlong>(label));
        // Counts the 32-bit words after the label that need swapping: two times for timers, one
        // value for 'M', and two times plus a call count for 'W'.
        int numTickWords = 0;
        switch (kind)
        {
        case 'E':
        case 'R':
        case 'S':
        case 'T':
        case 'l':
            numTickWords = 2;
            break;
        case 'L':
        case 'O':
            // This pointer is already native and lies beyond the two time words, so the swap loop
            // does not touch it.
            writeWord(p + secondOffset, reinterpret_cast<zvUlong>(second));
            numTickWords = 2;
            break;
        case 'M':
            numTickWords = 1;
            break;
        case 'W':
            numTickWords = 3;
            break;
        default:
            break;
        }
        if (byteSwap)
        {
            for (int w = 0; w < numTickWords; ++w)
            {
                // For 'W' this visits LABEL_SIZE, LABEL_SIZE + 4 and LABEL_SIZE + 8.
                char* q = p + LABEL_SIZE + 4 * w;
                writeWord(q, __builtin_bswap32(readWord<zvUint32>(q)));
            }
        }
        p += size;
    }
    return true;
}
