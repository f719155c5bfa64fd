/* nginx with its RTMP module as an ingest server on 127.0.0.1 (header-only; link tavi-peers
 * and include "nginx-rtmp.h").  The live show's local ingest, and the tests' and
 * benchmarks' real peer.
 *
 * start() writes a configuration into a fresh folder (under /tmp, or under the parent
 * folder given to the constructor) and runs
 *   nginx -p <dir> -e <dir>/error.log -c <dir>/nginx.conf -g "daemon off;"
 * as one foreground process (master_process off).  Application "live" accepts publishing
 * from 127.0.0.1 and records every stream to <dir>/<stream name>.flv.  stop() sends
 * SIGQUIT, then SIGKILL if nginx has not ended within its bound, and the destructor
 * removes the folder.  restart() stops and starts again on the same port.  Every wait is
 * bounded. */
#pragma once

#include "peer-process.h"

#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class NginxRtmp
{
      public:
	/* parent: the existing folder the server's own folder is made in. */
	explicit NginxRtmp(std::string parent = "/tmp") : parent_(std::move(parent)) {}
	~NginxRtmp()
	{
		stop();
		if (!dir_.empty())
			nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
	NginxRtmp(const NginxRtmp &) = delete;
	NginxRtmp &operator=(const NginxRtmp &) = delete;

	/* Starts nginx on a free port (or the port of an earlier start).  False when nginx or
	 * its RTMP module is missing or it does not accept connections within the bound. */
	bool start(int timeout_ms = 10000)
	{
		if (process_.running())
			return true;
		if (dir_.empty()) {
			std::string tmpl = parent_ + "/tavi-nginx-rtmp-XXXXXX";
			if (!mkdtemp(&tmpl[0]))
				return false;
			dir_ = tmpl;
			chmod(dir_.c_str(), 0777); /* the recorder may run as another user */
		}
		if (port_ == 0)
			port_ = peer::free_port();
		if (!write_config())
			return false;

		if (!process_.start({"nginx", "-p", dir_ + "/", "-e", dir_ + "/error.log", "-c",
				     dir_ + "/nginx.conf", "-g", "daemon off;"},
				    dir_ + "/stdout.log"))
			return false;

		int ended = log_count(session_end);
		if (process_.wait_accepting(port_, timeout_ms)) {
			/* The probe is a session of its own: let it end before counting. */
			if (wait_for_log(session_end, ended + 1, timeout_ms)) {
				ended_before_ = log_count(session_end);
				return true;
			}
		}
		stop();
		return false;
	}

	/* Ends nginx: SIGQUIT (graceful: recordings are closed), SIGKILL after the bound. */
	void stop(int timeout_ms = 5000) { process_.stop(SIGQUIT, timeout_ms); }

	bool restart(int timeout_ms = 10000)
	{
		stop();
		return start(timeout_ms);
	}

	bool running() { return process_.running(); }
	int port() const { return port_; }
	const std::string &dir() const { return dir_; }
	/* "rtmp://127.0.0.1:<port>/live" */
	std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live"; }
	/* Where a stream published under this name is recorded. */
	std::string recording(const std::string &stream) const
	{
		return dir_ + "/" + stream + ".flv";
	}
	std::string error_log() const
	{
		std::ifstream in(dir_ + "/error.log");
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	/* How often the error log holds the text. */
	int log_count(const std::string &text) const
	{
		std::string log = error_log();
		int n = 0;
		for (size_t pos = log.find(text); pos != std::string::npos;
		     pos = log.find(text, pos + 1))
			n++;
		return n;
	}

	/* Waits (bounded) until the error log holds the text at least count times. */
	bool wait_for_log(const std::string &text, int count = 1, int timeout_ms = 10000) const
	{
		auto deadline =
		    std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
		while (std::chrono::steady_clock::now() < deadline) {
			if (log_count(text) >= count)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return false;
	}

	/* Waits (bounded) until n client sessions have ended since the last start, so that
	 * everything they sent has been read and recorded.  The readiness probe of start()
	 * is not counted. */
	bool wait_sessions_ended(int n, int timeout_ms = 10000) const
	{
		return wait_for_log(session_end, ended_before_ + n, timeout_ms);
	}

      private:
	std::string parent_;
	std::string dir_;
	int port_ = 0;
	peer::Process process_;
	int ended_before_ = 0;
	static constexpr const char *session_end = " disconnect, client:";

	static int remove_entry(const char *path, const struct stat *, int, struct FTW *)
	{
		return remove(path);
	}

	bool write_config() const
	{
		std::ofstream conf(dir_ + "/nginx.conf");
		conf << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n";
		if (geteuid() == 0)
			conf << "user root;\n";
		conf << "master_process off;\n"
		     << "error_log " << dir_ << "/error.log info;\n"
		     << "pid " << dir_ << "/nginx.pid;\n"
		     << "events { worker_connections 64; }\n"
		     << "rtmp {\n"
		     << "  server {\n"
		     << "    listen 127.0.0.1:" << port_ << ";\n"
		     << "    application live {\n"
		     << "      live on;\n"
		     << "      record all;\n"
		     << "      record_path " << dir_ << ";\n"
		     << "      record_unique off;\n"
		     << "      allow publish 127.0.0.1;\n"
		     << "      deny publish all;\n"
		     << "    }\n"
		     << "  }\n"
		     << "}\n";
		return conf.good();
	}
};
