/* The "CoreAudio_AAC" instance: negotiation of format and bitrate at creation, the packet
 * loop over the converter's input callback, and the codec header from the magic cookie. */
#include "ca-encoder.h"
#include "ca-cookie.h"
#include "ca-library.h"
#include "media-io/audio-io.h"
#include "util/base.h"
#include "zub-module.h"

#include <cstring>
#include <new>
#include <string>

namespace
{

// One encoder instance. PCM bytes collect in input_buffer, one packet's worth at a time moves to
// encode_buffer for the converter to read, and the compressed result lands in output_buffer.
// extra_data caches the codec header once read_cookie has found it. The instance owns the
// converter, which coreaudio_aac_destroy disposes of.
struct ca_encoder {
	zub_encoder_t *encoder = nullptr;
	const char *format_name = "AAC";

	AudioConverterRef converter = nullptr;
	// Zero means that no format has been accepted yet; the negotiation loop in create_instance
	// runs until this is set.
	uint32_t format_id = 0;
	const struct ca_format_list *allowed = nullptr;

	uint32_t channels = 0;
	uint64_t samples_per_sec = 0;

	// Sizes taken from the converter's own descriptions after configure. For stereo float input
	// and 1024 frames per output packet: a frame is 2 * 4 = 8 bytes, in_packets is 1024 and
	// in_bytes_required is 8192.
	size_t in_frame_size = 0;
	size_t in_packets = 0;
	size_t in_bytes_required = 0;
	uint32_t out_frames_per_packet = 0;
	uint64_t out_samples_per_sec = 0;

	std::vector<uint8_t> input_buffer;
	std::vector<uint8_t> encode_buffer;
	std::vector<uint8_t> output_buffer;
	std::vector<uint8_t> extra_data;

	// Output samples covered by the packets delivered so far, counted at out_samples_per_sec; the
	// next packet's timestamp is derived from it.
	uint64_t total_samples = 0;

