#pragma once

// Objects of a container tree by their handles' names. A container's own
// handles come after its descendants', so of two handles of one name the
// one nearer the root wins.

#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Serialize/ResourceDatabase/zvResourceBase.h>

class zvContainerResourceMap : public zvResourceMap
{
public:
    /// The handles are not referenced: the tree must outlive the map.
    explicit zvContainerResourceMap(const zvResourceContainer* container);

    void* findObjectByName(const char* name, const zvClass** classOut) const override;

    /// Keys are the handles' stored names.
    zvStringMap<zvResourceHandle*> m_resources;
};
