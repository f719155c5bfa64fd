/* The camera record: writing it into a "dshow_input" source, reading it back, its chroma
 * key filter, and the device questions. */
#include "camera-source-param.h"
#include "param-settings.h"
#include "source-param-types.h"

#include <cstring>

// Moves a camera record into a source and back, and answers two questions about camera devices.
// CreateSource sets defaults on the new source and then hands over to UpdateCameraSource, which
// also serves existing sources. The chroma key part lives in a separate filter on the source,
// written by ApplyChromaKeyFilter and read by read_chroma. Writer and reader share nothing but the
// key names, so a key changed in one has to change in the other.
static constexpr char kCameraType[] = "dshow_input";
static constexpr char kChromaKeyType[] = "chroma_key_filter";

/* The camera's own defaults go into the new source's settings before anything asks for
 * an update, so the graphics thread is not reading them yet. */
zub_source_t *CameraSourceParam::CreateSource()
{
	zub_source_t *source = CreateRecordSource(kCameraType, name);
	if (!source)
		return nullptr;
	DataPtr own = SourceSettings(source);
	zub_data_t *d = own.get();
	// Defaults answer only for keys without a value of their own. "video_format" and
	// "audio_output_mode" get real values in UpdateCameraSource below; the other three rest on
	// these defaults.
	zub_data_set_default_int(d, "frame_interval", -1);
	zub_data_set_default_int(d, "video_format", 0);
	zub_data_set_default_string(d, "color_space", "default");
	zub_data_set_default_string(d, "color_range", "partial");
	zub_data_set_default_int(d, "audio_output_mode", 0);
	UpdateCameraSource(source, *this);
	return source;
}

bool UpdateCameraSource(zub_source_t *source, const CameraSourceParam &param)
{
	DataPtr settings = NewChanges();
	zub_data_t *s = settings.get();
	zub_data_set_string(s, "video_device_id", param.device_id.c_str());
	zub_data_set_string(s, "resolution", param.resolution.c_str());
	zub_data_set_int(s, "res_type", 1);
	zub_data_set_bool(s, "active", param.active);
	zub_data_set_int(s, "video_format", 0);
	zub_data_set_int(s, "audio_output_mode", param.audio_output_mode);
	zub_data_set_bool(s, "use_custom_audio_device", param.use_custom_audio_device);
	zub_data_set_string(s, "audio_device_id", param.audio_device_id.c_str());
	// The spelling "filp" is the stored key and matches the one in ReadCameraSourceParam; changing
	// it would lose the flips in saved settings.
	zub_data_set_bool(s, "filp_h", param.flip_h);
	zub_data_set_bool(s, "filp_v", param.flip_v);

	// The result is ignored because false only means that there is no filter to write, which is
	// normal for a camera without chroma key.
	ApplyChromaKeyFilter(source, param.chroma);
	zub_source_update(source, s);
	return true;
}

// Leaves the whole chroma part as the caller passed it when there is no filter or the filter has
// no settings.
static void read_chroma(zub_source_t *source, ChromaKeyParam &chroma)
{
	SourcePtr filter = FindTypeFilter(source, kChromaKeyType);
	if (!filter)
		return;
	DataPtr settings(zub_source_get_settings(filter.get()));
	if (!settings)
		return;
	zub_data_t *s = settings.get();
	// The state comes from the filter itself, not from the "enabled" key that ApplyChromaKeyFilter
	// stores beside it.
	chroma.enabled = zub_source_enabled(filter.get());
	chroma.opacity = int32_t(zub_data_get_int(s, "opacity"));
	chroma.similarity = int32_t(zub_data_get_int(s, "similarity"));
	chroma.smoothness = int32_t(zub_data_get_int(s, "smoothness"));
	chroma.spill = int32_t(zub_data_get_int(s, "spill"));
	chroma.gamma = float(zub_data_get_double(s, "gamma"));
	chroma.brightness = float(zub_data_get_double(s, "brightness"));
	chroma.contrast = float(zub_data_get_double(s, "contrast"));
	chroma.key_color = SettingsColorToRecord(zub_data_get_int(s, "key_color"));
}

