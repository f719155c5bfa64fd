/* MD5 as RFC 1321 defines it, in the reference implementation's shape: a 64-byte buffer
 * filled by MD5Update, whole blocks transformed straight from the input. */
#include "md5.h"

#include <algorithm>
#include <cstring>

namespace
{

// Computes MD5 digests incrementally. MD5Init sets the start state, MD5Update buffers input and
// feeds 64-byte blocks to transform, and MD5Final pads, writes the digest and clears the context,
// which needs MD5Init before reuse. MD5HexString runs all three over a string and has
// MD5DigestText spell out the result.
inline uint32_t rotl(uint32_t x, int n)
{
	return (x << n) | (x >> (32 - n));
}

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z)
{
	return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z)
{
	return (x & z) | (y & ~z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z)
{
	return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z)
{
	return y ^ (x | ~z);
}

/* Shift amounts per round, and the sine-derived constants T[i] = floor(2^32 |sin(i+1)|). */
const int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
const uint32_t T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

void transform(uint32_t state[4], const uint8_t block[64])
{
	uint32_t x[16];
	// Assembles words low byte first by shifting, so the result doesn't depend on the machine's
	// byte order or the block's alignment.
	for (int i = 0; i < 16; i++)
		x[i] = (uint32_t)block[i * 4] | ((uint32_t)block[i * 4 + 1] << 8) |
		       ((uint32_t)block[i * 4 + 2] << 16) | ((uint32_t)block[i * 4 + 3] << 24);

	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
	for (int i = 0; i < 64; i++) {
		int round = i / 16;
		uint32_t f;
		int k;
		// Each round visits all 16 words once in its own order: round 1 starts with i = 16, word
		// 81 % 16 = 1, then i = 17, word 86 % 16 = 6.
		switch (round) {
		case 0:
			f = F(b, c, d);
			k = i;
			break;
		case 1:
			f = G(b, c, d);
			k = (5 * i + 1) % 16;
			break;
		case 2:
			f = H(b, c, d);
			k = (3 * i + 5) % 16;
			break;
		default:
			f = I(b, c, d);
			k = (7 * i) % 16;
			break;
		}
		// Computed before the shuffle below, which overwrites a and b.
		uint32_t next = b + rotl(a + f + x[k] + T[i], S[round][i % 4]);
		a = d;
		d = c;
		c = b;
		b = next;
	}
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
	memset(x, 0, sizeof(x));
}

void encode_le(uint8_t *out, const uint32_t *in, size_t words)
{
	for (size_t i = 0; i < words; i++) {
		out[i * 4] = (uint8_t)in[i];
		out[i * 4 + 1] = (uint8_t)(in[i] >> 8);
		out[i * 4 + 2] = (uint8_t)(in[i] >> 16);
		out[i * 4 + 3] = (uint8_t)(in[i] >> 24);
	}
}

} // namespace

void MD5Init(MD5Context *ctx)
{
	ctx->count[0] = ctx->count[1] = 0;
	ctx->state[0] = 0x67452301;
	ctx->state[1] = 0xefcdab89;
	ctx->state[2] = 0x98badcfe;
	ctx->state[3] = 0x10325476;
}

void MD5Update(MD5Context *ctx, const uint8_t *input, uint32_t len)
{
	// Bytes already waiting in the buffer, 0 to 63, derived from the bit count.
	uint32_t index = (ctx->count[0] >> 3) & 0x3f;
	// The shift drops the top three bits of len; len >> 29 adds them to the high word. For len =
	// 2^29, bits is 0 and the high word grows by 1. A sum smaller than bits means the low word
	// wrapped and carries.
	uint32_t bits = len << 3;
	ctx->count[0] += bits;
	if (ctx->count[0] < bits)
		ctx->count[1]++;
	ctx->count[1] += len >> 29;

	uint32_t part = 64 - index;
	uint32_t i = 0;
	// With 10 bytes buffered and len = 150, 54 bytes complete the buffer, one block is transformed
	// straight from input (i goes from 54 to 118), and the last 32 bytes are buffered.
	if (len >= part) {
		memcpy(&ctx->buffer[index], input, part);
		transform(ctx->state, ctx->buffer);
		// The 64-bit sum can't wrap when len is close to 2^32.
		for (i = part; (uint64_t)i + 64 <= len; i += 64)
			transform(ctx->state, &input[i]);
		index = 0;
	}
	memcpy(&ctx->buffer[index], &input[i], len - i);
}

void MD5Final(uint8_t digest[16], MD5Context *ctx)
{
	static const uint8_t padding[64] = {0x80};
	uint8_t bits[8];
	// Saved before padding, because MD5Update counts the padding too.
	encode_le(bits, ctx->count, 2);
	uint32_t index = (ctx->count[0] >> 3) & 0x3f;
	// Pads to 56 mod 64, leaving 8 bytes for the length: index 3 gives 53, while index 56 has no
	// room left and gives 64, spilling into another block.
	uint32_t pad = index < 56 ? 56 - index : 120 - index;
	MD5Update(ctx, padding, pad);
	MD5Update(ctx, bits, 8);
	encode_le(digest, ctx->state, 4);
	memset(ctx, 0, sizeof(*ctx));
}

std::string MD5HexString(const std::string &bytes)
{
	MD5Context ctx;
	MD5Init(&ctx);
	const uint8_t *data = reinterpret_cast<const uint8_t *>(bytes.data());
	for (size_t done = 0; done < bytes.size();) {
		// MD5Update takes a 32-bit length, so longer strings go in pieces of at most 2^30 bytes.
		uint32_t piece = (uint32_t)std::min<size_t>(bytes.size() - done, 1u << 30);
		MD5Update(&ctx, data + done, piece);
		done += piece;
	}
	uint8_t digest[16];
	MD5Final(digest, &ctx);
	return MD5DigestText(digest);
}

std::string MD5DigestText(const uint8_t digest[16])
{
	static const char hex[] = "0123456789abcdef";
	std::string text;
	for (int i = 0; i < 16; i++) {
		text += hex[digest[i] >> 4];
		text += hex[digest[i] & 15];
	}
	return text;
}
