/* A fresh temporary folder per test, removed with everything in it afterwards. */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <unistd.h>

/* Fixture that sets dir before a test body runs. path() only joins a name to dir and creates
   nothing, while write() and read() take full paths and move whole files in binary mode, so bytes
   stay unchanged. A file that cannot be opened reads as empty. */
class TempDir : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/tavi-platform-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
	}
	void TearDown() override { std::filesystem::remove_all(dir); }

	std::string path(const std::string &name) const { return dir + "/" + name; }

	static void write(const std::string &p, const std::string &data)
	{
		std::ofstream out(p, std::ios::binary);
		out << data;
	}

	static std::string read(const std::string &p)
	{
		std::ifstream in(p, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	std::string dir;
};
