/* Building the AAC bitrate map from the registered encoders' bitrate properties, and the
 * lookups over it. */
#include "aac-bitrate-map.h"

#include "main-window-services.h"
#include "zub-app.h"

#include <zub.h>
#include <zub-encoder.h>
#include <zub-properties.h>
#include <util/base.h>
#include <util/dstr.h>

#include <array>
#include <cstring>
#include <strings.h>

namespace
{

constexpr const char *kFallbackEncoder = "ffmpeg_aac";
// Lowest priority first: a later encoder overwrites the bitrates it shares with earlier ones.
// Index 0 must stay the fallback, because the last pass of BuildAacBitrateMap starts at 1.
constexpr std::array<const char *, 4> kPreferredEncoders = {kFallbackEncoder, "mf_aac",
							    "libfdk_aac", "CoreAudio_AAC"};
constexpr int kDefaultBitrate = 192;
constexpr int kUnusableBitrate = 10000;

const char *DisplayName(const char *id)
{
	// The result goes to %s in log lines, where a null pointer would be undefined behaviour.
	const char *name = zub_encoder_get_display_name(id);
	return name ? name : "(null)";
}

bool IsAac(const char *id)
{
	const char *codec = zub_get_encoder_codec(id);
	return codec && strcasecmp(codec, "AAC") == 0;
}

/* Lets the encoder's bitrate list fit the profile's sample rate where it depends on it. */
void ApplyProfileSampleRate(const char *id, zub_property_t *samplerate)
{
	zub_data_t *defaults = zub_encoder_defaults(id);
	if (!defaults) {
		blog(LOG_ERROR,
		     "Failed to get defaults for encoder '%s' (%s) while populating bitrate map",
		     DisplayName(id), id);
		return;
	}
	ZUBApp *app = App();
	MainWindowServices *window = app ? app->MainWindow() : nullptr;
	if (window) {
		config_t *profile = window->GetProfileConfig();
		if (profile)
			zub_data_set_int(
			    defaults, "samplerate",
			    (long long)config_get_uint(profile, "Audio", "SampleRate"));
		// Without a profile config this still runs, with the encoder's own default sample rate in
		// the settings.
		zub_property_modified(samplerate, defaults);
	} else {
		blog(LOG_ERROR, "Failed to get main window while populating bitrate map");
	}
	zub_data_release(defaults);
}

// Every entry is written with map[value] = id, which replaces an earlier encoder's claim, so the
// order of the calls decides which encoder wins a bitrate.
void AddBitrates(AacBitrateMapping &map, const char *id)
{
	zub_properties_t *props = zub_get_encoder_properties(id);
	if (!props) {
		blog(LOG_ERROR, "Failed to get properties for encoder '%s' (%s)", DisplayName(id),
		     id);
		return;
	}

	// This comes before the bitrate property is fetched, so that the type, range and items read
	// below are those left after the sample rate was applied.
	if (zub_property_t *samplerate = zub_properties_get(props, "samplerate"))
		ApplyProfileSampleRate(id, samplerate);

	zub_property_t *bitrate = zub_properties_get(props, "bitrate");
	const enum zub_property_type type = zub_property_get_type(bitrate);
	if (type == ZUB_PROPERTY_INT) {
		const int max = zub_property_int_max(bitrate);
		const int step = zub_property_int_step(bitrate);
		// A minimum of 64, a maximum of 320 and a step of 32 map 64, 96 and so on up to 320, nine
		// entries. A step of zero or less counts as 1, since the loop would otherwise not advance
		// towards max.
		for (int value = zub_property_int_min(bitrate); value <= max;
		     value += step > 0 ? step : 1)
			map[value] = id;
	} else if (type == ZUB_PROPERTY_LIST) {
		const enum zub_combo_format format = zub_property_list_format(bitrate);
		if (format != ZUB_COMBO_FORMAT_INT) {
			blog(LOG_ERROR,
			     "Encoder '%s' (%s) returned bitrate ZUB_PROPERTY_LIST property of "
			     "unhandled format %d",
			     DisplayName(id), id, (int)format);
		} else {
			const size_t count = zub_property_list_item_count(bitrate);
			// Disabled items are not written, so an earlier encoder keeps such a bitrate if it
			// offered it.
			for (size_t i = 0; i < count; i++)
				if (!zub_property_list_item_disabled(bitrate, i))
					map[(int)zub_property_list_item_int(bitrate, i)] = id;
		}
	} else {
		blog(LOG_ERROR, "Encoder '%s' (%s) returned bitrate property of unhandled type %d",
		     DisplayName(id), id, (int)type);
	}
	zub_properties_destroy(props);
}

bool Preferred(const char *id)
{
	for (const char *preferred : kPreferredEncoders)
		if (strcmp(preferred, id) == 0)
			return true;
	return false;
}

} // namespace

