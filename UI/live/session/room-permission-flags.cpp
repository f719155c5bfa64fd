/* The process-wide permission record. */
#include "room-permission-flags.h"

RoomPermissionFlags *RoomPermissionFlags::Instance()
{
	/* A function-local static is initialised exactly once even when two threads come
	 * first together; the record is meant to outlive every reader, so it is not freed. */
	static RoomPermissionFlags *flags = new RoomPermissionFlags;
	return flags;
}
