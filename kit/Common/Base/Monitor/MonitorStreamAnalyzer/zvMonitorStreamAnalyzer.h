#pragma once

// Collects the monitor streams of several threads frame by frame into one
// byte store and turns them into trees of timer nodes, which are merged,
// printed as text reports and drawn as timelines. Runs outside the timed
// code, on one thread at a time.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

class zvOstream;
class zvStreamWriter;
class zvMonitorStreamColorTable;

class zvMonitorStreamAnalyzer
{
public:
    enum
    {
        NUM_VALUES = 12
    };

    /// Version line that starts every report.
    static const char* const s_versionString;
    /// Name of the physics world step's top-level timer list: the default
    /// node whose time stands for a whole frame in the frame overview.
    static const char* const s_defaultNodeIdForFrameOverview;

    struct alignas(8) Node
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvMonitorStreamAnalyzer::Node)

        enum NodeType : zvUint16
        {
            NODE_TIMER = 0,
            NODE_GROUP = 1,
            NODE_VALUE = 2
        };

        enum NodeFlags : zvUint32
        {
            NODE_EXPANDED = 1
        };

        enum BuildFlags : zvUint16
        {
            /// Opened by an R entry: gets a "self" child.
            BUILD_HAS_SELF = 1,
            /// Opened by a Y entry (accumulated timer).
            BUILD_MULTI_TIMER = 2
        };

        Node(Node* parent, const char* name, NodeType type);
        ~Node() {}

        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        /// Adds the ticks between begin and end to the slots of info.
        void addTimerDeltas(const zvMonitorStreamFrameInfo& info, const zvMonitorStream::TimerCommand& begin,
                            const zvMonitorStream::TimerCommand& end);
        /// Adds an accumulated timer's ticks and call count.
        void addTimerValues(const zvMonitorStreamFrameInfo& info, const zvMonitorStream::MultiTimerCommand& multi);

        Node* findChildByName(const char* name, bool fallBackToFirst = false) const;
        Node* findNextChildByName(const char* name, const Node* afterChild) const;

        /// Multiplies slot's value by factor and clears its count, in the whole subtree.
        void scaleValue(int slot, float factor);
        int getMaxNameWidth(int depth, int indentation, bool expandedOnly) const;
        void updateLeafSampleCount(int numSlots);
        float getTotalValue() const;

        float m_value[NUM_VALUES];
        zvUint32 m_count[NUM_VALUES];
        /// Owned children, in creation order.
        zvArray<Node*> m_children;
        double m_absoluteStartTime;
        Node* m_parent;
        /// Not owned: points into a label, a heading or a literal.
        const char* m_name;
        zvUint32 m_flags;
        zvUint32 m_leafSampleCount;
        zvUint16 m_type;
        zvUint16 m_buildFlags;
    };

    struct CombinedThreadSummaryOptions
    {
        int m_firstValueColumn = 0;
        int m_columnWidth = 16;
        int m_nameIndentPerLevel = 4;
        int m_valueIndentPerLevel = 2;
        bool m_showExpandedOnly = false;
        Node* m_activeNode = ZV_NULL;
        char m_cursorChar = '>';
        char m_expandedChar = '_';
        bool m_useTabs = false;
    };

    struct CursorKeys
    {
        bool m_up = false;
        bool m_down = false;
        bool m_left = false;
        bool m_right = false;
    };

    struct ThreadDrawInput
    {
        int m_frameStart = 0;
        int m_numFrames = 1;
        int m_heightPerThread = 8;
        int m_gapBetweenThreads = 2;
        int m_gapBetweenFrames = 4;
        int m_outputPixelWidth = 640;
        /// Above 0: the time shown across the timeline, in report units.
        float m_fixedTimeRange = 0.0f;
        float m_timeOffset = 0.0f;
        bool m_warnAboutMissingTimers = false;
        zvMonitorStreamColorTable* m_colorTable = ZV_NULL;
    };

    /// Report section bits of writeStatistics / writeReport.
    enum ReportFlags
    {
        REPORT_TOTAL = 0x1,
        REPORT_PERFRAME_TIME = 0x2,
        REPORT_PERFRAME_SUMMARY = 0x4,
        REPORT_PERFRAME_PERTYPE = 0x8,
        REPORT_PERFRAME_DETAIL = 0x10,
        REPORT_ALL = 0x1F
    };

    typedef zvPointerMap<const char*, int> StringSet;
    typedef zvPointerMap<zvUint64, const char*> StringIdMap;

    /// memorySize bytes are reserved for the store up front; capturing never grows it.
    zvMonitorStreamAnalyzer(int memorySize, int numThreads = 1, int numSpus = 0);
    ~zvMonitorStreamAnalyzer();

    zvMonitorStreamAnalyzer(const zvMonitorStreamAnalyzer&) = delete;
    zvMonitorStreamAnalyzer& operator=(const zvMonitorStreamAnalyzer&) = delete;

    /// 1..8 streams in total; any other total keeps the current set-up.
    void setNumThreads(int numThreads, int numSpus = 0);
    void resetCapture();
    /// Copies one frame of one stream; false (nothing stored) when it does not fit
    /// or frameInfo names no stream.
    bool captureFrame(const char* frameStart, const char* frameEnd, const zvMonitorStreamFrameInfo& frameInfo);
    void checkFrameCounts();

    ZV_FORCE_INLINE int getNumStreams() const { return m_frameInfos.getSize(); }
    ZV_FORCE_INLINE int getNumFrames(int stream) const { return m_frameInfos[stream].getSize(); }
    ZV_FORCE_INLINE const zvMonitorStreamFrameInfo& getFrameInfo(int stream, int frame) const
    {
        return m_frameInfos[stream][frame];
    }

    static Node* buildFrameTree(const char* frameStart, const char* frameEnd, const zvMonitorStreamFrameInfo& info,
                                const char* rootNodeName, bool reuseNodesIfPossible);
    Node* buildThreadTree(int stream, bool reuseNodesIfPossible);

    static Node* getChildNode(Node* currentNode, Node* root, const char* name, Node::NodeType type,
                              bool reuseNodesIfPossible);
    static bool findNodeIndexByName(const zvArray<Node*>& nodes, const char* name, int& index);
    /// Frees node's subtrees; the caller deletes node itself.
    static void deleteTree(Node* node);
    /// deleteTree and the node.
    static void deleteNode(Node* node);

    /// Adds every label (and the second string of L and O entries) of the range to strings.
    static void collectStrings(const char* frameStart, const char* frameEnd, StringSet& strings);
    /// Replaces the identifiers of a received stream by the strings of idToString,
    /// in place, swapping bytes when asked. Stops at the first entry it cannot
    /// resolve; true when the whole range was resolved.
    static bool resolveStrings(char* frameStart, char* frameEnd, const StringIdMap& idToString, bool byteSwap);

    // Merging and navigation.
    static void mergeTree(Node* destination, const Node* source);
    static void mergeIntoColumn(Node* destination, const Node* source, int destinationSlot, int sourceSlot,
                                float smoothing);
    static void printCombinedThreadSummary(const Node* root, int numThreads, int numSpus, zvOstream& os,
                                           CombinedThreadSummaryOptions& options);
    static Node* navigateTree(const CursorKeys& keys, Node* activeNode);
    /// For each of the numTimers names, the total of value slot 0 of that
    /// timer's outermost runs in the range.
    static void extractTimerTotals(const char* frameStart, const char* frameEnd, const zvMonitorStreamFrameInfo& info,
                                   const char* const* timerNames, int numTimers, float* valuesOut);

    // Text reports.
    void writeStatistics(zvOstream& os, int reportFlags = REPORT_ALL);
    static void writeReport(zvOstream& os, const zvArray<Node*>& threadTrees, int numThreads, int numSpus,
                            int reportFlags, const char* nodeIdForFrameOverview, bool combineThreads);
    static void printNodeTree(zvOstream& os, const Node* node, int depth, float factor);
    static void writeNodeSummaryLine(const Node* node, zvOstream& os, float total);
    static void writePerTypeTimes(zvOstream& os, const Node* root, float threshold);
    void writeRawData(zvOstream& os);

    // Timeline.
    void drawThreadsToTga(const ThreadDrawInput& input, zvStreamWriter* writer);
    static void drawTreesToTga(const zvArray<Node*>& threadTrees, const ThreadDrawInput& input,
                               zvMonitorStreamAnalyzer& analyzer, zvStreamWriter* writer,
                               float* frameTimeRangeOut = ZV_NULL);
    /// pixelsOut is null when no image is made; the caller frees
    /// width * height * 4 bytes to the heap otherwise.
    static void drawThreads(const zvArray<Node*>& threadTrees, const ThreadDrawInput& input,
                            zvMonitorStreamAnalyzer& analyzer, zvUint32*& pixelsOut, int& heightOut,
                            float* frameTimeRangeOut = ZV_NULL);
    static zvResult writeTgaImage(const zvUint32* pixels, zvStreamWriter* writer, int width, int height);
    static Node* getNodeAtPixel(int x, int y, const zvArray<Node*>& threadTrees, const ThreadDrawInput& input,
                                zvMonitorStreamAnalyzer& analyzer);
    static void drawNumber(zvUint32* pixels, int number, int rowStride);

    /// Smoothed frame time of single-frame timelines, shared by every analyzer.
    static float s_frameTimeEstimate;

public:
    /// Captured frames, one array per stream, in capture order.
    zvArray<zvArray<zvMonitorStreamFrameInfo>> m_frameInfos;
    zvArray<char, zvContainerDebugAllocator> m_data;
    int m_numThreads;
    int m_numSpus;
    /// Not owned.
    const char* m_nodeIdForFrameOverview;
};

static_assert(sizeof(zvMonitorStreamAnalyzer::Node) == 152);
