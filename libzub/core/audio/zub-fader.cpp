// Faders: decibel conversions, the three deflection curves and a fader that follows and
// sets the volume of one source.
#include "zub-fader.h"
#include "zub-source-audio.h"
#include "zub-internal.h"
#include "util/base.h"

#include <math.h>

// Converts levels between decibels, linear multipliers and fader positions, and keeps each fader's
// level in step with the volume of an attached source. The setters for position and multiplier
// turn their value into decibels and end in zub_fader_set_db, which clamps it, stores it and then
// passes the multiplier to the source. Volume changes made elsewhere arrive through the source's
// "volume" signal, which updates the stored level and runs the callbacks. One mutex guards the
// level and the source pointer, a second one the callback list.
float zub_db_to_mul(float db)
{
	return isfinite(db) ? powf(10.0f, db / 20.0f) : 0.0f;
}

float zub_mul_to_db(float mul)
{
	// Silence is -INFINITY dB throughout, and zub_db_to_mul maps it back to 0.
	return mul == 0.0f ? -INFINITY : 20.0f * log10f(mul);
}

/* ---------------------------------------------------------------------------------------
 * Curves */

static float cubic_def_to_db(float def)
{
	if (def == 1.0f)
		return 0.0f;
	if (def <= 0.0f)
		return -INFINITY;
	// Position 0.5 gives a multiplier of 0.125, about -18.06 dB; cubic_db_to_def takes the cube
	// root to get back to 0.5.
	return zub_mul_to_db(def * def * def);
}

static float cubic_db_to_def(float db)
{
	if (db == 0.0f)
		return 1.0f;
	if (db == -INFINITY)
		return 0.0f;
	return cbrtf(zub_db_to_mul(db));
}

// Piecewise linear, each segment measured from its upper end, where it meets its neighbour.
// Position 0.6 gives (0.6 - 0.75) / 0.25 * 11 - 9 = -15.6 dB.
static float iec_def_to_db(float def)
{
	if (def == 1.0f)
		return 0.0f;
	if (def <= 0.0f)
		return -INFINITY;
	if (def >= 0.75f)
		return (def - 1.0f) / 0.25f * 9.0f;
	if (def >= 0.5f)
		return (def - 0.75f) / 0.25f * 11.0f - 9.0f;
	if (def >= 0.3f)
		return (def - 0.5f) / 0.2f * 10.0f - 20.0f;
	if (def >= 0.15f)
		return (def - 0.3f) / 0.15f * 10.0f - 30.0f;
	if (def >= 0.075f)
		return (def - 0.15f) / 0.075f * 10.0f - 40.0f;
	if (def >= 0.025f)
		return (def - 0.075f) / 0.05f * 10.0f - 50.0f;
	if (def >= 0.001f)
		return (def - 0.025f) / 0.025f * 90.0f - 60.0f;
	return -INFINITY;
}

// Inverts those segments from the loudest down, so each test relies on the ones above it having
// failed. -15.6 dB gives (-15.6 + 20) / 11 * 0.25 + 0.5 = 0.6.
static float iec_db_to_def(float db)
{
	if (db == 0.0f)
		return 1.0f;
	if (db == -INFINITY)
		return 0.0f;
	if (db >= -9.0f)
		return (db + 9.0f) / 9.0f * 0.25f + 0.75f;
	if (db >= -20.0f)
		return (db + 20.0f) / 11.0f * 0.25f + 0.5f;
	if (db >= -30.0f)
		return (db + 30.0f) / 10.0f * 0.2f + 0.3f;
	if (db >= -40.0f)
		return (db + 40.0f) / 10.0f * 0.15f + 0.15f;
	if (db >= -50.0f)
		return (db + 50.0f) / 10.0f * 0.075f + 0.075f;
	if (db >= -60.0f)
		return (db + 60.0f) / 10.0f * 0.05f + 0.025f;
	if (db >= -114.0f)
		return (db + 150.0f) / 90.0f * 0.025f;
	return 0.0f;
}

#define LOG_OFFSET_DB 6.0f
#define LOG_RANGE_DB 96.0f
// Both logarithms are written out as numbers, so a change to the offset or the range means
// recomputing them; 17 is (96 + 6) / 6.
#define LOG_OFFSET_VAL 2.0086002f /* log10(LOG_OFFSET_DB + LOG_RANGE_DB) */
#define LOG_RANGE_VAL 1.2304490f  /* log10(17) */

static float log_def_to_db(float def)
{
	if (def >= 1.0f)
		return 0.0f;
	if (def <= 0.0f)
		return -INFINITY;
	// The offset makes the curve meet 0 dB at position 1: -102 / 17 + 6 = 0. Position 0.5 gives
	// about -18.74 dB.
	return -(LOG_RANGE_DB + LOG_OFFSET_DB) *
		   powf((LOG_RANGE_DB + LOG_OFFSET_DB) / LOG_OFFSET_DB, -def) +
	       LOG_OFFSET_DB;
}

