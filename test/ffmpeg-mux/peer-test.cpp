// Real recordings through the module's outputs and "zub-ffmpeg-mux": files read back by
// ffprobe, split files, a replay save, MPEG-TS to an ffmpeg listener, HLS uploaded to
// nginx, and a helper killed while recording.
#include "record-session.h"
#include "peer-process.h"
#include "zub-service.h"
#include "util/platform.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{

// Small pictures and the fastest preset keep encoding cheap. The one-second keyframe interval
// matters to the tests below: at the 30 fps they count with, every 30th frame is a keyframe, which
// fixes where files can split and how the replay buffer drops its oldest part.
RecordConfig peer_config()
{
	RecordConfig config;
	config.width = 160;
	config.height = 90;
	config.preset = "ultrafast";
	config.keyint_sec = 1;
	return config;
}

// Callback for nftw(). A nonzero result from remove() ends the walk, so whatever was not yet
// visited stays on disk.
int remove_entry(const char *p, const struct stat *, int, struct FTW *)
{
	return remove(p);
}

// Owns a fresh directory under /tmp and deletes it with its contents when it goes out of scope.
// The tests declare it before the session and any peer process, so it is destroyed last, after
// everything that writes into it. A copy would delete the same directory a second time, so keep
// one object per directory.
class TempDir
{
      public:
	TempDir()
	{
		// mkdtemp() replaces the X characters in place, so this has to be a writable array and not
		// a pointer to a literal.
		char tmpl[] = "/tmp/tavi-mux-peer-XXXXXX";
		if (mkdtemp(tmpl))
			path_ = tmpl;
		// mkdtemp() creates the directory with mode 0700; the wider mode also admits a process
		// that runs under another user.
		chmod(path_.c_str(), 0777);
	}
	// FTW_DEPTH visits the contents before their directory, as remove() fails on a directory that
	// isn't empty. FTW_PHYS keeps the walk from following symbolic links, so a link is removed and
	// its target stays.
	~TempDir() { nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }
	std::string operator/(const std::string &name) const { return path_ + "/" + name; }
	const std::string &path() const { return path_; }

      private:
	std::string path_;
};

/* One line per video frame: "key_frame,pts_time". */
struct Frame {
	bool key;
	double time;
};

// Has ffprobe decode the first video stream and returns its frames in the order printed. If
// ffprobe fails or finds no video the vector is empty, so callers assert that it isn't before they
// look at frames[0].
std::vector<Frame> video_frames(const std::string &file)
{
	peer::Result r =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
		       "frame=key_frame,pts_time", "-of", "csv=p=0", file},
		      60000);
	std::vector<Frame> frames;
	std::istringstream in(r.output);
	std::string line;
	while (std::getline(in, line)) {
		const size_t comma = line.find(',');
		if (comma == std::string::npos)
			continue;
		// For example "1,0.033000" becomes {true, 0.033}. atof() stops at the first character that
		// isn't part of a number and gives 0 for "N/A".
		frames.push_back({line.substr(0, comma) == "1", atof(line.c_str() + comma + 1)});
	}
	return frames;
}

/* "codec_type:codec_name" of each stream, and the duration. */
std::string streams_of(const std::string &file, const std::vector<std::string> &extra = {})
{
	std::vector<std::string> args = {"ffprobe", "-v", "error"};
	// Extra options have to come before the file name to apply to that input.
	args.insert(args.end(), extra.begin(), extra.end());
	args.insert(args.end(),
		    {"-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0", file});
	/* A playlist lists its streams once per program as well. */
	std::istringstream in(peer::run(args, 60000).output);
	// The result keeps the order in which lines first appear. Two streams with the same codec and
	// type also collapse into one line, so this shows which kinds of stream exist, not how many.
	// ffprobe prints the name before the type, hence "h264,video".
	std::string line, out;
	while (std::getline(in, line))
		if (!line.empty() && out.find(line + "\n") == std::string::npos)
			out += line + "\n";
	return out;
}

