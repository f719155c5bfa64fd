/* FLV tag builders over the RTMP library's AMF encoders and the core's array serializer. */
#include "flv-mux.h"
#include "amf.h"

#include "zub.h"
#include "zub-data.h"
#include "zub-encoder.h"
#include "zub-output.h"
#include "media-io/audio-io.h"
#include "media-io/video-io.h"
#include "util/array-serializer.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"
#include "util/platform.h"

#include <cstring>

namespace
{

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kTagScript = 18;
constexpr uint32_t kTagHeaderSize = 11;
constexpr size_t kMetaBufferSize = 4096;
/* The largest value an AMF3 variable-length integer holds. */
constexpr uint64_t kMaxU29 = 0x1FFFFFFF;
/* Sound format AAC, 44 kHz, 16-bit, stereo: FLV's fixed first byte of every AAC tag. */
constexpr uint8_t kAacTagFlags = 0xAF;

// Converts a packet time to milliseconds. Multiplying first keeps the fraction of a second: 45
// with tb_den 30 gives 45000 / 30 = 1500, while dividing first would give 1000. tb_den must not be
// 0.
int64_t to_ms(int64_t time, const struct encoder_packet *packet)
{
	return time * 1000 / packet->tb_den;
}

// Decoding time relative to the stream's offset: a dts of 2000 ms with an offset of 500 gives
// 1500. Codec headers get time 0 because they have to come before any media.
int32_t tag_time(const struct encoder_packet *packet, int32_t dts_offset_ms, bool is_header)
{
	if (is_header)
		return 0;
	return (int32_t)(to_ms(packet->dts, packet) - dts_offset_ms);
}

/* The 11-byte tag header: type, data size, time (low 24 bits, then bits 24-30), stream 0. */
void write_tag_header(struct serializer *s, uint8_t type, uint32_t data_size, int32_t time)
{
	s_w8(s, type);
	s_wb24(s, data_size);
	s_wb24(s, (uint32_t)time);
	s_w8(s, (uint8_t)(((uint32_t)time >> 24) & 0x7F));
	s_wb24(s, 0);
}

// Each FLV tag is followed by its own size, header included, which lets a reader step backwards. A
// tag with 100 data bytes gives 11 + 100 = 111. It must be called right after the data, with the
// position where the tag header began.
void write_previous_tag_size(struct serializer *s, int64_t tag_start)
{
	s_wb32(s, (uint32_t)(serializer_get_pos(s) - tag_start));
}

/* Wraps script data in a complete tag (header, data, previous tag size). */
void write_script_tag(struct serializer *s, const char *data, size_t data_size, int32_t time)
{
	const int64_t start = serializer_get_pos(s);
	write_tag_header(s, kTagScript, (uint32_t)data_size, time);
	s_write(s, data, data_size);
	write_previous_tag_size(s, start);
}

// Passes the serializer's buffer on without copying it. Nothing here frees it afterwards; it
// belongs to the caller.
void hand_over(struct array_output_data *data, uint8_t **out, size_t *size)
{
	*out = data->bytes.array;
	*size = data->bytes.num;
}

void empty_result(uint8_t **out, size_t *size)
{
	*out = nullptr;
	*size = 0;
}

// Wraps a string without copying it, so str must not be null and must outlive the result.
TextRef text(const char *str)
{
	return TextRef{const_cast<char *>(str), (int32_t)strlen(str)};
}

// Like the other put_ helpers it returns the position after what it wrote, or null if pos is null
// or there is no room. A failure therefore runs through the rest of a chain, and one check at the
// end is enough.
char *put_string(char *pos, char *end, const char *str)
{
	TextRef t = text(str);
	return pos ? AMF_WriteString(pos, end, &t) : nullptr;
}

// Writes a bare property name, a 16-bit length and the characters, with no type marker. It is for
// properties whose value is written separately, such as nested objects. "audio" takes 2 + 5 = 7
// bytes.
char *put_name(char *pos, char *end, const char *name)
{
	TextRef t = text(name);
	if (!pos || end - pos < 2 + t.len)
		return nullptr;
	pos = AMF_WriteInt16(pos, end, (uint16_t)t.len);
	memcpy(pos, t.ptr, (size_t)t.len);
	return pos + t.len;
}

char *put_number(char *pos, char *end, const char *name, double value)
{
	TextRef t = text(name);
	return pos ? AMF_WriteNamedNumber(pos, end, &t, value) : nullptr;
}

char *put_bool(char *pos, char *end, const char *name, bool value)
{
	TextRef t = text(name);
	return pos ? AMF_WriteNamedBoolean(pos, end, &t, value) : nullptr;
}

char *put_named_string(char *pos, char *end, const char *name, const char *value)
{
	TextRef n = text(name), v = text(value);
	return pos ? AMF_WriteNamedString(pos, end, &n, &v) : nullptr;
}

char *put_byte(char *pos, char *end, uint8_t value)
{
	if (!pos || pos >= end)
		return nullptr;
	*pos = (char)value;
	return pos + 1;
}

// AMF0 closes an object or ECMA array with an empty name, two zero bytes, followed by the end
// marker.
char *put_object_end(char *pos, char *end)
{
	pos = put_byte(pos, end, 0);
	pos = put_byte(pos, end, 0);
	return put_byte(pos, end, AMF_OBJECT_END);
}

// The settings reference is released before returning, so only the number leaves this function.
double setting_bitrate(zub_encoder_t *encoder)
{
	zub_data_t *settings = zub_encoder_get_settings(encoder);
	const double bitrate = (double)zub_data_get_int(settings, "bitrate");
	zub_data_release(settings);
	return bitrate;
}

/* The onMetaData data: 20 entries describing the encoders.  Returns its end, or null when
 * it does not fit the buffer. */
char *build_meta_script(zub_output_t *output, char *pos, char *end)
{
	zub_encoder_t *venc = zub_output_get_video_encoder(output);
	zub_encoder_t *aenc = zub_output_get_audio_encoder(output, 0);
	// Each encoder may be absent. The entries that depend on it are then written as 0 or false, so
	// their number stays the same.
	video_t *video = venc ? zub_encoder_video(venc) : nullptr;
	audio_t *audio = aenc ? zub_encoder_audio(aenc) : nullptr;
	const size_t channels = audio ? audio_output_get_channels(audio) : 0;

	pos = put_string(pos, end, "@setDataFrame");
	pos = put_string(pos, end, "onMetaData");
	pos = put_byte(pos, end, AMF_ECMA_ARRAY);
	if (pos)
		pos = AMF_WriteInt32(pos, end, 20);

	// "duration" and "fileSize" must stay the first two entries, because flv_write_file_info
	// overwrites them in place. In a file that begins with the FLV header they start at byte 58:
	// 13 for the header, 11 for the tag header, 16 and 13 for the two strings and 5 for the array
	// marker and count.
	pos = put_number(pos, end, "duration", 0.0);
	pos = put_number(pos, end, "fileSize", 0.0);
	pos = put_number(pos, end, "width", venc ? (double)zub_encoder_get_width(venc) : 0.0);
	pos = put_number(pos, end, "height", venc ? (double)zub_encoder_get_height(venc) : 0.0);
	// 7 is FLV's id for AVC video and 10, further down, its id for AAC audio. They match the first
	// bytes written by the tag builders.
	pos = put_number(pos, end, "videocodecid", 7.0);
	pos = put_number(pos, end, "videodatarate", venc ? setting_bitrate(venc) : 0.0);
	pos = put_number(pos, end, "framerate", video ? video_output_get_frame_rate(video) : 0.0);
	pos = put_number(pos, end, "audiocodecid", 10.0);
	pos = put_number(pos, end, "audiodatarate", aenc ? setting_bitrate(aenc) : 0.0);
	pos = put_number(pos, end, "audiosamplerate",
			 aenc ? (double)zub_encoder_get_sample_rate(aenc) : 0.0);
	pos = put_number(pos, end, "audiosamplesize", 16.0);
	pos = put_number(pos, end, "audiochannels", (double)channels);

	// These flags follow from the channel count alone, so four channels set both "3.1" and "4.0".
	pos = put_bool(pos, end, "stereo", channels == 2);
	pos = put_bool(pos, end, "2.1", channels == 3);
	pos = put_bool(pos, end, "3.1", channels == 4);
	pos = put_bool(pos, end, "4.0", channels == 4);
	pos = put_bool(pos, end, "4.1", channels == 5);
	pos = put_bool(pos, end, "5.1", channels == 6);
	pos = put_bool(pos, end, "7.1", channels == 8);

	struct dstr encoder_name = {};
	dstr_printf(&encoder_name, "%s (libzub version ", "zub-output module");
	dstr_cat(&encoder_name, zub_get_version_string());
	dstr_cat(&encoder_name, ")");
	pos = put_named_string(pos, end, "encoder", encoder_name.array);
	// The name can be freed here because its characters have already been copied into the buffer.
	dstr_free(&encoder_name);

	return put_object_end(pos, end);
}

/* The onExpectAdditionalMedia data, announcing a narration track beside the program. */
char *build_additional_meta_script(char *pos, char *end)
{
	pos = put_string(pos, end, "@setDataFrame");
	pos = put_string(pos, end, "onExpectAdditionalMedia");
	pos = put_byte(pos, end, AMF_OBJECT);

	// A strict array holds a 32-bit count and then bare values without names, here one string.
	pos = put_name(pos, end, "processingIntents");
	pos = put_byte(pos, end, AMF_STRICT_ARRAY);
	if (pos)
		pos = AMF_WriteInt32(pos, end, 1);
	pos = put_string(pos, end, "ArchiveProgramNarrationAudio");

	pos = put_name(pos, end, "additionalMedia");
	pos = put_byte(pos, end, AMF_OBJECT);
	pos = put_name(pos, end, "stream0");
	pos = put_byte(pos, end, AMF_OBJECT);
	// 8 is the tag type of audio. The name "stream0" has to match the "id" that
	// build_additional_media_script puts in each packet.
	pos = put_number(pos, end, "type", 8.0);
	pos = put_name(pos, end, "mediaLabels");
	pos = put_byte(pos, end, AMF_OBJECT);
	pos = put_named_string(pos, end, "contentType", "PNAR");
	// One end for each object opened above, innermost first: mediaLabels, stream0,
	// additionalMedia.
	pos = put_object_end(pos, end);
	pos = put_object_end(pos, end);
	pos = put_object_end(pos, end);

	pos = put_name(pos, end, "defaultMedia");
	pos = put_byte(pos, end, AMF_OBJECT);
	pos = put_name(pos, end, "audio");
	pos = put_byte(pos, end, AMF_OBJECT);
	pos = put_name(pos, end, "mediaLabels");
	pos = put_byte(pos, end, AMF_OBJECT);
	pos = put_named_string(pos, end, "contentType", "PRM");
	pos = put_object_end(pos, end);
	pos = put_object_end(pos, end);
	pos = put_object_end(pos, end);

	return put_object_end(pos, end);
}

/* AMF3 variable-length integer of value (at most kMaxU29). */
char *put_u29(char *pos, char *end, uint32_t value)
{
	// Seven bits go into each byte, and the top bit says that another byte follows. 405 becomes
	// 0x83 0x15, as 3 * 128 + 21 = 405.
	if (value <= 0x7F)
		return put_byte(pos, end, (uint8_t)value);
	if (value <= 0x3FFF) {
		pos = put_byte(pos, end, (uint8_t)((value >> 7) | 0x80));
		return put_byte(pos, end, (uint8_t)(value & 0x7F));
	}
	if (value <= 0x1FFFFF) {
		pos = put_byte(pos, end, (uint8_t)((value >> 14) | 0x80));
		pos = put_byte(pos, end, (uint8_t)(((value >> 7) & 0x7F) | 0x80));
		return put_byte(pos, end, (uint8_t)(value & 0x7F));
	}
	// In the four-byte form the last byte carries a full eight bits, so the shifts are 22, 15 and
	// 8. 0x200000 becomes 0x80 0xC0 0x80 0x00.
	pos = put_byte(pos, end, (uint8_t)((value >> 22) | 0x80));
	pos = put_byte(pos, end, (uint8_t)(((value >> 15) & 0x7F) | 0x80));
	pos = put_byte(pos, end, (uint8_t)(((value >> 8) & 0x7F) | 0x80));
	return put_byte(pos, end, (uint8_t)(value & 0xFF));
}

char *put_bytes(char *pos, char *end, const uint8_t *bytes, size_t len)
{
	if (!pos || (size_t)(end - pos) < len)
		return nullptr;
	memcpy(pos, bytes, len);
	return pos + len;
}

/* The additionalMedia data of an audio packet: the AAC tag body as an AMF3 byte array. */
char *build_additional_media_script(const struct encoder_packet *packet, bool is_header, char *pos,
				    char *end)
{
	pos = put_string(pos, end, "additionalMedia");
	pos = put_byte(pos, end, AMF_OBJECT);
	pos = put_named_string(pos, end, "id", "stream0");
	pos = put_name(pos, end, "media");
	// This marker switches from AMF0 to AMF3 for the one value that follows; the object's end is
	// AMF0 again.
	pos = put_byte(pos, end, AMF_AVMPLUS);
	pos = put_byte(pos, end, AMF3_BYTE_ARRAY);
	// The length covers the two AAC tag bytes and the packet. It is shifted left by one, and the
	// low bit set to 1 marks data that follows inline, not a reference. A packet of 200 bytes
	// gives 202 * 2 + 1 = 405.
	pos = put_u29(pos, end, (uint32_t)((packet->size + 2) * 2 + 1));
	pos = put_byte(pos, end, kAacTagFlags);
	pos = put_byte(pos, end, is_header ? 0 : 1);
	pos = put_bytes(pos, end, packet->data, packet->size);
	return put_object_end(pos, end);
}

void build_video_tag(struct serializer *s, const struct encoder_packet *packet,
		     int32_t dts_offset_ms, bool is_header)
{
	const int64_t start = serializer_get_pos(s);
	// The 5 extra bytes are the frame and codec byte, the packet type and the three bytes of
	// composition time.
	write_tag_header(s, kTagVideo, (uint32_t)packet->size + 5,
			 tag_time(packet, dts_offset_ms, is_header));
	// The high half is the frame type, 1 for a keyframe and 2 for an inter frame; the low half is
	// 7 for AVC. The next byte tells the decoder configuration (0) from picture data (1).
	s_w8(s, packet->keyframe ? 0x17 : 0x27);
	s_w8(s, is_header ? 0 : 1);
	// Composition time is how long after decoding the frame is shown. With tb_den 30, a pts of 5
	// and a dts of 3 give 2000 / 30 = 66 ms.
	s_wb24(s, (uint32_t)to_ms(packet->pts - packet->dts, packet));
	s_write(s, packet->data, packet->size);
	write_previous_tag_size(s, start);
}

void build_audio_tag(struct serializer *s, const struct encoder_packet *packet,
		     int32_t dts_offset_ms, bool is_header)
{
	const int64_t start = serializer_get_pos(s);
	// The 2 extra bytes are the AAC flags and the packet type, where 0 is the decoder
	// configuration and 1 is sound.
	write_tag_header(s, kTagAudio, (uint32_t)packet->size + 2,
			 tag_time(packet, dts_offset_ms, is_header));
	s_w8(s, kAacTagFlags);
	s_w8(s, is_header ? 0 : 1);
	s_write(s, packet->data, packet->size);
	write_previous_tag_size(s, start);
}

} // namespace

