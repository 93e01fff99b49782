#pragma once

// Compile-time checks of the libraries' tracker member tables.

#include <cstddef>

// A member table read from a declaration is complete when the class ends right after the last member read: no
// member was added behind it.
#define ZV_LAYOUT_ENDS_WITH(CLASS, FIELD)                                                                              \
    static_assert(sizeof(CLASS) == (offsetof(CLASS, FIELD) + sizeof(CLASS::FIELD) + alignof(CLASS) - 1) /              \
                                       alignof(CLASS) * alignof(CLASS),                                                \
                  #CLASS " has members after " #FIELD)
