/* The stand-in runtime's H.264 encoder: x264 opened from the Media SDK video parameters,
 * frames read through the session's frame allocator, finished bitstreams handed out at
 * their sync points. */
#include "mfx-encoder.h"
#include "mfx-script.h"

#include <cstring>

namespace
{
// Maps Media SDK video parameters onto an x264 configuration and drives the resulting encoder one
// frame at a time. Opening picks the preset, rate control and profile through the small mapping
// functions and leaves a handle in mfx_encoder; the other calls work on that handle until closing
// clears it. Headers and finished pictures are copied out of x264's own memory, so the results
// outlive later encoder calls.
const char *preset_of(mfxU16 target_usage)
{
	static const char *const presets[] = {"veryslow", "slower", "slow",    "medium",
					      "fast",     "faster", "veryfast"};
	return target_usage >= 1 && target_usage <= 7 ? presets[target_usage - 1] : "medium";
}

const char *profile_of(mfxU16 profile)
{
	switch (profile) {
	case MFX_PROFILE_AVC_BASELINE:
	case MFX_PROFILE_AVC_CONSTRAINED_BASELINE:
		return "baseline";
	case MFX_PROFILE_AVC_MAIN:
		return "main";
	default:
		return "high";
	}
}

void apply_rate_control(x264_param_t *x, const mfxInfoMFX &m)
{
	switch (m.RateControlMethod) {
	case MFX_RATECONTROL_CQP:
		x->rc.i_rc_method = X264_RC_CQP;
		x->rc.i_qp_constant = m.QPP ? m.QPP : 23;
		break;
	case MFX_RATECONTROL_ICQ:
	case MFX_RATECONTROL_LA_ICQ:
		x->rc.i_rc_method = X264_RC_CRF;
		x->rc.f_rf_constant = m.ICQQuality ? m.ICQQuality : 23;
		break;
	case MFX_RATECONTROL_VBR:
	case MFX_RATECONTROL_VCM:
		x->rc.i_rc_method = X264_RC_ABR;
		x->rc.i_bitrate = m.TargetKbps;
		x->rc.i_vbv_max_bitrate = m.MaxKbps;
		// The buffer size is in kbit, so a value equal to the peak rate in kbit/s gives one second
		// of buffer: 6000 kbps peak, 6000 kbit buffer.
		x->rc.i_vbv_buffer_size = m.MaxKbps;
		break;
	default: /* CBR, AVBR and the lookahead ones: a constrained average */
		x->rc.i_rc_method = X264_RC_ABR;
		x->rc.i_bitrate = m.TargetKbps;
		x->rc.i_vbv_max_bitrate = m.TargetKbps;
		x->rc.i_vbv_buffer_size = m.TargetKbps;
		break;
	}
}

mfxU16 frame_type_of(int x264_type, bool reference)
{
	switch (x264_type) {
	case X264_TYPE_IDR:
		return MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR | MFX_FRAMETYPE_REF;
	case X264_TYPE_I:
		return MFX_FRAMETYPE_I | MFX_FRAMETYPE_REF;
	case X264_TYPE_P:
		return MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF;
	default:
		return (mfxU16)(MFX_FRAMETYPE_B | (reference ? MFX_FRAMETYPE_REF : 0));
	}
}
} // namespace

