/* Socket and resolver errors as the numbers the stream output reports (Winsock style):
 * 4 interrupted, 10013 access denied, 10035 would block, 10049 address not available,
 * 10053 connection aborted, 10054 connection reset, 10060 timed out, 10061 refused,
 * 11001 host not found, 11004 no usable address. */
#pragma once

#include <util/c99defs.h>

ZUB_EXTERN_C_BEGIN

enum rtmp_sock_error {
	RTMP_EINTR = 4,
	RTMP_EAGAIN = 11,
	RTMP_WSAEACCES = 10013,
	RTMP_WSAEWOULDBLOCK = 10035,
	RTMP_WSAEADDRNOTAVAIL = 10049,
	RTMP_WSAECONNABORTED = 10053,
	RTMP_WSAECONNRESET = 10054,
	RTMP_WSAETIMEDOUT = 10060,
	RTMP_WSAECONNREFUSED = 10061,
	RTMP_WSAHOST_NOT_FOUND = 11001,
	RTMP_WSANO_DATA = 11004,
};

/* The number for an errno value; values without a mapping are returned as they are. */
int rtmp_sockerr_from_errno(int err);
/* The number for a getaddrinfo result (sys_errno is errno for EAI_SYSTEM). */
int rtmp_sockerr_from_gai(int gai_result, int sys_errno);
/* The number for the calling thread's errno. */
int rtmp_sockerr_last(void);
/* A text for a number from the functions above (static, process-wide). */
const char *rtmp_sockerr_text(int code);

ZUB_EXTERN_C_END