// Fills the map in three passes of rising priority: the fallback, then the other AAC encoders in
// enumeration order, then the remaining preferred ones in array order. If the fallback and
// "libfdk_aac" both offer 128, the entry for 128 ends up as "libfdk_aac".
AacBitrateMapping BuildAacBitrateMap()
{
	struct zub_audio_info info = {};
	// The comparison relies on the layouts with more than two channels having larger enum values
	// than stereo. If the audio info can't be had, surround is false and "mf_aac" stays a
	// candidate.
	const bool surround = zub_get_audio_info(&info) && info.speakers > SPEAKERS_STEREO;

	AacBitrateMapping map;
	AddBitrates(map, kFallbackEncoder);

	const char *id = nullptr;
	// Preferred ids are left out here; otherwise the fallback could overwrite other encoders, and
	// "mf_aac" would get in even with surround sound.
	for (size_t i = 0; zub_enum_encoder_types(i, &id); i++)
		if (!Preferred(id) && IsAac(id))
			AddBitrates(map, id);

	for (size_t i = 1; i < kPreferredEncoders.size(); i++) {
		const char *preferred = kPreferredEncoders[i];
		if (!IsAac(preferred))
			continue;
		if (surround && strcmp(preferred, "mf_aac") == 0)
			continue;
		AddBitrates(map, preferred);
	}

	if (map.empty()) {
		blog(LOG_ERROR, "Could not enumerate any AAC encoder bitrates");
		return map;
	}
	struct dstr lines = {};
	for (const auto &entry : map)
		dstr_catf(&lines, "\n\t%3d kbit/s: '%s' (%s)", entry.first,
			  DisplayName(entry.second.c_str()), entry.second.c_str());
	blog(LOG_DEBUG, "AAC encoder bitrate mapping:%s", lines.array);
	dstr_free(&lines);
	return map;
}

const AacBitrateMapping &AacBitrateMap()
{
	// The speaker layout and profile sample rate found at the first call are built in; changing
	// them later does not alter this map.
	static const AacBitrateMapping map = BuildAacBitrateMap();
	return map;
}

// With 64, 128 and 256 mapped, a request for 128 gives 128, 100 gives 128 (the next above,
// although 64 is offered too), and 300 gives 256.
int FindNearestAacBitrateIn(const AacBitrateMapping &map, int bitrate)
{
	auto usable = [](int value) { return value < kUnusableBitrate; };
	auto exact = map.find(bitrate);
	if (exact != map.end() && usable(exact->first))
		return bitrate;
	for (auto it = map.upper_bound(bitrate); it != map.end(); ++it)
		if (usable(it->first))
			return it->first;
	// lower_bound may return end(), so the iterator steps back before it is read; the first entry
	// looked at is then the largest one below bitrate.
	for (auto it = map.lower_bound(bitrate); it != map.begin();) {
		--it;
		if (usable(it->first))
			return it->first;
	}
	return kDefaultBitrate;
}

int FindNearestAacBitrate(int bitrate)
{
	return FindNearestAacBitrateIn(AacBitrateMap(), bitrate);
}

const char *AacEncoderForBitrate(int bitrate)
{
	const AacBitrateMapping &map = AacBitrateMap();
	// Only an exact match counts, so pass a bitrate that FindNearestAacBitrate returned. Even then
	// the result is null if that was the default 192 and nothing is mapped there.
	auto it = map.find(bitrate);
	return it == map.end() ? nullptr : it->second.c_str();
}
