/* The beauty command object: creation with its default layer, the engine load's reset
 * and the list and payload writers. */
#include "beauty-command.h"

namespace
{

/* The payload object `key` of command, made (empty, as a user value) when missing; one
 * reference for the caller. */
zub_data_t *Payload(zub_data_t *command, const char *key)
{
	// This lookup hands over a reference of its own, and so does the create below, so every caller
	// ends with exactly one release whichever way the object was obtained.
	zub_data_t *object = zub_data_get_obj(command, key);
	if (!object) {
		object = zub_data_create();
		zub_data_set_obj(command, key, object);
	}
	return object;
}

// Makes sure the payload objects exist, then fills only the default layer of their inner keys, so
// a value written later by an edit takes precedence over these. Each block releases the reference
// that Payload gave it; the object lives on inside command.
void DefaultPayloads(zub_data_t *command)
{
	zub_data_t *lut = Payload(command, BEAUTY_ADD_LUT);
	zub_data_set_default_string(lut, "lutFilePath", "");
	zub_data_set_default_double(lut, BEAUTY_INTENSITY, -1.0);
	zub_data_release(lut);

	zub_data_t *sticker = Payload(command, BEAUTY_ADD_STICKER);
	zub_data_set_default_string(sticker, "resoucePath", "");
	zub_data_set_default_string(sticker, "identifier", "");
	zub_data_set_default_string(sticker, "type", "");
	zub_data_set_default_double(sticker, "duration", -1.0);
	zub_data_release(sticker);

	// These two payloads have the same shape, a type and an intensity with -1 for unset, so one
	// loop serves both.
	for (const char *key : {BEAUTY_SET_BEAUTY, BEAUTY_SET_MAKEUP_INTENSITY}) {
		zub_data_t *object = Payload(command, key);
		zub_data_set_default_int(object, "type", -1);
		zub_data_set_default_double(object, BEAUTY_INTENSITY, -1.0);
		zub_data_release(object);
	}
}

void EmptyList(zub_data_t *command, const char *key)
{
	// The local reference is dropped once the list is set; from then on command alone keeps the
	// list alive.
	zub_data_array_t *list = zub_data_array_create();
	zub_data_set_array(command, key, list);
	zub_data_array_release(list);
}

} // namespace

zub_data_t *CreateBeautyCommand()
{
	zub_data_t *command = zub_data_create();
	zub_data_set_default_bool(command, BEAUTY_SET_ENABLE, false);
	zub_data_set_default_bool(command, BEAUTY_ENABLE, true);
	zub_data_set_default_bool(command, BEAUTY_REMOVE_LUT, false);
	zub_data_set_default_double(command, BEAUTY_UPDATE_LUT, -1.0);
	zub_data_set_default_bool(command, BEAUTY_REMOVE_STICKER, false);
	zub_data_set_default_int(command, BEAUTY_REMOVE_MAKEUP_TYPE, -1);
	zub_data_set_default_string(command, BEAUTY_ADD_MAKEUP, "");
	zub_data_set_default_bool(command, BEAUTY_REMOVE_MAKEUP, false);
	DefaultPayloads(command);
	EmptyList(command, BEAUTY_BEAUTY_LIST);
	EmptyList(command, BEAUTY_MAKEUP_LIST);
	return command;
}

// Works on the user layer because values left by earlier edits would hide anything written as a
// default. RunCommandTask calls it before the load's own edit, so what the configuration says,
// such as "enableBeauty" false, overwrites the true written here.
void ResetBeautyCommand(zub_data_t *command)
{
	zub_data_set_bool(command, BEAUTY_SET_ENABLE, true);
	zub_data_set_bool(command, BEAUTY_ENABLE, true);
	zub_data_set_bool(command, BEAUTY_REMOVE_LUT, false);
	zub_data_set_double(command, BEAUTY_UPDATE_LUT, -1.0);
	zub_data_set_string(command, BEAUTY_REMOVE_STICKER, "");
	zub_data_set_int(command, BEAUTY_REMOVE_MAKEUP_TYPE, -1);
	zub_data_set_string(command, BEAUTY_ADD_MAKEUP, "");
	zub_data_set_bool(command, BEAUTY_REMOVE_MAKEUP, false);

	// The helpers go through Payload, so the LUT object is made again should it be gone.
	SetPayloadString(command, BEAUTY_ADD_LUT, "lutFilePath", "");
	SetPayloadDouble(command, BEAUTY_ADD_LUT, BEAUTY_INTENSITY, -1.0);

	zub_data_t *sticker = Payload(command, BEAUTY_ADD_STICKER);
	zub_data_set_string(sticker, "resoucePath", "");
	zub_data_set_string(sticker, "identifier", "");
	zub_data_set_string(sticker, "type", "");
	zub_data_set_int(sticker, "duration", -1);
	zub_data_release(sticker);

	for (const char *key : {BEAUTY_SET_BEAUTY, BEAUTY_SET_MAKEUP_INTENSITY}) {
		zub_data_t *object = Payload(command, key);
		zub_data_set_int(object, "type", -1);
		zub_data_set_double(object, BEAUTY_INTENSITY, -1.0);
		zub_data_release(object);
	}
}

// Does not look for an element with the same key: appending "a" twice leaves two elements, in the
// order of the calls.
void AppendBeautyListElement(zub_data_t *command, const char *list, const std::string &path,
			     const std::string &key, double intensity)
{
	// The array obtained here is the one command holds, so the push below shows in command without
	// setting the list again. Only a newly made array has to be set, and both cases end with one
	// local reference to release.
	zub_data_array_t *array = zub_data_get_array(command, list);
	if (!array) {
		array = zub_data_array_create();
		zub_data_set_array(command, list, array);
	}
	zub_data_t *element = zub_data_create();
	zub_data_set_string(element, BEAUTY_PATH, path.c_str());
	zub_data_set_string(element, BEAUTY_KEY, key.c_str());
	zub_data_set_double(element, BEAUTY_INTENSITY, intensity);
	zub_data_array_push_back(array, element);
	zub_data_release(element);
	zub_data_array_release(array);
}

// Replaces one item of the payload and leaves its other keys alone. It raises no flag; that is
// left to the calling edit.
void SetPayloadString(zub_data_t *command, const char *object, const char *key,
		      const std::string &value)
{
	zub_data_t *payload = Payload(command, object);
	zub_data_set_string(payload, key, value.c_str());
	zub_data_release(payload);
}

void SetPayloadDouble(zub_data_t *command, const char *object, const char *key, double value)
{
	zub_data_t *payload = Payload(command, object);
	zub_data_set_double(payload, key, value);
	zub_data_release(payload);
}
