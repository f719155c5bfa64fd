/* The live show used the wrong way: its stream key must show in no process list and no file
 * of the run; a stop signal at any moment ends it promptly and in order (Ctrl+C reaching
 * only the show, which ends its ingest itself); a server address of another scheme, a
 * recording that cannot be written and damaged source files are each said plainly with an
 * honest exit code; and across a reconnect the status lines and totals keep counting. */
#include "fixture-dir.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "show-run.h"
#include "zub-data.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

/* The run tree the show belongs to: two folders above its own. */
fs::path run_tree()
{
	return fs::path(TEST_LIVE_SHOW).parent_path().parent_path().parent_path();
}

std::string random_token()
{
	std::random_device random;
	static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
	std::string token = "tok-";
	for (int i = 0; i < 28; i++)
		token += alphabet[random() % (sizeof(alphabet) - 1)];
	return token;
}

std::string read_file(const fs::path &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

/* The video packets ffprobe counts in a recording; 0 when it cannot be read. */
long long video_frames(const std::string &path)
{
	const std::string json = peer::probe_json(path, "stream=nb_read_packets",
						  {"-count_packets", "-select_streams", "v:0"});
	zub_data_t *report = json.empty() ? nullptr : zub_data_create_from_json(json.c_str());
	if (!report)
		return 0;
	long long frames = 0;
	zub_data_array_t *streams = zub_data_get_array(report, "streams");
	if (zub_data_array_count(streams) > 0) {
		zub_data_t *stream = zub_data_array_item(streams, 0);
		frames = atoll(zub_data_get_string(stream, "nb_read_packets"));
		zub_data_release(stream);
	}
	zub_data_array_release(streams);
	zub_data_release(report);
	return frames;
}

/* Every regular file under folder whose contents hold text, and every folder or file
 * under an ingest folder that someone other than its owner may read. */
void scan_files(const fs::path &folder, const std::string &text, std::vector<std::string> &holding,
		std::vector<std::string> &open_to_others)
{
	std::error_code error;
	for (auto it = fs::recursive_directory_iterator(folder, error);
	     !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
		const fs::path path = it->path();
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		if (path.string().find("/tavi-nginx-rtmp-") != std::string::npos &&
		    (st.st_mode & 077) != 0)
			open_to_others.push_back(path.string());
		if (path.string().find(text) != std::string::npos)
			holding.push_back(path.string());
		else if (S_ISREG(st.st_mode) && read_file(path).find(text) != std::string::npos)
			holding.push_back(path.string());
	}
}

/* Lines of the process list (ps -ww) that hold text. */
std::vector<std::string> processes_holding(const std::string &text)
{
	std::vector<std::string> found;
	const peer::Result ps = peer::run({"ps", "-ww", "-eo", "pid,args"}, 10000);
	size_t start = 0;
	while (start < ps.output.size()) {
		size_t end = ps.output.find('\n', start);
		if (end == std::string::npos)
			end = ps.output.size();
		const std::string line = ps.output.substr(start, end - start);
		if (line.find(text) != std::string::npos)
			found.push_back(line);
		start = end + 1;
	}
	return found;
}

/* The processes other than `except` whose environment holds text.  A child `except` has
 * forked and not yet replaced by its program is `except` itself (the same memory, the same
 * start-up environment block) and is passed over too: the environment its program gets is
 * the one checked once it runs. */
std::vector<std::string> environments_holding(const std::string &text, pid_t except)
{
	std::vector<std::string> found;
	std::error_code error, gone;
	const fs::path self = fs::read_symlink("/proc/" + std::to_string(except) + "/exe", gone);
	for (auto it = fs::directory_iterator("/proc", error);
	     !error && it != fs::directory_iterator(); it.increment(error)) {
		const std::string name = it->path().filename().string();
		if (name.find_first_not_of("0123456789") != std::string::npos ||
		    atoi(name.c_str()) == except)
			continue;
		std::error_code unreadable;
		const fs::path exe = fs::read_symlink(it->path() / "exe", unreadable);
		if (!self.empty() && exe == self)
			continue;
		/* The sanitizer builds' runtime starts its symbolizer with the environment the
		 * program started with (the key still in it); that helper is the runtime's, not
		 * one the show starts. */
		if (exe.filename().string().rfind("llvm-symbolizer", 0) == 0)
			continue;
		if (read_file(it->path() / "environ").find(text) != std::string::npos)
			found.push_back(read_file(it->path() / "cmdline"));
	}
	return found;
}

/* A loopback server that takes connections (the kernel completes them) and never says a
 * word: an RTMP handshake with it waits for ever. */
class StalledServer
{
      public:
	StalledServer()
	{
		fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		port_ = fd_ >= 0 ? peer::listen_loopback(fd_) : 0;
	}
	~StalledServer()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live"; }
	int port() const { return port_; }

      private:
	int fd_ = -1;
	int port_ = 0;
};

/* Numbers after "kb/s" labels: the bitrate of each status line. */
std::vector<double> status_bitrates(const std::string &output)
{
	std::vector<double> rates;
	const std::regex line("live-show: +[0-9]+ s +([0-9.]+) kb/s");
	for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
	     it != std::sregex_iterator(); ++it)
		rates.push_back(atof((*it)[1].str().c_str()));
	return rates;
}

} // namespace

