/* A setup package of 500 MiB (by default) from the local live-service stand-in's update
 * area: Download::DownloadFile then CheckFileMd5, beside "curl --cacert CA -o FILE URL"
 * then "md5sum FILE" on the same file in the same run, each three times in turn.  Prints
 * the best seconds and MB/s of each and the ratios (updater / curl).
 *
 * Usage: bench-updater-download [MiB (default 500)] */
#include "check-md5.h"
#include "download.h"
#include "live-service-runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

double now_seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

/* Runs argv (a program from PATH) with its output to out_path; true on exit status 0. */
bool run(const std::vector<std::string> &args, const std::string &out_path)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0600);
	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		return false;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string first_word(const std::string &path)
{
	std::ifstream in(path);
	std::string word;
	in >> word;
	return word;
}

} // namespace

int main(int argc, char **argv)
{
	const long mib = argc > 1 ? atol(argv[1]) : 500;
	if (mib <= 0) {
		fprintf(stderr, "usage: %s [MiB]\n", argv[0]);
		return 2;
	}
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	setenv("TAVI_CA_BUNDLE", service.ca_path().c_str(), 1);

	/* The package: pseudo-random bytes, so nothing on the way compresses them. */
	const std::string package = service.update_dir() + "/package.bin";
	{
		std::ofstream out(package, std::ios::binary);
		std::mt19937_64 gen(7);
		std::vector<uint64_t> block(1 << 17);
		for (long i = 0; i < mib; i++) {
			for (uint64_t &v : block)
				v = gen();
			out.write(reinterpret_cast<const char *>(block.data()), 1 << 20);
		}
	}
	if (!run({"md5sum", package}, service.dir() + "/expected.md5")) {
		fprintf(stderr, "md5sum is needed\n");
		return 1;
	}
	const std::string md5 = first_word(service.dir() + "/expected.md5");
	const std::string url = service.update_url("package.bin");
	const std::string target = service.dir() + "/downloaded.bin";

	double best_ours = 1e9, best_curl = 1e9;
	for (int round = 0; round < 3; round++) {
		unlink(target.c_str());
		double t0 = now_seconds();
		bool ok = Download::get_instance().DownloadFile("package.bin", url, target) &&
			  CheckFileMd5(target, md5);
		double ours = now_seconds() - t0;
		if (!ok) {
			fprintf(stderr, "the updater's download or check failed\n");
			return 1;
		}
		unlink(target.c_str());
		t0 = now_seconds();
		ok = run({"curl", "-s", "--fail", "--cacert", service.ca_path(), "-o", target, url},
			 "/dev/null") &&
		     run({"md5sum", target}, service.dir() + "/got.md5") &&
		     first_word(service.dir() + "/got.md5") == md5;
		double curl = now_seconds() - t0;
		if (!ok) {
			fprintf(stderr, "curl and md5sum failed\n");
			return 1;
		}
		best_ours = std::min(best_ours, ours);
		best_curl = std::min(best_curl, curl);
		printf("round %d: updater %.2f s, curl+md5sum %.2f s\n", round + 1, ours, curl);
	}
	unlink(target.c_str());
	const double mb = mib * 1048576.0 / 1e6;
	printf("%ld MiB package, best of 3\n", mib);
	printf("updater (DownloadFile + CheckFileMd5): %.2f s, %.1f MB/s\n", best_ours,
	       mb / best_ours);
	printf("curl --cacert -o + md5sum:             %.2f s, %.1f MB/s\n", best_curl,
	       mb / best_curl);
	printf("ratio updater/curl (time): %.2f\n", best_ours / best_curl);
	return 0;
}
