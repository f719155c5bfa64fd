/* Transports beside plain TCP: TLS sessions (RTMPS) and the HTTP tunnel (RTMPT).  Neither
 * is available yet: connections that ask for them fail cleanly with a log line. */
#include "rtmp-internal.h"

void rtmp_tls_context_create(RTMPContext *r)
{
	r->m_tls = nullptr;
}

void RTMP_TLS_Release(RTMPContext *r)
{
	r->m_tls = nullptr;
}

bool rtmp_tls_connect(RTMPContext *r)
{
	RTMP_LogMessage(RTMP_LOG_ERROR, "%s, TLS is not available in this build", "RTMP_Connect1");
	RTMP_Disconnect(r);
	return false;
}

void rtmp_tls_close(RTMPContext *r)
{
	r->m_sock.sb_tls = nullptr;
}

int rtmp_tls_read(RTMPSockBuf *, char *, int)
{
	return -1;
}

int rtmp_tls_write(RTMPSockBuf *, const char *, int)
{
	return -1;
}

bool rtmp_tunnel_open(RTMPContext *)
{
	RTMP_LogMessage(RTMP_LOG_ERROR, "%s, the HTTP tunnel is not available in this build",
			"RTMP_Connect1");
	return false;
}

void rtmp_tunnel_close(RTMPContext *) {}

int rtmp_tunnel_write(RTMPContext *, const char *, int)
{
	return -1;
}

int rtmp_tunnel_read(RTMPContext *, char *, int)
{
	return 0;
}
