/* bench-mainframe-scenes [runs]: milliseconds for CMainFrame to load (Load, the sources
 * created and listed) and to save (the deferred safe save) a collection of 500 colour
 * sources in one scene, beside `jq -c .` reading and writing the same file, alternating
 * in the same run on the program's own Xvfb and PulseAudio daemon; prints the medians
 * and their ratios. */
#include "../mainframe-bench.h"


#include <zub.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
	/* The figures reach a pipe even when the window's end goes wrong later. */
	setvbuf(stdout, nullptr, _IOLBF, 0);

	BenchEnvironment environment;
	if (!environment.Start())
		return 1;
	const TempTree &tree = environment.tree;

	ZUBApp app(argc, argv, nullptr);
	if (!PrepareBenchApp(app))
		return 1;
	CMainFrame *window = StartBenchWindow(app, "bench-mainframe-scenes", false);
	if (!window)
		return 1;

	zub_source_t *sceneSource = window->GetCurrentScene();
	zub_scene_t *scene = zub_scene_from_source(sceneSource);
	for (int i = 0; i < 500; i++) {
		const std::string name = "Colour " + std::to_string(i);
		zub_source_t *source = zub_source_create("color_source", name.c_str(), nullptr, nullptr);
		zub_scene_add(scene, source);
		zub_source_release(source);
	}
	zub_source_release(sceneSource);

	const std::string file = (tree / "config/tavi/basic/scenes/Bench.json").string();
	const std::string copy = (tree / "jq.json").string();
	std::vector<double> saves, loads, jqTimes;
	for (int run = 0; run < runs; run++) {
		Clock::time_point start = Clock::now();
		window->m_projectChanged = true;
		window->SaveProjectDeferred();
		saves.push_back(Since(start));

		start = Clock::now();
		window->Load(file.c_str());
		loads.push_back(Since(start));

		start = Clock::now();
		const peer::Result jq = peer::run({"jq", "-c", ".", file}, 60000);
		if (!jq.ok())
			return 1;
		std::ofstream(copy) << jq.output;
		jqTimes.push_back(Since(start));
	}

	const double save = Median(saves), load = Median(loads), jq = Median(jqTimes);
	printf("500 sources, %d runs (medians)\n", runs);
	printf("CMainFrame save: %.2f ms\nCMainFrame load: %.2f ms\njq -c . read and write: "
	       "%.2f ms\n",
	       save, load, jq);
	printf("save / jq: %.2f\nload / jq: %.2f\n", jq > 0 ? save / jq : 0, jq > 0 ? load / jq : 0);

	/* The scene data goes first, as the window's close clears it. */
	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	delete window;
	zub_shutdown();
	return 0;
}
