/* The machine's network interface addresses, for the "bind_ip" setting of the RTMP
 * output, and the parsing of such an address into a socket address. */
#pragma once

#include "util/c99defs.h"
#include "util/darray.h"

#include <sys/socket.h>

ZUB_EXTERN_C_BEGIN

struct net_if_address {
	char *name;    /* "[interface] address", or the address alone; bmalloc'd */
	char *address; /* the address text; bmalloc'd */
};

struct net_if_address_list {
	DARRAY(struct net_if_address) da;
};

/* Fills list (which it empties first) with the IPv4 and IPv6 addresses of every
 * interface that is up and not a loopback.  A failure is logged and leaves the list
 * empty.  Free the list with net_if_address_list_free.  Any thread. */
EXPORT void net_if_list_addresses(struct net_if_address_list *list);
EXPORT void net_if_address_list_free(struct net_if_address_list *list);

/* Parses an address text: IPv6 when it holds a colon, else IPv4.  On success fills addr
 * and *addr_len (16 for IPv4, 28 for IPv6) and returns true; otherwise logs a warning,
 * leaves addr cleared and *addr_len 0, and returns false.  A null text gives false
 * without a log line. */
EXPORT bool net_if_parse_address(struct sockaddr_storage *addr, int *addr_len, const char *text);

ZUB_EXTERN_C_END
