#pragma once

// A locked pool of block collections recycled between CSG steps: their word
// arrays keep their capacity from one operation to the next. A pooled
// collection whose only reference is the pool's is idle; handing it out adds
// the caller's reference, and it is idle again once the caller drops it.

#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollection.h>

#include <Common/Base/System/Platform/zvPlatform.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>

namespace zvcdPlanarGeometryPrimitives
{
    template <typename COLLECTION> class CollectionManager
    {
    public:
        enum
        {
            /// Reported once when the pool is full.
            WARNING_ID_MAX_SIZE = int(0xDE333A1Bu)
        };

        /// The pool grows while it holds no more than maxSize collections.
        explicit CollectionManager(int maxSize) : m_maxSize(maxSize), m_cursor(-1) {}

        ~CollectionManager()
        {
            for (COLLECTION* c : m_collections)
            {
                c->removeReference();
            }
        }

        CollectionManager(const CollectionManager&) = delete;
        CollectionManager& operator=(const CollectionManager&) = delete;

        /// Points collectionInOut (one owned reference, may be null) at an
        /// empty collection: an idle pooled one, a new pooled one, or, once
        /// the pool is over its maximum size, a new one of the caller's alone;
        /// at null when the heap refused a new one.
        void getCollection(COLLECTION*& collectionInOut)
        {
            COLLECTION* c = ZV_NULL;
            {
                zvCriticalSectionLock lock(&m_section);
                const int n = m_collections.getSize();
                if (m_cursor >= 0)
                {
                    for (int i = 0; referenceCount(m_collections[m_cursor]) > 1 && i < n; i++)
                    {
                        m_cursor = m_cursor + 1 < n ? m_cursor + 1 : 0;
                    }
                }
                if (m_cursor >= 0 && referenceCount(m_collections[m_cursor]) <= 1)
                {
                    c = m_collections[m_cursor];
                }
                else if (n > m_maxSize)
                {
                    if (zvError::getInstance().isEnabled(WARNING_ID_MAX_SIZE))
                    {
                        ZV_WARN(WARNING_ID_MAX_SIZE,
                                "Maximum size reached for the collection manager, returning newly allocated "
                                "collection. Consider increasing the max size of the collection manager");
                        zvError::getInstance().setEnabled(WARNING_ID_MAX_SIZE, false);
                    }
                    // The new collection's creation reference is the caller's.
                    assign(collectionInOut, new COLLECTION());
                    return;
                }
                else
                {
                    c = new COLLECTION();
                    if (c)
                    {
                        m_collections.pushBack(c);
                    }
                    if (c == ZV_NULL || m_collections.getSize() == n)
                    {
                        // Refused room: the caller gets none and the pool is as it was.
                        if (c)
                        {
                            c->removeReference();
                        }
                        assign(collectionInOut, ZV_NULL);
                        return;
                    }
                    m_cursor = n;
                }
                c->addReference();
            }
            assign(collectionInOut, c);
            // Outside the lock: the caller's reference keeps the others off it.
            c->clear();
        }

        ZV_FORCE_INLINE int getNumCollections() const { return m_collections.getSize(); }
        ZV_FORCE_INLINE int getCursor() const { return m_cursor; }
        ZV_FORCE_INLINE COLLECTION* getPooledCollection(int i) const { return m_collections[i]; }

    private:
        /// Read atomically: the last user drops its reference on another
        /// thread, and its writes to the collection must be seen before reuse.
        static ZV_FORCE_INLINE int referenceCount(const COLLECTION* c)
        {
            return int(zvPlatform::atomicLoad(&c->m_memSizeAndRefCount) & 0xFFFFu);
        }

        /// Stores c (already holding the reference to keep) in out, dropping out's previous one.
        static void assign(COLLECTION*& out, COLLECTION* c)
        {
            if (out && out != c)
            {
                out->removeReference();
            }
            else if (out == c && c)
            {
                // Already held: the reference added for this hand-out is one too many.
                c->removeReference();
            }
            out = c;
        }

        int m_maxSize;
        int m_cursor;
        zvArray<COLLECTION*> m_collections;
        zvCriticalSection m_section;
    };
} // namespace zvcdPlanarGeometryPrimitives
