/* The property sheet of "dshow_input": device, buttons, size type, resolution, frame rate
 * and format lists kept consistent with the chosen device (autoselect values where the
 * user's choice cannot be met), colour, buffering and audio settings.  Every callback runs
 * on the thread that renders the sheet and logs nothing. */
#include "dshow-input.h"

#include "zub-module.h"
#include "zub-properties.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

using namespace DShow;

namespace
{

#define T(key) zub_module_text(key)

// Device lists taken once, when the sheet is built. The modified callbacks look up the settings'
// device in this snapshot, so a device plugged in later is unknown until a new sheet is made. The
// property set owns the object.
struct CaptureFormData {
	DShowInput *input = nullptr;
	std::vector<VideoDevice> devices;
	std::vector<AudioDevice> audioDevices;

	/* The listed device named by id (name and path both equal). */
	bool GetDevice(VideoDevice &device, const char *id) const
	{
		// For an id that cannot be decoded both texts stay empty, so no device that has a name or
		// a path matches it.
		std::wstring name, path;
		DecodeDeviceId(id, name, path);
		for (const VideoDevice &d : devices)
			if (d.name == name && d.path == path) {
				device = d;
				return true;
			}
		return false;
	}
};

// The param is the object handed to zub_properties_create_param in dshow_input_get_properties, so
// this cast holds just for sheets made there.
CaptureFormData *FormData(zub_properties_t *props)
{
	return static_cast<CaptureFormData *>(zub_properties_get_param(props));
}

// False when the settings name a device that is not in the snapshot; device is then left
// untouched, and each caller picks its own fallback.
bool GetSettingsDevice(zub_properties_t *props, zub_data_t *settings, VideoDevice &device)
{
	return FormData(props)->GetDevice(device, zub_data_get_string(settings, "video_device_id"));
}

/* ---- Sizes ---------------------------------------------------------------------------- */

bool ResolutionFits(const char *text, const VideoDevice &device, int &cx, int &cy)
{
	int w, h;
	// The resolution list is editable, so text can be anything the user typed. cx and cy are
	// written on success alone, which lets CurrentSize try several texts on the same pair.
	if (!text || sscanf(text, "%dx%d", &w, &h) != 2)
		return false;
	for (const VideoInfo &cap : device.caps)
		if (CapabilityFits(cap, w, h)) {
			cx = w;
			cy = h;
			return true;
		}
	return false;
}

/* The sheet's size: the autoselect resolution, the resolution, the last resolution. */
bool CurrentSize(zub_data_t *settings, const VideoDevice &device, int &cx, int &cy)
{
	// The autoselect value goes first because dshow_resolution_changed sets it when the stored
	// resolution does not fit the device; the lists must then follow the size standing in for it.
	if (zub_data_has_autoselect_value(settings, "resolution") &&
	    ResolutionFits(zub_data_get_autoselect_string(settings, "resolution"), device, cx, cy))
		return true;
	return ResolutionFits(zub_data_get_string(settings, "resolution"), device, cx, cy) ||
	       ResolutionFits(zub_data_get_string(settings, "last_resolution"), device, cx, cy);
}

// Adds a size while keeping the widths ascending: the scan stops at the first wider entry, or runs
// to the end for the widest. With 640x360 and 1280x720 listed, 640x480 goes in between them. A
// size met during the scan is not added again.
void InsertResolution(std::vector<std::pair<int, int>> &list, int cx, int cy)
{
	bool remembered = false;
	int rememberedCy = 0;
	size_t at = 0;
	for (; at < list.size(); at++) {
		const std::pair<int, int> &entry = list[at];
		if (entry.first > cx)
			break;
		if (entry.first == cx) {
			if (entry.second == cy)
				return;
			if (!remembered) {
				remembered = true;
				rememberedCy = entry.second;
			} else if (entry.second > rememberedCy) {
				break;
			}
		}
	}
	list.insert(list.begin() + (long)at, {cx, cy});
}

/* ---- Dependent lists ---------------------------------------------------------------- */

void FillVideoFormatList(zub_properties_t *props, const VideoDevice &device, VideoFormat format,
			 int cx, int cy, long long interval)
{
	// Any is offered whatever the device can do. The callers that found no usable size pass 0x0,
	// which fits no capability with a positive minimum width, so Any then stays alone in the set.
	std::set<VideoFormat> offered = {VideoFormat::Any};
	for (const VideoInfo &cap : device.caps)
		if (CapabilityFits(cap, cx, cy) && IntervalSupported(cap, interval))
			offered.insert(cap.format);

	zub_property_t *list = zub_properties_get(props, "video_format");
	zub_property_list_clear(list);
	bool listed = false;
	for (size_t i = 0; i < videoFormatCount; i++) {
		const VideoFormatRow &row = videoFormatTable[i];
		const bool isOffered = offered.count(row.format) != 0;
		// The chosen format keeps its row even when this size and interval rule it out. It is
		// shown disabled, so the list still has an item for the current value.
		if (!isOffered && row.format != format)
			continue;
		const size_t idx =
		    zub_property_list_add_int(list, T(row.key), (long long)row.format);
		zub_property_list_item_disable(list, idx, !isOffered);
		listed = listed || row.format == format;
	}
	// The chosen format has no row in the table, so it gets a disabled item of its own, labelled
	// by VideoFormatName.
	if (!listed) {
		const size_t idx = zub_property_list_add_int(list, VideoFormatName(format).c_str(),
							     (long long)format);
		zub_property_list_item_disable(list, idx, true);
	}
}

void FillFrameIntervalList(zub_properties_t *props, const VideoDevice &device, VideoFormat format,
			   long long interval, int cx, int cy)
{
	zub_property_t *list = zub_properties_get(props, "frame_interval");
	zub_property_list_clear(list);
	zub_property_list_add_int(list, T("FPS.Matching"), -1);
	zub_property_list_add_int(list, T("FPS.Highest"), 0);
	// The two items just added cover -1 and 0, so neither value needs an extra item at the end.
	bool listed = interval == -1 || interval == 0;

	for (size_t i = 0; i < frameRateCount; i++) {
		const FrameRateRow &row = frameRateTable[i];
		// One and the same capability has to meet size, format and interval together. A rate that
		// the device has at another size or in another format does not count.
		bool available = false;
		for (const VideoInfo &cap : device.caps)
			if (CapabilityFits(cap, cx, cy) && FormatsAgree(cap.format, format) &&
			    IntervalSupported(cap, row.interval)) {
				available = true;
				break;
			}
		// As in the format list, the current value stays visible as a disabled row when the device
		// cannot deliver it.
		if (!available && row.interval != interval)
			continue;
		const size_t idx = zub_property_list_add_int(list, row.text, row.interval);
		zub_property_list_item_disable(list, idx, !available);
		listed = listed || row.interval == interval;
	}
	// An interval outside the table, such as one set by the core's frame rate or an older setting,
	// still gets an item, disabled and named by FrameIntervalName.
	if (!listed) {
		const size_t idx =
		    zub_property_list_add_int(list, FrameIntervalName(interval).c_str(), interval);
		zub_property_list_item_disable(list, idx, true);
	}
}

/* The list shrunk to the stored value as one disabled item (the device is gone); false
 * when it already is that.  disableFound: the found item is disabled first. */
bool KeepStoredValue(zub_property_t *list, long long value, std::string fallbackLabel,
		     bool disableFound)
{
	const size_t count = zub_property_list_item_count(list);
	std::string label;
	bool found = false;
	for (size_t i = 0; i < count; i++) {
		if (zub_property_list_item_int(list, i) != value)
			continue;
		// Disabling comes before the count test because a list that already has this one item is
		// not rebuilt below; its item would otherwise stay selectable.
		if (disableFound)
			zub_property_list_item_disable(list, i, true);
		if (count == 1)
			return false;
		label = zub_property_list_item_name(list, i);
		found = true;
		break;
	}
	// Clearing drops the items, which is why the found item's name was copied into label first.
	// The fallback label serves a value that had no item.
	zub_property_list_clear(list);
	const size_t idx =
	    zub_property_list_add_int(list, found ? label.c_str() : fallbackLabel.c_str(), value);
	zub_property_list_item_disable(list, idx, true);
	return true;
}

/* ---- Modified callbacks ------------------------------------------------------------- */

bool dshow_interval_changed(zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	// Runs for a change of the rate itself and also from dshow_resolution_changed, which passes
	// the frame_interval property as p, since KeepStoredValue works on that list.
	long long value = zub_data_get_int(settings, "frame_interval");
	VideoDevice device;
	if (!GetSettingsDevice(props, settings, device))
		return KeepStoredValue(p, value, FrameIntervalName(value), true);

	int cx = 0, cy = 0;
	// Neither the autoselected, the stored nor the last size fits the device, so no rate or format
	// can be judged; both lists fall back to their neutral entries.
	if (!CurrentSize(settings, device, cx, cy)) {
		FillVideoFormatList(props, device, VideoFormat::Any, 0, 0, 0);
		FillFrameIntervalList(props, device, VideoFormat::Any, 0, 0, 0);
		return true;
	}
	// Rates and formats are worked out for the custom size type (1). Otherwise both lists and the
	// autoselect value stay as they are.
	if (zub_data_get_int(settings, "res_type") != 1)
		return true;

	// -1 means matching the core's rate, and IntervalSupported accepts -1 for every capability.
	// Putting the real interval in its place lets the check below find out whether the device can
	// run at it. Without core video this gives 0, which is accepted as well.
	if (value == -1)
		value = GetCoreFrameInterval();
	const VideoFormat format = (VideoFormat)zub_data_get_int(settings, "video_format");
	const CapabilityMatch match = MatchCapabilities(device.caps, cx, cy, format, value);

	bool autoselected = false;
	// A replacement is sought when a capability agrees on size and format but none supports the
	// interval. If no format agreed, bestInterval says nothing useful and the user's choice
	// stands.
	if (match.formatMatched && !match.capsMatched && match.bestInterval != value) {
		// The clamped interval may lie a few units off a table row, so it is moved onto the first
		// row within 19 units and the autoselect value equals a listed item. A best interval of
		// 333330 would take a row of 333333 (3 apart), while 333313 would not (20 apart). With no
		// row near enough the result is 0, the "FPS.Highest" entry.
		long long snapped = 0;
		for (size_t i = 0; i < frameRateCount; i++)
			if (llabs(frameRateTable[i].interval - match.bestInterval) <= 19) {
				snapped = frameRateTable[i].interval;
				break;
			}
		if (snapped != value) {
			zub_data_set_autoselect_int(settings, "frame_interval", snapped);
			value = snapped;
			autoselected = true;
		}
	}
	// Removes a replacement left from an earlier size or device, now that the user's own choice
	// needs none.
	if (!autoselected)
		zub_data_unset_autoselect_value(settings, "frame_interval");

	// Filled last, because both lists depend on the final value: it filters the formats and
	// decides which rate row is kept.
	FillVideoFormatList(props, device, format, cx, cy, value);
	FillFrameIntervalList(props, device, format, value, cx, cy);
	return true;
}

// Rebuilds both lists around the newly chosen format. Unlike dshow_interval_changed it picks no
// replacement rate: a rate the new format lacks stays listed as a disabled row.
bool dshow_format_changed(zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	const VideoFormat format = (VideoFormat)zub_data_get_int(settings, "video_format");
	VideoDevice device;
	if (!GetSettingsDevice(props, settings, device))
		return KeepStoredValue(p, (long long)format, VideoFormatName(format), false);

	int cx = 0, cy = 0;
	if (!CurrentSize(settings, device, cx, cy)) {
		FillVideoFormatList(props, device, VideoFormat::Any, 0, 0, 0);
		FillFrameIntervalList(props, device, VideoFormat::Any, 0, 0, 0);
		return true;
	}
	// Taken as stored, so -1 is not turned into the core's interval here; -1 and 0 pass
	// IntervalSupported and therefore filter out no format.
	const long long interval = zub_data_get_int(settings, "frame_interval");
	FillVideoFormatList(props, device, format, cx, cy, interval);
	FillFrameIntervalList(props, device, format, interval, cx, cy);
	return true;
}

// Accepts the entered size if the device has it and otherwise falls back to the last one that
// worked. If neither fits, settings and lists stay unchanged and the result is false.
bool dshow_resolution_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	VideoDevice device;
	if (!GetSettingsDevice(props, settings, device))
		return false;

