// Merging of timer trees, the combined per-thread table, tree navigation and
// named-timer totals.

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzerUtil.h>
#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <cstring>

using namespace zvMonitorStreamEntrySizes;
using namespace zvMonitorStreamAnalyzerUtil;

// Combines and reads timer trees whose nodes hold parallel value and count arrays indexed by slot.
// One path adds tree onto tree slot by slot, while another decays one column of a combined tree
// and blends a single source slot into it. The combined tree is then printed as a text table with
// threads first and SPUs after them. The expanded flag on nodes ties printing to navigation: the
// cursor code changes it, and the width and print code read it to decide which subtrees are
// visible. The last function needs no tree and totals a few named timers straight from a captured
// command stream.
typedef zvMonitorStreamAnalyzer::Node Node;
typedef zvMonitorStream::TimerCommand TimerCommand;

// Children are matched by name at each level and created when absent, then values and counts are
// added in every slot. Only children are merged, so the values of the two nodes passed in are not
// combined.
void zvMonitorStreamAnalyzer::mergeTree(Node* destination, const Node* source)
{
    for (const Node* sourceChild : source->m_children)
    {
        Node* destChild = destination->findChildByName(sourceChild->m_name);
        if (!destChild)
        {
            destChild = new Node(destination, sourceChild->m_name, Node::NodeType(sourceChild->m_type));
            if (!destChild)
            {
                return;
            }
        }
        for (int i = 0; i < NUM_VALUES; ++i)
        {
            destChild->m_value[i] += sourceChild->m_value[i];
            destChild->m_count[i] += sourceChild->m_count[i];
        }
        mergeTree(destChild, sourceChild);
    }
}

// Scales the slot through the whole subtree but resets its count to zero rather than scaling it.
// After a blend, a timer missing from the new frame therefore keeps a fading value with a count of
// 0.
void Node::scaleValue(int slot, float factor)
{
    if (!isSlot(slot))
    {
        return;
    }
    m_value[slot] *= factor;
    m_count[slot] = 0;
    for (Node* child : m_children)
    {
        child->scaleValue(slot, factor);
    }
}

namespace
{
    // Expects column d to have been scaled by smoothing already, and adds only the new frame's
    // share. Recursion pairs the two trees level by level.
    void blendIntoColumn(Node* destination, const Node* source, int d, int s, float smoothing)
    {
        int index = 0;
        const int numSource = source->m_children.getSize();
        for (const Node* sourceChild : source->m_children)
        {
            // The lookup receives the position after the previous match and hands back the matched
            // index through the same variable, so trees with the same child order are walked in
            // step.
            int found = index;
            Node* destChild;
            if (zvMonitorStreamAnalyzer::findNodeIndexByName(destination->m_children, sourceChild->m_name, found))
            {
                destChild = destination->m_children[found];
                if (found + 1 < numSource)
                {
                    index = found + 1;
                }
            }
            else
            {
                destChild = new Node(destination, sourceChild->m_name, Node::NodeType(sourceChild->m_type));
                if (!destChild)
                {
                    return;
                }
            }
            // With smoothing 0.75, an old value of 10 has already become 7.5; a new value of 20
            // adds 20 * 0.25 = 5, giving 12.5. The count is replaced, not blended, so it describes
            // the latest source alone.
            destChild->m_value[d] = destChild->m_value[d] + sourceChild->m_value[s] * (1.0f - smoothing);
            destChild->m_count[d] = sourceChild->m_count[s];
            blendIntoColumn(destChild, sourceChild, d, s, smoothing);
        }
    }
} // namespace

