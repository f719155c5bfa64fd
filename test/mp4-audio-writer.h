/* An MP4 file of one stereo AAC track that takes an encoder type's packets as they come,
 * for tests that read their recordings back with ffprobe and ffmpeg. */
#pragma once

#include "zub-encoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <string>

class Mp4Writer
{
      public:
	~Mp4Writer()
	{
		if (ctx_ && !(ctx_->oformat->flags & AVFMT_NOFILE))
			avio_closep(&ctx_->pb);
		avformat_free_context(ctx_);
	}

	/* rate: the track's sample rate and time base; kbps: the bitrate it declares. */
	bool open(const std::string &path, const uint8_t *extra, size_t extra_size, int rate,
		  int kbps)
	{
		if (avformat_alloc_output_context2(&ctx_, nullptr, "mp4", path.c_str()) < 0)
			return false;
		stream_ = avformat_new_stream(ctx_, nullptr);
		if (!stream_)
			return false;
		AVCodecParameters *par = stream_->codecpar;
		par->codec_type = AVMEDIA_TYPE_AUDIO;
		par->codec_id = AV_CODEC_ID_AAC;
		par->sample_rate = rate;
		par->bit_rate = kbps * 1000;
		av_channel_layout_default(&par->ch_layout, 2);
		par->frame_size = 1024;
		par->extradata = (uint8_t *)av_mallocz(extra_size + AV_INPUT_BUFFER_PADDING_SIZE);
		memcpy(par->extradata, extra, extra_size);
		par->extradata_size = (int)extra_size;
		stream_->time_base = {1, rate};
		return avio_open(&ctx_->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
		       avformat_write_header(ctx_, nullptr) >= 0;
	}

	bool write(const struct encoder_packet &packet)
	{
		AVPacket *pkt = av_packet_alloc();
		av_new_packet(pkt, (int)packet.size);
		memcpy(pkt->data, packet.data, packet.size);
		const AVRational tb = {(int)packet.tb_num, (int)packet.tb_den};
		pkt->pts = av_rescale_q(packet.pts, tb, stream_->time_base);
		pkt->dts = av_rescale_q(packet.dts, tb, stream_->time_base);
		pkt->duration = 1024;
		pkt->stream_index = stream_->index;
		const bool ok = av_interleaved_write_frame(ctx_, pkt) >= 0;
		av_packet_free(&pkt);
		return ok;
	}

	bool close() { return av_write_trailer(ctx_) >= 0; }

      private:
	AVFormatContext *ctx_ = nullptr;
	AVStream *stream_ = nullptr;
};
