// Registration of source, output, encoder and service types: the checks a record must
// pass, the copy the core keeps, and the enumerations of registered types.
#include "zub-internal.h"
#include "util/base.h"

#include <string.h>

/* Every check reads a zeroed copy of the caller's record cut at the size it passed, so a
 * slot beyond that size reads as absent and nothing past it is touched. */
template <typename T> static T copy_record(const T *info, size_t size)
{
	// A caller with a smaller, older record gets its missing slots as null. A null info or a size
	// of 0 gives a record of zeros, which the required-slot checks then refuse.
	T copy = {};
	if (info && size)
		memcpy(&copy, info, size < sizeof(T) ? size : sizeof(T));
	return copy;
}

/* A refused record leaves nothing registered; its type data is handed back to free. */
template <typename T> static void free_refused(const T &copy)
{
	// Both fields are needed: data without a free function stays with the caller.
	if (copy.type_data && copy.free_type_data)
		copy.free_type_data(copy.type_data);
}

static const char *id_text(const char *id)
{
	return id ? id : "(null)";
}

/* A type without an id could never be created or found. */
static bool id_present(const char *id, const char *func)
{
	if (id)
		return true;
	blog(LOG_ERROR, "%s: a type needs an id", func);
	return false;
}

// Jumps to the fail label of the function using it, so that function must have one, and no
// initialised local may stand between a use and the label in the same scope, as C++ forbids
// jumping over it. func has to be a string literal because it is joined into the message. The id
// goes through id_text because it may still be null at this point.
#define CHECK_REQUIRED(data, slot, func)                                                           \
	do {                                                                                       \
		if (!(data).slot) {                                                                \
			blog(LOG_ERROR,                                                            \
			     "Required value '" #slot "' for '%s' not found.  " func " failed.",   \
			     id_text((data).id));                                                  \
			goto fail;                                                                 \
		}                                                                                  \
	} while (false)

/* ---------------------------------------------------------------------------------------
 * Sources */

const struct zub_source_info *get_source_info(const char *id)
{
	if (!zub || !id)
		return nullptr;
	for (size_t i = 0; i < zub->source_types.num; i++) {
		const struct zub_source_info &info = zub->source_types.array[i];
		// Matches the full id, including any version suffix: a type registered as "cam" with
		// version 2 is found as "cam_v2", not as "cam".
		if (strcmp(info.id, id) == 0)
			return &info;
	}
	return nullptr;
}

// Compares the plain id together with the version, so several versions of one source can be
// registered side by side. The caller must have checked that zub is set.
static bool source_version_exists(const char *id, uint32_t version)
{
	for (size_t i = 0; i < zub->source_types.num; i++) {
		const struct zub_source_info &info = zub->source_types.array[i];
		if (strcmp(info.unversioned_id, id) == 0 && info.version == version)
			return true;
	}
	return false;
}

/* A C plug-in may pass any number as the kind, which a C++ enum cannot hold; read the
 * field's bits instead. */
static uint32_t raw_kind(const struct zub_source_info &info)
{
	static_assert(sizeof(info.type) == sizeof(uint32_t), "the kind is a 32-bit field");
	uint32_t kind;
	memcpy(&kind, &info.type, sizeof(kind));
	return kind;
}