// Smoothing is the weight kept by the old contents: 0 replaces the column with the source. A
// negative destination or an invalid source slot leaves the tree untouched.
void zvMonitorStreamAnalyzer::mergeIntoColumn(Node* destination, const Node* source, int destinationSlot,
                                              int sourceSlot, float smoothing)
{
    if (destinationSlot < 0 || !isSlot(sourceSlot))
    {
        ZV_ASSERT(0x6945FADF, false, "Invalid value column for a monitor stream analyser merge.");
        return;
    }
    // A destination past the end is folded into the last column after a warning, which keeps the
    // slot index inside the value arrays.
    if (destinationSlot >= NUM_VALUES)
    {
        warnOnce(0x6945FADE, "Too many threads for monitor stream analyser.");
        destinationSlot = NUM_VALUES - 1;
    }
    // Scaling has to come first, because the blend adds to whatever the column holds and fresh
    // data must not be decayed with the old.
    destination->scaleValue(destinationSlot, smoothing);
    blendIntoColumn(destination, source, destinationSlot, sourceSlot, smoothing);
}

// Returns the widest need in the subtree; a 5-character name at depth 2 with indentation 2 needs 5
// + 4 + 8 = 17. With expandedOnly set, children of collapsed nodes are ignored, matching the rows
// that get printed.
int Node::getMaxNameWidth(int depth, int indentation, bool expandedOnly) const
{
    int width = int(std::strlen(m_name)) + depth * indentation + 8;
    if (!expandedOnly || (m_flags & NODE_EXPANDED))
    {
        for (const Node* child : m_children)
        {
            width = zvMax2(width, child->getMaxNameWidth(depth + 1, indentation, expandedOnly));
        }
    }
    return width;
}

namespace
{
    // In tab mode exactly one tab is added and the column is ignored. Otherwise spaces fill up to
    // the column, and a line already past it is left as it is, never cut.
    void padTo(zvStringBuf& line, int column, bool useTabs)
    {
        if (useTabs)
        {
            line.append("\t");
            return;
        }
        while (line.getLength() < column)
        {
            line.append(" ");
        }
    }

    // Prints one row and then recurses in depth-first order. Depth starts at 1 for the root's
    // children, which is why the indents use depth - 1. numColumns must not exceed the size of the
    // node's value arrays.
    void printSummaryNode(const Node* node, int depth, int numColumns, zvOstream& os,
                          const zvMonitorStreamAnalyzer::CombinedThreadSummaryOptions& options)
    {
        zvStringBuf line;
        if (options.m_showExpandedOnly)
        {
            // A two-element array serves as a terminated string, since the character comes from
            // the options. Inactive rows get a space so that names stay aligned.
            const char mark[2] = {node == options.m_activeNode ? options.m_cursorChar : ' ', 0};
            line.append(mark);
        }
        for (int i = 0; i < options.m_nameIndentPerLevel * (depth - 1); ++i)
        {
            line.append(" ");
        }
        if (options.m_showExpandedOnly)
        {
            char mark[2] = {' ', 0};
            if (!node->m_children.isEmpty())
            {
                mark[0] = (node->m_flags & Node::NODE_EXPANDED) ? options.m_expandedChar : options.m_cursorChar;
            }
            line.append(mark);
        }
        // The number after the name is the sum of the counts over the printed columns, while each
        // column shows its own count beside its value.
        zvUint32 total = 0;
        for (int i = 0; i < numColumns; ++i)
        {
            total += node->m_count[i];
        }
        line.appendPrintf("%s (%i) ", node->m_name, int(total));
        for (int i = 0; i < numColumns; ++i)
        {
            // For depth 2, value indent 2, column width 16 and first column 30, the second value
            // starts at 2 + 16 + 30 = 48. Values shift right with depth; the header positions
            // carry no such shift.
            padTo(line,
                  (depth - 1) * options.m_valueIndentPerLevel + i * options.m_columnWidth + options.m_firstValueColumn,
                  options.m_useTabs);
            line.appendPrintf("%-6.3f (%i)", double(node->m_value[i]), int(node->m_count[i]));
        }
        line.append("\n");
        os.write(line.cString(), line.getLength());

        if (!options.m_showExpandedOnly || (node->m_flags & Node::NODE_EXPANDED))
        {
            for (const Node* child : node->m_children)
            {
                printSummaryNode(child, depth + 1, numColumns, os, options);
            }
        }
    }
} // namespace

