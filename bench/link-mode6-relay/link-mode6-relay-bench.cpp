/* bench-link-mode6-relay [seconds]: the master channel of link mode 6 with six co-hosts
 * seated (seven tiles on the 528x564 canvas) relayed for `seconds` (default 60) to a local
 * nginx-rtmp: studio frames of 640x360 pushed at 30 fps through PushVideoFrame, the capture
 * observer, the relay's composition and its x264 (veryfast, zero latency, CBR 1000 kb/s,
 * GOP 30) with silent AAC.  Then, in the same run and to the same nginx, the ffmpeg command
 * line composing seven inputs (the studio picture scaled into the host tile and six colour
 * tiles) with overlay at the same size, rate, bitrate and encoder settings.  Prints CPU
 * seconds per stream second of each and the ratio. */
#include "agora-object.h"
#include "chat-room-manager.h"
#include "link-seat-table.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "master-engine-bench.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "rtc-test-control.h"
#include "user-voice-call.h"
#include "video-manage-friends.h"

#include "media-io/video-io.h"
#include "util/tls-ca.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

constexpr int kWidth = 640, kHeight = 360;
const std::string kRoom = "6006";

// User plus system time of all threads in this process, the feeder included. Work done in other
// processes, such as nginx, is not counted.
double process_cpu_seconds()
{
	struct rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
	       usage.ru_stime.tv_usec / 1e6;
}

// Counts the video packets without decoding them; -1 means ffprobe failed.
long recorded_frames(const std::string &path)
{
	const peer::Result r =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v", "-count_packets",
		       "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path});
	return r.ok() ? atol(r.output.c_str()) : -1;
}

