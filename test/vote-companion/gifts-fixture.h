/* The gift tests' fixture: one live-service stand-in per test process with the client
 * environment pointing the companion at it, a configuration root of the process's own, a
 * window whose link reaches a quiet local server, and a guard that answers every modal box
 * (recording its texts) so that a box nobody expected cannot block a test. */
#pragma once

#include "companion-fixture.h"
#include "gift-list.h"
#include "live-service-runner.h"
#include "service-access.h"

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

/* Rejects every modal box as soon as it shows, after calling inspect (when set) on it. */
class ModalGuard
{
      public:
	struct Seen {
		QStringList texts;
		qint64 after_ms;
	};
	std::vector<Seen> seen;
	std::function<void(QDialog *)> inspect;

	ModalGuard()
	{
		clock_.start();
		QObject::connect(&timer_, &QTimer::timeout, [this] {
			auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
			if (!box)
				return;
			QStringList texts;
			for (QLabel *l : box->findChildren<QLabel *>())
				texts << l->text();
			seen.push_back({texts, clock_.elapsed()});
			if (inspect)
				inspect(box);
			else
				box->reject();
		});
		timer_.start(10);
	}
	void Restart() { clock_.restart(); }
	bool SawText(const QString &text) const
	{
		for (const Seen &s : seen)
			if (s.texts.contains(text))
				return true;
		return false;
	}

      private:
	QTimer timer_;
	QElapsedTimer clock_;
};

class GiftsTest : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		if (!service) {
			service = std::make_unique<LiveServiceRunner>();
			ASSERT_TRUE(service->start());
			service->export_environment();
			root = testing::TempDir() + "vote-gifts-" + std::to_string(getpid());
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
