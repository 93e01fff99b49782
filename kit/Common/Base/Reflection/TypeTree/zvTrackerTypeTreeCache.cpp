/*
 * Stores type nodes and the texts they refer to, and releases them together when the cache dies;
 * no node is freed singly. Lookups compare text contents, so equal names share one stored copy and
 * usually one node. Named kinds go through the name map, other kinds come straight from the free
 * list. Marks set by markLinked steer newNamedNode: a node already in an argument list is passed
 * over, and the next request for its name puts a fresh node in its place.
 */
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeCache.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    // Leaves out TYPE_CLASS_TEMPLATE, which Node::isNamedType includes: template nodes come from
    // newNode and do not enter the name map.
    bool isNamedKind(zvTrackerTypeTreeNode::Type type)
    {
        return type == zvTrackerTypeTreeNode::TYPE_NAMED || type == zvTrackerTypeTreeNode::TYPE_ENUM ||
               type == zvTrackerTypeTreeNode::TYPE_CLASS;
    }

    /// Span copies up to this length stay on the call stack.
    constexpr int LOCAL_NAME_BUFFER = 128;
} // namespace

zvTrackerTypeTreeCache::zvTrackerTypeTreeCache() : m_nodeFreeList(int(sizeof(Node)), int(alignof(Node)), 1024, ZV_NULL)
{
    // Kinds outside the scalar range, such as TYPE_POINTER, keep this null, and getBuiltInType
    // returns it for them.
    for (const Node*& n : m_builtInTypes)
    {
        n = ZV_NULL;
    }
    for (int t = Node::TYPE_INT8; t <= Node::TYPE_VOID; ++t)
    {
        m_builtInTypes[t] = newNode(Node::Type(t));
    }
}

zvTrackerTypeTreeCache::~zvTrackerTypeTreeCache()
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (auto it = m_textMap.getIterator(); m_textMap.isValid(it); it = m_textMap.getNext(it))
    {
        char* copy = const_cast<char*>(m_textMap.getKey(it));
        // The size must equal the one allocated in getText: text length plus terminator.
        heap.freeBlock(copy, int(std::strlen(copy)) + 1);
    }
    m_textMap.clear();
    m_linkedNodes.clearAndDeallocate();
    m_nodeFreeList.releaseAll();
}

zvTrackerTypeTreeNode* zvTrackerTypeTreeCache::newNode(Node::Type type)
{
    ZV_ASSERT(ID_NAMED_KIND, !isNamedKind(type),
              "type != Node::TYPE_NAMED && type != Node::TYPE_ENUM && type != Node::TYPE_CLASS");
    Node* node = static_cast<Node*>(m_nodeFreeList.alloc());
    if (node)
    {
        std::memset(static_cast<void*>(node), 0, sizeof(Node));
        node->m_type = type;
    }
    return node;
}

const zvTrackerTypeTreeNode* zvTrackerTypeTreeCache::getBuiltInType(Node::Type type) const
{
    if (type < 0 || type >= Node::TYPE_COUNT_OF)
    {
        return ZV_NULL;
    }
    return m_builtInTypes[type];
}

const char* zvTrackerTypeTreeCache::getText(const char* text)
{
    if (!text)
    {
        return ZV_NULL;
    }
    const auto it = m_textMap.findKey(text);
    if (m_textMap.isValid(it))
    {
        return m_textMap.getKey(it);
    }
    const int size = int(std::strlen(text)) + 1;
    char* copy = static_cast<char*>(zvMemoryRouter::getInstance().heap().allocateBlock(size));
    if (!copy)
    {
        return ZV_NULL;
    }
    std::memcpy(copy, text, size_t(size));
    // The key is the copy itself, so it outlives the caller's buffer; the value 1 carries no
    // meaning.
    m_textMap.insert(copy, 1);
    return copy;
}

