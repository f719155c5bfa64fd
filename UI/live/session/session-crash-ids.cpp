/* Fixed atomic buffers of the session ids for the crash report. */
#include "session-crash-ids.h"

#include <atomic>

namespace
{

/* Session and account ids of the service are a few dozen characters. */
constexpr size_t kCapacity = 128;

struct CrashIdBuffer {
	std::atomic<char> chars[kCapacity] = {};

	void publish(const std::string &id)
	{
		size_t n = id.size() < kCapacity - 1 ? id.size() : kCapacity - 1;
		/* The terminator goes first so a reader meanwhile sees a shorter text. */
		chars[0].store('\0', std::memory_order_relaxed);
		for (size_t i = n; i >= 1; i--)
			chars[i].store(i == n ? '\0' : id[i], std::memory_order_relaxed);
		if (n)
			chars[0].store(id[0], std::memory_order_release);
	}

	void copy(char *buf, size_t size) const
	{
		if (!buf || !size)
			return;
		size_t i = 0;
		if (chars[0].load(std::memory_order_acquire) != '\0') {
			for (; i + 1 < size && i < kCapacity; i++) {
				char c = chars[i].load(std::memory_order_relaxed);
				if (c == '\0')
					break;
				buf[i] = c;
			}
		}
		buf[i] = '\0';
	}
};

CrashIdBuffer session_id_buffer;
CrashIdBuffer taviid_buffer;

} // namespace

void PublishCrashSessionId(const std::string &id)
{
	session_id_buffer.publish(id);
}

void PublishCrashTaviid(const std::string &id)
{
	taviid_buffer.publish(id);
}

void CopyCrashSessionId(char *buf, size_t size)
{
	session_id_buffer.copy(buf, size);
}

void CopyCrashTaviid(char *buf, size_t size)
{
	taviid_buffer.copy(buf, size);
}
