/* Media-log events pushed into zub_media_log and uploaded by its worker to the local
 * live-service stand-in (a signed form and a fresh TLS connection each), then one curl
 * command line posting as many signed forms of the same events (built by the same code,
 * read from a config file, "Connection: close" and no TLS session reuse, so it also makes a
 * full TLS connection per form), in the same run.  Every form of both must pass the
 * stand-in's sign check.  Prints uploads per second, CPU milliseconds per upload and the
 * ratios.
 *
 * Usage: bench-media-log [events (default 500)] */
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "media-log-request.h"
#include "media-log.h"
#include "peer-process.h"

#include "util/tls-ca.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace
{

constexpr const char *kKey = "7c3e91a4d05b48f2a6e8b1c9d2f47a60";

double self_cpu_seconds()
{
	struct rusage u;
	getrusage(RUSAGE_SELF, &u);
	return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

std::string event_text(int i)
{
	return "bench event " + std::to_string(i) + " {source} settings a&b=c";
}

/* A curl config value: quoted, with backslash and quote escaped. */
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

size_t signed_uploads(const LiveServiceRunner &service)
{
	size_t ok = 0;
	for (const StandInMediaLog &u : service.media_log())
		ok += u.sign_ok ? 1 : 0;
	return ok;
}

} // namespace

int main(int argc, char **argv)
{
	const int events = argc > 1 ? atoi(argv[1]) : 500;
	if (events <= 0 || events > 4096) {
		fprintf(stderr, "usage: %s [events, 1-4096]\n", argv[0]);
		return 2;
	}
	setenv("TAVI_MEDIA_LOG_SECRET", kKey, 1);
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());

	zub_media_log &log = zub_media_log::get_instance();
	/* One upload first, so both clients start with warm caches and a running server. */
	log.PushEvent("Info", "warm-up");
	while (!log.Idle())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	service.reset();

	auto start = std::chrono::steady_clock::now();
	double cpu_start = self_cpu_seconds();
	for (int i = 0; i < events; i++)
		log.PushEvent("Warning", event_text(i).c_str());
	while (!log.Idle())
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	const double ours_cpu = self_cpu_seconds() - cpu_start;
	const double ours_seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const size_t ours_ok = signed_uploads(service);
	service.reset();

	const std::string url = MediaLogEndpointUrl();
	const std::string config = service.dir() + "/forms.cfg";
	const std::string p = std::to_string(service.port());
	{
		std::ofstream out(config);
		for (int i = 0; i < events; i++) {
			LogRequest r;
			BuildMediaLogRequest(
			    "tcast", kKey, "v2.mediaLogs",
			    FormatMediaLogRecord(MediaLogNowMs(), "Warning", event_text(i)).c_str(),
			    "", "wifi", "", 0, r);
			/* "next" starts a fresh set of options: each form carries them all. */
			if (i > 0)
				out << "next\n";
			out << "url = " << quoted(url) << "\n"
			    << "data = " << quoted(LogRequestFormText(r)) << "\n"
			    << "cacert = " << quoted(service.ca_path()) << "\n"
			    << "resolve = \"api.tavi.test:" << p << ":127.0.0.1\"\n"
			    << "header = \"Connection: close\"\n"
			    << "no-sessionid\nsilent\nshow-error\nfail\n"
			    << "output = \"/dev/null\"\n";
		}
	}
	peer::Options options;
	options.timeout_ms = 600000;
	options.stdout_path = service.dir() + "/curl-output";
	start = std::chrono::steady_clock::now();
	const peer::Result r = peer::run({"curl", "-K", config}, options);
	const double curl_seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	if (!r.ok()) {
		fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
		return 1;
	}
	const size_t curl_ok = signed_uploads(service);

	printf("%d media-log events, one signed form and TLS connection each\n", events);
	printf("%-22s %12s %16s %14s\n", "client", "uploads/s", "CPU ms/upload", "signs checked");
	printf("%-22s %12.1f %16.3f %10zu/%d\n", "zub_media_log queue", events / ours_seconds,
	       1000 * ours_cpu / events, ours_ok, events);
	printf("%-22s %12.1f %16.3f %10zu/%d\n", "curl -K forms.cfg", events / curl_seconds,
	       1000 * r.cpu_seconds / events, curl_ok, events);
	printf("ratio queue/curl: throughput %.2f, CPU per upload %.2f\n",
	       curl_seconds / ours_seconds, ours_cpu / r.cpu_seconds);
	return ours_ok == (size_t)events && curl_ok == (size_t)events ? 0 : 1;
}