// The "default" writer without wrappers and keys prints just the number. Empty output, as after a
// failed probe, becomes 0, which the lower bounds in the tests catch.
double duration_of(const std::string &file, const std::vector<std::string> &extra = {})
{
	std::vector<std::string> args = {"ffprobe", "-v", "error"};
	args.insert(args.end(), extra.begin(), extra.end());
	args.insert(args.end(),
		    {"-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file});
	return atof(peer::run(args, 60000).output.c_str());
}

// The caller owns the returned settings and releases them once the output is created.
zub_data_t *file_settings(const std::string &path)
{
	zub_data_t *s = zub_data_create();
	zub_data_set_string(s, "path", path.c_str());
	return s;
}

// The settings reference is dropped here, while the service goes to the caller, who releases it
// only after the output that uses it.
zub_service_t *service(const std::string &url, const char *key)
{
	zub_data_t *s = zub_data_create();
	zub_data_set_string(s, "server", url.c_str());
	zub_data_set_string(s, "key", key);
	zub_service_t *svc = zub_service_create("rtmp_custom", "mux peer", s, nullptr);
	zub_data_release(s);
	return svc;
}

/* The pid of our running "zub-ffmpeg-mux" child, or -1. */
pid_t helper_pid()
{
	DIR *d = opendir("/proc");
	pid_t found = -1;
	// If /proc can't be opened the loop never starts and the result is -1.
	while (struct dirent *e = d ? readdir(d) : nullptr) {
		const pid_t pid = (pid_t)atoi(e->d_name);
		// atoi() gives 0 for entries such as "self" or "meminfo", which are not processes.
		if (pid <= 0)
			continue;
		std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
		std::string all((std::istreambuf_iterator<char>(stat)), {});
		// The name in parentheses may itself hold spaces or a ')', so the fields after it are
		// found from the last one. The kernel cuts that name to 15 characters; "zub-ffmpeg-mux"
		// has 14 and is therefore complete.
		const size_t close = all.rfind(')');
		if (close == std::string::npos || all.find("(zub-ffmpeg-mux)") == std::string::npos)
			continue;
		// Skips ") ", leaving the state and the parent's pid: "12 (zub-ffmpeg-mux) S 7 ..." gives
		// S and 7.
		std::istringstream rest(all.substr(close + 2));
		std::string state;
		pid_t ppid = 0;
		rest >> state >> ppid;
		// Checking the parent leaves out helpers of other programs or of a test run in parallel.
		if (ppid == getpid())
			found = pid;
	}
	if (d)
		closedir(d);
	return found;
}

/* True while something has the UDP port open on 127.0.0.1. */
bool udp_bound(int port)
{
	std::ifstream in("/proc/net/udp");
	std::string line;
	char want[16];
	// The kernel prints ports as four uppercase hex digits: 8080 is looked for as ":1F90 ". The
	// colon and the trailing space keep the digits from matching inside another field.
	snprintf(want, sizeof(want), ":%04X ", port);
	while (std::getline(in, line))
		if (line.find(want) != std::string::npos)
			return true;
	return false;
}

// Polls every 10 ms on the calling thread. The condition is tested before the deadline, so one
// that already holds succeeds even with a timeout of 0. No frames are pushed meanwhile, so it
// suits only conditions that come true without new input.
template <typename F> bool wait_until(F done, int timeout_ms)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

// Collects signals from an output. The callbacks can run on another thread than the test, hence
// the mutex. Its address is the callback parameter, so it has to be disconnected before it goes
// out of scope.
struct Changes {
	std::mutex mutex;
	std::vector<std::string> files;
	int saved = 0;
	static void on_changed(void *param, calldata_t *cd)
	{
		Changes *c = static_cast<Changes *>(param);
		std::lock_guard<std::mutex> lock(c->mutex);
		c->files.push_back(calldata_string(cd, "next_file"));
	}
	static void on_saved(void *param, calldata_t *)
	{
		Changes *c = static_cast<Changes *>(param);
		std::lock_guard<std::mutex> lock(c->mutex);
		c->saved++;
	}
	int saves()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return saved;
	}
};

} // namespace

