// The safe saves of the settings files (the INI files "global.ini" and "basic.ini", the
// scene collection's JSON file) under a kill -9: a child process saves two versions in
// turn without pause and is killed after a random number of saves at a random moment of
// the next one; each time the file left behind is the old or the new version, whole, and
// reads.
#include "data-test-util.h"
#include "util/config-file.h"
#include "util/platform.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace
{

/* Large enough that one save takes several writes. */
std::string Value(int version)
{
	return std::string(256 * 1024, version ? 'b' : 'a');
}

struct SaveKind {
	const char *what;
	/* Saves the given version to path; true when it was saved. */
	bool (*save)(const std::string &path, int version);
	/* Whether path reads as settings. */
	bool (*reads)(const std::string &path);
};

bool SaveIni(const std::string &path, int version)
{
	config_t *config = nullptr;
	if (config_open(&config, path.c_str(), CONFIG_OPEN_ALWAYS) != CONFIG_OK)
		return false;
	config_set_string(config, "General", "Text", Value(version).c_str());
	const bool saved = config_save_safe(config, "tmp", nullptr) == CONFIG_OK;
	config_close(config);
	return saved;
}

bool IniReads(const std::string &path)
{
	config_t *config = nullptr;
	if (config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING) != CONFIG_OK)
		return false;
	config_close(config);
	return true;
}

bool SaveJson(const std::string &path, int version)
{
	zub_data_t *data = zub_data_create();
	zub_data_set_string(data, "Text", Value(version).c_str());
	const bool saved = zub_data_save_json_safe(data, path.c_str(), "tmp", "bak");
	zub_data_release(data);
	return saved;
}

bool JsonReads(const std::string &path)
{
	zub_data_t *data = zub_data_create_from_json_file(path.c_str());
	zub_data_release(data);
	return data != nullptr;
}

std::string Read(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class SaveKillTest : public DataTest, public ::testing::WithParamInterface<SaveKind>
{
      protected:
	void SetUp() override
	{
		DataTest::SetUp();
		char folder[] = "/tmp/test-save-kill-XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		dir = folder;
	}
	void TearDown() override
	{
		const std::string command = "rm -rf '" + dir + "'";
		EXPECT_EQ(system(command.c_str()), 0);
		DataTest::TearDown();
	}
	std::string dir;
};

TEST_P(SaveKillTest, AKilledSaveLeavesTheOldOrTheNewFile)
{
	const SaveKind &kind = GetParam();
	const std::string path = dir + "/settings";
	std::string versions[2];
	/* How long one save takes here: the kills are spread over that much time. */
	std::chrono::microseconds save_time{1000};
	for (int version : {0, 1}) {
		const auto start = std::chrono::steady_clock::now();
		ASSERT_TRUE(kind.save(path, version));
		save_time = std::max(save_time, std::chrono::duration_cast<std::chrono::microseconds>(
							std::chrono::steady_clock::now() - start));
		versions[version] = Read(path);
	}
	ASSERT_NE(versions[0], versions[1]);

	std::mt19937 random(155);
	std::uniform_int_distribution<int> saves_first(0, 2);
	std::uniform_int_distribution<long> pause_us(0, (long)save_time.count() * 3 / 2);
	int seen[2] = {0, 0};
	int cut_short = 0;
	for (int round = 0; round < 200; round++) {
		int done[2];
		ASSERT_EQ(pipe(done), 0);
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			/* Saves without end, telling the parent after each one. */
			close(done[0]);
			for (int i = 0;; i = 1 - i)
				if (kind.save(path, i) && write(done[1], "s", 1) != 1)
					_exit(1);
		}
		close(done[1]);
		/* A few whole saves, then a point somewhere in the next one. */
		char byte;
		for (int n = saves_first(random); n > 0; n--)
			ASSERT_EQ(read(done[0], &byte, 1), 1);
		usleep((useconds_t)pause_us(random));
		ASSERT_EQ(kill(child, SIGKILL), 0);
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		close(done[0]);
		ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

		const std::string text = Read(path);
		const bool old_or_new = text == versions[0] || text == versions[1];
		ASSERT_TRUE(old_or_new) << "round " << round << ": " << text.size() << " bytes";
		ASSERT_TRUE(kind.reads(path)) << "round " << round;
		seen[text == versions[1]]++;
		/* A temporary file left behind: the kill came in the middle of a save. */
		if (unlink((path + ".tmp").c_str()) == 0)
			cut_short++;
	}
	/* The kills found the loop at different points of its saves. */
	EXPECT_GT(seen[0], 0);
	EXPECT_GT(seen[1], 0);
	EXPECT_GT(cut_short, 0);
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, SaveKillTest,
			 ::testing::Values(SaveKind{"ini", SaveIni, IniReads},
					   SaveKind{"json", SaveJson, JsonReads}),
			 [](const ::testing::TestParamInfo<SaveKind> &info) {
				 return std::string(info.param.what);
			 });

} // namespace
