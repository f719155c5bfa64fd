// The level meter: its arithmetic, and the widget painted with a fake clock (ballistics,
// idle limit, clip flash, channel counts, layout and the colours of every zone).
#include "audio-test.h"

#include "volume-meter.h"

#include <zub-source-audio.h>

#include <QImage>

#include <cmath>
#include <memory>

using namespace audiotest;

namespace
{

// Tests the meter in two layers. The planning functions are checked with plain numbers: levels in
// dB go in, and pixel spans and colours come out. The widget is checked by pushing levels,
// painting it into an image and reading pixels, or by reading its levels after a paint. Time in
// the widget tests comes from a fake clock in the fixture, so falls, holds, flashes and the idle
// limit are exact and need no sleeping.
const float kSilent[kMeterChannels] = {-100, -100, -100, -100, -100, -100, -100, -100};

/* Levels with channel c at value and every other channel silent. */
struct Levels {
	float v[kMeterChannels];
	explicit Levels(float all) { std::fill(std::begin(v), std::end(v), all); }
	// Fills all channels with -100 first, then overwrites one.
	Levels(int c, float value) : Levels(-100.0f) { v[c] = value; }
};

// Gives all channels the same three levels. The order is magnitude, peak, input, and nothing but
// position tells the floats apart.
void Push(VolumeMeter &m, float magnitude, float peak, float input)
{
	Levels mag(magnitude), pk(peak), in(input);
	m.PushLevels(mag.v, pk.v, in.v);
}

// Grabbing paints the widget without showing it. Several tests drop the image and call this just
// to bring the displayed levels up to date.
QImage Paint(VolumeMeter &m)
{
	return m.grab().toImage();
}

QRgb Rgb(const QColor &c)
{
	return c.rgb();
}

std::unique_ptr<VolumeMeter> HorizontalMeter(int w = 300, int h = 40)
{
	// With no core meter the channel count comes from the audio output, which is stereo for most
	// of these tests.
	auto m = std::make_unique<VolumeMeter>(nullptr, nullptr, false);
	m->resize(w, h);
	m->CheckChannels();
	// The first paint is done here so that callers can read the bar area and the sizes at once.
	Paint(*m);
	return m;
}

} // namespace

// With 1 px per dB the unlit bar is 40 px nominal, 11 px warning and 9 px error, three fills. A
// peak inside a zone splits that zone into a lit and an unlit part, which makes four: at -15 dB
// the fills are 40, 5, 6 and 9 px. At 0 dB and above one error fill covers the whole bar.
TEST(MeterArithmetic, BarPlansOfEachZone)
{
	/* A 60-pixel bar from 5 over -60..0 dB: 1 px per dB, warning at 45, error at 56. */
	const MeterZones z;
	struct Case {
		float peak;
		int fills;
		MeterColour first;
		int firstLength;
		bool end;
	} cases[] = {
	    {-70.0f, 3, MeterColour::BackgroundNominal, 40, false},
	    {-30.0f, 4, MeterColour::ForegroundNominal, 30, false},
	    {-15.0f, 4, MeterColour::ForegroundNominal, 40, false},
	    {-5.0f, 4, MeterColour::ForegroundNominal, 40, false},
	    {0.0f, 1, MeterColour::ForegroundError, 60, true},
	    {0.5f, 1, MeterColour::ForegroundError, 60, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.peak);
		// The three levels are magnitude, peak and peak hold; the two kept at -70 lie below the
		// scale and stay out of the result.
		const MeterBarPlan p = PlanMeterBar(z, 5, 60, -70.0f, c.peak, -70.0f, false);
		EXPECT_EQ(p.fillCount, c.fills);
		EXPECT_EQ(p.fills[0].colour, c.first);
		EXPECT_EQ(p.fills[0].start, 5);
		EXPECT_EQ(p.fills[0].length, c.firstLength);
		EXPECT_EQ(p.reachesEnd, c.end);
		int total = 0;
		for (int i = 0; i < p.fillCount; i++)
			total += p.fills[i].length;
		// Together the fills must cover the bar, so a split zone may not lose or gain a pixel.
		EXPECT_EQ(total, 60);
	}
	/* The magnitude between -1 and +1 dB still lights the whole bar at its end. */
	EXPECT_TRUE(PlanMeterBar(z, 5, 60, -0.5f, 0.0f, 0.0f, false).reachesEnd);
	/* Clipping holds the bar lit whatever the peak. */
	EXPECT_TRUE(PlanMeterBar(z, 5, 60, -70.0f, -70.0f, -70.0f, true).reachesEnd);
}

