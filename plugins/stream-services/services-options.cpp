// The plug-in's settings: outside hosts, waits and clocks, with their defaults.
#include "services-options.h"

#include "util/platform.h"

#include <ctime>
#include <string>

namespace
{

// Keeps the one set of options in force. The host texts live in two strings and the struct only
// points into them; a reset writes every default, and setting options starts from a reset and then
// lays the given members over it. Both finish by pointing the struct at the strings again. The
// plug-in's own code reads through services_options, which loads the defaults if nothing has done
// so yet.
const char *const default_twitch_host = "https://ingest.twitch.tv";
const char *const default_nimotv_host = "https://globalapi.nimo.tv";

int64_t wall_clock_seconds(void)
{
	return (int64_t)time(nullptr);
}

bool no_video_format(struct services_video_format *)
{
	/* The core reports no running video format to plug-ins yet, so no matrix entry
	 * applies and the plain "max video bitrate" cap is used. */
	return false;
}

std::string twitch_host;
std::string nimotv_host;
struct stream_services_options current;

void bind_texts()
{
	// Assigning to a string may move its buffer, so this must run after every change to either
	// host.
	current.twitch_ingest_host = twitch_host.c_str();
	current.nimotv_ingest_host = nimotv_host.c_str();
}

} // namespace

void services_options_reset(void)
{
	twitch_host = default_twitch_host;
	nimotv_host = default_nimotv_host;
	current.quick_timeout_s = 3;
	current.showroom_timeout_s = 30;
	current.sleep_ms = os_sleep_ms;
	current.monotonic_ns = os_gettime_ns;
	current.wall_seconds = wall_clock_seconds;
	current.video_format = no_video_format;
	bind_texts();
}

const struct stream_services_options *services_options(void)
{
	// Static storage starts zeroed and neither function below stores a null here, so a null
	// sleep_ms means that the defaults were never loaded.
	if (!current.sleep_ms)
		services_options_reset();
	return &current;
}

void stream_services_get_options(struct stream_services_options *options)
{
	if (options)
		*options = *services_options();
}

void stream_services_set_options(const struct stream_services_options *options)
{
	if (!options)
		return;
	services_options_reset();
	if (options->twitch_ingest_host)
		twitch_host = options->twitch_ingest_host;
	if (options->nimotv_ingest_host)
		nimotv_host = options->nimotv_ingest_host;
	// Zero and negative time-outs count as not given: 0 leaves the default of 3 s.
	if (options->quick_timeout_s > 0)
		current.quick_timeout_s = options->quick_timeout_s;
	if (options->showroom_timeout_s > 0)
		current.showroom_timeout_s = options->showroom_timeout_s;
	if (options->sleep_ms)
		current.sleep_ms = options->sleep_ms;
	if (options->monotonic_ns)
		current.monotonic_ns = options->monotonic_ns;
	if (options->wall_seconds)
		current.wall_seconds = options->wall_seconds;
	if (options->video_format)
		current.video_format = options->video_format;
	bind_texts();
}
