/* The HTTP layer's bounds when the name server never answers: the program runs in a network
 * and a mount namespace of its own, where /etc/resolv.conf names a UDP socket on
 * 127.0.0.1:53 that takes every query and answers none (the system resolver then waits
 * 20 s).  Each operation still ends within its own time-out, and a closing
 * program's deadline ends a transfer that is still looking up its host. */
#include "http-client.h"

#include "own-network.h"

#include "util/platform.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace
{

/* Why the silent name server could not be set up; empty when it was. */
std::string setup_error;
/* The socket on 127.0.0.1:53: open for the life of the process, never read from. */
int silent_server = -1;

std::string Reason(const std::string &what)
{
	return what + ": " + strerror(errno);
}

/* A mount namespace of the process's own, its resolv.conf naming only 127.0.0.1 (two
 * tries of 10 s on each query), and the socket bound there.  Done while the process
 * has one thread: the namespaces then hold for every thread it starts. */
std::string MakeSilentResolver()
{
	std::string error;
	if (!EnterOwnNetwork(error))
		return error;
	if (unshare(CLONE_NEWNS) != 0)
		return Reason("unshare(CLONE_NEWNS)");
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		return Reason("making the mounts private");
	char dir[] = "/tmp/tavi-silent-dns-XXXXXX";
	if (!mkdtemp(dir))
		return Reason("mkdtemp");
	const std::string conf = std::string(dir) + "/resolv.conf";
	std::ofstream(conf) << "nameserver 127.0.0.1\noptions timeout:10 attempts:2\n";
	if (mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
		return Reason("binding resolv.conf");
	/* The file stays in use through the bind; its folder goes with the namespace. */
	unlink(conf.c_str());
	rmdir(dir);

	silent_server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (silent_server < 0)
		return Reason("socket");
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons(53);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(silent_server, (const sockaddr *)&address, sizeof(address)) != 0)
		return Reason("binding 127.0.0.1:53");
	return std::string();
}

const struct SilentResolver {
	SilentResolver() { setup_error = MakeSilentResolver(); }
} silent_resolver;

/* A host name that only the name server could answer. */
const char kUrl[] = "https://api.silent-name-server.test/zub/live/streamDown?name=s";

double SecondsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SilentResolverTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		if (!setup_error.empty())
			GTEST_SKIP() << "no silent name server here: " << setup_error;
	}
	void TearDown() override { http_set_deadline(0); }
};

/* Each operation fails within its own time-out (3 s, the upload 5 s), not after the
 * resolver's 20 s. */
TEST_F(SilentResolverTest, EveryOperationKeepsItsBoundWhileTheNameServerIsSilent)
{
	char dir[] = "/tmp/tavi-silent-files-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string upload = std::string(dir) + "/crash.zip";
	std::ofstream(upload) << "PK\3\4";
	const std::string download = std::string(dir) + "/setup.zip";

	struct Case {
		const char *what;
		std::function<bool()> run;
		double own_s;
	};
	const Case cases[] = {
	    {"request",
	     [] {
		     std::string response;
		     long status = 0;
		     return http_request(response, kUrl, true, "a=1", status);
	     },
	     3},
	    {"download", [&] { return http_download(kUrl, download); }, 3},
	    {"upload",
	     [&] {
		     std::string response;
		     long status = 0;
		     return http_upload(response, kUrl, "file", "application/zip", upload, status);
	     },
	     5},
	};
	for (const Case &c : cases) {
		const auto start = std::chrono::steady_clock::now();
		EXPECT_FALSE(c.run()) << c.what;
		/* Generous for a loaded machine; the resolver alone takes 20 s. */
		EXPECT_LT(SecondsSince(start), c.own_s + 4) << c.what;
	}
	struct stat st;
	EXPECT_NE(stat(download.c_str(), &st), 0) << "a failed download left its file";
	unlink(upload.c_str());
	rmdir(dir);
}

/* A closing program's deadline reaches a transfer that is still looking up its host: it
 * ends near the deadline, long before the request's own time-out, measured beside it. */
TEST_F(SilentResolverTest, TheDeadlineEndsATransferThatIsStillLookingUpItsHost)
{
	std::string response;
	long status = 0;
	auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(http_request(response, kUrl, false, "", status));
	const double own = SecondsSince(start);

	start = std::chrono::steady_clock::now();
	bool answered = true;
	std::thread request([&] {
		std::string text;
		long code = 0;
		answered = http_request(text, kUrl, false, "", code);
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	http_set_deadline(os_gettime_ns() + 300 * 1000000ull);
	request.join();
	const double bounded = SecondsSince(start);
	EXPECT_FALSE(answered);
	EXPECT_LT(bounded + 1.0, own) << "the lookup ran to the request's own time-out";
	EXPECT_LT(own, 7.0) << "the lookup ran past the request's own time-out";
}

} // namespace
