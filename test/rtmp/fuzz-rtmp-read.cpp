/* libFuzzer entry for what a server sends after the handshake: the input is read through
 * RTMP_ReadPacket and every complete message goes to RTMP_ClientPacket, as a publishing
 * client would.  Seeds are bytes nginx sent to a publisher.
 * Run: fuzz/fuzz-rtmp-read -dict=test/rtmp/amf.dict test/rtmp/fuzz-seeds/rtmp-read */
#include "rtmp.h"
#include "rtmp-log.h"

#include <util/bmem.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

static void quiet(int, const char *, va_list) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 65536)
		return 0;
	RTMP_SetLogCallback(quiet);
	RTMP_SetLogLevel(RTMP_LOG_ALL);

	int fds[2];
	if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
		return 0;
	int buf = 1 << 20;
	setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf));
	setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf));
	if (write(fds[1], data, size) != (ssize_t)size) {
		close(fds[0]);
		close(fds[1]);
		return 0;
	}
	shutdown(fds[1], SHUT_WR);
	/* Answers the client sends must never block it. */
	fcntl(fds[0], F_SETFL, O_NONBLOCK);

	RTMPContext r;
	RTMP_InitContext(&r);
	RTMP_SetPublishMode(&r);
	r.m_sock.sb_socket = fds[0];
	r.m_bSendAcks = true;
	static char key[] = "key";
	TextRef k{key, 3};
	RTMP_AddStreamPath(&r, &k);

	RTMPPacket packet = {};
	for (int i = 0; i < 100000 && RTMP_IsOpen(&r); i++) {
		if (!RTMP_ReadPacket(&r, &packet))
			break;
		if (RTMPPacket_IsReady(&packet)) {
			RTMP_ClientPacket(&r, &packet);
			RTMPPacket_FreeBody(&packet);
		}
	}
	RTMPPacket_FreeBody(&packet);
	r.m_link.pubFlags |= RTMP_PUB_CLEAN;
	RTMP_Disconnect(&r);
	RTMP_TLS_Release(&r);
	close(fds[1]);
	return 0;
}