	int cx, cy;
	// Held as copies, since settings is written below while these texts are still in use.
	const std::string resolution = zub_data_get_string(settings, "resolution");
	const std::string last = zub_data_get_string(settings, "last_resolution");
	zub_property_t *intervals = zub_properties_get(props, "frame_interval");
	if (ResolutionFits(resolution.c_str(), device, cx, cy)) {
		// This has to come before the interval update: CurrentSize prefers an autoselected
		// resolution and would go on using the old replacement instead of the size just entered.
		zub_data_unset_autoselect_value(settings, "resolution");
		dshow_interval_changed(props, intervals, settings);
		zub_data_set_string(settings, "last_resolution", resolution.c_str());
		return true;
	}
	if (ResolutionFits(last.c_str(), device, cx, cy)) {
		// Set before the interval update, so that CurrentSize finds this size. With "19" typed so
		// far and "1280x720" as the last good size, the rates and formats shown are those of
		// 1280x720.
		zub_data_set_autoselect_string(settings, "resolution", last.c_str());
		dshow_interval_changed(props, intervals, settings);
		return true;
	}
	return false;
}

// Switches the three dependent controls on or off. For the custom type it starts the chain from
// resolution to interval to the two lists.
bool dshow_res_type_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const long long resType = zub_data_get_int(settings, "res_type");
	for (const char *name : {"resolution", "frame_interval", "video_format"})
		zub_property_set_enabled(zub_properties_get(props, name), resType != 0);

	if (resType == 1)
		dshow_resolution_changed(props, zub_properties_get(props, "resolution"), settings);
	else
		zub_data_unset_autoselect_value(settings, "frame_interval");
	return true;
}

