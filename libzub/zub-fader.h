/* Faders and volume meters: the two objects a mixer strip binds to an audio source, and
 * the conversions between decibels and linear multipliers.
 *
 * A fader maps a slider position (deflection 0 ... 1), decibels and the source's volume
 * multiplier along a curve, sets the source's volume when moved and reports volume
 * changes made elsewhere through its callbacks.  A meter taps the source's audio after
 * filters and reports per block the magnitude, peak and input peak of each channel in dB.
 *
 * Both are made and changed on the interface thread.  Callbacks run with only the
 * object's callback lock held, so they may read the object; a meter's callbacks run on
 * the thread that pushes the source's audio.  Neither object holds a reference on its
 * source: the source's "destroy" signal detaches them. */
#pragma once

#include "util/c99defs.h"
#include "zub-source.h"
#include "media-io/media-io-defs.h"

ZUB_EXTERN_C_BEGIN

/* 10^(db / 20); infinities and NaN give 0. */
EXPORT float zub_db_to_mul(float db);
/* 20 log10(mul); 0 gives -infinity. */
EXPORT float zub_mul_to_db(float mul);

enum zub_fader_type {
	ZUB_FADER_CUBIC,
	ZUB_FADER_IEC,
	ZUB_FADER_LOG,
};

enum zub_peak_meter_type {
	ZUB_SAMPLE_PEAK_METER,
	ZUB_TRUE_PEAK_METER,
};

typedef struct zub_fader zub_fader_t;
typedef struct zub_volmeter zub_volmeter_t;

/* Called with the new dB when the attached source's volume changed elsewhere. */
typedef void (*zub_fader_changed_t)(void *param, float db);
/* Called per audio block with three arrays of MAX_AUDIO_CHANNELS dB values, lent for the
 * call: magnitude and peak after the source's volume, and the peak before it. */
typedef void (*zub_volmeter_updated_t)(void *param, const float magnitude[MAX_AUDIO_CHANNELS],
				       const float peak[MAX_AUDIO_CHANNELS],
				       const float input_peak[MAX_AUDIO_CHANNELS]);

/* A new fader at 0 dB; null for an unknown type.  Free with zub_fader_destroy. */
EXPORT zub_fader_t *zub_fader_create(enum zub_fader_type type);
/* Detaches and frees; null is ignored. */
EXPORT void zub_fader_destroy(zub_fader_t *fader);
/* Sets the dB (and the attached source's volume).  False when the value was clamped to
 * the curve's range (above 0 dB to 0, below the lowest to -infinity) and for null. */
EXPORT bool zub_fader_set_db(zub_fader_t *fader, const float db);
EXPORT float zub_fader_get_db(zub_fader_t *fader);
EXPORT bool zub_fader_set_deflection(zub_fader_t *fader, const float def);
EXPORT float zub_fader_get_deflection(zub_fader_t *fader);
EXPORT bool zub_fader_set_mul(zub_fader_t *fader, const float mul);
EXPORT float zub_fader_get_mul(zub_fader_t *fader);
/* Follows source's volume from now on; false when either is null. */
EXPORT bool zub_fader_attach_source(zub_fader_t *fader, zub_source_t *source);
EXPORT void zub_fader_detach_source(zub_fader_t *fader);
/* An entry is the pair (callback, param); removal removes the first equal pair. */
EXPORT void zub_fader_add_callback(zub_fader_t *fader, zub_fader_changed_t callback, void *param);
EXPORT void zub_fader_remove_callback(zub_fader_t *fader, zub_fader_changed_t callback,
				      void *param);

/* A new meter; the fader type is only stored.  Free with zub_volmeter_destroy. */
EXPORT zub_volmeter_t *zub_volmeter_create(enum zub_fader_type type);
EXPORT void zub_volmeter_destroy(zub_volmeter_t *volmeter);
/* Taps source's audio from now on; false when either is null. */
EXPORT bool zub_volmeter_attach_source(zub_volmeter_t *volmeter, zub_source_t *source);
EXPORT void zub_volmeter_detach_source(zub_volmeter_t *volmeter);
/* Sample peak or interpolated true peak (any other value counts as sample peak). */
EXPORT void zub_volmeter_set_peak_meter_type(zub_volmeter_t *volmeter,
					     enum zub_peak_meter_type peak_meter_type);
/* Stored for displays; 0 is ignored. */
EXPORT void zub_volmeter_set_update_interval(zub_volmeter_t *volmeter, const unsigned int ms);
EXPORT unsigned int zub_volmeter_get_update_interval(zub_volmeter_t *volmeter);
/* Channels to show: the source's, at most the core's (2 without audio); 0 detached. */
EXPORT int zub_volmeter_get_nr_channels(zub_volmeter_t *volmeter);
EXPORT void zub_volmeter_add_callback(zub_volmeter_t *volmeter, zub_volmeter_updated_t callback,
				      void *param);
EXPORT void zub_volmeter_remove_callback(zub_volmeter_t *volmeter, zub_volmeter_updated_t callback,
					 void *param);

ZUB_EXTERN_C_END