// The caller's options are modified: the first value column is recomputed from the tree on each
// call. The root itself gets no row.
void zvMonitorStreamAnalyzer::printCombinedThreadSummary(const Node* root, int numThreads, int numSpus, zvOstream& os,
                                                         CombinedThreadSummaryOptions& options)
{
    // Must be set before the header and the rows, as both compute their positions from it.
    options.m_firstValueColumn = root->getMaxNameWidth(0, options.m_nameIndentPerLevel, options.m_showExpandedOnly);

    zvStringBuf header("Timer Name");
    // A single thread without SPUs gets no column titles, only the name heading.
    if (numThreads > 1 || numSpus > 0)
    {
        for (int i = 0; i < numThreads; ++i)
        {
            padTo(header, i * options.m_columnWidth + options.m_firstValueColumn, options.m_useTabs);
            header.appendPrintf("Thread %d", i);
        }
        for (int i = 0; i < numSpus; ++i)
        {
            // SPU columns continue after the thread columns, so with 2 threads the first SPU is in
            // column 2.
            padTo(header, (numThreads + i) * options.m_columnWidth + options.m_firstValueColumn, options.m_useTabs);
            header.appendPrintf("Spu %d", i);
        }
    }
    os.write(header.cString(), header.getLength());
    os << "\n\n";

    // Limits the columns to the slots a node has, as the row printer indexes the arrays without
    // checking.
    const int numColumns = zvClamp(numThreads + numSpus, 0, int(NUM_VALUES));
    for (const Node* child : root->m_children)
    {
        printSummaryNode(child, 1, numColumns, os, options);
    }
}

namespace
{
    // The node must have a parent, which is dereferenced unchecked. Returns -1 when the parent
    // does not list the node.
    int indexInParent(const Node* node)
    {
        const Node* parent = node->m_parent;
        for (int i = 0; i < parent->m_children.getSize(); ++i)
        {
            if (parent->m_children[i] == node)
            {
                return i;
            }
        }
        return -1;
    }

    // The child test matters because a leaf can carry the expanded flag too; callers take the
    // first or last child without checking again.
    bool isExpandedWithChildren(const Node* node)
    {
        return (node->m_flags & Node::NODE_EXPANDED) && !node->m_children.isEmpty();
    }

    // Finds the row printed just above. The root is not selectable, so the first top-level node
    // stays where it is.
    Node* moveUp(Node* node)
    {
        Node* parent = node->m_parent;
        if (!parent)
        {
            return node;
        }
        const int index = indexInParent(node);
        if (index <= 0)
        {
            return parent->m_parent ? parent : node;
        }
        Node* n = parent->m_children[index - 1];
        // The row above a node is the last visible descendant of its previous sibling, not
        // necessarily the sibling itself.
        while (isExpandedWithChildren(n))
        {
            n = n->m_children.back();
        }
        return n;
    }

    // Goes to the first visible child if there is one, otherwise to the next sibling of the
    // nearest ancestor-or-self that has one. On the last visible row the node is returned
    // unchanged.
    Node* moveDown(Node* node)
    {
        if (isExpandedWithChildren(node))
        {
            return node->m_children[0];
        }
        for (Node* n = node; n->m_parent; n = n->m_parent)
        {
            const int index = indexInParent(n);
            if (index >= 0 && index + 1 < n->m_parent->m_children.getSize())
            {
                return n->m_parent->m_children[index + 1];
            }
            if (!n->m_parent->m_parent)
            {
                break;
            }
        }
        return node;
    }
} // namespace

