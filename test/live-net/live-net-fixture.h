/* One live-service stand-in per test process, with the client's endpoints and CA bundle
 * pointed at it, and the small helpers the HTTP layer's tests share. */
#pragma once

#include "http-client.h"
#include "live-endpoints.h"
#include "live-service-runner.h"

#include "util/tls-ca.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class LiveNetTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		if (!service) {
			service = std::make_unique<LiveServiceRunner>();
			ASSERT_TRUE(service->start());
			service->export_environment();
			SetLiveEndpoints(LiveEndpointsFromEnvironment());
			zub_tls_set_ca_bundle(service->ca_path().c_str());
		}
	}
	void SetUp() override
	{
		ASSERT_TRUE(service);
		ASSERT_TRUE(service->reset());
	}

	static LiveServiceRunner &ls() { return *service; }

	static StandInScript reply(const std::string &path, int status, const std::string &body,
				   const std::string &method = "GET")
	{
		StandInScript s;
		s.method = method;
		s.path = path;
		s.status = status;
		s.body = body;
		return s;
	}

	/* A fresh, empty folder for files of one test. */
	static std::string scratch_dir(const std::string &name)
	{
		std::string dir = ls().dir() + "/scratch-" + name;
		mkdir(dir.c_str(), 0700);
		return dir;
	}

	static std::string read_file(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	static void write_file(const std::string &path, const std::string &bytes)
	{
		std::ofstream(path, std::ios::binary) << bytes;
	}
	static bool exists(const std::string &path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}
	/* The names in a folder, "." and ".." left out. */
	static std::vector<std::string> list_dir(const std::string &dir)
	{
		std::vector<std::string> names;
		if (DIR *d = opendir(dir.c_str())) {
			while (struct dirent *e = readdir(d))
				if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
					names.push_back(e->d_name);
			closedir(d);
		}
		return names;
	}

	static double seconds_since(std::chrono::steady_clock::time_point start)
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
		    .count();
	}

      private:
	/* Stopped by its destructor when the process exits. */
	static inline std::unique_ptr<LiveServiceRunner> service;
};
