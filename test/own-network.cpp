/* The test's own network namespace (own-network.h). */
#include "own-network.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Detaches the process from the machine's network with unshare, then supplies what the new
// namespace lacks: identity maps for a caller other than root, and a running loopback interface.
// Failures are reported as text built from errno, so each helper takes that text before its close
// can change errno.
std::string Reason(const std::string &what)
{
	return what + ": " + strerror(errno);
}

bool WriteProcFile(const char *path, const std::string &text, std::string &error)
{
	const int fd = open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0) {
		error = Reason(std::string("open ") + path);
		return false;
	}
	const ssize_t n = write(fd, text.data(), text.size());
	// The text must go in whole with one write; a short write counts as failure.
	if (n != (ssize_t)text.size())
		error = Reason(std::string("write ") + path);
	close(fd);
	return n == (ssize_t)text.size();
}

bool LoopbackUp(std::string &error)
{
	const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0) {
		error = Reason("socket");
		return false;
	}
	struct ifreq request;
	memset(&request, 0, sizeof(request));
	strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
	// The current flags are read first, so adding IFF_UP keeps the others.
	bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
	if (ok) {
		request.ifr_flags |= IFF_UP;
		ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
	}
	if (!ok)
		error = Reason("bringing lo up");
	close(fd);
	return ok;
}

} // namespace

bool EnterOwnNetwork(std::string &error)
{
	// Read before unshare, because in a new user namespace without maps both ids read as the
	// overflow id.
	const uid_t uid = geteuid();
	const gid_t gid = getegid();
	if (uid == 0) {
		if (unshare(CLONE_NEWNET) != 0) {
			error = Reason("unshare(CLONE_NEWNET)");
			return false;
		}
		return LoopbackUp(error);
	}
	if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
		error = Reason("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
		return false;
	}
	/* The group map of an unprivileged namespace needs setgroups refused first (a kernel
	 * without that file has no such rule). */
	if (access("/proc/self/setgroups", F_OK) == 0 &&
	    !WriteProcFile("/proc/self/setgroups", "deny", error))
		return false;
	// For user 1000 the line is "1000 1000 1": one id, mapped onto itself.
	if (!WriteProcFile("/proc/self/uid_map",
			   std::to_string(uid) + " " + std::to_string(uid) + " 1\n", error) ||
	    !WriteProcFile("/proc/self/gid_map",
			   std::to_string(gid) + " " + std::to_string(gid) + " 1\n", error))
		return false;
	return LoopbackUp(error);
}
