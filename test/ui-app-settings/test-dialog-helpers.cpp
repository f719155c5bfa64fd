/* The dialog helpers and wrappers: the logging message boxes, the pickers' table, the
 * key-event tests, restyling, scene references through data streams, the list helpers,
 * the signal holder, and the application's event hook and interface-thread tasks. */
#include "app-test.h"
#include "dialog-helpers.h"
#include "log-capture.h"
#include "main-window-services.h"
#include "zub-wrappers.h"

#include <QBuffer>
#include <QDataStream>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <thread>

namespace
{

// Checks the small helpers that dialogs and the main window share, mostly by replacing what would
// need a user: message boxes are read back from the log, file pickers answer from a table, and
// services and signal receivers are doubles that count calls. The application object is the one
// made by the program's main, so whatever a test installs in it or in a global table outlasts that
// test unless it is put back. The core is started only by the tests that need it, through
// StartCore, and the teardown shuts it down before the base fixture restores the working folder
// and environment.
class DialogHelpersTest : public AppTest
{
      protected:
	void StartCore() { ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr)); }
	void TearDown() override
	{
		// Most of the tests never start the core, so shutting it down depends on whether it is
		// running.
		if (zub_initialized())
			zub_shutdown();
		AppTest::TearDown();
	}
};

// No box waits for a click here: each call writes one log line made of the function's name and the
// message, without the title, and a question returns No.
TEST_F(DialogHelpersTest, MessageBoxesOnlyLogAndQuestionsAnswerNo)
{
	LogCapture log;
	EXPECT_EQ(ZUBMessageBox::question(nullptr, "Title", "Remove it?"), QMessageBox::No);
	// Pins the numeric value of the answer as well, for code that handles it as a plain integer.
	EXPECT_EQ((int)QMessageBox::No, 0x10000);
	ASSERT_EQ(log.count(), 1u);
	EXPECT_TRUE(log.has(250, "ZUBMessageBox::question:Remove it?"));

	ZUBMessageBox::information(nullptr, "Title", "Done");
	// The extra true argument leaves the logged line as it is without it.
	ZUBMessageBox::warning(nullptr, "Title", "Careful", true);
	EXPECT_TRUE(log.has(250, "ZUBMessageBox::information:Done"));
	EXPECT_TRUE(log.has(250, "ZUBMessageBox::warning:Careful"));
}

// The cases sit around the limit: 4094 characters survive whole, while 4095 and 9000 are both cut
// to 4094.
TEST_F(DialogHelpersTest, ErrorBoxKeepsAtMost4094Characters)
{
	static const struct {
		size_t length, kept;
	} cases[] = {{10, 10}, {4094, 4094}, {4095, 4094}, {9000, 4094}};
	/* The formatted text is the line's one argument; it is read back whole, without
	 * the capture's own formatting limit. */
	struct Seen {
		int level = 0;
		std::string format, text;
		// The log takes a plain function pointer, so the handler is static and finds its record
		// through the parameter.
		static void handler(int level, const char *format, va_list args, void *param)
		{
			Seen *seen = static_cast<Seen *>(param);
			seen->level = level;
			seen->format = format;
			// The argument list is valid only during this call, so the text is copied into the
			// string right away.
			seen->text = va_arg(args, const char *);
		}
	};
	log_handler_t old_handler;
	void *old_param;
	// Keeps the handler that was installed before, so it can be put back after each case.
	base_get_log_handler(&old_handler, &old_param);
	for (const auto &c : cases) {
		Seen seen;
		base_set_log_handler(Seen::handler, &seen);
		std::string text(c.length, 'x');
		ZUBErrorBox(nullptr, "%s", text.c_str());
		// Restored before the checks: the record lives for one pass of the loop, and no later log
		// line may reach it.
		base_set_log_handler(old_handler, old_param);
		EXPECT_EQ(seen.level, 250);
		EXPECT_EQ(seen.format, "ZUBErrorBoxva:%s");
		EXPECT_EQ(seen.text.size(), c.kept) << c.length;
		EXPECT_EQ(seen.text.find_first_not_of('x'), std::string::npos);
	}
}

// Joins what it receives into its answer, so a swapped or dropped argument shows in the result. It
// stands in for both the open and the save picker.
QString answer_open(QWidget *, const QString &caption, const QString &dir, const QString &filter,
		    QString *, QFileDialog::Options)
{
	return caption + "|" + dir + "|" + filter;
}
QStringList answer_files(QWidget *, const QString &, const QString &, const QString &, QString *,
			 QFileDialog::Options)
{
	return {"a", "b"};
}
// Reports whether the options are exactly the two expected flags; an additional flag would give
// the other text.
QString answer_directory(QWidget *, const QString &caption, const QString &, QFileDialog::Options o)
{
	return caption + (o == (QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks)
			      ? " dirs-only no-links"
			      : " other options");
}

