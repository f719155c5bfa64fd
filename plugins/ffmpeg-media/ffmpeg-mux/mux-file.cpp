/* Writing one target of the muxing program with libavformat. */
#include "mux-file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <cstring>

namespace
{

// Writes encoded packets into one container, a file or a network stream, with libavformat.
// MuxFile::open picks the format and describes the tracks, but touches no target; the first write
// opens it and writes the header, and close adds the trailer. Packets arrive in the time bases
// noted by open and are rescaled to those the container chose. Steps report a mux_result with a
// readable reason, and free_context returns the object to its empty state.
std::string av_text(int code)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(code, text, sizeof(text));
	return text;
}

bool is_url(const std::string &target)
{
	// A target with the file: scheme is treated as a plain path, so its container comes from its
	// extension.
	const size_t scheme = target.find("://");
	return scheme != std::string::npos && target.compare(0, 5, "file:") != 0;
}

const AVOutputFormat *choose_format(const std::string &target)
{
	if (is_url(target)) {
		// The query is cut off first, so a playlist URL with parameters after .m3u8 still selects
		// HLS. Other URLs get MPEG-TS.
		std::string path = target.substr(0, target.find('?'));
		const char *ext = ".m3u8";
		const bool hls = path.size() > strlen(ext) &&
				 path.compare(path.size() - strlen(ext), strlen(ext), ext) == 0;
		return av_guess_format(hls ? "hls" : "mpegts", nullptr, nullptr);
	}
	return av_guess_format(nullptr, target.c_str(), nullptr);
}

enum AVCodecID codec_id(const std::string &name)
{
	const AVCodecDescriptor *desc = avcodec_descriptor_get_by_name(name.c_str());
	return desc ? desc->id : AV_CODEC_ID_NONE;
}

bool set_extra(AVCodecParameters *par, const std::vector<uint8_t> &extra)
{
	if (extra.empty())
		return true;
	// libavcodec requires zeroed padding after the data, because its readers may run past the end.
	// The buffer belongs to par and is freed with the context.
	par->extradata =
	    static_cast<uint8_t *>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
	if (!par->extradata)
		return false;
	memcpy(par->extradata, extra.data(), extra.size());
	par->extradata_size = (int)extra.size();
	return true;
}

/* The peak level of an HDR picture as mastering and content light metadata. */
void add_hdr_side_data(AVStream *st, int max_luminance)
{
	size_t size = 0;
	AVMasteringDisplayMetadata *mastering = av_mastering_display_metadata_alloc();
	if (mastering) {
		mastering->max_luminance = av_make_q(max_luminance, 1);
		mastering->min_luminance = av_make_q(0, 1);
		mastering->has_luminance = 1;
		// The stream takes over the buffer on success only, so a failed call leaves it to be freed
		// here. The same holds for the light level block below.
		if (av_stream_add_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
					    reinterpret_cast<uint8_t *>(mastering),
					    sizeof(*mastering)) < 0)
			av_free(mastering);
	}
	AVContentLightMetadata *light = av_content_light_metadata_alloc(&size);
	if (light) {
		light->MaxCLL = (unsigned)max_luminance;
		if (av_stream_add_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL,
					    reinterpret_cast<uint8_t *>(light), size) < 0)
			av_free(light);
	}
}

} // namespace

std::string mux_fill_key(const std::string &target, const std::string &key)
{
	static const std::string placeholder = "{stream_key}";
	std::string out = target;
	// The search resumes after the inserted key, so a key that itself contains the placeholder is
	// not expanded again and the loop ends. An empty key simply removes the placeholder.
	for (size_t at = out.find(placeholder); at != std::string::npos;
	     at = out.find(placeholder, at + key.size()))
		out.replace(at, placeholder.size(), key);
	return out;
}

MuxFile::~MuxFile()
{
	// Releases without writing a trailer; a finished file needs close beforehand.
	free_context();
}

