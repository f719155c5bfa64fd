/* Network interface addresses from getifaddrs and address parsing with inet_pton. */
#include "net-if.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/dstr.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

// Lists the addresses of running, non-loopback interfaces as text, and turns such text back into a
// socket address. Each list entry owns two strings, which net_if_address_list_free releases along
// with the array. The parser works on its own and needs no list.
void net_if_list_addresses(struct net_if_address_list *list)
{
	da_init(list->da);

	struct ifaddrs *addrs = nullptr;
	if (getifaddrs(&addrs) != 0) {
		// Saved first, because later library calls may change errno.
		const int error = errno;
		blog(LOG_WARNING, "[net if] Call to GetAdaptersAddresses failed: %s (%d)",
		     strerror(error), error);
		return;
	}

	for (struct ifaddrs *a = addrs; a; a = a->ifa_next) {
		// An interface can come without an address, so the null test must precede the sa_family
		// read below.
		if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING) ||
		    (a->ifa_flags & IFF_LOOPBACK))
			continue;
		const int family = a->ifa_addr->sa_family;
		if (family != AF_INET && family != AF_INET6)
			continue;

		char text[INET6_ADDRSTRLEN] = {};
		const void *raw =
		    family == AF_INET
			? (const void *)&((const struct sockaddr_in *)a->ifa_addr)->sin_addr
			: (const void *)&((const struct sockaddr_in6 *)a->ifa_addr)->sin6_addr;
		if (!inet_ntop(family, raw, text, sizeof(text)))
			continue;

		struct net_if_address entry;
		entry.address = bstrdup(text);
		struct dstr name = {};
		if (a->ifa_name && *a->ifa_name)
			dstr_printf(&name, "[%s] %s", a->ifa_name, text);
		else
			dstr_copy(&name, text);
		// The entry takes over the dstr's buffer, so name is not freed here.
		entry.name = name.array;
		da_push_back(list->da, &entry);
	}
	freeifaddrs(addrs);
}

void net_if_address_list_free(struct net_if_address_list *list)
{
	for (size_t i = 0; i < list->da.num; i++) {
		bfree(list->da.array[i].name);
		bfree(list->da.array[i].address);
	}
	da_free(list->da);
}

bool net_if_parse_address(struct sockaddr_storage *addr, int *addr_len, const char *text)
{
	memset(addr, 0, sizeof(*addr));
	*addr_len = 0;
	if (!text)
		return false;

	if (strchr(text, ':')) {
		struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)addr;
		if (inet_pton(AF_INET6, text, &in6->sin6_addr) == 1) {
			in6->sin6_family = AF_INET6;
			*addr_len = (int)sizeof(*in6);
			return true;
		}
	} else {
		struct sockaddr_in *in4 = (struct sockaddr_in *)addr;
		if (inet_pton(AF_INET, text, &in4->sin_addr) == 1) {
			in4->sin_family = AF_INET;
			*addr_len = (int)sizeof(*in4);
			return true;
		}
	}
	// Callers see a zeroed address and length 0 after any failure.
	memset(addr, 0, sizeof(*addr));
	/* The number a failed parse reports where addresses are parsed as text. */
	blog(LOG_WARNING, "[net if] Could not parse address, error code: %d", 10022);
	return false;
}
