/* The shared small widgets: scroll-guarded slider and spin box inside a VScrollArea, the
 * VisibilityItemWidget following its source, the delegate's recolouring and the scroll
 * area's width rule. */
#include "sources-test.h"

#include "scroll-guarded.h"
#include "visibility-item-widget.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using harnesstest::Harness;

namespace
{

/* One wheel notch down over w from the X server (ignored events go on to the parents
 * only for events from the window system). */
void WheelOver(QWidget *w)
{
	// The pointer has to be placed in screen coordinates, because the notch is injected at the X
	// server and lands on whatever window lies there. The centre of w keeps it clear of the
	// neighbouring widget.
	const QPoint p = w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2));
	harnesstest::XDo({"mousemove", std::to_string(p.x()), std::to_string(p.y())});
	// X reports the wheel as mouse buttons, and button 5 is one notch down.
	harnesstest::XDo({"click", "5"});
	harnesstest::Pump(100);
}

} // namespace

TEST_F(SourceListTest, GuardedInputsLeaveTheWheelToTheAreaUntilFocused)
{
	VScrollArea area;
	auto *content = new QWidget;
	auto *layout = new QVBoxLayout(content);
	auto *slider = new SliderIgnoreScroll(Qt::Horizontal);
	auto *spin = new SpinBoxIgnoreScroll;
	slider->setRange(0, 100);
	slider->setValue(50);
	spin->setRange(0, 100);
	spin->setValue(50);
	layout->addWidget(slider);
	layout->addWidget(spin);
	// The spacing makes the content far taller than the 200 pixel window, so the vertical bar has
	// room to move when a notch reaches it.
	layout->addSpacing(2000);
	area.setWidget(content);
	area.setWidgetResizable(true);
	area.resize(300, 200);
	area.move(0, 0);
	area.show();
	area.raise();
	area.activateWindow();
	// A widget only gets keyboard focus in the active window, so the hasFocus checks below depend
	// on this wait.
	ASSERT_TRUE(harnesstest::WaitFor([&area] { return area.isActiveWindow(); }));

	EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
	EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);
	// QSlider and QSpinBox share no base class with a value(), so each case brings its own reader.
	struct Case {
		QWidget *widget;
		std::function<int()> value;
	} cases[] = {{slider, [slider] { return slider->value(); }},
		     {spin, [spin] { return spin->value(); }}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.widget->metaObject()->className());
		// Focus goes to the area first, so that neither input holds it for the unfocused half of
		// the case.
		area.setFocus();
		area.verticalScrollBar()->setValue(0);
		area.ensureWidgetVisible(c.widget);
		ASSERT_FALSE(c.widget->hasFocus());
		// Read after ensureWidgetVisible, which may itself move the bar; only movement caused by
		// the notch is to count.
		const int scrolled = area.verticalScrollBar()->value();
		WheelOver(c.widget);
		// 50 lies well inside the range 0 to 100, so a notch that did reach the input could not be
		// hidden by clamping at an end.
		EXPECT_EQ(c.value(), 50) << "unfocused: value unchanged";
		EXPECT_GT(area.verticalScrollBar()->value(), scrolled) << "the area scrolled";

		// Back to the top, since the first notch scrolled the content. From 0 a downward notch
		// could only raise the bar, so a bar still at 0 shows that the focused input kept the
		// event.
		area.verticalScrollBar()->setValue(0);
		c.widget->setFocus(Qt::TabFocusReason);
		harnesstest::Pump(50);
		ASSERT_TRUE(c.widget->hasFocus());
		WheelOver(c.widget);
		EXPECT_NE(c.value(), 50) << "focused: the wheel changes the value";
		EXPECT_EQ(area.verticalScrollBar()->value(), 0);
		c.widget->clearFocus();
	}

	/* The content never gets wider than the area. */
	content->setMinimumWidth(0);
	// Half the earlier width, so the content has to shrink for its maximum width to stay within
	// the area.
	area.resize(150, 200);
	harnesstest::Pump(50);
	EXPECT_LE(content->maximumWidth(), 150);
	EXPECT_EQ(area.horizontalScrollBar()->maximum(), 0);
	EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(SourceListTest, VisibilityItemWidgetFollowsItsSource)
{
	zub_source_t *source = zub_sceneitem_get_source(Item("Lower"));
	VisibilityItemWidget row(source);
	EXPECT_TRUE(row.EnabledBox()->isChecked());
	EXPECT_EQ(row.NameLabel()->text(), "Lower");

	row.EnabledBox()->click();
	// Checked before Settle: the click has to change the source directly, without waiting for
	// queued calls.
	EXPECT_FALSE(zub_source_enabled(source));
	Settle();
	EXPECT_FALSE(row.EnabledBox()->isChecked()) << "the echo leaves the box as clicked";

	// These changes bypass the row, which can learn of them only through the source's signals;
	// Settle gives those time to arrive.
	zub_source_set_enabled(source, true);
	zub_source_set_name(source, "Elsewhere");
	Settle();
	EXPECT_TRUE(row.EnabledBox()->isChecked());
	EXPECT_EQ(row.NameLabel()->text(), "Elsewhere");
}

TEST_F(SourceListTest, DelegateRecoloursOncePerStateAndByColourGroup)
{
	QListWidget list;
	QPalette pal = list.palette();
	// The two groups get clearly different colours, so the resulting style sheet tells which group
	// the delegate picked.
	pal.setColor(QPalette::Active, QPalette::WindowText, QColor(10, 200, 30));
	pal.setColor(QPalette::Inactive, QPalette::WindowText, QColor(90, 90, 90));
	list.setPalette(pal);
	auto *delegate = new VisibilityItemDelegate(&list);
	list.setItemDelegate(delegate);
	auto *item = new QListWidgetItem(&list);
	AttachVisibilityItemWidget(&list, item, zub_sceneitem_get_source(Item("Lower")));
	auto *row = qobject_cast<VisibilityItemWidget *>(list.itemWidget(item));
	ASSERT_NE(row, nullptr);

	QImage canvas(100, 30, QImage::Format_ARGB32);
	QPainter painter(&canvas);
	// Painting is called by hand with a chosen state, so the result does not depend on whether the
	// list is shown or active. The state must be set after initFrom, which fills it in from the
	// widget.
	auto paint = [&](QStyle::State state) {
		QStyleOptionViewItem option;
		option.initFrom(&list);
		option.state = state;
		option.rect = QRect(0, 0, 100, 30);
		delegate->paint(&painter, option, list.model()->index(0, 0));
	};

	paint(QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected);
	// The active colour in hex: 10 is 0a, 200 is c8 and 30 is 1e.
	EXPECT_EQ(row->NameLabel()->styleSheet(), "color: #0ac81e;");
	// The box carries the active colour even in its Inactive group, so its look follows the
	// painted state and not its own window's.
	EXPECT_EQ(row->EnabledBox()->palette().color(QPalette::Inactive, QPalette::WindowText),
		  QColor(10, 200, 30));

	/* The same state again does not touch the widgets. */
	row->NameLabel()->setStyleSheet("color: #123456;");
	// The marker colour set above survives only if paint skips a state it has already applied.
	paint(QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected);
	EXPECT_EQ(row->NameLabel()->styleSheet(), "color: #123456;");

	/* A list that lost activation paints with the inactive group. */
	paint(QStyle::State_Enabled | QStyle::State_Selected);
	// Without State_Active the state differs from the last one, so the marker is replaced by the
	// inactive colour, 90 being 5a in hex.
	EXPECT_EQ(row->NameLabel()->styleSheet(), "color: #5a5a5a;");
}
