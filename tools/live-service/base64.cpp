/* Base64 over OpenSSL's block coder. */
#include "base64.h"

#include <openssl/evp.h>

namespace live_service
{

std::string base64_encode(const std::string &bytes)
{
	// Four characters for every three bytes begun, plus one for the terminating zero the coder
	// writes: 5 bytes need 9, of which 8 remain after the resize.
	std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
	int n = EVP_EncodeBlock((unsigned char *)&out[0], (const unsigned char *)bytes.data(),
				(int)bytes.size());
	out.resize(n < 0 ? 0 : (size_t)n);
	return out;
}

bool base64_decode(const std::string &text, std::string &bytes)
{
	if (text.size() % 4 != 0)
		return false;
	std::string out(text.size() / 4 * 3 + 1, '\0');
	int n = EVP_DecodeBlock((unsigned char *)&out[0], (const unsigned char *)text.data(),
				(int)text.size());
	if (n < 0)
		return false;
	/* The block coder counts the padding as zero bytes. */
	size_t len = (size_t)n;
	// "TQ==" decodes to three bytes; its two padding signs reduce that to the single byte "M".
	for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && len > 0; i--)
		len--;
	out.resize(len);
	bytes = std::move(out);
	return true;
}

} // namespace live_service
