/* Test PKI from the openssl program and stunnel as a TLS front. */
#include "tls-peer.h"

#include "media-fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

extern char **environ;

namespace tls
{
namespace
{

int free_port()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, (struct sockaddr *)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	getsockname(fd, (struct sockaddr *)&addr, &len);
	close(fd);
	return ntohs(addr.sin_port);
}

bool accepts(int port)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_port = htons((uint16_t)port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bool ok = connect(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0;
	close(fd);
	return ok;
}

bool make_ca(const std::string &dir, const std::string &name)
{
	return media::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
			   dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem", "-days",
			   "2", "-subj", "/CN=Tavicast test " + name, "-addext",
			   "basicConstraints=critical,CA:TRUE", "-addext",
			   "keyUsage=critical,keyCertSign,cRLSign"});
}

} // namespace

std::string make_test_pki()
{
	/* Test programs run in parallel: each makes its set in a folder of its own and
	 * renames it into place; whoever comes second uses the first one's set. */
	static const std::string dir = [] {
		std::string d = media::dir() + "/pki";
		struct stat st;
		if (stat((d + "/server.pem").c_str(), &st) == 0)
			return d;
		std::string tmpl = media::dir() + "/pki-XXXXXX";
		if (!mkdtemp(tmpl.data()))
			return std::string();
		std::string t = tmpl;
		std::ofstream ext(t + "/server.ext");
		ext << "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
		    << "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
		ext.close();
		bool ok =
		    make_ca(t, "ca") && make_ca(t, "other-ca") &&
		    media::run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
				t + "/server.key", "-out", t + "/server.csr", "-subj",
				"/CN=localhost"}) &&
		    media::run({"openssl", "x509", "-req", "-in", t + "/server.csr", "-CA",
				t + "/ca.pem", "-CAkey", t + "/ca.key", "-CAcreateserial", "-out",
				t + "/server.pem", "-days", "2", "-extfile", t + "/server.ext"});
		if (!ok)
			return std::string();
		if (rename(t.c_str(), d.c_str()) != 0)
			media::run({"rm", "-rf", t});
		return d;
	}();
	return dir;
}

bool Stunnel::start(const std::string &pki_dir, int target_port)
{
	port_ = free_port();
	conf_ = pki_dir + "/stunnel-" + std::to_string(port_) + ".conf";
	std::ofstream conf(conf_);
	conf << "foreground = yes\n"
	     << "pid =\n"
	     << "output = " << pki_dir << "/stunnel-" << port_ << ".log\n"
	     << "[ingest]\n"
	     << "accept = 127.0.0.1:" << port_ << "\n"
	     << "connect = 127.0.0.1:" << target_port << "\n"
	     << "cert = " << pki_dir << "/server.pem\n"
	     << "key = " << pki_dir << "/server.key\n";
	conf.close();

	std::vector<std::string> args = {"stunnel", conf_};
	std::vector<char *> argv;
	for (std::string &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	int rc = posix_spawnp(&pid_, "stunnel", &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0) {
		pid_ = -1;
		return false;
	}
	for (int i = 0; i < 500; i++) {
		int status;
		if (waitpid(pid_, &status, WNOHANG) == pid_) {
			pid_ = -1;
			return false;
		}
		if (accepts(port_))
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	stop();
	return false;
}

void Stunnel::stop()
{
	if (pid_ <= 0)
		return;
	kill(pid_, SIGTERM);
	int status;
	for (int i = 0; i < 250 && waitpid(pid_, &status, WNOHANG) != pid_; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	if (kill(pid_, 0) == 0) {
		kill(pid_, SIGKILL);
		waitpid(pid_, &status, 0);
	}
	pid_ = -1;
}

} // namespace tls
