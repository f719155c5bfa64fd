/* CopyDirectory, as the old configuration root's migration uses it, beside `cp -r` doing
 * the same work in the same run: a generated tree of 5,000 files in 200 folders (200 MB,
 * sizes from 1 KiB to 80 KiB) copied by each, three rounds, best time of each kept.
 * Usage: bench-config-copy [work folder] (default: bench-config-copy.work in the current
 * folder; the folder is removed afterwards). */
#include "config-migrate.h"
#include "peer-process.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static const int folders = 200;
static const int files_per_folder = 25;
static const uint64_t total_bytes = 200ull * 1000 * 1000;

/* Writes the tree: nested two levels (20 groups of 10 folders), sizes drawn so that they
 * add up to total_bytes. */
static uint64_t generate(const fs::path &root)
{
	std::mt19937 random(1234);
	const int files = folders * files_per_folder;
	std::vector<uint64_t> sizes(files);
	uint64_t drawn = 0;
	std::uniform_int_distribution<uint64_t> size_of(1024, 80 * 1024);
	for (uint64_t &size : sizes)
		drawn += size = size_of(random);
	std::vector<char> block(80 * 1024);
	for (char &c : block)
		c = (char)random();

	uint64_t written = 0;
	for (int f = 0; f < folders; f++) {
		fs::path folder =
		    root / ("group" + std::to_string(f / 10)) / ("profile" + std::to_string(f));
		fs::create_directories(folder);
		for (int i = 0; i < files_per_folder; i++) {
			uint64_t size = sizes[f * files_per_folder + i] * total_bytes / drawn;
			size = std::min<uint64_t>(std::max<uint64_t>(size, 1), block.size());
			std::ofstream(folder / ("file" + std::to_string(i) + ".bin"),
				      std::ios::binary)
			    .write(block.data(), (std::streamsize)size);
			written += size;
		}
	}
	return written;
}

template <typename F> static double seconds_of(F &&work)
{
	auto start = std::chrono::steady_clock::now();
	work();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv)
{
	const fs::path work = fs::absolute(argc > 1 ? argv[1] : "bench-config-copy.work");
	fs::remove_all(work);
	const fs::path source = work / "source";
	uint64_t bytes = generate(source);
	printf("tree: %d files in %d folders, %.1f MB\n", folders * files_per_folder, folders,
	       bytes / 1e6);

	double best_copy = 1e9, best_cp = 1e9;
	bool ok = true;
	for (int round = 0; round < 3; round++) {
		const fs::path ours = work / ("copy" + std::to_string(round));
		const fs::path theirs = work / ("cp" + std::to_string(round));
		double copy_s = seconds_of([&]() {
			ok &= CopyDirectory(QString::fromStdString(source.string()),
					    QString::fromStdString(ours.string()), false);
		});
		double cp_s = seconds_of([&]() {
			ok &=
			    peer::run({"cp", "-r", source.string(), theirs.string()}, 600000).ok();
		});
		printf("round %d: CopyDirectory %.3f s, cp -r %.3f s\n", round + 1, copy_s, cp_s);
		best_copy = std::min(best_copy, copy_s);
		best_cp = std::min(best_cp, cp_s);
		fs::remove_all(ours);
		fs::remove_all(theirs);
	}
	fs::remove_all(work);
	if (!ok) {
		fprintf(stderr, "a copy failed\n");
		return 1;
	}
	printf("best: CopyDirectory %.3f s (%.1f MB/s), cp -r %.3f s (%.1f MB/s)\n", best_copy,
	       bytes / 1e6 / best_copy, best_cp, bytes / 1e6 / best_cp);
	printf("ratio CopyDirectory / cp -r: %.2f\n", best_copy / best_cp);
	return 0;
}
