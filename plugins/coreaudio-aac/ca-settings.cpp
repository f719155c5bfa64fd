/* "CoreAudio_AAC" settings: the default bitrate negotiated once per process and the form
 * whose sample rates and bitrates are the ones the converter reports. */
#include "ca-encoder.h"
#include "ca-library.h"
#include "media-io/audio-format.h"
#include "util/base.h"
#include "zub-data.h"
#include "zub-module.h"
#include "zub-video.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{

// Supplies the encoder's default settings and its settings form, both built from what the
// converter library reports. The default bitrate is searched once and then reused, while the form
// probes again each time it is built and refills its bitrates in the sample rate callback. Each
// search collects its steps in a local note log that becomes the tail of one message. Searches
// work in bits per second, settings in thousands of them.
constexpr uint32_t target_bitrate = 128000;
// Also the rate probed for bitrates when the sample rate setting is 0.
constexpr uint32_t probe_rate = 44100;

// Stays 128 unless the search finds only other bitrates; a search without any result leaves it
// alone too.
uint32_t default_bitrate = target_bitrate / 1000;
std::once_flag default_once;

uint32_t distance(uint32_t a, uint32_t b)
{
	// Subtracts the smaller from the larger, as an unsigned difference would otherwise wrap.
	return a > b ? a - b : b - a;
}

// Probes every format as 44.1 kHz stereo and keeps the candidate nearest to 128000. It writes
// default_bitrate without a lock, so it must run through call_once.
void find_default_bitrate()
{
	ca_note_log log(CA_MODULE_PREFIX);
	bool found = false;
	uint32_t best = 0;
	auto consider = [&](uint32_t candidate) {
		// The strict comparison lets the first candidate win a tie: with 120000 kept, a later
		// 136000 is equally far off and is ignored.
		if (!found || distance(candidate, target_bitrate) < distance(best, target_bitrate)) {
			found = true;
			best = candidate;
			log.note("Found new best match %u\n", best);
		}
	};
	for (size_t i = 0; i < ca_all_formats.count; i++) {
		const uint32_t format = ca_all_formats.formats[i];
		log.note("Trying %s (0x%x)\n", ca_format_name(format), format);
		AudioConverterRef converter = ca_probe_converter(format, probe_rate, 2, log);
		if (!converter)
			continue;
		std::vector<AudioValueRange> ranges;
		// The result needs no test, since a failed read leaves ranges empty and the loop below
		// does nothing.
		ca_converter_bitrates(converter, ranges, log);
		for (const AudioValueRange &r : ranges) {
			// Equal ends describe a single bitrate; otherwise both ends become candidates.
			const uint32_t lo = (uint32_t)r.mMinimum, hi = (uint32_t)r.mMaximum;
			consider(lo);
			if (lo != hi) {
				log.note("Got actual bit rate range: %u<->%u\n", lo, hi);
				consider(hi);
			}
		}
		ca.AudioConverterDispose(converter);
	}
	const uint32_t target = target_bitrate / 1000;
	if (found && best == target_bitrate) {
		blog(LOG_DEBUG, CA_MODULE_PREFIX "Default bitrate matching log for bitrate %u%s%s",
		     target, log.separator(), log.text().c_str());
	} else if (found) {
		blog(LOG_INFO,
		     CA_MODULE_PREFIX "Default bitrate (%u) isn't supported, returning %u as "
				      "closest match%s%s",
		     target, best / 1000, log.separator(), log.text().c_str());
		// The division drops the remainder, so a best match of 127500 would be stored as 127.
		default_bitrate = best / 1000;
	} else {
		blog(LOG_ERROR,
		     CA_MODULE_PREFIX "No matching bitrates found for target bitrate %u%s%s", target,
		     log.separator(), log.text().c_str());
	}
}

/* Adds a value once, noting whether it was new. */
void add_unique(std::vector<uint32_t> &list, uint32_t value, const char *added,
		const char *known, ca_note_log &log)
{
	// Both texts are printf formats that must take the value as their one %u.
	if (std::find(list.begin(), list.end(), value) != list.end()) {
		log.note(known, value);
		return;
	}
	list.push_back(value);
	log.note(added, value);
}

// Gathers the rates of all formats before adding any, so a rate shared by several formats appears
// once and the order is ascending. The entries go behind those already in the list.
void add_sample_rates(zub_property_t *list, const struct ca_format_list *formats)
{
	ca_note_log log(CA_MODULE_PREFIX);
	std::vector<uint32_t> rates;
	for (size_t i = 0; i < formats->count; i++) {
		const uint32_t format = formats->formats[i];
		log.note("Trying %s (0x%x)\n", ca_format_name(format), format);
		std::vector<AudioValueRange> ranges;
		ca_format_sample_rates(format, ranges, log);
		for (const AudioValueRange &r : ranges) {
			const uint32_t lo = (uint32_t)r.mMinimum, hi = (uint32_t)r.mMaximum;
			add_unique(rates, lo, "Adding sample rate %u\n",
				   "Sample rate %u already added\n", log);
			if (lo != hi) {
				log.note("Got actual sample rate range: %u<->%u\n", lo, hi);
				add_unique(rates, hi, "Adding sample rate %u\n",
					   "Sample rate %u already added\n", log);
			}
		}
	}
	if (rates.empty())
		blog(LOG_ERROR, CA_MODULE_PREFIX "Couldn't find available sample rates%s%s",
		     log.separator(), log.text().c_str());
	else if (!log.empty())
		blog(LOG_DEBUG, CA_MODULE_PREFIX "Sample rate enumeration log%s%s", log.separator(),
		     log.text().c_str());
	std::sort(rates.begin(), rates.end());
	for (uint32_t rate : rates)
		zub_property_list_add_int(list, std::to_string(rate).c_str(), rate);
}

