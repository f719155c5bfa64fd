/* The muxing program "zub-ffmpeg-mux": reads the key block and the packet records from
 * its standard input and writes them into the target named on its command line.  Exit
 * code 0 after a finished file, MUX_EXIT_UNSUPPORTED for a container that cannot hold
 * the tracks, 1 for any other failure, always with a readable text on standard error. */
#include "mux-args.h"
#include "mux-file.h"
#include "mux-record.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// READ_END means that not one byte arrived, READ_SHORT that the input stopped part way, so the
// record loop can tell a finished stream from a cut one.
enum read_result { READ_OK, READ_END, READ_SHORT };

// fread waits until size bytes have come or the input ends, so a short count is final. A read
// error is handled like an end of input.
read_result read_exact(void *data, size_t size)
{
	const size_t got = fread(data, 1, size, stdin);
	if (got == size)
		return READ_OK;
	return got == 0 ? READ_END : READ_SHORT;
}

int fail(int code, const std::string &text)
{
	fprintf(stderr, "%s\n", text.c_str());
	fflush(stderr);
	return code;
}

// Meant for failed results: MUX_OK would give 1 as well.
int exit_code(mux_result result)
{
	return result == MUX_UNSUPPORTED ? MUX_EXIT_UNSUPPORTED : 1;
}

// The number of entries in headers_ is the reader's state: below tracks() the next media record
// must be a header, from then on it is a packet. A change-file record empties headers_ and so
// starts the cycle again. args_ is a reference, so the arguments must outlive the reader.
class Reader
{
      public:
	explicit Reader(const mux_args &args) : args_(args), path_(args.target) {}

	int run()
	{
		uint32_t key_size = 0;
		if (read_exact(&key_size, sizeof(key_size)) != READ_OK)
			return fail(1, "input ended before the key block");
		// The length comes from the pipe, so it is bounded before it sizes the string.
		if (key_size > MUX_KEY_MAX)
			return fail(1, "key block of " + std::to_string(key_size) +
					   " bytes is too long");
		key_.resize(key_size);
		if (key_size && read_exact(&key_[0], key_size) != READ_OK)
			return fail(1, "input ended inside the key block");

		for (;;) {
			mux_packet_record rec;
			const read_result r = read_exact(&rec, sizeof(rec));
			// Input may end without an error only between records; the loop then leads to the
			// close below, which writes the trailer.
			if (r == READ_END)
				break;
			if (r == READ_SHORT)
				return fail(1, "input ended inside a packet record");
			const int code = handle(rec);
			if (code != 0)
				return code;
		}

		std::string error;
		if (file_.close(error) != MUX_OK)
			return fail(1, error);
		return 0;
	}

      private:
	size_t tracks() const { return (args_.has_video ? 1 : 0) + args_.audio.size(); }

	/* Checks the record's type, track and size before anything is read or allocated. */
	bool check(const mux_packet_record &rec, std::string &error) const
	{
		uint32_t cap = MUX_PAYLOAD_MAX;
		switch (rec.type) {
		case MUX_PACKET_VIDEO:
			if (!args_.has_video || rec.index != 0) {
				error = "video record for a track that does not exist";
				return false;
			}
			break;
		case MUX_PACKET_AUDIO:
			if (rec.index >= args_.audio.size()) {
				error = "audio record for track " + std::to_string(rec.index) +
					", which does not exist";
				return false;
			}
			break;
		case MUX_PACKET_CHANGE_FILE:
			cap = MUX_PATH_MAX;
			break;
		default:
			error = "unknown record type " + std::to_string(rec.type);
			return false;
		}
		// While headers are due, media records get the smaller limit: a payload of 2 MiB is
		// refused as a header (1 << 20 bytes) but accepted as a packet (64 << 20 bytes).
		if (rec.type != MUX_PACKET_CHANGE_FILE && headers_.size() < tracks())
			cap = MUX_HEADER_MAX;
		if (rec.size > cap) {
			error = "record of " + std::to_string(rec.size) +
				" bytes exceeds the limit of " + std::to_string(cap);
			return false;
		}
		return true;
	}

	int handle(const mux_packet_record &rec)
	{
		std::string error;
		if (!check(rec, error))
			return fail(1, error);

		if (rec.type == MUX_PACKET_CHANGE_FILE) {
			std::string next(rec.size, '\0');
			if (rec.size && read_exact(&next[0], rec.size) != READ_OK)
				return fail(1, "input ended inside a file name");
			// The current file gets its trailer before path_ and headers_ change; header() sets up
			// the next one when the fresh header records are complete.
			if (file_.close(error) != MUX_OK)
				return fail(1, error);
			path_ = next;
			headers_.clear();
			return 0;
		}

		if (headers_.size() < tracks())
			return header(rec);

		AVPacket *pkt = av_packet_alloc();
		// check() has capped the size at 64 MiB, so the cast to int cannot overflow.
		if (!pkt || av_new_packet(pkt, (int)rec.size) < 0) {
			av_packet_free(&pkt);
			return fail(1, "out of memory");
		}
		if (rec.size && read_exact(pkt->data, rec.size) != READ_OK) {
			av_packet_free(&pkt);
			return fail(1, "input ended inside a packet");
		}
		pkt->pts = rec.pts;
		pkt->dts = rec.dts;
		if (rec.keyframe)
			pkt->flags |= AV_PKT_FLAG_KEY;
		const mux_result result =
		    file_.write(rec.type == MUX_PACKET_VIDEO, rec.index, pkt, error);
		av_packet_free(&pkt);
		return result == MUX_OK ? 0 : fail(exit_code(result), error);
	}

	/* Header records come once per track, video first, then the audio tracks in order;
	 * the file is set up after the last one (and created at the first packet). */
	int header(const mux_packet_record &rec)
	{
		const size_t n = headers_.size();
		const bool want_video = args_.has_video && n == 0;
		// With video and two audio tracks, n = 0 expects video 0, n = 1 audio 0 and n = 2 audio 1;
		// without video, n = 0 already expects audio 0.
		const uint32_t want_index =
		    want_video ? 0 : (uint32_t)(n - (args_.has_video ? 1 : 0));
		if ((rec.type == MUX_PACKET_VIDEO) != want_video || rec.index != want_index)
			return fail(1, "header record out of order");
		std::vector<uint8_t> extra(rec.size);
		if (rec.size && read_exact(extra.data(), rec.size) != READ_OK)
			return fail(1, "input ended inside a header record");
		headers_.push_back(std::move(extra));
		if (headers_.size() < tracks())
			return 0;

		std::string error;
		const mux_result result = file_.open(args_, path_, key_, headers_, error);
		if (result != MUX_OK) {
			file_.close(error);
			return fail(exit_code(result), error);
		}
		return 0;
	}

	const mux_args &args_;
	std::string path_;
	std::string key_;
	std::vector<std::vector<uint8_t>> headers_;
	MuxFile file_;
};

} // namespace

int main(int argc, char **argv)
{
	mux_args args;
	std::string error;
	if (!mux_parse_args(argc, argv, args, error))
		return fail(1, "zub-ffmpeg-mux: " + error);

	av_log_set_level(AV_LOG_ERROR);
	// The buffer is static because stdin uses it until the program exits, and setvbuf must come
	// before the first read.
	static char buffer[1 << 20];
	setvbuf(stdin, buffer, _IOFBF, sizeof(buffer));
	return Reader(args).run();
}
