/* What the start-live dialog tests share: the stand-in's prepare reply, a global
 * configuration on a temporary file, the permission flags, a recorder of opened URLs, and
 * the answering of message boxes. */
#pragma once

#include "media-log-fixture.h"

#include "util/config-file.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>

class QWidget;

/* Takes every URL QDesktopServices opens for "https". */
class UrlRecorder : public QObject
{
	Q_OBJECT
      public:
	UrlRecorder();
	~UrlRecorder() override;
	QStringList opened;
      public slots:
	void open(const QUrl &url);
};

class StartLiveTest : public ::testing::Test
{
      public:
	/* The global configuration the dialog reads and writes. */
	static config_t *config();

      protected:
	void SetUp() override;
	void TearDown() override;
	static LiveServiceRunner &service() { return MediaLogEnvironment::service(); }

	/* Scripts the prepare reply (status 200 unless given). */
	void script_prepare(const std::string &body, int status = 200);
	void script_start_show(const std::string &body = "{\"ec\":0}");
	/* A prepare reply granting the given link modes, with two video tags. */
	static std::string prepare_reply(bool mode6, bool mode11, bool mode33, bool link = true,
					 bool share = true, const char *title = "");
	/* Answers the next message box with the button of this text; its texts go to seen. */
	void answer_box(const char *button, std::string *seen = nullptr);
	/* The last request's target on a path, "" when none. */
	std::string target_of(const std::string &path);

	UrlRecorder *urls_ = nullptr;
};
