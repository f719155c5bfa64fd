// The mixer strip against the harness: the slider's scale and level text, following the
// source both ways, both forms without a properties button, names, accessibility, and
// a source removed under its strip.
#include "audio-test.h"

#include "vol-control.h"
#include "volume-meter.h"

#include <zub-source-audio.h>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <thread>

using namespace audiotest;
using harnesstest::Harness;
using harnesstest::WaitFor;

namespace
{

// Drives a mixer strip from both sides, through its own widgets and through the core's calls on
// the source, and checks that the two agree. The fixture puts a stereo source in the scene and
// waits for the harness to make its strip, since strips arrive through the event loop. Changes
// made on the strip are checked at once, while changes coming from the core are waited for. The
// lifetime test at the end stands outside the fixture because it has to give up its source
// halfway.
class MixerStrip : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		source = CreateAudioSource("Strip source", SPEAKERS_STEREO);
		item = AddToScene(source);
		// A failed assertion here skips the test body but TearDown still runs, which is why it
		// touches the item and the source and leaves the strip alone.
		ASSERT_TRUE(WaitFor([this] { return Harness().Strip(source) != nullptr; }));
		strip = Harness().Strip(source);
		/* A strip placed into the shown panel shows on the next turn of the loop. */
		ASSERT_TRUE(WaitFor([this] { return strip->Slider()->isVisible(); }));
	}
	void TearDown() override
	{
		// The scene lets go of the item first, then the reference taken by CreateAudioSource is
		// given back.
		RemoveFromScene(item);
		zub_source_release(source);
	}
	zub_source_t *source = nullptr;
	zub_sceneitem_t *item = nullptr;
	VolControl *strip = nullptr;
};

} // namespace

TEST_F(MixerStrip, SliderStepsAndLevelText)
{
	struct Case {
		int value;
		float deflection;
		// The deflection is the slider value over 4096, so 2048 gives 0.5.
		const char *text;
	} cases[] = {{4096, 1.0f, "0.0 dB"}, {0, 0.0f, "-inf dB"}, {2048, 0.5f, "-18.7 dB"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value);
		// No event loop runs between this and the checks, so the slider has to reach the fader and
		// the label within the call.
		strip->Slider()->setValue(c.value);
		EXPECT_FLOAT_EQ(zub_fader_get_deflection(strip->Fader()), c.deflection);
		EXPECT_EQ(strip->LevelLabel()->text(), c.text);
		VolumeAccessibleInterface accessible(strip->Slider());
		EXPECT_EQ(accessible.text(QAccessible::Value), c.text);
		EXPECT_EQ(accessible.role(), QAccessible::Slider);
	}
	EXPECT_FLOAT_EQ(zub_source_get_volume(source), zub_fader_get_mul(strip->Fader()));
	/* A hidden slider answers the default value text. */
	VolumeSlider hidden(strip->Fader(), Qt::Horizontal);
	VolumeAccessibleInterface accessible(&hidden);
	EXPECT_EQ(accessible.text(QAccessible::Value), QString());
	// The factory hands its interface to the caller, so the pointer has to own it.
	std::unique_ptr<VolumeAccessibleInterface> made(
	    static_cast<VolumeAccessibleInterface *>(MakeVolumeAccessible(&hidden)));
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->text(QAccessible::Value), QString());
	// The same interface object now answers with the level, so visibility is looked up at each
	// call and not when the interface is made.
	hidden.show();
	EXPECT_EQ(made->text(QAccessible::Value), strip->LevelLabel()->text());
	// For a widget that is not a volume slider the factory declines with null.
	EXPECT_EQ(MakeVolumeAccessible(strip->MuteBox()), nullptr);
}

TEST_F(MixerStrip, VolumeFromElsewhereMovesTheSliderOnly)
{
	strip->Slider()->setValue(4096);
	// A factor of 0.5 is 20 * log10(0.5) = -6.02 dB, hence the "-6.0 dB" below.
	zub_source_set_volume(source, 0.5f);
	ASSERT_TRUE(WaitFor([this] {
		return strip->Slider()->value() ==
		       (int)(zub_fader_get_deflection(strip->Fader()) * 4096.0f);
	}));
	// The slider started at its top, so a lower value shows that it really moved.
	EXPECT_LT(strip->Slider()->value(), 4096);
	EXPECT_EQ(strip->LevelLabel()->text(), "-6.0 dB");
	/* The strip did not set the fader again: the volume is exactly what was set. */
	EXPECT_EQ(zub_source_get_volume(source), 0.5f);
}

TEST_F(MixerStrip, MuteFollowsTheSourceBothWays)
{
	const QString level = strip->LevelLabel()->text();
	// Joining first means the source is already muted when the box is checked, so an unticked box
	// can only be waiting for the event loop.
	std::thread([this] { zub_source_set_muted(source, true); }).join();
	EXPECT_FALSE(strip->MuteBox()->isChecked()); /* queued from the other thread */
	ASSERT_TRUE(WaitFor([this] { return strip->MuteBox()->isChecked(); }));
	EXPECT_TRUE(strip->Meter()->muted);
	EXPECT_EQ(strip->LevelLabel()->text(), level);

	// From the strip's side the click reaches source and meter directly, with no wait.
	strip->MuteBox()->click();
	EXPECT_FALSE(zub_source_muted(source));
	EXPECT_FALSE(strip->Meter()->muted);
	strip->updateText();
	EXPECT_EQ(strip->Slider()->accessibleName(), "Volume slider for 'Strip source'");
	EXPECT_EQ(strip->MuteBox()->accessibleName(), "Mute 'Strip source'");
}

