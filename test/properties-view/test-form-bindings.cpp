// The bindings: a burst of changes gives one visual update per change and one debounced
// update with the snapshot from before the burst; a refresh flushes a pending update; the
// defer-update flag silences both callbacks; dialogs that are cancelled change nothing;
// font flags, URL buttons, password echo and a combo box without a current entry.
#include "properties-view-test.h"
#include "dialog-helpers.h"
#include "log-capture.h"
#include "properties-view-hooks.h"
#include "ui-locale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <util/text-lookup.h>

using namespace formtest;

namespace
{

// In milliseconds. The tests wait a fraction of it to stay inside a burst (a fifth is 60) and
// twice of it, 600, to be sure that a pending update would have fired.
const int kSettle = 300;

/* What the dialogs were asked and what they answer. */
struct DialogScript {
	// A default QColor is invalid, which is how Qt's colour dialog reports a cancel.
	QColor colour;
	bool fontAccepted = false;
	QFont font;
	// An empty path stands for a cancelled picker.
	QString path;
	std::vector<std::string> calls;
	QColorDialog::ColorDialogOptions colourOptions;
	QString title, start, filter;
};
// Global because the dialog functions are plain function pointers and cannot carry state. SetUp
// resets it, so each test begins with every dialog cancelled.
DialogScript script;

QColor ScriptedColour(const QColor &, QWidget *, const QString &title,
		      QColorDialog::ColorDialogOptions options)
{
	script.calls.push_back("colour");
	script.title = title;
	script.colourOptions = options;
	return script.colour;
}

// Follows the contract of QFontDialog::getFont: on a cancel, ok is false and the initial font
// comes back, so the caller has to look at ok and not at the font.
QFont ScriptedFont(bool *ok, const QFont &initial, QWidget *, const QString &title,
		   QFontDialog::FontDialogOptions)
{
	script.calls.push_back("font");
	script.title = title;
	*ok = script.fontAccepted;
	return script.fontAccepted ? script.font : initial;
}

// Shared by the three pickers below; the kind tells them apart in the record. Title, start and
// filter are all overwritten on each call, so nothing is left over from an earlier one.
QString Pick(const char *kind, const QString &title, const QString &start, const QString &filter)
{
	script.calls.push_back(kind);
	script.title = title;
	script.start = start;
	script.filter = filter;
	return script.path;
}

const PropertiesDialogFunctions kScriptedDialogs = {ScriptedColour, ScriptedFont};
const PickerFunctions kScriptedPickers = {
	[](QWidget *, const QString &title, const QString &dir, const QString &filter, QString *,
	   QFileDialog::Options) { return Pick("open", title, dir, filter); },
	nullptr,
	[](QWidget *, const QString &title, const QString &dir, const QString &filter, QString *,
	   QFileDialog::Options) { return Pick("save", title, dir, filter); },
	[](QWidget *, const QString &title, const QString &dir, QFileDialog::Options) {
		// A directory dialog has no filter, so an empty one is recorded.
		return Pick("directory", title, dir, QString());
	},
};

class BindingTest : public FormTest
{
      protected:
	void SetUp() override
	{
		FormTest::SetUp();
		// Has to be set before a test builds its view and makes changes, so that the timers run
		// with the short interval.
		WidgetInfo::SetSettleInterval(kSettle);
		script = DialogScript();
		SetPropertiesDialogFunctions(&kScriptedDialogs);
		SetPickerFunctions(&kScriptedPickers);
	}
	void TearDown() override
	{
		SetPickerFunctions(nullptr);
		FormTest::TearDown();
	}

	/* Runs a change that must leave everything as it was. */
	void ExpectNoChange(const char *name, const std::function<void()> &change)
	{
		SCOPED_TRACE(name);
		// Comparing the whole settings as JSON also catches a write to a key other than the row's
		// own.
		const std::string before = zub_data_get_json(settings);
		QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
		// Kept as a starting value, since the counter runs on through the whole test.
		const int visual = Log().visualUpdates;
		change();
		EXPECT_EQ(zub_data_get_json(settings), before);
		EXPECT_EQ(changed.count(), 0);
		EXPECT_EQ(Log().visualUpdates, visual);
		// No timer means that no debounced update is waiting either.
		EXPECT_EQ(Binding(view.get(), name)->UpdateTimer(), nullptr);
	}
};

} // namespace

