/* Per-run certificate authority and server certificate, made with OpenSSL. */
#include "test-ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace live_service
{
namespace
{

// Makes a fresh authority and a server certificate signed by it, and returns both certificates and
// the server's key as PEM text. The authority is built first because the server certificate takes
// its issuer name and key identifier from it. Each certificate is signed last, as the signature
// covers all fields and extensions set before. The authority's key is not handed out, so it is
// gone when make_server_identity returns. Owned pointers release the OpenSSL objects on every
// path, and openssl_error turns a failed step into the caller's message.
struct Free {
	void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
	void operator()(X509 *p) const { X509_free(p); }
	void operator()(BIO *p) const { BIO_free(p); }
	void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
	void operator()(BIGNUM *p) const { BN_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

// Reports the oldest queued error, usually the closest to the cause, and clears the rest so that a
// later failure does not show stale ones. With an empty queue the text is the step alone.
std::string openssl_error(const char *step)
{
	std::string text = step;
	unsigned long code = ERR_get_error();
	if (code) {
		char buf[256];
		ERR_error_string_n(code, buf, sizeof(buf));
		text += ": ";
		text += buf;
	}
	ERR_clear_error();
	return text;
}

// The context tells OpenSSL where to look: "hash" is computed from the public key of cert, and
// "keyid" is read from issuer. The key must therefore be set on cert before this is called. For
// the authority both are the same certificate.
bool add_extension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
	X509V3_CTX ctx;
	X509V3_set_ctx_nodb(&ctx);
	X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
	Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
	// X509_add_ext stores a copy, so ext still belongs to this function; -1 appends it at the end.
	return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

/* A certificate for key with the given common name, issued by issuer (itself when null). */
Owned<X509> make_cert(EVP_PKEY *key, const std::string &common_name, X509 *issuer)
{
	Owned<X509> cert(X509_new());
	// A random serial keeps certificates of different runs apart. Its 120 bits stay within the 20
	// octets X.509 allows.
	Owned<BIGNUM> serial(BN_new());
	// Versions are encoded from zero, so 2 means X.509 v3, the version that can carry extensions.
	if (!cert || !serial || X509_set_version(cert.get(), 2) != 1 ||
	    BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
	    !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
		return nullptr;
	// Starting an hour back lets a client whose clock runs slightly behind accept the certificate.
	X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
	X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
	X509_NAME *name = X509_get_subject_name(cert.get());
	X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, (const unsigned char *)"Tavicast test",
				   -1, -1, 0);
	X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
				   (const unsigned char *)common_name.c_str(), -1, -1, 0);
	// name points into cert itself, and the setter copies it, so the authority ends up with equal
	// subject and issuer names.
	X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
	if (X509_set_pubkey(cert.get(), key) != 1)
		return nullptr;
	return cert;
}

Owned<EVP_PKEY> make_key()
{
	return Owned<EVP_PKEY>(EVP_EC_gen("P-256"));
}

bool to_pem(X509 *cert, std::string &out)
{
	Owned<BIO> bio(BIO_new(BIO_s_mem()));
	if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
		return false;
	char *data = nullptr;
	// The pointer leads into the BIO's own buffer, which has no terminator and goes away with bio,
	// so the text is copied by length.
	long len = BIO_get_mem_data(bio.get(), &data);
	out.assign(data, (size_t)len);
	return true;
}

bool key_to_pem(EVP_PKEY *key, std::string &out)
{
	Owned<BIO> bio(BIO_new(BIO_s_mem()));
	// No cipher and no passphrase are given, so the key comes out unencrypted and the caller has
	// to guard the text.
	if (!bio ||
	    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
		return false;
	char *data = nullptr;
	long len = BIO_get_mem_data(bio.get(), &data);
	out.assign(data, (size_t)len);
	return true;
}

} // namespace

bool make_server_identity(const std::vector<std::string> &dns_names,
			  const std::vector<std::string> &ip_addresses, ServerIdentity &out,
			  std::string &err)
{
	Owned<EVP_PKEY> ca_key = make_key();
	Owned<EVP_PKEY> server_key = make_key();
	if (!ca_key || !server_key) {
		err = openssl_error("key generation");
		return false;
	}

	Owned<X509> ca = make_cert(ca_key.get(), "Tavicast live-service stand-in CA", nullptr);
	// The subject key identifier has to be on the authority before the server certificate is
	// built: the "keyid:always" extension there copies it and fails without it.
	if (!ca || !add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
	    !add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
	    !add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
	    X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) {
		err = openssl_error("authority certificate");
		return false;
	}

	std::string san;
	for (const std::string &name : dns_names)
		san += (san.empty() ? "DNS:" : ",DNS:") + name;
	for (const std::string &ip : ip_addresses)
		san += (san.empty() ? "IP:" : ",IP:") + ip;
	Owned<X509> server =
	    make_cert(server_key.get(), dns_names.empty() ? "localhost" : dns_names[0], ca.get());
	if (!server ||
	    !add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
	    !add_extension(server.get(), ca.get(), NID_key_usage,
			   "critical,digitalSignature,keyEncipherment") ||
	    !add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
	    !add_extension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
	    !add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
	    !add_extension(server.get(), ca.get(), NID_subject_alt_name, san) ||
	    X509_sign(server.get(), ca_key.get(), EVP_sha256()) == 0) {
		err = openssl_error("server certificate");
		return false;
	}

	// The texts are written one after another, so after a failure out may be partly filled; use it
	// only when the result is true.
	if (!to_pem(ca.get(), out.ca_cert_pem) || !to_pem(server.get(), out.server_cert_pem) ||
	    !key_to_pem(server_key.get(), out.server_key_pem)) {
		err = openssl_error("PEM output");
		return false;
	}
	return true;
}

} // namespace live_service
