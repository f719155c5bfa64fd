/* Set-up and tear-down of each lookup's module-wide state, called by lookups_init and
 * lookups_free. */
#pragma once

void twitch_ingests_init(void);
void twitch_ingests_free(void);
void younow_free(void);
void nimotv_free(void);
void showroom_free(void);
void dacast_init(void);
void dacast_free(void);
