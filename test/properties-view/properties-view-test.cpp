/* The settings form tests' core, module and fixture. */
#include "properties-view-test.h"

#include <zub-module.h>
#include <zub-source.h>

#include <QThread>
#include <QTimer>

#include "time-scale.h"

namespace formtest
{

// Starts the core and the module once, then gives each test its own filter, settings and form. The
// form's callbacks write to this one log, which tests read through Log() and SetUp empties.
// Waiting helpers run the Qt event loop themselves, so the form's timers and events go on while a
// test waits.
static CallbackLog callbackLog;

CallbackLog &Log()
{
	return callbackLog;
}

static std::string Json(zub_data_t *data)
{
	const char *json = zub_data_get_json(data);
	// A std::string can't be built from a null pointer, so missing JSON becomes empty text.
	return json ? json : "";
}

void RecordUpdate(void *obj, zub_data_t *oldSettings, zub_data_t *newSettings)
{
	callbackLog.lastObject = obj;
	// Both are stored as text, so later changes to the live settings don't alter the entry.
	callbackLog.updates.emplace_back(Json(oldSettings), Json(newSettings));
}

void RecordVisualUpdate(void *obj, zub_data_t *)
{
	callbackLog.lastObject = obj;
	callbackLog.visualUpdates++;
}

zub_properties_t *SourceProperties(void *obj)
{
	return zub_source_properties(static_cast<zub_source_t *>(obj));
}

bool WaitFor(const std::function<bool()> &done, int timeout_ms)
{
	QElapsedTimer clock;
	clock.start();
	while (!done() && clock.elapsed() < scaled_ms(timeout_ms)) {
		QApplication::processEvents(QEventLoop::AllEvents, 10);
		QThread::msleep(1);
	}
	// Asked once more, so a condition met during the last pass still counts; done() must bear
	// repeated calls.
	return done();
}

void Spin(int ms)
{
	QElapsedTimer clock;
	clock.start();
	while (clock.elapsed() < ms) {
		QApplication::processEvents(QEventLoop::AllEvents, 5);
		QThread::msleep(1);
	}
}

void AnswerNext(std::function<void(QWidget *)> answer, int timeout_ms)
{
	// Call this before opening the dialog: a modal loop blocks the test's own code, but the timer
	// still fires inside it.
	auto *timer = new QTimer(qApp);
	auto clock = std::make_shared<QElapsedTimer>();
	clock->start();
	QObject::connect(timer, &QTimer::timeout, [timer, answer, clock, timeout_ms]() {
		// A popup goes first, so a menu opened over a dialog gets the answer.
		QWidget *shown = QApplication::activePopupWidget();
		if (!shown)
			shown = QApplication::activeModalWidget();
		if (!shown && clock->elapsed() < timeout_ms)
			return;
		// Stopped before answering, because answer may run events and would otherwise be called
		// again.
		timer->stop();
		timer->deleteLater();
		if (shown)
			answer(shown);
		else
			ADD_FAILURE() << "no dialog or menu showed within " << timeout_ms << " ms";
	});
	timer->start(10);
}

long long JsonInt(const std::string &json, const char *name)
{
	zub_data_t *data = zub_data_create_from_json(json.c_str());
	const long long value = zub_data_get_int(data, name);
	zub_data_release(data);
	return value;
}

WidgetInfo *Binding(ZUBPropertiesView *view, const char *name)
{
	for (const auto &info : view->Bindings())
		if (std::string(zub_property_name(info->Property())) == name)
			return info.get();
	return nullptr;
}

QLabel *RowLabel(ZUBPropertiesView *view, const QString &description)
{
	for (QLabel *label : view->Content()->findChildren<QLabel *>())
		if (label->text() == description ||
		    label->text().startsWith(QStringLiteral("<html>") + description + " "))
			return label;
	return nullptr;
}

/* The core and the module, once for the program. */
class CoreEnvironment : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
		zub_module_t *module = nullptr;
		ASSERT_EQ(zub_open_module(&module, TEST_MODULE_PATH, TEST_MODULE_DATA), 0);
		ASSERT_TRUE(zub_init_module(module));
	}
	void TearDown() override { zub_shutdown(); }
};

// Registered during static initialisation, before RUN_ALL_TESTS; GoogleTest owns and deletes the
// object.
static ::testing::Environment *const environment =
	::testing::AddGlobalTestEnvironment(new CoreEnvironment);

void FormTest::SetUp()
{
	callbackLog = CallbackLog();
	WidgetInfo::SetSettleInterval(500);
	filter = zub_source_create("tavi_test_every_property", "every", nullptr, nullptr);
	ASSERT_NE(filter, nullptr);
	settings = zub_source_get_settings(filter);
}

void FormTest::TearDown()
{
	// The form goes first, while the settings and filter it was built over are still held.
	view.reset();
	/* Deferred deletions of the form's old content and timers. */
	QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	zub_data_release(settings);
	zub_source_release(filter);
	WidgetInfo::SetSettleInterval(500);
	SetPropertiesDialogFunctions(nullptr);
}

ZUBPropertiesView *FormTest::MakeView(PropertiesReloadFn reload, bool visual)
{
	// A second call replaces the earlier form; the fixture owns it and the returned pointer is
	// borrowed.
	view = std::make_unique<ZUBPropertiesView>(settings, filter, reload, RecordUpdate,
						   visual ? RecordVisualUpdate : nullptr);
	view->resize(600, 400);
	view->show();
	EXPECT_TRUE(WaitFor([this] { return view->Content() != nullptr; }));
	return view.get();
}

} // namespace formtest