TEST(MuxPeer, TenSecondsReadBackByFfprobe)
{
	struct Case {
		const char *ext;
		const char *audio_encoder;
		const char *streams;
	};
	const Case cases[] = {
	    {".mp4", "ffmpeg_aac", "h264,video\naac,audio\n"},
	    {".mkv", "ffmpeg_aac", "h264,video\naac,audio\n"},
	    /* The track keeps its own codec. */
	    {".mkv", "ffmpeg_opus", "h264,video\nopus,audio\n"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.ext) + " " + c.audio_encoder);
		TempDir dir;
		// The space and the double quotes in the name check that the path reaches the helper
		// unharmed.
		const std::string file = dir / (std::string("ten \"s\"") + c.ext);
		RecordSession session;
		ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
		RecordConfig config = peer_config();
		config.audio_encoder_id = c.audio_encoder;
		ASSERT_TRUE(session.open_media(config));
		zub_data_t *s = file_settings(file);
		zub_output_t *output = session.create_output("ffmpeg_muxer", "mux peer", s);
		zub_data_release(s);
		const auto started = std::chrono::steady_clock::now();
		ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);
		ASSERT_TRUE(session.push_frames(300));
		ASSERT_TRUE(session.stop_and_wait(20000));
		// Wall time from start to stop, used to widen the upper bound: a run that took 14 s may
		// give up to 14.5 s of video, a quick one at most 11 s.
		const double ran =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		EXPECT_EQ(session.stop_code(), 0);

		EXPECT_EQ(streams_of(file), c.streams);
		/* The core renders on its own clock: the stop lands within a few frames, or
		 * later on a loaded machine that took longer to push the ten seconds. */
		const double duration = duration_of(file);
		// 300 frames at 30 fps are 10 s; the margin of 0.2 s is six frames.
		EXPECT_GE(duration, 9.8);
		EXPECT_LE(duration, std::max(11.0, ran + 0.5));
		const std::vector<Frame> frames = video_frames(file);
		// Compares the count with the measured duration, not with 300, so lost frames show up even
		// when a slow run recorded for longer.
		EXPECT_NEAR((double)frames.size(), duration * 30, 2.0);
		ASSERT_FALSE(frames.empty());
		EXPECT_TRUE(frames[0].key);
		EXPECT_GT(zub_output_get_total_bytes(output), 0u);
	}
}

TEST(MuxPeer, TwoSecondSplitsStartAtKeyframesAndCoverEveryFrame)
{
	TempDir dir;
	RecordSession session;
	ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
	ASSERT_TRUE(session.open_media(peer_config()));
	zub_data_t *s = file_settings(dir / "first.mkv");
	// With a keyframe each second, splits fall at about 2, 4 and 6 s of the 7 s that 210 frames
	// last.
	zub_data_set_int(s, "max_time_sec", 2);
	zub_data_set_string(s, "directory", dir.path().c_str());
	zub_data_set_string(s, "format", "split");
	zub_data_set_string(s, "extension", "mkv");
	zub_data_set_bool(s, "allow_spaces", false);
	zub_output_t *output = session.create_output("ffmpeg_muxer", "mux peer", s);
	zub_data_release(s);
	Changes changes;
	signal_handler_connect(zub_output_get_signal_handler(output), "file_changed",
			       Changes::on_changed, &changes);
	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(session.push_frames(210));
	ASSERT_TRUE(session.stop_and_wait(20000));
	signal_handler_disconnect(zub_output_get_signal_handler(output), "file_changed",
				  Changes::on_changed, &changes);

	std::vector<std::string> files = {dir / "first.mkv"};
	// The list is read without its mutex, which is fine only because the output has stopped and
	// the callback is disconnected.
	files.insert(files.end(), changes.files.begin(), changes.files.end());
	ASSERT_GE(files.size(), 3u);
	// The first file uses "path"; later names come from "directory", "format" and "extension". The
	// format holds no date or time, so the second split finds its name taken and gets "_2", the
	// form used when spaces are not allowed.
	EXPECT_EQ(files[1], dir / "split.mkv");
	EXPECT_EQ(files[2], dir / "split_2.mkv");

	// Timestamps run on from file to file here: the first ends near 1.967 s and the next begins at
	// 2.0 s. Matroska rounds them to milliseconds, which the 2 ms tolerance below allows for.
	std::vector<double> times;
	for (const std::string &f : files) {
		SCOPED_TRACE(f);
		const std::vector<Frame> frames = video_frames(f);
		ASSERT_FALSE(frames.empty());
		EXPECT_TRUE(frames[0].key);
		for (const Frame &fr : frames)
			times.push_back(fr.time);
	}
	/* Consecutive frames across all files: no gap, no repeat. */
	for (size_t i = 1; i < times.size(); i++)
		ASSERT_NEAR(times[i] - times[i - 1], 1.0 / 30, 0.002) << "frame " << i;
	EXPECT_GE(times.size(), 205u);
}

