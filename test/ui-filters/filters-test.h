/* Shared by the filters dialog tests against the studio harness (a fresh harness and core
 * per test, with the filters module): test source and filter types registered with the
 * core, the dialog opened as the main window opens it, its rows by filter name, and
 * answers to the modal prompts and questions the dialog runs. */
#pragma once

#include "basic-filters-form.h"
#include "basic-filters.h"
#include "focus-list.h"
#include "harness-test.h"
#include "log-capture.h"
#include "ui-locale.h"

#include <zub-source.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

namespace filterstest
{

/* Registers the test types: sources "tavi_test_av" (video, audio, asynchronous) and
 * "tavi_test_audio" (audio only); filters "tavi_test_old" (deprecated),
 * "tavi_test_superseded", "beauty_effect_filter" (all video, never offered),
 * "tavi_test_single" (video, never duplicated by the core) and "tavi_test_deferred"
 * (asynchronous; a settings form that defers updates; its updates are counted). */
void RegisterTestTypes();
/* Updates of "tavi_test_deferred" filters since the last reset. */
int &DeferredUpdates();

/* A new source of the type (the caller's reference). */
zub_source_t *MakeSource(const char *id, const char *name);
/* Creates a filter and attaches it; returns it (borrowed, the chain holds it). */
zub_source_t *AttachFilter(zub_source_t *source, const char *id, const char *name);

/* Answers the next modal windows in order: each answer is called with the modal widget
 * once it is shown.  Answers left over when the object goes are a test failure. */
class ModalAnswers
{
      public:
	using Answer = std::function<void(QWidget *)>;
	explicit ModalAnswers(std::vector<Answer> answers);
	~ModalAnswers();
	/* The texts of the name prompts' text fields as they were shown, in order. */
	std::vector<std::string> proposals;
	/* How many answers were given. */
	size_t given = 0;

      private:
	std::vector<Answer> answers;
	QObject *timer;
};

/* Answers for the name prompt: type text and confirm, or cancel. */
ModalAnswers::Answer EnterName(const QString &text);
ModalAnswers::Answer CancelPrompt();
/* Answer for the removal question: click the button with this text ("Yes", "No"). */
ModalAnswers::Answer ClickButton(const QString &text);

} // namespace filterstest

class FiltersDialogTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		/* The form's texts are translated by key, as in the program. */
		static ZUBTranslator translator;
		static bool installed = QApplication::installTranslator(&translator);
		(void)installed;
		ASSERT_TRUE(harnesstest::StartHarness());
		filterstest::RegisterTestTypes();
	}
	void TearDown() override
	{
		harnesstest::StopHarness();
	}

	/* Lets queued slots run and closed dialogs be deleted, as the event loop would. */
	static void Settle()
	{
		harnesstest::Pump(60);
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	/* Opens the dialog for source and lets it settle. */
	ZUBBasicFilters *Open(zub_source_t *source)
	{
		harnesstest::Harness().OpenFilters(source);
		QApplication::setActiveWindow(harnesstest::Harness().filters);
		Settle();
		return harnesstest::Harness().filters;
	}
	/* Gives list the keyboard focus in the active dialog. */
	void FocusOn(QWidget *list)
	{
		QApplication::setActiveWindow(Dialog());
		list->setFocus(Qt::OtherFocusReason);
		Settle();
		EXPECT_TRUE(list->hasFocus());
	}
	ZUBBasicFilters *Dialog() const { return harnesstest::Harness().filters; }
	Ui_ZUBBasicFilters *Form() const { return Dialog()->Form(); }

	/* The filter names of a list's rows, space-separated. */
	static std::string Rows(QListWidget *list)
	{
		std::string out;
		for (int i = 0; i < list->count(); i++) {
			ZUBSource f = list->item(i)->data(Qt::UserRole).value<ZUBSource>();
			out += std::string(out.empty() ? "" : " ") + zub_source_get_name(f);
		}
		return out;
	}
	/* The filter shown by the settings form, null without one. */
	zub_source_t *ShownFilter() const
	{
		if (!Dialog()->PropertiesView())
			return nullptr;
		zub_object_t *obj = Dialog()->PropertiesView()->GetObject();
		zub_object_release(obj);
		return reinterpret_cast<zub_source_t *>(obj);
	}
	zub_source_t *Lower() const
	{
		return zub_sceneitem_get_source(harnesstest::Harness().Item("Lower"));
	}

	LogCapture log;
};