/* True when the list changed: disabled leftovers removed, or the missing id added as a
 * disabled item named after its device. */
bool RefreshDeviceList(zub_property_t *list, const char *id)
{
	// First looks for the wanted id and for disabled items with another id, which are leftovers of
	// devices chosen earlier.
	const size_t count = zub_property_list_item_count(list);
	bool found = false, otherDisabled = false;
	for (size_t i = 0; i < count; i++) {
		if (strcmp(zub_property_list_item_string(list, i), id) == 0)
			found = true;
		else if (zub_property_list_item_disabled(list, i))
			otherDisabled = true;
	}

	if (otherDisabled) {
		// Walks from the end, because removing an item shifts the later ones down and a forward
		// loop would skip some. Each disabled item goes, including one for the wanted id.
		for (size_t i = count; i > 0; i--)
			if (zub_property_list_item_disabled(list, i - 1))
				zub_property_list_item_remove(list, i - 1);
		return true;
	}
	if (found)
		return false;

	// The id carries the device's name, so an unplugged device can still be shown by name. An id
	// that does not decode, such as an empty one, adds no item.
	std::wstring name, path;
	if (DecodeDeviceId(id, name, path)) {
		const size_t idx = zub_property_list_add_string(list, WideToUtf8(name).c_str(), id);
		zub_property_list_item_disable(list, idx, true);
	}
	return true;
}