	std::string prefix() const
	{
		// Needs encoder to be set, which is why coreaudio_aac_create assigns it before anything
		// can log.
		return std::string("[CoreAudio ") + format_name + ": '" +
		       zub_encoder_get_name(encoder) + "']: ";
	}
};

// The format must be a string literal, since it is joined to the "%s" that prints the prefix.
#define ca_log(enc, level, format, ...) \
	blog(level, "%s" format, (enc)->prefix().c_str(), ##__VA_ARGS__)

void log_status_error(const ca_encoder *enc, int level, const char *call, OSStatus status)
{
	ca_log(enc, level, "Error in %s: %s", call, ca_status_text(status).c_str());
}

// A bitrate counts as supported when it equals either end of a reported range; a value strictly
// between the two ends is refused. With a single range of 64000 to 320000, 64000 and 320000 pass
// and 128000 does not. When the query yields no ranges the answer is false.
bool bitrate_supported(AudioConverterRef converter, uint32_t bitrate, ca_note_log &log)
{
	std::vector<AudioValueRange> ranges;
	ca_converter_bitrates(converter, ranges, log);
	for (const AudioValueRange &r : ranges)
		if ((uint32_t)r.mMinimum == bitrate || (uint32_t)r.mMaximum == bitrate)
			return true;
	return false;
}

/* One format's attempt: output description, converter, CBR and the bitrate check. */
bool create_for_format(ca_encoder *enc, const AudioStreamBasicDescription &in, uint32_t format,
		       uint32_t samplerate, uint32_t bitrate, ca_note_log &log)
{
	AudioStreamBasicDescription out = {};
	// A samplerate setting of 0 keeps the pipeline's own rate, so the converter does not resample.
	out.mSampleRate = samplerate ? samplerate : (double)enc->samples_per_sec;
	out.mFormatID = format;
	out.mChannelsPerFrame = enc->channels;
	uint32_t size = sizeof(out);
	// The format ID, rate and channel count set above are the question; the library fills in the
	// remaining fields of the same structure, such as the frames per packet.
	OSStatus s = ca.AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size,
					       &out);
	if (s) {
		log.note("AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, NULL, &size, "
			 "&out_) returned %s\n",
			 ca_status_text(s).c_str());
		return false;
	}
	if ((s = ca.AudioConverterNew(&in, &out, &enc->converter)) != 0) {
		log.note("AudioConverterNew(in, out, &ca->converter) returned %s\n",
			 ca_status_text(s).c_str());
		enc->converter = nullptr;
		return false;
	}
	// Constant bitrate is set before the bitrates are queried, so the list checked below is the
	// one that applies in this mode.
	const uint32_t rate_control = kAudioCodecBitRateControlMode_Constant;
	s = ca.AudioConverterSetProperty(enc->converter, kAudioCodecPropertyBitRateControlMode,
					 sizeof(rate_control), &rate_control);
	if (s)
		log.note("AudioConverterSetProperty( ca->converter, "
			 "kAudioCodecPropertyBitRateControlMode, sizeof(rate_control), "
			 "&rate_control) returned %s\n",
			 ca_status_text(s).c_str());
	else if (!bitrate_supported(enc->converter, bitrate, log))
		log.note("Encoder does not support bitrate %u for format %s (0x%x)\n", bitrate,
			 ca_format_name(format), format);
	else
		return true;
	// Reached when the rate mode or the bitrate was refused. The converter is disposed of and the
	// pointer cleared, so the next format starts fresh and coreaudio_aac_destroy does not dispose
	// of it twice.
	ca.AudioConverterDispose(enc->converter);
	enc->converter = nullptr;
	return false;
}

/* Output channel i takes input channel map[i]: the pipeline's order to AAC's. */
void set_channel_map(ca_encoder *enc)
{
	// Read each table by output position. With six channels, output 0 takes input 2, outputs 1 and
	// 2 take inputs 0 and 1, outputs 3 and 4 take inputs 4 and 5, and output 5 takes input 3.
	static const int32_t map3[] = {2, 0, 1};
	static const int32_t map4[] = {2, 0, 1, 3};
	static const int32_t map5[] = {2, 0, 1, 3, 4};
	static const int32_t map6[] = {2, 0, 1, 4, 5, 3};
	static const int32_t map8[] = {2, 0, 1, 6, 7, 4, 5, 3};
	const int32_t *map = nullptr;
	switch (enc->channels) {
	case 3:
		map = map3;
		break;
	case 4: {
		// Four channels also get an explicit layout, the same one on the input and output side,
		// before the map is set.
		AudioChannelLayout layout = {};
		layout.mChannelLayoutTag = (116u << 16) | 4;
		ca.AudioConverterSetProperty(enc->converter, kAudioConverterInputChannelLayout,
					     sizeof(layout), &layout);
		ca.AudioConverterSetProperty(enc->converter, kAudioConverterOutputChannelLayout,
					     sizeof(layout), &layout);
		map = map4;
		break;
	}
	case 5:
		map = map5;
		break;
	case 6:
		map = map6;
		break;
	case 8:
		map = map8;
		break;
	// Mono, stereo and any count without a table keep the converter's default order.
	default:
		return;
	}
	ca.AudioConverterSetProperty(enc->converter, kAudioConverterChannelMap,
				     (uint32_t)(enc->channels * sizeof(int32_t)), map);
}

// Applies quality and bitrate, then reads both stream descriptions back. create_instance sizes its
// buffers from what the converter reports here and not from what was asked for. Any failure is
// logged and ends the creation.
bool configure(ca_encoder *enc, uint32_t bitrate, AudioStreamBasicDescription *in,
	       AudioStreamBasicDescription *out)
{
	const uint32_t quality = kAudioConverterQuality_Max;
	OSStatus s = ca.AudioConverterSetProperty(enc->converter, kAudioConverterCodecQuality,
						  sizeof(quality), &quality);
	if (s) {
		log_status_error(enc, LOG_ERROR,
				 "AudioConverterSetProperty( ca->converter, "
				 "kAudioConverterCodecQuality, sizeof(converter_quality), "
				 "&converter_quality)",
				 s);
		return false;
	}
	s = ca.AudioConverterSetProperty(enc->converter, kAudioConverterEncodeBitRate,
					 sizeof(bitrate), &bitrate);
	if (s) {
		log_status_error(enc, LOG_ERROR,
				 "AudioConverterSetProperty(ca->converter, "
				 "kAudioConverterEncodeBitRate, sizeof(bitrate), &bitrate)",
				 s);
		return false;
	}
	uint32_t size = sizeof(*in);
	s = ca.AudioConverterGetProperty(enc->converter,
					 kAudioConverterCurrentInputStreamDescription, &size, in);
	if (s) {
		log_status_error(enc, LOG_ERROR,
				 "AudioConverterGetProperty( ca->converter, "
				 "kAudioConverterCurrentInputStreamDescription, &size, &in)",
				 s);
		return false;
	}
	size = sizeof(*out);
	s = ca.AudioConverterGetProperty(enc->converter,
					 kAudioConverterCurrentOutputStreamDescription, &size, out);
	if (s) {
		log_status_error(enc, LOG_ERROR,
				 "AudioConverterGetProperty( ca->converter, "
				 "kAudioConverterCurrentOutputStreamDescription, &size, &out)",
				 s);
		return false;
	}
	return true;
}

void coreaudio_aac_destroy(void *data)
{
	// Also cleans up after a failed creation, when the converter may still be null.
	auto *enc = static_cast<ca_encoder *>(data);
	if (enc->converter)
		ca.AudioConverterDispose(enc->converter);
	delete enc;
}

// Negotiates a format, configures the converter and sizes the buffers. Returns enc on success and
// null on failure; it frees nothing itself, as coreaudio_aac_create destroys the half-built
// instance.
void *create_instance(ca_encoder *enc, zub_data_t *settings)
{
	// The setting is in kbit/s and the converter wants bit/s: 128 becomes 128000.
	const uint32_t bitrate = (uint32_t)zub_data_get_int(settings, "bitrate") * 1000;
	if (!bitrate) {
		ca_log(enc, LOG_ERROR, "Invalid bitrate specified");
		return nullptr;
	}
	audio_t *audio = zub_encoder_audio(enc->encoder);
	const struct audio_output_info *aoi = audio_output_get_info(audio);
	enc->channels = (uint32_t)audio_output_get_channels(audio);
	enc->samples_per_sec = aoi->samples_per_sec;

	// Interleaved 32-bit float: one packet is one frame, holding one sample for each channel. This
	// has to agree with the format requested in coreaudio_aac_get_audio_info.
	AudioStreamBasicDescription in = {};
	in.mSampleRate = (double)enc->samples_per_sec;
	in.mFormatID = kAudioFormatLinearPCM;
	in.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
	in.mBytesPerPacket = enc->channels * (uint32_t)sizeof(float);
	in.mFramesPerPacket = 1;
	in.mBytesPerFrame = in.mBytesPerPacket;
	in.mChannelsPerFrame = enc->channels;
	in.mBitsPerChannel = 32;

	// Three channels are limited to AAC-LC even when the HE formats are allowed. The chosen list
	// is kept in the instance, where ca_instance_formats hands it to the settings form.
	enc->allowed = zub_data_get_bool(settings, "allow he-aac") && enc->channels != 3
			       ? &ca_all_formats
			       : &ca_aac_lc_only;
	const uint32_t samplerate = (uint32_t)zub_data_get_int(settings, "samplerate");

	// Notes from all attempts are collected here. They are logged as one error when every format
	// fails, or at debug level when one succeeds.
	ca_note_log log(enc->prefix());
	for (size_t i = 0; i < enc->allowed->count && !enc->format_id; i++) {
		const uint32_t format = enc->allowed->formats[i];
		log.note("Trying format %s (0x%x)\n", ca_format_name(format), format);
		if (create_for_format(enc, in, format, samplerate, bitrate, log))
			enc->format_id = format;
	}
	if (!enc->format_id) {
		ca_log(enc, LOG_ERROR, "Could not create encoder for selected format%s%s%s",
		       enc->allowed->count > 1 ? "s" : "", log.separator(), log.text().c_str());
		return nullptr;
	}
	if (!log.empty())
		ca_log(enc, LOG_DEBUG, "Encoder created%s%s", log.separator(), log.text().c_str());

	AudioStreamBasicDescription out = {};
	if (!configure(enc, bitrate, &in, &out))
		return nullptr;
	set_channel_map(enc);

	enc->in_frame_size = in.mBytesPerFrame;
	// Converts frames per output packet into input packets. Input packets hold one frame, so 1024
	// frames need 1024 of them; the test avoids a division by zero.
	enc->in_packets = in.mFramesPerPacket ? out.mFramesPerPacket / in.mFramesPerPacket : 0;
	enc->in_bytes_required = enc->in_packets * enc->in_frame_size;
	enc->out_frames_per_packet = out.mFramesPerPacket;
	enc->out_samples_per_sec = out.mSampleRate >= 1 ? (uint64_t)out.mSampleRate
						       : enc->samples_per_sec;

	// Zero bytes per packet means that the packet size varies, so the converter is asked for its
	// largest. If that query fails too, creation goes on with a 32768-byte buffer and a warning.
	uint32_t out_size = out.mBytesPerPacket;
	if (!out_size) {
		uint32_t size = sizeof(out_size);
		const OSStatus s = ca.AudioConverterGetProperty(
			enc->converter, kAudioConverterPropertyMaximumOutputPacketSize, &size,
			&out_size);
		if (s) {
			log_status_error(enc, LOG_WARNING, "AudioConverterGetProperty(PacketSz)", s);
			out_size = 32768;
		}
	}
	try {
		enc->output_buffer.resize(out_size);
	} catch (const std::bad_alloc &) {
		ca_log(enc, LOG_ERROR, "Failed to allocate output buffer");
		return nullptr;
	}

	const char *mode = enc->format_id == kAudioFormatMPEG4AAC_HE_V2 ? "HE-AAC v2"
			   : enc->format_id == kAudioFormatMPEG4AAC_HE	 ? "HE-AAC"
									 : "AAC";
	ca_log(enc, LOG_INFO,
	       "settings:\n\tmode:          %s\n\tbitrate:       %u\n\tsample rate:   "
	       "%llu\n\tcbr:           %s\n\toutput buffer: %lu",
	       mode, bitrate / 1000, (unsigned long long)enc->samples_per_sec, "on",
	       (unsigned long)out_size);
	return enc;
}

void *coreaudio_aac_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	ca_encoder *enc = new (std::nothrow) ca_encoder;
	if (!enc) {
		blog(LOG_ERROR, "[CoreAudio AAC: '%s']: Could not allocate encoder",
		     zub_encoder_get_name(encoder));
		return nullptr;
	}
	enc->encoder = encoder;
	if (create_instance(enc, settings))
		return enc;
	// Frees the converter as well, if the failure came after one had been accepted.
	coreaudio_aac_destroy(enc);
	return nullptr;
}