// Changes the value ten times, 60 ms apart, so the burst lasts about twice the settle interval and
// would be cut in two if a change did not restart the timer.
TEST_F(BindingTest, BurstGivesOneUpdateWithTheSnapshotFromBeforeIt)
{
	zub_data_set_int(settings, "int", 20);
	MakeView();
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	auto *spin = Control<QSpinBox>(view.get(), "int");
	WidgetInfo *info = Binding(view.get(), "int");

	for (int i = 1; i <= 10; i++) {
		// The remainder is taken first, so the values run 25, 30, up to 70. Each differs from the
		// one before, which a spin box needs to report a change.
		spin->setValue(20 + i * 5 % 80);
		ASSERT_NE(info->UpdateTimer(), nullptr);
		// Shows that each change restarts the timer. Started only once, it would have 300 - 2 * 60
		// = 180 ms left at the third change, below the 200 asked for.
		EXPECT_GT(info->UpdateTimer()->remainingTime(), kSettle - 100);
		Spin(kSettle / 5);
	}
	EXPECT_EQ(Log().visualUpdates, 10);
	EXPECT_EQ(changed.count(), 10);
	// The visual callback and Changed come with each change, while the debounced update still
	// waits.
	EXPECT_TRUE(Log().updates.empty());

	ASSERT_TRUE(WaitFor([] { return Log().updates.size() == 1; }));
	// The first part of an update is the settings from before the burst, 20, and the second is
	// those at its end, 70.
	EXPECT_EQ(JsonInt(Log().updates[0].first, "int"), 20);
	EXPECT_EQ(JsonInt(Log().updates[0].second, "int"), spin->value());
	EXPECT_EQ(Log().lastObject, filter);
	EXPECT_TRUE(WaitFor([info] { return info->UpdateTimer() == nullptr; }));
	// Two more intervals show that the timer does not fire again.
	Spin(kSettle * 2);
	EXPECT_EQ(Log().updates.size(), 1u);

	/* The next burst takes a new snapshot. */
	const int settled = spin->value();
	spin->setValue(settled + 1);
	ASSERT_TRUE(WaitFor([] { return Log().updates.size() == 2; }));
	// The old value is now 70, where the first burst ended, and not the original 20.
	EXPECT_EQ(JsonInt(Log().updates[1].first, "int"), settled);
}

// Each row has its own timer, so changes to two rows within one interval are not merged into one
// update. A single typed character counts as one change.
TEST_F(BindingTest, TwoRowsGiveTwoUpdates)
{
	MakeView();
	Control<QSpinBox>(view.get(), "int")->setValue(45);
	QTest::keyClicks(Control<QLineEdit>(view.get(), "text"), "a");
	ASSERT_TRUE(WaitFor([] { return Log().updates.size() == 2; }));
	Spin(kSettle * 2);
	EXPECT_EQ(Log().updates.size(), 2u);
	EXPECT_EQ(Log().visualUpdates, 2);
}

// The refresh replaces the bindings while the update of the first change is still pending; that
// update must neither get lost nor come twice.
TEST_F(BindingTest, RefreshInsideABurstFlushesTheUpdateOnce)
{
	zub_data_set_int(settings, "int", 20);
	MakeView();
	QSignalSpy refreshed(view.get(), &ZUBPropertiesView::PropertiesRefreshed);
	Control<QSpinBox>(view.get(), "int")->setValue(30);
	// 120 ms of 300, so the timer is still running.
	Spin(kSettle * 2 / 5);
	EXPECT_TRUE(Log().updates.empty());

	// Set only now, so that the first change starts a burst without asking for a refresh.
	zub_data_set_bool(settings, "refresh_on_change", true);
	Control<QSpinBox>(view.get(), "int")->setValue(35);
	ASSERT_TRUE(WaitFor([&] { return refreshed.count() == 1; }));
	ASSERT_EQ(Log().updates.size(), 1u);
	// The flushed update spans both changes: from 20, before the first, to 35, after the second.
	EXPECT_EQ(JsonInt(Log().updates[0].first, "int"), 20);
	EXPECT_EQ(JsonInt(Log().updates[0].second, "int"), 35);
	Spin(kSettle * 2);
	EXPECT_EQ(Log().updates.size(), 1u);
}

