/* The certificate authority the stand-in makes for each run, and the server certificate it
 * signs.  Nothing here is written to disk: the caller decides what to keep (only the
 * authority's certificate leaves the process; the keys stay in memory). */
#pragma once

#include <string>
#include <vector>

namespace live_service
{

struct ServerIdentity {
	std::string ca_cert_pem;     /* the run's authority, for the clients' bundle */
	std::string server_cert_pem; /* the listeners' certificate, signed by the authority */
	std::string server_key_pem;  /* its private key (PKCS#8) */
};

/* Makes a fresh authority ("Tavicast live-service stand-in CA") and a server certificate
 * for the given DNS names and IPv4 addresses, both P-256 keys, valid from an hour ago for
 * 30 days.  False (with err set) when OpenSSL fails. */
bool make_server_identity(const std::vector<std::string> &dns_names,
			  const std::vector<std::string> &ip_addresses, ServerIdentity &out,
			  std::string &err);

} // namespace live_service
