// The form's refresh: the focus returns to the changed row of the kinds that keep it, the
// scroll bars keep their values, the content widget is replaced; and a form whose object
// is gone keeps its list and settings but calls nothing.
#include "properties-view-test.h"
#include "dialog-helpers.h"
#include "frame-rate-row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace formtest;

namespace
{

// This and the functions below accept at once, so a row that opens a dialog gets a real change and
// with it a refresh.
QColor PickRed(const QColor &, QWidget *, const QString &, QColorDialog::ColorDialogOptions)
{
	return Qt::red;
}

QFont PickFont(bool *ok, const QFont &, QWidget *, const QString &, QFontDialog::FontDialogOptions)
{
	*ok = true;
	return QFont("DejaVu Sans", 12);
}

const PropertiesDialogFunctions kAnsweringDialogs = {PickRed, PickFont};

QString PickFile(QWidget *, const QString &, const QString &, const QString &, QString *,
		 QFileDialog::Options)
{
	return "/tmp/picked.png";
}

const PickerFunctions kAnsweringPickers = {PickFile, nullptr, PickFile, nullptr};

// The change takes the view as an argument because each case runs on a new one, while the table is
// built before any view exists.
struct FocusCase {
	const char *name;
	std::function<void(ZUBPropertiesView *)> change;
	bool regainsFocus;
};

void TypeInto(ZUBPropertiesView *view, const char *name)
{
	QTest::keyClicks(Control<QLineEdit>(view, name), "x");
}

// Calls the binding directly, which opens the row's dialog without having to find its button.
void Trigger(ZUBPropertiesView *view, const char *name)
{
	Binding(view, name)->ControlChanged();
}

// Check boxes, text fields and lists get the focus back; numbers, paths, colours, fonts, frame
// rates and editable lists do not. A group changes nothing in this: "group_bool" regains the focus
// and "group_int" does not.
const FocusCase kFocusCases[] = {
	{"bool", [](ZUBPropertiesView *v) { Control<QCheckBox>(v, "bool")->click(); }, true},
	{"text", [](ZUBPropertiesView *v) { TypeInto(v, "text"); }, true},
	{"list_string",
	 [](ZUBPropertiesView *v) { Control<QComboBox>(v, "list_string")->setCurrentIndex(2); }, true},
	{"group_text", [](ZUBPropertiesView *v) { TypeInto(v, "group_text"); }, true},
	{"group_bool", [](ZUBPropertiesView *v) { Control<QCheckBox>(v, "group_bool")->click(); },
	 true},
	{"int", [](ZUBPropertiesView *v) { Control<QSpinBox>(v, "int")->setValue(40); }, false},
	{"float_milli",
	 [](ZUBPropertiesView *v) { Control<QDoubleSpinBox>(v, "float_milli")->setValue(2.5); },
	 false},
	{"path_file", [](ZUBPropertiesView *v) { Trigger(v, "path_file"); }, false},
	{"color", [](ZUBPropertiesView *v) { Trigger(v, "color"); }, false},
	{"font", [](ZUBPropertiesView *v) { Trigger(v, "font"); }, false},
	{"frame_rate",
	 [](ZUBPropertiesView *v) {
		 Control<ZUBFrameRatePropertyWidget>(v, "frame_rate")->modeSelect->setCurrentIndex(3);
	 },
	 false},
	{"strings", [](ZUBPropertiesView *v) { Binding(v, "strings")->EditListRemove(); }, false},
	{"group_int", [](ZUBPropertiesView *v) { Control<QSpinBox>(v, "group_int")->setValue(3); },
	 false},
};

} // namespace

TEST_F(FormTest, FocusReturnsToTheChangedRowOfSomeKinds)
{
	SetPropertiesDialogFunctions(&kAnsweringDialogs);
	SetPickerFunctions(&kAnsweringPickers);
	zub_data_set_bool(settings, "refresh_on_change", true);

	for (const FocusCase &c : kFocusCases) {
		SCOPED_TRACE(c.name);
		MakeView();
		// Qt reports a focus widget only while one of the application's windows is active, so
		// without this the rows that should regain the focus would fail.
		QApplication::setActiveWindow(view.get());
		ASSERT_TRUE(WaitFor([this] { return view->isActiveWindow(); }));
		QSignalSpy refreshed(view.get(), &ZUBPropertiesView::PropertiesRefreshed);
		QWidget *before = view->Content();

		c.change(view.get());
		ASSERT_TRUE(WaitFor([&] { return refreshed.count() == 1; }));
		EXPECT_NE(view->Content(), before);

		/* The row's control, or the container a help marker puts around it. */
		QWidget *control = Binding(view.get(), c.name)->Control();
		QWidget *focus = QApplication::focusWidget();
		// An ancestor of the control counts only if it lies below the content widget; otherwise
		// focus on the content or on the view itself would pass for any row.
		const bool onRow = focus && (focus == control ||
					     (focus->isAncestorOf(control) && focus != view->Content() &&
					      !focus->isAncestorOf(view->Content())));
		EXPECT_EQ(onRow, c.regainsFocus);
	}
	SetPickerFunctions(nullptr);
}

