/* Test PKI from the openssl program and stunnel as a TLS front. */
#include "tls-peer.h"

#include "peer-process.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace tls
{
namespace
{

// Builds throwaway certificates by running openssl as a child process, then puts stunnel in front
// of a plain TCP port with the server certificate from that set. make_test_pki has to succeed
// before Stunnel::start, because the stunnel configuration names files in the folder it returns.
// Failures come back as an empty string or false, so a caller can stop before it connects.
bool run(const std::vector<std::string> &args)
{
	return peer::run(args).ok();
}

bool make_ca(const std::string &dir, const std::string &name)
{
	return run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
		    dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem", "-days", "2",
		    "-subj", "/CN=Tavicast test " + name, "-addext",
		    "basicConstraints=critical,CA:TRUE", "-addext",
		    "keyUsage=critical,keyCertSign,cRLSign"});
}

} // namespace

std::string make_test_pki(const std::string &parent)
{
	/* Test programs run in parallel: each makes its set in a folder of its own and
	 * renames it into place; whoever comes second uses the first one's set. */
	static const std::string dir = [&parent] {
		std::string d = parent + "/pki";
		struct stat st;
		// The folder gets its final name only through the rename below, so finding server.pem here
		// means the whole set is present.
		if (stat((d + "/server.pem").c_str(), &st) == 0)
			return d;
		std::string tmpl = parent + "/pki-XXXXXX";
		if (!mkdtemp(tmpl.data()))
			return std::string();
		std::string t = tmpl;
		std::ofstream ext(t + "/server.ext");
		ext << "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
		    << "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
		// Closing flushes the extension file before openssl opens it.
		ext.close();
		bool ok =
		    make_ca(t, "ca") && make_ca(t, "other-ca") &&
		    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
			 t + "/server.key", "-out", t + "/server.csr", "-subj", "/CN=localhost"}) &&
		    run({"openssl", "x509", "-req", "-in", t + "/server.csr", "-CA", t + "/ca.pem",
			 "-CAkey", t + "/ca.key", "-CAcreateserial", "-out", t + "/server.pem",
			 "-days", "2", "-extfile", t + "/server.ext"});
		// The empty result is kept by the static as well: after one failure, later calls in this
		// program return "" without trying again.
		if (!ok)
			return std::string();
		// rename refuses a target directory that is not empty, which is how the second program
		// notices that it came late.
		if (rename(t.c_str(), d.c_str()) != 0)
			run({"rm", "-rf", t});
		return d;
	}();
	return dir;
}

bool Stunnel::start(const std::string &pki_dir, int target_port)
{
	port_ = peer::free_port();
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
	// stunnel reads this file as it starts, so it must be flushed first.
	conf.close();

	if (!process_.start({"stunnel", conf_}))
		return false;
	if (process_.wait_accepting(port_, 10000))
		return true;
	// The child may still be running without accepting, so it is stopped before failure is
	// reported.
	stop();
	return false;
}

void Stunnel::stop()
{
	process_.stop();
}

} // namespace tls
