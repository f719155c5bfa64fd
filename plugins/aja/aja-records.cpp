/* The registration records of "aja_source" and "aja_output": their names, default settings
 * and the callbacks of aja-source.cpp and aja-output.cpp. */
#include "aja-records.h"
#include "aja-io-selection.h"
#include "aja-output.h"
#include "aja-props.h"
#include "aja-rules.h"
#include "aja-source.h"

#include "util/base.h"

namespace aja
{
namespace
{

// Builds the two records through which the core learns the source's and the output's names,
// defaults and callbacks. Both are filled once by the make functions during static initialisation,
// which only stores constants and function addresses; the callbacks themselves run later, when
// called through the record. The defaults use the same setting keys as the property lists, so a
// key has to be changed in both places.
constexpr uint32_t kSourceFlags =
    ZUB_SOURCE_VIDEO | ZUB_SOURCE_AUDIO | ZUB_SOURCE_ASYNC | ZUB_SOURCE_DO_NOT_DUPLICATE; /* 135 */
constexpr uint32_t kCameraIcon = 9;

const char *aja_source_get_name(void *)
{
	return LookupModuleText("AJACapture.Device");
}

void aja_source_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "ui_prop_input", int32_t(IOSelection::Invalid));
	// -1 is not a concrete format; in the transport list the same number is the value of the Auto
	// item.
	zub_data_set_default_int(settings, "ui_prop_vid_fmt", -1);
	zub_data_set_default_int(settings, "ui_prop_pix_fmt", -1);
	zub_data_set_default_int(settings, "ui_prop_sdi_transport", -1);
	zub_data_set_default_int(settings, "ui_prop_sdi_transport_4k",
				 int32_t(SDITransport4K::TwoSampleInterleave));
	zub_data_set_default_bool(settings, "ui_prop_deactivate_when_not_showing", false);
}

const char *aja_output_get_name(void *)
{
	return LookupModuleText("AJAOutput.Device");
}

// The arguments are unnamed because neither is read; the signature still has to match the record's
// update member.
void aja_output_update(void *, zub_data_t *)
{
	blog(LOG_INFO, "AJA Output Update...");
}

void aja_output_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "ui_prop_output", int32_t(IOSelection::Invalid));
	// Unlike the source, the output starts from concrete formats, the same two that
	// DrawTestPattern falls back to.
	zub_data_set_default_int(settings, "ui_prop_vid_fmt", NTV2_FORMAT_720p_5994);
	zub_data_set_default_int(settings, "ui_prop_pix_fmt", NTV2_FBF_8BIT_YCBCR);
	zub_data_set_default_int(settings, "ui_prop_sdi_transport",
				 int32_t(SDITransport::SingleLink));
	zub_data_set_default_int(settings, "ui_prop_sdi_transport_4k",
				 int32_t(SDITransport4K::TwoSampleInterleave));
}

struct zub_source_info make_source_info()
{
	// Zeroes the record first, so a callback that is not assigned below stays null.
	struct zub_source_info info = {};
	info.id = "aja_source";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = kSourceFlags;
	info.icon_type = kCameraIcon;
	info.get_name = aja_source_get_name;
	info.create = aja_source_create;
	info.destroy = aja_source_destroy;
	info.get_defaults = aja_source_get_defaults;
	info.get_properties = aja_source_get_properties;
	info.update = aja_source_update;
	info.activate = aja_source_activate;
	info.deactivate = aja_source_deactivate;
	info.show = aja_source_show;
	info.hide = aja_source_hide;
	info.save = aja_source_save;
	return info;
}

struct zub_output_info make_output_info()
{
	struct zub_output_info info = {};
	info.id = "aja_output";
	info.flags = ZUB_OUTPUT_AV;
	info.get_name = aja_output_get_name;
	info.create = aja_output_create;
	info.destroy = aja_output_destroy;
	info.start = aja_output_start;
	info.stop = aja_output_stop;
	info.raw_video = aja_output_raw_video;
	info.raw_audio = aja_output_raw_audio;
	info.update = aja_output_update;
	info.get_defaults = aja_output_get_defaults;
	info.get_properties = aja_output_get_properties;
	return info;
}

} // namespace

// A namespace-scope const is normally private to its file; the extern declarations in the header
// make these two visible elsewhere. Being filled at run time, they must not be read by another
// file's static initialisers.
const struct zub_source_info source_info = make_source_info();
const struct zub_output_info output_info = make_output_info();

} // namespace aja