static float log_db_to_def(float db)
{
	if (db >= 0.0f)
		return 1.0f;
	if (db <= -96.0f)
		return 0.0f;
	// Solves the log_def_to_db expression for the position: at -18.74 dB, (2.0086 - log10(24.74))
	// / 1.2304 is about 0.5.
	return (-log10f(-db + LOG_OFFSET_DB) + LOG_OFFSET_VAL) / LOG_RANGE_VAL;
}

/* ---------------------------------------------------------------------------------------
 * The fader */

struct fader_callback {
	zub_fader_changed_t callback;
	void *param;
};

struct zub_fader {
	pthread_mutex_t mutex;
	float (*def_to_db)(float);
	float (*db_to_def)(float);
	zub_source_t *source;
	enum zub_fader_type type;
	float max_db;
	// Levels below this are stored as -INFINITY.
	float min_db;
	float cur_db;
	// Set by zub_fader_set_db and cleared by the next "volume" signal, which is then dropped, so
	// that the fader's own change is not taken for an outside one.
	bool ignore_next_signal;

	// Separate from mutex, so that callbacks run with the level unlocked and may call the getters.
	pthread_mutex_t callback_mutex;
	DARRAY(struct fader_callback) callbacks;
};

zub_fader_t *zub_fader_create(enum zub_fader_type type)
{
	float (*def_to_db)(float);
	float (*db_to_def)(float);
	float min_db = -INFINITY;
	switch (type) {
	case ZUB_FADER_CUBIC:
		def_to_db = cubic_def_to_db;
		db_to_def = cubic_db_to_def;
		break;
	case ZUB_FADER_IEC:
		def_to_db = iec_def_to_db;
		db_to_def = iec_db_to_def;
		break;
	case ZUB_FADER_LOG:
		def_to_db = log_def_to_db;
		db_to_def = log_db_to_def;
		min_db = -96.0f;
		break;
	default:
		return nullptr;
	}

	// Zeroed memory already means no source, an empty callback list and a clear signal flag.
	zub_fader_t *fader = static_cast<zub_fader_t *>(bzalloc(sizeof(zub_fader_t)));
	if (pthread_mutex_init(&fader->mutex, nullptr) != 0) {
		bfree(fader);
		return nullptr;
	}
	if (pthread_mutex_init(&fader->callback_mutex, nullptr) != 0) {
		pthread_mutex_destroy(&fader->mutex);
		bfree(fader);
		return nullptr;
	}
	fader->def_to_db = def_to_db;
	fader->db_to_def = db_to_def;
	fader->type = type;
	fader->max_db = 0.0f;
	fader->min_db = min_db;
	fader->cur_db = 0.0f;
	return fader;
}

void zub_fader_destroy(zub_fader_t *fader)
{
	if (!fader)
		return;
	// The signal handlers hold this fader as their parameter, so they must be disconnected before
	// its mutexes and memory go.
	zub_fader_detach_source(fader);
	da_free(fader->callbacks);
	pthread_mutex_destroy(&fader->callback_mutex);
	pthread_mutex_destroy(&fader->mutex);
	bfree(fader);
}

// Returns false when the level was clamped, though the clamped level is still stored and sent: +3
// dB becomes 0 dB, and -100 dB on a log fader becomes -INFINITY.
bool zub_fader_set_db(zub_fader_t *fader, const float db)
{
	if (!fader)
		return false;

	pthread_mutex_lock(&fader->mutex);
	bool clamped = false;
	fader->cur_db = db;
	if (fader->cur_db > fader->max_db) {
		fader->cur_db = fader->max_db;
		clamped = true;
	}
	if (fader->cur_db < fader->min_db) {
		fader->cur_db = -INFINITY;
		clamped = true;
	}
	fader->ignore_next_signal = true;
	// Copied out so that the source is called without the lock; fader_volume_changed takes the
	// same mutex and would block if the signal arrived on this thread during the call.
	zub_source_t *source = fader->source;
	float mul = zub_db_to_mul(fader->cur_db);
	pthread_mutex_unlock(&fader->mutex);

	if (source)
		zub_source_set_volume(source, mul);
	return !clamped;
}

float zub_fader_get_db(zub_fader_t *fader)
{
	if (!fader)
		return 0.0f;
	pthread_mutex_lock(&fader->mutex);
	float db = fader->cur_db;
	pthread_mutex_unlock(&fader->mutex);
	return db;
}

bool zub_fader_set_deflection(zub_fader_t *fader, const float def)
{
	if (!fader)
		return false;
	return zub_fader_set_db(fader, fader->def_to_db(def));
}

