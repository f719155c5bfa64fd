/* FLV tag builders: the metadata script tags, the audio and video tags of AAC and H.264
 * packets, the script tags that carry a further audio track, and the rewrite of the
 * duration and size in a finished file.
 *
 * Every builder hands back a new byte array in *output (free it with bfree) and its
 * length in *size; an empty result is null and 0.  The builders read the output's
 * encoders and media but change nothing, so any thread may call them while the output's
 * encoders exist. */
#pragma once

#include "util/c99defs.h"
#include "zub-encoder-packet.h"

#include <stdio.h>

ZUB_EXTERN_C_BEGIN

struct zub_output;

/* Length of the FLV file header plus the first previous-tag-size field. */
#define FLV_FILE_HEADER_SIZE 13
/* Offset of the "duration" entry in a file that starts with flv_build_meta_tag's output
 * made with the file header. */
#define FLV_DURATION_OFFSET 58

/* The onMetaData script tag (time 0) describing the output's video encoder and its audio
 * encoder of track 0, preceded by the file header when write_header is true.  A missing
 * encoder gives zeros for its entries. */
EXPORT void flv_build_meta_tag(struct zub_output *output, uint8_t **out, size_t *size,
			       bool write_header);

/* The onExpectAdditionalMedia script tag (time 0) that announces a further audio track. */
EXPORT void flv_build_additional_meta_tag(struct zub_output *output, uint8_t **out, size_t *size);

/* An audio tag (AAC) or a video tag (H.264) for the packet.  dts_offset_ms is taken off
 * the packet's decode time in milliseconds; a header tag (codec configuration) always has
 * time 0.  Video packets hold length-prefixed NAL units, video headers the decoder
 * configuration record.  A packet without data gives an empty result. */
EXPORT void flv_build_packet_tag(const struct encoder_packet *packet, int32_t dts_offset_ms,
				 uint8_t **out, size_t *size, bool is_header);

/* A script tag carrying an audio packet of a further track as "additionalMedia" data,
 * stamped with the packet's time.  Only audio packets are accepted; a video packet, a
 * packet without data or one too large for the length field gives an empty result.
 * track_idx is recorded nowhere: every further track is "stream0". */
EXPORT void flv_build_additional_packet_tag(const struct encoder_packet *packet,
					    int32_t dts_offset_ms, uint8_t **out, size_t *size,
					    bool is_header, size_t track_idx);

/* Rewrites "duration" (seconds) and "fileSize" in the metadata of an open file written
 * from flv_build_meta_tag's output with the file header.  Returns false when the seek or
 * a write fails; the file position is then undefined. */
EXPORT bool flv_write_file_info(FILE *file, int64_t duration_ms, int64_t file_size);

ZUB_EXTERN_C_END