// Builds the script tag that describes the stream. write_header puts the FLV file header in front,
// which is wanted only at the very start. If the metadata does not fit, the result is null with
// size 0.
void flv_build_meta_tag(zub_output_t *output, uint8_t **out, size_t *size, bool write_header)
{
	char buffer[kMetaBufferSize];
	char *end = build_meta_script(output, buffer, buffer + sizeof(buffer));
	if (!end) {
		blog(LOG_WARNING, "flv_build_meta_tag: metadata does not fit its buffer");
		empty_result(out, size);
		return;
	}

	struct array_output_data data;
	struct serializer s;
	array_output_serializer_init(&s, &data);

	if (write_header) {
		// The signature, version 1, flags 5 for audio (4) plus video (1), and a header length of
		// 9. The zero after it is the size of the tag before the first one, so 13 bytes precede
		// the first tag.
		s_write(&s, "FLV", 3);
		s_w8(&s, 1);
		s_w8(&s, 5);
		s_wb32(&s, 9);
		s_wb32(&s, 0);
	}
	write_script_tag(&s, buffer, (size_t)(end - buffer), 0);
	hand_over(&data, out, size);
}

void flv_build_additional_meta_tag(zub_output_t *, uint8_t **out, size_t *size)
{
	char buffer[kMetaBufferSize];
	// The script consists only of fixed text and numbers, a few hundred bytes at most, so it fits
	// the buffer whatever the output is.
	char *end = build_additional_meta_script(buffer, buffer + sizeof(buffer));

	struct array_output_data data;
	struct serializer s;
	array_output_serializer_init(&s, &data);
	write_script_tag(&s, buffer, (size_t)(end - buffer), 0);
	hand_over(&data, out, size);
}

