// Service objects: creation, the type's values and limits, and activation around the
// runs of the output they are bound to.
#include "zub-service-internal.h"
#include "zub-output-internal.h"
#include "zub-properties.h"

// Creates services from registered type info, answers queries about a type or an instance, and
// switches a service on and off around its output's runs. Creation copies the type's info into the
// object, so later calls go through service->info with context.data as the instance. Ending a
// service takes two steps: the control's callback unlinks and marks it, and its memory goes at
// once when it is idle, or in zub_service_deactivate when it is active. Service and output point
// at each other; actually_destroy_service clears the output's pointer and
// service_clear_output_link the service's.
static void service_destroy_or_defer(void *obj);

static zub_service_t *service_create(const char *id, const char *name, zub_data_t *settings,
				     zub_data_t *hotkey_data, bool private_)
{
	if (!zub || !id)
		return nullptr;

	const struct zub_service_info *info = find_service(id);
	if (!info) {
		blog(LOG_ERROR, "Service '%s' not found", id);
		return nullptr;
	}

	// The zeroed allocation matters: active and destroy start false and output starts null, so
	// activation is refused until an output has been assigned.
	zub_service_t *service = static_cast<zub_service_t *>(bzalloc(sizeof(zub_service_t)));
	if (!zub_context_init(&service->context, ZUB_OBJ_TYPE_SERVICE, settings, name, hotkey_data,
			      private_)) {
		bfree(service);
		return nullptr;
	}

	// A struct copy: the service has its own callback pointers, but what they and id point at is
	// still shared with the type, unless owns_info_id is set.
	service->info = *info;
	// A failed create is logged but not fatal. The service is still linked and returned with a
	// null instance, so instance_of, update, activate, deactivate and destruction test
	// context.data before calling the type.
	service->context.data = info->create(service->context.settings, service);
	if (!service->context.data)
		blog(LOG_ERROR, "Failed to create service '%s'!", name);

	// Control comes before the link, so that whoever finds the service in the global list finds it
	// with its destroy callback in place.
	zub_context_init_control(&service->context, service, service_destroy_or_defer);
	zub_context_link(&service->context, &zub->data.services_mutex, &zub->data.first_service);
	blog(LOG_DEBUG, "service '%s' (%s) created", name, id);
	return service;
}

zub_service_t *zub_service_create(const char *id, const char *name, zub_data_t *settings,
				  zub_data_t *hotkey_data)
{
	return service_create(id, name, settings, hotkey_data, false);
}

zub_service_t *zub_service_create_private(const char *id, const char *name, zub_data_t *settings)
{
	return service_create(id, name, settings, nullptr, true);
}

static void actually_destroy_service(zub_service_t *service)
{
	// The type's destroy runs first, while the context with its settings and name still exists. A
	// service whose create failed has no instance to destroy.
	if (service->context.data)
		service->info.destroy(service->context.data);
	// Cleared only if the output still names this service, so an output that has since been given
	// another one keeps it.
	if (service->output && service->output->service == service)
		service->output->service = nullptr;

	blog(LOG_DEBUG, "service '%s' destroyed", service->context.name);
	zub_context_free(&service->context);
	if (service->owns_info_id)
		bfree((void *)service->info.id);
	bfree(service);
}

static void service_destroy_or_defer(void *obj)
{
	zub_service_t *service = static_cast<zub_service_t *>(obj);
	// Unlinked at once, even if destruction has to wait, so the list no longer leads to a service
	// that is on its way out.
	zub_context_unlink(&service->context);
	// While the service is active its output's run still needs the instance, so the flag leaves
	// the destruction to zub_service_deactivate.
	service->destroy = true;
	if (!service->active)
		actually_destroy_service(service);
}

void zub_service_release(zub_service_t *service)
{
	if (!zub) {
		blog(LOG_WARNING, "Tried to release a service when the ZUB core is shut down!");
		return;
	}
	if (service)
		zub_ref_release(&service->context);
}

// Drops the link only if it refers to this output; a service since bound to another output keeps
// that binding.
void service_clear_output_link(zub_service_t *service, zub_output_t *output)
{
	if (service && service->output == output)
		service->output = nullptr;
}

/* ---------------------------------------------------------------------------------------
 * Type queries */

zub_data_t *zub_service_defaults(const char *id)
{
	return zub_type_defaults(find_service(id));
}

zub_properties_t *zub_get_service_properties(const char *id)
{
	return zub_type_properties(find_service(id));
}

const char *zub_service_get_display_name(const char *id)
{
	return zub_type_display_name(find_service(id));
}

/* ---------------------------------------------------------------------------------------
 * Instance fields and values */

/* The instance a callback needs; null (and no call) while the service has none. */
static void *instance_of(const zub_service_t *service, const char *func)
{
	return zub_service_valid(service, func) ? service->context.data : nullptr;
}

const char *zub_service_get_name(const zub_service_t *service)
{
	return zub_service_valid(service, "zub_service_get_name") ? service->context.name : nullptr;
}

zub_data_t *zub_service_get_settings(const zub_service_t *service)
{
	if (!zub_service_valid(service, "zub_service_get_settings"))
		return nullptr;
	// The added reference belongs to the caller, who has to release it.
	zub_data_addref(service->context.settings);
	return service->context.settings;
}

void *zub_service_get_type_data(zub_service_t *service)
{
	return zub_service_valid(service, "zub_service_get_type_data") ? service->info.type_data
								       : nullptr;
}

const char *zub_service_get_id(const zub_service_t *service)
{
	return zub_service_valid(service, "zub_service_get_id") ? service->info.id : nullptr;
}

