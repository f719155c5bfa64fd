/* Shared by the application-object tests: the one ZUBApp the program's main made, and a
 * fixture giving each test its own configuration root and working folder (with the
 * locale data the test writes), restored afterwards. */
#pragma once

#include "temp-tree.h"
#include "zub-app.h"
#include "startup-options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

class AppTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		char cwd[4096];
		ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
		old_cwd = cwd;
		root_env = new ScopedEnv("TAVI_CONFIG_ROOT", (tree / "config").string());
		fs::create_directories(tree / "work");
		ASSERT_EQ(chdir((tree / "work").c_str()), 0);
		GetStartupOptions() = StartupOptions();
	}
	void TearDown() override
	{
		EXPECT_EQ(chdir(old_cwd.c_str()), 0);
		delete root_env;
		GetStartupOptions() = StartupOptions();
	}

	/* The English base and locale.ini under the working folder's "data/tavi". */
	void WriteLocaleData(const std::string &english = "Untitled=\"Nameless\"\nYes=\"Yes\"\n",
			     const std::string &list = "[en-US]\nName=English\n")
	{
		tree.write("work/data/tavi/locale/en-US.ini", english);
		tree.write("work/data/tavi/locale.ini", list);
	}

	/* A path under the configuration root ("tavi/..."). */
	fs::path Root(const std::string &relative) const { return tree / "config" / relative; }

	TempTree tree;

      private:
	std::string old_cwd;
	ScopedEnv *root_env = nullptr;
};
