/* RTMPS: the TLS context of an output (configuration, random generator, trusted CA
 * chain) and the TLS session of each connection, over mbedTLS.  Verification of the
 * certificate and of the host name is always on. */
#include "rtmp-internal.h"

#include <util/bmem.h>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

// Held in r->m_tls. Sessions keep a pointer to conf, and conf points at drbg and chain, so the
// context has to outlive the sessions set up from it. chain is an allocation of its own so that
// null can stand for having no usable CA bundle.
struct rtmp_tls_ctx {
	mbedtls_ssl_config conf;
	mbedtls_ctr_drbg_context drbg;
	mbedtls_entropy_context entropy;
	mbedtls_x509_crt *chain;
};

// Its address is the context of the socket callbacks, so it must not move while the session lives.
// sb_tls holds it until rtmp_tls_close, or the setup failure path of rtmp_tls_connect, frees it.
struct rtmp_tls_conn {
	mbedtls_ssl_context ssl;
	int fd;
};

namespace
{

const char *const default_bundle = "/etc/ssl/certs/ca-certificates.crt";
const char personalisation[] = "tavirtmp";
constexpr size_t max_host = 255;

std::mutex bundle_mutex;
std::string bundle_path = default_bundle;

std::string current_bundle()
{
	// Hands out a copy, so the lock is already released when the bundle file is read and parsed.
	std::lock_guard<std::mutex> lock(bundle_mutex);
	return bundle_path;
}

/* Socket callbacks of our own, so that a peer that went away never raises SIGPIPE. */
int bio_send(void *ctx, const unsigned char *buf, size_t len)
{
	int fd = ((rtmp_tls_conn *)ctx)->fd;
	ssize_t n = send(fd, buf, len, MSG_NOSIGNAL);
	if (n >= 0)
		return (int)n;
	/* A send time-out, like an interruption, leaves the record to be written again. */
	if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
		return MBEDTLS_ERR_SSL_WANT_WRITE;
	return errno == EPIPE || errno == ECONNRESET ? MBEDTLS_ERR_NET_CONN_RESET
						     : MBEDTLS_ERR_NET_SEND_FAILED;
}

int bio_recv(void *ctx, unsigned char *buf, size_t len)
{
	int fd = ((rtmp_tls_conn *)ctx)->fd;
	ssize_t n = recv(fd, buf, len, 0);
	if (n >= 0)
		return (int)n;
	// Unlike in bio_send, EAGAIN is not a retry here: a receive time-out becomes NET_RECV_FAILED
	// with errno untouched, which ends a handshake and lets rtmp_tls_read pass the time-out on.
	if (errno == EINTR)
		return MBEDTLS_ERR_SSL_WANT_READ;
	return errno == EPIPE || errno == ECONNRESET ? MBEDTLS_ERR_NET_CONN_RESET
						     : MBEDTLS_ERR_NET_RECV_FAILED;
}

std::string verify_text(uint32_t flags)
{
	char buf[512];
	int n = mbedtls_x509_crt_verify_info(buf, sizeof(buf), "", flags);
	std::string text = n > 0 ? std::string(buf, (size_t)n) : "";
	// mbedTLS writes one line for each failed check; keeping just the first holds the log entry to
	// one line.
	size_t nl = text.find('\n');
	if (nl != std::string::npos)
		text.resize(nl);
	return text.empty() ? "unknown error" : text;
}

} // namespace

void RTMP_TLS_SetCABundle(const char *path)
{
	// Takes effect at the next RTMP_TLS_LoadCerts; a chain that is already parsed stays as it is.
	std::lock_guard<std::mutex> lock(bundle_mutex);
	bundle_path = path ? path : default_bundle;
}

void rtmp_tls_context_create(RTMPContext *r)
{
	rtmp_tls_ctx *t = (rtmp_tls_ctx *)bzalloc(sizeof(rtmp_tls_ctx));
	mbedtls_ssl_config_init(&t->conf);
	mbedtls_ctr_drbg_init(&t->drbg);
	mbedtls_entropy_init(&t->entropy);
	mbedtls_ctr_drbg_seed(&t->drbg, mbedtls_entropy_func, &t->entropy,
			      (const unsigned char *)personalisation, sizeof(personalisation) - 1);
	t->chain = (mbedtls_x509_crt *)bzalloc(sizeof(mbedtls_x509_crt));
	mbedtls_x509_crt_init(t->chain);
	// Must be set before the load, which finds the context through it.
	r->m_tls = t;
	RTMP_TLS_LoadCerts(r);
}

void RTMP_TLS_LoadCerts(RTMPContext *r)
{
	rtmp_tls_ctx *t = (rtmp_tls_ctx *)r->m_tls;
	if (!t || !t->chain)
		return;
	std::string path = current_bundle();
	/* Certificates that do not parse are skipped; a bundle without one usable
	 * certificate counts as missing. */
	int rc = mbedtls_x509_crt_parse_file(t->chain, path.c_str());
	// A positive rc counts the certificates that did not parse and is no failure by itself;
	// version stays 0 when not one was stored.
	if (rc < 0 || t->chain->version == 0) {
		RTMP_LogMessage(RTMP_LOG_ERROR,
				"RTMP_TLS_LoadCerts: Failed to load root certificate "
				"chains, RTMPS connections will likely fail");
		mbedtls_x509_crt_free(t->chain);
		bfree(t->chain);
		// With a null chain rtmp_tls_connect sets no CA chain, and because verification is
		// required the handshake then fails.
		t->chain = nullptr;
		return;
	}
	mbedtls_ssl_conf_ca_chain(&t->conf, t->chain, nullptr);
}