// Deferring silences the two callbacks only: the value is still written and Changed still sent.
TEST_F(BindingTest, DeferredUpdatesCallNeitherCallback)
{
	// Set before the view is made, because the view reads the flag when it loads its properties.
	zub_data_set_bool(settings, "defer_updates", true);
	MakeView();
	EXPECT_TRUE(view->UpdatesDeferred());
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	Control<QSpinBox>(view.get(), "int")->setValue(65);
	Spin(kSettle * 2);
	EXPECT_EQ(zub_data_get_int(settings, "int"), 65);
	EXPECT_EQ(changed.count(), 1);
	EXPECT_EQ(Log().visualUpdates, 0);
	EXPECT_TRUE(Log().updates.empty());

	/* The flag is read again at every reload. */
	zub_data_set_bool(settings, "defer_updates", false);
	view->ReloadProperties();
	EXPECT_FALSE(view->UpdatesDeferred());
}

TEST_F(BindingTest, CancelledDialogsChangeNothing)
{
	MakeView();
	// Each kind of dialog has its own form of cancel: an invalid colour, a false ok, an empty
	// path.
	script.colour = QColor();
	script.fontAccepted = false;
	script.path.clear();
	for (const char *name : {"color", "color_alpha", "font", "path_file", "path_save", "path_dir"})
		ExpectNoChange(name, [this, name] { Binding(view.get(), name)->ControlChanged(); });
	// Proves that each dialog was really opened, so that "no change" does not just mean that
	// nothing ran.
	EXPECT_EQ(script.calls, (std::vector<std::string>{"colour", "colour", "font", "open", "save",
							  "directory"}));
	Spin(kSettle * 2);
	EXPECT_TRUE(Log().updates.empty());
}

TEST_F(BindingTest, DialogAnswersReachTheSettings)
{
	MakeView();
	const struct {
		const char *name;
		const char *kind;
		const char *title;
		const char *start;
		const char *filter;
	} paths[] = {
		{"path_file", "open", "Open file", "/tmp/open", "Pictures (*.png)"},
		/* The core keeps a filter only for files to open. */
		{"path_save", "save", "Save file", "/tmp/save", ""},
		{"path_dir", "directory", "Folder", "/tmp/dir", ""},
	};
	script.path = "/tmp/chosen";
	for (const auto &p : paths) {
		SCOPED_TRACE(p.name);
		// Emptied for each row, so that the record must hold exactly the one call of this row.
		script.calls.clear();
		Binding(view.get(), p.name)->ControlChanged();
		EXPECT_EQ(script.calls, std::vector<std::string>{p.kind});
		EXPECT_EQ(script.title, p.title);
		EXPECT_EQ(script.start, p.start);
		EXPECT_EQ(script.filter, p.filter);
		EXPECT_STREQ(zub_data_get_string(settings, p.name), "/tmp/chosen");
		EXPECT_EQ(Control<QLineEdit>(view.get(), p.name)->text(), "/tmp/chosen");
	}

	// Red 1, green 2, blue 3, alpha 4. The settings keep red in the lowest byte and alpha in the
	// highest, which gives 0x04030201; the row without alpha stores ff there instead. The labels
	// read the other way round, "#010203" and, with alpha first, "#04010203".
	script.colour = QColor(1, 2, 3, 4);
	Binding(view.get(), "color")->ControlChanged();
	EXPECT_FALSE(script.colourOptions.testFlag(QColorDialog::ShowAlphaChannel));
	EXPECT_EQ(script.title, "Colour");
	EXPECT_EQ(zub_data_get_int(settings, "color"), 0xff030201LL);
	EXPECT_EQ(Control<QLabel>(view.get(), "color")->text(), "#010203");
	Binding(view.get(), "color_alpha")->ControlChanged();
	EXPECT_TRUE(script.colourOptions.testFlag(QColorDialog::ShowAlphaChannel));
	EXPECT_EQ(zub_data_get_int(settings, "color_alpha"), 0x04030201LL);
	EXPECT_EQ(Control<QLabel>(view.get(), "color_alpha")->text(), "#04010203");
}

/* The font dialog is titled from the studio's catalogue, as its other windows are: in
 * Chinese with the Chinese catalogue. */