float zub_fader_get_deflection(zub_fader_t *fader)
{
	if (!fader)
		return 0.0f;
	pthread_mutex_lock(&fader->mutex);
	float def = fader->db_to_def(fader->cur_db);
	pthread_mutex_unlock(&fader->mutex);
	return def;
}

bool zub_fader_set_mul(zub_fader_t *fader, const float mul)
{
	if (!fader)
		return false;
	return zub_fader_set_db(fader, zub_mul_to_db(mul));
}

float zub_fader_get_mul(zub_fader_t *fader)
{
	if (!fader)
		return 0.0f;
	pthread_mutex_lock(&fader->mutex);
	float mul = zub_db_to_mul(fader->cur_db);
	pthread_mutex_unlock(&fader->mutex);
	return mul;
}

static void fader_volume_changed(void *param, calldata_t *data)
{
	zub_fader_t *fader = static_cast<zub_fader_t *>(param);

	pthread_mutex_lock(&fader->mutex);
	if (fader->ignore_next_signal) {
		fader->ignore_next_signal = false;
		pthread_mutex_unlock(&fader->mutex);
		return;
	}
	// An outside volume is not clamped: a multiplier of 2 is stored as about +6.02 dB, above
	// max_db.
	fader->cur_db = zub_mul_to_db((float)calldata_float(data, "volume"));
	float db = fader->cur_db;
	pthread_mutex_unlock(&fader->mutex);

	pthread_mutex_lock(&fader->callback_mutex);
	// The list lock is held during the calls, so a callback must not add or remove callbacks on
	// the same fader.
	for (size_t i = fader->callbacks.num; i > 0; i--) {
		struct fader_callback entry = fader->callbacks.array[i - 1];
		entry.callback(entry.param, db);
	}
	pthread_mutex_unlock(&fader->callback_mutex);
}

static void fader_source_destroyed(void *param, calldata_t *data)
{
	UNUSED_PARAMETER(data);
	zub_fader_detach_source(static_cast<zub_fader_t *>(param));
}

bool zub_fader_attach_source(zub_fader_t *fader, zub_source_t *source)
{
	if (!fader || !source)
		return false;

	zub_fader_detach_source(fader);
	signal_handler_t *signals = zub_source_get_signal_handler(source);
	signal_handler_connect(signals, "volume", fader_volume_changed, fader);
	signal_handler_connect(signals, "destroy", fader_source_destroyed, fader);
	float volume = zub_source_get_volume(source);

	pthread_mutex_lock(&fader->mutex);
	// Stored without taking a reference; the "destroy" handler clears it when the source goes.
	fader->source = source;
	fader->cur_db = zub_mul_to_db(volume);
	pthread_mutex_unlock(&fader->mutex);
	return true;
}

void zub_fader_detach_source(zub_fader_t *fader)
{
	if (!fader)
		return;
	// Taking and clearing the pointer in one locked step means that only one of two concurrent
	// calls disconnects. The last level stays in cur_db.
	pthread_mutex_lock(&fader->mutex);
	zub_source_t *source = fader->source;
	fader->source = nullptr;
	pthread_mutex_unlock(&fader->mutex);
	if (!source)
		return;

	signal_handler_t *signals = zub_source_get_signal_handler(source);
	signal_handler_disconnect(signals, "volume", fader_volume_changed, fader);
	signal_handler_disconnect(signals, "destroy", fader_source_destroyed, fader);
}

void zub_fader_add_callback(zub_fader_t *fader, zub_fader_changed_t callback, void *param)
{
	if (!fader) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", __func__, "fader");
		return;
	}
	struct fader_callback entry = {callback, param};
	pthread_mutex_lock(&fader->callback_mutex);
	// A function and parameter pair is stored once, so one removal is enough; the same function
	// with another parameter is a separate entry.
	bool present = false;
	for (size_t i = 0; i < fader->callbacks.num; i++)
		present |= fader->callbacks.array[i].callback == callback &&
			   fader->callbacks.array[i].param == param;
	if (!present)
		da_push_back(fader->callbacks, &entry);
	pthread_mutex_unlock(&fader->callback_mutex);
}

void zub_fader_remove_callback(zub_fader_t *fader, zub_fader_changed_t callback, void *param)
{
	if (!fader) {
		blog(LOG_DEBUG, "%s: Null '%s' parameter", __func__, "fader");
		return;
	}
	pthread_mutex_lock(&fader->callback_mutex);
	for (size_t i = 0; i < fader->callbacks.num; i++) {
		if (fader->callbacks.array[i].callback == callback &&
		    fader->callbacks.array[i].param == param) {
			da_erase(fader->callbacks, i);
			break;
		}
	}
	pthread_mutex_unlock(&fader->callback_mutex);
}