TEST(MuxPeer, ReplaySaveStartsAtAKeyframe)
{
	TempDir dir;
	RecordSession session;
	ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
	ASSERT_TRUE(session.open_media(peer_config()));
	zub_data_t *s = zub_data_create();
	zub_data_set_int(s, "max_time_sec", 5);
	zub_data_set_string(s, "directory", dir.path().c_str());
	zub_data_set_string(s, "format", "replay");
	zub_output_t *output = session.create_output("replay_buffer", "mux peer", s);
	zub_data_release(s);
	Changes changes;
	signal_handler_connect(zub_output_get_signal_handler(output), "saved", Changes::on_saved,
			       &changes);
	ASSERT_TRUE(zub_output_start(output));
	// Eight seconds go into a buffer of five, so its front has already been dropped when the save
	// is requested.
	ASSERT_TRUE(session.push_frames(240));
	proc_handler_call(zub_output_get_proc_handler(output), "save", nullptr);
	// A request is only acted on when a later packet arrives, so frames keep coming, for three
	// seconds at most. After that only the writer has to finish, and plain waiting is enough.
	for (int i = 0; i < 90 && changes.saves() == 0; i++)
		ASSERT_TRUE(session.push_frames(1));
	ASSERT_TRUE(wait_until([&] { return changes.saves() > 0; }, 20000));
	ASSERT_TRUE(session.stop_and_wait(20000));
	signal_handler_disconnect(zub_output_get_signal_handler(output), "saved", Changes::on_saved,
				  &changes);

	calldata_t cd = {};
	proc_handler_call(zub_output_get_proc_handler(output), "get_last_replay", &cd);
	const char *path = nullptr;
	ASSERT_TRUE(calldata_get_string(&cd, "path", &path));
	// Copied because the pointer may lead into cd, which is freed next.
	const std::string file = path;
	calldata_free(&cd);
	EXPECT_EQ(file, dir / "replay.mp4");

	EXPECT_EQ(streams_of(file), "h264,video\naac,audio\n");
	const std::vector<Frame> frames = video_frames(file);
	ASSERT_FALSE(frames.empty());
	EXPECT_TRUE(frames[0].key);
	/* The buffer drops whole keyframe groups (one second each here) from its front, so
	 * what it keeps of the five seconds is more than four of them and at most all. */
	const double duration = duration_of(file);
	EXPECT_GE(duration, 3.9);
	EXPECT_LE(duration, 6.5);
}

TEST(MuxPeer, MpegTsReachesAnFfmpegListener)
{
	TempDir dir;
	const int port = peer::free_port();
	// "-t 2" ends the listener after two seconds of media, so its exit is the sign that the stream
	// arrived.
	peer::Process listener;
	const std::string received = dir / "received.ts";
	/* The listener gives up when no datagram comes for its timeout: loading every module
	 * and starting the muxer's helper can take many seconds on a loaded machine. */
	ASSERT_TRUE(listener.start(
	    {"ffmpeg", "-v", "error", "-y", "-i",
	     "udp://127.0.0.1:" + std::to_string(port) + "?timeout=60000000&fifo_size=1000000", "-c",
	     "copy", "-t", "2", "-f", "mpegts", received},
	    dir / "listener.log"));
	// UDP has no connection: datagrams sent before the socket is bound are simply lost.
	ASSERT_TRUE(wait_until([&] { return udp_bound(port); }, 10000));

	RecordSession session;
	ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
	ASSERT_TRUE(session.open_media(peer_config()));
	zub_output_t *output = session.create_output("ffmpeg_mpegts_muxer", "mux peer", nullptr);
	// 1316 bytes are seven MPEG-TS packets of 188 bytes, so no packet is cut across datagrams.
	zub_service_t *svc =
	    service("udp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1316", "");
	zub_output_set_service(output, svc);
	ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);
	// Stops early once the listener has enough; 240 frames, or 8 s, is the limit.
	for (int i = 0; i < 240 && listener.running(); i++)
		ASSERT_TRUE(session.push_frames(1));
	EXPECT_TRUE(wait_until([&] { return !listener.running(); }, 15000));
	{
		// At "-v error" ffmpeg prints only errors, so an empty log means that it met none.
		std::ifstream log(dir / "listener.log");
		std::string text((std::istreambuf_iterator<char>(log)), {});
		EXPECT_EQ(text, "");
	}
	ASSERT_TRUE(session.stop_and_wait(20000));
	// The output goes before the service it was given.
	session.release_output();
	zub_service_release(svc);

	EXPECT_EQ(streams_of(received), "h264,video\naac,audio\n");
	EXPECT_GE(duration_of(received), 1.5);
}

