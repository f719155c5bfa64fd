/* The native display widget under Xvfb at a device pixel ratio of 1.5 (the program's
 * screen scale): swap-chain sizes in physical pixels, a hidden widget keeping its size,
 * the background colour property and the creation signal, also after a failed creation;
 * nothing is drawn for a widget out of sight.
 * Each test starts the core through the harness when it needs one; a preview that
 * outlives the core. */
#include "harness-test.h"
#include "leak-check-pause.h"

#include "basic-preview.h"
#include "qt-display.h"

#include <QSignalSpy>
#include <QtTest/QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace
{

using namespace harnesstest;

/* The size the core last applied to the display's swap chain. */
QSize AppliedSize(ZUBQTDisplay &widget)
{
	uint32_t cx = 0, cy = 0;
	zub_display_size(widget.GetDisplay(), &cx, &cy);
	return QSize((int)cx, (int)cy);
}

bool WaitForSize(ZUBQTDisplay &widget, const QSize &size)
{
	return WaitFor([&] { return AppliedSize(widget) == size; });
}

} // namespace

TEST(QtDisplay, CreationIsSignalledAlsoWhenItFails)
{
	/* The display goes before the core does. */
	auto widget = std::make_unique<ZUBQTDisplay>();
	/* No core runs yet: the display cannot be made. */
	QSignalSpy created(widget.get(), &ZUBQTDisplay::DisplayCreated);
	widget->EnsureDisplay(true);
	ASSERT_EQ(created.count(), 1);
	EXPECT_EQ(created.at(0).at(0).value<ZUBQTDisplay *>(), widget.get());
	EXPECT_EQ(widget->GetDisplay(), nullptr);

	/* Not forced and not exposed: no attempt, no signal. */
	widget->EnsureDisplay(false);
	EXPECT_EQ(created.count(), 1);

	/* Once the core runs the next attempt succeeds. */
	ASSERT_TRUE(StartHarness());
	widget->EnsureDisplay(true);
	EXPECT_EQ(created.count(), 2);
	EXPECT_NE(widget->GetDisplay(), nullptr);
	widget.reset();
	StopHarness();
}

TEST(QtDisplay, SwapChainInPhysicalPixelsAndHiddenResize)
{
	ASSERT_TRUE(StartHarness());
	{
		ZUBQTDisplay widget;
		widget.resize(100, 50);
		EXPECT_DOUBLE_EQ(widget.devicePixelRatioF(), 1.5);
		EXPECT_EQ(ScaledPixelSize(&widget), QSize(150, 75));
		QSignalSpy created(&widget, &ZUBQTDisplay::DisplayCreated);
		widget.show();
		ASSERT_TRUE(WaitFor([&] { return widget.GetDisplay() != nullptr; }));
		EXPECT_TRUE(WaitForSize(widget, QSize(150, 75))) << AppliedSize(widget).width();

		/* Hidden: the new size waits until the window shows again. */
		widget.hide();
		widget.resize(200, 100);
		Pump(300);
		EXPECT_EQ(AppliedSize(widget), QSize(150, 75));
		widget.show();
		EXPECT_TRUE(WaitForSize(widget, QSize(300, 150))) << AppliedSize(widget).width();
		EXPECT_EQ(created.count(), 1) << "the display is never made again";

		/* An odd size rounds to the nearest pixel. */
		widget.resize(101, 51);
		EXPECT_EQ(ScaledPixelSize(&widget), QSize(152, 77));
	}
	StopHarness();
}

