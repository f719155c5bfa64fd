/* An incremental update of 300 files, 200 MiB in all (by default), from the local
 * live-service stand-in's update area into a run tree where every file already exists:
 * IncrementalUpdater::Start (downloads, MD5 checks, replacements, the fake studio's start
 * with the end hook recording it), beside a shell loop doing the same work in the same run
 * ("curl --cacert" per file, "md5sum -c", "cp" into a copy of the tree).  Each three times
 * in turn; prints the best seconds of each and the ratio (updater / shell).
 *
 * Usage: bench-updater-incremental [files (default 300)] [MiB (default 200)] */
#include "incremental-updater.h"
#include "live-service-runner.h"
#include "md5.h"
#include "updater-ends.h"
#include "updater-paths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

double now_seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

void write_file(const fs::path &path, const std::string &bytes)
{
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << bytes;
}

void ended(int, pid_t) {}

} // namespace

int main(int argc, char **argv)
{
	const long files = argc > 1 ? atol(argv[1]) : 300;
	const long mib = argc > 2 ? atol(argv[2]) : 200;
	if (files <= 0 || mib <= 0) {
		fprintf(stderr, "usage: %s [files] [MiB]\n", argv[0]);
		return 2;
	}
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	setenv("TAVI_CA_BUNDLE", service.ca_path().c_str(), 1);
	const fs::path work = service.dir() + "/bench";
	const fs::path ours_root = work / "ours", shell_root = work / "shell";
	fs::create_directories(work);
	setenv("TAVI_CONFIG_ROOT", (work / "config").c_str(), 1);
	SetUpdaterProgramDir(QString::fromStdString((ours_root / "bin/64bit").string()));
	SetUpdaterEndHook(ended);

	/* Pseudo-random files, so nothing on the way compresses them. */
	const size_t size = (size_t)(mib * 1048576 / files);
	std::mt19937_64 gen(11);
	UpdateData data;
	data.update_type = 1;
	std::string script = "set -e\ncd '" + work.string() + "'\nmkdir -p dl\n";
	std::string md5_list;
	for (long i = 0; i < files; i++) {
		std::string bytes(size, '\0');
		for (size_t j = 0; j + 8 <= size; j += 8) {
			const uint64_t v = gen();
			memcpy(&bytes[j], &v, 8);
		}
		const std::string name = "lib/part" + std::to_string(i % 10) + "/file" +
					 std::to_string(i) + ".bin";
		const std::string served = "f" + std::to_string(i);
		write_file(fs::path(service.update_dir()) / served, bytes);
		const std::string url = service.update_url(served);
		data.increase_data.push_back({name, url, MD5HexString(bytes), "add", ""});
		script += "mkdir -p \"dl/$(dirname " + name + ")\"\ncurl -s --fail --cacert '" +
			  service.ca_path() + "' -o 'dl/" + name + "' '" + url + "'\n";
		md5_list += MD5HexString(bytes) + "  dl/" + name + "\n";
	}
	std::ofstream(work / "list.md5") << md5_list;
	script += "md5sum -c --quiet list.md5\ncp -r dl/. shell/\n";
	std::ofstream(work / "loop.sh") << script;

	double best_ours = 1e9, best_shell = 1e9;
	for (int round = 0; round < 3; round++) {
		/* Both trees hold the old version of every file. */
		std::error_code ec;
		fs::remove_all(ours_root, ec);
		fs::remove_all(shell_root, ec);
		fs::remove_all(work / "dl", ec);
		for (const IncreaseData &e : data.increase_data) {
			write_file(ours_root / e.file_name, "old");
			write_file(shell_root / e.file_name, "old");
		}
		write_file(ours_root / "bin/64bit/Tavicast64", "#!/bin/sh\n");
		fs::permissions(ours_root / "bin/64bit/Tavicast64", fs::perms::owner_all);

		double t0 = now_seconds();
		IncrementalUpdater updater;
		const bool ok = updater.Start(data) == 0;
		const double ours = now_seconds() - t0;
		t0 = now_seconds();
		const bool shell_ok = system(("sh '" + (work / "loop.sh").string() + "'").c_str()) == 0;
		const double shell = now_seconds() - t0;
		if (!ok || !shell_ok) {
			fprintf(stderr, "the %s failed\n", ok ? "shell loop" : "incremental update");
			return 1;
		}
		best_ours = std::min(best_ours, ours);
		best_shell = std::min(best_shell, shell);
		printf("round %d: updater %.2f s, shell loop %.2f s\n", round + 1, ours, shell);
	}
	printf("%ld files, %ld MiB, best of 3\n", files, mib);
	printf("updater (IncrementalUpdater::Start): %.2f s\n", best_ours);
	printf("curl per file + md5sum -c + cp:      %.2f s\n", best_shell);
	printf("ratio updater/shell (time): %.2f\n", best_ours / best_shell);
	return 0;
}
