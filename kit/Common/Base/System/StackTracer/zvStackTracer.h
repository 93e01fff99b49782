#pragma once

// Captures the calling thread's return addresses and turns them into lines of
// file, line and function. Symbols come from the dynamic symbol tables
// (dladdr), so functions of the executable resolve only when it exports its
// symbols (-rdynamic); lines are 0 when unknown.
//
// CallTree stores many captured stacks compactly as paths in a tree of
// addresses, each stack named by the index of its leaf node.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Container/Array/zvArray.h>

#include <mutex>

class zvOstream;

class zvStackTracer
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvStackTracer)

    /// Receives one text (a formatted frame line) at a time.
    typedef void (*printFunc)(const char* text, void* context);

    /// Process-wide record behind every tracer: guards the one-time
    /// initialisation. A built-in record is installed from the start.
    struct Implementation
    {
        constexpr Implementation() : m_lockInitialized(true), m_initSymbols(true), m_initialized(false) {}
        ~Implementation() { m_lockInitialized = false; }

        Implementation(const Implementation&) = delete;
        Implementation& operator=(const Implementation&) = delete;

        std::mutex m_lock;
        bool m_lockInitialized;
        /// Kept for callers that configure it; dladdr needs no symbol set-up.
        bool m_initSymbols;
        bool m_initialized;
    };

    zvStackTracer();
    virtual ~zvStackTracer();

    /// The calling thread's return addresses, innermost first; frame 0 lies in
    /// getStackTrace itself. Returns the count stored (at most maxtrace).
    int getStackTrace(zvUlong* trace, int maxtrace, int framesToSkip = 0);
    /// One line "%s(%i):'%s'\n" (file, line, function) per address.
    void dumpStackTrace(const zvUlong* trace, int numtrace, printFunc func, void* context = ZV_NULL);
    /// Symbols of modules loaded later are found by dladdr without a refresh.
    void refreshSymbols();
    /// Prints "Linux \"<path of the executable>\"".
    void getModuleInfo(printFunc func, void* context);
    void setInitSymbols(bool enabled);

    /// Replacing a different, already initialised record asserts.
    static void setImplementation(Implementation* impl);
    static Implementation* getImplementation();

    /// Compact store of many call stacks sharing their outer frames.
    class CallTree
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvStackTracer::CallTree)

        struct Node
        {
            /// Return address; 0 for the root.
            zvUlong m_value;
            /// -1 for the root.
            int m_parent;
            int m_firstChild;
            /// Next sibling; also the link of the free list.
            int m_next;
            /// Number of stored stacks that end at this node.
            int m_usageCount;
        };

        explicit CallTree(zvMemoryAllocator* allocator = ZV_NULL);
        CallTree(const CallTree& other);
        CallTree& operator=(const CallTree& other);
        ~CallTree();

        void swap(CallTree& other);
        /// Sets the allocator of an empty tree.
        void init(zvMemoryAllocator* allocator);
        /// Frees the node storage; the tree is empty afterwards.
        void quit();

        /// Stores the stack (innermost address first) and counts one more use;
        /// returns its identifier, or -1 for an empty stack or when out of memory.
        int insertCallStack(const zvUlong* addresses, int numAddresses);
        /// Captures up to 128 frames and stores all but this operation's own.
        int insertCallStackFromCurrentThread();
        /// Addresses from the identified node towards the root, innermost first.
        int getCallStack(int id, zvUlong* addresses, int maxAddresses) const;
        int getCallStackSize(int id) const;
        /// One use less; unused nodes are removed. Invalid identifiers are ignored.
        void releaseCallStack(int id);
        /// Up to 16 frames, or "No stack trace\n" for a negative identifier.
        void dumpCallStack(int id, zvOstream& os) const;

        ZV_FORCE_INLINE bool isEmpty() const { return m_rootNode == -1; }
        ZV_FORCE_INLINE int getNumNodes() const { return m_nodes.getSize(); }
        ZV_FORCE_INLINE const Node& getNode(int i) const { return m_nodes[i]; }
        /// True for the index of a node in use, the root excepted.
        bool isValidId(int id) const;
        /// Both resized to the node count: entry i is node i's value and parent.
        void getParentsAndValues(zvArray<zvUlong>& values, zvArray<int>& parents) const;

    private:
        int getFreeNode();
        void removeIfUnused(int id);

        zvArrayBase<Node> m_nodes;
        zvMemoryAllocator* m_allocator;
        int m_rootNode;
        int m_firstFree;
    };

private:
    static void initialize();
};

static_assert(sizeof(zvStackTracer::CallTree::Node) == 24, "call-tree node layout (64-bit)");
static_assert(sizeof(zvStackTracer::CallTree) == 32, "call tree: nodes, allocator, root, free list (64-bit)");
