/* The gift tests' fixture: one live-service stand-in per test process with the client
 * environment pointing the companion at it, a configuration root of the process's own, a
 * window whose link reaches a quiet local server, and the modal guard. */
#pragma once

#include "companion-fixture.h"
#include "gift-list.h"
#include "live-service-runner.h"
#include "service-access.h"
#include "unique-temp-dir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GiftsTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		if (!service) {
			service = std::make_unique<LiveServiceRunner>();
			ASSERT_TRUE(service->start());
			service->export_environment();
			root = unique_temp_dir() + "vote-gifts";
			setenv("TAVI_CONFIG_ROOT", root.c_str(), 1);
			taviplug::InstallQtCaBundle();
		}
	}
	void SetUp() override
	{
		ASSERT_TRUE(service->reset());
		QDir(QString::fromStdString(HeadDir())).removeRecursively();
	}

	static LiveServiceRunner &ls() { return *service; }
	static std::string HeadDir() { return root + "/tavi/head"; }

	static StandInScript Reply(const std::string &path, int status, const std::string &body)
	{
		StandInScript s;
		s.path = path;
		s.status = status;
		s.body = body;
		return s;
	}
	/* One list element. */
	static std::string Gift(const std::string &id, const std::string &name, int price,
				const std::string &url = "https://img.tavi.test/none.png")
	{
		return R"({"productid":")" + id + R"(","name":")" + name + R"(","simage":")" + url +
		       R"(","price":)" + std::to_string(price) + "}";
	}
	static std::string List(const std::string &items)
	{
		return R"({"ec":0,"em":"","data":{"products":[)" + items + R"(],"descs":[]}})";
	}
	/* The journal's requests of a path. */
	static std::vector<StandInRequest> Requests(const std::string &path)
	{
		std::vector<StandInRequest> out;
		for (const StandInRequest &r : ls().journal())
			if (r.target.compare(0, path.size(), path) == 0)
				out.push_back(r);
		return out;
	}

	QuietServer quiet;
	ModalGuard guard;

      private:
	static inline std::unique_ptr<LiveServiceRunner> service;
	static inline std::string root;
};
