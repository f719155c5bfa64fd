/* The saved account's cipher over mbedTLS: SHA-1, the derived AES-128 key, CBC with
 * PKCS #7 padding and Base64. */
#include "encrypt-decrypted.h"

#include "util/base.h"

#include <mbedtls/base64.h>
#include <mbedtls/cipher.h>
#include <mbedtls/error.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha1.h>

#include <cstring>
#include <vector>

namespace
{

/* The longest texts the cipher takes (the sizes of the original's text buffers less
 * their terminator). */
constexpr size_t kEncryptIdentityMax = 255;
constexpr size_t kDecryptTextMax = 511;

constexpr size_t kKeySize = 16;
constexpr size_t kBlock = 16;

enum class Step { hash_object, hash_identity, derive_key, cipher_run };

void LogFailure(bool encrypting, Step step, int code)
{
	const unsigned value = (unsigned)code;
	/* These texts keep the original's "% 08x" with its blank; glibc prints it like
	 * "%08x". */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
	switch (step) {
	case Step::hash_object:
		blog(LOG_ERROR,
		     "[Encryption Decrypted] EncryptDecrypted 创建hash对象失败, 错误号: %08x",
		     value);
		break;
	case Step::hash_identity:
		if (encrypting)
			blog(LOG_ERROR,
			     "[Encryption Decrypted] EncryptDecrypted "
			     "对密钥做hash运算失败, 错误号: %08x",
			     value);
		else
			blog(LOG_ERROR,
			     "[Encryption Decrypted] EncryptDecrypted HASH摘要失败, 错误号: %08x",
			     value);
		break;
	case Step::derive_key:
		blog(LOG_ERROR,
		     "[Encryption Decrypted] EncryptDecrypted 获取会话密钥失败, 错误号: % 08x",
		     value);
		break;
	case Step::cipher_run:
		if (encrypting)
			blog(LOG_ERROR,
			     "[Encryption Decrypted] EncryptDecrypted 对称加密失败, 错误号: % 08x",
			     value);
		else
			blog(LOG_ERROR,
			     "[Encryption Decrypted] EncryptDecrypted 解密失败, 错误号: % 08x",
			     value);
		break;
	}
#pragma GCC diagnostic pop
}

/* Base64 text to bytes; an mbedTLS error code, or MBEDTLS_ERR_BASE64_INVALID_CHARACTER
 * for a text that gives no byte. */
int DecodeBase64(const std::string &text, std::vector<uint8_t> &out)
{
	size_t needed = 0;
	int ret =
	    mbedtls_base64_decode(nullptr, 0, &needed, (const uint8_t *)text.data(), text.size());
	if (ret != 0 && ret != MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL)
		return ret;
	if (needed == 0)
		return MBEDTLS_ERR_BASE64_INVALID_CHARACTER;
	out.resize(needed);
	ret = mbedtls_base64_decode(out.data(), out.size(), &needed, (const uint8_t *)text.data(),
				    text.size());
	out.resize(needed);
	return ret;
}

/* The AES-128 key from the SHA-1 hash of the identity bytes. */
class DerivedKey
{
      public:
	~DerivedKey() { mbedtls_platform_zeroize(key_, sizeof(key_)); }
	const uint8_t *bytes() const { return key_; }

	/* 0, or the step that failed with its code. */
	int make(const std::vector<uint8_t> &identity, Step &failed)
	{
		uint8_t hash[20];
		mbedtls_sha1_context sha;
		mbedtls_sha1_init(&sha);
		int ret = mbedtls_sha1_starts_ret(&sha);
		if (ret != 0) {
			failed = Step::hash_object;
		} else if ((ret = mbedtls_sha1_update_ret(&sha, identity.data(),
							  identity.size())) != 0 ||
			   (ret = mbedtls_sha1_finish_ret(&sha, hash)) != 0) {
			failed = Step::hash_identity;
		}
		mbedtls_sha1_free(&sha);
		if (ret != 0)
			return ret;

		/* The first 16 bytes of SHA-1(0x36-block ^ hash) || SHA-1(0x5C-block ^ hash)
		 * lie wholly in the first digest, so the second is never needed. */
		uint8_t pad[64];
		uint8_t digest[20];
		memset(pad, 0x36, sizeof(pad));
		for (size_t i = 0; i < sizeof(hash); i++)
			pad[i] ^= hash[i];
		ret = mbedtls_sha1_ret(pad, sizeof(pad), digest);
		if (ret == 0)
			memcpy(key_, digest, kKeySize);
		else
			failed = Step::derive_key;
		mbedtls_platform_zeroize(hash, sizeof(hash));
		mbedtls_platform_zeroize(pad, sizeof(pad));
		mbedtls_platform_zeroize(digest, sizeof(digest));
		return ret;
	}

