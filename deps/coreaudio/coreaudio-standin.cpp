/* Stand-in audio converter library: the nine converter and format calls, answering from
 * default tables or scripts, and encoding AAC-LC through libavcodec (see README.md). */
#include "coreaudio-api.h"
#include "util/base.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Turns interleaved 32-bit float PCM, pulled from the caller's callback, into AAC-LC packets. A
// converter starts as a bare record of formats and settings; the encoder, resampler and sample
// FIFO are built by the first call that needs them, a cookie query or a fill, so the bit rate must
// be set before that. Samples then run through the channel map, the resampler and the FIFO, which
// cuts them into encoder-sized frames. Each API call except the two test hooks first consults a
// failure script shared by the process and guarded by its own mutex, while a second mutex guards
// the record of the last channel map and layout tags.
#define CA_EXPORT extern "C" __attribute__((visibility("default")))

// Holds two groups of state: the formats and settings, which survive a reset, and the codec
// objects from codec down to packet, which open_codec builds and close_codec frees.
struct ca_converter {
	AudioStreamBasicDescription in = {};
	AudioStreamBasicDescription out = {};
	// Read only when the codec is opened, so a change made while it is open takes effect after the
	// next AudioConverterReset.
	uint32_t bitrate = 128000;
	uint32_t quality = 0;
	uint32_t control_mode = 0;
	// Empty means the channels keep their order. Otherwise entry n is the input channel that feeds
	// encoder channel n, and AudioConverterSetProperty has checked that each entry is below the
	// channel count.
	std::vector<int32_t> channel_map;
	bool he = false;

	// Null while no codec is open; open_codec tests this pointer to decide whether there is
	// anything to build.
	AVCodecContext *codec = nullptr;
	SwrContext *swr = nullptr;
	// Bridges the block sizes: the callback and the resampler deliver any number of frames, the
	// encoder takes exactly frame_size at a time.
	AVAudioFifo *fifo = nullptr;
	AVFrame *frame = nullptr;
	AVPacket *packet = nullptr;
	std::vector<uint8_t> cookie;
	// Scratch space for the reordered input, kept between calls so that its memory is reused.
	std::vector<float> mapped;
};

