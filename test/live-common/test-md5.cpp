/* MD5: the RFC 1321 test suite, input fed in pieces, zero bytes inside a string, and the
 * context cleared by MD5Final. */
#include "md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// High half of each byte first, in lower case: 0xd4 becomes "d4", the form the expected digests
// are written in.
std::string hex_of(const uint8_t digest[16])
{
	static const char hex[] = "0123456789abcdef";
	std::string text;
	for (int i = 0; i < 16; i++) {
		text += hex[digest[i] >> 4];
		text += hex[digest[i] & 15];
	}
	return text;
}

/* The digest of bytes fed in pieces of at most piece bytes. */
std::string digest_in_pieces(const std::string &bytes, size_t piece)
{
	MD5Context ctx;
	MD5Init(&ctx);
	// For the empty input the loop body never runs, so MD5Final has to produce the digest without
	// a single update.
	for (size_t at = 0; at < bytes.size(); at += piece) {
		// The last piece may be shorter: 80 bytes in pieces of 63 are fed as 63 and 17.
		size_t n = std::min(piece, bytes.size() - at);
		MD5Update(&ctx, reinterpret_cast<const uint8_t *>(bytes.data()) + at, (uint32_t)n);
	}
	uint8_t digest[16];
	MD5Final(digest, &ctx);
	return hex_of(digest);
}

// Gives 3, 10, 17 and so on. As 7 is odd, 256 steps in a row pass through every byte value once.
std::string pattern(size_t n)
{
	std::string bytes;
	for (size_t i = 0; i < n; i++)
		bytes += (char)((i * 7 + 3) % 256);
	return bytes;
}

struct Vector {
	std::string input;
	const char *digest;
};

const std::vector<Vector> &vectors()
{
	// The string with the zero needs its length, 4 + 1 + 5 = 10, because the constructor without
	// one would stop at the zero.
	static const std::vector<Vector> v = {
	    /* The RFC 1321 suite. */
	    {"", "d41d8cd98f00b204e9800998ecf8427e"},
	    {"a", "0cc175b9c0f1b6a831c399e269772661"},
	    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
	    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
	    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
	    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
	     "d174ab98d277d9f5a5611c2c9f419d9f"},
	    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
	     "57edf4a22be3c955ac49da2e2107b67a"},
	    /* A zero byte inside counts like any other. */
	    {std::string("sign\0ature", 10), "ff36b20b0dbb709d3f57d3c48381d014"},
	    /* Many blocks of every byte value. */
	    {pattern(1000), "10046f077f2082ac19676b8079f1cb1a"},
	};
	return v;
}

// MD5 works on blocks of 64 bytes. Pieces of 63 and 65 make updates end inside a block or cross
// its border, 64 hits it exactly, and 1 fills it byte by byte.
TEST(Md5Test, DigestsMatchTheKnownValuesWhateverThePieces)
{
	for (const Vector &v : vectors()) {
		EXPECT_EQ(MD5HexString(v.input), v.digest) << v.input.size() << " bytes";
		for (size_t piece : {1, 63, 64, 65})
			EXPECT_EQ(digest_in_pieces(v.input, piece), v.digest)
			    << v.input.size() << " bytes in pieces of " << piece;
	}
	EXPECT_NE(MD5HexString(std::string("sign\0ature", 10)), MD5HexString("sign"));
}

TEST(Md5Test, FinalLeavesTheContextAllZero)
{
	MD5Context ctx;
	// Filled with a non-zero pattern first, so bytes nobody wrote cannot pass as cleared by
	// chance.
	memset(&ctx, 0xa5, sizeof(ctx));
	MD5Init(&ctx);
	// 100 bytes are one full block and 36 left over, so input is still waiting in the context when
	// MD5Final runs.
	const std::string input = pattern(100);
	MD5Update(&ctx, reinterpret_cast<const uint8_t *>(input.data()), (uint32_t)input.size());
	uint8_t digest[16];
	MD5Final(digest, &ctx);
	const std::vector<uint8_t> zero(sizeof(ctx), 0);
	EXPECT_EQ(memcmp(&ctx, zero.data(), sizeof(ctx)), 0);
	EXPECT_EQ(hex_of(digest), MD5HexString(input));
}

} // namespace