TEST(QtDisplay, CurrentBackgroundColourDoesNotReachTheCore)
{
	ASSERT_TRUE(StartHarness());
	{
		ZUBQTDisplay widget;
		widget.resize(60, 40);
		widget.show();
		ASSERT_TRUE(WaitFor([&] { return widget.GetDisplay() != nullptr; }));
		EXPECT_EQ(widget.property("displayBackgroundColor").value<QColor>(),
			  QColor(0x12, 0x12, 0x12, 0xFF));

		auto centre = [&]() {
			WaitFrames(6);
			x11test::xwd_image image;
			EXPECT_TRUE(x11test::screenshot_pixels(Display(), widget.winId(), image));
			return image.pixels.empty() ? 0u : DevicePixel(image, 45, 30);
		};
		/* The core gets another colour behind the widget's back; writing the widget's
		 * current colour must not overwrite it. */
		zub_display_set_background_color(widget.GetDisplay(), 0xFF00FF00);
		widget.setProperty("displayBackgroundColor", QColor(0x12, 0x12, 0x12));
		EXPECT_EQ(centre(), 0x00FF00u);

		widget.setProperty("displayBackgroundColor", QColor(0x20, 0x40, 0x80));
		EXPECT_EQ(centre(), 0x204080u);
		EXPECT_EQ(widget.property("displayBackgroundColor").value<QColor>(),
			  QColor(0x20, 0x40, 0x80));
	}
	StopHarness();
}

/* A widget nobody can see costs the graphics thread nothing: its display is not drawn
 * while the widget or its window is hidden or the window is minimised, and is drawn
 * again once it is back in sight. */
TEST(QtDisplay, OutOfSightIsNotDrawn)
{
	ASSERT_TRUE(StartHarness());
	{
		QWidget top;
		top.resize(200, 120);
		auto *widget = new ZUBQTDisplay(&top);
		widget->setGeometry(10, 10, 100, 60);
		top.show();
		ASSERT_TRUE(WaitFor([&] { return widget->GetDisplay() != nullptr; }));
		static std::atomic<int> draws{0};
		auto count = [](void *, uint32_t, uint32_t) { draws++; };
		zub_display_add_draw_callback(widget->GetDisplay(), count, nullptr);
		/* Draws in a stretch of frames, after the frame under way when asked. */
		auto drawn = [&]() {
			Pump(50);
			WaitFrames(2);
			const int before = draws.load();
			WaitFrames(6);
			return draws.load() - before;
		};
		ASSERT_GT(drawn(), 0);

		const struct {
			const char *what;
			std::function<void()> away, back;
		} cases[] = {
		    {"the widget hidden", [&] { widget->hide(); }, [&] { widget->show(); }},
		    {"the window hidden", [&] { top.hide(); }, [&] { top.show(); }},
		    {"the window minimised", [&] { top.showMinimized(); },
		     [&] { top.showNormal(); }},
		};
		for (const auto &c : cases) {
			c.away();
			EXPECT_EQ(drawn(), 0) << c.what;
			c.back();
			EXPECT_GT(drawn(), 0) << c.what << ", then back";
		}
		zub_display_remove_draw_callback(widget->GetDisplay(), count, nullptr);
	}
	StopHarness();
}

/* A preview that outlives the core (the harness gone, and the core with it) touches
 * nothing of it when it goes: the shutdown destroyed its display, and the device its
 * overflow texture was made on. */
TEST(QtDisplay, APreviewThatOutlivesTheCoreTouchesNothingOfIt)
{
	ASSERT_TRUE(StartHarness());
	auto preview = std::make_unique<ZUBBasicPreview>();
	preview->resize(320, 180);
	preview->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
	preview->EnsureDisplay(true);
	ASSERT_NE(preview->GetDisplay(), nullptr);
	/* The overflow texture is made by the first drawing pass, on the core's graphics.  The
	 * device it belongs to goes with the core below and the preview must not touch it
	 * afterwards, so its small record is left behind on purpose: not a leak to report. */
	{
		LeakCheckPause abandoned;
		zub_enter_graphics();
		preview->DrawOverflowAreas();
		zub_leave_graphics();
	}

	StopHarness();
	ASSERT_FALSE(zub_initialized());
	preview.reset();
	SUCCEED() << "the preview went without touching the core's freed objects";
}
