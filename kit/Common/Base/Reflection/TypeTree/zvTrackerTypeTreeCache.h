#pragma once

// Owns the type nodes of parsed expressions: one shared node per built-in
// scalar, one canonical node per name, the parse result per expression text
// and copies of the texts the nodes point into. Used by one thread at a time.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeNode.h>
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>

class zvTrackerTypeTreeCache : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerTypeTreeCache)

    typedef zvTrackerTypeTreeNode Node;

    zvTrackerTypeTreeCache();
    ~zvTrackerTypeTreeCache() override;

    /// A fresh node, all other fields zero. Named kinds belong to newNamedNode
    /// (asserted; the node is made all the same).
    Node* newNode(Node::Type type);
    /// The shared node of a built-in scalar kind (null for other kinds).
    const Node* getBuiltInType(Node::Type type) const;

    /// The cache's own zero-terminated copy of text, made on first use.
    const char* getText(const char* text);
    /// The same for the span [start, end).
    const char* getText(const char* start, const char* end);

    /// The canonical node of name. A node not linked into an argument list is
    /// reused (and refined from TYPE_NAMED to a class or enum); otherwise a
    /// new one replaces it in the name map.
    Node* newNamedNode(Node::Type type, const char* name, bool copyName);
    /// Copies the span first; the name is always copied.
    Node* newNamedNode(Node::Type type, const char* start, const char* end);
    /// Canonical node of name, or null.
    Node* findNamedType(const char* name) const;

    /// Whether text has a stored parse result (possibly null).
    bool getExpressionType(const char* text, const Node*& nodeOut) const;
    /// Stores under the caller's pointer (not copied).
    void setExpressionType(const char* text, const Node* node);

    /// Records that node sits in a template argument list.
    void markLinked(const Node* node);
    bool isLinked(const Node* node) const;

    static constexpr zvUint32 ID_NAMED_KIND = 0x3242A432;
    static constexpr zvUint32 ID_REFINE = 0x243A4232;

private:
    const Node* m_builtInTypes[Node::TYPE_COUNT_OF];
    zvFreeList m_nodeFreeList;
    /// Owned copies of texts; keys freed by the cache.
    zvStringMap<zvInt32, zvContainerHeapAllocator> m_textMap;
    zvStringMap<Node*, zvContainerHeapAllocator> m_namedTypeMap;
    zvStringMap<const Node*, zvContainerHeapAllocator> m_expressionTypeMap;
    /// Nodes in some template argument list; never reused as canonical.
    zvPointerMap<const Node*, zvInt32> m_linkedNodes;
};