// Registers a source type in four stages: refuse bad or duplicate records, add the flags its kind
// implies, check the slots those flags require, then build the final id and store the record.
// Every refusal goes through the fail label, which hands the type data back. The flags must be
// completed before the slot checks, since those depend on them.
void zub_register_source_s(const struct zub_source_info *info, size_t size)
{
	struct zub_source_info data = copy_record(info, size);
	// Keeps the flags as passed, before the additions for filters and transitions. It is declared
	// ahead of the first goto because C++ does not allow jumping over its initialisation.
	const uint32_t passed_flags = data.output_flags;

	if (!zub)
		goto fail;

	// The comparison is unsigned, so a kind of -1 reads as 4294967295 and is refused as well.
	if (raw_kind(data) > ZUB_SOURCE_TYPE_SCENE) {
		blog(LOG_WARNING, "zub_register_source: Tried to register unknown source type: %u",
		     raw_kind(data));
		goto fail;
	}

	if (data.id && source_version_exists(data.id, data.version)) {
		blog(LOG_WARNING,
		     "zub_register_source: Source '%s' already exists!  Duplicate library?",
		     data.id);
		goto fail;
	}

	// copy_record has already cut the record to the known size; a larger one is refused because it
	// may carry slots the core would silently ignore.
	if (size > sizeof(data)) {
		blog(LOG_WARNING,
		     "zub_register_source: Tried to register zub_source_info with size %llu which "
		     "is more than libzub currently supports (%llu)",
		     (unsigned long long)size, (unsigned long long)sizeof(data));
		goto fail;
	}

	// A filter that does not claim video counts as async. One that passes COMPOSITE without VIDEO
	// therefore gains ASYNC here and is refused by the composite check below.
	if (data.type == ZUB_SOURCE_TYPE_FILTER && !(data.output_flags & ZUB_SOURCE_VIDEO))
		data.output_flags |= ZUB_SOURCE_ASYNC;

	// Transitions get their drawing flags whether or not the caller passed them, which also makes
	// them subject to the composite rules below. Size callbacks only cause a warning; registration
	// goes on.
	if (data.type == ZUB_SOURCE_TYPE_TRANSITION) {
		if (data.get_width)
			blog(LOG_WARNING,
			     "zub_register_source: get_width ignored registering transition '%s'",
			     id_text(data.id));
		if (data.get_height)
			blog(LOG_WARNING,
			     "zub_register_source: get_height ignored registering transition '%s'",
			     id_text(data.id));
		data.output_flags |=
		    ZUB_SOURCE_COMPOSITE | ZUB_SOURCE_VIDEO | ZUB_SOURCE_CUSTOM_DRAW;
	}

	// This has to come after the flags are completed: a transition that passes AUDIO is refused
	// here even if it never set COMPOSITE itself.
	if (data.output_flags & ZUB_SOURCE_COMPOSITE) {
		if (data.output_flags & ZUB_SOURCE_AUDIO) {
			blog(LOG_WARNING,
			     "zub_register_source: Source '%s': Composite sources cannot be audio "
			     "sources",
			     id_text(data.id));
			goto fail;
		}
		if (data.output_flags & ZUB_SOURCE_ASYNC) {
			blog(LOG_WARNING,
			     "zub_register_source: Source '%s': Composite sources cannot be async "
			     "sources",
			     id_text(data.id));
			goto fail;
		}
	}

	CHECK_REQUIRED(data, get_name, "zub_register_source");

	// Size callbacks are demanded only from inputs and scenes with synchronous video. An
	// audio-only or async input may leave them out, and so may filters and transitions.
	if ((data.type == ZUB_SOURCE_TYPE_INPUT || data.type == ZUB_SOURCE_TYPE_SCENE) &&
	    (passed_flags & ZUB_SOURCE_VIDEO) && !(passed_flags & ZUB_SOURCE_ASYNC)) {
		CHECK_REQUIRED(data, get_width, "zub_register_source");
		CHECK_REQUIRED(data, get_height, "zub_register_source");
	}

	if (data.output_flags & ZUB_SOURCE_COMPOSITE)
		CHECK_REQUIRED(data, audio_render, "zub_register_source");

	if (!id_present(data.id, "zub_register_source"))
		goto fail;

	// From here on nothing can fail, so the id allocated below cannot leak. unversioned_id keeps
	// the caller's pointer uncopied, so that string must live as long as the registration.
	data.unversioned_id = data.id;
	if (data.version) {
		struct dstr versioned = {0};
		// Id "cam" with version 2 becomes "cam_v2", while version 0 keeps "cam". Either way
		// data.id is now an allocated string owned by the registry; the dstr is not freed because
		// its buffer is that string.
		dstr_printf(&versioned, "%s_v%u", data.unversioned_id, (unsigned)data.version);
		data.id = versioned.array;
	} else {
		data.id = bstrdup(data.unversioned_id);
	}

	// The per-kind lists get a shallow copy of the record, with the same id and type data pointers
	// as in source_types. Scenes go into source_types alone.
	if (data.type == ZUB_SOURCE_TYPE_INPUT)
		da_push_back(zub->input_types, &data);
	else if (data.type == ZUB_SOURCE_TYPE_FILTER)
		da_push_back(zub->filter_types, &data);
	else if (data.type == ZUB_SOURCE_TYPE_TRANSITION)
		da_push_back(zub->transition_types, &data);
	da_push_back(zub->source_types, &data);
	return;

fail:
	free_refused(data);
}

/* ---------------------------------------------------------------------------------------
 * Outputs, encoders, services */

template <typename List> static const void *find_by_id(const List &list, const char *id)
{
	// A null id finds nothing, so a record without an id passes the duplicate test and is refused
	// later by id_present.
	if (!zub || !id)
		return nullptr;
	for (size_t i = 0; i < list.num; i++) {
		if (strcmp(list.array[i].id, id) == 0)
			return &list.array[i];
	}
	return nullptr;
}

const struct zub_output_info *find_output(const char *id)
{
	// zub is tested here too, because naming zub->output_types already goes through the pointer
	// before find_by_id can check it.
	return zub ? static_cast<const struct zub_output_info *>(find_by_id(zub->output_types, id))
		   : nullptr;
}

const struct zub_encoder_info *find_encoder(const char *id)
{
	return zub ? static_cast<const struct zub_encoder_info *>(
			 find_by_id(zub->encoder_types, id))
		   : nullptr;
}