// Tidies the device list, offers the sizes of the chosen device and, when the device is a
// different one, reworks everything that depends on it.
bool dshow_device_changed(zub_properties_t *props, zub_property_t *p, zub_data_t *settings)
{
	const std::string id = zub_data_get_string(settings, "video_device_id");
	const std::string lastId = zub_data_get_string(settings, "last_video_device_id");
	const bool listChanged = RefreshDeviceList(p, id.c_str());

	VideoDevice device;
	if (!FormData(props)->GetDevice(device, id.c_str()))
		return !listChanged;

	// Each capability gives its smallest and its largest size. Sizes in between are not listed but
	// can be typed, as CapabilityFits tests the whole range.
	std::vector<std::pair<int, int>> sizes;
	for (const VideoInfo &cap : device.caps) {
		InsertResolution(sizes, cap.minWidth, cap.minHeight);
		InsertResolution(sizes, cap.maxWidth, cap.maxHeight);
	}
	zub_property_t *resolutions = zub_properties_get(props, "resolution");
	zub_property_list_clear(resolutions);
	// The sizes are sorted by ascending width, so reading them backwards puts the widest first:
	// 640x480 and 1920x1080 are listed as "1920x1080", "640x480".
	for (size_t i = sizes.size(); i > 0; i--) {
		const std::string text =
		    std::to_string(sizes[i - 1].first) + "x" + std::to_string(sizes[i - 1].second);
		zub_property_list_add_string(resolutions, text.c_str(), text.c_str());
	}

	// The dependent values are reworked for a new device or when none was remembered. Storing the
	// id afterwards keeps later calls for the same device from redoing the autoselection.
	if (id.empty() || lastId.empty() || id != lastId) {
		dshow_res_type_changed(props, zub_properties_get(props, "res_type"), settings);
		zub_data_set_string(settings, "last_video_device_id", id.c_str());
	}
	return true;
}