/* Hands the converter exactly one packet's worth of input, or nothing (status 1) until
 * that much has arrived. */
OSStatus complex_input(AudioConverterRef, uint32_t *packets, AudioBufferList *data,
		       AudioStreamPacketDescription **descriptions, void *user_data)
{
	auto *enc = static_cast<ca_encoder *>(user_data);
	// Status 1 is this encoder's own signal for "no more input yet", not an end of stream.
	// coreaudio_aac_encode accepts it as a normal outcome, and the bytes already collected wait
	// for the next frame.
	if (enc->input_buffer.size() < enc->in_bytes_required) {
		*packets = 0;
		data->mBuffers[0].mData = nullptr;
		data->mBuffers[0].mDataByteSize = 0;
		return 1;
	}
	// The bytes are copied out before they are erased from input_buffer. The converter reads
	// through the pointer after this function has returned, so the data needs a buffer that stays
	// untouched until the next callback.
	const auto end = enc->input_buffer.begin() + (ptrdiff_t)enc->in_bytes_required;
	enc->encode_buffer.assign(enc->input_buffer.begin(), end);
	enc->input_buffer.erase(enc->input_buffer.begin(), end);

	data->mNumberBuffers = 1;
	data->mBuffers[0].mNumberChannels = enc->channels;
	data->mBuffers[0].mData = enc->encode_buffer.data();
	data->mBuffers[0].mDataByteSize = (uint32_t)enc->in_bytes_required;
	*packets = (uint32_t)enc->in_packets;
	if (descriptions)
		*descriptions = nullptr;
	return 0;
}

