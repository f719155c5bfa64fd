/* The companion's service settings and its picture folder. */
#include "service-access.h"

#include "service-defaults.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace taviplug
{

// Turns environment variables into the API host, resolve entries, TLS authorities and a private
// data folder. Env makes an unset variable and an empty one look the same, and the other functions
// build their defaults on that. The values are read again at each call, with nothing cached.
static std::string Env(const char *name)
{
	const char *value = getenv(name);
	return value ? value : "";
}

std::string ApiHost()
{
	const std::string host = Env("TAVI_LIVE_API_HOST");
	return host.empty() ? kDefaultServiceApiHost : host;
}

std::vector<std::string> ResolveEntries()
{
	std::vector<std::string> entries;
	const std::string list = Env("TAVI_LIVE_RESOLVE");
	size_t start = 0;
	// Empty pieces are skipped, so "a,,b," gives "a" and "b". An empty list passes through the
	// loop once, adds nothing and ends.
	while (start <= list.size()) {
		size_t comma = list.find(',', start);
		if (comma == std::string::npos)
			comma = list.size();
		if (comma > start)
			entries.push_back(list.substr(start, comma - start));
		start = comma + 1;
	}
	return entries;
}

std::string CaBundle()
{
	return Env("TAVI_CA_BUNDLE");
}

void InstallQtCaBundle()
{
	const std::string bundle = CaBundle();
	if (bundle.empty())
		return;
	const QList<QSslCertificate> authorities =
	    QSslCertificate::fromPath(QString::fromStdString(bundle), QSsl::Pem);
	// setCaCertificates replaces the list of authorities instead of adding to it, so a bundle that
	// yields no certificate leaves the default configuration in place.
	if (authorities.isEmpty())
		return;
	QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
	conf.setCaCertificates(authorities);
	QSslConfiguration::setDefaultConfiguration(conf);
}

/* Each missing folder of path, private from the start. */
static bool MakeFolders(const std::string &path)
{
	// The search starts at 1 to step over a leading slash. For "/a/b" it makes "/a" and then
	// "/a/b", since substr with npos takes the whole path in the last round.
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		const std::string part = path.substr(0, slash);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
			return false;
		if (slash == std::string::npos)
			break;
	}
	// EEXIST is also reported when a plain file has that name, so the end of the path is checked
	// to be a folder.
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetAppDataSubdir(const std::string &relative)
{
	std::string root = Env("TAVI_CONFIG_ROOT");
	if (root.empty()) {
		const std::string xdg = Env("XDG_CONFIG_HOME");
		const std::string home = Env("HOME");
		// A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and HOME is
		// tried next.
		if (!xdg.empty() && xdg[0] == '/')
			root = xdg + "/tavi";
		else if (!home.empty())
			root = home + "/.config/tavi";
		else
			return std::string();
	}
	// Trailing slashes go so that the joined path has no double one; a root of "/" alone is kept.
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	const std::string path = root + "/" + relative;
	return MakeFolders(path) ? path : std::string();
}

} // namespace taviplug
