/* The saved account's cipher: a text turned into one-line Base64 cipher text and back,
 * with a key made from the machine identity text (machine-identity.h), so a saved account
 * opens only on the machine that wrote it.
 *
 * The key is the AES-128 key that the original platform's key derivation makes from the
 * SHA-1 hash of the identity bytes (the identity text decoded from Base64): the hash XORed
 * into a 64-byte block of 0x36 and one of 0x5C, each block hashed with SHA-1, the first 16
 * bytes of the two digests.  AES-128-CBC with an all-zero IV and PKCS #7 padding, so texts
 * saved elsewhere by that platform decrypt here.  The key lives only during one call.
 *
 * This hides the token from other machines only: the key material (processor words and
 * adapter addresses) is public to anyone on the same machine.  The file holding it is
 * therefore kept readable by its user only.
 *
 * Failures are logged at error level as "[Encryption Decrypted] EncryptDecrypted " and the
 * step's text, with the mbedTLS error code; the result is then the empty text.  No state
 * between calls; any thread. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/* Base64 (standard alphabet, "=" fill) of count bytes, on one line; "" when count is 0. */
std::string Base64EncodeOneLine(const uint8_t *bytes, size_t count);

/* The cipher text of every byte of plain; "" when any step fails, or when identity is
 * longer than 255 characters or does not decode from Base64 to at least one byte. */
std::string EncryptString(const std::string &plain, const std::string &identity);

/* The plain text up to its first zero byte; "" when any step fails (a wrong identity
 * normally fails the padding check), or when the cipher text or identity is longer than
 * 511 characters or does not decode from Base64 to at least one byte. */
std::string DecryptString(const std::string &cipher, const std::string &identity);
