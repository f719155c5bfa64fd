/* bench-link-join-chain [rounds]: CUserVoiceCall::OnLinkUserJoined run `rounds` times
 * (default 200) against the live-service stand-in with the connect report refused and the
 * order-out answered 60102, so each chain sends its four requests (the signed XOR id,
 * connSuccess, orderSlaveOut, close); beside it, in the same run, one curl process per round
 * (--cacert, the stand-in's authority) sending the same four requests.  Prints
 * milliseconds per chain and the ratio. */
#include "chat-room-manager.h"
#include "link-seat-table.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"
#include "user-voice-call.h"
#include "web-api-common.h"

#include "util/tls-ca.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{

constexpr uint32_t kUid = 1001;

bool script(const LiveServiceRunner &service, const char *path, const char *body)
{
	StandInScript s;
	s.path = path;
	s.body = body;
	return service.script(s);
}

/* The four URLs of one chain, as the client builds them. */
std::vector<std::string> chain_urls()
{
	const std::string host = "https://" + GetLiveEndpoints().api_host;
	const long now = (long)time(nullptr);
	// The same `now` goes into the signed text and the time field of the query, so the two cannot
	// disagree if the second changes in between.
	const std::string sign = Md5Hex(std::string("abc_127.0.0.1_") + LinkReportSignKey() +
					"_" + std::to_string(now));
	// 1001 ^ 0x5a5a5a5a is 1515870643. Working it out here, not from the first reply, lets one
	// curl process be given all four URLs up front.
	const std::string xor_id = std::to_string(kUid ^ 0x5a5a5a5au);
	const std::string peer =
	    "sessionid=bench&roomid=9001&remoteid=" + xor_id + "&taviid=7001";
	return {host + "/ext/report/getXorTaviid?name=abc&ip=127.0.0.1&time=" +
		    std::to_string(now) + "&sign=" + sign + "&fromId=" + std::to_string(kUid) +
		    "&type=encrypt",
		host + "/m/zubpage/connSuccess?" + peer + "&positionIndex=1",
		host + "/m/zubpage/orderSlaveOut?" + peer, host + "/m/zubpage/close?" + peer +
								 "&reason=0"};
}

} // namespace

int main(int argc, char **argv)
{
	// atoi gives 0 for text that is no number, so the check below turns that away along with zero
	// and negative counts.
	const int rounds = argc > 1 ? atoi(argv[1]) : 200;
	if (rounds <= 0) {
		fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
		return 2;
	}
	QCoreApplication app(argc, argv);
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	// The endpoints are read from the environment, so the export has to come first.
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());
	setenv("TAVI_CONFIG_ROOT", (service.dir() + "/root").c_str(), 1);
	chatRoomManager &store = chatRoomManager::get_instance();
	// The session, room and taviid must match the ones written out in chain_urls, or the two sides
	// would send different requests.
	store.SetSessionId("bench");
	store.SetRoomId("9001");
	store.SetTaviid("7001");
	store.SetEncrypId("12345");
	store.SetPushKey("abc?x=1");
	if (!script(service, "/m/zubpage/connSuccess", "{\"ec\":1,\"em\":\"refused\",\"data\":{}}") ||
	    !script(service, "/m/zubpage/orderSlaveOut", "{\"ec\":60102,\"em\":\"gone\",\"data\":{}}") ||
	    !script(service, "/m/zubpage/close", "{\"ec\":0,\"em\":\"\",\"data\":{}}")) {
		fprintf(stderr, "the stand-in refused a script\n");
		return 1;
	}
	LinkSeatTable::Init();
	LinkSeatTable::Take(kUid);
	CUserVoiceCall *call = CUserVoiceCall::GetInstance();
	call->set_link_mode(1);

	QElapsedTimer timer;
	timer.start();
	// No event loop runs here, and the journal is counted straight after, so a chain has to finish
	// its requests inside the call to be counted.
	for (int round = 0; round < rounds; round++)
		call->OnLinkUserJoined(kUid);
	const double ours_ms = timer.nsecsElapsed() / 1e6;
	const size_t sent = service.journal().size();
	// 200 rounds need at least 800 journal entries. A chain that stopped early would look faster
	// than it is, so too few ends the run without a ratio.
	if (sent < (size_t)rounds * 4) {
		fprintf(stderr, "the chains sent %zu requests, not %d\n", sent, rounds * 4);
		return 1;
	}

	double curl_ms = 0;
	for (int round = 0; round < rounds; round++) {
		std::vector<std::string> args = {"curl", "--silent", "--show-error", "--fail",
						 "--cacert", service.ca_path()};
		for (const std::string &resolve : GetLiveEndpoints().resolve) {
			args.push_back("--resolve");
			args.push_back(resolve);
		}
		// The URLs are built anew each round because they carry the time and its signature; this
		// stays outside the timed part.
		for (const std::string &url : chain_urls()) {
			// curl pairs each -o with one URL; a URL without its own would write its body to
			// standard output.
			args.push_back("-o");
			args.push_back("/dev/null");
			args.push_back(url);
		}
		QElapsedTimer one;
		one.start();
		const peer::Result r = peer::run(args, 30000);
		curl_ms += one.nsecsElapsed() / 1e6;
		if (!r.ok()) {
			fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
			return 1;
		}
	}
	printf("OnLinkUserJoined (XOR id, connSuccess, orderSlaveOut, close), %d chains: %.3f ms "
	       "per chain\n",
	       rounds, ours_ms / rounds);
	printf("curl --cacert, one process per round, the same four requests: %.3f ms per round\n",
	       curl_ms / rounds);
	printf("ratio (chain / curl): %.2f\n", ours_ms / curl_ms);
	return 0;
}
