/* The number an enumeration value holds, read without loading it as the enumeration.
 *
 * A value handed across the C interface (a C caller, a plug-in, a saved file) may be any
 * number; loading one outside the enumeration's values as the enumeration type is
 * undefined in C++.  Functions that take such a value read it here, as an integer, and
 * use it as the enumeration only once it is checked. */
#pragma once

#ifdef __cplusplus
#include <string.h>
#include <type_traits>

template <typename E> static inline long long enum_bits(const E *value)
{
	static_assert(std::is_enum<E>::value, "an enumeration");
	typename std::underlying_type<E>::type bits;
	static_assert(sizeof(bits) == sizeof(E), "the enumeration's own size");
	memcpy(&bits, value, sizeof(bits));
	return (long long)bits;
}
#endif
