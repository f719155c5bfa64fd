/* Shared pieces of the module tests: a fresh core per test with its log captured, and a
 * temporary folder into which the test modules are copied in the layout a test needs. */
#pragma once

#include "zub-internal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class ModuleTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/tavi-modules-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		chmod(tmpl, 0755);
	}

	void TearDown() override
	{
		if (zub_initialized())
			zub_shutdown();
		fs::remove_all(root);
	}

	void start(const char *locale = "en-US", const char *config = nullptr)
	{
		ASSERT_TRUE(zub_startup(locale, config, nullptr));
	}

	/* Copies a built test library into the layout (folders made with mode 0755). */
	std::string install(const std::string &built, const std::string &to)
	{
		fs::path dst = root / to;
		make_dirs(dst.parent_path());
		fs::copy_file(fs::path(TEST_MODULE_BUILD_DIR) / built, dst,
			      fs::copy_options::overwrite_existing);
		return dst.string();
	}

	void write(const std::string &to, const std::string &text)
	{
		fs::path dst = root / to;
		make_dirs(dst.parent_path());
		std::ofstream(dst) << text;
	}

	void make_dirs(const fs::path &dir)
	{
		fs::create_directories(dir);
		for (fs::path p = dir; p != root && p.has_parent_path(); p = p.parent_path())
			chmod(p.c_str(), 0755);
	}

	std::string path(const std::string &rel) const { return (root / rel).string(); }

	/* The loaded modules in the core's enumeration order. */
	static std::vector<zub_module_t *> loaded_modules()
	{
		std::vector<zub_module_t *> modules;
		zub_enum_modules(
		    [](void *param, zub_module_t *m) {
			    static_cast<std::vector<zub_module_t *> *>(param)->push_back(m);
		    },
		    &modules);
		return modules;
	}

	/* Reads what the core called in a module, through its exported journal. */
	static std::string journal(zub_module_t *module)
	{
		auto fn = reinterpret_cast<const char *(*)(void)>(
		    dlsym(zub_get_module_lib(module), "test_journal"));
		return fn ? fn() : "";
	}

	bool logged(int level, const std::string &text) { return log.has(level, text); }

	fs::path root;
	LogCapture log;
};

/* Every module location that zub_find_modules reports. */
struct Found {
	std::string bin;
	std::string data;
	bool operator==(const Found &o) const { return bin == o.bin && data == o.data; }
};

inline std::vector<Found> find_all()
{
	std::vector<Found> found;
	zub_find_modules(
	    [](void *param, const struct zub_module_location *info) {
		    static_cast<std::vector<Found> *>(param)->push_back(
			{info->bin_path, info->data_path});
	    },
	    &found);
	return found;
}

inline std::ostream &operator<<(std::ostream &os, const Found &f)
{
	return os << "{" << f.bin << ", " << f.data << "}";
}