namespace
{

std::once_flag announced;
std::mutex script_mutex;
// Tells an empty override, which means no failures, from no override at all, which falls back to
// the environment variable.
bool script_set = false;
std::string script_override;

const uint32_t default_rates[] = {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
const uint32_t default_bitrates[] = {32000,  48000,  64000,  80000,  96000,  112000, 128000,
				     160000, 192000, 224000, 256000, 288000, 320000};

// Reads four characters without looking for a terminator, so callers check the length first.
uint32_t fourcc(const char *p)
{
	return CA_FOURCC(p[0], p[1], p[2], p[3]);
}

/* A status as written in a script: a decimal number or a four-character code. */
OSStatus parse_status(const std::string &text)
{
	// Four characters count as a code unless they start with a digit or a minus sign: "-100" is
	// the number -100, while "fmt?" is packed into a code.
	if (text.size() == 4 && !(isdigit((unsigned char)text[0]) || text[0] == '-'))
		return (OSStatus)fourcc(text.c_str());
	// Text that does not start with a number becomes 0, which callers of scripted take as no
	// failure.
	return (OSStatus)strtol(text.c_str(), nullptr, 10);
}

// Keeps empty parts between separators but not one at the end: "a,,b" gives "a", "" and "b", "a,"
// gives just "a", and an empty text gives no parts.
std::vector<std::string> split(const std::string &text, char separator)
{
	std::vector<std::string> parts;
	size_t pos = 0;
	while (pos < text.size()) {
		size_t end = text.find(separator, pos);
		if (end == std::string::npos)
			end = text.size();
		parts.push_back(text.substr(pos, end - pos));
		pos = end + 1;
	}
	return parts;
}

std::string fail_script()
{
	// The script is returned as a copy, so the lock is not held while it is parsed and another
	// thread may replace it meanwhile.
	std::lock_guard<std::mutex> lock(script_mutex);
	if (script_set)
		return script_override;
	const char *env = getenv("TAVI_COREAUDIO_FAIL");
	return env ? env : "";
}

/* "Function=status" or "Function:prop=status" entries separated by ","; the first entry
 * naming this call (and this property, when it names one) gives its answer. */
OSStatus scripted(const char *function, uint32_t property = 0)
{
	// With "AudioConverterNew=-50,AudioConverterReset=-1" a reset skips the first entry and gets
	// -1. Since the first match decides, an entry with status 0 lets its call proceed and hides
	// later entries for the same call.
	for (const std::string &entry : split(fail_script(), ',')) {
		const size_t eq = entry.find('=');
		if (eq == std::string::npos)
			continue;
		std::string name = entry.substr(0, eq);
		const size_t colon = name.find(':');
		if (colon != std::string::npos) {
			const std::string prop = name.substr(colon + 1);
			name.resize(colon);
			// The property must be a four-character code equal to the one asked for. Calls that
			// pass no property compare against 0, so entries naming a property do not apply to
			// them.
			if (prop.size() != 4 || fourcc(prop.c_str()) != property)
				continue;
		}
		if (name == function)
			return parse_status(entry.substr(eq + 1));
	}
	return 0;
}

const char *format_key(uint32_t format)
{
	switch (format) {
	case kAudioFormatMPEG4AAC:
		return "aac";
	case kAudioFormatMPEG4AAC_HE:
		return "aach";
	case kAudioFormatMPEG4AAC_HE_V2:
		return "aacp";
	}
	return nullptr;
}

/* The bitrate ranges TAVI_COREAUDIO_BITRATES gives a format ("aacp=64000;aac=96000-160000"
 * with "," between items and "A-B" for a range); false when it names none. */
bool scripted_bitrates(uint32_t format, std::vector<AudioValueRange> &ranges)
{
	const char *env = getenv("TAVI_COREAUDIO_BITRATES");
	const char *key = format_key(format);
	if (!env || !key)
		return false;
	// The "=" is part of the comparison, so that "aac" does not match an entry for "aach" or
	// "aacp".
	const std::string wanted = std::string(key) + "=";
	for (const std::string &entry : split(env, ';')) {
		if (entry.compare(0, wanted.size(), wanted) != 0)
			continue;
		const char *p = entry.c_str() + wanted.size();
		// "96000-160000" gives the range 96000 to 160000, and a lone "64000" gives 64000 to 64000.
		// The strtod call stops at the "-" or ",", which then decides how to go on.
		while (*p) {
			char *next = nullptr;
			const double lo = strtod(p, &next);
			double hi = lo;
			if (*next == '-')
				hi = strtod(next + 1, &next);
			ranges.push_back({lo, hi});
			p = *next == ',' ? next + 1 : next;
			// No comma followed the number, so the position did not move past a separator;
			// stopping here keeps unreadable text from looping forever.
			if (next == p && *p)
				break;
		}
		// True even when the list after "=" is empty: the format then counts as named but offers
		// no rates.
		return true;
	}
	return false;
}

std::vector<AudioValueRange> bitrate_ranges(uint32_t format, uint32_t rate, uint32_t channels)
{
	std::vector<AudioValueRange> ranges;
	// A scripted list is returned as it stands, without the encoder limit below. The HE formats
	// have no default table, so without a script their list is empty.
	if (scripted_bitrates(format, ranges) || format != kAudioFormatMPEG4AAC)
		return ranges;
	/* libavcodec's AAC encoder takes at most 6144 bits per channel and frame. */
	const double limit = 6144.0 * rate / 1024.0 * channels;
	// For mono at 8000 Hz the limit is 6144 * 8000 / 1024 = 48000, which leaves 32000 and 48000;
	// stereo at 48000 Hz has a limit of 576000 and keeps the whole table.
	for (uint32_t b : default_bitrates)
		if (b <= limit)
			ranges.push_back({(double)b, (double)b});
	return ranges;
}

// The HE formats are offered only when the bitrate script names them; the ranges themselves do not
// matter here.
bool he_scripted(uint32_t format)
{
	std::vector<AudioValueRange> unused;
	return scripted_bitrates(format, unused);
}

bool known_rate(double rate)
{
	return std::find(std::begin(default_rates), std::end(default_rates), (uint32_t)rate) !=
	       std::end(default_rates);
}

// Maps a channel count to the one layout used for both the resampler and the encoder. Counts of 0,
// 7 and above 8 are refused and leave the layout untouched.
bool channel_layout(uint32_t channels, AVChannelLayout *layout)
{
	static const AVChannelLayout layouts[] = {
		AV_CHANNEL_LAYOUT_MONO,	     AV_CHANNEL_LAYOUT_STEREO,	  AV_CHANNEL_LAYOUT_SURROUND,
		AV_CHANNEL_LAYOUT_4POINT0,   AV_CHANNEL_LAYOUT_5POINT0_BACK,
		AV_CHANNEL_LAYOUT_5POINT1_BACK};
	if (channels >= 1 && channels <= 6) {
		*layout = layouts[channels - 1];
		return true;
	}
	if (channels == 8) {
		*layout = AV_CHANNEL_LAYOUT_7POINT1_WIDE_BACK;
		return true;
	}
	return false;
}

// Derives the size fields from the format ID, channel count and, for PCM, the bit depth. Stereo
// PCM with no depth given becomes 32 bits, so 2 * 32 / 8 = 8 bytes per frame and per packet.
void fill_format_info(AudioStreamBasicDescription *d)
{
	if (d->mFormatID == kAudioFormatLinearPCM) {
		if (!d->mBitsPerChannel)
			d->mBitsPerChannel = 32;
		d->mBytesPerFrame = d->mChannelsPerFrame * d->mBitsPerChannel / 8;
		d->mFramesPerPacket = 1;
		d->mBytesPerPacket = d->mBytesPerFrame;
		return;
	}
	// Compressed packets vary in size, which zero in the byte fields expresses; only the frames
	// per packet are fixed.
	d->mFormatFlags = 0;
	d->mBytesPerPacket = 0;
	d->mBytesPerFrame = 0;
	d->mBitsPerChannel = 0;
	d->mFramesPerPacket = d->mFormatID == kAudioFormatMPEG4AAC ? 1024 : 2048;
}

// The header always takes five bytes. A length of 200 is 1 * 128 + 72 and is written as 80 80 81
// 48 in hex, the high bit marking that another length byte follows.
void put_descriptor(std::vector<uint8_t> &out, uint8_t tag, size_t length)
{
	/* Four length bytes of seven bits each, as converters commonly write them. */
	out.push_back(tag);
	out.push_back(0x80 | ((length >> 21) & 0x7f));
	out.push_back(0x80 | ((length >> 14) & 0x7f));
	out.push_back(0x80 | ((length >> 7) & 0x7f));
	out.push_back(length & 0x7f);
}

// Most significant byte first: 1536 in three bytes is 00 06 00.
void put_be(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--)
		out.push_back((value >> (8 * i)) & 0xff);
}

/* An MPEG-4 ES descriptor around the codec's AudioSpecificConfig. */
void build_cookie(ca_converter *c)
{
	// The extradata exists only once the encoder is open with the global header flag, so this must
	// run after avcodec_open2 succeeded.
	const uint8_t *asc = c->codec->extradata;
	const size_t asc_size = c->codec->extradata_size;
	// The descriptors are nested, and each header states the size of its contents, so they are
	// built from the inside out. With a 5-byte config the parts are 10 bytes, then 5 + 13 + 10 =
	// 28, then 5 + 3 + 28 + 3 = 39 for the cookie.
	std::vector<uint8_t> specific;
	put_descriptor(specific, 5, asc_size);
	specific.insert(specific.end(), asc, asc + asc_size);

	std::vector<uint8_t> config;
	// The 13 counts the fixed fields that follow: one byte each for the two types, three for the
	// buffer size and four for each of the two bit rates.
	put_descriptor(config, 4, 13 + specific.size());
	config.push_back(0x40); /* object type: MPEG-4 audio */
	config.push_back(0x15); /* stream type: audio */
	put_be(config, 6144 * c->out.mChannelsPerFrame / 8, 3);
	put_be(config, c->bitrate, 4);
	put_be(config, c->bitrate, 4);
	config.insert(config.end(), specific.begin(), specific.end());

	const uint8_t sl[] = {6, 1, 2};
	c->cookie.clear();
	// The 3 is the two-byte ES id plus the flags byte.
	put_descriptor(c->cookie, 3, 3 + config.size() + sizeof(sl));
	put_be(c->cookie, 0, 2); /* ES id */
	c->cookie.push_back(0);	 /* flags */
	c->cookie.insert(c->cookie.end(), config.begin(), config.end());
	c->cookie.insert(c->cookie.end(), sl, sl + sizeof(sl));
}

OSStatus open_codec(ca_converter *c)
{
	if (c->codec)
		return 0;
	// A scripted HE converter can be created and asked for its bit rates and formats, but anything
	// that needs the encoder, the cookie included, ends here.
	if (c->he)
		return kAudioConverterErr_OperationNotSupported;
	const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
	AVChannelLayout layout;
	if (!aac || !channel_layout(c->out.mChannelsPerFrame, &layout))
		return kAudioConverterErr_FormatNotSupported;

	c->codec = avcodec_alloc_context3(aac);
	c->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
	c->codec->sample_rate = (int)c->out.mSampleRate;
	c->codec->bit_rate = c->bitrate;
	c->codec->time_base = {1, c->codec->sample_rate};
	// Makes the encoder put its AudioSpecificConfig in extradata, from which build_cookie takes
	// it.
	c->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	av_channel_layout_copy(&c->codec->ch_layout, &layout);
	if (avcodec_open2(c->codec, aac, nullptr) < 0)
		return kAudioConverterErr_UnspecifiedError;

	// The layout is the same on both sides, so no channels are mixed: the resampler only changes
	// the rate and splits packed samples into the one-plane-per-channel form the encoder takes.
	if (swr_alloc_set_opts2(&c->swr, &layout, AV_SAMPLE_FMT_FLTP, c->codec->sample_rate,
				&layout, AV_SAMPLE_FMT_FLT, (int)c->in.mSampleRate, 0,
				nullptr) < 0 ||
	    swr_init(c->swr) < 0)
		return kAudioConverterErr_UnspecifiedError;
	// 4096 frames is just the starting size; av_audio_fifo_write enlarges the FIFO when more
	// arrive.
	c->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, (int)c->out.mChannelsPerFrame, 4096);
	c->frame = av_frame_alloc();
	c->packet = av_packet_alloc();
	build_cookie(c);
	return 0;
}

