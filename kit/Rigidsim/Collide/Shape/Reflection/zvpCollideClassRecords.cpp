#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>

ZVP_DEFINE_CLASS_RECORD_LIST(ZVP_COLLIDE_CLASS_RECORDS, zvpGetCollideClassRecords)
