/* The left tool bar's and private-message windows' pictures. */
#include "room-messages-resources.h"

#include <QtGlobal>

/* Q_INIT_RESOURCE must be used outside any namespace. */
static void InitResource()
{
	Q_INIT_RESOURCE(room_messages);
}

void InitRoomMessagesResources()
{
	static const bool done = (InitResource(), true);
	(void)done;
}
