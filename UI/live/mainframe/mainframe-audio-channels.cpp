/* The device sources of the core's output channels: the desktop and microphone captures
 * of a first start, a channel's device changed or cleared, and the device a channel
 * uses. */
#include "mainframe.h"

#include "config-paths.h"
#include "ui-locale.h"

#include <zub.h>

#include <cstring>

void CMainFrame::ResetAudioChannelSource(const char *sourceId, const char *deviceId,
					 const char *deviceDesc, int channel)
{
	const bool disabled = strcmp(deviceId, "disabled") == 0;
	ZUBSource source(zub_get_output_source((uint32_t)channel));

	if (!source) {
		if (disabled)
			return;
		zub_data_t *settings = zub_data_create();
		zub_data_set_string(settings, "device_id", deviceId);
		ZUBSource created(zub_source_create(sourceId, deviceDesc, settings, nullptr));
		zub_data_release(settings);
		zub_set_output_source((uint32_t)channel, created);
		return;
	}
	if (disabled) {
		zub_set_output_source((uint32_t)channel, nullptr);
		return;
	}
	zub_data_t *settings = zub_source_get_settings(source);
	if (strcmp(zub_data_get_string(settings, "device_id"), deviceId) != 0) {
		zub_data_set_string(settings, "device_id", deviceId);
		zub_source_update(source, settings);
	}
	zub_data_release(settings);
}

/* Whether the capture type offers at least one device in its "device_id" list. */
static bool HasDevices(const char *sourceId)
{
	zub_properties_t *props = zub_get_source_properties(sourceId);
	if (!props)
		return false;
	zub_property_t *devices = zub_properties_get(props, "device_id");
	const bool any = devices && zub_property_list_item_count(devices) > 0;
	zub_properties_destroy(props);
	return any;
}

void CMainFrame::CreateDefaultAudioSources()
{
	if (HasDevices(DefaultOutputCaptureId()))
		ResetAudioChannelSource(DefaultOutputCaptureId(), "default",
					LookupUiText("Basic.DesktopDevice1"), 1);
	if (HasDevices(DefaultInputCaptureId()))
		ResetAudioChannelSource(DefaultInputCaptureId(), "default",
					LookupUiText("Basic.AuxDevice1"), 3);
}

std::string CMainFrame::GetChannelDeviceId(int channel) const
{
	ZUBSource source(zub_get_output_source((uint32_t)channel));
	if (!source)
		return "disabled";
	zub_data_t *settings = zub_source_get_settings(source);
	const char *id = zub_data_get_string(settings, "device_id");
	std::string result = id && *id ? id : "disabled";
	zub_data_release(settings);
	return result;
}
