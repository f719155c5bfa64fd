/* The stand-in's model table: one row per card model with its connectors, frame stores,
 * audio systems, SDI and HDMI capabilities and the format classes it supports. */
#pragma once

#include "aja-kit-enums.h"

#include <string>

namespace ajakit
{

/* Format classes, a bit each; a model supports the formats of its classes. */
enum : uint32_t {
	kSD = 1 << 0,     /* 525 and 625 */
	kHD = 1 << 1,     /* 720, 1080 and 2Kx1080 */
	kFilm2K = 1 << 2, /* 2048x1556 */
	kQuad = 1 << 3,   /* 4K as four 1080 squares */
	kUHD = 1 << 4,    /* 3840 and 4096 two-sample interleave */
	kHFR = 1 << 5,    /* 4K at 47.95 fps and above */
	k8K = 1 << 6,     /* 7680 and 8192 */
};

struct Model {
	NTV2DeviceID id;
	const char *name;       /* model name, "KONA 5" */
	const char *short_name; /* short name, "Kona5" */
	uint32_t sdi_in, sdi_out, hdmi_in, hdmi_out, analog_in, analog_out;
	uint32_t frame_stores, audio_systems;
	bool bidirectional, sdi_3g, sdi_12g, routing_12g, level_conversion, multi_format;
	bool mixer, sdi_monitor;
	uint32_t hdmi_version;
	uint32_t format_classes;
	bool rgb24; /* 24-bit BGR and RGB frame buffers */
	bool multi_raster; /* HDMI multi-view of the four SDI inputs */
};

/* The row of a device ID, a model name or a short name; null when unknown. */
const Model *find_model(NTV2DeviceID id);
const Model *find_model(const std::string &name);
/* Bytes a pixel takes in the frame-buffer formats the stand-in lays out; 0 for others. */
uint32_t bytes_per_pixel(NTV2FrameBufferFormat fbf);
/* Makes every device of the ID report count frame buffers (-1: the model's own). */
void set_frame_buffer_override(NTV2DeviceID id, int count);
/* Makes every device of the ID able to use exactly the input sources whose bits (1 << source)
 * are set in mask (-1: the model's own). */
void set_input_source_override(NTV2DeviceID id, int64_t mask);
/* Whether the model's classes include the format. */
bool model_has_format(const Model &m, NTV2VideoFormat f);

} // namespace ajakit
