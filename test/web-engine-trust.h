/* Makes the browser engine trust a test certificate authority: an NSS database under
 * home/.pki/nssdb holding the CA, and HOME pointed at home.  Call before the first web page
 * of the process is made (the engine reads the database once).  False when certutil
 * failed. */
#pragma once

#include "x11-test-server.h"

#include <cstdlib>
#include <string>

inline bool TrustCaForWebEngine(const std::string &home, const std::string &ca_path)
{
	const std::string db = "sql:" + home + "/.pki/nssdb";
	if (x11test::run({"mkdir", "-p", home + "/.pki/nssdb"}) != 0 ||
	    x11test::run({"certutil", "-d", db, "-N", "--empty-password"}) != 0 ||
	    x11test::run({"certutil", "-d", db, "-A", "-t", "C,,", "-n",
			  "tavi-live-service-test-ca", "-i", ca_path}) != 0)
		return false;
	setenv("HOME", home.c_str(), 1);
	return true;
}
