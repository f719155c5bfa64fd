/* Connection setup: defaults, URL and stream paths, resolving, the TCP connect with its
 * bind address and SOCKS4 proxy, the wait for publishing, and the disconnect. */
#include "rtmp-internal.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

constexpr uint16_t default_socks_port = 1080;

// Clearing the reference makes a repeated call harmless, as bfree accepts null.
void free_textref(TextRef *t)
{
	bfree(t->ptr);
	*t = TextRef{nullptr, 0};
}

void free_stream_paths(RTMPLink *link)
{
	for (int i = 0; i < link->streamCount; i++)
		free_textref(&link->streamList[i].playpath);
	link->streamCount = 0;
	link->nextStream = 0;
}

/* The application and tcUrl that publisher authentication extended are copies. */
void free_auth_texts(RTMPLink *link)
{
	// The flag marks ownership. Without it tcUrl may point into the URL text given to
	// RTMP_ApplyUrl, which must not be freed here.
	if (!(link->pubFlags & RTMP_PUB_ALLOC))
		return;
	free_textref(&link->app);
	free_textref(&link->tcUrl);
	link->pubFlags &= ~RTMP_PUB_ALLOC;
}

/* A stop on another thread shuts the socket down to cut a connect attempt short.  The
 * number is taken away and the shut-down made under one lock, so a shut-down never
 * reaches a number that was closed and has since been reused by something else. */
pthread_mutex_t socket_number_lock = PTHREAD_MUTEX_INITIALIZER;

void close_socket(RTMPSockBuf *sb)
{
	pthread_mutex_lock(&socket_number_lock);
	const int fd = sb->sb_socket;
	__atomic_store_n(&sb->sb_socket, -1, __ATOMIC_RELEASE);
	pthread_mutex_unlock(&socket_number_lock);
	// Closing outside the lock is enough: once the number is taken away RTMP_ShutdownSocket can no
	// longer find it, and a shut-down that found it earlier has finished before the lock was
	// released.
	if (fd >= 0)
		close(fd);
}

bool socks_negotiate(RTMPContext *r)
{
	struct sockaddr_storage addr;
	socklen_t len = 0;
	// The proxy is already connected at this point; what gets resolved is the streaming server,
	// because a SOCKS4 request names its target by address. The resolver prefers IPv4, so another
	// family in the result means that no IPv4 address was found.
	int err = RTMP_ResolveAddress(&r->m_link.host, r->m_link.port, &addr, &len, 0);
	/* SOCKS4 carries only IPv4: without one there is nothing sensible to ask for. */
	if (err != 0 || addr.ss_family != AF_INET) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, no IPv4 address for %.*s", "SocksNegotiate",
				r->m_link.host.len, r->m_link.host.ptr);
		return false;
	}
	const struct sockaddr_in *in = (const struct sockaddr_in *)&addr;
	char packet[9];
	// The request is version 4, command 1 (connect), the port high byte first, the address, and
	// the zero that ends an empty user ID. Port 1935 is 0x078F and goes out as 07 8F. The address
	// is already in network order, so it is copied as it is.
	packet[0] = 4;
	packet[1] = 1;
	packet[2] = (char)((r->m_link.port >> 8) & 0xff);
	packet[3] = (char)(r->m_link.port & 0xff);
	memcpy(packet + 4, &in->sin_addr.s_addr, 4);
	packet[8] = 0;
	if (!RTMP_WriteN(r, packet, sizeof(packet)))
		return false;

	char reply[8];
	if (RTMP_ReadN(r, reply, sizeof(reply)) != (int)sizeof(reply))
		return false;
	// A reply is granted only with 0 in the first byte and 90 in the second; the remaining six
	// bytes are read but not used.
	if (reply[0] == 0 && reply[1] == 90)
		return true;
	RTMP_LogMessage(RTMP_LOG_ERROR, "%s, SOCKS returned error code %d", "SocksNegotiate",
			(uint8_t)reply[1]);
	return false;
}

/* The old resolver's view of "localhost": security software that sandboxes the program
 * breaks it, and the connect would fail later with a misleading error. */
bool resolver_works()
{
	struct addrinfo hints = {};
	hints.ai_family = AF_UNSPEC;
	struct addrinfo *res = nullptr;
	int rc = getaddrinfo("localhost", nullptr, &hints, &res);
	if (res)
		freeaddrinfo(res);
	// Only "host not found" counts as broken. Other lookup errors pass here and are left for the
	// real lookup to report.
	return rtmp_sockerr_from_gai(rc, errno) != RTMP_WSAHOST_NOT_FOUND;
}

