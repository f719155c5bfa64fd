// Strong and weak references: counting, expiry, and races between threads that take and
// drop references while the last owner lets go.
#include "core-test.h"

#include <set>
#include <thread>
#include <vector>

TEST_F(CoreTest, WeakReferenceOutlivesTheObject)
{
	destroyed_count() = 0;
	zub_source_t *source = make_source("s");
	zub_weak_source_t *weak = zub_source_get_weak_source(source);

	EXPECT_TRUE(zub_weak_source_references_source(weak, source));
	EXPECT_FALSE(zub_weak_source_references_source(weak, nullptr));
	EXPECT_FALSE(zub_weak_source_expired(weak));

	zub_source_t *strong = zub_weak_source_get_source(weak);
	EXPECT_EQ(strong, source);
	zub_object_release(reinterpret_cast<zub_object_t *>(strong));
	EXPECT_EQ(destroyed_count(), 0);

	zub_object_release(reinterpret_cast<zub_object_t *>(source));
	EXPECT_EQ(destroyed_count(), 1);
	EXPECT_TRUE(zub_weak_source_expired(weak));
	EXPECT_EQ(zub_weak_source_get_source(weak), nullptr);
	zub_weak_source_release(weak);
}

TEST_F(CoreTest, CountsFollowTheOwnersMinusOneRule)
{
	zub_output_t *output = make_output("o");
	struct zub_weak_object *control = output->context.control;
	EXPECT_EQ(control->refs, 0);
	EXPECT_EQ(control->weak_refs, 0);

	zub_output_addref(output);
	EXPECT_EQ(control->refs, 1);
	zub_weak_output_t *weak = zub_output_get_weak_output(output);
	zub_weak_output_addref(weak);
	EXPECT_EQ(control->weak_refs, 2);
	zub_weak_output_release(weak);
	zub_weak_output_release(weak);
	EXPECT_EQ(control->weak_refs, 0);

	zub_object_release(reinterpret_cast<zub_object_t *>(output));
	EXPECT_EQ(control->refs, 0);
	zub_object_release(reinterpret_cast<zub_object_t *>(output));
}

TEST_F(CoreTest, NullArgumentsAreIgnored)
{
	EXPECT_EQ(zub_source_get_ref(nullptr), nullptr);
	EXPECT_EQ(zub_encoder_get_weak_encoder(nullptr), nullptr);
	EXPECT_EQ(zub_weak_service_get_service(nullptr), nullptr);
	EXPECT_TRUE(zub_weak_object_expired(nullptr));
	zub_source_addref(nullptr);
	zub_weak_object_addref(nullptr);
	zub_weak_object_release(nullptr);
	zub_object_release(nullptr);
}

TEST_F(CoreTest, AnObjectWithoutControlGivesNoReferences)
{
	zub_service_t service = {};
	EXPECT_EQ(zub_service_get_ref(&service), nullptr);
	EXPECT_EQ(zub_service_get_weak_service(&service), nullptr);
}

/* Many threads take and drop strong references, through the object and through weak
 * references, while the creator lets go.  Exactly one destruction may happen, never while
 * a thread still holds a strong reference (the destroy function poisons the object). */
namespace
{

struct Victim {
	zub_source_t *source;
	std::atomic<int> destroyed{0};
	std::atomic<bool> poisoned{false};
};

Victim *current_victim;

void destroy_victim(void *obj)
{
	current_victim->poisoned = true;
	current_victim->destroyed++;
	destroy_object<zub_source_t>(obj);
}

} // namespace

TEST_F(CoreTest, ReferencesRaceWithTheLastRelease)
{
	const int threads = 8;
	const int rounds = 200;
	const int iterations = 200;

	for (int round = 0; round < rounds; round++) {
		Victim victim;
		current_victim = &victim;
		victim.source = make_source("victim", ZUB_SOURCE_TYPE_INPUT, "test_input", false,
					    destroy_victim);
		zub_weak_source_t *weak = zub_source_get_weak_source(victim.source);

		std::atomic<bool> go{false};
		std::atomic<int> bad{0};
		std::vector<std::thread> pool;
		for (int t = 0; t < threads; t++) {
			/* Even threads hold a strong reference of their own and take more through
			 * the object; odd threads go through their weak reference only. */
			const bool holder = t % 2 == 0;
			if (holder)
				zub_source_addref(victim.source);
			else
				zub_weak_source_addref(weak);
			pool.emplace_back([&, holder] {
				while (!go)
					std::this_thread::yield();
				for (int i = 0; i < iterations; i++) {
					zub_source_t *ref = holder
								? zub_source_get_ref(victim.source)
								: zub_weak_source_get_source(weak);
					if (!ref)
						break;
					if (victim.poisoned)
						bad++;
					zub_object_release(reinterpret_cast<zub_object_t *>(ref));
				}
				if (holder)
					zub_object_release(
					    reinterpret_cast<zub_object_t *>(victim.source));
				else
					zub_weak_source_release(weak);
			});
		}
		go = true;
		zub_object_release(reinterpret_cast<zub_object_t *>(victim.source));
		for (std::thread &th : pool)
			th.join();

		EXPECT_EQ(bad, 0);
		EXPECT_EQ(victim.destroyed, 1);
		EXPECT_TRUE(zub_weak_source_expired(weak));
		zub_weak_source_release(weak);
	}
}

TEST_F(CoreTest, GeneratedNamesStayUniqueAcrossThreads)
{
	const int threads = 8;
	const int per_thread = 100;
	std::vector<std::vector<zub_source_t *>> made(threads);
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; t++) {
		pool.emplace_back([&made, t] {
			for (int i = 0; i < per_thread; i++)
				made[t].push_back(make_source(nullptr));
		});
	}
	for (std::thread &th : pool)
		th.join();

	std::set<std::string> names;
	for (auto &list : made)
		for (zub_source_t *source : list)
			names.insert(name_of(source));
	EXPECT_EQ(names.size(), size_t(threads * per_thread));
	EXPECT_EQ(*names.begin(), "__unnamed0000");
	EXPECT_EQ(*names.rbegin(), "__unnamed0799");

	for (auto &list : made)
		for (zub_source_t *source : list)
			zub_object_release(reinterpret_cast<zub_object_t *>(source));
}

/* Lookups walk the list while other threads create and destroy objects of the same name:
 * a lookup either gets a live reference or nothing. */
TEST_F(CoreTest, LookupsRaceWithCreationAndDestruction)
{
	std::atomic<bool> stop{false};
	std::atomic<int> found{0};
	std::vector<std::thread> lookers;
	for (int t = 0; t < 4; t++) {
		lookers.emplace_back([&] {
			while (!stop) {
				zub_source_t *source = zub_get_source_by_name("churn");
				if (!source)
					continue;
				if (strcmp(name_of(source), "churn") == 0)
					found++;
				zub_object_release(reinterpret_cast<zub_object_t *>(source));
			}
		});
	}

	for (int i = 0; i < 2000; i++) {
		zub_source_t *source = make_source("churn");
		zub_object_release(reinterpret_cast<zub_object_t *>(source));
	}
	/* Keep one alive until a lookup has seen it, so the test proves lookups ran. */
	zub_source_t *last = make_source("churn");
	while (found == 0)
		std::this_thread::yield();
	stop = true;
	for (std::thread &th : lookers)
		th.join();
	zub_object_release(reinterpret_cast<zub_object_t *>(last));
	EXPECT_EQ(zub->data.first_source, nullptr);
}
