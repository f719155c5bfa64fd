/* The beauty panel tests' fixture: a configuration root of the test's own, the core
 * started without video, the model writing to a recording beauty filter that receives
 * every update at once (one recorded pass per model call), the model loaded from the
 * shipped configuration, and helpers that read what the model sent and count the notices
 * on screen. */
#pragma once

#include "recording-beauty-filter.h"

#include "beauty-setting.h"

#include <gtest/gtest.h>
#include <zub.h>

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct cJSON;
class QWidget;

/* One model call as the filter received it. */
struct SentCommand {
	std::string flag;
	std::string key;   /* the retouch or make-up key, or the LUT file path of a filter */
	double intensity;  /* -1 when the command carries none */
	std::string path;  /* the make-up item or style folder */
	double filterValue, makeupValue; /* a style's two strengths (-1 without) */
};

class PanelTest : public testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	static BeautySetting &Model() { return Singleton<BeautySetting>::get_instance(); }
	/* Every command received since the last Clear(), in order. */
	std::vector<SentCommand> Sent() const;
	/* The commands of one flag. */
	std::vector<SentCommand> Sent(const std::string &flag) const;
	void Clear() { clear_recorded_passes(); }
	/* Switches beauty on or off without recording the switch. */
	void SetEnabled(bool on);
	/* The number of notices shown (each from a hidden notice window) since the last
	 * call; hides the one on screen. */
	int TakeNotices();

	/* The LUT file path the model sends for a filter id. */
	std::string LutOf(const std::string &id) const;

	zub_source_t *filter = nullptr;
	std::string configRoot;
	std::unique_ptr<QWidget> anchor;
	std::unique_ptr<QObject> noticeCounter;
};

/* Owns a parsed cJSON document. */
struct JsonDoc {
	explicit JsonDoc(const std::string &text);
	~JsonDoc();
	cJSON *root;
};

/* The grid cell (row, column) of a widget in its parent's grid layout. */
std::pair<int, int> GridCell(QWidget *widget);

/* The shipped configuration's "tavicast" member, parsed. */
std::string ShippedTavicastMember(const char *key);
