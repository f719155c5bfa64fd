/* Time to find and load 20 modules through the core (search, plug-in check, load, exports,
 * module calls) next to plain dlopen of 20 copies of the same file in the same run.
 * Libraries are never unloaded, so every round uses fresh copies.  Prints both times
 * and their ratio (core / dlopen). */
#include "zub.h"
#include "util/base.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

const int modules = 20;
const int rounds = 10;

fs::path make_copies(const fs::path &root, const std::string &folder)
{
	fs::path dir = root / folder;
	fs::create_directories(dir);
	chmod(dir.c_str(), 0755);
	for (int i = 0; i < modules; i++) {
		char name[32];
		snprintf(name, sizeof(name), "bench-%02d.so", i);
		fs::copy_file(BENCH_MODULE, dir / name);
	}
	return dir;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void quiet(int, const char *, va_list, void *) {}

} // namespace

int main()
{
	char tmpl[] = "/tmp/tavi-bench-modules-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	fs::path root = tmpl;
	chmod(tmpl, 0755);
	base_set_log_handler(quiet, nullptr);

	double core_total = 0, dl_total = 0;
	for (int round = 0; round < rounds; round++) {
		fs::path core_dir = make_copies(root, "core" + std::to_string(round));
		fs::path dl_dir = make_copies(root, "dl" + std::to_string(round));

		if (!zub_startup(nullptr, nullptr, nullptr))
			return 1;
		zub_add_module_path(core_dir.c_str(), (root / "data/%module%").c_str());
		auto start = std::chrono::steady_clock::now();
		zub_load_all_modules();
		core_total += seconds_since(start);
		int loaded = 0;
		zub_enum_modules([](void *param, zub_module_t *) { ++*static_cast<int *>(param); },
				 &loaded);
		zub_shutdown();
		if (loaded != modules) {
			fprintf(stderr, "only %d modules loaded\n", loaded);
			return 1;
		}

		start = std::chrono::steady_clock::now();
		for (const auto &entry : fs::directory_iterator(dl_dir)) {
			if (!dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL))
				return 1;
		}
		dl_total += seconds_since(start);
	}

	printf("%d modules, %d rounds: core find+load %.3f ms, plain dlopen %.3f ms, ratio %.2f\n",
	       modules, rounds, core_total * 1e3 / rounds, dl_total * 1e3 / rounds,
	       core_total / dl_total);
	fs::remove_all(root);
	return 0;
}
