// The small studio widgets: the floating-point slider's positions, the list that
// announces its focus, and the media-state forwarders called from another thread.
#include "double-slider.h"
#include "focus-list.h"
#include "media-state-forwarders.h"
#include "properties-view-test.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace formtest;

namespace
{

// Counts the forwarded calls. The slots keep these exact names so that the forwarders can reach
// them, and the meta-object code for this class is pulled in by the .moc include at the end.
class MediaStateReceiver : public QObject
{
	Q_OBJECT

      public:
	int playing = 0;
	int paused = 0;
	// Once a call arrives on another thread this stays false, because the results are combined
	// with &=.
	bool onOwnThread = true;

      public slots:
	void SetPlayingState()
	{
		playing++;
		onOwnThread &= QThread::currentThread() == thread();
	}
	void SetPausedState()
	{
		paused++;
		onOwnThread &= QThread::currentThread() == thread();
	}
};

} // namespace

TEST(DoubleSliderTest, PositionsAndValues)
{
	// The position is the distance from the minimum divided by the step, rounded, and the range
	// holds whole steps only. For 0 to 1 by 0.3 there are 3 steps; 0.5 is 1.67 steps, so it goes
	// to position 2 and reads 0.6. For -2 to 2 by 0.5, -0.25 is 3.5 steps, goes to position 4 and
	// reads 0. Values outside the range land on the first or last position.
	const struct {
		double min, max, step, value;
		int positions, position;
		double readBack;
	} cases[] = {
		{0.0, 1.0, 0.3, 0.5, 3, 2, 0.6},
		{0.0, 2.0, 0.5, 0.25, 4, 1, 0.5},
		{-2.0, 2.0, 0.5, -0.25, 8, 4, 0.0},
		{0.0, 1.0, 0.3, -4.0, 3, 0, 0.0},
		{0.0, 1.0, 0.3, 7.0, 3, 3, 0.9},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.value);
		DoubleSlider slider;
		QSignalSpy values(&slider, &DoubleSlider::doubleValChanged);
		slider.SetDoubleRange(c.min, c.max, c.step, c.value);
		EXPECT_EQ(slider.minimum(), 0);
		EXPECT_EQ(slider.maximum(), c.positions);
		EXPECT_EQ(slider.singleStep(), 1);
		EXPECT_EQ(slider.value(), c.position);
		// A new slider already stands at 0, so a case that ends there brings no change to
		// announce.
		if (c.position != 0) {
			ASSERT_EQ(values.count(), 1);
			EXPECT_NEAR(values.last()[0].toDouble(), c.readBack, 1e-9);
		}
	}

	/* The top position of (0, 1, 0.3) reads 0.9: 1.0 is out of reach; a value below the
	 * minimum goes to position 0. */
	DoubleSlider slider;
	slider.SetDoubleRange(0.0, 1.0, 0.3, 0.5);
	QSignalSpy values(&slider, &DoubleSlider::doubleValChanged);
	slider.setValue(3);
	EXPECT_NEAR(values.last()[0].toDouble(), 0.9, 1e-9);
	slider.setDoubleVal(-1.0);
	EXPECT_EQ(slider.value(), 0);
	EXPECT_NEAR(values.last()[0].toDouble(), 0.0, 1e-9);
	/* Setting the same position again emits nothing. */
	const int count = values.count();
	// 0.1 is a third of a step and rounds to position 0, where the slider already is.
	slider.setDoubleVal(0.1);
	EXPECT_EQ(values.count(), count);
}

TEST(FocusListTest, GotFocusByMouseAndKeyboard)
{
	QWidget window;
	auto *layout = new QHBoxLayout(&window);
	auto *first = new FocusList();
	auto *second = new FocusList();
	first->addItem("one");
	second->addItem("two");
	layout->addWidget(first);
	layout->addWidget(second);
	window.show();
	// Keyboard focus only reaches widgets of the active window, so the clicks below must wait
	// until the window has become active.
	QApplication::setActiveWindow(&window);
	ASSERT_TRUE(WaitFor([&] { return window.isActiveWindow(); }));

	// The spies are attached after activation, which may itself give focus to the first list.
	QSignalSpy firstFocus(first, &FocusList::GotFocus);
	QSignalSpy secondFocus(second, &FocusList::GotFocus);
	// In a scroll area the viewport receives the mouse events, so the click goes there and not to
	// the list itself.
	QTest::mouseClick(second->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
	EXPECT_TRUE(second->hasFocus());
	EXPECT_EQ(secondFocus.count(), 1);
	// Backtab goes to the previous widget in the tab order, which here is the first list.
	QTest::keyClick(second, Qt::Key_Backtab);
	EXPECT_TRUE(first->hasFocus());
	EXPECT_EQ(firstFocus.count(), 1);
	QTest::keyClick(first, Qt::Key_Tab);
	EXPECT_EQ(secondFocus.count(), 2);
	QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
	EXPECT_EQ(firstFocus.count(), 2);
}

TEST(MediaForwardersTest, QueueTheSlotsFromAnotherThread)
{
	MediaStateReceiver receiver;
	// The receiver belongs to the test's thread, so every call made in here crosses threads.
	std::thread core([&receiver] {
		ForwardMediaPlaying(&receiver, nullptr);
		ForwardMediaPlaying(&receiver, nullptr);
		ForwardMediaPaused(&receiver, nullptr);
	});
	core.join();
	// The other thread has finished, yet nothing has run: the calls are queued until this thread
	// processes its events, which WaitFor does.
	EXPECT_EQ(receiver.playing, 0);
	ASSERT_TRUE(WaitFor([&] { return receiver.playing == 2 && receiver.paused == 1; }));
	EXPECT_TRUE(receiver.onOwnThread);

	/* On the receiver's own thread the slot runs at once. */
	ForwardMediaPaused(&receiver, nullptr);
	// No event processing lies between the call and this check, so the slot must have run
	// directly.
	EXPECT_EQ(receiver.paused, 2);

	/* A receiver without the slots: nothing happens. */
	QObject plain;
	// The slot is missing from the object, and the call must come back without failing.
	ForwardMediaPlaying(&plain, nullptr);
}

#include "test-small-widgets.moc"
