/* An RTMPContext wired to one end of a socket pair, the test holding the other end as a
 * peer connection: chunk-level tests without a handshake. */
#pragma once

#include "rtmp-log-capture.h"
#include "rtmp-peer.h"
#include "rtmp.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <util/bmem.h>

#include <memory>

struct PairedClient {
	RTMPContext r;
	std::unique_ptr<peer::Conn> far;

	explicit PairedClient(bool publishing = true)
	{
		RTMP_InitContext(&r);
		int fds[2];
		EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
		r.m_sock.sb_socket = fds[0];
		far = std::make_unique<peer::Conn>(fds[1]);
		if (publishing)
			RTMP_SetPublishMode(&r);
	}
	~PairedClient()
	{
		RTMP_Disconnect(&r);
		RTMP_FreeLink(&r);
		RTMP_TLS_Release(&r);
	}
	/* Reads one message from the client's socket; the body is freed by the caller's
	 * packet going out of scope through FreeBody. */
	bool read(RTMPPacket &p)
	{
		for (int i = 0; i < 100000; i++) {
			if (!RTMP_ReadPacket(&r, &p))
				return false;
			if (RTMPPacket_IsReady(&p))
				return true;
		}
		return false;
	}
};