TEST_F(MixerStrip, PropertiesButtonAndNames)
{
	ASSERT_NE(strip->ConfigButton(), nullptr);
	EXPECT_EQ(strip->ConfigButton()->property("themeID").toString(), "configIconSmall");
	EXPECT_EQ(strip->ConfigButton()->accessibleName(), "Properties for 'Strip source'");
	// The list is kept by the shared harness, so the test compares growth and not an absolute
	// size.
	const size_t before = Harness().configuredSources.size();
	strip->ConfigButton()->click();
	ASSERT_EQ(Harness().configuredSources.size(), before + 1);
	EXPECT_EQ(Harness().configuredSources.back(), "Strip source");

	strip->SetName("Renamed");
	EXPECT_EQ(strip->GetName(), "Renamed");
	EXPECT_EQ(strip->NameLabel()->text(), "Renamed");
	// Renaming changes the name and its label, but the object name stays what it was at
	// construction.
	EXPECT_EQ(strip->objectName(), "Strip source");
	EXPECT_TRUE(strip->Meter()->focusProxy() == strip->Slider());
}

TEST_F(MixerStrip, BothFormsWithoutPropertiesButton)
{
	// The second argument asks for the properties button and the third for the vertical form.
	VolControl horizontal(source, false, false);
	EXPECT_EQ(horizontal.ConfigButton(), nullptr);
	auto *main = static_cast<QBoxLayout *>(horizontal.layout());
	ASSERT_EQ(main->count(), 3);
	EXPECT_EQ(main->itemAt(1)->widget(), horizontal.Meter());
	EXPECT_EQ(main->itemAt(2)->layout()->count(), 1); /* only the slider row */
	EXPECT_FALSE(horizontal.Meter()->Vertical());

	VolControl vertical(source, false, true);
	EXPECT_EQ(vertical.ConfigButton(), nullptr);
	auto *rows = static_cast<QBoxLayout *>(vertical.layout());
	ASSERT_EQ(rows->count(), 4);
	QLayout *control = rows->itemAt(3)->layout();
	ASSERT_EQ(control->count(), 2); /* the spacer and the mute box */
	EXPECT_NE(control->itemAt(0)->spacerItem(), nullptr);
	EXPECT_EQ(control->itemAt(1)->widget(), vertical.MuteBox());
	EXPECT_TRUE(vertical.Meter()->Vertical());
	EXPECT_EQ(vertical.maximumWidth(), 110);
	EXPECT_EQ(vertical.Slider()->orientation(), Qt::Vertical);

	VolControl withButton(source, true, true);
	// The button is the third item, beside the spacer and the mute box counted above.
	EXPECT_EQ(static_cast<QBoxLayout *>(withButton.layout())->itemAt(3)->layout()->count(), 3);
}

TEST_F(MixerStrip, ClickPutsTheSliderWhereClicked)
{
	SliderAbsoluteSetStyle style;
	EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons),
		  (int)(Qt::LeftButton | Qt::MiddleButton));
	/* The slider answers with the strip's style, whatever style sheets the application
	 * lays over it. */
	EXPECT_EQ(strip->Slider()->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr,
						      strip->Slider()),
		  (int)(Qt::LeftButton | Qt::MiddleButton));

	/* A click far from the handle puts the slider there, not one page step nearer. */
	QSlider *slider = strip->Slider();
	const int range = slider->maximum() - slider->minimum();
	ASSERT_GT(range, 0);
	for (double at : {0.8, 0.25, 0.6}) {
		SCOPED_TRACE(at);
		// Starts from the end farther from the target, so a single page step could not land near
		// it: for 0.8 from the minimum, for 0.25 from the maximum.
		slider->setValue(at > 0.5 ? slider->minimum() : slider->maximum());
		QApplication::processEvents();
		const bool vertical = slider->orientation() == Qt::Vertical;
		// Turns the wanted share of the range into a share of the widget. On a vertical slider y
		// grows downwards, so 0.8 of the range is clicked at 0.2 of the height.
		double along = slider->invertedAppearance() ? 1.0 - at : at;
		if (vertical)
			along = 1.0 - along;
		const QPoint point =
		    vertical ? QPoint(slider->width() / 2, (int)(along * slider->height()))
			     : QPoint((int)(along * slider->width()), slider->height() / 2);
		QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, point);
		const double reached = double(slider->value() - slider->minimum()) / range;
		// The handle's own size takes part of the length, so the value reached is near the clicked
		// share but not equal to it.
		EXPECT_NEAR(reached, at, 0.1) << "value " << slider->value();
	}
}

TEST(MixerStripLifetime, SourceRemovedUnderItsStripIsFreed)
{
	zub_source_t *source = CreateAudioSource("Going", SPEAKERS_STEREO);
	bool destroyed = false;
	// A lambda without captures can serve as a C callback, so the flag travels through the data
	// pointer.
	signal_handler_connect(
	    zub_source_get_signal_handler(source), "destroy",
	    [](void *param, calldata_t *) { *static_cast<bool *>(param) = true; }, &destroyed);
	zub_sceneitem_t *item = AddToScene(source);
	ASSERT_TRUE(WaitFor([source] { return Harness().Strip(source) != nullptr; }));
	// The dialog has a row for the source too, so it is tested as a second holder beside the
	// strip.
	ZUBBasicAdvAudio *dialog = Harness().OpenAdvAudio();
	ASSERT_EQ(dialog->Rows().size(), 1u);

	zub_source_remove(source);
	RemoveFromScene(item);
	zub_source_release(source);
	ASSERT_TRUE(WaitFor([] { return Harness().strips.empty(); }));
	dialog->close();
	// The destroy signal comes when the last reference goes, so a strip or dialog row that kept
	// one would make this wait run out.
	EXPECT_TRUE(WaitFor([&destroyed] { return destroyed; }));
}