void MuxFile::free_context()
{
	if (!ctx_)
		return;
	// Formats flagged AVFMT_NOFILE handle their own output, so there is no handle of ours to
	// close.
	if (ctx_->pb && !(ctx_->oformat->flags & AVFMT_NOFILE))
		avio_closep(&ctx_->pb);
	avformat_free_context(ctx_);
	ctx_ = nullptr;
	av_dict_free(&options_);
	url_.clear();
	header_written_ = false;
	tb_num_.clear();
	tb_den_.clear();
}

mux_result MuxFile::open(const mux_args &args, const std::string &target, const std::string &key,
			 const std::vector<std::vector<uint8_t>> &extra, std::string &error)
{
	const std::string url = mux_fill_key(target, key);
	const AVOutputFormat *format = choose_format(url);
	if (!format) {
		error = "no container known for the target";
		return MUX_UNSUPPORTED;
	}
	// Replaces ctx_ without freeing it, so an object in use must be closed before it is opened
	// again. After a later error the context stays until close or the destructor.
	int ret = avformat_alloc_output_context2(&ctx_, format, nullptr, url.c_str());
	if (ret < 0 || !ctx_) {
		error = "cannot set up the container: " + av_text(ret);
		return MUX_FAILED;
	}
	has_video_ = args.has_video;

	size_t track = 0;
	if (args.has_video) {
		const mux_video_params &v = args.video;
		const enum AVCodecID id = codec_id(v.codec);
		// Only an answer of 0 rules the codec out; a negative one means the format cannot tell,
		// and is let through.
		if (id == AV_CODEC_ID_NONE ||
		    avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 0) {
			error =
			    "video codec '" + v.codec + "' cannot be written to " + format->name;
			return MUX_UNSUPPORTED;
		}
		AVStream *st = avformat_new_stream(ctx_, nullptr);
		// extra needs one entry per track, video first and then audio in order, even if empty,
		// because the index is not checked.
		if (!st || !set_extra(st->codecpar, extra[track++])) {
			error = "out of memory";
			return MUX_FAILED;
		}
		AVCodecParameters *par = st->codecpar;
		par->codec_type = AVMEDIA_TYPE_VIDEO;
		par->codec_id = id;
		par->bit_rate = (int64_t)v.bitrate_kbps * 1000;
		par->width = v.width;
		par->height = v.height;
		par->color_primaries = (enum AVColorPrimaries)v.primaries;
		par->color_trc = (enum AVColorTransferCharacteristic)v.transfer;
		par->color_space = (enum AVColorSpace)v.matrix;
		par->color_range = (enum AVColorRange)v.range;
		par->format = AV_PIX_FMT_YUV420P;
		// One tick lasts one frame, so the base is the inverse of the rate: 60000/1001 fps gives
		// 1001/60000.
		st->time_base = AVRational{v.fps_den, v.fps_num};
		st->avg_frame_rate = AVRational{v.fps_num, v.fps_den};
		if (v.max_luminance > 0)
			add_hdr_side_data(st, v.max_luminance);
		// Kept apart from the stream because writing the header may change its time base, while
		// packets go on arriving in this one.
		tb_num_.push_back(v.fps_den);
		tb_den_.push_back(v.fps_num);
	}

	const enum AVCodecID audio_id = codec_id(args.audio_codec);
	if (!args.audio.empty() &&
	    (audio_id == AV_CODEC_ID_NONE ||
	     avformat_query_codec(format, audio_id, FF_COMPLIANCE_NORMAL) == 0)) {
		error =
		    "audio codec '" + args.audio_codec + "' cannot be written to " + format->name;
		return MUX_UNSUPPORTED;
	}
	for (const mux_audio_params &a : args.audio) {
		AVStream *st = avformat_new_stream(ctx_, nullptr);
		if (!st || !set_extra(st->codecpar, extra[track++])) {
			error = "out of memory";
			return MUX_FAILED;
		}
		AVCodecParameters *par = st->codecpar;
		par->codec_type = AVMEDIA_TYPE_AUDIO;
		par->codec_id = audio_id;
		par->bit_rate = (int64_t)a.bitrate_kbps * 1000;
		par->sample_rate = a.sample_rate;
		par->frame_size = a.frame_size;
		av_channel_layout_default(&par->ch_layout, a.channels);
		st->time_base = AVRational{1, a.sample_rate};
		if (!a.name.empty())
			av_dict_set(&st->metadata, "title", a.name.c_str(), 0);
		tb_num_.push_back(1);
		tb_den_.push_back(a.sample_rate);
	}

	if (!args.muxer_settings.empty() &&
	    av_dict_parse_string(&options_, args.muxer_settings.c_str(), "=", " ", 0) < 0) {
		error = "cannot read the muxer settings";
		return MUX_FAILED;
	}
	url_ = url;
	return MUX_OK;
}