// Discards samples still waiting in the resampler, FIFO and encoder. The converter's settings
// stay, and the next open_codec builds everything anew from them.
void close_codec(ca_converter *c)
{
	avcodec_free_context(&c->codec);
	swr_free(&c->swr);
	if (c->fifo)
		av_audio_fifo_free(c->fifo);
	// av_audio_fifo_free takes the pointer by value, unlike the other free calls, which null it
	// themselves; without this line a second close would free the FIFO twice.
	c->fifo = nullptr;
	av_frame_free(&c->frame);
	av_packet_free(&c->packet);
}

/* Moves frames of packed float from the caller into the FIFO, reordered by the channel map
 * and resampled. */
OSStatus take_input(ca_converter *c, const AudioBuffer &buffer, uint32_t frames)
{
	const uint32_t channels = c->in.mChannelsPerFrame;
	// The product is formed in 64 bits so that a large frame count cannot wrap around and pass the
	// size check.
	if ((uint64_t)frames * c->in.mBytesPerFrame > buffer.mDataByteSize || !buffer.mData)
		return kAudioConverterErr_InvalidInputSize;
	const float *src = static_cast<const float *>(buffer.mData);
	if (!c->channel_map.empty()) {
		c->mapped.resize((size_t)frames * channels);
		// With the map {2, 0, 1}, encoder channel 0 takes input channel 2, channel 1 takes input 0
		// and channel 2 takes input 1.
		for (uint32_t f = 0; f < frames; f++)
			for (uint32_t ch = 0; ch < channels; ch++)
				c->mapped[f * channels + ch] =
					src[f * channels + (uint32_t)c->channel_map[ch]];
		src = c->mapped.data();
	}
	// An upper bound that includes samples the resampler still holds from earlier calls;
	// swr_convert returns how many really came out, and just those go into the FIFO.
	const int room = swr_get_out_samples(c->swr, (int)frames);
	AVFrame *tmp = av_frame_alloc();
	tmp->format = AV_SAMPLE_FMT_FLTP;
	tmp->nb_samples = room;
	av_channel_layout_copy(&tmp->ch_layout, &c->codec->ch_layout);
	OSStatus status = kAudioConverterErr_UnspecifiedError;
	if (av_frame_get_buffer(tmp, 0) == 0) {
		const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(src)};
		const int got = swr_convert(c->swr, tmp->data, room, in, (int)frames);
		if (got >= 0 && av_audio_fifo_write(c->fifo, (void **)tmp->data, got) == got)
			status = 0;
	}
	av_frame_free(&tmp);
	return status;
}

