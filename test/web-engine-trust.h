/* Makes the browser engine trust a test certificate authority: an NSS database under
 * home/.pki/nssdb holding the CA, and HOME pointed at home, a folder of the process's own.
 * The engine writes its disk cache under HOME until the application ends, after the suites'
 * stand-ins and their run folders are gone; the process's folder is removed after that.
 * Call before the first web page of the process is made (the engine reads the database
 * once).  False when certutil failed. */
#pragma once

#include "unique-temp-dir.h"
#include "x11-test-server.h"

#include <cstdlib>
#include <string>

inline bool TrustCaForWebEngine(const std::string &ca_path)
{
	/* A fresh database each call, as each suite's stand-in has its own authority. */
	static int calls = 0;
	const std::string home = unique_temp_dir() + "home-" + std::to_string(++calls);
	const std::string db = "sql:" + home + "/.pki/nssdb";
	if (x11test::run({"mkdir", "-p", home + "/.pki/nssdb"}) != 0 ||
	    x11test::run({"certutil", "-d", db, "-N", "--empty-password"}) != 0 ||
	    x11test::run({"certutil", "-d", db, "-A", "-t", "C,,", "-n",
			  "tavi-live-service-test-ca", "-i", ca_path}) != 0)
		return false;
	setenv("HOME", home.c_str(), 1);
	return true;
}
