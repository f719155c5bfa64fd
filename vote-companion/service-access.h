/* Where the companion reaches the live service and keeps its pictures, read from the
 * environment the studio passes on (the same variables as the studio's own client):
 *   TAVI_LIVE_API_HOST  host[:port] of the API (default the studio's)
 *   TAVI_LIVE_RESOLVE   comma-separated "host:port:address" entries (CURLOPT_RESOLVE)
 *   TAVI_CA_BUNDLE      the authorities to trust instead of the system's bundle
 *   TAVI_CONFIG_ROOT    the configuration root (default $XDG_CONFIG_HOME/tavi or
 *                       ~/.config/tavi)
 * Any thread. */
#pragma once

#include <string>
#include <vector>

namespace taviplug
{

std::string ApiHost();
std::vector<std::string> ResolveEntries();
/* Empty: the system's bundle. */
std::string CaBundle();

/* Makes TAVI_CA_BUNDLE's certificates the authorities of Qt's default TLS configuration
 * (the picture downloads); nothing without it.  Interface thread, at start-up. */
void InstallQtCaBundle();

/* The configuration root's folder `relative` ("tavi/head"), created with mode 0700 when
 * missing, without a trailing "/"; empty when there is no root or it cannot be made. */
std::string GetAppDataSubdir(const std::string &relative);

} // namespace taviplug
