/* Sequential GETs of a 1 KiB reply from the local live-service stand-in through
 * http_request (a fresh transfer and TLS connection each), then one curl command line
 * fetching the same URLs with "Connection: close" and no TLS session reuse, so it too
 * makes a full TLS connection per URL, in the same run.  Prints requests per second and
 * CPU seconds of each client, and the ratios.
 *
 * Usage: bench-http-request [requests (default 1000)] */
#include "http-client.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"

#include "util/tls-ca.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

double self_cpu_seconds()
{
	struct rusage u;
	getrusage(RUSAGE_SELF, &u);
	return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

struct Cost {
	double seconds = 0;
	double cpu = 0;
};

} // namespace

int main(int argc, char **argv)
{
	const int requests = argc > 1 ? atoi(argv[1]) : 1000;
	if (requests <= 0) {
		fprintf(stderr, "usage: %s [requests]\n", argv[0]);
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

	StandInScript one_kib;
	one_kib.path = "/zub/bench";
	one_kib.body = std::string(1024, 'x');
	if (!service.script(one_kib)) {
		fprintf(stderr, "the stand-in refused the script\n");
		return 1;
	}
	std::vector<std::string> urls;
	for (int i = 0; i < requests; i++)
		urls.push_back(service.api_url("/zub/bench?n=" + std::to_string(i)));

	/* One request first, so both clients start with warm caches and a running server. */
	std::string response;
	long status = 0;
	if (!http_request(response, urls[0], false, "", status) || response.size() != 1024) {
		fprintf(stderr, "the warm-up request failed\n");
		return 1;
	}

	Cost ours;
	auto start = std::chrono::steady_clock::now();
	double cpu_start = self_cpu_seconds();
	for (const std::string &url : urls) {
		if (!http_request(response, url, false, "", status) || status != 200 ||
		    response.size() != 1024) {
			fprintf(stderr, "http_request failed on %s\n", url.c_str());
			return 1;
		}
	}
	ours.cpu = self_cpu_seconds() - cpu_start;
	ours.seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	const std::string p = std::to_string(service.port());
	std::vector<std::string> args = {"curl",
					 "--silent",
					 "--show-error",
					 "--fail",
					 "--no-sessionid",
					 "--cacert",
					 service.ca_path(),
					 "--resolve",
					 "api.tavi.test:" + p + ":127.0.0.1",
					 "-H",
					 "Connection: close"};
	args.insert(args.end(), urls.begin(), urls.end());
	peer::Options options;
	options.timeout_ms = 600000;
	options.stdout_path = service.dir() + "/curl-output";
	Cost theirs;
	start = std::chrono::steady_clock::now();
	const peer::Result r = peer::run(args, options);
	theirs.seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	theirs.cpu = r.cpu_seconds;
	if (!r.ok()) {
		fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
		return 1;
	}

	printf("%d sequential GETs of 1 KiB over a new TLS connection each\n", requests);
	printf("%-14s %12s %14s %16s\n", "client", "requests/s", "CPU seconds", "CPU ms/request");
	printf("%-14s %12.1f %14.3f %16.3f\n", "http_request", requests / ours.seconds, ours.cpu,
	       1000 * ours.cpu / requests);
	printf("%-14s %12.1f %14.3f %16.3f\n", "curl (CLI)", requests / theirs.seconds, theirs.cpu,
	       1000 * theirs.cpu / requests);
	printf("ratio http_request/curl: throughput %.2f, CPU %.2f\n",
	       theirs.seconds / ours.seconds, ours.cpu / theirs.cpu);
	return 0;
}