const char* zvTrackerTypeTreeCache::getText(const char* start, const char* end)
{
    if (!start || end < start)
    {
        return ZV_NULL;
    }
    const int len = int(end - start);
    char local[LOCAL_NAME_BUFFER];
    char* buffer = local;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // A span of 127 characters still fits with its terminator; 128 needs the heap.
    if (len >= LOCAL_NAME_BUFFER)
    {
        buffer = static_cast<char*>(heap.allocateBlock(len + 1));
        if (!buffer)
        {
            return ZV_NULL;
        }
    }
    std::memcpy(buffer, start, size_t(len));
    buffer[len] = 0;
    const char* result = getText(buffer);
    if (buffer != local)
    {
        heap.freeBlock(buffer, len + 1);
    }
    return result;
}

zvTrackerTypeTreeNode* zvTrackerTypeTreeCache::newNamedNode(Node::Type type, const char* name, bool copyName)
{
    ZV_ASSERT(ID_NAMED_KIND, isNamedKind(type),
              "type == Node::TYPE_NAMED || type == Node::TYPE_ENUM || type == Node::TYPE_CLASS");
    if (!name)
    {
        return ZV_NULL;
    }
    Node* found = m_namedTypeMap.getWithDefault(name, ZV_NULL);
    // A node inside an argument list must not be linked into a second list,
    // or the first template would gain the second one's arguments.
    if (found && found->m_next == ZV_NULL && !isLinked(found))
    {
        // Asking for TYPE_NAMED leaves a known class or enum as it is. Asking for a class or enum
        // changes a TYPE_NAMED node in place, so trees already holding it see the new kind. A
        // clash between class and enum asserts and keeps the old kind.
        if (found->m_type != type && type != Node::TYPE_NAMED)
        {
            ZV_ASSERT(ID_REFINE, found->m_type == Node::TYPE_NAMED, "node->m_type == Node::TYPE_NAMED");
            if (found->m_type == Node::TYPE_NAMED)
            {
                found->m_type = type;
            }
        }
        return found;
    }

    // Without copyName, node and map key point at the caller's text, which must then live as long
    // as the cache.
    const char* text = copyName ? getText(name) : name;
    if (!text)
    {
        return ZV_NULL;
    }
    Node* node = static_cast<Node*>(m_nodeFreeList.alloc());
    if (!node)
    {
        return ZV_NULL;
    }
    std::memset(static_cast<void*>(node), 0, sizeof(Node));
    node->m_type = type;
    node->m_name.setFromCString(text);
    m_namedTypeMap.insert(text, node);
    return node;
}

zvTrackerTypeTreeNode* zvTrackerTypeTreeCache::newNamedNode(Node::Type type, const char* start, const char* end)
{
    const char* text = getText(start, end);
    if (!text)
    {
        return ZV_NULL;
    }
    return newNamedNode(type, text, false);
}

zvTrackerTypeTreeNode* zvTrackerTypeTreeCache::findNamedType(const char* name) const
{
    return name ? m_namedTypeMap.getWithDefault(name, ZV_NULL) : ZV_NULL;
}

bool zvTrackerTypeTreeCache::getExpressionType(const char* text, const Node*& nodeOut) const
{
    const auto it = m_expressionTypeMap.findKey(text);
    if (!m_expressionTypeMap.isValid(it))
    {
        return false;
    }
    // May be null for a text whose parse failed, hence the separate return value.
    nodeOut = m_expressionTypeMap.getValue(it);
    return true;
}

void zvTrackerTypeTreeCache::setExpressionType(const char* text, const Node* node)
{
    m_expressionTypeMap.insert(text, node);
}

void zvTrackerTypeTreeCache::markLinked(const Node* node)
{
    if (node)
    {
        // No mark is taken back, so nodes from a failed template parse are not reused either.
        m_linkedNodes.insert(node, 1);
    }
}

bool zvTrackerTypeTreeCache::isLinked(const Node* node) const
{
    return m_linkedNodes.hasKey(node);
}
