#pragma once

// The base of the tagfile writers: one operation that saves a data object,
// and every object it reaches, to a stream. Writers walk only the data world
// contract, so live objects (through the native world) and loaded data save
// alike.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Serialize/Data/zvDataObject.h>

class zvStreamWriter;

class zvTagfileWriter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTagfileWriter)

    struct Options
    {
        Options() : m_writeFloatComments(0), m_writeExactFloats(0), m_unused(0) {}
        /// XML only: with m_writeExactFloats, every real is followed by its decimal text.
        zvUint8 m_writeFloatComments;
        /// XML only: reals as the hexadecimal bits of the 32-bit float.
        zvUint8 m_writeExactFloats;
        zvUint8 m_unused;
        /// Ids of the content predicates that hold for the saved object, in the order given.
        zvArray<zvUint16> m_truePredicates;
    };

    /// Offered every object the writer is about to number; it may substitute another.
    class AddDataObjectListener : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(AddDataObjectListener)

        /// The object to write in place of object (object itself when nothing is replaced).
        virtual zvDataObject addDataObjectCallback(const zvDataObject& object) = 0;
    };

    /// ZV_SUCCESS when everything was written and every consistency check held.
    virtual zvResult save(const zvDataObject& object, zvStreamWriter* stream, AddDataObjectListener* listener,
                          const Options& options) = 0;
};