const char *zub_service_get_type(const zub_service_t *service)
{
	return zub_service_valid(service, "zub_service_get_type") ? service->info.id : nullptr;
}

void zub_service_update(zub_service_t *service, zub_data_t *settings)
{
	if (!zub_service_valid(service, "zub_service_update"))
		return;
	// The values are stored even when the type has no update callback or the service no instance.
	// The callback gets the service's own settings object, not the one passed in.
	zub_data_apply(service->context.settings, settings);
	if (service->info.update && service->context.data)
		service->info.update(service->context.data, service->context.settings);
}

zub_properties_t *zub_service_properties(const zub_service_t *service)
{
	if (!zub_service_valid(service, "zub_service_properties") || !service->info.get_properties)
		return nullptr;
	zub_properties_t *props = service->info.get_properties(service->context.data);
	zub_properties_apply_settings(props, service->context.settings);
	return props;
}

// Each use expands to one getter: url gives zub_service_get_url, which asks info.get_url. The
// type's pointer is passed on uncopied; an invalid service, a missing instance or a missing
// callback gives null.
#define SERVICE_TEXT(field)                                                                        \
	const char *zub_service_get_##field(const zub_service_t *service)                          \
	{                                                                                          \
		void *data = instance_of(service, "zub_service_get_" #field);                      \
		return data && service->info.get_##field ? service->info.get_##field(data)         \
							 : nullptr;                                \
	}

SERVICE_TEXT(url)
SERVICE_TEXT(key)
SERVICE_TEXT(username)
SERVICE_TEXT(password)
SERVICE_TEXT(output_type)

void zub_service_get_max_fps(const zub_service_t *service, int *fps)
{
	if (!zub_ptr_valid(fps, "zub_service_get_max_fps", "fps"))
		return;
	*fps = 0;
	// The result is already 0 here, so a failed check or a missing callback leaves the caller a
	// defined value.
	void *data = instance_of(service, "zub_service_get_max_fps");
	if (data && service->info.get_max_fps)
		service->info.get_max_fps(data, fps);
}

void zub_service_get_max_bitrate(const zub_service_t *service, int *video_bitrate,
				 int *audio_bitrate)
{
	// Either pointer may be null when the caller wants one value only. Both go to the type as they
	// are, so its callback has to accept a null.
	if (video_bitrate)
		*video_bitrate = 0;
	if (audio_bitrate)
		*audio_bitrate = 0;
	void *data = instance_of(service, "zub_service_get_max_bitrate");
	if (data && service->info.get_max_bitrate)
		service->info.get_max_bitrate(data, video_bitrate, audio_bitrate);
}

void zub_service_get_supported_resolutions(const zub_service_t *service,
					   struct zub_service_resolution **resolutions,
					   size_t *count)
{
	if (!zub_ptr_valid(resolutions, "zub_service_get_supported_resolutions", "resolutions") ||
	    !zub_ptr_valid(count, "zub_service_get_supported_resolutions", "count"))
		return;
	*resolutions = nullptr;
	*count = 0;
	void *data = instance_of(service, "zub_service_get_supported_resolutions");
	if (data && service->info.get_supported_resolutions)
		service->info.get_supported_resolutions(data, resolutions, count);
}

void zub_service_apply_encoder_settings(zub_service_t *service, zub_data_t *video_encoder_settings,
					zub_data_t *audio_encoder_settings)
{
	void *data = instance_of(service, "zub_service_apply_encoder_settings");
	if (!data || !service->info.apply_encoder_settings)
		return;
	// One settings object is enough for the call, so the type's callback has to cope with the
	// other being null.
	if (video_encoder_settings || audio_encoder_settings)
		service->info.apply_encoder_settings(data, video_encoder_settings,
						     audio_encoder_settings);
}

/* ---------------------------------------------------------------------------------------
 * Activation */

bool zub_service_initialize(zub_service_t *service, zub_output_t *output)
{
	if (!zub_service_valid(service, "zub_service_initialize") ||
	    !zub_ptr_valid(output, "zub_service_initialize", "output"))
		return false;
	// Tested before the instance: a type without this callback has nothing to check, so the start
	// is allowed even if create failed.
	if (!service->info.initialize)
		return true;
	/* A type that checks its instance before a start has none to check: refuse. */
	if (!service->context.data)
		return false;
	return service->info.initialize(service->context.data, output);
}

void zub_service_activate(zub_service_t *service)
{
	if (!zub_service_valid(service, "zub_service_activate"))
		return;
	if (!service->output) {
		blog(LOG_WARNING, "zub_service_activate: service '%s' is not assigned to an output",
		     service->context.name);
		return;
	}
	// A repeated call does nothing, which keeps the type's activate and deactivate callbacks
	// paired.
	if (service->active)
		return;
	if (service->info.activate && service->context.data)
		service->info.activate(service->context.data, service->context.settings);
	// Set even when no callback ran, because this flag is what makes a release during the run
	// wait.
	service->active = true;
}

void zub_service_deactivate(zub_service_t *service, bool remove)
{
	if (!zub_service_valid(service, "zub_service_deactivate"))
		return;
	if (!service->output) {
		blog(LOG_WARNING,
		     "zub_service_deactivate: service '%s' is not assigned to an output",
		     service->context.name);
		return;
	}
	if (!service->active)
		return;
	if (service->info.deactivate && service->context.data)
		service->info.deactivate(service->context.data);
	service->active = false;

	// Carries out a destruction put off during the run: a release while active sets destroy and
	// frees nothing, then this call clears active and frees the service. Destroy wins over remove,
	// and the service must not be touched afterwards.
	if (service->destroy)
		actually_destroy_service(service);
	else if (remove)
		service->output = nullptr;
}