bool coreaudio_aac_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
			  bool *received_packet)
{
	auto *enc = static_cast<ca_encoder *>(data);
	// Only plane 0 is read because packed audio has all its channels there; linesize[0] is its
	// length in bytes. Incoming frames need not match the packet size, as the buffer evens out the
	// difference.
	enc->input_buffer.insert(enc->input_buffer.end(), frame->data[0],
				 frame->data[0] + frame->linesize[0]);
	*received_packet = false;
	// Too little input is a success without a packet. With 8192 bytes required, a frame that
	// brings the total to 6000 returns here.
	if (enc->input_buffer.size() < enc->in_bytes_required)
		return true;

	AudioBufferList out = {};
	out.mNumberBuffers = 1;
	out.mBuffers[0].mNumberChannels = enc->channels;
	out.mBuffers[0].mDataByteSize = (uint32_t)enc->output_buffer.size();
	out.mBuffers[0].mData = enc->output_buffer.data();
	AudioStreamPacketDescription description = {};
	// In: the number of packets wanted. Out: the number produced, which may be 0 while the
	// converter is still taking in input.
	uint32_t packets = 1;
	const OSStatus s = ca.AudioConverterFillComplexBuffer(enc->converter, complex_input, enc,
							      &packets, &out, &description);
	// 1 is what complex_input returns when it runs dry, possibly after a packet was already
	// completed, so the packet count below decides what happens next.
	if (s != 0 && s != 1) {
		log_status_error(enc, LOG_ERROR, "AudioConverterFillComplexBuffer", s);
		return false;
	}
	if (!packets)
		return true;

	/* The description comes from the library: keep the packet inside our buffer. */
	const size_t capacity = enc->output_buffer.size();
	// The order matters: a negative offset is ruled out before the cast, and an offset beyond the
	// capacity before the subtraction, which therefore cannot wrap. With a capacity of 1536 and an
	// offset of 100, at most 1436 bytes are accepted.
	if (description.mStartOffset < 0 || (uint64_t)description.mStartOffset > capacity ||
	    description.mDataByteSize > capacity - (size_t)description.mStartOffset) {
		ca_log(enc, LOG_ERROR, "Packet description outside the output buffer");
		return false;
	}
	// Points into output_buffer, which the next encode call hands to the converter again, so the
	// data holds only until then.
	packet->data = enc->output_buffer.data() + description.mStartOffset;
	packet->size = description.mDataByteSize;
	/* Counted in output samples and given in the pipeline's rate, so that a converter
	 * that resamples still stamps each packet at the time it covers. */
	packet->pts = packet->dts = (int64_t)(enc->total_samples * enc->samples_per_sec /
					      enc->out_samples_per_sec);
	packet->tb_num = 1;
	packet->tb_den = (uint32_t)enc->samples_per_sec;
	packet->type = ZUB_ENCODER_AUDIO;
	// Advanced after stamping, so the first packet gets 0. With 1024 frames per packet, a 48000 Hz
	// pipeline and 44100 Hz output, the second gets 1024 * 48000 / 44100 = 1114; at equal rates it
	// gets 1024.
	enc->total_samples += enc->out_frames_per_packet;
	*received_packet = true;
	return true;
}