// Takes ownership of the array and its packets, but of the bodies only if free_bodies is set. Sent
// packets are cleared without it: a Command's body lies in a stack buffer and must never reach
// bfree.
void clear_packet_array(RTMPPacket **arr, int32_t count, bool free_bodies)
{
	for (int32_t i = 0; i < count; i++) {
		if (!arr[i])
			continue;
		if (free_bodies && arr[i]->m_pBody)
			RTMPPacket_FreeBody(arr[i]);
		bfree(arr[i]);
	}
	bfree(arr);
}

} // namespace

uint32_t rtmp_uptime_ms(void)
{
	// The 32-bit value wraps after about 49.7 days, so compare two readings by unsigned
	// subtraction and not by size.
	return (uint32_t)(os_gettime_ns() / 1000000);
}

// Gives a terminated copy for %s and C calls, since a TextRef need not end in a zero byte. A
// negative length counts as empty. The caller frees the result with bfree.
char *textref_dup(const TextRef *t)
{
	int32_t len = t->len > 0 ? t->len : 0;
	char *s = (char *)bmalloc((size_t)len + 1);
	if (len)
		memcpy(s, t->ptr, (size_t)len);
	s[len] = '\0';
	return s;
}

TextRef textref_strdup(const char *s)
{
	size_t len = strlen(s);
	// The terminator is copied but not counted in len. The caller owns the copy.
	return TextRef{(char *)bmemdup(s, len + 1), (int32_t)len};
}

// Sets streamCount to 0 without freeing the playpaths, so a context that holds some needs
// RTMP_FreeLink first.
void RTMP_ResetDefaults(RTMPContext *r)
{
	r->m_nInChunk = RTMP_DEFAULT_CHUNKSIZE;
	r->m_nOutChunk = RTMP_DEFAULT_CHUNKSIZE;
	r->m_bAnnounceChunk = true;
	r->m_nBufferMs = 30000;
	r->m_nPeerBandwidth = RTMP_DEFAULT_WINDOW;
	r->m_nServerWindow = RTMP_DEFAULT_WINDOW;
	r->m_nPeerLimitType = 2;
	r->m_audioCodecs = 3191.0;
	r->m_videoCodecs = 252.0;
	r->m_link.streamCount = 0;
	r->m_link.nextStream = 0;
	r->m_link.timeout = 30;
	r->m_link.swfAge = 30;
}

void RTMP_InitContext(RTMPContext *r)
{
	// Overwrites whatever the context held without freeing it, so this is for a new context or one
	// already torn down.
	memset(r, 0, sizeof(*r));
	// Zero is a valid descriptor number, so the cleared context must be marked closed explicitly;
	// RTMP_IsOpen tests for >= 0.
	r->m_sock.sb_socket = -1;
	RTMP_ResetDefaults(r);
	rtmp_tls_context_create(r);
}

bool RTMP_ApplyUrl(RTMPContext *r, const char *url)
{
	RTMPLink *link = &r->m_link;
	int protocol = 0;
	unsigned int port = 0;
	if (!RTMP_SplitUrl(url, &protocol, &link->host, &port, &link->app))
		return false;
	link->protocol = protocol;
	link->port = (uint16_t)port;

	// A tcUrl set beforehand is kept. Otherwise it becomes a view into url, not a copy, so url
	// must outlive the link's use of it. It runs from the start of url to the end of the
	// application: an app at offset 12 with length 4 gives a tcUrl of 16 bytes.
	if (link->tcUrl.len == 0) {
		if (link->app.len == 0)
			link->tcUrl = TextRef{(char *)url, (int32_t)strlen(url)};
		else
			link->tcUrl =
			    TextRef{(char *)url, (int32_t)(link->app.ptr + link->app.len - url)};
	}

	if ((link->linkFlags & RTMP_LF_SWFV) && link->swfUrl.len)
		return false; /* player-file hashing is not available */

	if (link->socksHost.len) {
		/* The host is a prefix of the given text: no copy is needed to cut the port. */
		std::string socks(link->socksHost.ptr, (size_t)link->socksHost.len);
		link->socksPort = default_socks_port;
		// The last colon splits host and port: "proxy:1081" gives length 5 and port 1081, while
		// plain "proxy" keeps the default port.
		size_t colon = socks.rfind(':');
		if (colon != std::string::npos) {
			link->socksPort = (uint16_t)atoi(socks.c_str() + colon + 1);
			socks.resize(colon);
			link->socksHost.len = (int32_t)colon;
		}
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Connecting via SOCKS proxy: %s:%d", socks.c_str(),
				link->socksPort);
	} else {
		link->socksHost = TextRef{nullptr, 0};
		// Port 0 is what RTMP_Connect and RTMP_Connect0 take as "no proxy".
		link->socksPort = 0;
	}

	if (link->port == 0) {
		// SSL is tested first, so a protocol with both the SSL and HTTP bits gets 443.
		if (link->protocol & RTMP_FEATURE_SSL)
			link->port = 443;
		else if (link->protocol & RTMP_FEATURE_HTTP)
			link->port = 80;
		else
			link->port = RTMP_DEFAULT_PORT;
	}
	return true;
}

