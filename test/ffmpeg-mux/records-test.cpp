// What the file output writes on the pipe: the record layout, header records, generated
// file names, split points with and without audio, and rebased timestamps.
#include "mux-test.h"

#include "util/platform.h"

#include <fstream>
#include <sys/stat.h>

namespace
{

/* Frames 0..frames-1 at 30 fps (a keyframe every keyint frames), with AAC-sized audio
 * packets of `tracks` tracks interleaved by time when tracks > 0.  Timestamps start at
 * first_pts (video) and the same time in audio samples; the clock starts at 0. */
std::vector<struct encoder_packet> sequence(int frames, int keyint, int tracks = 0,
					    int64_t first_pts = 0, size_t video_size = 16)
{
	std::vector<struct encoder_packet> out;
	// Packets already made for each track; times 1024 samples this gives the track's position.
	int64_t next_audio[MUX_MAX_AUDIO_TRACKS] = {};
	for (int i = 0; i < frames; i++) {
		const int64_t pts = first_pts + i;
		const int64_t video_us = i * 1000000LL / 30;
		/* Track t starts 0.1 s × t late, so each track has its own first timestamp. */
		for (int t = 0; t < tracks; t++) {
			// Emits each audio packet due up to this frame. At frame 1 (33333 us) track 0 sends
			// its packet at 1024 samples (21333 us) and stops at 2048 (42666 us). Only a later
			// time breaks the loop, so audio with the same time as a frame comes before it.
			for (;;) {
				const int64_t rel = next_audio[t] * 1024 + 4800 * t;
				if (rel * 1000000 / 48000 > video_us)
					break;
				// One frame lasts 48000 / 30 = 1600 samples, so a first_pts of 100 starts the
				// audio at 160000.
				out.push_back(make_audio(first_pts * 1600 + rel, (size_t)t));
				/* The clock counts from the stream's start, not from the pts. */
				out.back().clock_dts_us = rel * 1000000 / 48000;
				out.back().wall_dts_us = out.back().clock_dts_us;
				next_audio[t]++;
			}
		}
		out.push_back(make_video(pts, pts, i % keyint == 0, 2, video_size));
		out.back().clock_dts_us = video_us;
		out.back().wall_dts_us = video_us;
	}
	return out;
}

// Puts video frames and audio samples on one scale so that they can be compared: video pts 30 and
// audio pts 48000 both give 1000000. This works only while timestamps are not rebased per file.
int64_t time_us(const Record &r)
{
	return r.type == MUX_PACKET_VIDEO ? r.pts * 1000000 / 30 : r.pts * 1000000 / 48000;
}

// A limit of 0 is how the cases below leave that kind of split off. The caller releases the
// result.
zub_data_t *split_settings(const std::string &dir, int max_time_sec, int max_size_mb,
			   bool reset = false)
{
	zub_data_t *s = zub_data_create();
	zub_data_set_string(s, "path", (dir + "/first.mp4").c_str());
	zub_data_set_string(s, "directory", dir.c_str());
	zub_data_set_string(s, "format", "part");
	zub_data_set_string(s, "extension", "mp4");
	zub_data_set_int(s, "max_time_sec", max_time_sec);
	zub_data_set_int(s, "max_size_mb", max_size_mb);
	zub_data_set_bool(s, "reset_timestamps", reset);
	return s;
}

// Passed by address as the callback parameter, so it has to be disconnected before it goes out of
// scope.
struct FileChanges {
	std::vector<std::string> paths;
	static void on_changed(void *param, calldata_t *cd)
	{
		static_cast<FileChanges *>(param)->paths.push_back(
		    calldata_string(cd, "next_file"));
	}
};

} // namespace