      private:
	uint8_t key_[kKeySize] = {};
};

/* One CBC run with PKCS #7 padding and a zero IV; 0 or an mbedTLS code. */
int RunCipher(const uint8_t *key, mbedtls_operation_t op, const uint8_t *in, size_t len,
	      std::vector<uint8_t> &out)
{
	mbedtls_cipher_context_t ctx;
	mbedtls_cipher_init(&ctx);
	const uint8_t iv[kBlock] = {};
	out.assign(len + kBlock, 0);
	size_t written = 0;
	int ret =
	    mbedtls_cipher_setup(&ctx, mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_128_CBC));
	if (ret == 0)
		ret = mbedtls_cipher_setkey(&ctx, key, (int)(kKeySize * 8), op);
	if (ret == 0)
		ret = mbedtls_cipher_set_padding_mode(&ctx, MBEDTLS_PADDING_PKCS7);
	if (ret == 0)
		ret = mbedtls_cipher_crypt(&ctx, iv, sizeof(iv), in, len, out.data(), &written);
	mbedtls_cipher_free(&ctx);
	out.resize(ret == 0 ? written : 0);
	return ret;
}

/* The key of an identity text, logging the failed step; false on failure. */
bool KeyOf(const std::string &identity, size_t identity_max, bool encrypting, DerivedKey &key)
{
	std::vector<uint8_t> identity_bytes;
	int ret = identity.size() > identity_max ? MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL
						 : DecodeBase64(identity, identity_bytes);
	Step failed = Step::hash_identity;
	if (ret == 0)
		ret = key.make(identity_bytes, failed);
	if (ret != 0)
		LogFailure(encrypting, failed, ret);
	return ret == 0;
}

} // namespace

std::string Base64EncodeOneLine(const uint8_t *bytes, size_t count)
{
	if (!bytes || count == 0)
		return "";
	size_t needed = 0;
	mbedtls_base64_encode(nullptr, 0, &needed, bytes, count);
	std::string text(needed, '\0');
	size_t written = 0;
	if (mbedtls_base64_encode((uint8_t *)&text[0], text.size(), &written, bytes, count) != 0)
		return "";
	/* mbedTLS writes no line breaks, so the text is one line already. */
	text.resize(written);
	return text;
}

std::string EncryptString(const std::string &plain, const std::string &identity)
{
	DerivedKey key;
	if (!KeyOf(identity, kEncryptIdentityMax, true, key))
		return "";
	std::vector<uint8_t> cipher;
	int ret = RunCipher(key.bytes(), MBEDTLS_ENCRYPT, (const uint8_t *)plain.data(),
			    plain.size(), cipher);
	if (ret != 0) {
		LogFailure(true, Step::cipher_run, ret);
		return "";
	}
	return Base64EncodeOneLine(cipher.data(), cipher.size());
}

std::string DecryptString(const std::string &cipher, const std::string &identity)
{
	std::vector<uint8_t> cipher_bytes;
	int decoded = cipher.size() > kDecryptTextMax ? MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL
						      : DecodeBase64(cipher, cipher_bytes);
	DerivedKey key;
	if (!KeyOf(identity, kDecryptTextMax, false, key))
		return "";
	/* A cipher text that did not decode fails at the cipher run, as it would there. */
	if (decoded != 0) {
		LogFailure(false, Step::cipher_run, decoded);
		return "";
	}
	std::vector<uint8_t> plain;
	int ret = RunCipher(key.bytes(), MBEDTLS_DECRYPT, cipher_bytes.data(), cipher_bytes.size(),
			    plain);
	if (ret != 0) {
		LogFailure(false, Step::cipher_run, ret);
		return "";
	}
	std::string text((const char *)plain.data(), plain.size());
	mbedtls_platform_zeroize(plain.data(), plain.size());
	return text.substr(0, text.find('\0'));
}