bool mfx_encoder_open(struct mfx_encoder *e, const mfxVideoParam *par, const char *tune)
{
	const mfxInfoMFX &m = par->mfx;
	x264_param_t x;
	if (x264_param_default_preset(&x, preset_of(m.TargetUsage), tune) < 0)
		return false;
	// The surface size may be padded to whole macroblocks while the crop holds the visible
	// picture: 1920x1088 with CropH 1080 encodes 1080 rows. A zero crop falls back to the surface
	// size.
	x.i_width = m.FrameInfo.CropW ? m.FrameInfo.CropW : m.FrameInfo.Width;
	x.i_height = m.FrameInfo.CropH ? m.FrameInfo.CropH : m.FrameInfo.Height;
	x.i_csp = X264_CSP_NV12;
	x.i_fps_num = m.FrameInfo.FrameRateExtN;
	x.i_fps_den = m.FrameInfo.FrameRateExtD ? m.FrameInfo.FrameRateExtD : 1;
	// Timestamps count 90 kHz ticks, the Media SDK's unit, so TimeStamp passes through unscaled.
	x.i_timebase_num = 1;
	x.i_timebase_den = 90000;
	x.b_vfr_input = 1;
	// GopRefDist is the distance between reference frames: 3 leaves two B-frames between them,
	// while 0 and 1 leave none.
	x.i_bframe = m.GopRefDist > 0 ? m.GopRefDist - 1 : 0;
	x.i_keyint_max = m.GopPicSize ? m.GopPicSize : 250;
	x.b_repeat_headers = 1;
	x.b_annexb = 1;
	x.i_threads = 1;
	x.i_log_level = X264_LOG_NONE;
	apply_rate_control(&x, m);
	// Applied after the other settings because a profile restricts what is already set. Baseline
	// drops the B-frames, so e->bframes must be read from x after this.
	if (x264_param_apply_profile(&x, profile_of(m.CodecProfile)) < 0)
		return false;
	e->handle = x264_encoder_open(&x);
	e->bframes = x.i_bframe;
	e->b_reference = x.i_bframe_pyramid != X264_B_PYRAMID_NONE;
	return e->handle != nullptr;
}

void mfx_encoder_close(struct mfx_encoder *e)
{
	if (e->handle)
		x264_encoder_close(e->handle);
	e->handle = nullptr;
}

bool mfx_encoder_headers(struct mfx_encoder *e, std::vector<uint8_t> *sps,
			 std::vector<uint8_t> *pps)
{
	x264_nal_t *nals;
	int count;
	if (x264_encoder_headers(e->handle, &nals, &count) < 0)
		return false;
	for (int i = 0; i < count; i++) {
		std::vector<uint8_t> *to = nals[i].i_type == NAL_SPS   ? sps
					   : nals[i].i_type == NAL_PPS ? pps
								       : nullptr;
		if (to)
			to->assign(nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
	}
	return true;
}

bool mfx_encoder_encode(struct mfx_encoder *e, const mfxFrameData *data, const mfxFrameInfo *info,
			struct mfx_output *out)
{
	x264_picture_t in, pic;
	x264_picture_t *input = nullptr;
	if (data) {
		x264_picture_init(&in);
		in.img.i_csp = X264_CSP_NV12;
		in.img.i_plane = 2;
		// The pitch arrives as two 16-bit halves: high 1 and low 0 mean 65536 bytes.
		mfxU32 pitch = ((mfxU32)data->PitchHigh << 16) | data->PitchLow;
		in.img.plane[0] = data->Y + info->CropY * pitch + info->CropX;
		// NV12 chroma has half the rows but interleaves U and V, so CropY is halved and CropX is
		// not: CropY 8 skips 8 luma rows and 4 chroma rows.
		in.img.plane[1] = data->UV + info->CropY / 2 * pitch + info->CropX;
		in.img.i_stride[0] = in.img.i_stride[1] = (int)pitch;
		in.i_pts = (int64_t)data->TimeStamp;
		input = &in;
	}
	x264_nal_t *nals;
	int count;
	int size = x264_encoder_encode(e->handle, &nals, &count, input, &pic);
	if (size <= 0)
		return false;
	// x264 lays the payloads of one picture's NAL units out back to back, so a single copy of size
	// bytes from the first takes them all.
	out->bytes.assign(nals[0].p_payload, nals[0].p_payload + size);
	out->pts = (mfxU64)pic.i_pts;
	out->dts = pic.i_dts;
	out->frame_type = frame_type_of(pic.i_type, e->b_reference && pic.i_type == X264_TYPE_BREF);
	return true;
}

int mfx_encoder_delayed(struct mfx_encoder *e)
{
	return e->handle ? x264_encoder_delayed_frames(e->handle) : 0;
}
