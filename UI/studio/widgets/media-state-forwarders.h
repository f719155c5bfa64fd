/* Forwarders of a media source's play and pause signals: core signal callbacks that ask
 * the interface object given as data to run its slot "SetPlayingState" or
 * "SetPausedState" by name with automatic connection, so the slot runs on the object's
 * thread however the core delivers the signal.  The call data is not read.  Any thread. */
#pragma once

#include <callback/calldata.h>

/* For "media_play", "media_restart" and "media_started". */
void ForwardMediaPlaying(void *data, calldata_t *params);
/* For "media_pause". */
void ForwardMediaPaused(void *data, calldata_t *params);
