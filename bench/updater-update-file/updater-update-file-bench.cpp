/* Reading a large update file: Updater::ParseJson on an incremental update of 100,000
 * entries (by default) that all name the main program (each goes before the others), and
 * on as many entries naming other files (each goes after).  Beside it, in the same run,
 * jq puts the same entries in the same order (main program entries first, the one read
 * last leading).  Each three times in turn; prints the best seconds of each, the ratio of
 * the two cases (main program / other files: about 1 when the reading is linear) and each
 * case's ratio to jq.
 *
 * Usage: bench-updater-update-file [entries (default 100000)] [work folder] */
#include "peer-process.h"
#include "update-file.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

double now_seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

/* An incremental update file of count entries, each naming name(i). */
template <typename Name> QByteArray update_file(int count, Name name)
{
	std::string text = R"({"update_type":1,"increase_data":[)";
	for (int i = 0; i < count; i++)
		text += std::string(i ? "," : "") + R"({"file_name":")" + name(i) +
			R"(","download_url":"https://cdn.tavi.test/u/)" + std::to_string(i) +
			R"(","file_md5":"0123456789abcdef0123456789abcdef","change_type":"add"})";
	return QByteArray::fromStdString(text + "]}");
}

/* Seconds ParseJson takes on text; exits when it refuses it or keeps another count. */
double parse_seconds(const QByteArray &text, int count)
{
	Updater updater;
	const double start = now_seconds();
	const int result = updater.ParseJson(text);
	const double seconds = now_seconds() - start;
	if (result != 0 || updater.data.increase_data.size() != (size_t)count) {
		fprintf(stderr, "ParseJson refused the file\n");
		exit(1);
	}
	return seconds;
}

/* jq's program doing the same ordering; it prints the count only. */
const char *const kJqOrder =
    "[.increase_data[] | .file_name |= gsub(\"\\\\\\\\\"; \"/\")] as $all"
    " | ([$all[] | select(.file_name == \"bin/64bit/Tavicast64\")] | reverse)"
    "   + [$all[] | select(.file_name != \"bin/64bit/Tavicast64\")] | length";

/* Seconds jq takes on the file at path; -1 when it is missing or failed. */
double jq_seconds(const std::string &path, int count)
{
	const double start = now_seconds();
	const peer::Result run = peer::run({"jq", kJqOrder, path}, 600000);
	const double seconds = now_seconds() - start;
	return run.ok() && atoi(run.output.c_str()) == count ? seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
	const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
	const fs::path work =
	    argc > 2 ? fs::path(argv[2]) : fs::path("bench-updater-update-file.work");
	fs::create_directories(work);
	const QByteArray main_entries =
	    update_file(count, [](int) { return std::string(kMainProgramFileName); });
	const QByteArray other_entries =
	    update_file(count, [](int i) { return "data/file" + std::to_string(i) + ".ini"; });
	const std::string main_path = (work / "main.json").string(),
			  other_path = (work / "other.json").string();
	std::ofstream(main_path, std::ios::binary).write(main_entries.data(), main_entries.size());
	std::ofstream(other_path, std::ios::binary)
	    .write(other_entries.data(), other_entries.size());

	double main_best = 1e9, other_best = 1e9, jq_main = 1e9, jq_other = 1e9;
	for (int round = 0; round < 3; round++) {
		main_best = std::min(main_best, parse_seconds(main_entries, count));
		other_best = std::min(other_best, parse_seconds(other_entries, count));
		const double jm = jq_seconds(main_path, count), jo = jq_seconds(other_path, count);
		jq_main = jm < 0 ? -1 : std::min(jq_main, jm);
		jq_other = jo < 0 ? -1 : std::min(jq_other, jo);
	}
	fs::remove_all(work);

	printf("entries: %d (%.1f MB each file)\n", count, main_entries.size() / 1e6);
	printf("ParseJson, main program entries: %.3f s\n", main_best);
	printf("ParseJson, other entries:        %.3f s\n", other_best);
	printf("ratio main program / other:      %.2f\n", main_best / other_best);
	if (jq_main < 0 || jq_other < 0) {
		printf("jq: not run (missing or failed)\n");
		return 0;
	}
	printf("jq, main program entries:        %.3f s\n", jq_main);
	printf("jq, other entries:               %.3f s\n", jq_other);
	printf("ratio ParseJson / jq:            %.2f (main program), %.2f (other)\n",
	       main_best / jq_main, other_best / jq_other);
	return 0;
}