// Expects at least frame_size samples in the FIFO, which the caller checks.
OSStatus send_frame(ca_converter *c)
{
	const int n = c->codec->frame_size;
	// The encoder may still hold a reference to the previous frame's buffer, so each frame gets a
	// new one. The unref also resets the fields, which is why they are all set again.
	av_frame_unref(c->frame);
	c->frame->format = AV_SAMPLE_FMT_FLTP;
	c->frame->nb_samples = n;
	c->frame->sample_rate = c->codec->sample_rate;
	av_channel_layout_copy(&c->frame->ch_layout, &c->codec->ch_layout);
	if (av_frame_get_buffer(c->frame, 0) < 0 ||
	    av_audio_fifo_read(c->fifo, (void **)c->frame->data, n) != n ||
	    avcodec_send_frame(c->codec, c->frame) < 0)
		return kAudioConverterErr_UnspecifiedError;
	return 0;
}

template <typename T> OSStatus read_value(const T &value, uint32_t *size, void *data)
{
	// On entry size is the room in data, on return the bytes written; too little room is an error
	// and writes nothing.
	if (!size || !data || *size < sizeof(T))
		return kAudioConverterErr_BadPropertySizeError;
	memcpy(data, &value, sizeof(T));
	*size = sizeof(T);
	return 0;
}