// Call this after RTMP_ApplyUrl, which assigns protocol outright and would drop the bit, and
// before RTMP_Connect, which reads it to choose the commands to send.
void RTMP_SetPublishMode(RTMPContext *r)
{
	r->m_link.protocol |= RTMP_FEATURE_WRITE;
}

void RTMP_AddStreamPath(RTMPContext *r, const TextRef *key)
{
	RTMPLink *link = &r->m_link;
	// A path beyond the limit is dropped without a report; streamCount shows whether it was added.
	if (link->streamCount >= RTMP_MAX_STREAMS)
		return;
	RTMPStreamEntry *entry = &link->streamList[link->streamCount];
	entry->playpath = TextRef{nullptr, 0};
	RTMP_NormalizePlaypath(key, &entry->playpath);
	// -1 means no stream has been created yet; RTMP_Disconnect sends teardown commands only for
	// IDs above 0.
	entry->streamId = -1;
	link->streamCount++;
}

// Returns 0 or a socket error code, and writes addr and addrlen only on success. A required_len of
// 0 accepts either family; otherwise just addresses of exactly that size qualify.
int RTMP_ResolveAddress(const TextRef *host, int port, struct sockaddr_storage *addr,
			socklen_t *addrlen, socklen_t required_len)
{
	std::string name(host->ptr ? host->ptr : "", (size_t)(host->len > 0 ? host->len : 0));
	// Literal IPv6 hosts come in brackets, which getaddrinfo does not accept: "[::1]" has 5
	// characters, so 3 are kept from position 1, giving "::1".
	if (!name.empty() && name[0] == '[')
		name = name.substr(1, name.size() >= 2 ? name.size() - 2 : 0);

	struct addrinfo hints = {};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	struct addrinfo *res = nullptr;
	std::string service = std::to_string(port);
	int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &res);
	if (rc != 0) {
		int err = rtmp_sockerr_from_gai(rc, errno);
		RTMP_LogMessage(RTMP_LOG_ERROR, "Could not resolve %s: %s (%d)", name.c_str(),
				rtmp_sockerr_text(err), err);
		return err;
	}

	const struct addrinfo *chosen = nullptr;
	// The first pass looks for IPv4 and the second for IPv6; within a family the resolver's own
	// order decides.
	for (int family : {AF_INET, AF_INET6}) {
		for (const struct addrinfo *p = res; p && !chosen; p = p->ai_next)
			if (p->ai_family == family &&
			    (required_len == 0 || p->ai_addrlen == required_len))
				chosen = p;
		if (chosen)
			break;
	}
	if (!chosen) {
		freeaddrinfo(res);
		RTMP_LogMessage(RTMP_LOG_ERROR,
				"Could not resolve server '%s': no valid address found",
				name.c_str());
		return RTMP_WSANO_DATA;
	}
	memset(addr, 0, sizeof(*addr));
	// The copy has to come before freeaddrinfo, because chosen points into that list.
	memcpy(addr, chosen->ai_addr, chosen->ai_addrlen);
	*addrlen = chosen->ai_addrlen;
	freeaddrinfo(res);
	return 0;
}

