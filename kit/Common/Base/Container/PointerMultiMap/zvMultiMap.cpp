/*
 * Emits the compiled code of the three map instances that the header declares extern.
 */
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>

template class zvMultiMap<zvUint32, zvUint32, zvMultiMapOperations<zvUint32>>;
template class zvMultiMap<zvUint32, zvUint32, zvMultiMapIntegralOperations>;
template class zvMultiMap<zvUint64, zvUint64, zvMultiMapOperations<zvUint64>>;