TEST_F(DialogHelpersTest, PickersGoThroughTheReplaceableTable)
{
	// Static, so the table stays valid for as long as its address is installed. The entries are,
	// in order, open one file, open several, save and choose a folder.
	static const PickerFunctions answers = {answer_open, answer_files, answer_open,
						answer_directory};
	SetPickerFunctions(&answers);
	EXPECT_EQ(PickOpenFile(nullptr, "Open", "/tmp", "Images (*.png)"),
		  "Open|/tmp|Images (*.png)");
	EXPECT_EQ(PickOpenFiles(nullptr, "Open", "/tmp", ""), (QStringList{"a", "b"}));
	EXPECT_EQ(PickSaveFile(nullptr, "Save", "/x", "*.mkv"), "Save|/x|*.mkv");
	EXPECT_EQ(PickDirectory(nullptr, "Folder", "/"), "Folder dirs-only no-links");
	// Takes the test's table out again, as the setting is global and would otherwise answer for
	// later tests too.
	SetPickerFunctions(nullptr);
}

// Only a key press counts, so the release that follows it does not trigger the action a second
// time. Tab, Backtab, Return and Enter commit an edit, while Escape cancels and never commits.
TEST_F(DialogHelpersTest, KeyEventTests)
{
	static const struct {
		QEvent::Type type;
		int key;
		bool escape, commit;
	} cases[] = {
	    {QEvent::KeyPress, Qt::Key_Escape, true, false},
	    {QEvent::KeyRelease, Qt::Key_Escape, false, false},
	    {QEvent::KeyPress, Qt::Key_Tab, false, true},
	    {QEvent::KeyPress, Qt::Key_Backtab, false, true},
	    {QEvent::KeyPress, Qt::Key_Return, false, true},
	    {QEvent::KeyPress, Qt::Key_Enter, false, true},
	    {QEvent::KeyRelease, Qt::Key_Return, false, false},
	    {QEvent::KeyPress, Qt::Key_A, false, false},
	};
	for (const auto &c : cases) {
		QKeyEvent event(c.type, c.key, Qt::NoModifier);
		EXPECT_EQ(IsEscapeKeyPress(&event), c.escape) << c.key;
		EXPECT_EQ(IsEditCommitEvent(&event), c.commit) << c.key;
	}
	// Leaving a field commits it just as Return does; entering it does not.
	QFocusEvent focus_out(QEvent::FocusOut);
	QFocusEvent focus_in(QEvent::FocusIn);
	EXPECT_TRUE(IsEditCommitEvent(&focus_out));
	EXPECT_FALSE(IsEditCommitEvent(&focus_in));
}

/* Counts the style sheet changes a widget sees. */
class StyleCounter : public QLabel
{
      public:
	int changes = 0;

      protected:
	void changeEvent(QEvent *event) override
	{
		if (event->type() == QEvent::StyleChange)
			changes++;
		// The base class still handles the event, so the label is restyled as usual while being
		// counted.
		QLabel::changeEvent(event);
	}
};

TEST_F(DialogHelpersTest, ThemeIdRestylesOnlyOnChange)
{
	StyleCounter label;
	// The rule selects on the themeID property, so its colour appears only if the widget is styled
	// again after the property changes.
	label.setStyleSheet("QLabel[themeID=\"error\"] { color: red; }");
	ApplyThemeIdProperty(&label, "error");
	EXPECT_EQ(label.property("themeID").toString(), "error");
	EXPECT_EQ(label.styleSheet(), "QLabel[themeID=\"error\"] { color: red; }");
	// The number of style events per change is up to Qt, so it is kept as a baseline and only
	// required to be above zero.
	int after_change = label.changes;
	EXPECT_GT(after_change, 0);

	// Setting the same id again must cause no style event at all, which spares the cost of styling
	// the widget again.
	ApplyThemeIdProperty(&label, "error");
	EXPECT_EQ(label.changes, after_change);
}

