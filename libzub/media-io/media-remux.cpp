/* Media remux over libavformat: stream copy from one container into another. */
#include "media-remux.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cerrno>

struct media_remux_job {
	int64_t in_size;
	AVFormatContext *ifmt_ctx;
	AVFormatContext *ofmt_ctx;
};

/* Packets copied between two progress reports. */
static const int PROGRESS_PACKETS = 12;

static const char *error_text(int err, char (&buf)[64])
{
	av_strerror(err, buf, sizeof(buf));
	return buf;
}

/* Writing would truncate the input when the output is the same file under another name
 * (a link, "./", a different case of a relative path), so files are compared, not
 * names. */
static bool same_file(const char *in_filename, const char *out_filename)
{
	struct os_stat_record in_st = {}, out_st = {};
	if (os_stat(out_filename, &out_st) != 0 || os_stat(in_filename, &in_st) != 0)
		return false;
	return in_st.dev == out_st.dev && in_st.ino == out_st.ino;
}

static bool init_output_streams(media_remux_job_t *job)
{
	for (unsigned i = 0; i < job->ifmt_ctx->nb_streams; i++) {
		AVStream *in_stream = job->ifmt_ctx->streams[i];
		AVStream *out_stream = avformat_new_stream(job->ofmt_ctx, nullptr);
		if (!out_stream) {
			blog(LOG_ERROR, "media_remux: Failed to allocate output stream");
			return false;
		}

		if (avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar) < 0) {
			blog(LOG_ERROR, "media_remux: Failed to copy parameters");
			return false;
		}

		av_dict_copy(&out_stream->metadata, in_stream->metadata, 0);
		/* The input's tag may mean something else in the new container. */
		out_stream->codecpar->codec_tag = 0;
	}
	return true;
}

static bool init_remux_job(media_remux_job_t *job, const char *in_filename,
			   const char *out_filename)
{
	if (avformat_open_input(&job->ifmt_ctx, in_filename, nullptr, nullptr) < 0) {
		blog(LOG_ERROR, "media_remux: Could not open input file '%s'", in_filename);
		return false;
	}

	if (avformat_find_stream_info(job->ifmt_ctx, nullptr) < 0) {
		blog(LOG_ERROR, "media_remux: Failed to retrieve input stream information");
		return false;
	}

	avformat_alloc_output_context2(&job->ofmt_ctx, nullptr, nullptr, out_filename);
	if (!job->ofmt_ctx) {
		blog(LOG_ERROR, "media_remux: Could not create output context");
		return false;
	}

	if (!init_output_streams(job))
		return false;

	if (!(job->ofmt_ctx->oformat->flags & AVFMT_NOFILE)) {
		if (avio_open(&job->ofmt_ctx->pb, out_filename, AVIO_FLAG_WRITE) < 0) {
			blog(LOG_ERROR, "media_remux: Failed to open output file '%s'",
			     out_filename);
			return false;
		}
	}

	return true;
}

bool media_remux_job_create(media_remux_job_t **job, const char *in_filename,
			    const char *out_filename)
{
	if (!job)
		return false;
	*job = nullptr;

	if (!in_filename || !out_filename || !os_file_exists(in_filename) ||
	    same_file(in_filename, out_filename))
		return false;

	media_remux_job_t *new_job = (media_remux_job_t *)bzalloc(sizeof(media_remux_job_t));
	int64_t size = os_get_file_size(in_filename);
	new_job->in_size = size > 0 ? size : 0;

	if (!init_remux_job(new_job, in_filename, out_filename)) {
		media_remux_job_destroy(new_job);
		return false;
	}

	*job = new_job;
	return true;
}

/* Writes one packet; false when the copy must end, with the error in *err. */
static bool write_packet(media_remux_job_t *job, AVPacket *pkt, int *err)
{
	AVStream *in_stream = job->ifmt_ctx->streams[pkt->stream_index];
	AVStream *out_stream = job->ofmt_ctx->streams[pkt->stream_index];
	const auto rounding = (AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

	pkt->pts =
	    av_rescale_q_rnd(pkt->pts, in_stream->time_base, out_stream->time_base, rounding);
	pkt->dts =
	    av_rescale_q_rnd(pkt->dts, in_stream->time_base, out_stream->time_base, rounding);
	pkt->duration = av_rescale_q(pkt->duration, in_stream->time_base, out_stream->time_base);
	pkt->pos = -1;

	int ret = av_interleaved_write_frame(job->ofmt_ctx, pkt);
	if (ret < 0) {
		char buf[64];
		blog(LOG_ERROR, "media_remux: Error muxing packet: %s", error_text(ret, buf));
		/* One bad packet (e.g. a non-increasing timestamp) does not spoil the rest. */
		if (ret != AVERROR_INVALIDDATA && ret != AVERROR(EINVAL)) {
			*err = ret;
			return false;
		}
	}
	return true;
}

/* Copies packets until the end, an error or a stop request (*cancelled set).  Returns
 * AVERROR_EOF at the end, 0 when stopped, or the error code. */
static int process_packets(media_remux_job_t *job, media_remux_progress_callback callback,
			   void *param, bool *cancelled)
{
	AVPacket *pkt = av_packet_alloc();
	if (!pkt)
		return AVERROR(ENOMEM);

	int ret = 0;
	int num_packets = 0;
	while (ret >= 0) {
		ret = av_read_frame(job->ifmt_ctx, pkt);
		if (ret < 0) {
			if (ret != AVERROR_EOF) {
				char buf[64];
				blog(LOG_ERROR, "media_remux: Error reading packet: %s",
				     error_text(ret, buf));
			}
			break;
		}

		if (callback && ++num_packets % PROGRESS_PACKETS == 0) {
			float progress = pkt->pos / (float)job->in_size * 100.0f;
			if (!callback(param, progress)) {
				av_packet_unref(pkt);
				*cancelled = true;
				break;
			}
		}

		write_packet(job, pkt, &ret);
		av_packet_unref(pkt);
	}

	av_packet_free(&pkt);
	return ret;
}

bool media_remux_job_process(media_remux_job_t *job, media_remux_progress_callback callback,
			     void *param)
{
	if (!job)
		return false;

	char buf[64];
	int ret = avformat_write_header(job->ofmt_ctx, nullptr);
	if (ret < 0) {
		blog(LOG_ERROR, "media_remux: Error opening output file: %s", error_text(ret, buf));
		return false;
	}

	if (callback)
		callback(param, 0.0f);

	bool cancelled = false;
	ret = process_packets(job, callback, param, &cancelled);
	bool success = !cancelled && (ret >= 0 || ret == AVERROR_EOF);
	if (cancelled)
		blog(LOG_INFO, "media_remux: cancelled");

	/* A stopped copy still gets its trailer, so what was copied stays playable. */
	ret = av_write_trailer(job->ofmt_ctx);
	if (ret < 0) {
		blog(LOG_ERROR, "media_remux: av_write_trailer: %s", error_text(ret, buf));
		success = false;
	}

	if (callback)
		callback(param, 100.0f);

	return success;
}

void media_remux_job_destroy(media_remux_job_t *job)
{
	if (!job)
		return;

	avformat_close_input(&job->ifmt_ctx);

	if (job->ofmt_ctx && !(job->ofmt_ctx->oformat->flags & AVFMT_NOFILE))
		avio_closep(&job->ofmt_ctx->pb);
	avformat_free_context(job->ofmt_ctx);

	bfree(job);
}
