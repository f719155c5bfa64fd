/* A local HTTPS server for the lookup tests: a test certificate authority and a server
 * certificate for 127.0.0.1 made with the openssl command line, a second authority that
 * did not sign the server, and the Python fixture server (https-fixture.py) started per
 * test with scripted replies and a journal of the requests it received. */
#pragma once

#include <jansson.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

/* Runs a program found on PATH with its arguments (no shell) and waits for it; true when it
 * exited with 0.  Its output is dropped. */
inline bool run_program(const std::vector<std::string> &args)
{
	std::vector<char *> argv;
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (err != 0)
		return false;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* Certificates made once per test program. */
class TestAuthority
{
      public:
	static const TestAuthority &get()
	{
		static TestAuthority authority;
		return authority;
	}

	std::filesystem::path dir;
	std::string ca, other_ca, cert, key;
	bool ok = false;

      private:
	TestAuthority()
	{
		char tmpl[] = "/tmp/tavi-test-ca-XXXXXX";
		if (!mkdtemp(tmpl))
			return;
		dir = tmpl;
		ca = (dir / "ca.pem").string();
		other_ca = (dir / "other-ca.pem").string();
		cert = (dir / "server.pem").string();
		key = (dir / "server.key").string();
		std::string ext = (dir / "server.ext").string();
		std::ofstream(ext) << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
				      "extendedKeyUsage=serverAuth\n";

		auto make_ca = [&](const std::string &name, const std::string &pem) {
			return run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
					    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
					    (dir / (name + ".key")).string(), "-out", pem, "-days",
					    "2", "-subj", "/CN=Tavicast test " + name});
		};
		ok = make_ca("ca", ca) && make_ca("other-ca", other_ca) &&
		     run_program({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
				  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
				  (dir / "server.csr").string(), "-subj", "/CN=127.0.0.1"}) &&
		     run_program({"openssl", "x509", "-req", "-in", (dir / "server.csr").string(),
				  "-CA", ca, "-CAkey", (dir / "ca.key").string(), "-CAcreateserial",
				  "-out", cert, "-days", "2", "-extfile", ext});
	}
	~TestAuthority() { std::filesystem::remove_all(dir); }
};

/* The fixture server of one test. */
class HttpsPeer
{
      public:
	explicit HttpsPeer(const std::filesystem::path &dir)
	    : routes_(dir / "routes.json"), journal_(dir / "journal.txt"),
	      port_file_(dir / "port.txt"), log_(dir / "server.log")
	{
		write_routes();
	}

	~HttpsPeer() { stop(); }

	/* Starts the server; false when it did not report its port within 10 s. */
	bool start()
	{
		const TestAuthority &authority = TestAuthority::get();
		if (!authority.ok)
			return false;
		std::vector<std::string> args = {
		    "python3",        FIXTURE_SERVER,    authority.cert,     authority.key,
		    routes_.string(), journal_.string(), port_file_.string()};
		std::vector<char *> argv;
		for (std::string &arg : args)
			argv.push_back(arg.data());
		argv.push_back(nullptr);
		/* Its output (tracebacks of refused handshakes) goes to a file of the test. */
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(),
						 O_WRONLY | O_CREAT | O_APPEND, 0600);
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
		int err = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		if (err != 0) {
			pid_ = 0;
			return false;
		}
		for (int i = 0; i < 500; i++) {
			std::ifstream in(port_file_);
			if (in >> port_)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return false;
	}

	void stop()
	{
		if (pid_ > 0) {
			kill(pid_, SIGTERM);
			waitpid(pid_, nullptr, 0);
			pid_ = 0;
		}
	}

	/* "https://127.0.0.1:<port>" */
	std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

	/* Scripts the reply for a path with its query. */
	void route(const std::string &path, int status, const std::string &body)
	{
		routes_map_[path] = {status, body};
		write_routes();
	}

	/* Every request path received so far, in order. */
	std::vector<std::string> journal() const
	{
		std::vector<std::string> lines;
		std::ifstream in(journal_);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	size_t requests(const std::string &path) const
	{
		size_t n = 0;
		for (const std::string &line : journal())
			n += line == path;
		return n;
	}

      private:
	void write_routes()
	{
		json_t *root = json_object();
		for (const auto &[path, reply] : routes_map_)
			json_object_set_new(root, path.c_str(),
					    json_pack("{s:i, s:s}", "status", reply.first, "body",
						      reply.second.c_str()));
		std::string tmp = routes_.string() + ".tmp";
		json_dump_file(root, tmp.c_str(), 0);
		json_decref(root);
		std::filesystem::rename(tmp, routes_);
	}

	std::filesystem::path routes_, journal_, port_file_, log_;
	std::map<std::string, std::pair<int, std::string>> routes_map_;
	pid_t pid_ = 0;
	int port_ = 0;
};
