/* One output file (or network target) of the muxing program, written with libavformat:
 * streams made from the command line's track parameters and the header records' extra
 * data, packets rescaled from the tracks' own time bases. */
#pragma once

#include "mux-args.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVDictionary;
struct AVFormatContext;
struct AVPacket;

/* Results of the file's operations. */
enum mux_result {
	MUX_OK = 0,
	MUX_FAILED = 1,      /* the error text says why */
	MUX_UNSUPPORTED = 2, /* the container cannot hold the tracks' codecs */
};

class MuxFile
{
      public:
	MuxFile() = default;
	MuxFile(const MuxFile &) = delete;
	MuxFile &operator=(const MuxFile &) = delete;
	~MuxFile();

	/* Sets up target ("{stream_key}" replaced by key) with one stream per track of args,
	 * extra[i] being the extra data of track i (video first), and checks that its
	 * container holds the tracks' codecs.  The container comes from the target: an URL
	 * whose path ends in ".m3u8" gives HLS, any other URL MPEG-TS, a file its
	 * extension.  The target itself is opened, and the header written with the muxer
	 * settings, at the first packet: a run that ends before any media leaves no file
	 * (a container with a header and no media is one most readers refuse). */
	mux_result open(const mux_args &args, const std::string &target, const std::string &key,
			const std::vector<std::vector<uint8_t>> &extra, std::string &error);

	/* Writes one media packet of the track (video: index 0; audio: its track index);
	 * pts and dts are in the track's own time base.  Takes over pkt's data. */
	mux_result write(bool video, uint32_t index, AVPacket *pkt, std::string &error);

	/* Writes the trailer and closes the file; MUX_OK when nothing is open or nothing was
	 * written. */
	mux_result close(std::string &error);

	bool is_open() const { return ctx_ != nullptr; }

      private:
	/* Opens the target and writes the container header. */
	mux_result begin(std::string &error);
	void free_context();

	AVFormatContext *ctx_ = nullptr;
	AVDictionary *options_ = nullptr; /* the muxer settings, until the header takes them */
	std::string url_;
	bool header_written_ = false;
	bool has_video_ = false;
	std::vector<int> tb_num_; /* per stream: the track's own time base */
	std::vector<int> tb_den_;
};

/* The target with every "{stream_key}" replaced by key. */
std::string mux_fill_key(const std::string &target, const std::string &key);
