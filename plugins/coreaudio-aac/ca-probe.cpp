/* Converter queries shared by creation, defaults and the settings form: the probe
 * converter and the two range lists, each failure noted in the negotiation log. */
#include "ca-encoder.h"
#include "ca-library.h"

#include <new>

namespace
{

// Asks the CoreAudio library what it can encode: bitrates from a live converter, sample rates from
// a format id alone. Both queries pass their two library calls as lambdas to read_ranges, which
// fetches the size, then the data, and leaves the list empty on failure. The bitrate query needs a
// converter from ca_probe_converter, which the caller must dispose. Failures go as notes into the
// caller's log.
const uint32_t all_formats[] = {kAudioFormatMPEG4AAC_HE_V2, kAudioFormatMPEG4AAC_HE,
				kAudioFormatMPEG4AAC};
const uint32_t aac_lc[] = {kAudioFormatMPEG4AAC};

/* Asks a list property's size, then reads it: the shared steps of both lists. */
template <typename Info, typename Read>
bool read_ranges(Info info, Read read, const char *info_text, const char *read_text,
		 std::vector<AudioValueRange> &ranges, ca_note_log &log)
{
	ranges.clear();
	uint32_t size = 0;
	if (OSStatus s = info(&size)) {
		log.note("%s: %s\n", info_text, ca_status_text(s).c_str());
		return false;
	}
	if (!size) {
		log.note("%s returned 0 size\n", info_text);
		return false;
	}
	try {
		// An AudioValueRange is two doubles, 16 bytes, so a size of 48 gives three ranges; a
		// remainder is dropped.
		ranges.resize(size / sizeof(AudioValueRange));
	} catch (const std::bad_alloc &) {
		log.note("Failed to allocate %u bytes for %s\n", size, read_text);
		return false;
	}
	// Passes the room the vector really has, which is less than the reported size if that was no
	// multiple of 16.
	size = (uint32_t)(ranges.size() * sizeof(AudioValueRange));
	if (OSStatus s = read(&size, ranges.data())) {
		log.note("%s: %s\n", read_text, ca_status_text(s).c_str());
		// Callers may ignore the result and loop over ranges, so no half-read entries may stay.
		ranges.clear();
		return false;
	}
	// The read stores the bytes it delivered in size; entries beyond them would be zero-filled
	// ranges.
	ranges.resize(size / sizeof(AudioValueRange));
	return true;
}

} // namespace

// The counts must match the arrays above, because loops over the formats run up to count.
const struct ca_format_list ca_all_formats = {all_formats, 3};
const struct ca_format_list ca_aac_lc_only = {aac_lc, 1};

AudioConverterRef ca_probe_converter(uint32_t format, double rate, uint32_t channels,
				     ca_note_log &log)
{
	AudioStreamBasicDescription in = {};
	in.mSampleRate = 44100;
	in.mFormatID = kAudioFormatLinearPCM;
	in.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
	// These fields must agree: two interleaved channels of 32 bits make 8 bytes a frame, and PCM
	// has one frame per packet.
	in.mBytesPerPacket = 8;
	in.mFramesPerPacket = 1;
	in.mBytesPerFrame = 8;
	in.mChannelsPerFrame = 2;
	in.mBitsPerChannel = 32;

	AudioStreamBasicDescription out = {};
	out.mSampleRate = rate;
	out.mFormatID = format;
	out.mChannelsPerFrame = channels;
	uint32_t size = sizeof(out);
	// Completes the fields of out left at zero from its format id, before AudioConverterNew takes
	// the description.
	OSStatus s = ca.AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size,
					       &out);
	AudioConverterRef converter = nullptr;
	if (s)
		log.note("%s: %s\n",
			 "AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, NULL, &size, "
			 "&out)",
			 ca_status_text(s).c_str());
	else if ((s = ca.AudioConverterNew(&in, &out, &converter)) != 0)
		log.note("%s: %s\n", "AudioConverterNew(&in, &out, &converter)",
			 ca_status_text(s).c_str());
	// Either failing call ends here, with s holding its error.
	if (s) {
		log.note("Could not get converter\n");
		return nullptr;
	}
	return converter;
}

bool ca_converter_bitrates(AudioConverterRef converter, std::vector<AudioValueRange> &ranges,
			   ca_note_log &log)
{
	return read_ranges(
		[&](uint32_t *size) {
			return ca.AudioConverterGetPropertyInfo(
				converter, kAudioConverterApplicableEncodeBitRates, size, nullptr);
		},
		[&](uint32_t *size, void *data) {
			return ca.AudioConverterGetProperty(
				converter, kAudioConverterApplicableEncodeBitRates, size, data);
		},
		"AudioConverterGetPropertyInfo(kAudioConverterApplicableEncodeBitRates)",
		"AudioConverterGetProperty(kAudioConverterApplicableEncodeBitRates)", ranges, log);
}

bool ca_format_sample_rates(uint32_t format, std::vector<AudioValueRange> &ranges,
			    ca_note_log &log)
{
	return read_ranges(
		[&](uint32_t *size) {
			return ca.AudioFormatGetPropertyInfo(
				kAudioFormatProperty_AvailableEncodeSampleRates, sizeof(format),
				&format, size);
		},
		[&](uint32_t *size, void *data) {
			return ca.AudioFormatGetProperty(
				kAudioFormatProperty_AvailableEncodeSampleRates, sizeof(format),
				&format, size, data);
		},
		"AudioFormatGetPropertyInfo(kAudioFormatProperty_AvailableEncodeSampleRates)",
		"AudioFormatGetProperty(kAudioFormatProperty_AvailableEncodeSampleRates)", ranges,
		log);
}
