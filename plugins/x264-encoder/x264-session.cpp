/* Driving x264: opening with the mapped settings, headers, encoding, reconfiguring. */
#include "x264-session.h"
#include "x264-log.h"

#include "util/base.h"
#include "util/bmem.h"

#include <cstring>

/* SEI units go to the SEI bytes, every other unit to the extra data, in x264's order. */
static void load_headers(struct x264_session *session)
{
	x264_nal_t *nals = nullptr;
	int count = 0;
	// A failure here is not passed on: both header arrays stay empty and the session still counts
	// as open.
	if (x264_encoder_headers(session->context, &nals, &count) < 0)
		return;
	for (int i = 0; i < count; i++) {
		if (!nals[i].p_payload || nals[i].i_payload <= 0)
			continue;
		// The payloads are copied because x264 owns the unit memory and may reuse it on its next
		// call.
		if (nals[i].i_type == NAL_SEI)
			da_push_back_array(session->sei, nals[i].p_payload,
					   (size_t)nals[i].i_payload);
		else
			da_push_back_array(session->extra_data, nals[i].p_payload,
					   (size_t)nals[i].i_payload);
	}
}

bool x264_session_open(struct x264_session *session, const char *name,
		       const struct x264_settings *settings, const struct x264_video_setup *video)
{
	// Nothing is freed before this wipe, so a session that is still open must be closed first.
	memset(session, 0, sizeof(*session));
	// Set before the settings pass, which dereferences the name pointer for its log lines and
	// stores its address for x264.
	session->name = bstrdup(name ? name : "");

	if (!x264_settings_pass(&session->params, settings, video, true, &session->name)) {
		x264_enc_log(session->name, LOG_WARNING, "bad settings specified");
	} else {
		session->context = x264_encoder_open(&session->params);
		if (!session->context)
			x264_enc_log(session->name, LOG_WARNING, "x264 failed to load");
		else
			load_headers(session);
	}

	if (session->context)
		return true;
	x264_session_close(session);
	return false;
}

bool x264_session_encode(struct x264_session *session, uint8_t *const planes[],
			 const uint32_t linesizes[], int64_t pts,
			 struct x264_session_packet *packet, bool *received)
{
	if (!session->context || !planes || !linesizes || !packet || !received)
		return false;

	x264_picture_t pic, pic_out;
	x264_picture_init(&pic);
	pic.i_pts = pts;
	pic.img.i_csp = session->params.i_csp;
	// NV12 keeps both chroma components in one interleaved plane; I420 and I444 have three
	// separate planes.
	pic.img.i_plane = session->params.i_csp == X264_CSP_NV12 ? 2 : 3;
	for (int i = 0; i < pic.img.i_plane; i++) {
		pic.img.i_stride[i] = (int)linesizes[i];
		pic.img.plane[i] = planes[i];
	}

	x264_nal_t *nals = nullptr;
	int count = 0;
	if (x264_encoder_encode(session->context, &nals, &count, &pic, &pic_out) < 0) {
		x264_enc_log(session->name, LOG_WARNING, "encode failed");
		return false;
	}

	*received = count > 0;
	// Zero units is normal while x264 holds pictures back, so it is a success without a packet and
	// the previous packet's bytes stay untouched.
	if (!count)
		return true;

	// All units of the picture are joined into one run of bytes, so the last packet's contents
	// must be dropped first.
	da_resize(session->packet, 0);
	for (int i = 0; i < count; i++)
		if (nals[i].p_payload && nals[i].i_payload > 0)
			da_push_back_array(session->packet, nals[i].p_payload,
					   (size_t)nals[i].i_payload);

	packet->data = session->packet.array;
	packet->size = session->packet.num;
	// Both times come from the output picture, because with reordering it may not be the picture
	// just passed in.
	packet->pts = pic_out.i_pts;
	packet->dts = pic_out.i_dts;
	packet->keyframe = pic_out.b_keyframe != 0;
	return true;
}

bool x264_session_reconfigure(struct x264_session *session, const struct x264_settings *settings,
			      const struct x264_video_setup *video)
{
	if (!session->context)
		return false;
	// The result can be ignored: without creation the pass skips the preset step, the only one
	// that can make it fail.
	x264_settings_pass(&session->params, settings, video, false, &session->name);
	int ret = x264_encoder_reconfig(session->context, &session->params);
	if (ret != 0) {
		x264_enc_log(session->name, LOG_WARNING, "Failed to reconfigure: %d", ret);
		return false;
	}
	return true;
}

void x264_session_close(struct x264_session *session)
{
	// The encoder goes first, since its log lines still reach the name that is freed further down.
	if (session->context)
		x264_encoder_close(session->context);
	/* options such as zones are copied into memory that the block owns */
	x264_param_cleanup(&session->params);
	da_free(session->packet);
	da_free(session->extra_data);
	da_free(session->sei);
	bfree(session->name);
	memset(session, 0, sizeof(*session));
}
