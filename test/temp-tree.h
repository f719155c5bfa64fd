/* A temporary folder tree for one test, removed afterwards, with small file helpers. */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <stdlib.h>

namespace fs = std::filesystem;

struct TempTree {
	fs::path root;

	TempTree()
	{
		std::string templ = (fs::temp_directory_path() / "tavi-ui-test-XXXXXX").string();
		root = mkdtemp(templ.data());
	}
	~TempTree()
	{
		std::error_code ec;
		fs::remove_all(root, ec);
	}

	fs::path operator/(const std::string &relative) const { return root / relative; }

	/* Writes text to the relative path, creating its folders. */
	void write(const std::string &relative, const std::string &text) const
	{
		fs::path path = root / relative;
		fs::create_directories(path.parent_path());
		std::ofstream(path) << text;
	}

	std::string read(const std::string &relative) const
	{
		std::ifstream in(root / relative);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}
};

/* Sets an environment variable for one scope, restoring the old value. */
struct ScopedEnv {
	std::string name;
	bool had;
	std::string old;

	ScopedEnv(const std::string &name, const std::string &value) : name(name)
	{
		const char *current = getenv(name.c_str());
		had = current != nullptr;
		old = current ? current : "";
		setenv(name.c_str(), value.c_str(), 1);
	}
	~ScopedEnv()
	{
		if (had)
			setenv(name.c_str(), old.c_str(), 1);
		else
			unsetenv(name.c_str());
	}
};
