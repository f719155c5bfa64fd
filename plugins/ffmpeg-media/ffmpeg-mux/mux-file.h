/* One output file (or network target) of the muxing program, written with libavformat:
 * streams made from the command line's track parameters and the header records' extra
 * data, packets rescaled from the tracks' own time bases. */
#pragma once

#include "mux-args.h"

#include <cstdint>
#include <string>
#include <vector>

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

	/* Opens target ("{stream_key}" replaced by key) with one stream per track of args,
	 * extra[i] being the extra data of track i (video first), and writes the container
	 * header with the muxer settings.  The container comes from the target: an URL
	 * whose path ends in ".m3u8" gives HLS, any other URL MPEG-TS, a file its
	 * extension. */
	mux_result open(const mux_args &args, const std::string &target, const std::string &key,
			const std::vector<std::vector<uint8_t>> &extra, std::string &error);

	/* Writes one media packet of the track (video: index 0; audio: its track index);
	 * pts and dts are in the track's own time base.  Takes over pkt's data. */
	mux_result write(bool video, uint32_t index, AVPacket *pkt, std::string &error);

	/* Writes the trailer and closes the file; MUX_OK when nothing is open. */
	mux_result close(std::string &error);

	bool is_open() const { return ctx_ != nullptr; }

      private:
	void free_context();

	AVFormatContext *ctx_ = nullptr;
	bool header_written_ = false;
	bool has_video_ = false;
	std::vector<int> tb_num_; /* per stream: the track's own time base */
	std::vector<int> tb_den_;
};

/* The target with every "{stream_key}" replaced by key. */
std::string mux_fill_key(const std::string &target, const std::string &key);
