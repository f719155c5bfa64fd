/* Internal to the stand-in runtime: the x264 encoder behind a session. */
#pragma once

#include <mfxvideo.h>
#include <stdint.h>
#include <x264.h>

#include <vector>

struct mfx_encoder {
	x264_t *handle = nullptr;
	int bframes = 0;
	bool b_reference = false;
};

/* One finished picture. */
struct mfx_output {
	std::vector<uint8_t> bytes;
	mfxU64 pts;
	mfxI64 dts;
	mfxU16 frame_type;
};

/* Opens x264 from the video parameters (target usage → preset, rate control, B-frames,
 * GOP); `tune` may be null. */
bool mfx_encoder_open(struct mfx_encoder *e, const mfxVideoParam *par, const char *tune);
void mfx_encoder_close(struct mfx_encoder *e);
/* The SPS and PPS, each with its start code. */
bool mfx_encoder_headers(struct mfx_encoder *e, std::vector<uint8_t> *sps,
			 std::vector<uint8_t> *pps);
/* Encodes one locked NV12 frame (null: drain); true when a picture came out. */
bool mfx_encoder_encode(struct mfx_encoder *e, const mfxFrameData *data, const mfxFrameInfo *info,
			struct mfx_output *out);
int mfx_encoder_delayed(struct mfx_encoder *e);