OSStatus read_bytes(const void *bytes, size_t n, uint32_t *size, void *data)
{
	if (!size || !data || *size < n)
		return kAudioConverterErr_BadPropertySizeError;
	memcpy(data, bytes, n);
	*size = (uint32_t)n;
	return 0;
}

} // namespace

CA_EXPORT OSStatus AudioConverterNew(const AudioStreamBasicDescription *in,
				     const AudioStreamBasicDescription *out,
				     AudioConverterRef *converter)
{
	std::call_once(announced, [] {
		blog(LOG_INFO, "coreaudio stand-in: AAC-LC from libavcodec, not Apple's converter");
	});
	// The script is consulted before the arguments, so a scripted failure is returned even for
	// null pointers.
	if (OSStatus s = scripted("AudioConverterNew"))
		return s;
	if (!in || !out || !converter)
		return kAudio_ParamError;
	// Bytes per frame must equal channels * 4, which admits only interleaved samples; take_input
	// indexes them that way.
	const bool float_in = in->mFormatID == kAudioFormatLinearPCM &&
			      (in->mFormatFlags & kAudioFormatFlagIsFloat) &&
			      in->mBitsPerChannel == 32 &&
			      in->mBytesPerFrame == in->mChannelsPerFrame * 4;
	AVChannelLayout layout;
	// The channel count must match because the map only reorders channels; nothing here mixes up
	// or down.
	if (!float_in || in->mChannelsPerFrame != out->mChannelsPerFrame ||
	    !channel_layout(out->mChannelsPerFrame, &layout))
		return kAudioConverterErr_FormatNotSupported;
	const bool he = out->mFormatID == kAudioFormatMPEG4AAC_HE ||
			out->mFormatID == kAudioFormatMPEG4AAC_HE_V2;
	if (out->mFormatID != kAudioFormatMPEG4AAC && !(he && he_scripted(out->mFormatID)))
		return kAudioConverterErr_FormatNotSupported;
	if (!known_rate(out->mSampleRate))
		return kAudioConverterErr_OutputSampleRateOutOfRange;
	if (in->mSampleRate < 8000 || in->mSampleRate > 192000)
		return kAudioConverterErr_InputSampleRateOutOfRange;

	// Nothing of the codec is opened yet, so the caller can still set the bit rate and the channel
	// map.
	auto *c = new ca_converter;
	c->in = *in;
	c->out = *out;
	fill_format_info(&c->out);
	c->he = he;
	*converter = c;
	return 0;
}

