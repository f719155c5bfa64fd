/* A TLS front for test ingests: a certificate authority and server certificates made at
 * test time with the openssl program, and stunnel on 127.0.0.1 forwarding to a plain
 * RTMP (or tunnel) server. */
#pragma once

#include <string>
#include <sys/types.h>

namespace tls
{

/* A folder with a test CA ("ca.pem"), a server certificate for DNS:localhost signed by
 * it ("server.pem" with "server.key"), and an unrelated CA ("other-ca.pem").  Made once
 * per test program; "" when openssl fails. */
std::string make_test_pki();

class Stunnel
{
      public:
	~Stunnel() { stop(); }
	/* Accepts TLS on a free 127.0.0.1 port and forwards to 127.0.0.1:target_port. */
	bool start(const std::string &pki_dir, int target_port);
	void stop();
	int port() const { return port_; }

      private:
	pid_t pid_ = -1;
	int port_ = 0;
	std::string conf_;
};

} // namespace tls