TEST_F(DialogHelpersTest, ScenesTravelByNameThroughDataStreams)
{
	StartCore();
	ZUBScene scene(zub_scene_create("Stage"));
	ASSERT_NE(scene.get(), nullptr);
	ZUBSceneItem group_item(zub_scene_add_group(scene, "Band"));
	// Adds a reference for the wrapper to give back at its end, so that the scene's own hold on
	// the item is left alone.
	zub_sceneitem_addref(group_item);

	QByteArray bytes;
	{
		QDataStream out(&bytes, QIODevice::WriteOnly);
		// A scene is written as its name, so plain strings can be read back as scenes. This gives
		// the reader four cases: a real scene, none, the name of a group and a name nobody has.
		out << scene << ZUBScene() << QString("Band") << QString("Nobody");
	}
	QDataStream in(bytes);
	// Two of the targets start out holding the scene, so a null afterwards proves that the read
	// cleared them and did not merely leave them alone.
	ZUBScene read_back, empty(zub_scene_get_ref(scene)), group,
	    nobody(zub_scene_get_ref(scene));
	in >> read_back >> empty >> group >> nobody;
	EXPECT_EQ(read_back.get(), scene.get());
	EXPECT_EQ(empty.get(), nullptr);
	// A source called "Band" does exist, but it is a group, and the lookup accepts only scenes.
	EXPECT_EQ(group.get(), nullptr);
	EXPECT_EQ(nobody.get(), nullptr);

	/* Copies hold their own references: the scene outlives the first holder. */
	ZUBSource source = ZUBSource::Ref(zub_scene_get_source(scene));
	ZUBSource copy = source;
	EXPECT_EQ(copy.get(), source.get());
	// Passing through a QVariant is what item data and queued signals do, and the same source has
	// to come out.
	QVariant carried = QVariant::fromValue(copy);
	EXPECT_EQ(carried.value<ZUBSource>().get(), source.get());
}

struct SignalCount {
	int calls = 0;
	static void callback(void *param, calldata_t *)
	{
		static_cast<SignalCount *>(param)->calls++;
	}
};

// Follows the call count: one ping after connecting twice gives 1, one after the move gives 2, and
// one after the holder is gone leaves it at 2.
TEST_F(DialogHelpersTest, SignalHolderConnectsOnceAndDisconnectsOnDestruction)
{
	signal_handler_t *handler = signal_handler_create();
	signal_handler_add(handler, "void ping()");
	SignalCount count;
	calldata_t data;
	calldata_init(&data);
	{
		ZUBSignal connection;
		connection.Connect(handler, "ping", SignalCount::callback, &count);
		/* Connecting again drops the earlier connection first. */
		connection.Connect(handler, "ping", SignalCount::callback, &count);
		signal_handler_signal(handler, "ping", &data);
		EXPECT_EQ(count.calls, 1);
		// The connection passes to the new holder. If the old one kept it as well, the next ping
		// would count twice or the connection would be dropped twice.
		ZUBSignal moved = std::move(connection);
		EXPECT_FALSE(connection.connected());
		signal_handler_signal(handler, "ping", &data);
		EXPECT_EQ(count.calls, 2);
	}
	signal_handler_signal(handler, "ping", &data);
	EXPECT_EQ(count.calls, 2);
	calldata_free(&data);
	// Destroyed last, after the inner block has ended the holder that disconnects from it.
	signal_handler_destroy(handler);
}

TEST_F(DialogHelpersTest, ListHelpersDeleteRowWidgets)
{
	QListWidget list;
	// A QPointer turns null when its widget is deleted, so the deletion can be checked without
	// touching freed memory.
	QPointer<QLabel> widgets[3];
	for (int i = 0; i < 3; i++) {
		auto *item = new QListWidgetItem(QString::number(i), &list);
		// Row 1 gets no widget, to cover rows that are plain text.
		if (i != 1) {
			widgets[i] = new QLabel("row");
			list.setItemWidget(item, widgets[i]);
		}
	}
	// A taken item no longer belongs to the list, so the test deletes it. A row outside the list,
	// such as 7, gives null.
	QListWidgetItem *plain = TakeListItemDroppingWidget(&list, 1);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->text(), "1");
	delete plain;
	EXPECT_EQ(TakeListItemDroppingWidget(&list, 7), nullptr);

	QListWidgetItem *first = TakeListItemDroppingWidget(&list, 0);
	// This helper leaves the deletion of the widget to the event loop, so the deferred deletes are
	// delivered here before the check.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(widgets[0].isNull());
	delete first;

	DeleteListItemAndWidget(&list, nullptr);
	// Rows 1 and 0 are gone by now, so item 0 is the one that began as row 2. Its widget is
	// deleted by the time the call returns, with no event loop needed. The call before it shows
	// that a null item is accepted.
	DeleteListItemAndWidget(&list, list.item(0));
	EXPECT_TRUE(widgets[2].isNull());
	EXPECT_EQ(list.count(), 0);

	for (int i = 0; i < 2; i++) {
		auto *item = new QListWidgetItem("x", &list);
		widgets[i] = new QLabel("row");
		list.setItemWidget(item, widgets[i]);
	}
	// Selects a row first, so the list is cleared while it has a current item.
	list.setCurrentRow(1);
	ClearListWithWidgets(&list);
	EXPECT_EQ(list.count(), 0);
	EXPECT_TRUE(widgets[0].isNull());
	EXPECT_TRUE(widgets[1].isNull());
}

/* Counts the show handling a dialog itself runs. */
class ShowCounter : public QDialog
{
      public:
	using QDialog::QDialog;
	int shows = 0;