size_t coreaudio_aac_get_frame_size(void *data)
{
	return static_cast<ca_encoder *>(data)->out_frames_per_packet;
}

void coreaudio_aac_get_audio_info(void *, struct audio_convert_info *info)
{
	// Packed float, which is what the input description in create_instance declares and what lets
	// the encoder read plane 0 alone.
	info->format = AUDIO_FORMAT_FLOAT;
}

// Asks for the cookie's size, fetches the cookie, and lets ca_cookie_specific_info cut the codec
// header out of it into extra_data. False when a query fails, the cookie is empty or no header is
// found in it.
bool read_cookie(ca_encoder *enc)
{
	uint32_t size = 0;
	OSStatus s = ca.AudioConverterGetPropertyInfo(
		enc->converter, kAudioConverterCompressionMagicCookie, &size, nullptr);
	if (s) {
		log_status_error(enc, LOG_ERROR, "AudioConverterGetPropertyInfo(magic_cookie)", s);
		return false;
	}
	if (!size) {
		ca_log(enc, LOG_WARNING, "Got 0 data size info for magic_cookie");
		return false;
	}
	std::vector<uint8_t> cookie;
	try {
		cookie.resize(size);
	} catch (const std::bad_alloc &) {
		ca_log(enc, LOG_ERROR, "Could not allocate extra data buffer");
		return false;
	}
	s = ca.AudioConverterGetProperty(enc->converter, kAudioConverterCompressionMagicCookie,
					 &size, cookie.data());
	if (s) {
		log_status_error(enc, LOG_ERROR, "AudioConverterGetProperty(magic_cookie)", s);
		return false;
	}
	// The second query may change size, so it is tested again here and capped below at the
	// buffer's real length.
	if (!size) {
		ca_log(enc, LOG_WARNING, "Got 0 data size for magic_cookie");
		return false;
	}
	return ca_cookie_specific_info(cookie.data(), std::min<size_t>(size, cookie.size()),
				       enc->extra_data);
}

