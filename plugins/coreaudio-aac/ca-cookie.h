/* Reads the codec header (AudioSpecificConfig) out of a converter's magic cookie, an
 * MPEG-4 ES descriptor. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/* Fills asc with the decoder specific info of the cookie (size bytes at data) and returns
 * true when it is not empty.  Every tag, length and skip is checked against size: a
 * cookie that ends early gives false and leaves asc empty. */
bool ca_cookie_specific_info(const uint8_t *data, size_t size, std::vector<uint8_t> &asc);