bool RTMP_Connect(RTMPContext *r, RTMPPacket *cp)
{
	RTMPLink *link = &r->m_link;
	if (link->host.len == 0)
		return false;
	if (!resolver_works()) {
		r->m_nLastError = RTMP_WSAHOST_NOT_FOUND;
		RTMP_LogMessage(
		    RTMP_LOG_ERROR,
		    "RTMP_Connect: Connection test failed. This error is likely caused by "
		    "Comodo Internet Security running ZUB in sandbox mode. Please add ZUB "
		    "to the Comodo automatic sandbox exclusion list, restart ZUB and try "
		    "again (11001).");
		return false;
	}

	struct sockaddr_storage addr;
	socklen_t len = 0;
	// With a proxy the TCP connection goes to the proxy, and the real server is named later, in
	// the SOCKS request.
	bool socks = link->socksPort != 0;
	// Passing the bind address length keeps both ends in one family: an IPv4 bind address rules
	// out IPv6 results, and the reverse.
	int err = RTMP_ResolveAddress(socks ? &link->socksHost : &link->host,
				      socks ? link->socksPort : link->port, &addr, &len,
				      (socklen_t)r->m_nBindAddrLen);
	if (err != 0) {
		r->m_nLastError = err;
		return false;
	}
	if (!RTMP_Connect0(r, (struct sockaddr *)&addr, len))
		return false;
	r->m_bSendAcks = true;
	return RTMP_Connect1(r, cp);
}

bool RTMP_Connect0(RTMPContext *r, const struct sockaddr *addr, socklen_t addrlen)
{
	static const char *tag = "RTMP_Connect0";
	r->m_sock.sb_timedout = 0;
	r->m_nPauseState = 0;
	r->m_duration = 0.0;

	int fd = socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
	if (fd < 0) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, failed to create socket. Error: %d", tag,
				rtmp_sockerr_last());
		return false;
	}
	// Stored before the blocking connect so that RTMP_ShutdownSocket on another thread can reach
	// the socket and cut the attempt short.
	__atomic_store_n(&r->m_sock.sb_socket, fd, __ATOMIC_RELEASE);

	if (r->m_nBindAddrLen) {
		if (bind(fd, (const struct sockaddr *)&r->m_bindAddr,
			 (socklen_t)r->m_nBindAddrLen) < 0) {
			int err = rtmp_sockerr_last();
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, failed to bind socket: %s (%d)", tag,
					rtmp_sockerr_text(err), err);
			// RTMP_Disconnect leaves m_nLastError alone, so the caller can still read the reason
			// after the teardown.
			r->m_nLastError = err;
			RTMP_Disconnect(r);
			return false;
		}
	}

	uint64_t start = os_gettime_ns();
	if (connect(fd, addr, addrlen) < 0) {
		// Read at once, before logging or other calls can change the system's error value.
		int err = rtmp_sockerr_last();
		if (err == RTMP_WSAECONNREFUSED) {
			char *host = textref_dup(&r->m_link.host);
			RTMP_LogMessage(RTMP_LOG_ERROR,
					"%s is offline. Try a different server (ECONNREFUSED).",
					host);
			bfree(host);
		} else if (err == RTMP_WSAEACCES) {
			RTMP_LogMessage(RTMP_LOG_ERROR,
					"The connection is being blocked by a firewall "
					"or other security software (EACCES).");
		} else if (err == RTMP_WSAETIMEDOUT) {
			RTMP_LogMessage(
			    RTMP_LOG_ERROR,
			    "The connection timed out. Try a different server, or check "
			    "that the connection is not being blocked by a firewall or "
			    "other security software (ETIMEDOUT).");
		} else {
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, failed to connect socket: %s (%d)",
					tag, rtmp_sockerr_text(err), err);
		}
		r->m_nLastError = err;
		RTMP_Disconnect(r);
		return false;
	}
	// Covers the TCP connect alone, to the proxy if there is one; SOCKS, TLS and the RTMP
	// handshake are not counted.
	r->m_nConnectMs = (int32_t)((os_gettime_ns() - start) / 1000000);

	// Must finish before TLS or RTMP bytes are sent, since the proxy relays data only after
	// granting the request.
	if (r->m_link.socksPort) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s ... SOCKS negotiation", tag);
		if (!socks_negotiate(r)) {
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, SOCKS negotiation failed.", tag);
			RTMP_Disconnect(r);
			return false;
		}
	}

	struct timeval tv = {};
	// The timeout is in whole seconds. Failing to set it is logged but does not end the
	// connection.
	tv.tv_sec = r->m_link.timeout;
	if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) < 0)
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, Setting socket timeout to %ds failed!", tag,
				r->m_link.timeout);

	/* The handshake and the commands up to publishing are small messages each waiting
	 * for the server's reply: with Nagle's algorithm each would wait for the server's
	 * delayed acknowledgement first (some 40 ms a message).  Nagle, when kept, comes back
	 * once the stream is open (RTMP_OpenStream), before the media flows. */
	int on = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
	return true;
}

