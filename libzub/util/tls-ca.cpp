// The process-wide certificate authority bundle setting.
#include "tls-ca.h"
#include "bmem.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace
{

std::mutex ca_mutex;
std::string ca_path; // empty: not set by the program

} // namespace

char *zub_tls_get_ca_bundle(void)
{
	std::lock_guard<std::mutex> lock(ca_mutex);
	if (!ca_path.empty())
		return bstrdup(ca_path.c_str());

	const char *env = getenv(ZUB_TLS_CA_BUNDLE_ENV);
	return bstrdup(env && *env ? env : ZUB_TLS_DEFAULT_CA_BUNDLE);
}

void zub_tls_set_ca_bundle(const char *path)
{
	std::lock_guard<std::mutex> lock(ca_mutex);
	ca_path = path ? path : "";
}