// A marker starts 3 px before its level's position and is drawn when that start is not before the
// bar. At -57 dB the position is 5 + 3 = 8, so it starts at 5 and is drawn; at -58 dB it would
// start at 4 and is left out.
TEST(MeterArithmetic, MarkersStartNoEarlierThanTheBar)
{
	const MeterZones z;
	struct Case {
		float level;
		bool drawn;
		int start;
	} cases[] = {{-60.0f, false, 0}, {-58.0f, false, 0},  {-57.0f, true, 5},
		     {-30.0f, true, 32}, {-100.0f, false, 0}, {kMeterResetLevel, false, 0}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.level);
		// The same level goes in as magnitude and as hold, so both markers must obey the same
		// rule.
		const MeterBarPlan p = PlanMeterBar(z, 5, 60, c.level, -70.0f, c.level, false);
		EXPECT_EQ(p.drawHold, c.drawn);
		EXPECT_EQ(p.drawMagnitude, c.drawn);
		if (c.drawn) {
			EXPECT_EQ(p.holdStart, c.start);
			EXPECT_EQ(p.magnitudeStart, c.start);
		}
	}
	EXPECT_EQ(PlanMeterBar(z, 5, 60, -70, -70, -30, false).holdColour,
		  MeterColour::ForegroundNominal);
	EXPECT_EQ(PlanMeterBar(z, 5, 60, -70, -70, -15, false).holdColour,
		  MeterColour::ForegroundWarning);
	EXPECT_EQ(PlanMeterBar(z, 5, 60, -70, -70, -2, false).holdColour,
		  MeterColour::ForegroundError);
}

TEST(MeterArithmetic, InputIndicatorZones)
{
	const MeterZones z;
	struct Case {
		float hold;
		MeterColour colour;
	} cases[] = {{-55, MeterColour::BackgroundNominal}, {-50, MeterColour::ForegroundNominal},
		     {-20, MeterColour::ForegroundWarning}, {-9, MeterColour::ForegroundError},
		     {-0.5f, MeterColour::ForegroundError}, {-0.4f, MeterColour::Clip}};
	for (const Case &c : cases)
		EXPECT_EQ(PickInputIndicatorColour(z, c.hold), c.colour) << c.hold;
}

// The 0 dB label ends at its tick, 294 - 6 = 288. Other labels are centred, 269 - 12 / 2 = 263,
// but do not go left of 0: at -60 dB, 4 - 8 = -4 becomes 0.
TEST(MeterArithmetic, HorizontalScaleLabels)
{
	struct Case {
		int db, tick, width, x;
	} cases[] = {{0, 294, 6, 288}, {-5, 269, 12, 263}, {-60, 4, 16, 0}, {-55, 9, 16, 1}};
	for (const Case &c : cases)
		EXPECT_EQ(HorizontalScaleLabelX(c.db, c.tick, c.width), c.x) << c.db;
}

class MeterWidget : public ::testing::Test
{
      protected:
	// Meters are not handed this clock, yet they follow it; as a member it exists before the test
	// body makes a meter and outlives that meter.
	FakeClock clock;
};

