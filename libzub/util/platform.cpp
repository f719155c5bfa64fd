// Platform facts that need no system call.
#include "platform.h"

bool is_64_bit_windows(void)
{
	return true;
}