bool dshow_custom_audio_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	// This callback is installed in the same branch that creates "audio_device_id", so the
	// property exists whenever it runs.
	zub_property_set_visible(zub_properties_get(props, "audio_device_id"),
				 zub_data_get_bool(settings, "use_custom_audio_device"));
	return true;
}

/* ---- Buttons ------------------------------------------------------------------------ */

bool dshow_activate_clicked(zub_properties_t *, zub_property_t *p, void *data)
{
	DShowInput *input = static_cast<DShowInput *>(data);
	// A sheet made for the type has no instance behind it, so there is nothing to switch.
	if (!input)
		return false;
	// The button names what the next click will do, so its text is the opposite of the state just
	// set. True is returned because the label changed.
	if (input->Active()) {
		input->SetActiveState(false);
		zub_property_set_description(p, T("Activate"));
	} else {
		input->SetActiveState(true);
		zub_property_set_description(p, T("Deactivate"));
	}
	return true;
}

bool dshow_video_config_clicked(zub_properties_t *, zub_property_t *, void *data)
{
	// Just posts the request and returns; the device thread acts on it later. The sheet itself
	// does not change, hence false.
	if (data)
		static_cast<DShowInput *>(data)->PostAction(DeviceAction::VideoDialog);
	return false;
}

bool dshow_crossbar_config_clicked(zub_properties_t *, zub_property_t *, void *data)
{
	if (data)
		static_cast<DShowInput *>(data)->PostAction(DeviceAction::CrossbarDialog);
	return false;
}

/* ---- The sheet ---------------------------------------------------------------------- */

void AddIntItems(zub_property_t *list, std::initializer_list<std::pair<const char *, int>> items)
{
	// The settings store the number, not the translated text, so a number has to keep its meaning
	// even if its label changes.
	for (const auto &item : items)
		zub_property_list_add_int(list, T(item.first), item.second);
}

void AddStringItems(zub_property_t *list,
		    std::initializer_list<std::pair<const char *, const char *>> items)
{
	for (const auto &item : items)
		zub_property_list_add_string(list, T(item.first), item.second);
}

} // namespace

