// The common service "rtmp_common": a catalogue service, its recommendations pushed into
// the encoder settings, and its URL, key and credentials (looked up for a few services).
#include "services-records.h"
#include "rtmp-common-form.h"
#include "catalogue.h"
#include "catalogue-file.h"
#include "lookups.h"
#include "services-options.h"

#include "zub-module.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Holds one configured service and answers for it. rtmp_common_update copies the settings and the
// catalogue's recommendations into the instance, from which the output type, resolutions and frame
// rate are answered. The bitrate functions open the catalogue afresh on each call instead. The URL
// and key getters return the saved values or, for a few services, ask the lookups. For Dacast the
// URL getter does the loading, so it has to run before the key, user name and password are asked
// for.
struct rtmp_common {
	char *service;
	char *server;
	char *key;
	char *output;
	struct zub_service_resolution *supported_resolutions;
	size_t supported_resolutions_count;
	int max_fps;
};

// Holds the catalogue for one scope. Entries and strings found through it are borrowed and end
// with it, so whatever must last longer has to be copied first. A null catalogue is fine, as
// json_decref ignores null.
struct catalogue_ref {
	json_t *services = catalogue_open();
	~catalogue_ref() { json_decref(services); }
};

// The old text is freed before the new one is copied, so value must not point into *field.
void replace(char **field, const char *value)
{
	bfree(*field);
	*field = bstrdup(value);
}

bool is(const char *service, const char *name)
{
	return service && strcmp(service, name) == 0;
}

// An empty text counts as present; a null field is what fails.
bool present(const char *text)
{
	return text != nullptr;
}

/* A Facebook service whose saved server left its list moves to the first listed one. */
void fix_facebook_server(struct rtmp_common *self, json_t *entry, zub_data_t *settings)
{
	json_t *servers = json_object_get(entry, "servers");
	// Nothing to do without a saved server or a server list. The name needs to contain "Facebook",
	// not equal it, so variants of the service are covered.
	if (!self->server || !json_array_size(servers) || !astrstri(self->service, "Facebook"))
		return;

	const char *first = nullptr;
	size_t i;
	json_t *server;
	json_array_foreach(servers, i, server)
	{
		const char *url = catalogue_string(server, "url");
		if (!url)
			continue;
		if (!first)
			first = url;
		// A match, compared without case, ends the whole function and keeps the saved server. With
		// A and B listed, a saved "b" stays, while a saved "C" becomes A.
		if (astrcmpi(url, self->server) == 0)
			return;
	}
	if (first) {
		replace(&self->server, first);
		// Written to the settings too, so they agree with what the instance uses.
		zub_data_set_string(settings, "server", first);
	}
}

void apply_recommended(struct rtmp_common *self, json_t *recommended)
{
	const char *output = catalogue_string(recommended, "output");
	if (output)
		replace(&self->output, output);

	std::vector<zub_service_resolution> list = catalogue_resolutions(recommended);
	if (!list.empty()) {
		// The vector ends with this function, so its elements are copied into memory that update
		// and destroy release with bfree. The field must be null on entry, as rtmp_common_update
		// ensures, or the former array would leak.
		self->supported_resolutions = static_cast<zub_service_resolution *>(
		    bmemdup(list.data(), list.size() * sizeof(list[0])));
		self->supported_resolutions_count = list.size();
	}
	self->max_fps = (int)catalogue_int(recommended, "max fps", 0);
}

void rtmp_common_update(void *data, zub_data_t *settings)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);

	replace(&self->service, zub_data_get_string(settings, "service"));
	replace(&self->server, zub_data_get_string(settings, "server"));
	replace(&self->key, zub_data_get_string(settings, "key"));
	// Everything taken from recommendations is reset before the lookup. The new service may be
	// unknown or recommend nothing, and would otherwise keep the limits of the previous one.
	replace(&self->output, nullptr);
	bfree(self->supported_resolutions);
	self->supported_resolutions = nullptr;
	self->supported_resolutions_count = 0;
	self->max_fps = 0;

	catalogue_ref catalogue;
	if (catalogue.services) {
		const char *new_name = nullptr;
		json_t *entry =
		    catalogue_find_service(catalogue.services, self->service, &new_name);
		// Done while the catalogue is still open, because new_name is borrowed from it. The later
		// steps depend on it: the Facebook check and the getters compare self->service with
		// present names.
		if (new_name)
			replace(&self->service, new_name);

		json_t *recommended = json_object_get(entry, "recommended");
		if (entry && json_is_object(recommended))
			apply_recommended(self, recommended);
		// Independent of the recommendations: a service without any still gets its server checked.
		if (entry)
			fix_facebook_server(self, entry, settings);
	}

	// Placed after the catalogue block so that it covers a missing catalogue, an unknown service
	// and a recommendation without "output" alike.
	if (!self->output)
		self->output = bstrdup("rtmp_output");
}