TEST_F(MeterWidget, BallisticsFollowTheInjectedClock)
{
	auto m = HorizontalMeter();
	Push(*m, -6.0f, -10.0f, -10.0f);
	Paint(*m);
	/* The peak falls 11.76 dB per second (pushes keep the meter from going idle). */
	clock.Advance(400);
	// Steps of 400 ms stay below the idle limit, which the idle test crosses with 501 ms.
	Push(*m, -6.0f, -60.0f, -60.0f);
	Paint(*m);
	MeterLevels l = m->Levels();
	// After 0.4 s the shown peak is -10 - 4.704 = -14.704 dB, although the pushed peak is already
	// at -60.
	EXPECT_NEAR(l.displayPeak[0], -10.0f - 11.76f * 0.4f, 1e-3);
	/* The input hold lets go after 1 s, the peak hold after 20 s. */
	EXPECT_FLOAT_EQ(l.displayInputPeakHold[0], -10.0f);
	// Two more steps bring the time to 1.2 s, past the input hold but far short of the peak hold.
	for (int i = 0; i < 2; i++) {
		clock.Advance(400);
		Push(*m, -6.0f, -60.0f, -60.0f);
		Paint(*m);
	}
	l = m->Levels();
	EXPECT_FLOAT_EQ(l.displayInputPeakHold[0], -60.0f);
	EXPECT_FLOAT_EQ(l.displayPeakHold[0], -10.0f);
	for (int i = 0; i < 47; i++) {
		clock.Advance(400);
		Push(*m, -6.0f, -60.0f, -60.0f);
		Paint(*m);
	}
	EXPECT_FLOAT_EQ(m->Levels().displayPeakHold[0], -10.0f); /* 19.6 s */
	clock.Advance(400);
	Push(*m, -6.0f, -60.0f, -60.0f);
	Paint(*m);
	EXPECT_FLOAT_EQ(m->Levels().displayPeakHold[0], -60.0f); /* 20.0 s */
}

// The first push is shown as it is, with no run-up from silence. Then 300 ms cover 99% of the 54
// dB step: -60 + 53.46 = -6.54 dB.
TEST_F(MeterWidget, MagnitudeReaches99PercentIn300ms)
{
	auto m = HorizontalMeter();
	Push(*m, -60.0f, -60.0f, -60.0f);
	Paint(*m);
	EXPECT_FLOAT_EQ(m->Levels().displayMagnitude[0], -60.0f);
	clock.Advance(300);
	Push(*m, -6.0f, -6.0f, -6.0f);
	Paint(*m);
	EXPECT_NEAR(m->Levels().displayMagnitude[0], -60.0f + 54.0f * 0.99f, 1e-3);
}

TEST_F(MeterWidget, IdleMeterShowsOnlyBackgrounds)
{
	auto m = HorizontalMeter();
	Push(*m, -20.0f, -10.0f, -10.0f);
	QImage busy = Paint(*m);
	EXPECT_EQ(busy.pixel(20, 1), Rgb(m->property("foregroundNominalColor").value<QColor>()));
	EXPECT_EQ(busy.pixel(1, 1), Rgb(m->property("foregroundWarningColor").value<QColor>()));

	// No push follows, so this paint finds the last levels too old and shows none of them.
	clock.Advance(501);
	QImage idle = Paint(*m);
	const QRgb window = m->palette().color(QPalette::Window).rgb();
	const QRgb backgrounds[] = {Rgb(m->property("backgroundNominalColor").value<QColor>()),
				    Rgb(m->property("backgroundWarningColor").value<QColor>()),
				    Rgb(m->property("backgroundErrorColor").value<QColor>())};
	// Rows 0 to 2 and 4 to 6 are the two bars, and row 3 is the gap between them.
	for (int y : {0, 1, 2, 4, 5, 6}) {
		for (int x = 0; x < 3; x++)
			EXPECT_EQ(idle.pixel(x, y), window) << x << "," << y;
		// Every bar pixel has to be a background colour, so a leftover hold or magnitude marker
		// would fail here too.
		for (int x = 5; x < 300; x++)
			EXPECT_NE(std::find(std::begin(backgrounds), std::end(backgrounds),
					    idle.pixel(x, y)),
				  std::end(backgrounds))
			    << x << "," << y;
	}
}