      protected:
	void showEvent(QShowEvent *event) override
	{
		shows++;
		QDialog::showEvent(event);
	}
};

// Records the windows it is given, so the test can see which dialogs were passed on.
struct AffinityDouble : MainWindowServices {
	std::vector<QWidget *> windows;
	void SetDisplayAffinity(QWidget *window) override { windows.push_back(window); }
};

// The application's event hook sees each show before the dialog does, and the parent decides what
// it does with it.
TEST_F(DialogHelpersTest, ParentlessDialogsAreShownTopmost)
{
	QObject main_window_object;
	AffinityDouble services;
	App()->SetMainWindow(&main_window_object, &services);

	ShowCounter parentless;
	parentless.show();
	EXPECT_TRUE(parentless.windowFlags() & Qt::WindowStaysOnTopHint);
	// The count stays 0 because the hook uses up this show event: the dialog's own handler does
	// not run and the window is not passed to the services.
	EXPECT_EQ(parentless.shows, 0);
	EXPECT_TRUE(services.windows.empty());

	QWidget owner;
	ShowCounter parented(&owner);
	parented.show();
	EXPECT_FALSE(parented.windowFlags() & Qt::WindowStaysOnTopHint);
	// With a parent the event goes on to the dialog, and the window is handed to the services
	// once.
	EXPECT_EQ(parented.shows, 1);
	EXPECT_EQ(services.windows, std::vector<QWidget *>{&parented});

	/* Once the main window is gone nothing is handed to it. */
	parented.hide();
	// The services are still passed, so it is the null main window alone that stops the call. The
	// dialog was hidden first, because showing a visible one sends no new show event.
	App()->SetMainWindow(nullptr, &services);
	parented.show();
	EXPECT_EQ(services.windows.size(), 1u);
	EXPECT_EQ(App()->MainWindow(), nullptr);
}

TEST_F(DialogHelpersTest, UiTasksRunOnTheInterfaceThread)
{
	struct Task {
		// Both flags are atomic because the task may run on one thread while another reads them.
		std::atomic<bool> ran{false};
		std::atomic<bool> on_interface_thread{false};
		static void run(void *param)
		{
			Task *task = static_cast<Task *>(param);
			task->on_interface_thread = QThread::currentThread() == App()->thread();
			task->ran = true;
		}
	};

	Task waited;
	std::atomic<bool> returned{false};
	bool ran_when_returned = false;
	// With waiting requested, the call blocks this second thread until the interface thread has
	// run the task. The flag is noted immediately afterwards to prove that order.
	std::thread caller([&] {
		HandleUiTask(Task::run, &waited, true);
		ran_when_returned = waited.ran;
		returned = true;
	});
	// The test body is the interface thread, so it has to keep processing events here. Joining
	// straight away would leave each thread waiting for the other.
	while (!returned)
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	caller.join();
	EXPECT_TRUE(ran_when_returned);
	EXPECT_TRUE(waited.on_interface_thread);

	/* Waiting on the interface thread runs it at once; without waiting it is queued. */
	Task direct, queued;
	// No events are processed between this call and the check, so the task can only have run
	// inside the call. Queuing it and waiting would block for good.
	HandleUiTask(Task::run, &direct, true);
	EXPECT_TRUE(direct.ran);
	HandleUiTask(Task::run, &queued, false);
	QCoreApplication::processEvents();
	EXPECT_TRUE(queued.ran);

	// An empty function is not skipped: it is called like any other, and std::function throws.
	EXPECT_THROW(App()->Exec(VoidFunc()), std::bad_function_call);
}

} // namespace

namespace
{

// Compares the allocator's count before and after a block in which each owner holds something, so
// a leak or a double free in one of them changes the total.
TEST_F(DialogHelpersTest, OwnersReleaseWhatTheyHold)
{
	long before = bnum_allocs();
	{
		BmemPtr block(bmalloc(16));
		// Replaces a block that is already held, so the first 16 bytes must be freed here and not
		// at the end of the scope.
		block.reset(bmalloc(32));
		BmemArray<int> array(static_cast<int *>(bzalloc(4 * sizeof(int))), 4);
		EXPECT_EQ(array.size(), 4u);
		ScopedDstr text;
		dstr_copy(&text, "some text");
		config_t *config = nullptr;
		ASSERT_EQ(config_open_string(&config, "[A]\nb=1\n"), CONFIG_OK);
		ConfigHandle owned(config);
		// The source must end up null, or both handles would close the same config.
		ConfigHandle moved = std::move(owned);
		EXPECT_EQ(owned.get(), nullptr);
		EXPECT_EQ(moved.get(), config);
		// Shows that the count does react to these owners; without it the equality below could
		// hold for no reason.
		EXPECT_GT(bnum_allocs(), before);
	}
	EXPECT_EQ(bnum_allocs(), before);
}

} // namespace