bool coreaudio_aac_get_extra_data(void *data, uint8_t **extra_data, size_t *size)
{
	auto *enc = static_cast<ca_encoder *>(data);
	// The cookie is read on the first request and the result kept. A failed read leaves extra_data
	// empty, so a later call tries again. The pointer handed out belongs to the instance and lasts
	// as long as it does.
	if (enc->extra_data.empty() && !read_cookie(enc))
		return false;
	*extra_data = enc->extra_data.data();
	*size = enc->extra_data.size();
	return true;
}

const char *coreaudio_aac_get_name(void *)
{
	return module_text("CoreAudioAAC");
}

struct zub_encoder_info make_info()
{
	// Zeroed first, so every callback not assigned below stays null.
	struct zub_encoder_info info = {};
	info.id = "CoreAudio_AAC";
	info.type = ZUB_ENCODER_AUDIO;
	info.codec = "AAC";
	info.get_name = coreaudio_aac_get_name;
	info.create = coreaudio_aac_create;
	info.destroy = coreaudio_aac_destroy;
	info.encode = coreaudio_aac_encode;
	info.get_frame_size = coreaudio_aac_get_frame_size;
	info.get_audio_info = coreaudio_aac_get_audio_info;
	info.get_extra_data = coreaudio_aac_get_extra_data;
	info.get_defaults = coreaudio_aac_get_defaults;
	info.get_properties = coreaudio_aac_get_properties;
	return info;
}

} // namespace

const struct zub_encoder_info ca_aac_info = make_info();

const struct ca_format_list *ca_instance_formats(void *data)
{
	// Without an instance the full list is offered, HE formats included.
	return data ? static_cast<ca_encoder *>(data)->allowed : &ca_all_formats;
}