const char *rtmp_common_get_name(void *)
{
	return module_text("StreamingServices");
}

void *rtmp_common_create(zub_data_t *settings, zub_service_t *)
{
	// The zeroed memory matters: rtmp_common_update frees the old fields before setting them, so
	// they must start as null.
	struct rtmp_common *self = static_cast<struct rtmp_common *>(bzalloc(sizeof(*self)));
	rtmp_common_update(self, settings);
	return self;
}

void rtmp_common_destroy(void *data)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	bfree(self->service);
	bfree(self->server);
	bfree(self->key);
	bfree(self->output);
	bfree(self->supported_resolutions);
	bfree(self);
}

/* The recommended object of the instance's service, with the catalogue it lives in. */
json_t *find_recommended(const struct rtmp_common *self, json_t *services, bool log_missing)
{
	// The result is borrowed from services and may be null even for a known service, so callers
	// have to test it and keep the catalogue open while they use it. An empty service name is not
	// reported, as it just means that none was chosen.
	json_t *entry = catalogue_find_service(services, self->service, nullptr);
	if (!entry) {
		if (log_missing && self->service && *self->service)
			blog(LOG_WARNING,
			     "rtmp-common: [initialize_output] Could not find service '%s'",
			     self->service);
		return nullptr;
	}
	return json_object_get(entry, "recommended");
}

bool video_format(struct services_video_format *format)
{
	return services_options()->video_format(format);
}

void apply_video(json_t *recommended, zub_data_t *video)
{
	json_t *keyint = json_object_get(recommended, "keyint");
	if (json_is_integer(keyint))
		zub_data_set_int(video, "keyint_sec", json_integer_value(keyint));

	// Set for any service that has a recommended member, whatever that member contains.
	zub_data_set_string(video, "rate_control", "CBR");

	const char *profile = catalogue_string(recommended, "profile");
	zub_data_item_t *item = zub_data_item_byname(video, "profile");
	// The profile is replaced only where the encoder settings already hold one as a string;
	// encoders without a profile, or with one of another type, are left alone.
	if (profile && item && zub_data_item_gettype(item) == ZUB_DATA_VALUE_STRING)
		zub_data_set_string(video, "profile", profile);
	zub_data_item_release(&item);

	struct services_video_format format;
	const bool have_format = video_format(&format);
	const int cap = catalogue_video_cap(recommended, have_format ? &format : nullptr);
	// Lowers, but does not raise: with a cap of 6000 a bitrate of 8000 becomes 6000, and the
	// buffer size with it, while 4000 leaves both unchanged. A cap of 0 means that there is no
	// limit. Without a known video format the matrix is passed over and the plain maximum applies.
	if (cap && cap < zub_data_get_int(video, "bitrate")) {
		zub_data_set_int(video, "bitrate", cap);
		zub_data_set_int(video, "buffer_size", cap);
	}

	json_t *bframes = json_object_get(recommended, "bframes");
	if (json_is_integer(bframes))
		zub_data_set_int(video, "bf", json_integer_value(bframes));

	const char *x264opts = catalogue_string(recommended, "x264opts");
	if (x264opts) {
		// The recommended options go after the user's own, separated by a space: "a=1" and "b=2"
		// give "a=1 b=2". The text is built in a string of its own before the setting is
		// overwritten.
		std::string opts = zub_data_get_string(video, "x264opts");
		if (!opts.empty())
			opts += " ";
		opts += x264opts;
		zub_data_set_string(video, "x264opts", opts.c_str());
	}
}

void rtmp_common_apply_settings(void *data, zub_data_t *video, zub_data_t *audio)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	catalogue_ref catalogue;
	if (!catalogue.services)
		return;

	json_t *recommended = find_recommended(self, catalogue.services, true);
	if (!recommended)
		return;

	if (video)
		apply_video(recommended, video);

	json_t *max_audio = json_object_get(recommended, "max audio bitrate");
	// Lowers only, as for video: a limit of 160 turns 192 into 160 and leaves 128 as it is.
	if (audio && json_is_integer(max_audio) &&
	    json_integer_value(max_audio) < zub_data_get_int(audio, "bitrate"))
		zub_data_set_int(audio, "bitrate", json_integer_value(max_audio));
}