bool ReadCameraSourceParam(zub_source_t *source, CameraSourceParam &param)
{
	DataPtr settings = SourceSettings(source);
	if (!settings)
		return false;
	zub_data_t *s = settings.get();
	param.name = zub_source_get_name(source);
	param.device_id = zub_data_get_string(s, "video_device_id");
	param.resolution = zub_data_get_string(s, "resolution");
	param.active = zub_data_get_bool(s, "active");
	param.audio_output_mode = int32_t(zub_data_get_int(s, "audio_output_mode"));
	param.use_custom_audio_device = zub_data_get_bool(s, "use_custom_audio_device");
	param.audio_device_id = zub_data_get_string(s, "audio_device_id");
	param.flip_h = zub_data_get_bool(s, "filp_h");
	param.flip_v = zub_data_get_bool(s, "filp_v");
	read_chroma(source, param.chroma);
	return true;
}

bool ApplyChromaKeyFilter(zub_source_t *source, const ChromaKeyParam &chroma)
{
	// Only an enabled record may add the filter. A disabled one looks for an existing filter, so
	// switching chroma key off never creates one.
	SourcePtr filter = chroma.enabled ? FindOrAddTypeFilter(source, kChromaKeyType)
					  : FindTypeFilter(source, kChromaKeyType);
	if (!filter)
		return false;

	zub_source_set_enabled(filter.get(), chroma.enabled);
	DataPtr settings(zub_data_create());
	zub_data_t *s = settings.get();
	zub_data_set_bool(s, "enabled", chroma.enabled);
	zub_data_set_int(s, "opacity", chroma.opacity);
	zub_data_set_double(s, "contrast", chroma.contrast);
	zub_data_set_double(s, "brightness", chroma.brightness);
	zub_data_set_double(s, "gamma", chroma.gamma);
	// The record's 0xRRGGBB colour is converted here and converted back in read_chroma; the two
	// calls belong together.
	zub_data_set_int(s, "key_color", RecordColorToSettings(chroma.key_color));
	zub_data_set_string(s, "key_color_type", "custom");
	zub_data_set_int(s, "similarity", chroma.similarity);
	zub_data_set_int(s, "smoothness", chroma.smoothness);
	zub_data_set_int(s, "spill", chroma.spill);
	zub_source_update(filter.get(), s);
	return true;
}

namespace
{
// Carries the wanted id into check_camera and the answer out through its untyped parameter. It
// borrows the caller's string, which must outlive the enumeration.
struct DeviceQuery {
	const std::string *device_id;
	bool in_use;
};
} // namespace

// Sets in_use on a match and never clears it, so a later camera with another device cannot undo
// the answer.
static bool check_camera(void *param, zub_source_t *source)
{
	auto *query = static_cast<DeviceQuery *>(param);
	if (strcmp(zub_source_get_id(source), kCameraType) != 0)
		return true;
	DataPtr settings(zub_source_get_settings(source));
	const char *device = zub_data_get_string(settings.get(), "video_device_id");
	// The null test comes first because comparing a std::string with a null pointer is undefined.
	if (device && *query->device_id == device)
		query->in_use = true;
	return true;
}

bool IsCameraDeviceInUse(const std::string &device_id)
{
	DeviceQuery query{&device_id, false};
	zub_enum_sources(check_camera, &query);
	return query.in_use;
}

void OpenCameraConfigDialog(zub_source_t *source)
{
	if (!source)
		return;
	// The button is looked up inside props, so props has to stay alive until the click has been
	// made.
	PropertiesPtr props(zub_source_properties(source));
	zub_property_t *button = props ? zub_properties_get(props.get(), "video_config") : nullptr;
	if (button)
		zub_property_button_clicked(button, source);
}