TEST_F(MeterWidget, ChannelCountFromTheCoreMeterAndTheOutput)
{
	auto stereo = HorizontalMeter();
	EXPECT_EQ(stereo->DisplayedChannels(), 2);
	EXPECT_EQ(stereo->BarArea().height(), 2 * 4 - 1);

	// The output format is shared by the whole process. The test ends on stereo again because
	// later tests expect two bars.
	struct zub_audio_info mono = {48000, SPEAKERS_MONO};
	ASSERT_TRUE(zub_reset_audio(&mono));
	auto one = HorizontalMeter();
	EXPECT_EQ(one->DisplayedChannels(), 1);

	/* One channel of a 5.1 output shows the third channel's levels. */
	struct zub_audio_info surround = {48000, SPEAKERS_5POINT1};
	ASSERT_TRUE(zub_reset_audio(&surround));
	zub_source_t *source = CreateAudioSource("Meter mono", SPEAKERS_MONO);
	zub_volmeter_t *core = zub_volmeter_create(ZUB_FADER_LOG);
	// An attached mono source gives the count of one, whatever the output has.
	zub_volmeter_attach_source(core, source);
	{
		// The inner scope destroys the meter before the core meter it points to.
		VolumeMeter m(nullptr, core, false);
		m.resize(300, 40);
		m.CheckChannels();
		Paint(m);
		EXPECT_EQ(m.DisplayedChannels(), 1);
		Levels peak(2, -30.0f);
		m.PushLevels(kSilent, peak.v, kSilent);
		QImage image = Paint(m);
		// At -30 dB the lit part ends near x = 152, so 20 is lit and 200, still in the nominal
		// zone, is not.
		EXPECT_EQ(image.pixel(20, 1),
			  Rgb(m.property("foregroundNominalColor").value<QColor>()));
		EXPECT_EQ(image.pixel(200, 1),
			  Rgb(m.property("backgroundNominalColor").value<QColor>()));
		/* A change of count makes the next tick a full repaint with a new size. */
		zub_volmeter_detach_source(core);
		struct zub_audio_info stereoInfo = {48000, SPEAKERS_STEREO};
		ASSERT_TRUE(zub_reset_audio(&stereoInfo));
		EXPECT_TRUE(m.CheckChannels());
		Paint(m);
		EXPECT_EQ(m.DisplayedChannels(), 2);
		EXPECT_EQ(m.minimumSize(), QSize(130, 3));
	}
	zub_volmeter_destroy(core);
	zub_source_release(source);
}

TEST_F(MeterWidget, ClipFlashLastsOneSecondFromItsStart)
{
	auto m = HorizontalMeter();
	const QRgb error = Rgb(m->property("foregroundErrorColor").value<QColor>());
	Push(*m, -3.0f, 0.0f, 0.0f);
	Paint(*m);
	EXPECT_TRUE(m->Clipping());

	/* The peak falls at once; the bar stays lit for the flash. */
	clock.Advance(400);
	// This push and the next keep the meter from going idle, so that the flash alone decides what
	// is lit.
	Push(*m, -40.0f, -40.0f, -40.0f);
	clock.Advance(599);
	// Now 400 + 599 = 999 ms have passed, one short of the end of the flash.
	Push(*m, -40.0f, -40.0f, -40.0f);
	m->Tick();
	EXPECT_TRUE(m->Clipping());
	QImage lit = Paint(*m);
	// Column 250 lies in the warning zone, so it can show the error colour just while the whole
	// bar is lit by the flash.
	EXPECT_EQ(lit.pixel(250, 1), error);

	clock.Advance(1);
	m->Tick();
	EXPECT_FALSE(m->Clipping());
	QImage after = Paint(*m);
	EXPECT_NE(after.pixel(250, 1), error);

	/* A new flash can start right after. */
	Push(*m, -3.0f, 0.0f, 0.0f);
	Paint(*m);
	EXPECT_TRUE(m->Clipping());
}