TEST(MuxPeer, HlsUploadsToNginxWithPut)
{
	TempDir dir;
	const int port = peer::free_port();
	{
		std::ofstream conf(dir / "nginx.conf");
		// nginx heeds this directive only when started as root and warns about it otherwise.
		if (geteuid() == 0)
			conf << "user root;\n";
		// Without a master process, and with "daemon off" below, nginx stays the one process that
		// stop() ends. Logs, pid file and body files all stay in the temporary directory. PUT
		// stores a request body under www, create_full_put_path makes the missing folders, and a
		// body size of 0 turns the limit off.
		conf << "master_process off;\n"
		     << "error_log " << dir.path() << "/error.log info;\n"
		     << "pid " << dir.path() << "/nginx.pid;\n"
		     << "events { worker_connections 64; }\n"
		     << "http {\n"
		     << "  access_log off;\n"
		     << "  error_log " << dir.path() << "/error.log info;\n"
		     << "  client_body_temp_path " << dir.path() << "/body;\n"
		     << "  server {\n"
		     << "    listen 127.0.0.1:" << port << ";\n"
		     << "    root " << dir.path() << "/www;\n"
		     << "    location / {\n"
		     << "      dav_methods PUT DELETE;\n"
		     << "      create_full_put_path on;\n"
		     << "      client_max_body_size 0;\n"
		     << "    }\n"
		     << "  }\n"
		     << "}\n";
	}
	mkdir((dir / "www").c_str(), 0777);
	peer::Process nginx;
	ASSERT_TRUE(nginx.start({"nginx", "-p", dir.path() + "/", "-e", dir / "error.log", "-c",
				 dir / "nginx.conf", "-g", "daemon off;"},
				dir / "stdout.log"));
	ASSERT_TRUE(nginx.wait_accepting(port, 10000));

	RecordSession session;
	ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
	ASSERT_TRUE(session.open_media(peer_config()));
	zub_output_t *output = session.create_output("ffmpeg_hls_muxer", "mux peer", nullptr);
	const std::string base = "http://127.0.0.1:" + std::to_string(port);
	// The key takes the place of {stream_key}, so the playlist lands in www/hls/live/index.m3u8.
	zub_service_t *svc = service(base + "/hls/{stream_key}/index.m3u8", "live");
	zub_output_set_service(output, svc);
	ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);
	ASSERT_TRUE(session.push_frames(180));
	ASSERT_TRUE(session.stop_and_wait(20000));
	EXPECT_EQ(session.stop_code(), 0);
	session.release_output();
	zub_service_release(svc);

	// Read through nginx instead of from disk, so the segment addresses in the playlist have to
	// resolve too. That is why nginx is stopped last.
	const std::string playlist = base + "/hls/live/index.m3u8";
	EXPECT_TRUE(os_file_exists((dir / "www/hls/live/index.m3u8").c_str()));
	EXPECT_EQ(streams_of(playlist), "h264,video\naac,audio\n");
	const std::vector<Frame> frames = video_frames(playlist);
	EXPECT_GE(frames.size(), 60u);
	nginx.stop();
}

TEST(MuxPeer, KilledHelperStopsTheOutput)
{
	TempDir dir;
	RecordSession session;
	ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
	ASSERT_TRUE(session.open_media(peer_config()));
	zub_data_t *s = file_settings(dir / "killed.mkv");
	zub_output_t *output = session.create_output("ffmpeg_muxer", "mux peer", s);
	zub_data_release(s);
	ASSERT_TRUE(zub_output_start(output));
	ASSERT_TRUE(session.push_frames(15));
	const pid_t helper = helper_pid();
	// This has to be an assertion: kill() with -1 would signal every process the user may signal.
	ASSERT_GT(helper, 0);
	kill(helper, SIGKILL);

	// The output notices the broken helper while it handles packets, so it needs more of them; 300
	// frames give it ten seconds.
	for (int i = 0; i < 300 && zub_output_active(output); i++)
		ASSERT_TRUE(session.push_frames(1));
	ASSERT_TRUE(session.wait_inactive(10000));
	EXPECT_EQ(session.stop_code(), -8);
	const char *error = zub_output_get_last_error(output);
	// 137 is 128 plus 9, the number of SIGKILL, as a shell reports it.
	EXPECT_STREQ(error ? error : "", "zub-ffmpeg-mux ended with exit status 137");
}