TEST_F(MuxTest, RecordsCarryThePacketFields)
{
	struct Case {
		const char *what;
		struct encoder_packet packet;
		std::vector<uint8_t> record; /* the 32 bytes expected */
	};
	// Shifting the unsigned value gives the two's complement bytes of a negative timestamp: -2
	// becomes FE followed by seven FF.
	auto le64 = [](int64_t v) {
		std::vector<uint8_t> b(8);
		for (int i = 0; i < 8; i++)
			b[i] = (uint8_t)((uint64_t)v >> (8 * i));
		return b;
	};
	auto le32 = [](uint32_t v) {
		return std::vector<uint8_t>{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16),
					    (uint8_t)(v >> 24)};
	};
	// Builds the expected record byte by byte, independently of the module's own struct: two
	// 8-byte timestamps, three 4-byte fields, the key flag and three zero bytes make 32. A change
	// to the layout has to be made here as well.
	auto record = [&](int64_t pts, int64_t dts, uint32_t size, uint32_t index, uint32_t type,
			  uint8_t key) {
		std::vector<uint8_t> r;
		for (const auto &part : {le64(pts), le64(dts), le32(size), le32(index), le32(type)})
			r.insert(r.end(), part.begin(), part.end());
		r.push_back(key);
		r.insert(r.end(), 3, 0);
		return r;
	};

	// The values are picked to expose narrowing: a negative dts, timestamps that need more than 32
	// bits, and an audio index other than 0.
	Case cases[] = {
	    {"video keyframe", make_video(7, -2, true, 3, 20), record(7, -2, 20, 0, 0, 1)},
	    {"video frame", make_video(0x123456789, 0x123456788, false, 0, 5),
	     record(0x123456789, 0x123456788, 5, 0, 0, 0)},
	    {"audio of the second track", make_audio(96000, 1, 9),
	     record(96000, 96000, 9, 1, 1, 0)},
	};

	Tracks tracks;
	tracks.audio = 2;
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "path", path("bytes.mkv").c_str());
	zub_output_t *output = make_output("ffmpeg_muxer", settings, tracks);
	zub_data_release(settings);
	struct ffmpeg_mux_instance *stream = instance(output);
	ASSERT_TRUE(mux_start_target(stream));
	uint64_t payload = 0;
	for (Case &c : cases) {
		payload += c.packet.size;
		ffmpeg_mux_encoded_packet(stream, &c.packet);
	}
	// Only packet data counts, 20 + 5 + 9 = 34 bytes here; the 32-byte records and the headers'
	// extra data are left out.
	EXPECT_EQ(stream->total_bytes, payload);
	EXPECT_EQ(mux_deactivate(stream, 0), 0);

	const std::vector<Recording> runs = recordings();
	ASSERT_EQ(runs.size(), 1u);
	const std::vector<uint8_t> &raw = runs[0].raw;

	/* Headers: video then both audio tracks, each with its extra data. */
	const std::vector<std::vector<uint8_t>> extra = {
	    {0, 0, 0, 1, 0x67, 0x42}, {0x12, 0x10}, {0x12, 0x10}};
	// Walks the raw bytes record by record. The last check of the test compares it with the total
	// size, so stray bytes at the end fail too.
	size_t pos = 0;
	for (size_t i = 0; i < extra.size(); i++) {
		SCOPED_TRACE(testing::Message() << "header " << i);
		// Headers use the packet layout with zero timestamps and no key flag. Audio indexes count
		// from 0 again, so header 2 is audio track 1.
		const std::vector<uint8_t> want =
		    record(0, 0, (uint32_t)extra[i].size(), i == 0 ? 0 : (uint32_t)(i - 1),
			   i == 0 ? 0 : 1, 0);
		// Has to be an assertion, as the iterators below would otherwise run past the end of a
		// short recording.
		ASSERT_LE(pos + 32 + extra[i].size(), raw.size());
		EXPECT_EQ(std::vector<uint8_t>(raw.begin() + pos, raw.begin() + pos + 32), want);
		EXPECT_EQ(std::vector<uint8_t>(raw.begin() + pos + 32,
					       raw.begin() + pos + 32 + extra[i].size()),
			  extra[i]);
		pos += 32 + extra[i].size();
	}
	for (Case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_LE(pos + 32 + c.packet.size, raw.size());
		EXPECT_EQ(std::vector<uint8_t>(raw.begin() + pos, raw.begin() + pos + 32),
			  c.record);
		EXPECT_EQ(std::vector<uint8_t>(raw.begin() + pos + 32,
					       raw.begin() + pos + 32 + c.packet.size),
			  std::vector<uint8_t>(c.packet.data, c.packet.data + c.packet.size));
		pos += 32 + c.packet.size;
		// The test still holds its own reference after feeding the packet, and gives it up only
		// once the payload has been compared.
		zub_encoder_packet_release(&c.packet);
	}
	EXPECT_EQ(pos, raw.size());
}

