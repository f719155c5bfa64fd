/* Singleton: one instance for concurrent first callers, and a retry after a constructor
 * that threw. */
#include "singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{

// Atomic because, if the guarantee broke, two constructors could count at the same time.
std::atomic<int> slow_constructions{0};

class SlowService : public Singleton<SlowService>
{
	// The constructor is private, so the base needs this to create the instance.
	friend class Singleton<SlowService>;
	SlowService()
	{
		slow_constructions++;
		/* Widens the window in which a second first caller arrives. */
		for (int i = 0; i < 1000; i++)
			std::this_thread::yield();
	}
};

std::atomic<int> failing_attempts{0};

class FailsOnce : public Singleton<FailsOnce>
{
	friend class Singleton<FailsOnce>;
	FailsOnce()
	{
		// The old value is tested: the first attempt sees 0 and throws, the second sees 1 and
		// completes, which makes two attempts in all.
		if (failing_attempts++ == 0)
			throw std::runtime_error("first construction fails");
	}
};

} // namespace

TEST(Singleton, TwoFirstCallersGetOneInstanceConstructedOnce)
{
	std::atomic<bool> go{false};
	SlowService *seen[2] = {nullptr, nullptr};
	std::thread callers[2];
	for (int i = 0; i < 2; i++) {
		callers[i] = std::thread([&, i]() {
			// Both threads wait here until they are released together; otherwise the first could
			// finish constructing before the second had even started.
			while (!go)
				std::this_thread::yield();
			seen[i] = &SlowService::get_instance();
		});
	}
	go = true;
	for (std::thread &t : callers)
		t.join();
	EXPECT_EQ(seen[0], seen[1]);
	EXPECT_EQ(&SlowService::get_instance(), seen[0]);
	EXPECT_EQ(slow_constructions.load(), 1);
}

TEST(Singleton, AThrowingConstructorIsTriedAgainOnTheNextCall)
{
	EXPECT_THROW(FailsOnce::get_instance(), std::runtime_error);
	FailsOnce &instance = FailsOnce::get_instance();
	EXPECT_EQ(&FailsOnce::get_instance(), &instance);
	EXPECT_EQ(failing_attempts.load(), 2);
}
