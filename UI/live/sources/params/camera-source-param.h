/* The camera record ("dshow_input") with its chroma key part, the helpers that write it
 * into a source and read it back, and the camera questions of the main window (a device
 * already in use, the device's own configuration dialog).  Interface thread. */
#pragma once

#include "zub.h"

#include <cstdint>
#include <string>

/* The chroma key filter of a camera, in record form: colour 0xRRGGBB, values as the filter
 * stores them. */
struct ChromaKeyParam {
	bool enabled = false;
	int32_t opacity = 100;         /* percent */
	uint32_t key_color = 0x00FF00; /* green */
	int32_t similarity = 400;      /* 1-1000 */
	int32_t smoothness = 80;       /* 1-1000 */
	int32_t spill = 100;           /* key colour spill reduction, 1-1000 */
	float gamma = 0;
	float brightness = 0;
	float contrast = 0;
};

struct CameraSourceParam {
	std::string name;
	std::string device_id; /* "video_device_id" */
	std::string resolution = "1280x720";
	bool active = true;
	bool flip_v = false; /* "filp_v": stored and read back, applied by nothing */
	bool flip_h = false; /* "filp_h" */
	int32_t audio_output_mode = 0;
	bool use_custom_audio_device = false;
	std::string audio_device_id;
	ChromaKeyParam chroma;

	/* A new "dshow_input" source (an empty name becomes the type's unique name first),
	 * written as UpdateCameraSource writes it.  Null when it could not be created; else a
	 * new reference the caller releases. */
	zub_source_t *CreateSource();
};

/* Writes the record into the source's own settings (a new object when it has none): the
 * device, "resolution" with "res_type" 1 (custom), "active", the audio keys and the flips,
 * with the capture defaults; then brings the chroma key filter in line and updates the
 * source.  Always true. */
bool UpdateCameraSource(zub_source_t *source, const CameraSourceParam &param);

/* Reads the source's name, camera keys and, when it carries a chroma key filter with
 * settings, the filter's state and values.  False, the record unchanged, when there is no
 * source or no settings; fields not read keep their values. */
bool ReadCameraSourceParam(zub_source_t *source, CameraSourceParam &param);

/* Brings the source's chroma key filter (named after the display name of
 * "chroma_key_filter") in line with chroma: added when enabled and missing, enabled or
 * disabled, its settings written and updated.  A disabled filter stays on the source.
 * False when there was nothing to do (no filter and not enabled). */
bool ApplyChromaKeyFilter(zub_source_t *source, const ChromaKeyParam &chroma);

/* True when an existing "dshow_input" source has "video_device_id" device_id. */
bool IsCameraDeviceInUse(const std::string &device_id);

/* Presses the camera source's "video_config" button, which opens the device's own
 * configuration dialog.  Nothing for a null source or a type without the button. */
void OpenCameraConfigDialog(zub_source_t *source);
