/* Base64 (RFC 4648, with padding) for bodies that travel inside JSON. */
#pragma once

#include <string>

namespace live_service
{

std::string base64_encode(const std::string &bytes);
/* False when text is not base64. */
bool base64_decode(const std::string &text, std::string &bytes);

} // namespace live_service
