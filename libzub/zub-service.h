/* The service type record: what a plug-in registers for a streaming service (server,
 * key, limits) that outputs use.
 *
 * Every slot is optional unless marked required.  "data" is the instance pointer that
 * create returned.  The core copies the record but keeps the caller's id pointer; the
 * texts and callbacks must stay valid until shutdown. */
#pragma once

#include "util/c99defs.h"
#include "zub-data.h"

ZUB_EXTERN_C_BEGIN

struct zub_service;
typedef struct zub_service zub_service_t;
struct zub_output;
typedef struct zub_output zub_output_t;
struct zub_properties;
typedef struct zub_properties zub_properties_t;

/* One resolution a service supports. */
struct zub_service_resolution {
	int cx;
	int cy;
};

struct zub_service_info {
	/* Type id ("rtmp_common").  Required. */
	const char *id;

	/* Display name.  Required. */
	const char *(*get_name)(void *type_data);
	/* Makes the instance.  Required. */
	void *(*create)(zub_data_t *settings, zub_service_t *service);
	/* Frees the instance.  Required. */
	void (*destroy)(void *data);

	/* The output using the service started / stopped. */
	void (*activate)(void *data, zub_data_t *settings);
	void (*deactivate)(void *data);

	void (*update)(void *data, zub_data_t *settings);
	void (*get_defaults)(zub_data_t *settings);
	zub_properties_t *(*get_properties)(void *data);

	/* Called before the output starts; false aborts the start. */
	bool (*initialize)(void *data, zub_output_t *output);

	const char *(*get_url)(void *data);
	const char *(*get_key)(void *data);
	const char *(*get_username)(void *data);
	const char *(*get_password)(void *data);

	/* Adjusts encoder settings to the service's limits. */
	void (*apply_encoder_settings)(void *data, zub_data_t *video_encoder_settings,
				       zub_data_t *audio_encoder_settings);

	void *type_data;
	void (*free_type_data)(void *type_data);

	/* Id of the output type the service wants. */
	const char *(*get_output_type)(void *data);

	void (*get_supported_resolutions)(void *data, struct zub_service_resolution **resolutions,
					  size_t *count);
	void (*get_max_fps)(void *data, int *fps);
	void (*get_max_bitrate)(void *data, int *video_bitrate, int *audio_bitrate);
};

/* Registers a service type; size is sizeof the record as the caller was built.  Failures
 * are logged and leave nothing registered.  Call on the start-up thread only. */
EXPORT void zub_register_service_s(const struct zub_service_info *info, size_t size);

#define zub_register_service(info) zub_register_service_s(info, sizeof(struct zub_service_info))

/* ---------------------------------------------------------------------------------------
 * Service objects
 *
 * Every operation below logs "%s: Null '%s' parameter" at debug level and gives 0, false
 * or null for a null service.  The type's callbacks that need an instance are never called
 * while the service has none (its create failed); they answer as if absent. */

/* A new service with one reference; null (logged) for an unregistered id.  settings and
 * hotkey_data are referenced. */
EXPORT zub_service_t *zub_service_create(const char *id, const char *name, zub_data_t *settings,
					 zub_data_t *hotkey_data);
/* The same, private: no hotkeys and not found by name. */
EXPORT zub_service_t *zub_service_create_private(const char *id, const char *name,
						 zub_data_t *settings);
EXPORT void zub_service_release(zub_service_t *service);

EXPORT zub_data_t *zub_service_defaults(const char *id);
EXPORT zub_properties_t *zub_get_service_properties(const char *id);
EXPORT const char *zub_service_get_display_name(const char *id);

EXPORT const char *zub_service_get_name(const zub_service_t *service);
/* The settings with one added reference. */
EXPORT zub_data_t *zub_service_get_settings(const zub_service_t *service);
EXPORT void *zub_service_get_type_data(zub_service_t *service);
EXPORT const char *zub_service_get_id(const zub_service_t *service);
EXPORT const char *zub_service_get_type(const zub_service_t *service);
EXPORT void zub_service_update(zub_service_t *service, zub_data_t *settings);
EXPORT zub_properties_t *zub_service_properties(const zub_service_t *service);

/* Texts owned by the type; null when it has no such callback. */
EXPORT const char *zub_service_get_url(const zub_service_t *service);
EXPORT const char *zub_service_get_key(const zub_service_t *service);
EXPORT const char *zub_service_get_username(const zub_service_t *service);
EXPORT const char *zub_service_get_password(const zub_service_t *service);
EXPORT const char *zub_service_get_output_type(const zub_service_t *service);

/* Limits: the outputs are zeroed first, then the type may fill them. */
EXPORT void zub_service_get_max_fps(const zub_service_t *service, int *fps);
EXPORT void zub_service_get_max_bitrate(const zub_service_t *service, int *video_bitrate,
					int *audio_bitrate);
/* The list stays the type's. */
EXPORT void zub_service_get_supported_resolutions(const zub_service_t *service,
						  struct zub_service_resolution **resolutions,
						  size_t *count);
/* The type edits the given encoder settings in place; nothing when both are null. */
EXPORT void zub_service_apply_encoder_settings(zub_service_t *service,
					       zub_data_t *video_encoder_settings,
					       zub_data_t *audio_encoder_settings);

ZUB_EXTERN_C_END