zub_properties_t *dshow_input_get_properties(void *obj)
{
	DShowInput *input = static_cast<DShowInput *>(obj);
	CaptureFormData *data = new CaptureFormData;
	data->input = input;
	// From here on the property set owns data and deletes it through this function, so the pointer
	// may be used below but must not be freed here.
	zub_properties_t *props = zub_properties_create_param(
	    data, [](void *param) { delete static_cast<CaptureFormData *>(param); });

	zub_property_t *p = zub_properties_add_list(props, "video_device_id", T("Device"),
						    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	zub_property_set_modified_callback(p, dshow_device_changed);
	Device::EnumVideoDevices(data->devices);
	// The item value is the encoded name and path, the form that GetDevice decodes again to find
	// the device.
	for (const VideoDevice &device : data->devices)
		zub_property_list_add_string(p, WideToUtf8(device.name).c_str(),
					     EncodeDeviceId(device.name, device.path).c_str());

	// The label shows the state at the time the sheet is built; after that dshow_activate_clicked
	// changes it.
	zub_properties_add_button(props, "activate",
				  input && input->Active() ? T("Deactivate") : T("Activate"),
				  dshow_activate_clicked);
	zub_properties_add_button(props, "video_config", T("ConfigureVideo"),
				  dshow_video_config_clicked);
	zub_properties_add_button(props, "xbar_config", T("ConfigureCrossbar"),
				  dshow_crossbar_config_clicked);
	zub_properties_add_bool(props, "deactivate_when_not_showing",
				T("DeactivateWhenNotShowing"));

	p = zub_properties_add_list(props, "res_type", T("ResFPSType"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_INT);
	AddIntItems(p, {{"ResFPSType.DevPreferred", 0}, {"ResFPSType.Custom", 1}});
	zub_property_set_modified_callback(p, dshow_res_type_changed);

	// Created empty, like the rate and format lists below, because their items depend on the
	// chosen device; dshow_device_changed fills this one. It is editable so that a size between
	// the listed ones can be entered.
	p = zub_properties_add_list(props, "resolution", T("Resolution"), ZUB_COMBO_TYPE_EDITABLE,
				    ZUB_COMBO_FORMAT_STRING);
	zub_property_set_modified_callback(p, dshow_resolution_changed);

	p = zub_properties_add_list(props, "frame_interval", "FPS", ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_INT);
	zub_property_set_modified_callback(p, dshow_interval_changed);

	p = zub_properties_add_list(props, "video_format", T("VideoFormat"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_INT);
	zub_property_set_modified_callback(p, dshow_format_changed);

	p = zub_properties_add_list(props, "color_space", T("ColorSpace"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	AddStringItems(p, {{"ColorSpace.Default", "default"},
			   {"ColorSpace.709", "709"},
			   {"ColorSpace.601", "601"},
			   {"ColorSpace.2100PQ", "2100PQ"},
			   {"ColorSpace.2100HLG", "2100HLG"}});

	p = zub_properties_add_list(props, "color_range", T("ColorRange"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_STRING);
	AddStringItems(p, {{"ColorRange.Default", "default"},
			   {"ColorRange.Partial", "partial"},
			   {"ColorRange.Full", "full"}});

	p = zub_properties_add_list(props, "buffering", T("Buffering"), ZUB_COMBO_TYPE_LIST,
				    ZUB_COMBO_FORMAT_INT);
	AddIntItems(
	    p, {{"Buffering.AutoDetect", 0}, {"Buffering.Enable", 1}, {"Buffering.Disable", 2}});
	zub_property_set_long_description(p, T("Buffering.ToolTip"));

	zub_properties_add_bool(props, "flip_vertically", T("FlipVertically"));
	zub_properties_add_bool(props, "autorotation", T("Autorotation"));
	zub_properties_add_bool(props, "hw_decode", T("HardwareDecode"));

	Device::EnumAudioDevices(data->audioDevices);

	p = zub_properties_add_list(props, "audio_output_mode", T("AudioOutputMode"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	AddIntItems(p, {{"AudioOutputMode.Capture", 0},
			{"AudioOutputMode.DirectSound", 1},
			{"AudioOutputMode.WaveOut", 2}});

	// With no audio device found there is nothing to choose, so both the switch and its list are
	// left out.
	if (!data->audioDevices.empty()) {
		p = zub_properties_add_bool(props, "use_custom_audio_device",
					    T("UseCustomAudioDevice"));
		zub_property_set_modified_callback(p, dshow_custom_audio_changed);

		p = zub_properties_add_list(props, "audio_device_id", T("AudioDevice"),
					    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
		for (const AudioDevice &device : data->audioDevices)
			zub_property_list_add_string(
			    p, WideToUtf8(device.name).c_str(),
			    EncodeDeviceId(device.name, device.path).c_str());
	}
	return props;
}
