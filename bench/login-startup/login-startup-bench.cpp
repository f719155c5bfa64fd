/* The start-up sign-in, LoginModule::LoginAtStartup (decrypt the saved account, quick
 * login, profile: two HTTPS requests on fresh connections), N times against the local
 * live-service stand-in; then, in the same run, N rounds of one curl process fetching the
 * same two URLs with the run's CA (a fresh process, and so a fresh TLS connection, per
 * round, as each sign-in makes fresh ones).  Prints milliseconds per sign-in and per curl
 * round (and of curl's own transfer times), and the ratios.
 *
 * Usage: bench-login-startup [rounds (default 200)] */
#include "chat-room-manager.h"
#include "encrypt-decrypted.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "login-module.h"
#include "machine-identity.h"
#include "peer-process.h"

#include "util/tls-ca.h"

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

} // namespace

int main(int argc, char **argv)
{
	const int rounds = argc > 1 ? atoi(argv[1]) : 200;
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

	StandInAccount account;
	account.taviid = "123456";
	account.access_token = "bench-access-token";
	account.session_id = "bench-session";
	account.room_id = "9001";
	account.token = "bench-token";
	account.name = "bench";
	account.avatar = "https://img.tavi.test/a.jpg";
	account.encryp_id = "4242";
	account.charm_level = 3;
	if (!service.add_account(account)) {
		fprintf(stderr, "the stand-in refused the account\n");
		return 1;
	}
	const std::string saved =
	    EncryptString(account.access_token + ":" + account.taviid + ":1", GetMacAddress());

	/* One sign-in first, so both clients start against a warm server. */
	if (!LoginModule::LoginAtStartup(saved)) {
		fprintf(stderr, "the warm-up sign-in failed\n");
		return 1;
	}
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < rounds; i++) {
		if (!LoginModule::LoginAtStartup(saved)) {
			fprintf(stderr, "sign-in %d failed\n", i);
			return 1;
		}
	}
	const double ours = seconds_since(start);

	const std::string port = std::to_string(service.port());
	/* Each body goes to /dev/null; curl reports each transfer's own time, so the time of
	 * its process start-up can be told apart. */
	const std::vector<std::string> args = {
	    "curl",
	    "--silent",
	    "--show-error",
	    "--fail",
	    "--cacert",
	    service.ca_path(),
	    "--resolve",
	    "api.tavi.test:" + port + ":127.0.0.1",
	    "--write-out",
	    "%{time_total}\n",
	    "--output",
	    "/dev/null",
	    service.api_url("/zub/register/quickLogin?taviid=123456&token=bench-access-token"
			    "&mac_addr=1"),
	    "--output",
	    "/dev/null",
	    service.api_url("/zub/user/profile?roomid=9001&sessionid=bench-session")};
	double transfers = 0;
	start = std::chrono::steady_clock::now();
	for (int i = 0; i < rounds; i++) {
		const peer::Result r = peer::run(args, 60000);
		if (!r.ok()) {
			fprintf(stderr, "curl failed (exit %d)\n", r.exit_status);
			return 1;
		}
		double a = 0, b = 0;
		if (sscanf(r.output.c_str(), "%lf %lf", &a, &b) == 2)
			transfers += a + b;
	}
	const double theirs = seconds_since(start);

	printf("%d start-up sign-ins (decrypt, quick login, profile) against the stand-in\n",
	       rounds);
	printf("%-34s %14s\n", "client", "ms per round");
	printf("%-34s %14.2f\n", "LoginModule::LoginAtStartup", 1000 * ours / rounds);
	printf("%-34s %14.2f\n", "curl --cacert process (2 URLs)", 1000 * theirs / rounds);
	printf("%-34s %14.2f\n", "  of which curl's two transfers", 1000 * transfers / rounds);
	printf("ratio LoginAtStartup/curl process: %.2f\n", ours / theirs);
	printf("ratio LoginAtStartup/curl transfers: %.2f\n", ours / transfers);
	return 0;
}