CA_EXPORT OSStatus AudioConverterDispose(AudioConverterRef c)
{
	/* A scripted failure is reported after freeing, so that failing tests leak nothing. */
	const OSStatus s = scripted("AudioConverterDispose");
	if (!c)
		return kAudio_ParamError;
	close_codec(c);
	delete c;
	return s;
}

CA_EXPORT OSStatus AudioConverterReset(AudioConverterRef c)
{
	if (OSStatus s = scripted("AudioConverterReset"))
		return s;
	if (!c)
		return kAudio_ParamError;
	// Formats, bit rate and channel map are kept. Buffered audio is lost, and the next fill or
	// cookie query opens a new encoder with the current bit rate.
	close_codec(c);
	return 0;
}

CA_EXPORT OSStatus AudioConverterGetPropertyInfo(AudioConverterRef c, uint32_t id,
						 uint32_t *size, uint8_t *writable)
{
	if (OSStatus s = scripted("AudioConverterGetPropertyInfo", id))
		return s;
	if (!c || !size)
		return kAudio_ParamError;
	// None of the properties answered below is accepted by AudioConverterSetProperty.
	if (writable)
		*writable = 0;
	switch (id) {
	case kAudioConverterApplicableEncodeBitRates:
		*size = (uint32_t)(bitrate_ranges(c->out.mFormatID, (uint32_t)c->out.mSampleRate,
						  c->out.mChannelsPerFrame)
					   .size() *
				   sizeof(AudioValueRange));
		return 0;
	case kAudioConverterCompressionMagicCookie:
		// The cookie's size is known only from an open encoder, so this query already fixes the
		// bit rate.
		if (OSStatus s = open_codec(c))
			return s;
		*size = (uint32_t)c->cookie.size();
		return 0;
	case kAudioConverterPropertyMaximumOutputPacketSize:
		*size = sizeof(uint32_t);
		return 0;
	case kAudioConverterCurrentInputStreamDescription:
	case kAudioConverterCurrentOutputStreamDescription:
		*size = sizeof(AudioStreamBasicDescription);
		return 0;
	}
	return kAudioConverterErr_PropertyNotSupported;
}

CA_EXPORT OSStatus AudioConverterGetProperty(AudioConverterRef c, uint32_t id, uint32_t *size,
					     void *data)
{
	if (OSStatus s = scripted("AudioConverterGetProperty", id))
		return s;
	if (!c)
		return kAudio_ParamError;
	switch (id) {
	case kAudioConverterApplicableEncodeBitRates: {
		const auto ranges = bitrate_ranges(c->out.mFormatID, (uint32_t)c->out.mSampleRate,
						   c->out.mChannelsPerFrame);
		return read_bytes(ranges.data(), ranges.size() * sizeof(AudioValueRange), size,
				  data);
	}
	case kAudioConverterCompressionMagicCookie:
		if (OSStatus s = open_codec(c))
			return s;
		return read_bytes(c->cookie.data(), c->cookie.size(), size, data);
	case kAudioConverterPropertyMaximumOutputPacketSize:
		/* libavcodec's bound for one AAC frame. */
		return read_value<uint32_t>(6144 / 8 * c->out.mChannelsPerFrame, size, data);
	case kAudioConverterCurrentInputStreamDescription:
		return read_value(c->in, size, data);
	case kAudioConverterCurrentOutputStreamDescription:
		return read_value(c->out, size, data);
	}
	return kAudioConverterErr_PropertyNotSupported;
}

namespace
{
// One record for the whole process, not per converter: it holds what was set last on any of them
// and outlives their disposal.
std::mutex record_mutex;
std::vector<int32_t> last_map;
uint32_t last_in_tag, last_out_tag;
} // namespace