TEST_F(BindingTest, FontDialogIsTitledFromTheCatalogue)
{
	// Static because the lambda below becomes a plain function pointer and so cannot capture a
	// local variable.
	static text_lookup_t *texts = nullptr;
	texts = text_lookup_create(TAVI_BIN_DIR "/../../data/tavi/locale/zh-CN.ini");
	ASSERT_NE(texts, nullptr);
	SetPropertiesViewHooks({[](const char *key) {
					// Preset to the key, so a text that the lookup does not set comes back as its
					// key and not as an uninitialised pointer.
					const char *text = key;
					text_lookup_getstr(texts, key, &text);
					return text;
				},
				nullptr});
	MakeView();
	script.fontAccepted = false;
	Binding(view.get(), "font")->ControlChanged();
	/* The studio's own hooks again (its pickers have no parent here: no main window). */
	SetPropertiesViewHooks({LookupUiText, nullptr});
	// Only after the hooks are back, since the lambda reads this catalogue.
	text_lookup_destroy(texts);
	EXPECT_EQ(script.calls, std::vector<std::string>{"font"});
	EXPECT_EQ(script.title, QString::fromUtf8("选择字体"));
}

// The flags add up: 1 bold, 2 italic, 4 underline, 8 strike-out, so a font with all four gives 15.
// On Qt 5's weight scale, bold starts above Medium: 57 gives 0 and 63 gives 1.
TEST_F(BindingTest, FontFlagsFollowTheChosenFont)
{
	MakeView();
	const struct {
		int weight;
		bool italic, underline, strikeOut;
		long long flags;
	} cases[] = {
		{63, false, false, false, 1}, {57, false, false, false, 0}, {50, true, false, false, 2},
		{75, true, true, true, 15},   {25, false, true, false, 4},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.weight);
		script.fontAccepted = true;
		script.font = QFont("DejaVu Sans", 72);
		script.font.setWeight(c.weight);
		script.font.setItalic(c.italic);
		script.font.setUnderline(c.underline);
		script.font.setStrikeOut(c.strikeOut);
		Binding(view.get(), "font")->ControlChanged();
		EXPECT_EQ(script.title,
			  QString::fromUtf8(LookupUiText("Basic.PropertiesWindow.SelectFont")));

		zub_data_t *stored = zub_data_get_obj(settings, "font");
		EXPECT_EQ(zub_data_get_int(stored, "flags"), c.flags);
		EXPECT_EQ(zub_data_get_int(stored, "size"), 72);
		EXPECT_STREQ(zub_data_get_string(stored, "face"), "DejaVu Sans");
		// Getting the object took a reference, which has to be given back for each case.
		zub_data_release(stored);
		// The label shows the font at 28 points while 72 is stored, so the size must not be read
		// back from the label.
		EXPECT_EQ(Control<QLabel>(view.get(), "font")->font().pointSize(), 28);
	}
}

// An ftp address is dropped without a question; an http address is asked about first and, after a
// No, not opened.
TEST_F(BindingTest, UrlButtonsOpenNothing)
{
	MakeView();
	// Started after the view is built, so it holds only what the clicks log.
	LogCapture log;
	ExpectNoChange("url_ftp", [this] { Control<QPushButton>(view.get(), "url_ftp")->click(); });
	EXPECT_FALSE(log.has_prefix("ZUBMessageBox::question")) << log.dump();

	/* http asks first; the studio's question box answers No. */
	ExpectNoChange("url_http", [this] { Control<QPushButton>(view.get(), "url_http")->click(); });
	// The arg call applies to the last text only, so the address lands in the line below the blank
	// one.
	const QString expected =
		QString::fromUtf8(LookupUiText("Basic.PropertiesView.UrlButton.Text")) + "\n\n" +
		QString::fromUtf8(LookupUiText("Basic.PropertiesView.UrlButton.Text.Url"))
			.arg("http://example.com/");
	EXPECT_EQ(log.count(250, ("ZUBMessageBox::question:" + expected).toStdString()), 1)
		<< log.dump();
}

// With index -1 there is no entry to take a value from, so the write is skipped, but the visual
// update, the Changed signal, the timer and the refresh still follow.
TEST_F(BindingTest, ComboWithoutCurrentEntryWritesNothingButRunsTheRest)
{
	zub_data_set_bool(settings, "refresh_on_change", true);
	MakeView();
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	QSignalSpy refreshed(view.get(), &ZUBPropertiesView::PropertiesRefreshed);
	const std::string before = zub_data_get_string(settings, "list_string");

	Control<QComboBox>(view.get(), "list_string")->setCurrentIndex(-1);
	EXPECT_EQ(zub_data_get_string(settings, "list_string"), before);
	EXPECT_EQ(changed.count(), 1);
	EXPECT_EQ(Log().visualUpdates, 1);
	// Checked before the event loop runs, because the queued refresh will replace this binding.
	EXPECT_NE(Binding(view.get(), "list_string")->UpdateTimer(), nullptr);
	EXPECT_TRUE(WaitFor([&] { return refreshed.count() == 1; }));
}

