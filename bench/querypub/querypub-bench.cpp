/* The push address query, CUserVoiceCall::getLiveQuerypub (one HTTPS request on a fresh
 * connection, the reply parsed into a QueryPubInfo and the session store), N times against
 * the local live-service stand-in; then, in the same run, N rounds of one curl process
 * with the run's CA fetching the same URL, its reply handed to one jq process that
 * extracts the same fields.  Prints milliseconds per query and the ratio.
 *
 * Usage: bench-querypub [rounds (default 500)] */
#include "chat-room-manager.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"
#include "user-voice-call.h"

#include "util/tls-ca.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* The fields parseQuerypub reads. */
const char *const kJqFilter =
    ".data | [.publisher.pushUrl, .publisher.pushType, .publisher.provider, .active_intsec,"
    " .logup_intsec, .radioHQEnable, (.mediaConfig | map([.width, .height, .vbit_rate,"
    " .abit_rate, .frame_rate])), .dynamic_key, .dynamic_key_appid,"
    " (.star_encode_config, .star_mix_config | [.width, .height, .vbit_rate, .frame_rate,"
    " .encode_type])]";

} // namespace

int main(int argc, char **argv)
{
	const int rounds = argc > 1 ? atoi(argv[1]) : 500;
	if (rounds <= 0) {
		fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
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
	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	store.SetSessionId("bench-session");
	store.SetRoomId("9001");

	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	auto query = [call] {
		QueryPubInfo info;
		std::string error;
		return call->getLiveQuerypub(0, 21, 1, 1280, 720, 0, info, error) == 0;
	};
	/* One query first, so both clients start against a warm server. */
	if (!query()) {
		fprintf(stderr, "the warm-up query failed\n");
		return 1;
	}
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < rounds; i++) {
		if (!query()) {
			fprintf(stderr, "query %d failed\n", i);
			return 1;
		}
	}
	const double ours = seconds_since(start);
	CUserVoiceCall::ReleaseInstance();

	const std::string port = std::to_string(service.port());
	const std::vector<std::string> curl = {
	    "curl",
	    "--silent",
	    "--show-error",
	    "--fail",
	    "--cacert",
	    service.ca_path(),
	    "--resolve",
	    "api.tavi.test:" + port + ":127.0.0.1",
	    service.api_url("/zub/live/querypub?sessionid=bench-session&roomid=9001&pushMode=0&"
			    "businessType=1&pushError=0&width=1280&height=720&linkMode=21")};
	start = std::chrono::steady_clock::now();
	for (int i = 0; i < rounds; i++) {
		const peer::Result reply = peer::run(curl, 60000);
		if (!reply.ok()) {
			fprintf(stderr, "curl failed (exit %d)\n", reply.exit_status);
			return 1;
		}
		peer::Options pipe;
		pipe.feed_stdin = [&reply](int fd) {
			size_t done = 0;
			while (done < reply.output.size()) {
				const ssize_t n =
				    write(fd, reply.output.data() + done, reply.output.size() - done);
				if (n <= 0)
					return;
				done += n;
			}
		};
		const peer::Result fields = peer::run({"jq", "-c", kJqFilter}, pipe);
		if (!fields.ok() || fields.output.find("rtmp://") == std::string::npos) {
			fprintf(stderr, "jq failed (exit %d)\n", fields.exit_status);
			return 1;
		}
	}
	const double theirs = seconds_since(start);

	printf("%d push address queries against the stand-in\n", rounds);
	printf("%-36s %14s\n", "client", "ms per query");
	printf("%-36s %14.2f\n", "CUserVoiceCall::getLiveQuerypub", 1000 * ours / rounds);
	printf("%-36s %14.2f\n", "curl --cacert process | jq process", 1000 * theirs / rounds);
	printf("ratio getLiveQuerypub/(curl | jq): %.2f\n", ours / theirs);
	return 0;
}
