/* A crash report's packing and upload: ZipCrashFiles of a 40 MB dump, a 2 MB report and a
 * 5 MB log, then http_upload of the archive to the local live-service stand-in; beside
 * them in the same run zip -j of the same files and curl -F posting the same archive to
 * the same endpoint.  Each step runs three times; the best seconds and the ratios are
 * printed.
 *
 * The dump is a quarter pseudo-random bytes (stack and heap contents) and the rest
 * repeated register and memory-map records; report and log are text lines.
 *
 * Usage: bench-crash-pack */
#include "crash-report.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "live-service-runner.h"
#include "peer-process.h"

#include "util/tls-ca.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int repeats = 3;

void write_dump(const std::string &path, size_t size)
{
	std::mt19937_64 random(42);
	std::string record =
	    "rax=0000000000000000 rbx=00007ffd5e1c2a40 rip=00007f3a1c2b4d10 r-xp libzub.so\n";
	std::ofstream out(path, std::ios::binary);
	std::string block(1 << 20, 0);
	for (size_t written = 0; written < size; written += block.size()) {
		if ((written >> 20) % 4 == 0) {
			for (size_t i = 0; i + 8 <= block.size(); i += 8) {
				uint64_t v = random();
				memcpy(&block[i], &v, 8);
			}
		} else {
			for (size_t i = 0; i < block.size(); i++)
				block[i] = record[i % record.size()];
		}
		out.write(block.data(), (std::streamsize)block.size());
	}
}

void write_lines(const std::string &path, size_t size, const char *kind)
{
	std::ofstream out(path, std::ios::binary);
	char line[160];
	for (size_t written = 0, n = 0; written < size; n++) {
		int len = snprintf(line, sizeof(line),
				   "04:30:%02zu.%03zu: %s line %zu: module 0x%08zx state %zu\n",
				   n % 60, n % 1000, kind, n, n * 2654435761u % 0xffffffff, n % 7);
		out.write(line, len);
		written += (size_t)len;
	}
}

double best_seconds(const std::function<bool()> &step)
{
	double best = 1e9;
	for (int i = 0; i < repeats; i++) {
		auto start = std::chrono::steady_clock::now();
		if (!step())
			return -1;
		best = std::min(
		    best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
			      .count());
	}
	return best;
}

off_t file_size(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

int main()
{
	LiveServiceRunner service;
	if (!service.start()) {
		fprintf(stderr, "the live-service stand-in did not start\n");
		return 1;
	}
	service.export_environment();
	SetLiveEndpoints(LiveEndpointsFromEnvironment());
	zub_tls_set_ca_bundle(service.ca_path().c_str());

	const std::string dir = service.dir();
	const std::string dump = dir + "/Crash 2026-12-14 04-30-00.dmp";
	const std::string report = dir + "/Crash_2026-12-14_04-30-00.txt";
	const std::string log = dir + "/2026-12-14 04-00-00.txt2.txt";
	write_dump(dump, 40u << 20);
	write_lines(report, 2u << 20, "report");
	write_lines(log, 5u << 20, "log");
	const std::vector<std::string> files = {report, dump, log};

	const std::string ours_zip = dir + "/ours.zip";
	const std::string theirs_zip = dir + "/theirs.zip";
	double zip_ours = best_seconds([&] {
		remove(ours_zip.c_str());
		return ZipCrashFiles(files, ours_zip) && file_size(ours_zip) > 0;
	});
	double zip_theirs = best_seconds([&] {
		remove(theirs_zip.c_str());
		return peer::run({"zip", "-q", "-j", theirs_zip, report, dump, log}, 600000).ok();
	});
	if (zip_ours < 0 || zip_theirs < 0) {
		fprintf(stderr, "packing failed\n");
		return 1;
	}

	const std::string url = CrashUploadUrl(GetLiveEndpoints().api_host, "", "", 1765686600);
	double upload_ours = best_seconds([&] {
		std::string response;
		long status = -1;
		return http_upload(response, url, "file", "application/zip", ours_zip, status) &&
		       status == 200;
	});
	const std::string p = std::to_string(service.port());
	double upload_theirs = best_seconds([&] {
		peer::Options options;
		options.timeout_ms = 600000;
		options.stdout_path = dir + "/curl-output";
		return peer::run({"curl", "--silent", "--show-error", "--fail", "--cacert",
				  service.ca_path(), "--resolve",
				  "api.tavi.test:" + p + ":127.0.0.1", "-F",
				  "file=@" + ours_zip + ";type=application/zip", url},
				 options)
		    .ok();
	});
	if (upload_ours < 0 || upload_theirs < 0) {
		fprintf(stderr, "uploading failed\n");
		return 1;
	}

	printf("crash report: 40 MB dump, 2 MB report, 5 MB log; best of %d\n", repeats);
	printf("%-28s %10s %14s\n", "step", "seconds", "archive bytes");
	printf("%-28s %10.3f %14lld\n", "ZipCrashFiles (libzip)", zip_ours,
	       (long long)file_size(ours_zip));
	printf("%-28s %10.3f %14lld\n", "zip -j", zip_theirs, (long long)file_size(theirs_zip));
	printf("%-28s %10.3f\n", "http_upload", upload_ours);
	printf("%-28s %10.3f\n", "curl -F", upload_theirs);
	printf("ratio ZipCrashFiles/zip: %.2f\n", zip_ours / zip_theirs);
	printf("ratio http_upload/curl: %.2f\n", upload_ours / upload_theirs);
	return 0;
}
