/* The live-service stand-in: HTTPS listeners on 127.0.0.1:P (API and image host) and
 * 127.0.0.2:P (the fallback host, same port), and a plain-HTTP control listener on
 * 127.0.0.1 that needs the run's token.  It listens on loopback only.
 *
 * start() fills the run folder:
 *   ca.pem         the run's own certificate authority (clients trust only this)
 *   token          the control token, 64 hexadecimal characters (mode 0600)
 *   journal.jsonl  one line per request (request-journal.h)
 *   files/         the image host's files
 *   update/        the update area: GET /update/<name> on either host serves update/<name>
 *                  (streamed from disk, so packages of any size), unless a script answers
 *   ports          "https=P" and "control=C" lines, written last: once it exists the
 *                  listeners accept
 * The folder is created (mode 0700) when missing and left in place by stop(). */
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace live_service
{

struct ServiceOptions {
	std::string dir; /* the run folder */
	int port = 0;    /* the HTTPS port on both addresses; 0 picks a free one */
	int threads = 4; /* threads serving connections */
};

class Service
{
      public:
	Service();
	~Service();
	Service(const Service &) = delete;
	Service &operator=(const Service &) = delete;

	/* Sets up the run folder and listeners and starts serving; false with err set when a
	 * step fails (nothing is left running then). */
	bool start(const ServiceOptions &options, std::string &err);
	/* Stops serving and joins the threads; open connections are dropped.  Safe twice. */
	void stop();

	int port() const { return port_; }
	int control_port() const { return control_port_; }

      private:
	struct Impl;
	std::unique_ptr<Impl> impl_;
	std::vector<std::thread> threads_;
	int port_ = 0;
	int control_port_ = 0;
};

} // namespace live_service