CA_EXPORT OSStatus AudioConverterSetProperty(AudioConverterRef c, uint32_t id, uint32_t size,
					     const void *data)
{
	if (OSStatus s = scripted("AudioConverterSetProperty", id))
		return s;
	if (!c || !data)
		return kAudio_ParamError;
	// Copied up front so that data need not be aligned. A shorter property leaves 0 here, but the
	// cases that use the value check the size themselves.
	uint32_t value = 0;
	if (size >= sizeof(value))
		memcpy(&value, data, sizeof(value));
	switch (id) {
	case kAudioCodecPropertyBitRateControlMode:
		if (size != sizeof(uint32_t))
			return kAudioConverterErr_BadPropertySizeError;
		c->control_mode = value;
		return 0;
	case kAudioConverterCodecQuality:
		if (size != sizeof(uint32_t))
			return kAudioConverterErr_BadPropertySizeError;
		c->quality = value;
		return 0;
	case kAudioConverterEncodeBitRate:
		if (size != sizeof(uint32_t))
			return kAudioConverterErr_BadPropertySizeError;
		// Not compared with the offered ranges; the encoder gets the value as it is when it opens.
		c->bitrate = value;
		return 0;
	case kAudioConverterInputChannelLayout:
	case kAudioConverterOutputChannelLayout: {
		if (size < sizeof(AudioChannelLayout))
			return kAudioConverterErr_BadPropertySizeError;
		// Just the first four bytes of the layout are kept, as its tag, for the test hook; the
		// encoder's layout follows from the channel count.
		std::lock_guard<std::mutex> lock(record_mutex);
		(id == kAudioConverterInputChannelLayout ? last_in_tag : last_out_tag) = value;
		return 0;
	}
	case kAudioConverterChannelMap: {
		const uint32_t channels = c->in.mChannelsPerFrame;
		if (size != channels * sizeof(int32_t))
			return kAudioConverterErr_BadPropertySizeError;
		std::vector<int32_t> map(channels);
		memcpy(map.data(), data, size);
		// The whole map is checked before it is stored, so a refused one leaves the former map in
		// force and take_input can index without checks. Negative entries are refused; repeated
		// ones are allowed.
		for (int32_t m : map)
			if (m < 0 || (uint32_t)m >= channels)
				return kAudio_ParamError;
		c->channel_map = map;
		std::lock_guard<std::mutex> lock(record_mutex);
		last_map = map;
		return 0;
	}
	}
	return kAudioConverterErr_PropertyNotSupported;
}

CA_EXPORT OSStatus AudioConverterFillComplexBuffer(AudioConverterRef c,
						   AudioConverterComplexInputDataProc input,
						   void *user_data, uint32_t *packets,
						   AudioBufferList *output,
						   AudioStreamPacketDescription *descriptions)
{
	if (OSStatus s = scripted("AudioConverterFillComplexBuffer"))
		return s;
	if (!c || !input || !packets || !output || output->mNumberBuffers < 1)
		return kAudio_ParamError;
	if (OSStatus s = open_codec(c))
		return s;
	// mDataByteSize is the room on entry and the packet's size on return, so the room is read
	// before it is overwritten.
	const uint32_t capacity = output->mBuffers[0].mDataByteSize;
	// Asks the encoder for a packet first, then feeds it from the FIFO, and calls the caller back
	// only when the FIFO is short. Each successful call yields one packet, whatever count was
	// asked for.
	for (;;) {
		const int r = avcodec_receive_packet(c->codec, c->packet);
		if (r == 0) {
			const uint32_t n = (uint32_t)c->packet->size;
			// The packet has already left the encoder, so one that does not fit is dropped; room
			// for the maximum output packet size property avoids this.
			if (n > capacity) {
				av_packet_unref(c->packet);
				return kAudioConverterErr_InvalidOutputSize;
			}
			memcpy(output->mBuffers[0].mData, c->packet->data, n);
			av_packet_unref(c->packet);
			output->mBuffers[0].mDataByteSize = n;
			if (descriptions)
				descriptions[0] = {0, 0, n};
			*packets = 1;
			return 0;
		}
		// EAGAIN just means the encoder needs more input. Having seen it, the code may send a
		// frame without the encoder refusing it as full.
		if (r != AVERROR(EAGAIN))
			return kAudioConverterErr_UnspecifiedError;
		if (av_audio_fifo_size(c->fifo) >= c->codec->frame_size) {
			if (OSStatus s = send_frame(c))
				return s;
			continue;
		}
		AudioBufferList in = {};
		in.mNumberBuffers = 1;
		// One input packet is one PCM frame. With 96000 Hz in and 48000 Hz out, 1024 input frames
		// become about 512, so the callback runs about twice per encoded frame.
		uint32_t in_packets = (uint32_t)c->codec->frame_size;
		const OSStatus s = input(c, &in_packets, &in, nullptr, user_data);
		// No input ends the call with zero packets and the callback's status, 0 included. Samples
		// already buffered stay for the next call; the encoder is not flushed.
		if (s != 0 || in_packets == 0) {
			*packets = 0;
			output->mBuffers[0].mDataByteSize = 0;
			return s;
		}
		// The callback's memory is copied here before it is called again, so it may reuse its
		// buffer each time.
		if (OSStatus t = take_input(c, in.mBuffers[0], in_packets))
			return t;
	}
}

