#pragma once

// The tree the splitter builds and the assembler writes. Records live in the
// build's scratch area and are recycled through free lists.

#include <Rigidsim/Internal/Collide/Tazu/Builder/zvpTazuCompilerPrimitive.h>

/// The assembler's part of every node.
struct zvpTazuAssemblerData
{
    bool m_emitted;
    /// On the path from a written node to the root: decisions are frozen.
    bool m_locked;
    bool m_rescale;
    /// Per axis: 0 none, 1 8-bit bounds, 2 24-bit bounds.
    zvUint8 m_boundKind[3];
    /// Set while a depth-step loop runs at this node.
    bool m_inLoop;
    /// m_unitExtents and m_unitBitsNeeded are filled: the assembler derives
    /// a node's info several times per pass, and this part needs only the node.
    mutable bool m_hasUnits;
    /// -1, or the index of the chunk this node starts.
    zvInt32 m_chunkId;
    /// Integer units.
    zvInt32 m_allowedLow[3];
    zvInt32 m_allowedHigh[3];
    /// Generator size just after the node's code was written, -1 before.
    zvInt32 m_codePosition;
    /// The node's bounds in integer units, low and high + 1 per axis, and the bits they need.
    mutable zvInt32 m_unitExtents[3][2];
    mutable zvInt32 m_unitBitsNeeded;

    void reset()
    {
        m_emitted = m_locked = m_rescale = m_inLoop = m_hasUnits = false;
        m_boundKind[0] = m_boundKind[1] = m_boundKind[2] = 0;
        m_chunkId = -1;
        for (int i = 0; i < 3; ++i)
        {
            m_allowedLow[i] = 0;
            m_allowedHigh[i] = 0;
        }
        m_codePosition = -1;
    }
};

struct zvpTazuTreeInternalNode;

struct zvpTazuTreeNode
{
    zvpTazuTreeInternalNode* m_parent;
    bool m_isTerminal;
    zvInt32 m_numPrimitives;
    /// Minimum and maximum along x, y, z.
    zvReal m_extents[3][2];
    zvUint32 m_minPrimitiveId;
    zvUint32 m_maxPrimitiveId;
    zvInt32 m_numProperties;
    zvUint32 m_minPropertyValue;
    zvUint32 m_maxPropertyValue;
    zvpTazuAssemblerData m_assemblerData;
};

struct zvpTazuTreeTerminal : public zvpTazuTreeNode
{
    zvpTazuCompilerPrimitive* m_primitive;
};

struct zvpTazuBasicNode : public zvpTazuTreeNode
{
    const zvpTazuSplittingPlaneDirection* m_plane;
    /// Lower bound of the right child on m_plane.
    zvReal m_planeRightPosition;
    /// Upper bound of the left child on m_plane.
    zvReal m_planeLeftPosition;
    zvReal m_bestCost;
};

struct zvpTazuTreeInternalNode : public zvpTazuBasicNode
{
    zvpTazuTreeNode* m_leftBranch;
    zvpTazuTreeNode* m_rightBranch;
    zvInt32 m_numPrimitivesAtCreation;
};

static_assert(sizeof(zvpTazuTreeTerminal) == 136 && sizeof(zvpTazuTreeInternalNode) == 176,
              "64-bit node records; the scratch size is computed with sizeof");