TEST_F(MeterWidget, ZonesAndMutedColoursOnScreen)
{
	auto m = HorizontalMeter();
	auto colour = [&m](const char *name) { return Rgb(m->property(name).value<QColor>()); };
	/* 295 px from 5: warning at 5 + 295 * 40 / 60, error at 5 + 295 * 51 / 60. */
	struct Case {
		float peak;
		bool muted;
		const char *nominal, *warning, *error;
	} cases[] = {
	    {-70, false, "backgroundNominalColor", "backgroundWarningColor",
	     "backgroundErrorColor"},
	    {-30, false, "foregroundNominalColor", "backgroundWarningColor",
	     "backgroundErrorColor"},
	    {-12, false, "foregroundNominalColor", "foregroundWarningColor",
	     "backgroundErrorColor"},
	    {-1, false, "foregroundNominalColor", "foregroundWarningColor", "foregroundErrorColor"},
	    {0, false, "foregroundErrorColor", "foregroundErrorColor", "foregroundErrorColor"},
	    {-1, true, "foregroundNominalColorDisabled", "foregroundWarningColorDisabled",
	     "foregroundErrorColorDisabled"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.peak);
		// More than a second passes between cases, so the flash started by the 0 dB case is over
		// before the muted one, and the shown peak has had time to fall.
		clock.Advance(1100);
		m->Tick();
		m->muted = c.muted;
		Push(*m, -70.0f, c.peak, -10.0f);
		QImage image = Paint(*m);
		// Columns 10, 210 and 290 each lie in a different zone. At -12 dB the lit part ends at 300
		// - 59 = 241, which covers the first two.
		EXPECT_EQ(image.pixel(10, 5), colour(c.nominal));
		EXPECT_EQ(image.pixel(210, 5), colour(c.warning));
		EXPECT_EQ(image.pixel(290, 5), colour(c.error));
		/* The input indicator keeps its normal colours while muted. */
		EXPECT_EQ(image.pixel(1, 5), colour("foregroundWarningColor"));
	}
	/* The magnitude marker keeps its colour while muted. */
	m->muted = true;
	Push(*m, -30.0f, -10.0f, -10.0f);
	clock.Advance(300);
	Push(*m, -30.0f, -10.0f, -10.0f);
	QImage image = Paint(*m);
	// Row 5 belongs to the second bar, so the second channel's level is the one to compare.
	const float shown = m->Levels().displayMagnitude[1];
	const int magnitude = (int)(300.0 + shown * 295.0 / 60.0);
	ASSERT_GT(magnitude - 3, 5);
	// The marker covers the 3 px before its position, so this is its middle. For a level of -30 dB
	// the position is 152 and the pixel is 150.
	EXPECT_EQ(image.pixel(magnitude - 2, 5), colour("magnitudeColor"));
}

TEST_F(MeterWidget, ThicknessAndFontScalingRelayOut)
{
	auto h = HorizontalMeter();
	h->setProperty("meterThickness", 5);
	Paint(*h);
	EXPECT_EQ(h->minimumSize(), QSize(130, 5));
	// Each bar takes its thickness plus 1 px of gap, without a gap after the last: 2 * 6 - 1 = 11.
	EXPECT_EQ(h->BarArea().height(), 2 * 6 - 1);

	VolumeMeter v(nullptr, nullptr, true);
	v.resize(40, 200);
	v.CheckChannels();
	Paint(v);
	const int before = v.minimumSize().width();
	const qreal size = v.TickFont().pointSizeF();
	EXPECT_EQ(v.minimumSize().height(), 130);
	v.setProperty("meterFontScaling", 1.4);
	Paint(v);
	// A scale of 1.4 doubles the point size, which fits a default of 0.7. Larger labels also need
	// a wider meter.
	EXPECT_NEAR(v.TickFont().pointSizeF(), size * 2.0, 0.01);
	EXPECT_GT(v.minimumSize().width(), before);
	v.setProperty("meterThickness", 6);
	Paint(v);
	EXPECT_EQ(v.BarArea().width(), 2 * 7 - 1);
}

