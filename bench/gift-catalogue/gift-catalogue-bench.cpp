/* bench-gift-catalogue [lookups]: GlobalGiftData::GiftData loads a 5,000-product reply
 * from the live-service stand-in and four threads make lookups (default 1,000,000 in
 * all) through FindGift; beside it, in the same run, curl fetches the same reply into a
 * Python program that reads it with json.loads into a dictionary and makes the same
 * lookups on four threads.  Three rounds each; prints the best milliseconds of both and
 * their ratio. */
#include "gift-catalogue.h"

#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"

#include "util/tls-ca.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kProducts = 5000;
constexpr int kThreads = 4;
constexpr int kRounds = 3;

/* Milliseconds for one load and the lookups; negative when an answer was wrong. */
double OneRound(long lookups)
{
	const auto start = std::chrono::steady_clock::now();
	GlobalGiftData::GiftData catalogue;
	catalogue.LoadGiftList();
	std::atomic<long> misses{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&, t] {
			const long first = t * (lookups / kThreads);
			for (long i = first; i < first + lookups / kThreads; i++)
				if (catalogue.FindGift("G" + std::to_string(i % kProducts)).price <
				    0)
					misses++;
		});
	for (std::thread &t : threads)
		t.join();
	const double ms =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
		.count();
	return misses ? -1 : ms;
}

} // namespace

int main(int argc, char **argv)
{
	const long lookups = argc > 1 ? std::atol(argv[1]) : 1000000;
	if (lookups < kThreads) {
		std::fprintf(stderr, "usage: %s [lookups]\n", argv[0]);
		return 2;
	}
	LiveServiceRunner service;
	if (!service.start()) {
		std::fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	if (!service.set_gift_list("generated", kProducts)) {
		std::fprintf(stderr, "the stand-in refused the gift list\n");
		return 1;
	}

	double ours = 1e300, theirs = 1e300;
	const std::string url = service.api_url("/zub/pay/lists?sessionid=&taviid=&roomid=");
	const std::string resolve =
	    "api.tavi.test:" + std::to_string(service.port()) + ":127.0.0.1";
	for (int round = 0; round < kRounds; round++) {
		const double ms = OneRound(lookups);
		if (ms < 0) {
			std::fprintf(stderr, "the catalogue missed products\n");
			return 1;
		}
		ours = std::min(ours, ms);
		peer::Result py =
		    peer::run({"python3", GIFT_LOOKUPS_SCRIPT, url, service.ca_path(), resolve,
			       std::to_string(lookups), std::to_string(kProducts)},
			      600000);
		const double seconds = py.ok() ? std::atof(py.output.c_str()) : 0;
		if (seconds <= 0) {
			std::fprintf(stderr, "curl and python3 did not run: %s\n",
				     py.output.c_str());
			return 1;
		}
		theirs = std::min(theirs, seconds * 1000);
	}
	std::printf("gift list: %d products; lookups: %ld on %d threads; best of %d rounds\n",
		    kProducts, lookups, kThreads, kRounds);
	std::printf("LoadGiftList + FindGift:            %10.1f ms\n", ours);
	std::printf("curl + python3 json.loads + dict:   %10.1f ms\n", theirs);
	std::printf("ratio (python3 / catalogue):        %10.2f\n", theirs / ours);
	return 0;
}