TEST_F(FormTest, RefreshKeepsScrollPositionAndReplacesTheContent)
{
	MakeView();
	// Made low enough for the form to need a scroll range above 300.
	view->resize(400, 150);
	Spin(20);
	QScrollBar *bar = view->verticalScrollBar();
	// With a smaller range, setValue would clamp to the maximum and the later checks for 300 would
	// fail for the wrong reason.
	ASSERT_GT(bar->maximum(), 300);
	bar->setValue(300);
	const int horizontal = view->horizontalScrollBar()->value();
	// A QPointer turns null when its widget is deleted, which the test uses below to see the old
	// content go.
	QPointer<QWidget> before = view->Content();
	const size_t bindings = view->Bindings().size();

	QSignalSpy refreshed(view.get(), &ZUBPropertiesView::PropertiesRefreshed);
	view->RefreshProperties();
	// Called directly, the refresh is finished when it returns; one caused by a change is queued
	// instead, as the count after the click below shows.
	EXPECT_EQ(refreshed.count(), 1);
	EXPECT_EQ(bar->value(), 300);
	EXPECT_EQ(view->horizontalScrollBar()->value(), horizontal);
	EXPECT_NE(view->Content(), before.data());
	EXPECT_EQ(view->Bindings().size(), bindings);
	// The old content is removed with deleteLater, so its deletion has to be delivered here before
	// it can be checked.
	QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_TRUE(before.isNull());

	/* A change whose property asks for a refresh queues one, never runs it inside. */
	zub_data_set_bool(settings, "refresh_on_change", true);
	Control<QCheckBox>(view.get(), "bool")->click();
	EXPECT_EQ(refreshed.count(), 1);
	ASSERT_TRUE(WaitFor([&] { return refreshed.count() == 2; }));
	EXPECT_EQ(bar->value(), 300);

	/* A button whose callback returns true refreshes too, without a Changed signal. */
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	Control<QPushButton>(view.get(), "button")->click();
	ASSERT_TRUE(WaitFor([&] { return refreshed.count() == 3; }));
	EXPECT_EQ(changed.count(), 0);
}

// The view outlives its object here: edits still reach the settings and send Changed, but neither
// update callback runs.
TEST_F(FormTest, ObjectGoneKeepsListAndSettingsButSkipsCallbacks)
{
	WidgetInfo::SetSettleInterval(50);
	MakeView();
	zub_properties_t *list = view->Properties();
	zub_source_release(filter);
	// The reference is given up, so the pointer must not be used again.
	filter = nullptr;

	view->ReloadProperties();
	// A reload cannot fetch a new list without the object, so the old one has to stay.
	EXPECT_EQ(view->Properties(), list);
	ASSERT_NE(Binding(view.get(), "int"), nullptr);

	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	Control<QSpinBox>(view.get(), "int")->setValue(55);
	EXPECT_EQ(zub_data_get_int(settings, "int"), 55);
	EXPECT_EQ(changed.count(), 1);
	// Six settle intervals of 50 ms, enough for a pending update to fire and its timer to go away.
	Spin(300);
	EXPECT_EQ(Log().visualUpdates, 0);
	EXPECT_TRUE(Log().updates.empty());
	EXPECT_EQ(Binding(view.get(), "int")->UpdateTimer(), nullptr);

	/* A button still runs its callback, with no object. */
	QSignalSpy refreshed(view.get(), &ZUBPropertiesView::PropertiesRefreshed);
	Control<QPushButton>(view.get(), "button")->click();
	EXPECT_TRUE(WaitFor([&] { return refreshed.count() == 1; }));
}

// A view closed within the settle interval must not lose the last edit: destroying it delivers the
// pending update at once.
TEST_F(FormTest, DestroyedViewFlushesPendingUpdates)
{
	zub_data_set_int(settings, "int", 20);
	MakeView();
	Control<QSpinBox>(view.get(), "int")->setValue(25);
	ASSERT_TRUE(Log().updates.empty());
	/* The settle interval unless a test sets another. */
	ASSERT_NE(Binding(view.get(), "int")->UpdateTimer(), nullptr);
	EXPECT_EQ(Binding(view.get(), "int")->UpdateTimer()->interval(), 500);
	view.reset();
	ASSERT_EQ(Log().updates.size(), 1u);
	EXPECT_EQ(Log().lastObject, filter);
	// Longer than the interval of 500 ms, so a timer left behind would show up as a second update.
	Spin(600);
	EXPECT_EQ(Log().updates.size(), 1u);
}
