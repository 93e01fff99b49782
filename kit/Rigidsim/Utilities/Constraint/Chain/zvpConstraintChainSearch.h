#pragma once

// The shortest path of constraints between two bodies, grown from both ends
// in turn, over one list of constraints numbered once: every search over the
// same list (one per body pair of a mapper) reuses the numbering, each body's
// links and the scratch records.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>

class zvpConstraintInstance;
class zvpEntity;

class zvpConstraintChainSearch
{
public:
    /// Numbers the entities in the order the constraints name them. The list must outlive the search and
    /// stay as it is.
    explicit zvpConstraintChainSearch(const zvArray<zvpConstraintInstance*>& constraints);

    /// entitiesOut runs from first to second end and constraintsOut[i] links entitiesOut[i] and [i + 1]; both
    /// arrays are replaced. ZV_FAILURE, arrays untouched, for equal ends (reported), an end no constraint
    /// touches, and ends the constraints do not connect.
    zvResult find(zvpEntity* firstEnd, zvpEntity* secondEnd, zvArray<zvpEntity*>& entitiesOut,
                  zvArray<zvpConstraintInstance*>& constraintsOut);

private:
    /// One entity of a search: which end's search reached it (-1: none), from where and how deep.
    struct Node
    {
        int m_side;
        int m_parent;
        zvpConstraintInstance* m_constraint;
        int m_depth;
    };

    /// The map hashes the low address bits, which bodies of one size allocated in a row share; a reversible
    /// mix spreads them so that large lists do not probe in long runs.
    static zvUint64 keyOf(const zvpEntity* entity);
    /// The entity's number, the next one when it is new.
    int number(zvpEntity* entity);
    /// (entity, constraint) for each distinct non-null end of each constraint, in list order.
    template <class FUNC> void forEachEnd(const FUNC& func) const;
    /// The number at the far end of the constraint (-1 for a null end).
    int otherEnd(int link, int entity) const;
    /// Grows both sides until they meet; false when one side runs out first.
    bool meet(int firstEnd, int secondEnd, int (&meetingOut)[2], zvpConstraintInstance*& bridgeOut);

    const zvArray<zvpConstraintInstance*>& m_constraints;
    zvPointerMap<zvUint64, int> m_index;
    zvArray<zvpEntity*> m_entities;
    /// Each constraint's two end numbers (-1 for a null end).
    zvArray<int> m_ends;
    /// Each entity's constraints in list order, one run per entity starting at m_firstLink[entity].
    zvArray<int> m_firstLink;
    zvArray<int> m_links;
    /// All unvisited between searches; each search resets the nodes it queued.
    zvArray<Node> m_nodes;
    zvArray<int> m_queues[2];
};