CA_EXPORT OSStatus AudioFormatGetPropertyInfo(uint32_t id, uint32_t specifier_size,
					      const void *specifier, uint32_t *size)
{
	if (OSStatus s = scripted("AudioFormatGetPropertyInfo", id))
		return s;
	if (!size)
		return kAudio_ParamError;
	switch (id) {
	case kAudioFormatProperty_FormatInfo:
		*size = sizeof(AudioStreamBasicDescription);
		return 0;
	case kAudioFormatProperty_AvailableEncodeSampleRates: {
		uint32_t format = 0;
		// The specifier must be exactly one four-byte format ID.
		if (specifier_size != sizeof(format) || !specifier)
			return kAudioConverterErr_BadPropertySizeError;
		memcpy(&format, specifier, sizeof(format));
		const bool offered = format == kAudioFormatMPEG4AAC || he_scripted(format);
		*size = offered ? sizeof(AudioValueRange) * (uint32_t)std::size(default_rates) : 0;
		return offered ? 0 : kAudioConverterErr_FormatNotSupported;
	}
	}
	return kAudioConverterErr_PropertyNotSupported;
}

CA_EXPORT OSStatus AudioFormatGetProperty(uint32_t id, uint32_t specifier_size,
					  const void *specifier, uint32_t *size, void *data)
{
	if (OSStatus s = scripted("AudioFormatGetProperty", id))
		return s;
	switch (id) {
	case kAudioFormatProperty_FormatInfo: {
		if (!size || !data || *size < sizeof(AudioStreamBasicDescription))
			return kAudioConverterErr_BadPropertySizeError;
		// The caller's record is both input and output: the format ID and channel count are read
		// from it, and the size fields are filled in place.
		auto *d = static_cast<AudioStreamBasicDescription *>(data);
		if (d->mFormatID != kAudioFormatLinearPCM && !format_key(d->mFormatID))
			return kAudioConverterErr_FormatNotSupported;
		fill_format_info(d);
		return 0;
	}
	case kAudioFormatProperty_AvailableEncodeSampleRates: {
		uint32_t format = 0;
		if (specifier_size != sizeof(format) || !specifier)
			return kAudioConverterErr_BadPropertySizeError;
		memcpy(&format, specifier, sizeof(format));
		if (format != kAudioFormatMPEG4AAC && !he_scripted(format))
			return kAudioConverterErr_FormatNotSupported;
		std::vector<AudioValueRange> ranges;
		// Each rate is a range of a single value, such as 44100 to 44100.
		for (uint32_t r : default_rates)
			ranges.push_back({(double)r, (double)r});
		return read_bytes(ranges.data(), ranges.size() * sizeof(AudioValueRange), size,
				  data);
	}
	}
	return kAudioConverterErr_PropertyNotSupported;
}

CA_EXPORT void coreaudio_standin_set_fail(const char *script)
{
	std::lock_guard<std::mutex> lock(script_mutex);
	// Null returns to the environment variable, while an empty string turns scripted failures off
	// even when that variable is set.
	script_set = script != nullptr;
	script_override = script ? script : "";
}

CA_EXPORT int coreaudio_standin_last_channel_map(int32_t *map, int max, uint32_t *in_tag,
						 uint32_t *out_tag)
{
	std::lock_guard<std::mutex> lock(record_mutex);
	// Copies at most max entries but returns the full length, so a caller can tell when its array
	// was too short. Before any map was set the length is 0.
	const int n = std::min<int>(max, (int)last_map.size());
	std::copy(last_map.begin(), last_map.begin() + n, map);
	*in_tag = last_in_tag;
	*out_tag = last_out_tag;
	return (int)last_map.size();
}
