// Benchmarks of the text formats: loading and saving a 10,000-key INI file (plain and
// safe save) and one million locale look-ups against a 2,000-key locale file.
#include "util/config-file.h"
#include "util/text-lookup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times the text formats on files generated in one scratch folder, which is made on first use and
// removed at exit. The load and save benchmarks share one INI file, built once by ini_path, and
// saving writes back to that same file. The locale benchmark writes its own file each time its
// function is called. The array must stay writable, since mkdtemp puts the folder's real name into
// it.
char scratch[] = "/tmp/tavi-bench-text-XXXXXX";

void remove_scratch()
{
	// rmdir removes only an empty folder, so a file added by a new benchmark must be listed here.
	// Unlinking a name that does not exist does no harm.
	for (const char *f : {"/settings.ini", "/settings.ini.tmp", "/en-US.ini"})
		unlink((std::string(scratch) + f).c_str());
	rmdir(scratch);
}

std::string scratch_dir()
{
	// A static initialiser runs once, so later calls reuse the folder and the exit handler is
	// registered a single time.
	static bool made = [] {
		if (!mkdtemp(scratch))
			abort();
		atexit(remove_scratch);
		return true;
	}();
	(void)made;
	return scratch;
}

void write_file(const std::string &path, const std::string &text)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		abort();
	fwrite(text.data(), 1, text.size(), f);
	fclose(f);
}

// 100 sections of 100 keys with values of typical settings-file lengths.
const std::string &ini_path()
{
	static std::string path = [] {
		// The file starts with a UTF-8 byte-order mark. Values differ by position: Key99 of
		// Section99 begins with "value 9801".
		std::string text = "\xEF\xBB\xBF";
		for (int s = 0; s < 100; s++) {
			if (s)
				text += "\n";
			text += "[Section" + std::to_string(s) + "]\n";
			for (int k = 0; k < 100; k++)
				text += "Key" + std::to_string(k) + "=value " + std::to_string(s * k) +
					" C:\\\\path\\\\to\\\\file\n";
		}
		std::string p = scratch_dir() + "/settings.ini";
		write_file(p, text);
		return p;
	}();
	return path;
}

void BM_IniLoad10000Keys(benchmark::State &state)
{
	const std::string &path = ini_path();
	for (auto _ : state) {
		config_t *config = nullptr;
		if (config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_OK)
			state.SkipWithError("open failed");
		// Asks for the last key of the last section, and keeps the compiler from dropping the
		// result. Closing the config is timed as well.
		benchmark::DoNotOptimize(config_get_string(config, "Section99", "Key99"));
		config_close(config);
	}
	state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_IniLoad10000Keys)->Unit(benchmark::kMillisecond);

void BM_IniSave10000Keys(benchmark::State &state)
{
	config_t *config = nullptr;
	if (config_open(&config, ini_path().c_str(), CONFIG_OPEN_EXISTING) != CONFIG_OK)
		state.SkipWithError("open failed");
	// The argument registered below picks the way of saving: 0 is plain, 1 is safe. Opening the
	// file stays outside the timed loop.
	const bool safe = state.range(0) != 0;
	for (auto _ : state) {
		int ret = safe ? config_save_safe(config, "tmp", nullptr) : config_save(config);
		if (ret != CONFIG_OK)
			state.SkipWithError("save failed");
	}
	state.SetItemsProcessed(state.iterations() * 10000);
	state.SetLabel(safe ? "safe (temporary file, fsync, rename)" : "plain");
	config_close(config);
}
BENCHMARK(BM_IniSave10000Keys)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LocaleLookupMillion(benchmark::State &state)
{
	const int key_count = 2000;
	std::string text;
	std::vector<std::string> keys;
	for (int i = 0; i < key_count; i++) {
		std::string key = "Basic.Settings.Group" + std::to_string(i % 40) + ".Item" +
				  std::to_string(i);
		// The line is added before the key changes case. For i = 41 the file holds
		// Basic.Settings.Group1.Item41 and the look-up asks for it in capitals; even numbers ask
		// in small letters.
		text += key + "=\"Text number " + std::to_string(i) + "\"\n";
		// Look-ups use another letter case than the file.
		for (auto &ch : key)
			ch = (char)((i % 2) ? toupper((unsigned char)ch) : tolower((unsigned char)ch));
		keys.push_back(key);
	}
	std::string path = scratch_dir() + "/en-US.ini";
	write_file(path, text);
	text_lookup_t *lookup = text_lookup_create(path.c_str());
	if (!lookup)
		state.SkipWithError("create failed");

	for (auto _ : state) {
		const char *out = nullptr;
		size_t found = 0;
		for (int i = 0; i < 1000000; i++)
			found += text_lookup_getstr(lookup, keys[(size_t)i % keys.size()].c_str(), &out);
		// Each hit adds one, so a single miss among the 500 passes over the 2,000 keys shows up
		// here.
		if (found != 1000000)
			state.SkipWithError("missing keys");
		benchmark::DoNotOptimize(out);
	}
	state.SetItemsProcessed(state.iterations() * 1000000);
	text_lookup_destroy(lookup);
}
BENCHMARK(BM_LocaleLookupMillion)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
