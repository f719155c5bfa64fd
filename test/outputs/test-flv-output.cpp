// A test output that muxes H.264 and AAC packets into an FLV file with libavformat, for
// the recording probe.  Settings: "path".
#include "outputs-test.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace
{

// Muxes one video and one audio stream into a file: start opens it and writes the header, each
// packet is rescaled and interleaved, and stop or destroy writes the trailer. A non-null format
// means that a file is open, and both closing and packet delivery test it. The mutex is held while
// the file is opened, closed or written, so a packet finds either a complete context or none.
struct FlvOutput {
	zub_output_t *output = nullptr;
	std::string path;
	std::mutex mutex;
	AVFormatContext *format = nullptr;
	AVStream *streams[2] = {}; /* video, audio */
};

void close_file(FlvOutput *flv)
{
	std::lock_guard<std::mutex> lock(flv->mutex);
	// Destroy after stop ends here, so no second trailer is written.
	if (!flv->format)
		return;
	// The trailer goes first: the FLV muxer seeks back in the still open file to fill in the
	// duration and size.
	av_write_trailer(flv->format);
	avio_closep(&flv->format->pb);
	avformat_free_context(flv->format);
	flv->format = nullptr;
}

void *flv_create(zub_data_t *settings, zub_output_t *output)
{
	FlvOutput *flv = new FlvOutput();
	flv->output = output;
	flv->path = zub_data_get_string(settings, "path");
	return flv;
}

void flv_destroy(void *data)
{
	FlvOutput *flv = static_cast<FlvOutput *>(data);
	close_file(flv);
	delete flv;
}

AVStream *add_stream(AVFormatContext *format, zub_encoder_t *encoder)
{
	AVStream *stream = avformat_new_stream(format, nullptr);
	AVCodecParameters *par = stream->codecpar;
	uint8_t *extra = nullptr;
	size_t size = 0;
	zub_encoder_get_extra_data(encoder, &extra, &size);
	// The context frees this buffer with its streams, so it must come from FFmpeg's allocator. The
	// zeroed padding is for bitstream readers that run past the end.
	par->extradata = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
	memcpy(par->extradata, extra, size);
	par->extradata_size = (int)size;

	if (zub_encoder_get_type(encoder) == ZUB_ENCODER_VIDEO) {
		par->codec_type = AVMEDIA_TYPE_VIDEO;
		par->codec_id = AV_CODEC_ID_H264;
		par->width = (int)zub_encoder_get_width(encoder);
		par->height = (int)zub_encoder_get_height(encoder);
		const struct video_output_info *voi =
		    video_output_get_info(zub_encoder_video(encoder));
		stream->time_base = AVRational{(int)voi->fps_den, (int)voi->fps_num};
	} else {
		par->codec_type = AVMEDIA_TYPE_AUDIO;
		par->codec_id = AV_CODEC_ID_AAC;
		par->sample_rate = (int)zub_encoder_get_sample_rate(encoder);
		av_channel_layout_default(&par->ch_layout, 2);
		par->frame_size = (int)zub_encoder_get_frame_size(encoder);
		stream->time_base = AVRational{1, par->sample_rate};
	}
	return stream;
}

bool open_file(FlvOutput *flv)
{
	std::lock_guard<std::mutex> lock(flv->mutex);
	if (avformat_alloc_output_context2(&flv->format, nullptr, "flv", flv->path.c_str()) < 0)
		return false;
	flv->streams[0] = add_stream(flv->format, zub_output_get_video_encoder(flv->output));
	flv->streams[1] = add_stream(flv->format, zub_output_get_audio_encoder(flv->output, 0));
	if (avio_open(&flv->format->pb, flv->path.c_str(), AVIO_FLAG_WRITE) < 0 ||
	    avformat_write_header(flv->format, nullptr) < 0) {
		// Covers a failed open as well as a failed header, since avio_closep accepts a null pb.
		avio_closep(&flv->format->pb);
		avformat_free_context(flv->format);
		flv->format = nullptr;
		return false;
	}
	return true;
}

bool flv_start(void *data)
{
	FlvOutput *flv = static_cast<FlvOutput *>(data);
	// The order matters: add_stream copies the encoders' extra data and sizes, so the encoders are
	// initialized before the file is opened.
	if (!zub_output_can_begin_data_capture(flv->output, 0) ||
	    !zub_output_initialize_encoders(flv->output, 0) || !open_file(flv))
		return false;
	return zub_output_begin_data_capture(flv->output, 0);
}

void flv_stop(void *data, uint64_t)
{
	FlvOutput *flv = static_cast<FlvOutput *>(data);
	zub_output_end_data_capture(flv->output);
	// A packet that arrives after this finds format null and is dropped.
	close_file(flv);
}

void flv_packet(void *data, struct encoder_packet *packet)
{
	FlvOutput *flv = static_cast<FlvOutput *>(data);
	std::lock_guard<std::mutex> lock(flv->mutex);
	if (!packet || !flv->format)
		return;

	AVStream *stream = flv->streams[packet->type == ZUB_ENCODER_VIDEO ? 0 : 1];
	AVPacket *pkt = av_packet_alloc();
	av_new_packet(pkt, (int)packet->size);
	memcpy(pkt->data, packet->data, packet->size);
	pkt->stream_index = stream->index;
	pkt->flags = packet->keyframe ? AV_PKT_FLAG_KEY : 0;
	const AVRational tb = {(int)packet->tb_num, (int)packet->tb_den};
	// Writing the header may replace the stream's time base, and FLV counts in milliseconds, so
	// the value is read back from the stream. A pts of 30 in 1/60 units becomes 500.
	pkt->pts = av_rescale_q(packet->pts, tb, stream->time_base);
	pkt->dts = av_rescale_q(packet->dts, tb, stream->time_base);
	// Takes over the packet's data and holds it until the streams can be written in dts order;
	// only the emptied AVPacket is left to free.
	av_interleaved_write_frame(flv->format, pkt);
	av_packet_free(&pkt);
}

const char *flv_name(void *)
{
	return "Test FLV";
}

} // namespace

void register_test_flv(void)
{
	struct zub_output_info info = {};
	info.id = "test_flv";
	info.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED;
	info.get_name = flv_name;
	info.create = flv_create;
	info.destroy = flv_destroy;
	info.start = flv_start;
	info.stop = flv_stop;
	info.encoded_packet = flv_packet;
	zub_register_output(&info);
}
