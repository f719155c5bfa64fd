// The custom service "rtmp_custom": server, key and optional credentials typed in by the
// user or set by a program.
#include "services-records.h"

#include "zub-module.h"
#include "zub-properties.h"
#include "util/bmem.h"

#include <cstring>

namespace
{

// Holds the server, key and optional login of a target typed in by the user and hands them to the
// core through the callback table at the end. Create allocates one struct and fills it through
// update, each later update replaces all the texts, and destroy frees them together with the
// struct. The getters return the struct's own pointers rather than copies, so the next update or
// destroy ends the life of what they returned.
struct rtmp_custom {
	char *server;
	char *key;
	bool use_auth;
	char *username;
	char *password;
};

const char *rtmp_custom_name(void *)
{
	return module_text("CustomStreamingServer");
}

void rtmp_custom_update(void *data, zub_data_t *settings)
{
	// The old texts are freed before the new copies are taken. On the call from create all four
	// pointers are still null, so no stray address reaches bfree.
	struct rtmp_custom *self = static_cast<struct rtmp_custom *>(data);
	bfree(self->server);
	bfree(self->key);
	bfree(self->username);
	bfree(self->password);
	self->server = bstrdup(zub_data_get_string(settings, "server"));
	self->key = bstrdup(zub_data_get_string(settings, "key"));
	self->use_auth = zub_data_get_bool(settings, "use_auth");
	self->username = bstrdup(zub_data_get_string(settings, "username"));
	self->password = bstrdup(zub_data_get_string(settings, "password"));
}

void *rtmp_custom_create(zub_data_t *settings, zub_service_t *)
{
	// The memory has to be zeroed, because update frees the four texts before it sets them;
	// uninitialised pointers would be freed as garbage.
	struct rtmp_custom *self = static_cast<struct rtmp_custom *>(bzalloc(sizeof(*self)));
	rtmp_custom_update(self, settings);
	return self;
}

void rtmp_custom_destroy(void *data)
{
	struct rtmp_custom *self = static_cast<struct rtmp_custom *>(data);
	bfree(self->server);
	bfree(self->key);
	bfree(self->username);
	bfree(self->password);
	bfree(self);
}

// Hides or shows the two login fields with the box. Hiding does not clear them: update still
// copies both texts, and only the getters hold them back.
bool use_auth_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const bool use_auth = zub_data_get_bool(settings, "use_auth");
	zub_property_set_visible(zub_properties_get(props, "username"), use_auth);
	zub_property_set_visible(zub_properties_get(props, "password"), use_auth);
	return true;
}

zub_properties_t *rtmp_custom_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_text(props, "server", "URL", ZUB_TEXT_DEFAULT);
	zub_properties_add_text(props, "key", module_text("StreamKey"), ZUB_TEXT_PASSWORD);
	zub_property_t *p = zub_properties_add_bool(props, "use_auth", module_text("UseAuth"));
	zub_property_set_modified_callback(p, use_auth_changed);
	// The names of these two fields must match those that use_auth_changed looks up and update
	// reads.
	zub_properties_add_text(props, "username", module_text("Username"), ZUB_TEXT_DEFAULT);
	zub_properties_add_text(props, "password", module_text("Password"), ZUB_TEXT_PASSWORD);
	return props;
}

const char *rtmp_custom_url(void *data)
{
	return static_cast<struct rtmp_custom *>(data)->server;
}

const char *rtmp_custom_key(void *data)
{
	return static_cast<struct rtmp_custom *>(data)->key;
}

const char *rtmp_custom_username(void *data)
{
	// With authentication off the stored name is held back and null is returned, even if a name
	// was typed in earlier.
	struct rtmp_custom *self = static_cast<struct rtmp_custom *>(data);
	return self->use_auth ? self->username : nullptr;
}

const char *rtmp_custom_password(void *data)
{
	struct rtmp_custom *self = static_cast<struct rtmp_custom *>(data);
	return self->use_auth ? self->password : nullptr;
}

/* Servers other than RTMP ones (SRT, RIST...) need the stream headers on every keyframe,
 * since a receiver may join at any point. */
void rtmp_custom_apply_settings(void *data, zub_data_t *video, zub_data_t *audio)
{
	struct rtmp_custom *self = static_cast<struct rtmp_custom *>(data);
	// Without video settings nothing is changed, the audio settings included.
	if (!self->server || !video)
		return;
	if (strncmp(self->server, "rtmp", 4) == 0)
		return;
	zub_data_set_bool(video, "repeat_headers", true);
	zub_data_set_bool(audio, "set_to_ADTS", true);
}

} // namespace

struct zub_service_info rtmp_custom_service = {
    .id = "rtmp_custom",
    .get_name = rtmp_custom_name,
    .create = rtmp_custom_create,
    .destroy = rtmp_custom_destroy,
    .update = rtmp_custom_update,
    .get_properties = rtmp_custom_properties,
    .get_url = rtmp_custom_url,
    .get_key = rtmp_custom_key,
    .get_username = rtmp_custom_username,
    .get_password = rtmp_custom_password,
    .apply_encoder_settings = rtmp_custom_apply_settings,
};
