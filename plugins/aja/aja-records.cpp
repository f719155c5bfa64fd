/* The registration records of "aja_source" and "aja_output": their names and default
 * settings.  Capture and playout themselves come with the frame and audio path; until
 * then creating either gives no instance, so the core keeps the object inactive. */
#include "aja-records.h"
#include "aja-io-selection.h"
#include "aja-props.h"
#include "aja-rules.h"

#include "util/base.h"

namespace aja
{
namespace
{

constexpr uint32_t kSourceFlags =
    ZUB_SOURCE_VIDEO | ZUB_SOURCE_AUDIO | ZUB_SOURCE_ASYNC | ZUB_SOURCE_DO_NOT_DUPLICATE; /* 135 */
constexpr uint32_t kCameraIcon = 9;

const char *aja_source_get_name(void *)
{
	return LookupModuleText("AJACapture.Device");
}

void *no_instance(zub_data_t *, zub_source_t *)
{
	return nullptr;
}

void *no_output_instance(zub_data_t *, zub_output_t *)
{
	return nullptr;
}

void no_destroy(void *) {}

void aja_source_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "ui_prop_input", int32_t(IOSelection::Invalid));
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

bool no_start(void *)
{
	return false;
}

void no_stop(void *, uint64_t) {}
void no_video(void *, struct video_data *) {}
void no_audio(void *, struct audio_data *) {}

void aja_output_update(void *, zub_data_t *)
{
	blog(LOG_INFO, "AJA Output Update...");
}

void aja_output_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_int(settings, "ui_prop_output", int32_t(IOSelection::Invalid));
	zub_data_set_default_int(settings, "ui_prop_vid_fmt", NTV2_FORMAT_720p_5994);
	zub_data_set_default_int(settings, "ui_prop_pix_fmt", NTV2_FBF_8BIT_YCBCR);
	zub_data_set_default_int(settings, "ui_prop_sdi_transport",
				 int32_t(SDITransport::SingleLink));
	zub_data_set_default_int(settings, "ui_prop_sdi_transport_4k",
				 int32_t(SDITransport4K::TwoSampleInterleave));
}

struct zub_source_info make_source_info()
{
	struct zub_source_info info = {};
	info.id = "aja_source";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = kSourceFlags;
	info.icon_type = kCameraIcon;
	info.get_name = aja_source_get_name;
	info.create = no_instance;
	info.destroy = no_destroy;
	info.get_defaults = aja_source_get_defaults;
	return info;
}

struct zub_output_info make_output_info()
{
	struct zub_output_info info = {};
	info.id = "aja_output";
	info.flags = ZUB_OUTPUT_AV;
	info.get_name = aja_output_get_name;
	info.create = no_output_instance;
	info.destroy = no_destroy;
	info.start = no_start;
	info.stop = no_stop;
	info.raw_video = no_video;
	info.raw_audio = no_audio;
	info.update = aja_output_update;
	info.get_defaults = aja_output_get_defaults;
	return info;
}

} // namespace

const struct zub_source_info source_info = make_source_info();
const struct zub_output_info output_info = make_output_info();

} // namespace aja
