/* RTMPS: publishing through a TLS front to nginx with a test CA, and the verification
 * failures: an unknown CA, a host name the certificate does not name, no CA bundle. */
#include "media-fixture.h"
#include "nginx-rtmp.h"
#include "session-fixture.h"
#include "tls-peer.h"

namespace
{

// Checks RTMPS connections from the client through stunnel to nginx, once with the matching CA and
// then with three setups that must fail verification. TlsIngest brings up the certificates, nginx
// and stunnel, and its ok flag has to be checked before url() is used. BundleScope sets the
// process-wide CA bundle around one Publisher and clears it afterwards, so a case cannot inherit
// the bundle of the case before.
struct TlsIngest {
	NginxRtmp nginx;
	tls::Stunnel stunnel;
	std::string pki;
	bool ok = false;
	TlsIngest()
	{
		pki = tls::make_test_pki(media::dir());
		// The order matters: stunnel needs the certificate folder and the port nginx got, and &&
		// stops at the first step that fails.
		ok = !pki.empty() && nginx.start() && stunnel.start(pki, nginx.port());
	}
	std::string url(const std::string &host, const std::string &scheme = "rtmps") const
	{
		return scheme + "://" + host + ":" + std::to_string(stunnel.port()) + "/live";
	}
};

/* Contexts take the bundle when they are created: set it around each publisher. */
struct BundleScope {
	explicit BundleScope(const std::string &path) { RTMP_TLS_SetCABundle(path.c_str()); }
	~BundleScope() { RTMP_TLS_SetCABundle(nullptr); }
};

} // namespace

TEST(RtmpTls, PublishThroughTlsFront)
{
	TlsIngest ingest;
	ASSERT_TRUE(ingest.ok);
	BundleScope bundle(ingest.pki + "/ca.pem");
	Publisher pub(ingest.url("localhost"), {"tls-stream"});
	// Created after the publisher, so it captures from the connect onwards.
	RtmpLogCapture log(RTMP_LOG_WARNING);
	ASSERT_TRUE(RTMP_Connect(&pub.r, nullptr)) << pub.r.m_nLastError;
	ASSERT_NE(pub.r.m_sock.sb_tls, nullptr);
	EXPECT_TRUE(RTMP_OpenStream(&pub.r, 0));
	RTMP_Disconnect(&pub.r);
	EXPECT_EQ(pub.r.m_sock.sb_tls, nullptr);
	EXPECT_TRUE(ingest.nginx.wait_for_log("publish: name='tls-stream'"));
}

TEST(RtmpTls, VerificationFailures)
{
	TlsIngest ingest;
	ASSERT_TRUE(ingest.ok);
	struct {
		const char *what;
		std::string bundle;
		std::string host;
		int error;
		const char *log;
	} cases[] = {
	    {"unknown CA", ingest.pki + "/other-ca.pem", "localhost", -0x2700,
	     "RTMP_Connect1, Cert verify failed: "},
	    {"host name not in the certificate", ingest.pki + "/ca.pem", "127.0.0.1", -0x2700,
	     "RTMP_Connect1, Cert verify failed: "},
	    {"no CA bundle", ingest.pki + "/missing.pem", "localhost", -0x7680,
	     "RTMP_Connect1, TLS_Connect failed: -0x7680"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		// The capture starts before the publisher exists, so messages logged while its context is
		// created count too.
		RtmpLogCapture log;
		BundleScope bundle(c.bundle);
		Publisher pub(ingest.url(c.host), {"key"});
		EXPECT_FALSE(RTMP_Connect(&pub.r, nullptr));
		EXPECT_EQ(pub.r.m_nLastError, c.error);
		EXPECT_TRUE(log.has(c.log));
		EXPECT_FALSE(RTMP_IsOpen(&pub.r));
		if (c.error == -0x7680) {
			EXPECT_TRUE(log.has("RTMP_TLS_LoadCerts: Failed to load root certificate "
					    "chains, RTMPS connections will likely fail"));
		}
	}
}
