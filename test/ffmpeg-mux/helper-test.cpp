// The muxing program's own checks: every record is bounded by type, track and size
// before anything is read or allocated, malformed input ends with a readable text, and
// a container that cannot hold a codec ends with the "unsupported" code, and a file is
// only made once it has media.
#include "ffmpeg-mux/mux-record.h"
#include "peer-process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> key_block(uint32_t size)
{
	std::vector<uint8_t> b(4 + (size <= MUX_KEY_MAX ? size : 0), 'k');
	memcpy(b.data(), &size, 4);
	return b;
}

std::vector<uint8_t> record(int32_t type, uint32_t index, uint32_t size, size_t payload = 0)
{
	struct mux_packet_record rec = {};
	rec.type = type;
	rec.index = index;
	rec.size = size;
	std::vector<uint8_t> b(sizeof(rec) + payload, 0);
	memcpy(b.data(), &rec, sizeof(rec));
	return b;
}

/* A record with its payload. */
std::vector<uint8_t> record_with(int32_t type, uint32_t index, const std::vector<uint8_t> &data)
{
	std::vector<uint8_t> b = record(type, index, (uint32_t)data.size());
	b.insert(b.end(), data.begin(), data.end());
	return b;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
	std::vector<uint8_t> out;
	for (const auto &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

struct Outcome {
	int exit_code; /* as a signed byte */
	std::string error;
};

/* Runs the program beside the test with the arguments after the program and the input
 * (then the end of input); its standard error through a shell's redirection. */
Outcome run_helper(const std::vector<std::string> &args, const std::vector<uint8_t> &input)
{
	char exe[4096];
	const ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	std::string program(exe, len > 0 ? (size_t)len : 0);
	program = program.substr(0, program.rfind('/') + 1) + "zub-ffmpeg-mux";

	std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", program};
	argv.insert(argv.end(), args.begin(), args.end());
	peer::Options options;
	options.timeout_ms = 20000;
	options.feed_stdin = [&](int fd) {
		size_t done = 0;
		while (done < input.size()) {
			const ssize_t n = write(fd, input.data() + done, input.size() - done);
			if (n <= 0)
				return;
			done += (size_t)n;
		}
	};
	const peer::Result r = peer::run(argv, options);
	return {(int8_t)(uint8_t)r.exit_status, r.output};
}

} // namespace

TEST(MuxHelper, MalformedInputEndsWithAText)
{
	signal(SIGPIPE, SIG_IGN);
	/* One video track, two audio tracks. */
	using Args = std::vector<std::string>;
	/* MPEG-TS to a port nobody reads: a container that takes empty headers. */
	const Args av = {"udp://127.0.0.1:9",
			 "1",
			 "2",
			 "h264",
			 "2500",
			 "64",
			 "36",
			 "1",
			 "1",
			 "1",
			 "1",
			 "0",
			 "30",
			 "1",
			 "aac",
			 "a",
			 "128",
			 "48000",
			 "1024",
			 "2",
			 "b",
			 "128",
			 "48000",
			 "1024",
			 "2",
			 "",
			 ""};
	const Args audio_only = {
	    "/tmp/never-written.mkv", "0", "1", "aac", "a", "128", "48000", "1024", "2", "", ""};
	const auto headers = join({record(MUX_PACKET_VIDEO, 0, 0), record(MUX_PACKET_AUDIO, 0, 0),
				   record(MUX_PACKET_AUDIO, 1, 0)});
	struct Case {
		const char *what;
		Args tokens;
		std::vector<uint8_t> input;
		std::string error;
	};
	const Case cases[] = {
	    {"no key block", av, {}, "input ended before the key block"},
	    {"key block too long", av, key_block(MUX_KEY_MAX + 1),
	     "key block of 4097 bytes is too long"},
	    {"unknown record type", av, join({key_block(0), record(7, 0, 0)}),
	     "unknown record type 7"},
	    {"audio track out of range", av, join({key_block(0), record(MUX_PACKET_AUDIO, 2, 0)}),
	     "audio record for track 2, which does not exist"},
	    {"video without a video track", audio_only,
	     join({key_block(0), record(MUX_PACKET_VIDEO, 0, 0)}),
	     "video record for a track that does not exist"},
	    {"oversized header", av, join({key_block(0), record(MUX_PACKET_VIDEO, 0, 0xFFFFFFFF)}),
	     "record of 4294967295 bytes exceeds the limit of 1048576"},
	    {"oversized packet", av,
	     join({key_block(0), headers, record(MUX_PACKET_AUDIO, 1, MUX_PAYLOAD_MAX + 1)}),
	     "record of 67108865 bytes exceeds the limit of 67108864"},
	    {"oversized file name", av,
	     join({key_block(0), record(MUX_PACKET_CHANGE_FILE, 0, MUX_PATH_MAX + 1)}),
	     "record of 4097 bytes exceeds the limit of 4096"},
	    {"headers out of order", av, join({key_block(0), record(MUX_PACKET_AUDIO, 0, 0)}),
	     "header record out of order"},
	    {"truncated record", av, join({key_block(0), std::vector<uint8_t>(10, 0)}),
	     "input ended inside a packet record"},
	    {"truncated payload", av, join({key_block(0), record(MUX_PACKET_VIDEO, 0, 100, 10)}),
	     "input ended inside a header record"},
	    {"key on the command line",
	     {"/tmp/x.mkv", "0", "1", "aac", "a", "128", "48000", "1024", "2", "key", ""},
	     {},
	     "zub-ffmpeg-mux: the stream key is read from standard input, not the command line"},
	    {"missing tokens",
	     {"/tmp/x.mkv", "1", "0", "h264", "2500"},
	     {},
	     "zub-ffmpeg-mux: missing width"},
	    {"no tracks",
	     {"/tmp/x.mkv", "0", "0", "", ""},
	     {},
	     "zub-ffmpeg-mux: no video and no audio track"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const Outcome out = run_helper(c.tokens, c.input);
		EXPECT_EQ(out.exit_code, 1);
		EXPECT_EQ(out.error, c.error + "\n");
	}
}

TEST(MuxHelper, UnsupportedCombinationExitsWithMinusTwo)
{
	char tmpl[] = "/tmp/tavi-mux-helper-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	const std::string file = std::string(tmpl) + "/out.flv";
	/* FLV holds no Opus. */
	const Outcome out =
	    run_helper({file, "0", "1", "opus", "a", "128", "48000", "960", "2", "", ""},
		       join({key_block(0), record(MUX_PACKET_AUDIO, 0, 0)}));
	EXPECT_EQ(out.exit_code, MUX_EXIT_UNSUPPORTED);
	EXPECT_EQ(out.error, "audio codec 'opus' cannot be written to flv\n");
	unlink(file.c_str());
	rmdir(tmpl);
}

TEST(MuxHelper, AFileIsMadeOnlyOnceItHasMedia)
{
	/* Most readers refuse a Matroska file with a header and no media, which is what a
	 * recording stopped before its first packet (or a split whose next file got none)
	 * would otherwise leave. */
	char tmpl[] = "/tmp/tavi-mux-helper-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	const std::string dir = tmpl;
	const std::string first = dir + "/first.mkv", next = dir + "/next.mkv";
	/* AAC-LC, 48 kHz, stereo; one silent frame. */
	const std::vector<uint8_t> config = {0x11, 0x90};
	const std::vector<uint8_t> frame = {0x21, 0x10, 0x04, 0x60, 0x8c, 0x1c};
	const auto header = record_with(MUX_PACKET_AUDIO, 0, config);
	const auto packet = record_with(MUX_PACKET_AUDIO, 0, frame);
	const auto change =
	    record_with(MUX_PACKET_CHANGE_FILE, 0, std::vector<uint8_t>(next.begin(), next.end()));
	struct Case {
		const char *what;
		std::vector<uint8_t> input;
		bool first_made, next_made;
	};
	const Case cases[] = {
	    {"headers, then the end", join({key_block(0), header}), false, false},
	    {"headers and a packet", join({key_block(0), header, packet}), true, false},
	    {"a split whose next file gets no media",
	     join({key_block(0), header, packet, change, header}), true, false},
	    {"a split with media in both",
	     join({key_block(0), header, packet, change, header, packet}), true, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove(first);
		std::filesystem::remove(next);
		const Outcome out = run_helper(
		    {first, "0", "1", "aac", "a", "128", "48000", "1024", "2", "", ""}, c.input);
		EXPECT_EQ(out.exit_code, 0) << out.error;
		EXPECT_EQ(std::filesystem::exists(first), c.first_made);
		EXPECT_EQ(std::filesystem::exists(next), c.next_made);
		for (const std::string &file : {first, next}) {
			if (!std::filesystem::exists(file))
				continue;
			const std::string streams = peer::probe_json(file, "stream=codec_name");
			EXPECT_NE(streams.find("\"aac\""), std::string::npos) << file << streams;
		}
	}
	std::filesystem::remove_all(dir);
}