mux_result MuxFile::begin(std::string &error)
{
	if (!(ctx_->oformat->flags & AVFMT_NOFILE)) {
		AVDictionary *io_options = nullptr;
		// avio_open2 removes the options it uses, so it gets a copy and the header call still sees
		// the full set.
		av_dict_copy(&io_options, options_, 0);
		const int ret =
		    avio_open2(&ctx_->pb, url_.c_str(), AVIO_FLAG_WRITE, nullptr, &io_options);
		av_dict_free(&io_options);
		if (ret < 0) {
			error = "cannot open the target: " + av_text(ret);
			return MUX_FAILED;
		}
	}

	const int ret = avformat_write_header(ctx_, &options_);
	if (ret < 0) {
		error = "cannot write the container header: " + av_text(ret);
		return ret == AVERROR(EINVAL) || ret == AVERROR_PATCHWELCOME ? MUX_UNSUPPORTED
									     : MUX_FAILED;
	}
	header_written_ = true;
	return MUX_OK;
}

mux_result MuxFile::write(bool video, uint32_t index, AVPacket *pkt, std::string &error)
{
	// Opening on the first packet means that a run without packets creates no target.
	if (!header_written_) {
		const mux_result result = begin(error);
		if (result != MUX_OK)
			return result;
	}
	// Matches the order in which open added the streams: audio index 1 is stream 2 with video and
	// stream 1 without.
	const int stream = video ? 0 : (has_video_ ? 1 : 0) + (int)index;
	pkt->stream_index = stream;
	// A pts of 30 in 1/30 becomes 1000 when the container chose 1/1000.
	av_packet_rescale_ts(pkt, AVRational{tb_num_[stream], tb_den_[stream]},
			     ctx_->streams[stream]->time_base);
	// libavformat may hold the packet back to interleave the tracks by dts. It takes over the
	// reference, so the caller must not count on the contents of pkt afterwards.
	const int ret = av_interleaved_write_frame(ctx_, pkt);
	if (ret < 0) {
		error = "cannot write a packet: " + av_text(ret);
		return MUX_FAILED;
	}
	return MUX_OK;
}

mux_result MuxFile::close(std::string &error)
{
	if (!ctx_)
		return MUX_OK;
	mux_result result = MUX_OK;
	// A trailer is valid only after a header, so a target that got no packet skips it.
	if (header_written_) {
		const int ret = av_write_trailer(ctx_);
		if (ret < 0) {
			error = "cannot finish the file: " + av_text(ret);
			result = MUX_FAILED;
		}
	}
	// The handle is closed even when the trailer failed; testing result last only keeps the first
	// error text from being overwritten.
	if (ctx_->pb && !(ctx_->oformat->flags & AVFMT_NOFILE) && avio_closep(&ctx_->pb) < 0 &&
	    result == MUX_OK) {
		error = "cannot close the file";
		result = MUX_FAILED;
	}
	free_context();
	return result;
}
