/* One publisher log collector living 60 s against the local live-service stand-in (a
 * pushWatch record every 5 s uploaded by six, a heartbeat every 10 s), then one curl
 * process sending the same heartbeats and uploads (the very requests the stand-in
 * journaled, with a fresh TLS connection each as the collector makes them), in the same
 * run.  Prints CPU seconds of each, the ratio, and the collector's share of one core.
 *
 * Usage: bench-publisher-log [seconds (default 60)] */
#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "publisher-event.h"
#include "publisher-log.h"

#include "util/tls-ca.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace
{

double self_cpu_seconds()
{
	struct rusage u;
	getrusage(RUSAGE_SELF, &u);
	return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

/* A push that sends a steady 2 Mbit/s. */
class SteadyPush : public zub_publisher_event
{
      public:
	SteadyPush() : start_(std::chrono::steady_clock::now()) {}
	int64_t GetSentBytes() const override
	{
		const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() -
							       start_)
				     .count();
		return (int64_t)(s * 250000);
	}
	int32_t GetVideoBitrate() const override { return 2500; }
	int32_t GetAudioBitrate() const override { return 160; }
	int32_t GetFrameRate() const override { return 30; }

      private:
	std::chrono::steady_clock::time_point start_;
};

std::atomic<int> uploads{0};

void count_uploads(const char *type, const std::string &, const std::string &, void *)
{
	if (std::string(type) == "v2.pushWatch")
		uploads++;
}

std::string quoted(const std::string &text)
{
	std::string out = "\"";
	for (char c : text) {
		if (c == '"' || c == '\\')
			out += '\\';
		out += c;
	}
	return out + "\"";
}

} // namespace

int main(int argc, char **argv)
{
	const int seconds = argc > 1 ? atoi(argv[1]) : 60;
	if (seconds < 30 || seconds > 600) {
		fprintf(stderr, "usage: %s [seconds, 30-600]\n", argv[0]);
		return 2;
	}
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	chatRoomManager::get_instance().SetSessionId("bench-session");
	chatRoomManager::get_instance().SetTaviid("7001");
	SetPublisherLogPostObserver(count_uploads, nullptr);

	/* The batches due in the run: one upload per six records. */
	const int records_due = seconds / 5;
	const int uploads_due = records_due / 6;
	SteadyPush push;
	const auto start = std::chrono::steady_clock::now();
	const double cpu_start = self_cpu_seconds();
	{
		zub_publisher_log log("nonConf", "9001", 7001, 5, false, 111, 0);
		log.SetPublisherEvent(&push);
		const auto deadline = start + std::chrono::seconds(seconds + 5);
		while (uploads < uploads_due && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	const double ours_cpu = self_cpu_seconds() - cpu_start;
	const double ours_wall =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	/* The requests the collector made, replayed by curl. */
	const std::vector<StandInRequest> journal = service.journal();
	const std::string config = service.dir() + "/requests.cfg";
	const std::string port = std::to_string(service.port());
	int heartbeats = 0, posts = 0;
	{
		std::ofstream out(config);
		bool first = true;
		for (const StandInRequest &r : journal) {
			const bool heartbeat = r.target.rfind("/zub/active/liveHeartbeat", 0) == 0;
			const bool upload = r.target == "/api/media/slalog";
			if (!heartbeat && !upload)
				continue;
			heartbeats += heartbeat;
			posts += upload;
			if (!first)
				out << "next\n";
			first = false;
			out << "url = " << quoted("https://api.tavi.test:" + port + r.target) << "\n";
			if (upload)
				out << "data-binary = " << quoted(r.body) << "\n";
			out << "cacert = " << quoted(service.ca_path()) << "\n"
			    << "resolve = \"api.tavi.test:" << port << ":127.0.0.1\"\n"
			    << "header = \"Connection: close\"\n"
			    << "no-sessionid\nsilent\nshow-error\n"
			    << "output = \"/dev/null\"\n";
		}
	}
	service.clear_journal();
	peer::Options options;
	options.timeout_ms = 120000;
	const peer::Result r = peer::run({"curl", "-K", config}, options);
	if (!r.ok()) {
		fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
		return 1;
	}
	const size_t replayed = service.journal().size();

	printf("publisher log over %.1f s: %d heartbeats, %d uploads (%d watch batches)\n",
	       ours_wall, heartbeats, posts, uploads.load());
	printf("%-26s %14s\n", "client", "CPU seconds");
	printf("%-26s %14.4f\n", "zub_publisher_log", ours_cpu);
	printf("%-26s %14.4f  (%zu requests)\n", "curl -K requests.cfg", r.cpu_seconds, replayed);
	printf("ratio collector/curl CPU: %.2f\n", ours_cpu / r.cpu_seconds);
	printf("collector share of one core: %.4f %%\n", 100.0 * ours_cpu / ours_wall);
	return uploads >= uploads_due && replayed == (size_t)(heartbeats + posts) ? 0 : 1;
}
