/* nginx with its RTMP module as an ingest server on 127.0.0.1 (header-only; link tavi-peers
 * and include "nginx-rtmp.h").  The live show's local ingest, and the tests' and
 * benchmarks' real peer.
 *
 * start() writes a configuration into a fresh folder (under /tmp, or under the parent
 * folder given to the constructor; the folder and every file nginx makes in it are
 * readable by their owner only) and runs
 *   nginx -p <dir> -e <dir>/error.log -c <dir>/nginx.conf -g "daemon off;"
 * as one foreground process (master_process off) in a process group of its own.
 * Every log nginx writes stays in that folder (the error log from the start on, before
 * nginx reads its configuration, and the RTMP sessions' log), none in /var/log/nginx.
 * Application "live" accepts publishing from 127.0.0.1.  An open ingest records every
 * stream to <dir>/<stream name>.flv, logs each session at info level and each publish in
 * <dir>/access.log.  A private
 * ingest (for a real stream key) keeps the stream name out of every file: nginx's own HTTP
 * server on a second 127.0.0.1 port renames each stream to a fixed name when it is
 * published (the stream is recorded to <dir>/stream.flv), the error log holds notices and
 * errors only, and the end of each recording is counted in <dir>/sessions.log.  stop()
 * sends SIGQUIT, then SIGKILL if nginx has not ended within its bound, and the destructor
 * removes the folder.  restart() stops and starts again on the same ports.  Every wait is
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
	enum class Names { open, hidden };

	/* parent: the existing folder the server's own folder is made in; names: whether
	 * stream names may show in the folder's files (Names::hidden for a private ingest). */
	explicit NginxRtmp(std::string parent = "/tmp", Names names = Names::open)
	    : parent_(std::move(parent)), hidden_(names == Names::hidden)
	{
	}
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
		}
		if (port_ == 0)
			port_ = peer::free_port();
		if (hidden_ && http_port_ == 0)
			http_port_ = peer::free_port();

		/* nginx has no setting for the modes of its logs and recordings. */
		const mode_t mask = umask(077);
		const bool started =
		    write_config() &&
		    process_.start({"nginx", "-p", dir_ + "/", "-e", dir_ + "/error.log", "-c",
				    dir_ + "/nginx.conf", "-g", "daemon off;"},
				   dir_ + "/stdout.log");
		umask(mask);
		if (!started)
			return false;

		int ended = sessions_ended();
		if (process_.wait_accepting(port_, timeout_ms)) {
			/* The probe is a session of its own in the open ingest's log: let it end
			 * before counting.  It records nothing, so the private count ignores it. */
			if (hidden_ || wait_for_log(session_end, ended + 1, timeout_ms)) {
				ended_before_ = sessions_ended();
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
	/* The server's process id (it runs without a master), -1 when none runs. */
	pid_t pid() const { return process_.pid(); }
	int port() const { return port_; }
	const std::string &dir() const { return dir_; }
	/* "rtmp://127.0.0.1:<port>/live" */
	std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live"; }
	/* Where a stream published under this name is recorded (a private ingest records
	 * every stream under one fixed name). */
	std::string recording(const std::string &stream = "") const
	{
		return dir_ + "/" + (hidden_ ? std::string(fixed_name) : stream) + ".flv";
	}
	std::string error_log() const { return read_file(dir_ + "/error.log"); }

	/* How many video packets the recording of a stream holds so far (ffprobe counts them);
	 * 0 when there is none yet. */
	int recorded_video_packets(const std::string &stream = "") const
	{
		return atoi(peer::run({"ffprobe", "-v", "quiet", "-select_streams", "v",
				       "-count_packets", "-show_entries", "stream=nb_read_packets",
				       "-of", "csv=p=0", recording(stream)})
				.output.c_str());
	}

	/* How often the error log holds the text. */
	int log_count(const std::string &text) const { return count_in(error_log(), text); }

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
		auto deadline =
		    std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
		while (sessions_ended() < ended_before_ + n) {
			if (std::chrono::steady_clock::now() >= deadline)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return true;
	}

      private:
	std::string parent_;
	bool hidden_;
	std::string dir_;
	int port_ = 0;
	int http_port_ = 0;
	peer::Process process_;
	int ended_before_ = 0;
	static constexpr const char *session_end = " disconnect, client:";
	static constexpr const char *fixed_name = "stream";
	static constexpr const char *recording_done = "/record-done";

	static std::string read_file(const std::string &path)
	{
		std::ifstream in(path);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	static int count_in(const std::string &text, const std::string &part)
	{
		int n = 0;
		for (size_t pos = text.find(part); pos != std::string::npos;
		     pos = text.find(part, pos + 1))
			n++;
		return n;
	}

	int sessions_ended() const
	{
		return hidden_ ? count_in(read_file(dir_ + "/sessions.log"), recording_done)
			       : log_count(session_end);
	}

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
		/* The info level names each stream as it is published. */
		conf << "master_process off;\n"
		     << "error_log " << dir_ << "/error.log " << (hidden_ ? "notice" : "info")
		     << ";\n"
		     << "pid " << dir_ << "/nginx.pid;\n"
		     << "events { worker_connections 64; }\n";
		const std::string notify = "http://127.0.0.1:" + std::to_string(http_port_);
		if (hidden_)
			conf << "http {\n"
			     << "  access_log off;\n"
			     << "  error_log " << dir_ << "/error.log notice;\n"
			     << "  log_format uri '$uri';\n"
			     << "  server {\n"
			     << "    listen 127.0.0.1:" << http_port_ << ";\n"
			     << "    absolute_redirect off;\n"
			     << "    location = /publish { return 302 " << fixed_name << "; }\n"
			     << "    location = " << recording_done << " {\n"
			     << "      access_log " << dir_ << "/sessions.log uri;\n"
			     << "      return 204;\n"
			     << "    }\n"
			     << "    location / { return 404; }\n"
			     << "  }\n"
			     << "}\n";
		/* The RTMP sessions' log, which names each published stream (its key), goes
		 * into the run folder like every other log, never to the system's
		 * /var/log/nginx; the private ingest keeps none. */
		conf << "rtmp {\n"
		     << "  access_log " << (hidden_ ? std::string("off") : dir_ + "/access.log")
		     << ";\n"
		     << "  server {\n"
		     << "    listen 127.0.0.1:" << port_ << ";\n"
		     << "    application live {\n"
		     << "      live on;\n"
		     << "      record all;\n"
		     << "      record_path " << dir_ << ";\n"
		     << "      record_unique off;\n";
		if (hidden_)
			conf << "      on_publish " << notify << "/publish;\n"
			     << "      on_record_done " << notify << recording_done << ";\n";
		conf << "      allow publish 127.0.0.1;\n"
		     << "      deny publish all;\n"
		     << "    }\n"
		     << "  }\n"
		     << "}\n";
		return conf.good();
	}
};