// Turns one encoded packet into a complete tag. A null or empty packet gives a null result with
// size 0, which callers must expect. Any type other than video is written as audio.
void flv_build_packet_tag(const struct encoder_packet *packet, int32_t dts_offset_ms, uint8_t **out,
			  size_t *size, bool is_header)
{
	if (!packet || !packet->data || !packet->size) {
		empty_result(out, size);
		return;
	}

	struct array_output_data data;
	struct serializer s;
	array_output_serializer_init(&s, &data);
	if (packet->type == ZUB_ENCODER_VIDEO)
		build_video_tag(&s, packet, dts_offset_ms, is_header);
	else
		build_audio_tag(&s, packet, dts_offset_ms, is_header);
	hand_over(&data, out, size);
}

void flv_build_additional_packet_tag(const struct encoder_packet *packet, int32_t dts_offset_ms,
				     uint8_t **out, size_t *size, bool is_header, size_t)
{
	// Accepts only audio with data. The last test repeats the length calculation of
	// build_additional_media_script in 64 bits, so that a value too big for the variable-length
	// integer is refused before the cast to 32 bits.
	if (!packet || !packet->data || !packet->size || packet->type != ZUB_ENCODER_AUDIO ||
	    ((uint64_t)packet->size + 2) * 2 + 1 > kMaxU29) {
		empty_result(out, size);
		return;
	}

	/* The packet plus the fixed names and markers around it. */
	const size_t capacity = packet->size + 64;
	char *script = (char *)bmalloc(capacity);
	char *script_end =
	    build_additional_media_script(packet, is_header, script, script + capacity);

	struct array_output_data data;
	struct serializer s;
	array_output_serializer_init(&s, &data);
	write_script_tag(&s, script, (size_t)(script_end - script),
			 tag_time(packet, dts_offset_ms, is_header));
	// The script was copied into the serializer, so the temporary buffer can go before the result
	// is handed over.
	bfree(script);
	hand_over(&data, out, size);
}

// Fills in the real length and size once they are known. Both entries are written again with the
// same names, 19 bytes each, so the 38 bytes replace the old ones exactly and nothing behind them
// moves. duration_ms is stored in seconds: 2500 becomes 2.5. The file position is left after these
// entries.
bool flv_write_file_info(FILE *file, int64_t duration_ms, int64_t file_size)
{
	char buffer[64];
	char *end = buffer + sizeof(buffer);
	char *pos = put_number(buffer, end, "duration", (double)duration_ms / 1000.0);
	pos = put_number(pos, end, "fileSize", (double)file_size);

	const size_t len = (size_t)(pos - buffer);
	// A failed seek must end here, since writing at the current position would damage other data
	// in the file.
	if (os_fseeki64(file, FLV_DURATION_OFFSET, SEEK_SET) != 0)
		return false;
	return fwrite(buffer, 1, len, file) == len;
}