// The button's text names what the next click does, so it reads "Hide" while the password can be
// seen.
TEST_F(BindingTest, PasswordShowButtonTogglesEcho)
{
	MakeView();
	auto *edit = Control<QLineEdit>(view.get(), "password");
	QPushButton *show = nullptr;
	// The button is found only by being checkable; with several such buttons in the form, the last
	// one would win.
	for (QPushButton *button : view->Content()->findChildren<QPushButton *>())
		if (button->isCheckable())
			show = button;
	ASSERT_NE(show, nullptr);
	EXPECT_EQ(show->text(), QString::fromUtf8(LookupUiText("Show")));
	show->click();
	EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
	EXPECT_EQ(show->text(), QString::fromUtf8(LookupUiText("Hide")));
	show->click();
	EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
	EXPECT_EQ(show->text(), QString::fromUtf8(LookupUiText("Show")));

	QTest::keyClicks(edit, "pw");
	EXPECT_STREQ(zub_data_get_string(settings, "password"), "pw");
}

TEST_F(BindingTest, ControlsWriteTheirValues)
{
	MakeView();
	// Each case makes one change and then looks in the settings, with no wait between, so the
	// write has to happen inside the control's signal. For "float_milli" the box must keep three
	// decimals: QDoubleSpinBox rounds to its decimals, and with two it would store 1.23.
	const struct {
		const char *name;
		std::function<void()> change;
		std::function<bool()> written;
	} cases[] = {
		{"bool", [this] { Control<QCheckBox>(view.get(), "bool")->click(); },
		 [this] { return zub_data_get_bool(settings, "bool"); }},
		{"float_milli",
		 [this] { Control<QDoubleSpinBox>(view.get(), "float_milli")->setValue(1.234); },
		 [this] { return zub_data_get_double(settings, "float_milli") == 1.234; }},
		{"multiline",
		 [this] { Control<QPlainTextEdit>(view.get(), "multiline")->setPlainText("a\nb"); },
		 [this] { return std::string(zub_data_get_string(settings, "multiline")) == "a\nb"; }},
		{"list_int", [this] { Control<QComboBox>(view.get(), "list_int")->setCurrentIndex(2); },
		 [this] { return zub_data_get_int(settings, "list_int") == -2; }},
		{"list_float",
		 [this] { Control<QComboBox>(view.get(), "list_float")->setCurrentIndex(2); },
		 [this] { return zub_data_get_double(settings, "list_float") == 30.0; }},
		{"list_editable",
		 [this] { Control<QComboBox>(view.get(), "list_editable")->setEditText("typed"); },
		 [this] {
			 return std::string(zub_data_get_string(settings, "list_editable")) == "typed";
		 }},
		{"checkable", [this] { Control<QGroupBox>(view.get(), "checkable")->setChecked(true); },
		 [this] { return zub_data_get_bool(settings, "checkable"); }},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const int visual = Log().visualUpdates;
		c.change();
		EXPECT_TRUE(c.written());
		// Exactly one more visual update per change; a control that reported its change twice
		// would fail here.
		EXPECT_EQ(Log().visualUpdates, visual + 1);
	}
}

TEST_F(FormTest, MinimumLabelWidthAlignsLabels)
{
	// Built by hand and not with MakeView, in order to pass 170 as the label width.
	view = std::make_unique<ZUBPropertiesView>(settings, filter, SourceProperties, RecordUpdate,
						   nullptr, 170);
	view->show();
	// The content may not exist yet right after show, so the labels can only be looked up after
	// this wait.
	ASSERT_TRUE(WaitFor([this] { return view->Content() != nullptr; }));
	for (const char *description : {"Integer", "Text", "Frame rate", "Strings"}) {
		QLabel *label = RowLabel(view.get(), description);
		ASSERT_NE(label, nullptr) << description;
		EXPECT_EQ(label->minimumWidth(), 170);
		EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
	}
	// Created once the view is up, so that only the resize below is counted.
	QSignalSpy resized(view.get(), &ZUBPropertiesView::PropertiesResized);
	view->resize(500, 300);
	EXPECT_EQ(resized.count(), 1);
}
