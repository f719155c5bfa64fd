/* libFuzzer entry for what a server sends after the handshake: the input is read through
 * RTMP_ReadPacket and every complete message goes to RTMP_ClientPacket, as a publishing
 * client would.  Seeds are bytes nginx sent to a publisher.
 * Run: fuzz/fuzz-rtmp-read -dict=test/rtmp/amf.dict test/rtmp/fuzz-seeds/rtmp-read
 *
 * Each input runs without sockets, threads or waits, so thousands run per second: it is
 * placed in the context's receive buffer, the "socket" behind it is /dev/null (any read
 * past the input fails at once, as a closed peer), and whatever the client answers goes
 * to a send hook that drops it.  As in the stream output, one context (with its TLS
 * configuration) lives for the whole run and each input is a new connection on it, set
 * up the way a reconnect sets it up: what one connection leaves behind is fuzzed too.
 * No certificate bundle is read: nothing here uses TLS. */
#include "rtmp.h"
#include "rtmp-log.h"

#include <util/bmem.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

static void quiet(int, const char *, va_list) {}

static int drop_answer(RTMPSockBuf *, const char *, int len, void *)
{
	return len;
}

static RTMPContext *context;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	RTMP_SetLogCallback(quiet);
	RTMP_SetLogLevel(RTMP_LOG_ALL);
	RTMP_TLS_SetCABundle("");
	context = new RTMPContext;
	RTMP_InitContext(context);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	RTMPContext &r = *context;
	if (size >= sizeof(r.m_sock.sb_buf))
		return 0;
	const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;

	RTMP_FreeLink(&r);
	RTMP_ResetDefaults(&r);
	memset(&r.m_link, 0, sizeof(r.m_link));
	r.m_nLastError = 0;
	RTMP_SetPublishMode(&r);
	r.m_sock.sb_socket = fd; /* closed by the disconnect */
	memcpy(r.m_sock.sb_buf, data, size);
	r.m_sock.sb_start = r.m_sock.sb_buf;
	r.m_sock.sb_size = (int32_t)size;
	r.m_bSendAcks = true;
	r.m_sendHook = drop_answer;
	r.m_bSendHook = true;
	static char key[] = "key";
	TextRef k{key, 3};
	RTMP_AddStreamPath(&r, &k);

	RTMPPacket packet = {};
	while (RTMP_IsOpen(&r) && RTMP_ReadPacket(&r, &packet)) {
		if (RTMPPacket_IsReady(&packet)) {
			RTMP_ClientPacket(&r, &packet);
			RTMPPacket_FreeBody(&packet);
		}
	}
	RTMPPacket_FreeBody(&packet);
	r.m_link.pubFlags |= RTMP_PUB_CLEAN;
	RTMP_Disconnect(&r);
	return 0;
}
