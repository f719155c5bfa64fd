// Module-wide set-up and tear-down of the ingest lookups.
#include "lookups.h"
#include "lookups-internal.h"

void lookups_init(void)
{
	twitch_ingests_init();
	dacast_init();
}

void lookups_free(void)
{
	twitch_ingests_free();
	younow_free();
	nimotv_free();
	showroom_free();
	dacast_free();
}
