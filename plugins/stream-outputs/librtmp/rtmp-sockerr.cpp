/* errno and getaddrinfo results mapped to the numbers the stream output reports. */
#include "rtmp-sockerr.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace
{

struct errno_map {
	int err;
	int code;
};

// Searched by errno in one direction and by code in the other. Where two errno values share a
// code, the first one listed supplies the text: 10013 reads as EACCES and 10054 as ECONNRESET.
const errno_map errno_table[] = {
    {EINTR, RTMP_EINTR},
    {EACCES, RTMP_WSAEACCES},
    {EPERM, RTMP_WSAEACCES},
    {EWOULDBLOCK, RTMP_WSAEWOULDBLOCK},
    {EINPROGRESS, RTMP_WSAEWOULDBLOCK},
    {EADDRNOTAVAIL, RTMP_WSAEADDRNOTAVAIL},
    {ECONNABORTED, RTMP_WSAECONNABORTED},
    {ECONNRESET, RTMP_WSAECONNRESET},
    {EPIPE, RTMP_WSAECONNRESET},
    {ETIMEDOUT, RTMP_WSAETIMEDOUT},
    {ECONNREFUSED, RTMP_WSAECONNREFUSED},
};

struct code_text {
	int code;
	const char *text;
};

const code_text code_texts[] = {
    {RTMP_WSAHOST_NOT_FOUND, "No such host is known."},
    {RTMP_WSANO_DATA, "The requested name is valid, but no data of the requested type was "
		      "found."},
    {RTMP_WSAEWOULDBLOCK, "A non-blocking socket operation could not be completed "
			  "immediately."},
    {RTMP_WSAETIMEDOUT, "The connection timed out."},
};

} // namespace

int rtmp_sockerr_from_errno(int err)
{
	for (const errno_map &m : errno_table)
		if (m.err == err)
			return m.code;
	return err;
}

int rtmp_sockerr_from_gai(int gai_result, int sys_errno)
{
	switch (gai_result) {
	case 0:
		return 0;
	case EAI_SYSTEM:
		// The resolver's own result says nothing more here; the reason is in errno, which the
		// caller has to save right after getaddrinfo.
		return rtmp_sockerr_from_errno(sys_errno);
	case EAI_NONAME:
	case EAI_FAIL:
		return RTMP_WSAHOST_NOT_FOUND;
	case EAI_AGAIN:
		return 11002; /* temporary resolver failure */
	default:
		return RTMP_WSANO_DATA;
	}
}

int rtmp_sockerr_last(void)
{
	return rtmp_sockerr_from_errno(errno);
}

const char *rtmp_sockerr_text(int code)
{
	// These texts take precedence over strerror, so 10035 and 10060 get the wording given here
	// although errno_table lists them as well.
	for (const code_text &t : code_texts)
		if (t.code == code)
			return t.text;
	for (const errno_map &m : errno_table)
		if (m.code == code)
			return strerror(m.err);
	// An errno value that passed through unmapped is still a plain errno, so strerror can describe
	// it.
	return strerror(code);
}
