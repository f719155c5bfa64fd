/* Registers the pictures of the battle dialogs' static library. */
#include "pk-dialog-res.h"

#include <QtGlobal>

static void InitResourcesOnce()
{
	Q_INIT_RESOURCE(pk_dialogs);
}

void InitPkDialogResources()
{
	static bool done = false;
	if (!done) {
		done = true;
		InitResourcesOnce();
	}
}
