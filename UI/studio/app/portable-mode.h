/* Whether the program runs in portable mode.  Written once by the entry from the start-up
 * options before anything reads it; read by the single-instance name and the per-user
 * configuration path. */
#pragma once

void SetPortableMode(bool portable);
bool IsPortableMode();