// Keys are applied in the order up, down, left, right, each acting on the node left by the one
// before. The result is the new active node, or null if none was given.
Node* zvMonitorStreamAnalyzer::navigateTree(const CursorKeys& keys, Node* activeNode)
{
    if (!activeNode)
    {
        return ZV_NULL;
    }
    Node* node = activeNode;
    if (keys.m_up)
    {
        node = moveUp(node);
    }
    if (keys.m_down)
    {
        node = moveDown(node);
    }
    if (keys.m_left)
    {
        // Left collapses an expanded node in place. On a collapsed node it moves to the parent and
        // collapses that, except at the top level, where the parent is the root.
        if (node->m_flags & Node::NODE_EXPANDED)
        {
            node->m_flags &= ~zvUint32(Node::NODE_EXPANDED);
        }
        else if (node->m_parent && node->m_parent->m_parent)
        {
            node = node->m_parent;
            node->m_flags &= ~zvUint32(Node::NODE_EXPANDED);
        }
    }
    if (keys.m_right)
    {
        node->m_flags |= Node::NODE_EXPANDED;
    }
    return node;
}

namespace
{
    // Tracks one requested name while the stream is read. Its node has no parent and serves purely
    // as an accumulator for the totals.
    struct NamedTimer
    {
        NamedTimer(const char* name) : m_node(ZV_NULL, name, Node::NODE_TIMER), m_open(false), m_depth(0) {}

        Node m_node;
        /// Copy of the entry that opened the current run.
        TimerCommand m_begin;
        bool m_open;
        // Number of levels opened inside the current run and not yet closed. It has meaning only
        // while m_open is set; open() sets it afresh.
        int m_depth;

        void open(const TimerCommand& begin, int depth)
        {
            m_begin = begin;
            m_open = true;
            m_depth = depth;
        }
    };
} // namespace