void RTMP_TLS_Release(RTMPContext *r)
{
	rtmp_tls_ctx *t = (rtmp_tls_ctx *)r->m_tls;
	if (!t)
		return;
	mbedtls_ssl_config_free(&t->conf);
	mbedtls_ctr_drbg_free(&t->drbg);
	mbedtls_entropy_free(&t->entropy);
	// mbedtls_ssl_config_free does not free the CA chain it was given, so the chain is released
	// separately.
	if (t->chain) {
		mbedtls_x509_crt_free(t->chain);
		bfree(t->chain);
	}
	bfree(t);
	r->m_tls = nullptr;
}

bool rtmp_tls_connect(RTMPContext *r)
{
	static const char *tag = "RTMP_Connect1";
	rtmp_tls_ctx *t = (rtmp_tls_ctx *)r->m_tls;
	if (!t || r->m_link.host.len >= (int32_t)max_host)
		return false;

	rtmp_tls_conn *c = (rtmp_tls_conn *)bzalloc(sizeof(rtmp_tls_conn));
	mbedtls_ssl_init(&c->ssl);
	c->fd = r->m_sock.sb_socket;
	r->m_sock.sb_tls = c;

	// conf is shared by the sessions of this context and is filled in again at each connect,
	// before mbedtls_ssl_setup ties the new session to it.
	mbedtls_ssl_config_defaults(&t->conf, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
				    MBEDTLS_SSL_PRESET_DEFAULT);
	mbedtls_ssl_conf_authmode(&t->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
	mbedtls_ssl_conf_rng(&t->conf, mbedtls_ctr_drbg_random, &t->drbg);
	if (t->chain)
		mbedtls_ssl_conf_ca_chain(&t->conf, t->chain, nullptr);

	// The host text is not NUL-terminated, hence the copy. mbedTLS uses the name both for SNI and
	// for matching the certificate.
	std::string host(r->m_link.host.ptr, (size_t)r->m_link.host.len);
	if (mbedtls_ssl_setup(&c->ssl, &t->conf) != 0 ||
	    mbedtls_ssl_set_hostname(&c->ssl, host.c_str()) != 0) {
		mbedtls_ssl_free(&c->ssl);
		bfree(c);
		r->m_sock.sb_tls = nullptr;
		return false;
	}
	mbedtls_ssl_set_bio(&c->ssl, c, bio_send, bio_recv, nullptr);

	int rc;
	do {
		rc = mbedtls_ssl_handshake(&c->ssl);
	} while (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE);
	if (rc == 0)
		return true;

	// sb_tls still holds the session at this point, so the verify flags are read before
	// RTMP_Disconnect ends the connection.
	r->m_nLastError = rc;
	uint32_t flags = mbedtls_ssl_get_verify_result(&c->ssl);
	if (rc == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED && flags != 0)
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, Cert verify failed: %d (%s)", tag, (int)flags,
				verify_text(flags).c_str());
	else
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, TLS_Connect failed: -0x%x", tag,
				(unsigned)-rc);
	RTMP_Disconnect(r);
	return false;
}

void rtmp_tls_close(RTMPContext *r)
{
	rtmp_tls_conn *c = r->m_sock.sb_tls;
	if (!c)
		return;
	// The result is ignored: the session is freed whether or not the peer got the notice.
	mbedtls_ssl_close_notify(&c->ssl);
	mbedtls_ssl_free(&c->ssl);
	bfree(c);
	r->m_sock.sb_tls = nullptr;
}

int rtmp_tls_read(RTMPSockBuf *sb, char *buf, int len)
{
	for (;;) {
		int rc = mbedtls_ssl_read(&sb->sb_tls->ssl, (unsigned char *)buf, (size_t)len);
		if (rc >= 0)
			return rc;
		// An orderly close by the peer reads as end of stream, like a 0 from recv on a plain
		// socket.
		if (rc == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
			return 0;
		if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE) {
			// No data yet, but the session is intact, so this is presented as an interrupted call.
			errno = EINTR;
			return -1;
		}
		/* errno still holds the socket's reason (a receive time-out included). */
		if (rc != MBEDTLS_ERR_NET_RECV_FAILED)
			errno = ECONNRESET;
		return -1;
	}
}

int rtmp_tls_write(RTMPSockBuf *sb, const char *buf, int len)
{
	// May take fewer than len bytes and then returns that smaller count. After a "want" result
	// mbedTLS expects the same buffer and length again.
	int rc = mbedtls_ssl_write(&sb->sb_tls->ssl, (const unsigned char *)buf, (size_t)len);
	if (rc >= 0)
		return rc;
	if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE) {
		/* A full socket is told as such; anything else is tried again at once. */
		if (errno != EAGAIN && errno != EWOULDBLOCK)
			errno = EINTR;
	}
	else if (rc != MBEDTLS_ERR_NET_SEND_FAILED)
		errno = ECONNRESET;
	return -1;
}

bool rtmp_tls_pending(RTMPSockBuf *sb)
{
	// Counts bytes already decrypted inside mbedTLS, which a poll on the socket cannot see.
	return sb->sb_tls && mbedtls_ssl_get_bytes_avail(&sb->sb_tls->ssl) > 0;
}
