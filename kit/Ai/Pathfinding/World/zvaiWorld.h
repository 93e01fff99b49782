#pragma once

// The AI world as far as characters read it so far: the streaming collection
// that holds its loaded sections.

#include <Common/Base/Object/zvReferencedObject.h>

class zvaiStreamingCollection;

class zvaiWorld : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiWorld)

    zvaiWorld() : m_streamingCollection(ZV_NULL) {}

    /// Not owned here.
    zvaiStreamingCollection* m_streamingCollection;
};