// Builds the layers in order on the connected socket: TLS, the HTTP tunnel, the RTMP handshake,
// then the first commands. Each needs the one before it.
bool RTMP_Connect1(RTMPContext *r, RTMPPacket *cp)
{
	static const char *tag = "RTMP_Connect1";
	if (r->m_link.protocol & RTMP_FEATURE_SSL) {
		if (!rtmp_tls_connect(r))
			return false;
	}
	if (r->m_link.protocol & RTMP_FEATURE_HTTP) {
		if (!rtmp_tunnel_open(r)) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Could not connect for handshake", tag);
			RTMP_Disconnect(r);
			return false;
		}
	}

	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, ... connected, handshaking", tag);
	if (!rtmp_handshake(r)) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, handshake failed.", tag);
		RTMP_Disconnect(r);
		return false;
	}
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, handshaked", tag);

	bool ok;
	// A packet from the caller takes the place of both the chunk size message and the connect
	// command.
	if (cp) {
		ok = RTMP_SendPacket(r, cp, true);
	} else {
		ok = true;
		// Goes ahead of connect so that the server knows the chunk size before larger messages
		// arrive.
		if ((r->m_link.protocol & RTMP_FEATURE_WRITE) && r->m_bAnnounceChunk)
			ok = rtmp_send_chunk_size(r);
		ok = ok && rtmp_send_connect(r, nullptr);
	}
	if (!ok) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, RTMP connect failed.", tag);
		RTMP_Disconnect(r);
		return false;
	}
	return true;
}

// Reads and dispatches server messages until m_bStreamActive is set, the socket closes or a read
// fails. A seekTime of 0 or less keeps the stored one.
bool RTMP_OpenStream(RTMPContext *r, int seekTime)
{
	if (seekTime > 0)
		r->m_link.seekTime = seekTime;
	r->m_nMediaChannel = 0;

	RTMPPacket packet = {};
	while (!r->m_bStreamActive && RTMP_IsOpen(r)) {
		if (!RTMP_ReadPacket(r, &packet))
			break;
		// A message may arrive in several chunks, so an unfinished packet keeps its body for the
		// next read; freeing it here would lose the part already received.
		if (!RTMPPacket_IsReady(&packet) || !packet.m_nBodyLen)
			continue;
		if (packet.m_nMsgType == RTMP_PACKET_TYPE_AUDIO ||
		    packet.m_nMsgType == RTMP_PACKET_TYPE_VIDEO ||
		    packet.m_nMsgType == RTMP_PACKET_TYPE_INFO) {
			RTMP_LogMessage(RTMP_LOG_WARNING,
					"Received FLV packet before play()! Ignoring.");
		} else {
			RTMP_ClientPacket(r, &packet);
		}
		RTMPPacket_FreeBody(&packet);
	}
	// Frees a partly received body that is left when the loop ends early.
	RTMPPacket_FreeBody(&packet);
	/* A stream that could not be opened (refused, timed out) ends its connection: its
	 * socket and channel tables are freed here, whatever the caller does next. */
	if (!r->m_bStreamActive) {
		RTMP_Disconnect(r);
		return false;
	}
	const int fd = __atomic_load_n(&r->m_sock.sb_socket, __ATOMIC_ACQUIRE);
	if (r->m_bNagle && fd >= 0) {
		int off = 0;
		// Clearing TCP_NODELAY turns Nagle's algorithm back on.
		setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &off, sizeof(off));
	}
	return true;
}

bool RTMP_IsOpen(const RTMPContext *r)
{
	// Tells only that a descriptor is held, not that the peer is still reachable.
	return r->m_sock.sb_socket >= 0;
}

// Wakes a thread blocked on the socket but neither closes it nor clears the number; the
// connection's own thread does that through RTMP_Disconnect.
void RTMP_ShutdownSocket(RTMPContext *r)
{
	pthread_mutex_lock(&socket_number_lock);
	const int fd = __atomic_load_n(&r->m_sock.sb_socket, __ATOMIC_ACQUIRE);
	if (fd >= 0)
		shutdown(fd, SHUT_RDWR);
	pthread_mutex_unlock(&socket_number_lock);
}

