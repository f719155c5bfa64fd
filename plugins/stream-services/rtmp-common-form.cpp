// The settings form of the common service and its two list-filling callbacks.
#include "rtmp-common-form.h"
#include "catalogue.h"
#include "catalogue-file.h"
#include "lookups.h"

#include "zub-module.h"
#include "util/base.h"

#include <cstring>

namespace
{

// Builds the form with empty lists and fills them when the modified callbacks run. The form owns a
// catalogue reference, which the callbacks fetch through form_catalogue. A change of the show-all
// switch rebuilds the service list, and a change of the service rebuilds the server list and may
// rename the saved service. Saved values that the catalogue does not know are put on top as
// disabled items.
void release_catalogue(void *param)
{
	json_decref(static_cast<json_t *>(param));
}

json_t *form_catalogue(zub_properties_t *props)
{
	return static_cast<json_t *>(zub_properties_get_param(props));
}

/* A name shown but not selectable: the saved value the catalogue no longer knows. */
void insert_disabled(zub_property_t *list, const char *value)
{
	zub_property_list_insert_string(list, 0, value, value);
	// Index 0 again, so this disables the item just inserted.
	zub_property_list_item_disable(list, 0, true);
}

void add_service(zub_property_t *list, json_t *service, bool show_all, const char *current)
{
	if (!json_is_object(service)) {
		blog(LOG_WARNING, "rtmp-common: [add_service] service is not an object");
		return;
	}
	const char *name = catalogue_string(service, "name");
	if (!name) {
		blog(LOG_WARNING, "rtmp-common: [add_service] service has no name");
		return;
	}
	// A service not marked "common" stays listed while it is the saved one; otherwise turning
	// show-all off would drop the current selection from the list.
	if (!show_all && !json_is_true(json_object_get(service, "common")) &&
	    strcmp(current, name) != 0)
		return;
	// Checked after the filter, so a service that is hidden anyway causes no warning about its
	// servers.
	if (!json_is_array(json_object_get(service, "servers"))) {
		blog(LOG_WARNING, "rtmp-common: [add_service] service '%s' has no servers", name);
		return;
	}
	zub_property_list_add_string(list, name, name);
}

bool show_all_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const char *current = zub_data_get_string(settings, "service");
	const bool show_all = zub_data_get_bool(settings, "show_all");
	json_t *services = form_catalogue(props);
	// Without a catalogue the list keeps its present items, since there is nothing to rebuild it
	// from.
	if (!services)
		return false;

	zub_property_t *list = zub_properties_get(props, "service");
	zub_property_list_clear(list);
	if (!json_is_array(services)) {
		blog(LOG_WARNING, "rtmp-common: [add_services] JSON file root is not an array");
		return true;
	}

	size_t i;
	json_t *service;
	json_array_foreach(services, i, service) add_service(list, service, show_all, current);

	// The search also accepts alternative names, so a service saved under an older name gets no
	// disabled item here; service_selected changes it to the present name.
	if (*current && !catalogue_find_service(services, current, nullptr))
		insert_disabled(list, current);
	return true;
}

/* Twitch offers "auto" and, once two or more ingests are known, those instead of the
 * catalogue's servers.  True when the list is complete. */
bool add_twitch_servers(zub_property_t *list)
{
	// The lock spans the count and the reads, so the indexes stay valid for the list that was
	// counted.
	twitch_ingests_lock();
	zub_property_list_add_string(list, module_text("Server.Auto"), "auto");
	const size_t count = twitch_ingest_count();
	if (count >= 2) {
		for (size_t i = 0; i < count; i++) {
			struct twitch_ingest_ref ingest = twitch_ingest(i);
			zub_property_list_add_string(list, ingest.name, ingest.url);
		}
	}
	twitch_ingests_unlock();
	// With fewer than two ingests "auto" is already in the list, and false makes fill_servers
	// append the catalogue's servers after it.
	return count >= 2;
}

void fill_servers(zub_property_t *list, json_t *service, const char *name)
{
	// Cleared before the check, so a service with a bad server list shows none instead of those of
	// the service selected before.
	zub_property_list_clear(list);
	json_t *servers = json_object_get(service, "servers");
	if (!json_is_array(servers)) {
		blog(LOG_WARNING,
		     "rtmp-common: [fill_servers] Servers for service '%s' not a valid object",
		     name);
		return;
	}

	if (strcmp(name, "Twitch") == 0 && add_twitch_servers(list))
		return;
	// "auto" is not an address: rtmp_common_url compares the saved server with it and then looks
	// the ingest up. The catalogue's servers follow it as alternatives.
	if (strcmp(name, "Nimo TV") == 0)
		zub_property_list_add_string(list, module_text("Server.Auto"), "auto");

	size_t i;
	json_t *server;
	json_array_foreach(servers, i, server)
	{
		const char *text = catalogue_string(server, "name");
		const char *url = catalogue_string(server, "url");
		if (text && url)
			zub_property_list_add_string(list, text, url);
	}
}

void copy_link(json_t *service, zub_data_t *settings, const char *key)
{
	const char *link = catalogue_string(service, key);
	if (link)
		zub_data_set_string(settings, key, link);
}

bool service_selected(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const char *name = zub_data_get_string(settings, "service");
	if (!*name)
		return false;

	const char *new_name = nullptr;
	// A form without a catalogue ends in the branch below as well, since the search gives null for
	// anything but an array; the saved service and server then appear as disabled items.
	json_t *service = catalogue_find_service(form_catalogue(props), name, &new_name);
	if (!service) {
		insert_disabled(zub_properties_get(props, "service"), name);
		insert_disabled(zub_properties_get(props, "server"),
				zub_data_get_string(settings, "server"));
		return true;
	}
	// The saved name was an alternative one. It is replaced in the settings and read back, so name
	// no longer refers to the replaced text and fill_servers can compare it with the present
	// service names.
	if (new_name) {
		zub_data_set_string(settings, "service", new_name);
		name = zub_data_get_string(settings, "service");
	}

	fill_servers(zub_properties_get(props, "server"), service, name);
	copy_link(service, settings, "more_info_link");
	copy_link(service, settings, "stream_key_link");
	return true;
}

} // namespace

zub_properties_t *rtmp_common_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	json_t *services = catalogue_open();
	// The form takes over the reference and releases it through release_catalogue. Without a
	// catalogue the form still gets all its fields.
	if (services)
		zub_properties_set_param(props, services, release_catalogue);

	zub_property_t *p = zub_properties_add_list(props, "service", module_text("Service"),
						    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_set_modified_callback(p, service_selected);

	p = zub_properties_add_bool(props, "show_all", module_text("ShowAll"));
	zub_property_set_modified_callback(p, show_all_changed);

	zub_properties_add_list(props, "server", module_text("Server"), ZUB_COMBO_TYPE_LIST,
				ZUB_COMBO_FORMAT_STRING);
	zub_properties_add_text(props, "key", module_text("StreamKey"), ZUB_TEXT_PASSWORD);
	return props;
}
