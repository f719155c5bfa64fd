/* The beauty settings' save and load cycle beside Python's json: N cycles of
 * BeautySetting::SaveConfig then BeautySetting::LoadEngine (read the account's file,
 * turn it into commands, queue the write for the graphics thread) on the shipped
 * configuration, with the core's video running; then one python3 process reading and
 * rewriting the same file N times with json; milliseconds per cycle and the ratio, in
 * the same run.
 *
 *   bench-beauty-config [cycles]       (default 1000) */
#include "beauty-setting.h"
#include "peer-process.h"
#include "source-read-back.h"

#include <zub-video.h>
#include <zub.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{

double now_ms()
{
	using namespace std::chrono;
	return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool start_core()
{
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	if (!zub_startup("en-US", nullptr, nullptr))
		return false;
	return reset_rgba_video(TAVI_GFX_OPENGL_MODULE, 320, 180, 30) == ZUB_VIDEO_SUCCESS;
}

const char *kPython = R"(
import json, sys, time
path, n = sys.argv[1], int(sys.argv[2])
start = time.perf_counter()
for _ in range(n):
    with open(path, encoding="utf-8") as f:
        config = json.load(f)
    config["enableBeauty"] = True
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False)
    import os
    os.replace(path + ".tmp", path)
print("ms_per_cycle %.4f" % ((time.perf_counter() - start) * 1000.0 / n))
)";

} // namespace

int main(int argc, char **argv)
{
	const int cycles = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
	char tmpl[] = "/tmp/tavi-bench-beauty-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	const std::string root = tmpl;
	setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
	unsetenv("DISPLAY");
	if (!start_core()) {
		fprintf(stderr, "the core did not start\n");
		return 1;
	}

	BeautySetting &model = Singleton<BeautySetting>::get_instance();
	model.LoadEngine(); /* the shipped file */
	double total = 0;
	for (int i = 0; i < cycles; i++) {
		const double start = now_ms();
		model.SaveConfig();
		model.LoadEngine();
		total += now_ms() - start;
	}
	/* Every queued write has run before the core stops. */
	model.InspectCommand([](zub_data_t *) {});
	const double ours = total / cycles;
	const std::string file = model.GetConfigPath();
	zub_shutdown();

	peer::Result py = peer::run({"python3", "-c", kPython, file, std::to_string(cycles)}, 600000);
	double theirs = 0;
	if (!py.ok() || sscanf(py.output.c_str(), "ms_per_cycle %lf", &theirs) != 1) {
		fprintf(stderr, "python3 failed\n");
		fs::remove_all(root);
		return 1;
	}
	printf("configuration: %s (%ju bytes)\n", file.c_str(), (uintmax_t)fs::file_size(file));
	printf("BeautySetting SaveConfig + LoadEngine: %.4f ms per cycle (%d cycles)\n", ours,
	       cycles);
	printf("python3 json read + rewrite:          %.4f ms per cycle\n", theirs);
	printf("ratio (ours / python): %.2f\n", theirs > 0 ? ours / theirs : 0.0);
	fs::remove_all(root);
	return 0;
}