// valuesOut must have room for numTimers floats and is left untouched if numTimers is not
// positive. A timer's time is added when its run closes, so a run still open at the end of the
// data contributes nothing. Malformed data stops the scan, but the totals gathered so far are
// still returned.
void zvMonitorStreamAnalyzer::extractTimerTotals(const char* frameStart, const char* frameEnd,
                                                 const zvMonitorStreamFrameInfo& info, const char* const* timerNames,
                                                 int numTimers, float* valuesOut)
{
    if (numTimers <= 0)
    {
        return;
    }
    zvArray<NamedTimer*, zvContainerTempAllocator> records;
    records.reserveExactly(numTimers);
    for (int t = 0; t < numTimers; ++t)
    {
        // Node has no copy; the records are heap blocks of the temp allocator.
        void* block = zvContainerTempAllocator::get().allocateBlock(int(sizeof(NamedTimer)));
        // A failed allocation still takes a place in the array, keeping record t in line with
        // valuesOut[t]; that timer later reports 0.
        records.pushBack(block ? new (block) NamedTimer(timerNames[t]) : ZV_NULL);
    }

    const char* p = frameStart;
    while (p && p < frameEnd)
    {
        if (frameEnd - p < LABEL_SIZE)
        {
            ZV_WARN(0x3D7745E4, "Invalid monitor capture data");
            break;
        }
        const zvUlong word = readLabelWord(p);
        // Small words are padding, not label pointers, and must be stepped over before anything is
        // dereferenced.
        if (word <= MAX_FILLER_VALUE)
        {
            p += FILLER_SIZE;
            continue;
        }
        const char* label = reinterpret_cast<const char*>(word);
        const char kind = label[0];
        const int size = getEntrySize(kind);
        // An unknown kind has no size to advance by, and a truncated entry cannot be read whole,
        // so both end the scan.
        if (size == 0 || frameEnd - p < size)
        {
            ZV_WARN(0x3D7745E4, "Invalid monitor capture data");
            break;
        }
        if (kind == 'F')
        {
            ZV_ASSERT(0x39129E52, false, "0");
            p += size;
            continue;
        }
        const char* name = nameOf(label);
        // Entries shorter than a TimerCommand get a default one, as reading the full struct would
        // run past the entry.
        const TimerCommand timer = (size >= int(sizeof(TimerCommand))) ? readEntry<TimerCommand>(p) : TimerCommand();

        for (NamedTimer* r : records)
        {
            if (!r)
            {
                continue;
            }
            const bool matches = std::strcmp(name, r->m_node.m_name) == 0;
            switch (kind)
            {
            case 'T':
            case 'R':
            case 'Y':
                // Nested begins only deepen an open run, whatever their name, so a recursive timer
                // is not counted twice. For begin A, begin A, end, end, the depth goes 0, 1, 0 and
                // the last end closes the run.
                if (r->m_open)
                {
                    r->m_depth += 1;
                }
                else if (matches)
                {
                    r->open(timer, 0);
                }
                break;
            case 'O':
                // An object timer is closed by an E like any other timer.
                if (r->m_open)
                {
                    r->m_depth += 1;
                }
                break;
            case 'E':
            case 'W':
                if (r->m_open)
                {
                    if (r->m_depth > 0)
                    {
                        r->m_depth -= 1;
                    }
                    else
                    {
                        // E needs the saved begin entry to form a difference, whereas W carries
                        // its values itself.
                        if (kind == 'E')
                        {
                            r->m_node.addTimerDeltas(info, r->m_begin, timer);
                        }
                        else
                        {
                            r->m_node.addTimerValues(info, readEntry<zvMonitorStream::MultiTimerCommand>(p));
                        }
                        r->m_open = false;
                    }
                }
                break;
            case 'L':
                if (r->m_open)
                {
                    // A list opens two levels at once, the list and its first split; the matching
                    // l removes both.
                    r->m_depth += 2;
                }
                else if (matches)
                {
                    // When the list's own name matches, the run starts at depth 1 to account for
                    // the split inside it. Splits therefore do not close it, and it lasts until l.
                    r->open(timer, 1);
                }
                else
                {
                    // If the list name does not match, its first split may. That run starts at
                    // depth 0, so the next S or l ends it.
                    const char* split = readEntry<zvMonitorStream::TimerBeginListCommand>(p).m_nameOfFirstSplit;
                    if (zvUlong(split) > MAX_FILLER_VALUE && std::strcmp(nameOf(split), r->m_node.m_name) == 0)
                    {
                        r->open(timer, 0);
                    }
                }
                break;
            case 'S':
                // Closing comes before opening because one S entry both ends the current split and
                // starts the next, even when the two share a name.
                if (r->m_open && r->m_depth == 0)
                {
                    r->m_node.addTimerDeltas(info, r->m_begin, timer);
                    r->m_open = false;
                }
                if (!r->m_open && matches)
                {
                    r->open(timer, 0);
                }
                break;
            case 'l':
                if (r->m_open)
                {
                    // Depth 0 is a run on a split and depth 1 a run on the list itself; both end
                    // here. A deeper run, say 2, belongs to an enclosing timer and just drops to
                    // 0.
                    if (r->m_depth <= 1)
                    {
                        r->m_node.addTimerDeltas(info, r->m_begin, timer);
                        r->m_open = false;
                    }
                    r->m_depth -= 2;
                }
                break;
            case 'M':
                // Values are independent of open runs. The latest one overwrites the earlier,
                // while the count goes up with each occurrence.
                if (matches && isSlot(info.m_indexOfTimer0))
                {
                    r->m_node.m_type = Node::NODE_VALUE;
                    r->m_node.m_value[info.m_indexOfTimer0] = readEntry<zvMonitorStream::AddValueCommand>(p).m_value;
                    r->m_node.m_count[info.m_indexOfTimer0] += 1;
                }
                break;
            default:
                break;
            }
        }
        p += size;
    }

    // The results are read from slot 0, so the timer slot used while accumulating has to be 0.
    ZV_ASSERT(0x1C538CA3, info.m_indexOfTimer0 == 0, "frameInfo.m_indexOfTimer0 == 0");
    for (int t = 0; t < numTimers; ++t)
    {
        NamedTimer* r = records[t];
        valuesOut[t] = r ? r->m_node.m_value[0] : 0.0f;
        if (r)
        {
            // The records were built with placement new, so the destructor is called by hand
            // before the block goes back with the same size it was allocated with.
            r->~NamedTimer();
            zvContainerTempAllocator::get().freeBlock(r, int(sizeof(NamedTimer)));
        }
    }
}
