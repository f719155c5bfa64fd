/* Settings of the stream-services plug-in: the outside hosts of the ingest lookups, their
 * waits and the clocks of their caches.
 *
 * The defaults are the services' public endpoints and the real waits and clocks; a host
 * program or a test replaces them through the exported stream_services_set_options
 * (for example to reach a local test server, or to count waits instead of sleeping).
 * Module load restores the defaults. */
#pragma once

#include "util/c99defs.h"

#include "catalogue.h"

ZUB_EXTERN_C_BEGIN

struct stream_services_options {
	/* Base URL of Twitch's ingest service; the lookup appends "/ingests". */
	const char *twitch_ingest_host;
	/* Base URL of Nimo TV's API; the lookup appends "/api/ingests/nimo?id=<key>". */
	const char *nimotv_ingest_host;

	/* Transfer time-outs in seconds: YouNow and Nimo TV, and SHOWROOM. */
	long quick_timeout_s;
	long showroom_timeout_s;

	/* Sleeps between the polls of the Twitch and Dacast waits (called with 10 ms). */
	void (*sleep_ms)(uint32_t ms);
	/* Monotonic nanoseconds: the clock of the SHOWROOM and Dacast entries. */
	uint64_t (*monotonic_ns)(void);
	/* Wall-clock seconds: the clock of the Nimo TV cache. */
	int64_t (*wall_seconds)(void);
	/* The running video format for the bitrate matrix; false without running video. */
	bool (*video_format)(struct services_video_format *format);
};

/* Copies the settings in force into *options (texts stay owned by the plug-in). */
EXPORT void stream_services_get_options(struct stream_services_options *options);

/* Replaces the settings (texts are copied); null members keep their defaults.  Call while
 * no lookup runs. */
EXPORT void stream_services_set_options(const struct stream_services_options *options);

ZUB_EXTERN_C_END

/* The settings in force, for the plug-in's own code. */
const struct stream_services_options *services_options(void);

/* Restores every default (module load). */
void services_options_reset(void);