const struct zub_service_info *find_service(const char *id)
{
	return zub ? static_cast<const struct zub_service_info *>(
			 find_by_id(zub->service_types, id))
		   : nullptr;
}

/* Refuses a duplicate id. */
template <typename T>
static bool id_unique(const T &data, const void *existing, const char *func, const char *kind)
{
	if (existing) {
		blog(LOG_WARNING, "%s: %s id '%s' already exists!  Duplicate library?", func, kind,
		     data.id);
		return false;
	}
	return true;
}

// Not a guard for the copy, which copy_record has already limited, but a refusal of records with
// more slots than the core knows. Smaller records pass.
template <typename T> static bool size_supported(size_t size, const char *record)
{
	if (size <= sizeof(T))
		return true;
	blog(LOG_ERROR,
	     "Tried to register %s with size %llu which is more than libzub currently supports "
	     "(%llu)",
	     record, (unsigned long long)size, (unsigned long long)sizeof(T));
	return false;
}

// The duplicate test comes first, then the slots, the id and the size. The stored record keeps the
// caller's id pointer, unlike sources, so the id must outlive the registration.
void zub_register_output_s(const struct zub_output_info *info, size_t size)
{
	struct zub_output_info data = copy_record(info, size);

	if (!zub || !id_unique(data, find_output(data.id), "zub_register_output", "Output"))
		goto fail;

	CHECK_REQUIRED(data, get_name, "zub_register_output");
	CHECK_REQUIRED(data, create, "zub_register_output");
	CHECK_REQUIRED(data, destroy, "zub_register_output");
	CHECK_REQUIRED(data, start, "zub_register_output");
	CHECK_REQUIRED(data, stop, "zub_register_output");

	// Encoded outputs need only the packet callback. Raw ones need a callback for each medium they
	// claim: VIDEO, AUDIO and MULTI_TRACK together require raw_video and raw_audio2, but not
	// raw_audio.
	if (data.flags & ZUB_OUTPUT_ENCODED) {
		CHECK_REQUIRED(data, encoded_packet, "zub_register_output");
	} else {
		if (data.flags & ZUB_OUTPUT_VIDEO)
			CHECK_REQUIRED(data, raw_video, "zub_register_output");
		if (data.flags & ZUB_OUTPUT_AUDIO) {
			if (data.flags & ZUB_OUTPUT_MULTI_TRACK)
				CHECK_REQUIRED(data, raw_audio2, "zub_register_output");
			else
				CHECK_REQUIRED(data, raw_audio, "zub_register_output");
		}
	}

	if (!id_present(data.id, "zub_register_output"))
		goto fail;

	if (!size_supported<struct zub_output_info>(size, "zub_output_info"))
		goto fail;

	da_push_back(zub->output_types, &data);
	return;

fail:
	free_refused(data);
}

void zub_register_encoder_s(const struct zub_encoder_info *info, size_t size)
{
	struct zub_encoder_info data = copy_record(info, size);

	if (!zub || !id_unique(data, find_encoder(data.id), "zub_register_encoder", "Encoder"))
		goto fail;

	CHECK_REQUIRED(data, get_name, "zub_register_encoder");
	CHECK_REQUIRED(data, create, "zub_register_encoder");
	CHECK_REQUIRED(data, destroy, "zub_register_encoder");

	// The capability decides which encode callback is compulsory; an encoder that takes textures
	// may leave encode null.
	if (data.caps & ZUB_ENCODER_CAP_PASS_TEXTURE)
		CHECK_REQUIRED(data, encode_texture, "zub_register_encoder");
	else
		CHECK_REQUIRED(data, encode, "zub_register_encoder");

	// Applies on top of the encode check, so an audio encoder needs both callbacks.
	if (data.type == ZUB_ENCODER_AUDIO)
		CHECK_REQUIRED(data, get_frame_size, "zub_register_encoder");

	if (!id_present(data.id, "zub_register_encoder"))
		goto fail;

	if (!size_supported<struct zub_encoder_info>(size, "zub_encoder_info"))
		goto fail;

	da_push_back(zub->encoder_types, &data);
	return;

fail:
	free_refused(data);
}

// Follows the same path as outputs but has no flags to examine, so the slot list is fixed. Here
// too the id pointer is kept, not copied.
void zub_register_service_s(const struct zub_service_info *info, size_t size)
{
	struct zub_service_info data = copy_record(info, size);

	if (!zub || !id_unique(data, find_service(data.id), "zub_register_service", "Service"))
		goto fail;

	CHECK_REQUIRED(data, get_name, "zub_register_service");
	CHECK_REQUIRED(data, create, "zub_register_service");
	CHECK_REQUIRED(data, destroy, "zub_register_service");

	if (!id_present(data.id, "zub_register_service"))
		goto fail;

	if (!size_supported<struct zub_service_info>(size, "zub_service_info"))
		goto fail;

	da_push_back(zub->service_types, &data);
	return;

fail:
	free_refused(data);
}