// Also works on a context whose socket is closed: the farewell messages are skipped, but the state
// below is still freed and reset.
void RTMP_Disconnect(RTMPContext *r)
{
	RTMPLink *link = &r->m_link;
	bool publishing = (link->protocol & RTMP_FEATURE_WRITE) != 0;

	if (RTMP_IsOpen(r)) {
		/* Sends below may fail; they must not start a disconnect inside this one. */
		r->m_bClosing = true;
		for (int i = 0; i < link->streamCount; i++) {
			int32_t id = link->streamList[i].streamId;
			if (id <= 0)
				continue;
			// Cleared before the sends, so the same stream is not torn down twice.
			link->streamList[i].streamId = 0;
			if (publishing)
				rtmp_send_fcunpublish(r, i);
			rtmp_send_delete_stream(r, id);
		}
		// The tunnel and TLS are closed from the outside in, while the socket they run over is
		// still open.
		if (r->m_tunnelId.len)
			rtmp_tunnel_close(r);
		free_textref(&r->m_tunnelId);
		rtmp_tls_close(r);
		close_socket(&r->m_sock);
		r->m_bClosing = false;
	}

	for (int i = 0; i < link->streamCount; i++)
		link->streamList[i].streamId = -1;
	r->m_nStreamId = -1;
	__atomic_store_n(&r->m_sock.sb_socket, -1, __ATOMIC_RELEASE);
	r->m_nBwChecks = 0;
	r->m_nBytesIn = 0;
	r->m_nBytesAcked = 0;

	// The flag marks buf as owned; the memset that follows clears both, so a second disconnect
	// does not free it again.
	if (r->m_read.flags & RTMP_READ_HEADER)
		bfree(r->m_read.buf);
	memset(&r->m_read, 0, sizeof(r->m_read));

	RTMPPacket_FreeBody(&r->m_writePacket);
	r->m_writePacket.m_nBodyDone = 0;
	clear_packet_array(r->m_lastIn, r->m_nChannelsIn, true);
	r->m_lastIn = nullptr;
	bfree(r->m_channelTimes);
	r->m_channelTimes = nullptr;
	r->m_nChannelsIn = 0;
	r->m_nPartialBytes = 0;
	clear_packet_array(r->m_lastOut, r->m_nChannelsOut, false);
	r->m_lastOut = nullptr;
	r->m_nChannelsOut = 0;

	// Removing from the end leaves the indexes of the remaining calls unchanged.
	while (r->m_nCalls > 0)
		rtmp_remove_method_call(r, r->m_nCalls - 1, true);
	bfree(r->m_calls);
	r->m_calls = nullptr;
	// The next connection numbers its commands from 1 again.
	r->m_nInvokes = 0;
	r->m_bStreamActive = false;
	r->m_sock.sb_size = 0;
	r->m_nTunnelSeq = 0;
	r->m_nTunnelLeft = 0;
	r->m_nTunnelPending = 0;

	if (link->linkFlags & RTMP_LF_FTCU) {
		free_textref(&link->tcUrl);
		link->linkFlags &= ~RTMP_LF_FTCU;
	}

	// The bind address and send hook do not survive a disconnect, failed connects included, so set
	// them again before a retry.
	memset(&r->m_bindAddr, 0, sizeof(r->m_bindAddr));
	r->m_nBindAddrLen = 0;
	r->m_bSendHook = false;
	r->m_sendHook = nullptr;
	r->m_sendHookParam = nullptr;

	// Playback drops its stream paths on each disconnect. Publishing keeps them, and the auth
	// texts, unless RTMP_PUB_CLEAN is set, so a reconnect can reuse them.
	if (!publishing || (link->pubFlags & RTMP_PUB_CLEAN))
		free_stream_paths(link);
	if (publishing && (link->pubFlags & RTMP_PUB_CLEAN))
		free_auth_texts(link);
}

// Frees what a publishing disconnect may keep. Call it after RTMP_Disconnect, which needs the
// stream list to send the teardown commands.
void RTMP_FreeLink(RTMPContext *r)
{
	free_stream_paths(&r->m_link);
	free_auth_texts(&r->m_link);
}
