/* Helpers of the settings form tests: the core with the test module (filter type
 * "tavi_test_every_property") started once for the program, a fixture that makes a
 * filter and a form over its settings with recording callbacks, and lookups of a row's
 * binding, control and label. */
#pragma once

#include "properties-view.h"
#include "widget-info.h"

#include <zub.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace formtest
{

/* What the form's callbacks were called with. */
struct CallbackLog {
	int visualUpdates = 0;
	/* One entry per update: the old snapshot's and the current settings' JSON. */
	std::vector<std::pair<std::string, std::string>> updates;
	void *lastObject = nullptr;
};
CallbackLog &Log();

void RecordUpdate(void *obj, zub_data_t *oldSettings, zub_data_t *newSettings);
void RecordVisualUpdate(void *obj, zub_data_t *settings);
/* The reload callback the filters dialog uses. */
zub_properties_t *SourceProperties(void *obj);

/* Runs the event loop until done() or timeout_ms; returns done(). */
bool WaitFor(const std::function<bool()> &done, int timeout_ms = 5000);
/* Runs the event loop for ms milliseconds. */
void Spin(int ms);

/* Calls answer with the next modal dialog or popup menu once it shows (checked from the
 * event loop); fails the running test when none shows within timeout_ms. */
void AnswerNext(std::function<void(QWidget *)> answer, int timeout_ms = 5000);

/* An integer of a settings JSON text (0 when absent). */
long long JsonInt(const std::string &json, const char *name);

/* The binding of the property named name in view, or null. */
WidgetInfo *Binding(ZUBPropertiesView *view, const char *name);
template <typename T> T *Control(ZUBPropertiesView *view, const char *name)
{
	WidgetInfo *info = Binding(view, name);
	return info ? qobject_cast<T *>(info->Control()) : nullptr;
}
/* The row label whose text is description (with or without the help marker), or null. */
QLabel *RowLabel(ZUBPropertiesView *view, const QString &description);

/* A form over a filter of the test module. */
class FormTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* Makes the view over the filter's settings (or over reload's lists), shows it
	 * and waits for its first form. */
	ZUBPropertiesView *MakeView(PropertiesReloadFn reload = SourceProperties,
				    bool visual = true);

	zub_source_t *filter = nullptr;
	zub_data_t *settings = nullptr;
	std::unique_ptr<ZUBPropertiesView> view;
};

} // namespace formtest
