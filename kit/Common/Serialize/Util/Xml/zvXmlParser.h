#pragma once

// A small node-by-node XML reader that can also build a tree of nodes. It
// reads straight from a stream reader through 32-byte peeks and skips, so it
// needs no buffer of its own but does need a reader that can peek; the
// reader's position is the parser's only input state. Entities are decoded
// in element names, attribute names and values, end-tag names and texts.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Object/zvRefPtr.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Container/Tree/zvTree.h>

class zvStreamReader;

class zvXmlParser : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlParser)

    enum NodeType
    {
        NODE_TYPE_START = 1,
        NODE_TYPE_END = 2,
        NODE_TYPE_TEXT = 3
    };

    struct StartElement;
    struct EndElement;
    struct Characters;

    struct Node : public zvReferencedObject
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlParser::Node)
        explicit Node(NodeType type) : m_type(type) {}

        /// This node as its kind, or null when it is another kind.
        StartElement* asStart() { return m_type == NODE_TYPE_START ? static_cast<StartElement*>(this) : ZV_NULL; }
        EndElement* asEnd() { return m_type == NODE_TYPE_END ? static_cast<EndElement*>(this) : ZV_NULL; }
        Characters* asCharacters() { return m_type == NODE_TYPE_TEXT ? static_cast<Characters*>(this) : ZV_NULL; }

        NodeType m_type;
    };

    struct Attribute
    {
        zvStringPtr name;
        zvStringPtr value;
    };

    struct StartElement : public Node
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlParser::StartElement)
        explicit StartElement(const char* n) : Node(NODE_TYPE_START), name(n) {}

        /// The value of the first attribute of that name, or def.
        const char* findAttribute(const char* attributeName, const char* def) const;

        zvStringPtr name;
        zvArray<Attribute> attributes;
    };

    struct EndElement : public Node
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlParser::EndElement)
        explicit EndElement(const char* n) : Node(NODE_TYPE_END), name(n) {}

        zvStringPtr name;
    };

    struct Characters : public Node
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlParser::Characters)
        explicit Characters(const char* t) : Node(NODE_TYPE_TEXT), text(t) {}

        /// Drops leading white space, turns each run of white space (and of the
        /// extra separators) into one space and drops a trailing one.
        zvResult collapseWhiteSpace(const char* extraSeparators = ZV_NULL);

        /// Null for a text that decodes to a single zero byte.
        zvStringPtr text;
    };

    typedef zvTree<zvRefPtr<Node>> Tree;

    zvXmlParser();
    ~zvXmlParser() override;

    /// The next node; the caller receives one reference to it.
    virtual zvResult readNode(Node*& nodeOut, zvStreamReader* reader);
    /// Takes over the caller's reference; the next readNode returns it. ZV_FAILURE, the reference
    /// released, when the heap refused the room.
    virtual zvResult pushBackNode(Node* node);
    /// Clears the tree, makes start its root and reads its content up to the
    /// matching end tag. End elements are not stored.
    virtual zvResult readSubtree(StartElement* start, Tree& tree, zvStreamReader* reader);

    /// The first node must be a start element; its whole subtree is read.
    zvResult readDocument(Tree& tree, zvStreamReader* reader);

    ZV_FORCE_INLINE const char* lastErrorText() const { return m_lastError.cString(); }

private:
    friend struct zvSerializeTrackerLayouts;
    Node* makeTag(zvArray<char>& tag);
    Node* makeText(zvArray<char>& text);

    /// Nodes put back, last in first out.
    zvArray<Node*> m_pendingNodes;
    zvStringPtr m_lastError;
};
