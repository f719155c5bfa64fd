/* The games room's player list (25 VIP and 25 normal players with four badge icons each,
 * served by the local live-service stand-in) fetched 500 times through
 * games::RequestPlayerList into the player groups object, then the same 500 URLs fetched by
 * one curl process (--cacert, a new connection each: "Connection: close", as every
 * http_request makes its own transfer) into a file that a Python json.loads walk then reads
 * key by key (both processes timed together), in the same run.  Prints requests per second of each and the ratio.
 *
 * Usage: bench-games-requests [requests (default 500)] */
#include "chat-room-manager.h"
#include "games-answer.h"
#include "games-requests.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"

#include "util/tls-ca.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

const char *const kRoom = "88001";
const char *const kSession = "bench-session";

double since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* The Python side: every answer on its own line, each walked for the keys the request
 * reads. */
const char *const kWalk = R"(import json, sys
keys = ("taviid", "avatar", "name", "sex", "age", "ticketsDesc", "vipTicketsDesc",
        "teamStatus", "btnEnable")
n = 0
for line in sys.stdin:
    if not line.strip():
        continue
    data = json.loads(line)["data"]
    for zone in ("vipWaitList", "waitList"):
        for p in data[zone]:
            record = {k: p[k] for k in keys}
            record["icons"] = [{"icon": i} for i in p["icons"]]
            n += 1
print(n)
)";

} // namespace

int main(int argc, char **argv)
{
	const int requests = argc > 1 ? atoi(argv[1]) : 500;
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
	StandInAccount host;
	host.taviid = "10086";
	host.session_id = kSession;
	host.room_id = kRoom;
	service.add_account(host);
	for (int i = 0; i < 50; i++) {
		const std::string id = std::to_string(1000 + i);
		std::string icons;
		for (int k = 0; k < 4; k++)
			icons += (k ? ",\"" : "\"") + service.image_url("/icons/" + id + "-" +
								       std::to_string(k) + ".png") +
				 "\"";
		const std::string body =
		    std::string(R"({"roomid":")") + kRoom + R"(","vip":)" + (i < 25 ? "true" : "false") +
		    R"(,"player":{"taviid":")" + id + R"(","avatar":")" +
		    service.image_url("/album/" + id + ".jpg") + R"(","name":"玩家)" + id +
		    R"(","sex":"M","age":21,"ticketsDesc":"送了10张车票","vipTicketsDesc":"VIP",)"
		    R"("icons":[)" + icons + "]}}";
		if (service.control("POST", "/games/players", body, service.token()) != 200) {
			fprintf(stderr, "the stand-in refused a player\n");
			return 1;
		}
	}

	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < requests; i++) {
		zub_data_t *groups = zub_data_create();
		std::string error;
		const int rc = games::RequestPlayerList(kSession, kRoom, groups, error);
		zub_data_array_t *vip = zub_data_get_array(groups, "vip_array");
		const size_t count = zub_data_array_count(vip);
		zub_data_array_release(vip);
		zub_data_release(groups);
		if (rc != 0 || count != 25) {
			fprintf(stderr, "request %d failed\n", i);
			return 1;
		}
	}
	const double ours_seconds = since(start);

	const std::string url = games::GamesUrl("/zub/gangup/playerList",
						{{"roomid", kRoom}, {"sessionid", kSession}});
	const std::string config = service.dir() + "/curl-urls.txt";
	const std::string script = service.dir() + "/walk.py";
	{
		std::ofstream out(config);
		for (int i = 0; i < requests; i++)
			out << "url = \"" << url << "\"\nwrite-out = \"\\n\"\n";
		std::ofstream(script) << kWalk;
	}
	const std::string resolve = "api.tavi.test:" + std::to_string(service.port()) + ":127.0.0.1";
	const std::string answers = service.dir() + "/curl-answers.txt";
	peer::Options curl_options;
	curl_options.timeout_ms = 600000;
	curl_options.stdout_path = answers;
	peer::Options walk_options;
	walk_options.timeout_ms = 600000;
	walk_options.stdin_path = answers;
	const auto peer_start = std::chrono::steady_clock::now();
	const peer::Result curl = peer::run({"curl", "--silent", "--show-error", "--fail",
					     "--cacert", service.ca_path(), "--resolve", resolve,
					     "-H", "Connection: close", "-K", config},
					    curl_options);
	const peer::Result walk = peer::run({"python3", script}, walk_options);
	const double peer_seconds = since(peer_start);
	if (!curl.ok() || !walk.ok() || atoi(walk.output.c_str()) != requests * 50) {
		fprintf(stderr, "curl then python failed (exits %d, %d; %s)\n", curl.exit_status,
			walk.exit_status, walk.output.c_str());
		return 1;
	}

	printf("%d player lists of 25 VIP and 25 normal players, 4 icons each\n", requests);
	printf("%-28s %10s %12s\n", "client", "seconds", "requests/s");
	printf("%-28s %10.3f %12.1f\n", "games::RequestPlayerList", ours_seconds,
	       requests / ours_seconds);
	printf("%-28s %10.3f %12.1f\n", "curl --cacert | json.loads", peer_seconds,
	       requests / peer_seconds);
	printf("ratio RequestPlayerList/curl+python (requests per second): %.2f\n",
	       peer_seconds / ours_seconds);
	return 0;
}