/* The six co-hosts' colours (any distinct flat colours). */
const char *const kSeatColours[6] = {"0xD04020", "0x20A040", "0x3050D0",
				     "0xC0C020", "0x9030B0", "0x20B0B0"};

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 60;
	if (seconds < 5) {
		fprintf(stderr, "usage: bench-link-mode6-relay [seconds >= 5]\n");
		return 2;
	}
	NginxRtmp nginx;
	LiveServiceRunner service;
	if (!nginx.start() || !service.start()) {
		fprintf(stderr, "nginx-rtmp or the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	chatRoomManager &store = chatRoomManager::get_instance();
	store.SetSessionId("bench");
	store.SetRoomId(kRoom);
	store.SetTaviid("7001");
	store.SetEncrypId("12345");
	store.SetPushKey("abc?x=1");
	LinkSeatTable::Init();
	printf("%d s of the link-mode-6 relay, 528x564 30 fps, 7 tiles, x264 veryfast CBR "
	       "1000 kb/s, to %s\n",
	       seconds, nginx.url().c_str());

	/* The studio picture: a bright left half, a dark right half. */
	std::vector<uint8_t> picture((size_t)kWidth * kHeight * 3 / 2, 128);
	// Only the Y plane is written: 200 for x below 320, 60 from there on. The U and V planes keep
	// the 128 they were filled with, which is neutral grey.
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth; x++)
			picture[(size_t)y * kWidth + x] = x < kWidth / 2 ? 200 : 60;

	CVideoManageFriends &manager = CVideoManageFriends::get_instance();
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	CAgoraObject *object = PrepareMode6MasterEngine(nginx.url() + "/relay", kWidth, kHeight);
	if (!object) {
		fprintf(stderr, "no master engine\n");
		return 1;
	}
	object->SetAudioProfile();
	agora::rtc::IRtcEngine *engine = object->GetEngine();

	// Once the feeder runs, each way out of main must set this and join: destroying a joinable
	// std::thread ends the program.
	std::atomic<bool> stop{false};
	std::thread feeder([&] {
		video_data frame = {};
		frame.data[0] = picture.data();
		// The planes lie one after another in picture: Y at 0, U at 230400, V at 288000, with rows
		// of 640, 320 and 320 bytes.
		frame.data[1] = frame.data[0] + kWidth * kHeight;
		frame.data[2] = frame.data[1] + kWidth * kHeight / 4;
		frame.linesize[0] = kWidth;
		frame.linesize[1] = frame.linesize[2] = kWidth / 2;
		auto due = std::chrono::steady_clock::now();
		while (!stop) {
			manager.PushVideoFrame(kWidth, kHeight, &frame);
			// The due time moves on by a fixed step from the last due time, not from now, so the
			// time spent in PushVideoFrame does not add up and slow the rate. After a late push
			// the sleep returns at once until the feeder has caught up.
			due += std::chrono::microseconds(33333);
			std::this_thread::sleep_until(due);
		}
	});
	if (!call->MasterJoinChannel("")) {
		fprintf(stderr, "the join failed\n");
		stop = true;
		feeder.join();
		return 1;
	}
	for (uint32_t uid = 1001; uid <= 1006; uid++)
		rtc_test::add_remote_user(kRoom, uid);
	// Waits at most 200 x 50 ms = 10 s. The check is made again below to tell success from running
	// out of tries, and because relays(engine)[0] needs at least one relay.
	for (int i = 0; i < 200 && (manager.Seats().size() < 6 || rtc_test::relays(engine).empty());
	     i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	if (manager.Seats().size() < 6 || rtc_test::relays(engine).empty()) {
		fprintf(stderr, "the co-hosts or the relay did not come\n");
		stop = true;
		feeder.join();
		return 1;
	}
	// Both counters are read only now, with the seats filled and the relay present, so joining and
	// start-up stay out of the figure.
	const int frames_before = rtc_test::relays(engine)[0].frames;
	const double cpu_before = process_cpu_seconds();
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	const double cpu_ours = process_cpu_seconds() - cpu_before;
	const int frames_ours = rtc_test::relays(engine)[0].frames - frames_before;
	// The feeder goes on pushing while the stream stops and the channel is left, but is joined
	// before ReleaseDeviceManagers, so no frame is pushed while the managers are being released.
	manager.StopChannelStream();
	call->MasterLeaveChannel();
	stop = true;
	feeder.join();
	call->ReleaseDeviceManagers();
	rtc_test::wait_no_engines(10000);
	// The recording is read just below, so the session must have ended first. The count runs over
	// the life of this nginx: 1 here, 2 after ffmpeg.
	nginx.wait_sessions_ended(1, 20000);
	// Stream seconds come from the frames relayed, 1800 frames being 60 s, so a relay that falls
	// behind gets no credit for the frames it did not make.
	const double ours = cpu_ours / (frames_ours / 30.0);
	printf("%-12s %6.3f CPU s/s  relay frames %5d  ingest frames %5ld\n", "master relay", ours,
	       frames_ours, recorded_frames(nginx.recording("relay")));
	// Shows this result before the long ffmpeg run, even when the output is a pipe.
	fflush(stdout);

	const std::string s = std::to_string(seconds);
	std::vector<std::string> args = {
	    "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-re", "-f",
	    "lavfi", "-i",
	    "color=c=0xC8C8C8:s=640x360:r=30,drawbox=x=320:y=0:w=320:h=360:c=0x3C3C3C:t=fill"};
	// Each tile is x, y, width, height. The columns 177 + 177 + 174 fill the 528 width; the rows
	// start at 156 and 360, below the host's tile.
	const int tiles[6][4] = {{0, 156, 177, 203},   {177, 156, 177, 203}, {354, 156, 174, 203},
				 {0, 360, 177, 203},   {177, 360, 177, 203}, {354, 360, 174, 203}};
	// The studio picture is input 0, so these become inputs 1 to 6 and the silent audio after them
	// input 7, which the "7:a" mapping relies on.
	for (int i = 0; i < 6; i++) {
		args.insert(args.end(), {"-re", "-f", "lavfi", "-i",
					 std::string("color=c=") + kSeatColours[i] + ":s=" +
					     std::to_string(tiles[i][2]) + "x" +
					     std::to_string(tiles[i][3]) + ":r=30"});
	}
	args.insert(args.end(), {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
	// The studio picture is squeezed to 138x141 and put at (12, 0) on a black canvas of the full
	// size; this is the base, c0.
	std::string graph = "[0:v]scale=138:141,pad=528:564:12:0:black[c0]";
	// Each overlay takes the last result and names the next: the first step is
	// "[c0][1:v]overlay=0:156[c1]". The sixth ends in [v], the label that is mapped.
	for (int i = 0; i < 6; i++)
		graph += ";[c" + std::to_string(i) + "][" + std::to_string(i + 1) + ":v]overlay=" +
			 std::to_string(tiles[i][0]) + ":" + std::to_string(tiles[i][1]) +
			 (i == 5 ? ",format=yuv420p[v]" : "[c" + std::to_string(i + 1) + "]");
	// The generated inputs have no end, so -t is what stops the run. With scene cuts off and both
	// keyframe limits at 30, a keyframe comes exactly once a second.
	args.insert(args.end(),
		    {"-filter_complex", graph, "-map", "[v]", "-map", "7:a", "-t", s, "-c:v",
		     "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "high",
		     "-b:v", "1000k", "-minrate", "1000k", "-maxrate", "1000k", "-bufsize", "1000k",
		     "-g", "30", "-keyint_min", "30", "-sc_threshold", "0", "-c:a", "aac", "-b:a",
		     "48k", "-ar", "48000", "-ac", "2", "-f", "flv", nginx.url() + "/ffmpeg"});
	const peer::Result r = peer::run(args, (seconds + 120) * 1000);
	if (!r.ok()) {
		fprintf(stderr, "ffmpeg failed (exit %d)\n%s\n", r.exit_status, r.output.c_str());
		return 1;
	}
	nginx.wait_sessions_ended(2, 20000);
	// This is the CPU of the whole ffmpeg run, its start included, over the length asked for.
	const double theirs = r.cpu_seconds / seconds;
	printf("%-12s %6.3f CPU s/s  ingest frames %5ld\n", "ffmpeg", theirs,
	       recorded_frames(nginx.recording("ffmpeg")));
	printf("CPU ratio master relay/ffmpeg: %.2f\n", ours / theirs);
	return 0;
}
