/* How the playback engine maps FFmpeg's picture and sample descriptions onto the core's:
 * the conversion target of each decoded pixel format, video formats, colour spaces,
 * transfer characteristics, sample formats and speaker layouts.  Pure functions, any
 * thread. */
#pragma once

#include "media-io/audio-format.h"
#include "media-io/video-format.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

/* Transfer characteristics of a delivered frame (its trc field). */
enum mp_transfer {
	MP_TRC_DEFAULT = 0,
	MP_TRC_SRGB = 1,
	MP_TRC_PQ = 2,
	MP_TRC_HLG = 3,
};

/* The pixel format a decoded picture is delivered in: itself when the core takes it
 * directly, else the nearest layout the core takes (BGRA for everything without one). */
enum AVPixelFormat mp_conversion_target(enum AVPixelFormat decoded);

/* The core's video format of a conversion target; VIDEO_FORMAT_NONE for the others. */
enum video_format mp_video_format(enum AVPixelFormat target);

/* The core's colour space of a picture's matrix and transfer. */
enum video_colorspace mp_color_space(enum AVColorSpace space,
				     enum AVColorTransferCharacteristic trc);

/* The transfer characteristic (enum mp_transfer) of a picture. */
uint8_t mp_transfer_of(enum AVColorTransferCharacteristic trc);

/* The scaler's coefficient table (SWS_CS_*) for a picture's matrix. */
int mp_scaler_coefficients(enum AVColorSpace space);

/* The core's sample format of a decoded sample format; AUDIO_FORMAT_UNKNOWN for double
 * and 64-bit samples, which are not delivered. */
enum audio_format mp_audio_format(enum AVSampleFormat format);

/* The speaker layout of a channel count; SPEAKERS_UNKNOWN for counts without one. */
enum speaker_layout mp_speaker_layout(int channels);
