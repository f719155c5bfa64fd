// Settings tree JSON speed: parse and write a ~5 MB scene-collection-like document,
// against the JSON library alone doing the same parse and dump.  Prints the ratio.
#include "ratio-reporter.h"
#include <benchmark/benchmark.h>
#include <jansson.h>

#include <map>
#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "zub-data.h"
#include "util/base.h"

namespace
{

// One source of a scene collection, keys in name order, with a few scene items.
std::string Source(int i)
{
	char buf[2048];
	std::string items;
	for (int k = 0; k < 4; k++) {
		// snprintf cuts text that does not fit, which would leave the JSON malformed, so a longer
		// template may need a larger buffer here and in buf.
		char item[512];
		snprintf(item, sizeof(item),
			 "%s{\"align\":5,\"bounds\":{\"x\":0.0,\"y\":0.0},\"bounds_type\":0,"
			 "\"crop_bottom\":0,\"crop_left\":%d,\"id\":%d,\"locked\":false,"
			 "\"name\":\"Item %d of source %d\",\"pos\":{\"x\":%d.5,\"y\":%d.25},"
			 "\"rot\":0.0,\"scale\":{\"x\":1.0,\"y\":0.75},\"visible\":true}",
			 k ? "," : "", k, k + 1, k, i, i * 3 + k, i * 7 - k);
		// The comma goes in front of each item but the first, so the list never ends in one. For i
		// = 3 and k = 2 the item gets id 3 and pos 11.5, 19.25.
		items += item;
	}
	snprintf(buf, sizeof(buf),
		 "{\"balance\":0.5,\"enabled\":true,\"filters\":[{\"enabled\":true,"
		 "\"id\":\"color_filter\",\"name\":\"色彩校正 %d\",\"settings\":{\"gamma\":-0.375,"
		 "\"opacity\":0.%d}}],\"flags\":0,\"hotkeys\":{\"libzub.mute\":[],"
		 "\"libzub.unmute\":[]},\"id\":\"ffmpeg_source\",\"mixers\":255,"
		 "\"name\":\"Source %d\",\"settings\":{\"items\":[%s],"
		 "\"local_file\":\"/home/user/Videos/clip-%d.mp4\",\"looping\":true,"
		 "\"speed_percent\":100},\"sync\":%d,\"volume\":1.0}",
		 i, i % 10, i, items.c_str(), i, i * 1000);
	return buf;
}

// Builds the text on the first call and returns the same string afterwards, so every benchmark
// parses identical input.
const std::string &Document()
{
	static const std::string doc = [] {
		std::string s = "{\"current_scene\":\"Scene\",\"name\":\"Bench\",\"sources\":[";
		// The size is tested before each append, so the text ends past 5 MiB by no more than one
		// source and the closing part.
		for (int i = 0; s.size() < 5u * 1024 * 1024; i++) {
			if (i)
				s += ",";
			s += Source(i);
		}
		s += "],\"transition_duration\":300}";
		return s;
	}();
	return doc;
}

// Drops every message, so logging to a terminal does not disturb the timings.
void quiet_log(int, const char *, va_list, void *) {}

void BM_SettingsTreeParseAndWrite(benchmark::State &state)
{
	const std::string &doc = Document();
	for (auto _ : state) {
		zub_data_t *data = zub_data_create_from_json(doc.c_str());
		const char *json = zub_data_get_json(data);
		benchmark::DoNotOptimize(json);
		zub_data_release(data);
	}
	// Counts the input text once per iteration, although each pass both reads and writes it.
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

void BM_JanssonParseAndDump(benchmark::State &state)
{
	const std::string &doc = Document();
	for (auto _ : state) {
		json_error_t error;
		// The parse fails on a repeated key within an object, so jansson pays for that check too.
		json_t *root = json_loads(doc.c_str(), JSON_REJECT_DUPLICATES, &error);
		char *json = json_dumps(root, JSON_COMPACT | JSON_PRESERVE_ORDER);
		benchmark::DoNotOptimize(json);
		// json_dumps hands over an allocated string, which must be freed apart from the tree.
		free(json);
		json_decref(root);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

void BM_SettingsTreeParseOnly(benchmark::State &state)
{
	const std::string &doc = Document();
	for (auto _ : state) {
		zub_data_t *data = zub_data_create_from_json(doc.c_str());
		benchmark::DoNotOptimize(data);
		zub_data_release(data);
	}
}

void BM_SettingsTreeWriteOnly(benchmark::State &state)
{
	// Parsed once before the timed loop, so only the writing is measured.
	zub_data_t *data = zub_data_create_from_json(Document().c_str());
	for (auto _ : state)
		benchmark::DoNotOptimize(zub_data_get_json(data));
	zub_data_release(data);
}

BENCHMARK(BM_SettingsTreeParseAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JanssonParseAndDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsTreeParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsTreeWriteOnly)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char **argv)
{
	base_set_log_handler(quiet_log, nullptr);
	// This first call to Document() also generates the text before any benchmark starts its clock.
	printf("Document: %zu bytes\n", Document().size());

	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	// Looked up by function name: renaming either benchmark without changing its string here makes
	// the ratio line vanish.
	auto tree = reporter.times.find("BM_SettingsTreeParseAndWrite");
	auto plain = reporter.times.find("BM_JanssonParseAndDump");
	// A --benchmark_filter argument can leave out either benchmark, and then no ratio is printed.
	// Above 1 the settings tree is slower: 30 ms against 20 ms prints 1.50x.
	if (tree != reporter.times.end() && plain != reporter.times.end() && plain->second > 0)
		printf("Settings tree parse+write vs plain jansson parse+dump: %.2fx (%.2f ms vs "
		       "%.2f ms)\n",
		       tree->second / plain->second, tree->second, plain->second);
	return 0;
}
