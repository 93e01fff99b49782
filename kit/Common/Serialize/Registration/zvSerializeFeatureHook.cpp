/*
 * Defines an empty function; referring to it links the library in.
 */
#include <Common/Serialize/Registration/zvSerializeFeatureHook.h>

void zvSerializeFeatureHook() {}