/* ---------------------------------------------------------------------------------------
 * Registered types */

template <typename List> static bool enum_ids(const List &list, size_t idx, const char **id)
{
	// *id is written only on success. Callers count idx up from 0 until false comes back; the id
	// stays owned by the registry.
	if (!zub || idx >= list.num)
		return false;
	*id = list.array[idx].id;
	return true;
}

bool zub_enum_source_types(size_t idx, const char **id)
{
	// The zub test must come first, since the list argument is reached through zub.
	return zub && enum_ids(zub->source_types, idx, id);
}

bool zub_enum_input_types(size_t idx, const char **id)
{
	return zub && enum_ids(zub->input_types, idx, id);
}

// Either output pointer may be null if the caller wants just the other. For "cam" with version 2,
// id gives "cam_v2" and unversioned_id gives "cam".
bool zub_enum_input_types2(size_t idx, const char **id, const char **unversioned_id)
{
	if (!zub || idx >= zub->input_types.num)
		return false;
	if (id)
		*id = zub->input_types.array[idx].id;
	if (unversioned_id)
		*unversioned_id = zub->input_types.array[idx].unversioned_id;
	return true;
}

bool zub_enum_filter_types(size_t idx, const char **id)
{
	return zub && enum_ids(zub->filter_types, idx, id);
}

bool zub_enum_transition_types(size_t idx, const char **id)
{
	return zub && enum_ids(zub->transition_types, idx, id);
}

bool zub_enum_output_types(size_t idx, const char **id)
{
	return zub && enum_ids(zub->output_types, idx, id);
}

bool zub_enum_encoder_types(size_t idx, const char **id)
{
	return zub && enum_ids(zub->encoder_types, idx, id);
}

bool zub_enum_service_types(size_t idx, const char **id)
{
	return zub && enum_ids(zub->service_types, idx, id);
}

// Looks through source_types, which holds every kind, for the highest version of a plain id. With
// versions 0, 3 and 2 registered it returns the id of version 3; an unknown id gives null.
const char *zub_get_latest_input_type_id(const char *unversioned_id)
{
	if (!zub || !unversioned_id)
		return nullptr;

	const struct zub_source_info *latest = nullptr;
	for (size_t i = 0; i < zub->source_types.num; i++) {
		const struct zub_source_info &info = zub->source_types.array[i];
		if (strcmp(info.unversioned_id, unversioned_id) != 0)
			continue;
		if (!latest || info.version > latest->version)
			latest = &info;
	}
	return latest ? latest->id : nullptr;
}

// Hands back each type's data and drops the array. Ids are not freed, because output, encoder and
// service records hold the caller's pointers.
template <typename List> static void free_type_list(List &list)
{
	for (size_t i = 0; i < list.num; i++) {
		if (list.array[i].type_data && list.array[i].free_type_data)
			list.array[i].free_type_data(list.array[i].type_data);
	}
	da_free(list);
}

// Needs zub to be set, as it is not checked here. Source ids are freed because registration
// allocated them.
void zub_free_types(void)
{
	/* The per-kind source lists share their ids with the list of all source types. */
	for (size_t i = 0; i < zub->source_types.num; i++) {
		struct zub_source_info &info = zub->source_types.array[i];
		if (info.type_data && info.free_type_data)
			info.free_type_data(info.type_data);
		bfree(const_cast<char *>(info.id));
	}
	da_free(zub->source_types);

	free_type_list(zub->output_types);
	free_type_list(zub->encoder_types);
	free_type_list(zub->service_types);

	// These lists hold copies of records already released through source_types, so only the arrays
	// go; running free_type_list on them would release the type data a second time.
	da_free(zub->input_types);
	da_free(zub->filter_types);
	da_free(zub->transition_types);
}

/* ---------------------------------------------------------------------------------------
 * Built-in types */

static const char *audio_line_getname(void *type_data)
{
	UNUSED_PARAMETER(type_data);
	return "Audio line (internal use only)";
}

void zub_register_core_types(void)
{
	// The lambda fills a zeroed record by field name, once, on the first call. The source claims
	// audio but no video, so by the rules of zub_register_source_s it needs a name callback but no
	// size callbacks.
	static const struct zub_source_info audio_line_info = [] {
		struct zub_source_info info = {};
		info.id = "audio_line";
		info.type = ZUB_SOURCE_TYPE_INPUT;
		info.output_flags = ZUB_SOURCE_AUDIO | ZUB_SOURCE_CAP_DISABLED | ZUB_SOURCE_SUBMIX;
		info.get_name = audio_line_getname;
		return info;
	}();
	zub_register_scene_types();
	zub_register_source(&audio_line_info);
}
