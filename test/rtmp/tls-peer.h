/* A TLS front for test ingests: a certificate authority and server certificates made at
 * test time with the openssl program, and stunnel on 127.0.0.1 forwarding to a plain
 * RTMP (or tunnel) server. */
#pragma once

#include "peer-process.h"

#include <string>

namespace tls
{

/* A folder "pki" in parent with a test CA ("ca.pem"), a server certificate for
 * DNS:localhost signed by it ("server.pem" with "server.key"), and an unrelated CA
 * ("other-ca.pem").  Made once per program (later calls return the first folder); ""
 * when openssl fails. */
std::string make_test_pki(const std::string &parent);

class Stunnel
{
      public:
	~Stunnel() { stop(); }
	/* Accepts TLS on a free 127.0.0.1 port and forwards to 127.0.0.1:target_port. */
	bool start(const std::string &pki_dir, int target_port);
	void stop();
	int port() const { return port_; }

      private:
	peer::Process process_;
	int port_ = 0;
	std::string conf_;
};

} // namespace tls