/* A random key given through the environment or a key file shows nowhere: not in any
 * process's command line (the show's, nginx's, ffprobe's), polled every 20 ms while the
 * show runs, nor in the environment of the programs the show starts, and not in any file
 * the run writes (its output, the recording, the run tree's
 * live-show folder with the ingest's files, which only their owner may read). */
TEST(LiveShowAbuse, TheStreamKeyShowsInNoProcessListAndNoFile)
{
	enum class Source { environment, file };
	for (const Source source : {Source::environment, Source::file}) {
		const bool from_file = source == Source::file;
		SCOPED_TRACE(from_file ? "--key-file" : "TAVI_STREAM_KEY");
		const std::string token = random_token();
		const std::string dir = fixture_dir("live-show");
		const std::string key_file = dir + "/key.txt";
		const std::string record = dir + "/private.flv";
		std::vector<std::string> args = {TEST_LIVE_SHOW, "--seconds", "3", "--record",
						 record};
		if (from_file) {
			std::ofstream(key_file, std::ios::trunc) << token << "\n";
			args.insert(args.end(), {"--key-file", key_file});
		} else {
			setenv("TAVI_STREAM_KEY", token.c_str(), 1);
		}

		ShowRun show(dir + "/private.log");
		ASSERT_TRUE(show.start(args));
		unsetenv("TAVI_STREAM_KEY");

		std::vector<std::string> in_processes, in_files, open_to_others, inherited;
		const pid_t pid = show.process().pid();
		const fs::path work = run_tree() / "live-show";
		for (int round = 0; show.process().running() && round < 3000; round++) {
			for (const std::string &line : processes_holding(token))
				in_processes.push_back(line);
			if (round % 5 == 0) {
				scan_files(work, token, in_files, open_to_others);
				for (const std::string &line : environments_holding(token, pid))
					inherited.push_back(line);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		ASSERT_TRUE(show.wait_end(1000)) << show.output();
		scan_files(work, token, in_files, open_to_others);
		scan_files(dir, token, in_files, open_to_others);
		in_files.erase(std::remove(in_files.begin(), in_files.end(), key_file),
			       in_files.end());

		EXPECT_EQ(show.process().exit_status(), 0) << show.output();
		EXPECT_NE(show.output().find("ingest recording: "), std::string::npos)
		    << show.output();
		EXPECT_NE(show.output().find("h264 1280x720"), std::string::npos) << show.output();
		EXPECT_TRUE(in_processes.empty()) << in_processes.front();
		EXPECT_TRUE(in_files.empty()) << in_files.front();
		EXPECT_TRUE(open_to_others.empty()) << open_to_others.front();
		EXPECT_TRUE(inherited.empty()) << inherited.front();
	}
}

/* A stop signal ends the show whatever it is doing: starting up, connecting to a server
 * that never answers, or streaming (Ctrl+C, sent to the whole process group as a terminal
 * does).  The stream is stopped or its connect cancelled, never left to the 15 s an output
 * is given to stop; the recording is finished; the ingest is ended by the show itself,
 * after the stream, never lost under it.  On an idle machine each case ends within 2 s;
 * the bound here leaves room for a loaded one, and the messages tell a stop that hung. */
TEST(LiveShowAbuse, AStopSignalAtAnyMomentEndsTheShowInOrder)
{
	struct Case {
		const char *name;
		const char *after; /* the signal comes once the output holds this ... */
		int then_ms;       /* ... and this much later */
		bool stalled;      /* stream to a server that accepts and never answers */
		bool terminal;     /* SIGINT to the process group, else SIGTERM to the show */
	};
	const Case cases[] = {
	    {"0.5 s in, starting up", "live-show: streaming to", 500, false, false},
	    {"2 s in, connecting to a stalled server", "Connecting to RTMP URL", 1000, true, false},
	    {"mid-stream, Ctrl+C", "", 0, false, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		StalledServer stalled;
		ASSERT_NE(stalled.port(), 0);
		const std::string dir = fixture_dir("live-show");
		const std::string record = dir + "/signal.flv";
		std::vector<std::string> args = {TEST_LIVE_SHOW, "--seconds", "60", "--record",
						 record};
		if (c.stalled)
			args.insert(args.end(), {"--url", stalled.url()});

		ShowRun show(dir + "/signal.log");
		ASSERT_TRUE(show.start(args));
		if (*c.after)
			ASSERT_TRUE(show.wait_for(c.after)) << show.output();
		else
			ASSERT_TRUE(show.wait_frames_sent(30)) << show.output();
		std::this_thread::sleep_for(std::chrono::milliseconds(c.then_ms));
		const pid_t pid = show.process().pid();
		ASSERT_GT(pid, 0) << show.output();
		ASSERT_EQ(c.terminal ? kill(-pid, SIGINT) : kill(pid, SIGTERM), 0);

		const bool ended = show.wait_end(30000);
		const std::string output = show.output();
		if (!ended)
			show.process().stop(SIGKILL, 1000);
		ASSERT_TRUE(ended) << output;
		EXPECT_EQ(show.process().exit_status(), 0) << output;
		EXPECT_NE(output.find("ending early on a signal"), std::string::npos) << output;
		EXPECT_EQ(output.find("did not stop in time"), std::string::npos) << output;
		EXPECT_EQ(output.find("connection was lost"), std::string::npos) << output;
		if (!*c.after) {
			/* The ingest was ended after the stream: what it got is whole. */
			EXPECT_NE(output.find("ingest recording: aac"), std::string::npos)
			    << output;
			EXPECT_GE(video_frames(record), 30) << output;
		}
	}
}

TEST(LiveShowAbuse, OnlyRtmpAndRtmpsAddressesAreStreamed)
{
	for (const char *url : {"ftp://127.0.0.1/live", "http://127.0.0.1:1935/live",
				"127.0.0.1:1935/live", "rtmpx://127.0.0.1/live"}) {
		SCOPED_TRACE(url);
		const peer::Result run = peer::run(
		    {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", TEST_LIVE_SHOW, "--url", url}, 30000);
		EXPECT_EQ(run.exit_status, 2) << run.output;
		EXPECT_NE(run.output.find("rtmp:// or rtmps://"), std::string::npos) << run.output;
		EXPECT_EQ(run.output.find("streaming to"), std::string::npos) << run.output;
	}
}

/* A recording that cannot be written fails the run with the output's own reason, while
 * the stream goes on to its end. */
TEST(LiveShowAbuse, AFailedRecordingIsSaidAndFailsTheRun)
{
	struct Case {
		const char *record;
		const char *reason;
	};
	const std::string missing = fixture_dir("live-show") + "/no-such-folder/show.flv";
	const Case cases[] = {
	    {"/dev/full", "Failed to write FLV file '/dev/full': No space left on device"},
	    {missing.c_str(), "Unable to open FLV file"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.record);
		const peer::Result run =
		    peer::run({"sh", "-c", "exec \"$0\" \"$@\" 2>&1", TEST_LIVE_SHOW, "--seconds",
			       "3", "--record", c.record},
			      120000);
		EXPECT_EQ(run.exit_status, 3) << run.output;
		const size_t said = run.output.find("live-show: the recording failed: ");
		ASSERT_NE(said, std::string::npos) << run.output;
		EXPECT_NE(run.output.find(c.reason, said), std::string::npos) << run.output;
		EXPECT_EQ(run.output.find("the stream ended cleanly"), std::string::npos);
		EXPECT_EQ(run.output.find("the stream failed"), std::string::npos) << run.output;
		EXPECT_EQ(run.output.find("no reason given"), std::string::npos) << run.output;
	}
}

/* The ingest goes away for two reconnect attempts: the waits are 2 s, then 4 s; every
 * status line shows a sane bitrate; and the totals count the frames of both connections,
 * as the ingest received them. */
TEST(LiveShowAbuse, AcrossReconnectsTheStatusLineAndTotalsKeepCounting)
{
	const std::string dir = fixture_dir("live-show");
	NginxRtmp ingest(dir);
	ASSERT_TRUE(ingest.start()) << "nginx with its RTMP module did not start";
	const std::string key = "live-show-away-key";
	const std::string first = dir + "/away-first.flv";

	ShowRun show(dir + "/away.log");
	ASSERT_TRUE(show.start({TEST_LIVE_SHOW, "--seconds", "60", "--url", ingest.url(), "--key",
				key, "--record", dir + "/away.flv"}));
	ASSERT_TRUE(show.wait_frames_sent(60)) << show.output();
	ingest.stop();
	ASSERT_TRUE(show.wait_for("the ingest connection was lost, reconnecting in 2 s", 20000))
	    << show.output();
	ASSERT_TRUE(show.wait_for("next attempt in 4 s", 20000)) << show.output();
	/* The first connection's recording was closed when the ingest stopped. */
	fs::copy_file(ingest.recording(key), first, fs::copy_options::overwrite_existing);
	ASSERT_TRUE(ingest.start());
	ASSERT_TRUE(show.wait_for("live-show: reconnected", 20000)) << show.output();
	ASSERT_TRUE(show.end_after_more_frames(60)) << show.output();
	ASSERT_TRUE(ingest.wait_sessions_ended(1));
	const std::string output = show.output();
	EXPECT_EQ(show.process().exit_status(), 0) << output;

	const std::vector<double> rates = status_bitrates(output);
	ASSERT_GE(rates.size(), 7u) << output;
	for (double rate : rates)
		EXPECT_LT(rate, 20000.0) << output;

	const long long received = video_frames(first) + video_frames(ingest.recording(key));
	const long long sent = ShowRun::count_after(output, "totals: frames sent ");
	EXPECT_GT(video_frames(first), 45) << output;
	/* A few frames may be in flight when the ingest goes. */
	EXPECT_NEAR((double)sent, (double)received, 20.0) << output;
}

/* A cut or absurd picture and a cut tone are left out of the scene while the show goes
 * on; its summary names each of them. */
TEST(LiveShowAbuse, DamagedSourcesAreNamedInTheSummary)
{
	struct Case {
		const char *name;
		/* Writes the damaged picture and tone from the good ones. */
		void (*damage)(const std::string &picture, const std::string &tone,
			       const fs::path &into);
	};
	const Case cases[] = {
	    {"picture and tone cut short",
	     [](const std::string &picture, const std::string &tone, const fs::path &into) {
		     std::ofstream(into / "live-show-picture.png", std::ios::binary)
			 << picture.substr(0, picture.size() / 3);
		     std::ofstream(into / "live-show-tone.flac", std::ios::binary)
			 << tone.substr(0, 3000);
	     }},
	    {"a 65535x65535 picture, a tone cut in the middle",
	     [](const std::string &picture, const std::string &tone, const fs::path &into) {
		     /* The header's width and height, and the checksum over the header. */
		     std::string big = picture;
		     for (size_t at : {16u, 20u})
			     big.replace(at, 4, std::string("\x00\x00\xff\xff", 4));
		     uint32_t crc = 0xffffffffu;
		     for (size_t i = 12; i < 29; i++) {
			     crc ^= (uint8_t)big[i];
			     for (int bit = 0; bit < 8; bit++)
				     crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
		     }
		     crc ^= 0xffffffffu;
		     for (int i = 0; i < 4; i++)
			     big[29 + i] = (char)(crc >> (24 - 8 * i));
		     std::ofstream(into / "live-show-picture.png", std::ios::binary) << big;
		     std::ofstream(into / "live-show-tone.flac", std::ios::binary)
			 << tone.substr(0, tone.size() * 3 / 5);
	     }},
	};
	const fs::path real = run_tree();
	const std::string picture = read_file(real / "data/tavi/live-show-picture.png");
	const std::string tone = read_file(real / "data/tavi/live-show-tone.flac");
	ASSERT_GT(tone.size(), 5000u);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		/* A run tree of its own: the program copied (it finds its tree from its own
		 * path), everything else linked, data/tavi holding the damaged files. */
		const fs::path tree = fs::path(fixture_dir("live-show")) / "damaged-tree";
		fs::remove_all(tree);
		fs::create_directories(tree / "bin/64bit");
		fs::create_directories(tree / "data/tavi");
		for (const auto &entry : fs::directory_iterator(real / "bin/64bit"))
			if (entry.path().filename() != "tavi-live-show")
				fs::create_symlink(entry.path(),
						   tree / "bin/64bit" / entry.path().filename());
		fs::copy_file(TEST_LIVE_SHOW, tree / "bin/64bit/tavi-live-show");
		fs::create_directory_symlink(real / "zub-plugins", tree / "zub-plugins");
		for (const auto &entry : fs::directory_iterator(real / "data"))
			if (entry.path().filename() != "tavi")
				fs::create_directory_symlink(
				    entry.path(), tree / "data" / entry.path().filename());
		c.damage(picture, tone, tree / "data/tavi");

		const peer::Result run = peer::run(
		    {(tree / "bin/64bit/tavi-live-show").string(), "--seconds", "3"}, 120000);
		EXPECT_EQ(run.exit_status, 0) << run.output;
		EXPECT_NE(run.output.find("the stream ended cleanly"), std::string::npos);
		EXPECT_NE(run.output.find("live-show: the source \"Picture\" (" +
					  (tree / "data/tavi/live-show-picture.png").string() +
					  ") failed to load"),
			  std::string::npos)
		    << run.output;
		EXPECT_NE(run.output.find("live-show: the source \"Tone\" (" +
					  (tree / "data/tavi/live-show-tone.flac").string() +
					  ") failed to decode"),
			  std::string::npos)
		    << run.output;
		fs::remove_all(tree);
	}
}
