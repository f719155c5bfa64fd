/* The output type "decklink_output": the program or another feed played out on a DeckLink
 * card, optionally keyed; start checks, raw frames and audio, and its properties. */
#include "decklink-output.h"
#include "decklink-strings.h"
#include "decklink-types.h"

#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/base.h"
#include "zub-output.h"
#include "zub-properties.h"
#include "zub-video.h"

namespace
{

// Shared by create and update. It only stores the choices: a running playout is not restarted, and
// a new device or mode is used from the next start.
void read_settings(DeckLinkOutput *output, zub_data_t *settings)
{
	output->deviceHash = zub_data_get_string(settings, "device_hash");
	output->modeID = zub_data_get_int(settings, "mode_id");
	// 0 is no keying, 1 external and 2 internal, the same values that the property list offers and
	// BeginOutput tests.
	output->keyerMode = (int)zub_data_get_int(settings, "keyer");
}

void *decklink_output_create(zub_data_t *settings, zub_output_t *output)
{
	// The returned object is the data pointer that the other callbacks cast back, and
	// decklink_destroy deletes it.
	auto *decklinkOutput = new DeckLinkOutput(output, deviceEnum);
	read_settings(decklinkOutput, settings);
	return decklinkOutput;
}

void decklink_output_update(void *data, zub_data_t *settings)
{
	read_settings(static_cast<DeckLinkOutput *>(data), settings);
}

// Checks everything that can refuse the start, prepares the conversions and the keyer, activates
// the instance and only then asks the core for data. Any failure returns false.
bool decklink_output_start(void *data)
{
	auto *decklink = static_cast<DeckLinkOutput *>(data);
	struct zub_audio_info aoi;
	// Only the presence of audio matters here; the values in aoi are not used.
	if (!zub_get_audio_info(&aoi)) {
		blog(LOG_WARNING, "No active audio");
		return false;
	}
	if (decklink->deviceHash.empty())
		return false;

	// Zero means that no video frame has come yet. Without this reset, audio of a new run would be
	// measured against the first frame of the previous one.
	decklink->start_timestamp = 0;

	DeckLinkDevice *device = deviceEnum->FindDeviceByHash(decklink->deviceHash.c_str());
	if (!device)
		return false;

	// From here on each path falls through to the Release below, so the reference from the lookup
	// is not leaked when a check fails.
	bool started = false;
	DeckLinkDeviceMode *mode = device->OutputModeById(decklink->modeID);
	struct zub_video_info ovi;
	if (!mode) {
		blog(LOG_ERROR, "%s: Start failed: no output mode %lld", DECKLINK_LOG_NAME,
		     decklink->modeID);
	} else if (!zub_get_video_info(&ovi)) {
		blog(LOG_ERROR, "%s: Start failed: could not retrieve zub_video_info!",
		     DECKLINK_LOG_NAME);
	} else if (!mode->HasFrameRate(ovi.fps_num, ovi.fps_den)) {
		blog(LOG_ERROR, "%s: Start failed: FPS mismatch!", DECKLINK_LOG_NAME);
	} else {
		// Must be set before Activate, because BeginOutput sizes the card frame from these two
		// fields.
		decklink->width = mode->GetWidth();
		decklink->height = mode->GetHeight();

		struct video_scale_info to = {};
		// Keying needs an alpha channel, hence BGRA at 4 bytes a pixel; otherwise UYVY at 2.
		// BeginOutput makes the same choice from keyerMode, and the two must agree or the rows
		// copied to the card would not fit its frame.
		to.format = decklink->keyerMode != 0 ? VIDEO_FORMAT_BGRA : VIDEO_FORMAT_UYVY;
		to.width = (uint32_t)decklink->width;
		to.height = (uint32_t)decklink->height;
		to.range = VIDEO_RANGE_DEFAULT;
		to.colorspace = VIDEO_CS_DEFAULT;
		zub_output_set_video_conversion(decklink->GetOutput(), &to);

		// Stored on the device first, since BeginOutput reads it from there when it sets up the
		// keyer.
		device->SetKeyerMode(decklink->keyerMode);
		if (decklink->Activate(device, decklink->modeID)) {
			// The same layout that BeginOutput opens on the card: 48 kHz, 16-bit, interleaved
			// stereo. The trimming in decklink_output_raw_audio relies on it too.
			struct audio_convert_info conversion = {};
			conversion.format = AUDIO_FORMAT_16BIT;
			conversion.speakers = SPEAKERS_STEREO;
			conversion.samples_per_sec = 48000;
			zub_output_set_audio_conversion(decklink->GetOutput(), &conversion);
			started = zub_output_begin_data_capture(decklink->GetOutput(), 0);
		}
	}
	// Drops the reference of the lookup only; an active instance holds its own.
	device->Release();
	return started;
}

void decklink_output_stop(void *data, uint64_t)
{
	auto *decklink = static_cast<DeckLinkOutput *>(data);
	// Data capture ends before the instance goes, so the raw callbacks stop being fed first.
	zub_output_end_data_capture(decklink->GetOutput());
	decklink->Deactivate();
}

void decklink_output_raw_video(void *data, struct video_data *frame)
{
	auto *decklink = static_cast<DeckLinkOutput *>(data);
	// The first frame fixes the start time, which opens the gate for audio.
	if (!decklink->start_timestamp)
		decklink->start_timestamp = frame->timestamp;
	decklink->DisplayVideoFrame(frame);
}

// Aligns audio with the first video frame: nothing is written before that frame, blocks that end
// by then are dropped, and a block that straddles it loses its head.
void decklink_output_raw_audio(void *data, struct audio_data *frames)
{
	auto *decklink = static_cast<DeckLinkOutput *>(data);
	const uint64_t start = decklink->start_timestamp;
	if (!start)
		return;

	// A shallow copy, so that moving the data pointer and the count leaves the caller's record as
	// it was.
	struct audio_data in = *frames;
	if (in.timestamp < start) {
		// End of the block in nanoseconds. 1024 frames last about 21.3 ms, so a block that begins
		// 10 ms before the start ends after it and is kept in part.
		const uint64_t end = in.timestamp + (uint64_t)in.frames * 1000000000ULL / 48000;
		if (end <= start)
			return;
		// Frames that lie before the start, rounded down. 10 ms early gives 10000000 * 48000 /
		// 1000000000 = 480 frames, which is 1920 bytes at 4 bytes a frame and leaves 544 of 1024.
		// As the block ends after the start, cut cannot exceed its frame count.
		const uint32_t cut = (uint32_t)((start - in.timestamp) * 48000 / 1000000000ULL);
		in.data[0] += (size_t)cut * 4;
		in.frames -= cut;
		in.timestamp = start;
	}
	decklink->WriteAudio(&in);
}

bool decklink_output_device_changed(zub_properties_t *props, zub_property_t *list,
				    zub_data_t *settings)
{
	DeckLinkDevice *device =
	    decklink_device_lists_begin(props, list, settings, {"mode_id", "keyer"});
	// Without a device the helper has already put the saved mode in the list, so nothing is left
	// to fill.
	if (!device)
		return true;
	zub_property_t *modeList = zub_properties_get(props, "mode_id");
	zub_property_t *keyerList = zub_properties_get(props, "keyer");

	struct zub_video_info ovi;
	// Only modes at the core's current frame rate are offered, by the same test that the start
	// applies. Without video information the mode list stays empty.
	if (zub_get_video_info(&ovi)) {
		for (DeckLinkDeviceMode *mode : device->OutputModeList())
			if (mode->HasFrameRate(ovi.fps_num, ovi.fps_den))
				zub_property_list_add_int(modeList, mode->GetName().c_str(),
							  mode->GetId());
	}
	// The keyer kinds depend on what the chosen device supports, while "Disabled" is there for any
	// device.
	zub_property_list_add_int(keyerList, "Disabled", 0);
	if (device->HasExternalKeying())
		zub_property_list_add_int(keyerList, "External", 1);
	if (device->HasInternalKeying())
		zub_property_list_add_int(keyerList, "Internal", 2);
	// The helper returned the device with a reference that belongs to this function.
	device->Release();
	return true;
}

zub_properties_t *decklink_output_get_properties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *list =
	    zub_properties_add_list(props, "device_hash", module_text("Device"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	// The mode and keyer lists are created empty below; this callback fills them for the chosen
	// device.
	zub_property_set_modified_callback(list, decklink_output_device_changed);
	deviceEnum->FillDeviceList(list);
	zub_properties_add_list(props, "mode_id", module_text("Mode"), ZUB_COMBO_TYPE_LIST,
				ZUB_COMBO_FORMAT_INT);
	zub_properties_add_bool(props, "auto_start", module_text("AutoStart"));
	zub_properties_add_list(props, "keyer", module_text("Keyer"), ZUB_COMBO_TYPE_LIST,
				ZUB_COMBO_FORMAT_INT);
	return props;
}

} // namespace

/* Create, update and properties run on the interface thread; start and stop on the core's
 * threads; raw_video and raw_audio on the core's raw output threads while data capture
 * runs (the core stops them before stop releases the instance). */
const struct zub_output_info decklink_output_info = [] {
	struct zub_output_info info = {};
	info.id = "decklink_output";
	info.flags = ZUB_OUTPUT_AV;
	info.get_name = decklink_get_name;
	info.create = decklink_output_create;
	info.destroy = decklink_destroy;
	info.start = decklink_output_start;
	info.stop = decklink_output_stop;
	info.raw_video = decklink_output_raw_video;
	info.raw_audio = decklink_output_raw_audio;
	info.update = decklink_output_update;
	info.get_properties = decklink_output_get_properties;
	return info;
}();
