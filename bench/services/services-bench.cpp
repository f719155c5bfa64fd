/* Time to resolve a service's bitrate caps from a catalogue of thousands of entries, per
 * call, through the common service's get_max_bitrate (read, parse, find, matrix), next to
 * jq doing the same lookup on the same file in the same run (one jq process per call, as
 * a script would).  Prints both per-call times and their ratio (jq / service). */
#include "zub-internal.h"
#include "util/base.h"

#include "services-options.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Builds a throwaway configuration directory with a generated catalogue, loads the services module
// on it, and times the same lookup through the module and through jq. Both sides read the same
// file and look for the same name, and the fixed 1280x720 at 30 fps format given to the module
// matches the condition written into the jq filter. The exit code therefore also checks agreement:
// it is 2 when the two caps differ. The environ declaration lets the spawned jq inherit this
// process's environment.
extern char **environ;
namespace fs = std::filesystem;

namespace
{

const int entries = 5000;
const int service_calls = 200;
const int jq_calls = 20;
// An alternative name of the last entry, so a search from the front passes every other service
// first. Entry 4999 also has a bitrate matrix, since 4999 % 10 is 9; its 720p30 cap is 2000 + 4999
// = 6999, while its plain maximum is 3000 + 4999 = 7999, so a lookup that ignores the matrix shows
// up in the result.
const char *const wanted = "Service 4999 (old)";

/* Every entry has servers and recommendations; every tenth a bitrate matrix. */
void write_catalogue(const fs::path &path)
{
	std::ofstream out(path);
	out << "{\"format_version\": 3, \"services\": [\n";
	for (int i = 0; i < entries; i++) {
		out << "{\"name\": \"Service " << i
		    << "\", \"common\": " << (i % 7 == 0 ? "true" : "false")
		    << ", \"alt_names\": [\"Service " << i << " (old)\"], \"servers\": ["
		    << "{\"name\": \"Primary\", \"url\": \"rtmp://a" << i << ".example/live\"},"
		    << "{\"name\": \"Backup\", \"url\": \"rtmp://b" << i << ".example/live\"}],"
		    << " \"recommended\": {\"keyint\": 2, \"max video bitrate\": " << 3000 + i
		    << ", \"max audio bitrate\": 160";
		if (i % 10 == 9)
			out << ", \"bitrate matrix\": [{\"res\": \"1920x1080\", \"fps\": 60, "
			       "\"max bitrate\": 9000}, {\"res\": \"1280x720\", \"fps\": 30, "
			       "\"max bitrate\": "
			    << 2000 + i << "}]";
		// JSON allows no comma after the last element, so entry 4999 ends with a bare newline.
		out << "}}" << (i + 1 < entries ? ",\n" : "\n");
	}
	out << "]}\n";
}

// Stands in for a running video output, so the module has a resolution and frame rate to look up
// in the matrix.
bool video_720p30(struct services_video_format *format)
{
	*format = {30, 1, 1280, 720};
	return true;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* Runs jq once for the same lookup; its printed cap, or -1. */
int jq_cap(const fs::path &catalogue, const fs::path &out_file)
{
	// Takes the first service whose name or alternative names match, then the first matrix row for
	// 1280x720 with at least 30 fps. Without such a row it falls back to the plain maximum, then
	// to 0. The small addition tolerates rounding in fps.
	const std::string filter =
	    "[.services[] | select(.name == $n or ((.alt_names // []) | index($n)))][0]"
	    " | .recommended | ((.[\"bitrate matrix\"] // [])"
	    " | map(select(.res == \"1280x720\" and .fps + 0.0000001 >= 30))[0][\"max bitrate\"])"
	    " // .[\"max video bitrate\"] // 0";
	std::vector<std::string> args = {"jq",   "-r",   "--arg",           "n",
					 wanted, filter, catalogue.string()};
	// These pointers refer to the strings in args, which must stay alive and unchanged until the
	// spawn; the array has to end with a null pointer.
	std::vector<char *> argv;
	for (std::string &arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Sends jq's standard output to the file, truncated on each call so that an earlier answer
	// cannot be read again.
	posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0600);
	pid_t pid;
	int err = posix_spawnp(&pid, "jq", &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (err)
		return -1;
	int status = 0;
	// Waiting first ensures that jq has finished writing before the file is read.
	waitpid(pid, &status, 0);
	int cap = -1;
	// An empty file leaves cap at -1, while text that is not a number sets it to 0.
	std::ifstream(out_file) >> cap;
	return cap;
}

void quiet(int, const char *, va_list, void *) {}

} // namespace

int main()
{
	// A writable array, because mkdtemp replaces the X characters in place.
	char tmpl[] = "/tmp/tavi-bench-services-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	fs::path root = tmpl;
	fs::create_directories(root / "config/stream-services");
	fs::create_directories(root / "data");
	const fs::path catalogue = root / "config/stream-services/services.json";
	write_catalogue(catalogue);
	base_set_log_handler(quiet, nullptr);

	zub_module_t *module = nullptr;
	if (!zub_startup("en-US", (root / "config").c_str(), nullptr) ||
	    zub_open_module(&module, BENCH_SERVICES_MODULE, (root / "data").c_str()) != 0 ||
	    !zub_init_module(module)) {
		fprintf(stderr, "could not load the stream-services module\n");
		return 1;
	}
	// The setter lives in the loaded module, so it is looked up there by name. It is called before
	// the service is created and queried.
	auto set_options = reinterpret_cast<void (*)(const stream_services_options *)>(
	    dlsym(zub_get_module_lib(module), "stream_services_set_options"));
	stream_services_options options = {};
	options.video_format = video_720p30;
	set_options(&options);

	const zub_service_info *common = nullptr;
	// common ends up pointing into the core's own type table, not at a copy.
	for (size_t i = 0; i < zub->service_types.num; i++)
		if (strcmp(zub->service_types.array[i].id, "rtmp_common") == 0)
			common = &zub->service_types.array[i];
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "service", wanted);
	void *service = common->create(settings, nullptr);

	int video = 0, audio = 0;
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < service_calls; i++)
		common->get_max_bitrate(service, &video, &audio);
	const double ours = seconds_since(start) / service_calls;

	const fs::path out_file = root / "jq-out.txt";
	int jq_result = 0;
	start = std::chrono::steady_clock::now();
	// Each pass pays for starting a process as well as for the lookup, and only the last answer is
	// kept for the comparison.
	for (int i = 0; i < jq_calls; i++)
		jq_result = jq_cap(catalogue, out_file);
	const double theirs = seconds_since(start) / jq_calls;

	// The size has to be read before remove_all deletes the catalogue.
	const double kib = (double)fs::file_size(catalogue) / 1024.0;
	common->destroy(service);
	zub_data_release(settings);
	zub_shutdown();
	fs::remove_all(root);

	printf("catalogue: %d services, %.1f KiB\n", entries, kib);
	printf("cap found: service %d kbit/s, jq %d kbit/s\n", video, jq_result);
	printf("rtmp_common get_max_bitrate: %.3f ms per call (%d calls)\n", ours * 1e3,
	       service_calls);
	printf("jq (one process per lookup): %.3f ms per call (%d calls)\n", theirs * 1e3,
	       jq_calls);
	printf("ratio jq / service: %.2f\n", theirs / ours);
	return video == jq_result ? 0 : 2;
}
