/* Shared by the session dialogs' tests: the live-service stand-in with two accounts, a
 * configuration root and global configuration of the test's own, and finding a dialog's
 * named widgets. */
#pragma once

#include "login-module.h"

#include "live-net/live-net-fixture.h"

#include "util/config-file.h"

#include <QApplication>
#include <QWidget>

#include <stdlib.h>

class DialogTest : public LiveNetTest
{
      protected:
	static void SetUpTestSuite()
	{
		LiveNetTest::SetUpTestSuite();
		if (!HasFailure())
			setenv("TAVI_CONFIG_ROOT", scratch_dir("config-root").c_str(), 1);
	}

	void SetUp() override
	{
		LiveNetTest::SetUp();
		AddAccount("123456", "8888", "AT-1", "S-1", "R-1", "主播甲");
		AddAccount("654321", "7777", "AT-2", "S-2", "R-2", "主播乙");
	}

	void TearDown() override
	{
		LoginModule::SetLoginDialogRunner(nullptr);
		LoginModule::SetGlobalConfigSource(nullptr);
		for (QWidget *w : QApplication::topLevelWidgets())
			w->hide();
	}

	static void AddAccount(const char *taviid, const char *vcode, const char *access_token,
			       const char *session_id, const char *room_id, const char *name)
	{
		StandInAccount a;
		a.taviid = taviid;
		a.vcode = vcode;
		a.access_token = access_token;
		a.session_id = session_id;
		a.room_id = room_id;
		a.token = std::string("T-") + taviid;
		a.name = name;
		ASSERT_TRUE(ls().add_account(a));
	}

	/* The request targets so far (path and query), oldest first. */
	static std::vector<std::string> Targets()
	{
		std::vector<std::string> out;
		for (const StandInRequest &r : ls().journal())
			out.push_back(r.target);
		return out;
	}

	template <typename T> static T *Child(QWidget *dialog, const char *name)
	{
		T *child = dialog->findChild<T *>(name);
		EXPECT_TRUE(child) << name;
		return child;
	}
};

/* A global configuration file of the test's own, installed as the login module's. */
class ConfigFile
{
      public:
	explicit ConfigFile(const std::string &dir) : path_(dir + "/global.ini")
	{
		config_ = config_create(path_.c_str());
		LoginModule::SetGlobalConfigSource([this] { return config_; });
	}
	~ConfigFile() { config_close(config_); }

	void Set(const char *value)
	{
		config_set_string(config_, "General", "taviCode", value);
		config_save(config_);
	}
	std::string Saved() const
	{
		const char *v = config_get_string(config_, "General", "taviCode");
		return v ? v : "(none)";
	}
	/* The file as saved. */
	std::string Bytes() const
	{
		std::ifstream in(path_, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

      private:
	std::string path_;
	config_t *config_ = nullptr;
};