/* Fills the bitrate list with what the converter offers at rate; a current bitrate that
 * is not offered is listed too, disabled, so the form still shows the setting. */
void fill_bitrates(zub_property_t *list, const struct ca_format_list *formats, uint32_t rate,
		   uint32_t current_kbps)
{
	// The list is refilled through the callback, so old entries must go first. If no bitrate is
	// found it stays empty.
	zub_property_list_clear(list);
	struct zub_audio_info aoi = {};
	zub_get_audio_info(&aoi);
	uint32_t channels = get_audio_channels(aoi.speakers);
	// A speaker layout that yields no channels is probed as stereo.
	if (!channels)
		channels = 2;

	ca_note_log log(CA_MODULE_PREFIX);
	std::vector<uint32_t> bitrates;
	for (size_t i = 0; i < formats->count; i++) {
		const uint32_t format = formats->formats[i];
		log.note("Trying %s (0x%x) at %g\u00a0hz\n", ca_format_name(format), format,
			 (double)rate);
		// Rate and channel count both go into the probe, so the list holds what is offered for
		// this combination.
		AudioConverterRef converter = ca_probe_converter(format, rate, channels, log);
		if (!converter)
			continue;
		std::vector<AudioValueRange> ranges;
		ca_converter_bitrates(converter, ranges, log);
		for (const AudioValueRange &r : ranges) {
			const uint32_t lo = (uint32_t)r.mMinimum, hi = (uint32_t)r.mMaximum;
			add_unique(bitrates, lo, "Adding bitrate %u\n", "Bitrate %u already added\n",
				   log);
			if (lo != hi) {
				log.note("Got actual bitrate range: %u<->%u\n", lo, hi);
				add_unique(bitrates, hi, "Adding bitrate %u\n",
					   "Bitrate %u already added\n", log);
			}
		}
		ca.AudioConverterDispose(converter);
	}
	if (bitrates.empty()) {
		blog(LOG_ERROR, CA_MODULE_PREFIX "Couldn't find available bitrates%s%s",
		     log.separator(), log.text().c_str());
		return;
	}
	if (!log.empty())
		blog(LOG_DEBUG, CA_MODULE_PREFIX "Bitrate enumeration log%s%s", log.separator(),
		     log.text().c_str());

	// Converts the setting to the unit of the list, 128 to 128000. Zero means no current bitrate,
	// and then nothing extra is listed.
	const uint32_t current = current_kbps * 1000;
	const bool unsupported = current && std::find(bitrates.begin(), bitrates.end(), current) ==
						    bitrates.end();
	// Added before the sort so that it lands in its place among the offered bitrates.
	if (unsupported)
		bitrates.push_back(current);
	std::sort(bitrates.begin(), bitrates.end());
	for (uint32_t b : bitrates) {
		const uint32_t kbps = b / 1000;
		const size_t idx = zub_property_list_add_int(list, std::to_string(kbps).c_str(), kbps);
		// Matches one entry only, because current was added just when the list did not hold it.
		if (unsupported && b == current)
			zub_property_list_item_disable(list, idx, true);
	}
}

// priv is the format list registered with the callback, so it must stay valid as long as the form
// can call back. Returns true after refilling the bitrates, false when the form has no bitrate
// property.
bool samplerate_modified(void *priv, zub_properties_t *props, zub_property_t *,
			 zub_data_t *settings)
{
	zub_property_t *bitrate = zub_properties_get(props, "bitrate");
	if (!bitrate)
		return false;
	uint32_t rate = (uint32_t)zub_data_get_int(settings, "samplerate");
	if (!rate)
		rate = probe_rate;
	fill_bitrates(bitrate, static_cast<const struct ca_format_list *>(priv), rate,
		      (uint32_t)zub_data_get_int(settings, "bitrate"));
	return true;
}

} // namespace

void coreaudio_aac_get_defaults(zub_data_t *settings)
{
	// Concurrent callers wait here until the search is done, so the read of default_bitrate below
	// sees its final value.
	std::call_once(default_once, find_default_bitrate);
	// Zero selects the form's "UseInputSampleRate" entry.
	zub_data_set_default_int(settings, "samplerate", 0);
	zub_data_set_default_int(settings, "bitrate", default_bitrate);
	zub_data_set_default_bool(settings, "allow he-aac", true);
}

zub_properties_t *coreaudio_aac_get_properties(void *data)
{
	const struct ca_format_list *formats = ca_instance_formats(data);
	zub_properties_t *props = zub_properties_create();

	zub_property_t *rates = zub_properties_add_list(props, "samplerate",
							module_text("OutputSamplerate"),
							ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// Added ahead of the sorted rates, so it heads the list.
	zub_property_list_add_int(rates, module_text("UseInputSampleRate"), 0);
	// The cast drops const only to fit the callback's void pointer; samplerate_modified restores
	// it.
	zub_property_set_modified_callback2(rates, samplerate_modified, (void *)formats);
	add_sample_rates(rates, formats);

	zub_property_t *bitrates = zub_properties_add_list(
		props, "bitrate", module_text("Bitrate"), ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// No settings are at hand here, so the list starts with the bitrates for 44100 Hz and no
	// current one; samplerate_modified refills it from the real settings.
	fill_bitrates(bitrates, formats, probe_rate, 0);

	zub_properties_add_bool(props, "allow he-aac", module_text("AllowHEAAC"));
	return props;
}
