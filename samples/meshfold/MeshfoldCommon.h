#pragma once

// What Meshfold's classes share: their objects live in the engine's memory
// (also when the engine creates them by class name or drops its last
// reference), and their archive readers check the class read.

#include <Orvex/Gui/VGUI.h>

#include <new>

#define MESHFOLD_ENGINE_ALLOCATED                                                                                      \
public:                                                                                                                \
    static void* operator new(std::size_t size)                                                                        \
    {                                                                                                                  \
        if (void* p = VBaseAlloc(size))                                                                                \
        {                                                                                                              \
            return p;                                                                                                  \
        }                                                                                                              \
        throw std::bad_alloc();                                                                                        \
    }                                                                                                                  \
    static void operator delete(void* p)                                                                               \
    {                                                                                                                  \
        VBaseDealloc(p);                                                                                               \
    }

/// Reads an object reference of T's class; another class is reported and gives null.
template <class T> VArchive& MeshfoldReadObject(VArchive& archive, T*& object)
{
    object = vchecked_cast<T*>(archive.ReadObject(T::GetClassTypeId(), nullptr));
    return archive;
}