void rtmp_common_get_max_bitrate(void *data, int *video, int *audio)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	catalogue_ref catalogue;
	json_t *recommended =
	    catalogue.services ? find_recommended(self, catalogue.services, false) : nullptr;
	// Without recommendations both outputs keep the values the caller put there.
	if (!recommended)
		return;

	json_t *max_audio = json_object_get(recommended, "max audio bitrate");
	// Audio is written only when a limit exists, whereas video below is written in any case, with
	// 0 for no cap.
	if (audio && json_is_integer(max_audio))
		*audio = (int)json_integer_value(max_audio);
	if (video) {
		struct services_video_format format;
		const bool have_format = video_format(&format);
		*video = catalogue_video_cap(recommended, have_format ? &format : nullptr);
	}
}

const char *rtmp_common_get_output_type(void *data)
{
	return static_cast<struct rtmp_common *>(data)->output;
}

void rtmp_common_get_supported_resolutions(void *data, struct zub_service_resolution **resolutions,
					   size_t *count)
{
	// The caller gets an array of its own, so a later update can free the instance's array without
	// affecting it. With no resolutions the result is null and a count of 0.
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	*count = self->supported_resolutions_count;
	*resolutions = *count ? static_cast<zub_service_resolution *>(bmemdup(
				    self->supported_resolutions, *count * sizeof(**resolutions)))
			      : nullptr;
}

void rtmp_common_get_max_fps(void *data, int *fps)
{
	*fps = static_cast<struct rtmp_common *>(data)->max_fps;
}

// The services are told apart by exact name, which is why update replaces alternative names. A
// looked-up URL belongs to its lookup and not to the instance, and a lookup can block the caller
// for some seconds. A service that matches no case, or lacks the fields its lookup needs, gets the
// saved server.
const char *rtmp_common_url(void *data)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	const char *service = self->service;

	if (is(service, "Twitch") && is(self->server, "auto")) {
		// Waits up to 3 s for a list. If there is still none, element 0 is past the end and the
		// URL is null.
		twitch_ingests_refresh(3);
		twitch_ingests_lock();
		const char *url = twitch_ingest(0).url;
		twitch_ingests_unlock();
		return url;
	}
	if (is(service, "YouNow") && present(self->server) && present(self->key))
		return younow_get_ingest(self->server, self->key);
	if (is(service, "Nimo TV") && is(self->server, "auto"))
		return nimotv_get_ingest(self->key);
	if (is(service, "SHOWROOM") && present(self->server) && present(self->key))
		return showroom_get_ingest(self->server, self->key).url;
	if (is(service, "Dacast") && present(self->server) && present(self->key)) {
		// The load has to come first: it stores the entry that the get reads here and that the
		// key, user name and password getters read later. If the wait runs out, the get answers
		// with whatever is stored for the key by then.
		dacast_ingest_load(self->server, self->key);
		return dacast_ingest_get(self->key).url;
	}
	return self->server;
}

const char *rtmp_common_key(void *data)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	// The same lookup as in rtmp_common_url. Its cache per key lets the URL and the key come from
	// one reply when both are asked for within 10 s.
	if (is(self->service, "SHOWROOM") && present(self->server) && present(self->key))
		return showroom_get_ingest(self->server, self->key).key;
	// Reads without loading, so it relies on an earlier rtmp_common_url call. If nothing was
	// loaded for this key, the placeholder key comes back instead of the user's own.
	if (is(self->service, "Dacast") && present(self->key))
		return dacast_ingest_get(self->key).streamkey;
	return self->key;
}

const char *rtmp_common_username(void *data)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	// Taken from the entry that rtmp_common_url loaded, like the key; services other than Dacast
	// get null.
	if (is(self->service, "Dacast") && present(self->key))
		return dacast_ingest_get(self->key).username;
	return nullptr;
}

const char *rtmp_common_password(void *data)
{
	struct rtmp_common *self = static_cast<struct rtmp_common *>(data);
	// Read from the same entry as the user name, so the two belong together as long as no load for
	// this key runs in between.
	if (is(self->service, "Dacast") && present(self->key))
		return dacast_ingest_get(self->key).password;
	return nullptr;
}

} // namespace

// Binds the functions above to the service id. C++ requires designated initializers to follow the
// order in which the members are declared, so a new slot has to go in at its declared place.
struct zub_service_info rtmp_common_service = {
    .id = "rtmp_common",
    .get_name = rtmp_common_get_name,
    .create = rtmp_common_create,
    .destroy = rtmp_common_destroy,
    .update = rtmp_common_update,
    .get_properties = rtmp_common_properties,
    .get_url = rtmp_common_url,
    .get_key = rtmp_common_key,
    .get_username = rtmp_common_username,
    .get_password = rtmp_common_password,
    .apply_encoder_settings = rtmp_common_apply_settings,
    .get_output_type = rtmp_common_get_output_type,
    .get_supported_resolutions = rtmp_common_get_supported_resolutions,
    .get_max_fps = rtmp_common_get_max_fps,
    .get_max_bitrate = rtmp_common_get_max_bitrate,
};
