#pragma once

// One node of a parsed type expression. Named kinds are canonical per name
// in their cache, so nodes compare by address; names are spans into text
// the node does not own.

#include <Common/Base/Container/SubString/zvSubString.h>

struct zvTrackerTypeTreeNode
{
    enum Type : zvInt32
    {
        TYPE_UNKNOWN = 0,
        TYPE_POINTER,
        TYPE_REFERENCE,
        TYPE_CLASS_TEMPLATE,
        TYPE_INT8,
        TYPE_INT16,
        TYPE_INT32,
        TYPE_INT64,
        TYPE_UINT8,
        TYPE_UINT16,
        TYPE_UINT32,
        TYPE_UINT64,
        TYPE_FLOAT32,
        TYPE_FLOAT64,
        TYPE_BOOL,
        TYPE_VOID,
        /// A named type whose kind is not yet known.
        TYPE_NAMED,
        TYPE_ENUM,
        TYPE_CLASS,
        TYPE_ARRAY,
        /// An integer template argument (value in m_dimension).
        TYPE_INT_VALUE,
        TYPE_COUNT_OF
    };

    ZV_FORCE_INLINE bool isNamedType() const
    {
        return m_type == TYPE_NAMED || m_type == TYPE_ENUM || m_type == TYPE_CLASS || m_type == TYPE_CLASS_TEMPLATE;
    }

    Type m_type;
    zvSubString m_name;
    /// Array length, or the value of an integer argument.
    zvInt32 m_dimension;
    /// Pointee, element type or first template argument.
    zvTrackerTypeTreeNode* m_contains;
    /// Next template argument.
    zvTrackerTypeTreeNode* m_next;
};

static_assert(sizeof(zvTrackerTypeTreeNode) == 48, "type node layout (64-bit)");