TEST_F(MeterWidget, VerticalBarsGrowFromTheBottom)
{
	VolumeMeter v(nullptr, nullptr, true);
	v.resize(40, 200);
	v.CheckChannels();
	Paint(v);
	Levels mag(-70.0f), peak(-30.0f), input(-10.0f);
	v.PushLevels(mag.v, peak.v, input.v);
	QImage image = v.grab().toImage();
	const QRgb lit = v.property("foregroundNominalColor").value<QColor>().rgb();
	const QRgb unlit = v.property("backgroundNominalColor").value<QColor>().rgb();
	// The bar fills the upper 195 px, so -30 dB lights it from y = 195 up to about 97. Row 70 is
	// unlit but still nominal, as the warning zone starts above 65.
	EXPECT_EQ(image.pixel(1, 190), lit);
	EXPECT_EQ(image.pixel(1, 70), unlit);
	// The input indicator sits in the last rows, under the bar.
	EXPECT_EQ(image.pixel(1, 199), v.property("foregroundWarningColor").value<QColor>().rgb());
}

// Meters register themselves when built, in order of construction, and share one timer. The exact
// counts need that no other meter is alive in the process.
TEST(MeterTimer, OneTimerServesEveryMeterWhileOneLives)
{
	// A weak pointer watches the timer without keeping it alive.
	std::weak_ptr<VolumeMeterTimer> first;
	{
		VolumeMeter a(nullptr, nullptr, false);
		VolumeMeter b(nullptr, nullptr, true);
		std::shared_ptr<VolumeMeterTimer> timer = VolumeMeterTimer::Share();
		first = timer;
		ASSERT_EQ(timer->Meters().size(), 2u);
		EXPECT_EQ(timer->Meters()[0], &a);
		EXPECT_EQ(timer->Meters()[1], &b);
		EXPECT_EQ(timer->interval(), 16);
		EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
		EXPECT_TRUE(timer->isActive());
		timer->Unregister(&a);
		EXPECT_EQ(timer->Meters().size(), 1u);
		// Puts the first meter back, so the scope ends with both registered.
		timer->Register(&a);
	}
	// The local pointer and both meters are gone, so nothing else may hold the timer.
	EXPECT_TRUE(first.expired());
	VolumeMeter c(nullptr, nullptr, false);
	// A meter made later gets a new timer that knows that meter alone.
	EXPECT_EQ(VolumeMeterTimer::Share()->Meters().size(), 1u);
}

TEST_F(MeterWidget, ScaleTicksBesideTheBars)
{
	auto h = HorizontalMeter();
	const QRgb major = h->property("majorTickColor").value<QColor>().rgb();
	const QRgb minor = h->property("minorTickColor").value<QColor>().rgb();
	/* Horizontal: below two 3-pixel bars (y = 7), 294 pixels from x = 6, 0 dB at 299. */
	QImage image = Paint(*h);
	EXPECT_EQ(image.pixel(299, 7), major);
	EXPECT_EQ(image.pixel(299, 9), major);
	// One dB is 294 / 60 = 4.9 px, so -1 dB falls at 299 - 4.9, column 294. Minor ticks are
	// shorter than major ones.
	EXPECT_EQ(image.pixel(294, 7), minor); /* -1 dB */
	EXPECT_EQ(image.pixel(294, 8), minor);
	EXPECT_EQ(image.pixel(5, 7), major); /* -60 dB */

	/* Vertical: right of the bars (x = 7), 0 dB at the top, 194 pixels down to -60. */
	VolumeMeter v(nullptr, nullptr, true);
	v.resize(40, 200);
	v.CheckChannels();
	image = Paint(v);
	EXPECT_EQ(image.pixel(7, 0), major);
	EXPECT_EQ(image.pixel(9, 0), major);
	// Here one dB is 194 / 60 = 3.2 px, counted down from the top.
	EXPECT_EQ(image.pixel(7, 3), minor); /* -1 dB */
	EXPECT_EQ(image.pixel(8, 3), minor);
	EXPECT_EQ(image.pixel(7, 194), major); /* -60 dB */
}
