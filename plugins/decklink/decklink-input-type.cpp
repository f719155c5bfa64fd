/* The source type "decklink-input": a DeckLink card input as an asynchronous video and
 * audio source with CEA-708 captions; its settings, properties and show/hide handling. */
#include "decklink-input.h"
#include "decklink-types.h"

#include "zub-properties.h"
#include "zub-source-async.h"
#include "zub-source-object.h"

#include <cstring>
#include <string>

namespace
{

// Ties the source type to DeckLinkInput: the callbacks turn saved settings into calls on the input
// and build its properties. An update stores the options in the input first and activates the
// device last; show and hide start and stop the capture if the source is set to do so. The
// property lists depend on one another, so choosing a device refills the connection, mode and
// channel lists, and choosing a mode switches which format options are visible. Devices are found
// through the shared deviceEnum by hash, and each one found carries a reference to be released
// here.
const struct {
	long long value;
	const char *name;
} videoConnections[] = {{1, "SDI"},       {2, "HDMI"},       {4, "Optical SDI"},
			{8, "Component"}, {16, "Composite"}, {32, "S-Video"}};

// As with the video table, each value is one bit of the device's connection mask and also the
// number saved in the settings. The order here is the order shown in the list.
const struct {
	long long value;
	const char *name;
} audioConnections[] = {{1, "Embedded"},   {2, "AES/EBU"},     {4, "Analog"},
			{8, "Analog XLR"}, {16, "Analog RCA"}, {32, "Microphone"},
			{64, "Headphones"}};

/* Speaker layouts a capture can be saved with: 7 becomes 5.1, anything above 8 or
 * negative stereo. */
int channel_format_of(long long value)
{
	if (value == 7)
		return 6;
	// The range is tested on the full 64-bit value, before narrowing: 4294967300 would shrink to 4
	// as an int, but gives stereo here. Values 0 to 6 and 8 pass unchanged.
	if (value > 8 || value < 0)
		return 2;
	return (int)value;
}

/* Activates the saved device; one that is not attached starts capturing when it arrives
 * (looked up again after waiting was set, as it may have arrived meanwhile). */
void activate_saved(DeckLinkInput *input, long long id, int videoConnection, int audioConnection)
{
	DeckLinkDevice *device = deviceEnum->FindDeviceByHash(input->hash.c_str());
	if (!device) {
		// Activating with no device ends whatever was being captured and drops its instance. That
		// has to come before AwaitDevice, which does nothing while an instance exists.
		input->Activate(nullptr, id, videoConnection, audioConnection);
		input->AwaitDevice();
		device = deviceEnum->FindDeviceByHash(input->hash.c_str());
		// Nothing more to do: the input is now waiting, and its device-change callback starts the
		// capture on arrival.
		if (!device)
			return;
	}
	// If the arrival callback has already started this device with the same settings, Activate
	// finds nothing changed and leaves the capture running.
	input->Activate(device, id, videoConnection, audioConnection);
	// Drops the reference from the lookup, whether or not the activation succeeded.
	device->Release();
}

void *decklink_input_create(zub_data_t *settings, zub_source_t *source)
{
	// The constructor registers the input for device changes, so notifications can reach it from
	// here on, before its settings are applied.
	auto *input = new DeckLinkInput(source, deviceEnum);
	zub_source_set_async_decoupled(source, true);
	const bool buffering = zub_data_get_bool(settings, "buffering");
	if (!buffering)
		zub_source_set_async_unbuffered(source, true);
	// Only buffering is applied here; the device, mode and remaining options are left to
	// decklink_input_update.
	input->SetBuffering(buffering);
	zub_source_update(source, settings);
	return input;
}

void decklink_input_update(void *data, zub_data_t *settings)
{
	auto *input = static_cast<DeckLinkInput *>(data);
	const char *hash = zub_data_get_string(settings, "device_hash");
	const long long id = zub_data_get_int(settings, "mode_id");
	const int videoConnection = (int)zub_data_get_int(settings, "video_connection");
	const int audioConnection = (int)zub_data_get_int(settings, "audio_connection");
	const int pixelFormat = (int)zub_data_get_int(settings, "pixel_format");
	const int colorSpace = (int)zub_data_get_int(settings, "color_space");
	const int colorRange = (int)zub_data_get_int(settings, "color_range");
	// Kept at full width until channel_format_of has checked its range.
	const long long channelFormat = zub_data_get_int(settings, "channel_format");

	const bool buffering = zub_data_get_bool(settings, "buffering");
	if (!buffering)
		zub_source_set_async_unbuffered(input->GetSource(), true);
	input->SetBuffering(buffering);
	input->SetDeactivateWhenNotShowing(
	    zub_data_get_bool(settings, "deactivate_when_not_showing"));

	// Activate compares the pixel format, colour options, channel format and swap with those of
	// the running capture, so they must be stored before activate_saved at the end; set later,
	// they would not take effect until another activation.
	input->SetPixelFormat(pixelFormat);
	input->SetColorSpace(colorSpace);
	input->SetColorRange(colorRange);
	input->SetChannelFormat(channel_format_of(channelFormat));
	// The hash and the two connections are copied into the input because decklink_input_show
	// activates again from these copies, without the settings.
	input->hash = hash;
	input->videoConnection = videoConnection;
	input->audioConnection = audioConnection;
	input->SetSwap(zub_data_get_bool(settings, "swap"));
	input->SetAllow10Bit(zub_data_get_bool(settings, "allow_10_bit"));
	activate_saved(input, id, videoConnection, audioConnection);
}

void decklink_input_show(void *data)
{
	auto *input = static_cast<DeckLinkInput *>(data);
	// Without the option, hiding never stopped the capture, so there is nothing to restart; with
	// it, a capture already running is left alone.
	if (!input->GetDeactivateWhenNotShowing() || input->IsCapturing())
		return;
	activate_saved(input, input->GetModeId(), input->videoConnection, input->audioConnection);
}

void decklink_input_hide(void *data)
{
	auto *input = static_cast<DeckLinkInput *>(data);
	if (!input->GetDeactivateWhenNotShowing())
		return;
	// A source that is still waiting for its device has no capture to end, but the wait must be
	// called off, or plugging the device in would start a capture while the source is hidden.
	if (input->IsCapturing())
		input->Deactivate();
	else
		input->StopAwaitingDevice();
}

void decklink_input_get_defaults(zub_data_t *settings)
{
	zub_data_set_default_bool(settings, "buffering", false);
	zub_data_set_default_int(settings, "pixel_format", kPixel8BitYUV);
	zub_data_set_default_int(settings, "color_space", 0);
	zub_data_set_default_int(settings, "color_range", 0);
	zub_data_set_default_int(settings, "channel_format", 2);
	zub_data_set_default_bool(settings, "swap", false);
}

// Refills the lists that depend on the device after another one is chosen. The helper empties all
// four first, so no entry of the former device remains. If the chosen device is not attached, the
// channel list offers just "none" and stereo, and the mode list holds the saved mode as a disabled
// entry.
bool decklink_input_device_changed(zub_properties_t *props, zub_property_t *list,
				   zub_data_t *settings)
{
	DeckLinkDevice *device = decklink_device_lists_begin(
	    props, list, settings,
	    {"video_connection", "audio_connection", "mode_id", "channel_format"});
	zub_property_t *videoConnectionList = zub_properties_get(props, "video_connection");
	zub_property_t *audioConnectionList = zub_properties_get(props, "audio_connection");
	zub_property_t *modeList = zub_properties_get(props, "mode_id");
	zub_property_t *channelList = zub_properties_get(props, "channel_format");
	zub_property_list_add_int(channelList, module_text("ChannelFormat.None"), SPEAKERS_UNKNOWN);
	zub_property_list_add_int(channelList, module_text("ChannelFormat.2_0ch"), SPEAKERS_STEREO);
	if (!device)
		return true;

	// Only connections whose bit is set are offered: a mask of 5 lists "SDI" and "Optical SDI",
	// and a mask of 0 leaves the list empty.
	for (const auto &c : videoConnections)
		if (device->VideoInputConnections() & c.value)
			zub_property_list_add_int(videoConnectionList, c.name, c.value);
	for (const auto &c : audioConnections)
		if (device->AudioInputConnections() & c.value)
			zub_property_list_add_int(audioConnectionList, c.name, c.value);
	// The list order is kept, so "Auto" comes first on a device that detects formats.
	for (DeckLinkDeviceMode *mode : device->InputModeList())
		zub_property_list_add_int(modeList, mode->GetName().c_str(), mode->GetId());
	// The larger layouts are offered together or not at all: a device with 2 channels keeps the
	// two entries added above, one with 8 or more gets all seven.
	if (device->MaxAudioChannels() >= 8) {
		zub_property_list_add_int(channelList, module_text("ChannelFormat.2_1ch"),
					  SPEAKERS_2POINT1);
		zub_property_list_add_int(channelList, module_text("ChannelFormat.4_0ch"),
					  SPEAKERS_4POINT0);
		zub_property_list_add_int(channelList, module_text("ChannelFormat.4_1ch"),
					  SPEAKERS_4POINT1);
		zub_property_list_add_int(channelList, module_text("ChannelFormat.5_1ch"),
					  SPEAKERS_5POINT1);
		zub_property_list_add_int(channelList, module_text("ChannelFormat.7_1ch"),
					  SPEAKERS_7POINT1);
	}
	// Gives back the reference that decklink_device_lists_begin returned.
	device->Release();
	return true;
}

// Exactly one of the two options is visible: with "Auto", id -1, the user can only allow 10-bit,
// while with a fixed mode such as id 3 the pixel format is chosen directly.
bool decklink_input_mode_changed(zub_properties_t *props, zub_property_t *, zub_data_t *settings)
{
	const long long id = zub_data_get_int(settings, "mode_id");
	zub_property_set_visible(zub_properties_get(props, "pixel_format"), id != -1);
	zub_property_set_visible(zub_properties_get(props, "allow_10_bit"), id == -1);
	return true;
}

zub_properties_t *decklink_input_get_properties(void *)
{
	zub_properties_t *props = zub_properties_create();

	zub_property_t *list =
	    zub_properties_add_list(props, "device_hash", module_text("Device"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// The same property key names the setting, so the entries added next pair a readable display
	// name with the hash that is saved.
	zub_property_set_modified_callback(list, decklink_input_device_changed);
	deviceEnum->FillDeviceList(list);

	// The connection lists and the mode list are created empty, since their entries depend on the
	// device; decklink_input_device_changed fills them.
	zub_properties_add_list(props, "video_connection", module_text("VideoConnection"),
				ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_properties_add_list(props, "audio_connection", module_text("AudioConnection"),
				ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);

	list = zub_properties_add_list(props, "mode_id", module_text("Mode"), ZUB_COMBO_TYPE_LIST,
				       ZUB_COMBO_FORMAT_INT);
	zub_property_set_modified_callback(list, decklink_input_mode_changed);

	list = zub_properties_add_list(props, "pixel_format", module_text("PixelFormat"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(list, "8-bit YUV", kPixel8BitYUV);
	zub_property_list_add_int(list, "10-bit YUV", kPixel10BitYUV);
	zub_property_list_add_int(list, "8-bit BGRA", kPixel8BitBGRA);

	list = zub_properties_add_list(props, "color_space", module_text("ColorSpace"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(list, module_text("ColorSpace.Default"), VIDEO_CS_DEFAULT);
	zub_property_list_add_int(list, "BT.601", VIDEO_CS_601);
	zub_property_list_add_int(list, "BT.709", VIDEO_CS_709);

	list = zub_properties_add_list(props, "color_range", module_text("ColorRange"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_list_add_int(list, module_text("ColorRange.Default"), VIDEO_RANGE_DEFAULT);
	zub_property_list_add_int(list, module_text("ColorRange.Partial"), VIDEO_RANGE_PARTIAL);
	zub_property_list_add_int(list, module_text("ColorRange.Full"), VIDEO_RANGE_FULL);

	list = zub_properties_add_list(props, "channel_format", module_text("ChannelFormat"),
				       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// All layouts are listed to begin with; the device callback clears this list and puts back
	// those that suit the chosen device.
	zub_property_list_add_int(list, module_text("ChannelFormat.None"), SPEAKERS_UNKNOWN);
	zub_property_list_add_int(list, module_text("ChannelFormat.2_0ch"), SPEAKERS_STEREO);
	zub_property_list_add_int(list, module_text("ChannelFormat.2_1ch"), SPEAKERS_2POINT1);
	zub_property_list_add_int(list, module_text("ChannelFormat.4_0ch"), SPEAKERS_4POINT0);
	zub_property_list_add_int(list, module_text("ChannelFormat.4_1ch"), SPEAKERS_4POINT1);
	zub_property_list_add_int(list, module_text("ChannelFormat.5_1ch"), SPEAKERS_5POINT1);
	zub_property_list_add_int(list, module_text("ChannelFormat.7_1ch"), SPEAKERS_7POINT1);

	zub_property_t *swap = zub_properties_add_bool(props, "swap", module_text("SwapFC-LFE"));
	zub_property_set_long_description(swap, module_text("SwapFC-LFE.Tooltip"));
	zub_properties_add_bool(props, "buffering", module_text("Buffering"));
	zub_properties_add_bool(props, "deactivate_when_not_showing",
				module_text("DeactivateWhenNotShowing"));
	zub_properties_add_bool(props, "allow_10_bit", module_text("Allow10Bit"));
	return props;
}

} // namespace

const char *decklink_get_name(void *)
{
	return module_text("BlackmagicDevice");
}

// Deletes through the base class, whose destructor is virtual, so the derived destructor runs too.
// The pointer was stored as a DeckLinkInput, so DecklinkBase has to remain at the start of that
// object.
void decklink_destroy(void *data)
{
	delete static_cast<DecklinkBase *>(data);
}

// Prepares the lists for the chosen device and returns it with a reference the caller must
// release, or null when it is not attached. The lists named in cleared should include "mode_id",
// or the saved mode would be added to the old entries.
DeckLinkDevice *decklink_device_lists_begin(zub_properties_t *props, zub_property_t *list,
					    zub_data_t *settings,
					    std::initializer_list<const char *> cleared)
{
	const char *name = zub_data_get_string(settings, "device_name");
	const char *hash = zub_data_get_string(settings, "device_hash");
	const char *modeName = zub_data_get_string(settings, "mode_name");
	const long long modeId = zub_data_get_int(settings, "mode_id");

	bool listed = false;
	const size_t count = zub_property_list_item_count(list);
	// The search stops at the first match, and an item without a string is compared as an empty
	// one.
	for (size_t i = 0; i < count && !listed; i++)
		listed = strcmp(zub_property_list_item_string(list, i) ?: "", hash) == 0;
	// A saved device that is unplugged is put at the top under its saved name, disabled, so the
	// user still sees what the source is set to.
	if (!listed) {
		zub_property_list_insert_string(list, 0, name, hash);
		zub_property_list_item_disable(list, 0, true);
	}

	for (const char *cleared_list : cleared)
		zub_property_list_clear(zub_properties_get(props, cleared_list));

	DeckLinkDevice *device = deviceEnum->FindDeviceByHash(hash);
	// With no device to ask for its modes, the name and id saved at the last successful activation
	// stand in, as an entry that cannot be picked.
	if (!device) {
		zub_property_t *modeList = zub_properties_get(props, "mode_id");
		const size_t idx = zub_property_list_add_int(modeList, modeName, modeId);
		zub_property_list_item_disable(modeList, idx, true);
	}
	return device;
}

/* Every callback runs as the core's source contract says: create, update and properties on
 * the interface thread, show and hide on the core's threads, destroy on any. */
const struct zub_source_info decklink_input_info = [] {
	// Starts zeroed, so each callback not assigned below stays null.
	struct zub_source_info info = {};
	info.id = "decklink-input";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO | ZUB_SOURCE_AUDIO |
			    ZUB_SOURCE_DO_NOT_DUPLICATE | ZUB_SOURCE_CEA_708;
	info.get_name = decklink_get_name;
	info.create = decklink_input_create;
	info.destroy = decklink_destroy;
	info.get_defaults = decklink_input_get_defaults;
	info.get_properties = decklink_input_get_properties;
	info.update = decklink_input_update;
	info.show = decklink_input_show;
	info.hide = decklink_input_hide;
	info.icon_type = 9;
	return info;
}();