TEST_F(MuxTest, GeneratedNamesAvoidExistingFiles)
{
	struct Case {
		const char *what;
		bool spaces;
		bool overwrite;
		int existing; /* files already there: the plain name, then numbered ones */
		const char *expected;
	};
	const Case cases[] = {
	    {"free name", true, false, 0, "sub/clip x.mkv"},
	    {"taken, spaces allowed", true, false, 1, "sub/clip x (2).mkv"},
	    {"taken, no spaces", false, false, 1, "sub/clip_x_2.mkv"},
	    {"two taken", true, false, 2, "sub/clip x (3).mkv"},
	    {"overwrite", false, true, 2, "sub/clip_x.mkv"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case gets a folder of its own, such as "names-s1" or "names-uo2", so files left by
		// one can't take a name in another.
		const std::string folder =
		    path(std::string("names-") + (c.spaces ? "s" : "u") + (c.overwrite ? "o" : "") +
			 std::to_string(c.existing));
		zub_data_t *s = zub_data_create();
		/* A Windows-style separator in the setting still gives one path. */
		zub_data_set_string(s, "directory", (folder + "\\sub").c_str());
		zub_data_set_string(s, "format", "clip x");
		zub_data_set_string(s, "extension", "mkv");
		zub_data_set_bool(s, "allow_spaces", c.spaces);
		zub_output_t *output = make_output("ffmpeg_muxer", s);
		zub_data_release(s);

		const std::string plain = folder + (c.spaces ? "/sub/clip x" : "/sub/clip_x");
		// Creating the files below fails without the folder.
		os_mkdirs((folder + "/sub").c_str());
		for (int i = 0; i < c.existing; i++) {
			// Numbering starts at 2: the first file has the plain name, the second " (2)" or "_2".
			// With two present, the next free name is therefore number 3.
			const std::string n =
			    i == 0 ? plain + ".mkv"
				   : plain +
					 (c.spaces ? " (" + std::to_string(i + 1) + ")"
						   : "_" + std::to_string(i + 1)) +
					 ".mkv";
			std::ofstream(n) << "x";
		}
		struct dstr out = {};
		mux_generate_filename(instance(output), &out, c.overwrite);
		EXPECT_EQ(std::string(out.array), folder + "/" + c.expected);
		dstr_free(&out);
	}
}

TEST_F(MuxTest, SplitsAtTheKeyframeThatReachesALimit)
{
	struct Case {
		const char *what;
		int audio_tracks;
		int max_time_sec;
		int max_size_mb;
		size_t video_size;
		// A split needs both a keyframe and a reached limit. With keyframes every 15 frames and a
		// limit of 1 s, frame 15 comes too early at 0.5 s and frame 30 is the first to qualify.
		std::vector<int64_t> first_frames; /* pts of each file's first video frame */
	};
	const Case cases[] = {
	    {"time, no audio", 0, 1, 0, 16, {0, 30, 60}},
	    {"time, one audio track", 1, 1, 0, 16, {0, 30, 60}},
	    {"time, two audio tracks", 2, 1, 0, 16, {0, 30, 60}},
	    /* 16 frames of 64 KiB reach 1 MiB at the second keyframe. */
	    {"size, no audio", 0, 0, 1, 65536, {0, 15, 30, 45, 60}},
	    {"size, one audio track", 1, 0, 1, 65536, {0, 15, 30, 45, 60}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Each case expects exactly one recording, so those of the case before have to go.
		clear_recordings();

		Tracks tracks;
		tracks.audio = c.audio_tracks;
		zub_data_t *settings = split_settings(dir_, c.max_time_sec, c.max_size_mb);
		zub_output_t *output = make_output("ffmpeg_muxer", settings, tracks);
		zub_data_release(settings);
		FileChanges changes;
		signal_handler_connect(zub_output_get_signal_handler(output), "file_changed",
				       FileChanges::on_changed, &changes);
		struct ffmpeg_mux_instance *stream = instance(output);
		ASSERT_TRUE(mux_start_target(stream));

		std::vector<struct encoder_packet> packets =
		    sequence(75, 15, c.audio_tracks, 0, c.video_size);
		int64_t sent_video = 0;
		for (struct encoder_packet &p : packets) {
			sent_video += p.type == ZUB_ENCODER_VIDEO;
			feed(ffmpeg_mux_encoded_packet, stream, p);
		}
		/* The last audio packet opens no new file, so held frames stay held. */
		mux_deactivate(stream, 0);
		mux_release_packets(stream->mux_packets);
		signal_handler_disconnect(zub_output_get_signal_handler(output), "file_changed",
					  FileChanges::on_changed, &changes);

		const std::vector<Recording> runs = recordings();
		ASSERT_EQ(runs.size(), 1u);
		const auto files = media_by_file(runs[0], 1 + (size_t)c.audio_tracks);
		ASSERT_EQ(files.size(), c.first_frames.size());
		// The first file is named by the settings and sends no signal; only the files after it do.
		EXPECT_EQ(changes.paths.size(), files.size() - 1);
		// The name repeats because a number is added only when a file of that name exists.
		for (const std::string &p : changes.paths)
			EXPECT_EQ(p, dir_ + "/part.mp4");

		for (size_t f = 0; f < files.size(); f++) {
			SCOPED_TRACE(testing::Message() << "file " << f);
			const Record *first_video = nullptr;
			for (const Record &r : files[f])
				if (r.type == MUX_PACKET_VIDEO && !first_video)
					first_video = &r;
			ASSERT_NE(first_video, nullptr);
			EXPECT_EQ(first_video->pts, c.first_frames[f]);
			EXPECT_TRUE(first_video->keyframe);
			// The first file is exempt because sequence() puts audio of time 0 ahead of frame 0.
			if (f > 0) {
				/* The new file opens with its keyframe; audio before it stayed
				 * behind. */
				EXPECT_EQ(&files[f][0], first_video);
				for (const Record &r : files[f])
					EXPECT_GE(time_us(r), time_us(*first_video));
			}
			if (f + 1 < files.size()) {
				// The next file's first keyframe in microseconds, for example 30 * 1000000 / 30 =
				// 1000000. Everything in this file has to lie before it, so no packet may end up
				// on the wrong side of a split.
				const int64_t next = c.first_frames[f + 1] * 1000000 / 30;
				for (const Record &r : files[f])
					EXPECT_LT(time_us(r), next);
			}
		}
	}
}

TEST_F(MuxTest, ResetTimestampsRebaseEachFile)
{
	struct Case {
		const char *what;
		int max_time_sec;
		bool reset;
		// Kept apart from "reset" because the setting acts only together with a split limit, as
		// the last case shows.
		bool rebased;
	};
	const Case cases[] = {
	    {"split with reset", 1, true, true},
	    {"split without reset", 1, false, false},
	    {"reset without split has no effect", 0, true, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		clear_recordings();
		Tracks tracks;
		tracks.audio = 2;
		zub_data_t *settings = split_settings(dir_, c.max_time_sec, 0, c.reset);
		zub_output_t *output = make_output("ffmpeg_muxer", settings, tracks);
		zub_data_release(settings);
		struct ffmpeg_mux_instance *stream = instance(output);
		ASSERT_TRUE(mux_start_target(stream));

		/* Video starts at pts 100 so that even the first file shows the rebase. */
		std::vector<struct encoder_packet> packets = sequence(75, 15, 2, 100);
		for (struct encoder_packet &p : packets)
			feed(ffmpeg_mux_encoded_packet, stream, p);
		mux_deactivate(stream, 0);
		mux_release_packets(stream->mux_packets);

		// at() throws when nothing was recorded, which fails the test instead of reading past an
		// empty vector.
		const auto files = media_by_file(recordings().at(0), 3);
		for (size_t f = 0; f < files.size(); f++) {
			SCOPED_TRACE(testing::Message() << "file " << f);
			bool seen_video = false, seen_audio[2] = {};
			int64_t base_video = 0, base_audio[2] = {};
			// Takes the first timestamp of each stream. Every stream needs its own base: track 0
			// starts at 160000 and track 1 at 164800, yet both have to read 0 after a rebase. One
			// shared base would leave track 1 at 4800.
			for (const Record &r : files[f]) {
				if (r.type == MUX_PACKET_VIDEO && !seen_video) {
					seen_video = true;
					base_video = r.pts;
				} else if (r.type == MUX_PACKET_AUDIO && !seen_audio[r.index]) {
					seen_audio[r.index] = true;
					base_audio[r.index] = r.dts;
				}
			}
			if (c.rebased) {
				EXPECT_EQ(base_video, 0);
				EXPECT_EQ(base_audio[0], 0);
				EXPECT_EQ(base_audio[1], 0);
			} else {
				// Without a rebase the source values stay, so no file's video can start below pts
				// 100.
				EXPECT_GE(base_video, 100);
				EXPECT_EQ(base_audio[1] > 0, true);
			}
		}
	}
}
