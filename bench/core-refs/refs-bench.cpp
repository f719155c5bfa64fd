/* Strong reference get/release pairs per second on one core object, with 1 and 8
 * threads, next to std::shared_ptr copy/release of one shared object in the same run.
 * Prints both rates and their ratio (core / shared_ptr; above 1 means the core is
 * faster). */
#include "zub-internal.h"
#include "zub-source-internal.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{

const long pairs_per_thread = 4000000;

template <typename F> double pairs_per_second(int threads, F work)
{
	std::vector<std::thread> pool;
	auto start = std::chrono::steady_clock::now();
	for (int t = 0; t < threads; t++)
		pool.emplace_back(work);
	for (std::thread &th : pool)
		th.join();
	std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
	return (double)pairs_per_thread * threads / took.count();
}

void destroy_source(void *obj)
{
	zub_source_t *source = static_cast<zub_source_t *>(obj);
	zub_context_free(&source->context);
	bfree(source);
}

} // namespace

int main()
{
	if (!zub_startup(nullptr, nullptr, nullptr))
		return 1;

	zub_source_t *source = static_cast<zub_source_t *>(bzalloc(sizeof(zub_source_t)));
	zub_context_init(&source->context, ZUB_OBJ_TYPE_SOURCE, nullptr, "bench", nullptr, false);
	zub_context_init_control(&source->context, source, destroy_source);
	zub_context_link(&source->context, &zub->data.sources_mutex, &zub->data.first_source);

	auto shared = std::make_shared<int>(1);

	for (int threads : {1, 8}) {
		double core = pairs_per_second(threads, [source] {
			for (long i = 0; i < pairs_per_thread; i++) {
				zub_source_t *ref = zub_source_get_ref(source);
				zub_object_release(reinterpret_cast<zub_object_t *>(ref));
			}
		});
		double std_rate = pairs_per_second(threads, [&shared] {
			for (long i = 0; i < pairs_per_thread; i++) {
				std::shared_ptr<int> copy = shared;
				(void)copy;
			}
		});
		printf("threads %d: core get_ref/release %.1f M pairs/s, shared_ptr copy/release "
		       "%.1f M pairs/s, ratio %.2f\n",
		       threads, core / 1e6, std_rate / 1e6, core / std_rate);
	}

	zub_object_release(reinterpret_cast<zub_object_t *>(source));
	zub_shutdown();
	return 0;
}
