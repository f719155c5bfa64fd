/* MD5 digests (RFC 1321) for request signatures and media-log uploads: the three-step
 * context form and the 32-character lower-case text form.  No state is shared; any
 * thread. */
#pragma once

#include <cstdint>
#include <string>

/* The running state of one digest, owned by the caller. */
struct MD5Context {
	uint32_t state[4];  /* A, B, C, D */
	uint32_t count[2];  /* bits processed so far, low word first */
	uint8_t buffer[64]; /* input not yet transformed */
};

/* Starts a digest: the initial words, no bits counted. */
void MD5Init(MD5Context *ctx);
/* Adds len bytes of input; any number of calls, pieces of any size. */
void MD5Update(MD5Context *ctx, const uint8_t *input, uint32_t len);
/* Pads, counts in the length and writes the 16-byte digest; the whole context is then
 * zero bytes. */
void MD5Final(uint8_t digest[16], MD5Context *ctx);

/* The digest of every byte of bytes (zero bytes included) as 32 characters of
 * "0123456789abcdef", high four bits first. */
std::string MD5HexString(const std::string &bytes);
/* A finished digest in that text form. */
std::string MD5DigestText(const uint8_t digest[16]);
