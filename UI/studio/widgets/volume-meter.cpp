/* The level meter widget and the repaint timer all meters share. */
#include "volume-meter.h"

#include <zub.h>
#include <util/platform.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>

namespace
{

// Draws the level bars and drives their repaints. PushLevels stores levels under dataMutex, and
// the shared timer's Tick asks for a repaint, in which paintEvent advances the ballistics by the
// elapsed time, plans each bar and draws it. A change of channel count, thickness, font scaling or
// style only sets layoutDirty; the next tick then repaints the whole widget, and paintEvent
// rebuilds the layout before drawing. Repaints limited to the bar area leave the scale untouched.
std::atomic<VolumeMeterClock> meterClock{nullptr};

/* The live shared timer; meters hold the strong shares. */
std::weak_ptr<VolumeMeterTimer> &LiveTimer()
{
	// Only a weak reference is kept here, so the timer dies with the last meter that shares it.
	static std::weak_ptr<VolumeMeterTimer> live;
	return live;
}

constexpr int kIndicatorThickness = 3;
// Bars start at pixel 5: 3 for the input indicator and a gap of 2.
constexpr int kBarStart = kIndicatorThickness + 2;
constexpr int kScaleStart = kIndicatorThickness + 3;
constexpr uint64_t kClipFlashNs = 1000000000ULL;
constexpr double kIdleSeconds = 0.5;
constexpr int kRepaintMs = 16;

} // namespace

void SetVolumeMeterClock(VolumeMeterClock clock)
{
	meterClock = clock;
}

uint64_t VolumeMeterNow()
{
	// The pointer is loaded once, so the test and the call use the same function even if the clock
	// is replaced in between.
	VolumeMeterClock clock = meterClock;
	return clock ? clock() : os_gettime_ns();
}

VolumeMeter::VolumeMeter(QWidget *parent, zub_volmeter_t *coreMeter, bool vertical)
    : QWidget(parent), coreMeter(coreMeter), vertical(vertical)
{
	// Qt no longer clears the widget before painting, so paintEvent must fill the background
	// itself on whole repaints.
	setAttribute(Qt::WA_OpaquePaintEvent);
	outputChannels = (int)audio_output_get_channels(zub_get_audio());
	// The channel count is still 0 here. The first CheckChannels finds a non-zero count and marks
	// the layout dirty again, so the first paint rebuilds it with real sizes.
	RebuildLayout();
	timerShare = VolumeMeterTimer::Share();
	timerShare->Register(this);
}

VolumeMeter::~VolumeMeter()
{
	// The meter leaves the list before giving up its share, since dropping the last share destroys
	// the timer.
	timerShare->Unregister(this);
	timerShare.reset();
}

void VolumeMeter::PushLevels(const float magnitude[], const float peak[], const float inputPeak[])
{
	const uint64_t t = VolumeMeterNow();
	{
		std::lock_guard<std::mutex> lock(dataMutex);
		levels.Deliver(t, magnitude, peak, inputPeak);
	}
	std::lock_guard<std::mutex> lock(dataMutex);
	// Zero elapsed time is passed because paintEvent accounts for the time between redraws;
	// counting it here too would apply it twice.
	levels.Step(ballistics, t, 0.0);
}

MeterLevels VolumeMeter::Levels() const
{
	std::lock_guard<std::mutex> lock(dataMutex);
	// The copy is made before the lock is released, so the caller gets one consistent set of
	// values.
	return levels;
}

void VolumeMeter::setMeterThickness(int v)
{
	meterThickness = v;
	layoutDirty = true;
}

void VolumeMeter::setMeterFontScaling(qreal v)
{
	meterFontScaling = v;
	layoutDirty = true;
}

/* The values the ballistics read change under the data mutex: the audio thread steps. */
#define GUARDED_BALLISTIC(getter, setter, field)                                                   \
	qreal VolumeMeter::getter() const                                                          \
	{                                                                                          \
		std::lock_guard<std::mutex> lock(dataMutex);                                       \
		return ballistics.field;                                                           \
	}                                                                                          \
	void VolumeMeter::setter(qreal v)                                                          \
	{                                                                                          \
		std::lock_guard<std::mutex> lock(dataMutex);                                       \
		ballistics.field = v;                                                              \
	}
// Each use makes a getter and a setter that hold dataMutex for one field. The zone levels need no
// such pair, because PushLevels does not read zones.
GUARDED_BALLISTIC(getPeakDecayRate, setPeakDecayRate, peakDecayRate)
GUARDED_BALLISTIC(getMagnitudeIntegrationTime, setMagnitudeIntegrationTime,
		  magnitudeIntegrationTime)
GUARDED_BALLISTIC(getPeakHoldDuration, setPeakHoldDuration, peakHoldDuration)
GUARDED_BALLISTIC(getInputPeakHoldDuration, setInputPeakHoldDuration, inputPeakHoldDuration)
#undef GUARDED_BALLISTIC

qreal VolumeMeter::getMinimumLevel() const
{
	std::lock_guard<std::mutex> lock(dataMutex);
	return ballistics.minimumLevel;
}

void VolumeMeter::setMinimumLevel(qreal v)
{
	// The minimum is stored twice: the ballistics use one copy, the bar plans and the scale the
	// other. Both must change together.
	std::lock_guard<std::mutex> lock(dataMutex);
	ballistics.minimumLevel = v;
	zones.minimumLevel = v;
}

bool VolumeMeter::CheckChannels()
{
	// Without a core meter, or when it reports no channels, the core's speaker layout decides: 1
	// for mono, otherwise 2, also when the audio info cannot be read.
	int n = coreMeter ? zub_volmeter_get_nr_channels(coreMeter) : 0;
	if (n == 0) {
		struct zub_audio_info info;
		const bool mono = zub_get_audio_info(&info) && info.speakers == SPEAKERS_MONO;
		n = mono ? 1 : 2;
	}
	if (n != displayedChannels) {
		displayedChannels = n;
		layoutDirty = true;
	}
	// Returns the flag and not just whether the count changed, so a pending thickness or style
	// change also leads to a rebuild.
	return layoutDirty;
}

QRect VolumeMeter::BarArea() const
{
	// Each bar takes its thickness plus a one-pixel gap, with no gap after the last: two channels
	// of thickness 3 give 2 * 4 - 1 = 7 pixels. paintEvent compares its region with this
	// rectangle, so Tick must request exactly the same one.
	const int d = displayedChannels * (meterThickness + 1) - 1;
	QRect area = rect();
	if (vertical)
		area.setWidth(d);
	else
		area.setHeight(d);
	return area;
}

void VolumeMeter::Tick()
{
	if (clipping && VolumeMeterNow() - clipStart >= kClipFlashNs)
		ClipEnding();
	if (CheckChannels())
		update();
	else
		update(BarArea());
}

void VolumeMeter::ClipEnding()
{
	clipping = false;
}

void VolumeMeter::RebuildLayout()
{
	// The size is computed under the lock but applied after it, because setMinimumSize can make Qt
	// deliver events at once and dataMutex is not recursive.
	QSize minimum;
	{
		std::lock_guard<std::mutex> lock(dataMutex);
		layoutDirty = false;
		tickFont = font();
		// With the default scaling of 0.7, a 10 pt widget font gives 7 pt tick labels.
		tickFont.setPointSizeF(QFontInfo(font()).pointSizeF() * meterFontScaling);
		if (vertical)
			minimum = QSize(displayedChannels * (meterThickness + 1) +
					    QFontMetrics(tickFont).horizontalAdvance("-88") + 5,
					130);
		else
			minimum = QSize(130, meterThickness);
		levels.Reset();
	}
	setMinimumSize(minimum);
}

QColor VolumeMeter::ZoneColour(MeterColour colour, bool disabled) const
{
	switch (colour) {
	case MeterColour::BackgroundNominal:
		return disabled ? backgroundNominalColorDisabled : backgroundNominalColor;
	case MeterColour::BackgroundWarning:
		return disabled ? backgroundWarningColorDisabled : backgroundWarningColor;
	case MeterColour::BackgroundError:
		return disabled ? backgroundErrorColorDisabled : backgroundErrorColor;
	case MeterColour::ForegroundNominal:
		return disabled ? foregroundNominalColorDisabled : foregroundNominalColor;
	case MeterColour::ForegroundWarning:
		return disabled ? foregroundWarningColorDisabled : foregroundWarningColor;
	case MeterColour::ForegroundError:
		return disabled ? foregroundErrorColorDisabled : foregroundErrorColor;
	// The clip colour has no Disabled variant, so it leaves the switch for the common return even
	// when disabled is set.
	case MeterColour::Clip:
		break;
	}
	return clipColor;
}

void VolumeMeter::paintEvent(QPaintEvent *event)
{
	const uint64_t t = VolumeMeterNow();
	bool idle;
	{
		std::lock_guard<std::mutex> lock(dataMutex);
		levels.Step(ballistics, t, (double)(t - lastRedraw) * 1e-9);
		idle = (double)(t - levels.lastLevelUpdate) * 1e-9 > kIdleSeconds;
		if (idle)
			levels.Reset();
	}

	QPainter painter(this);
	const int w = width();
	const int h = height();

	// A region equal to the bar area is the partial repaint Tick asks for. Any other region, such
	// as after a resize or a dirty layout, redraws background and scale as well.
	if (event->region().boundingRect() != BarArea()) {
		if (CheckChannels())
			RebuildLayout();
		painter.fillRect(rect(), palette().color(QPalette::Window));
		const int d = displayedChannels * (meterThickness + 1) - 1;
		if (vertical)
			DrawScale(painter, d, 0, h - kScaleStart);
		else
			DrawScale(painter, kScaleStart, d, w - kScaleStart);
	}

	// Flipping the axis puts position 0 at the bottom edge, so one bar plan serves both
	// orientations: position 5 lands 5 pixels above the bottom. The scale has to be drawn before
	// this, or its labels would come out mirrored.
	if (vertical) {
		painter.translate(0, h);
		painter.scale(1, -1);
	}

	const int length = (vertical ? h : w) - kBarStart;
	for (int i = 0; i < displayedChannels; i++) {
		// A single displayed channel reads level index 2 when the output has more than two
		// channels; otherwise bar i reads index i.
		const int s = (displayedChannels == 1 && outputChannels > 2) ? 2 : i;
		const int across = i * (meterThickness + 1);
		MeterBarPlan plan;
		MeterColour input;
		{
			// The lock covers only the planning, so the audio thread does not wait while the bar
			// is painted.
			std::lock_guard<std::mutex> lock(dataMutex);
			plan = PlanMeterBar(zones, kBarStart, length, levels.displayMagnitude[s],
					    levels.displayPeak[s], levels.displayPeakHold[s],
					    clipping);
			input = PickInputIndicatorColour(zones, levels.displayInputPeakHold[s]);
		}
		// The start time is set only when no flash is running, so a level that stays at the end
		// does not prolong it. Channels later in this loop are already planned with the flag set.
		if (plan.reachesEnd && !clipping) {
			clipping = true;
			clipStart = t;
		}
		DrawBar(painter, across, plan);

		const QRect indicator = vertical
					    ? QRect(across, 0, meterThickness, kIndicatorThickness)
					    : QRect(0, across, kIndicatorThickness, meterThickness);
		/* An idle meter clears its indicators: partial repaints paint nothing else
		 * over them.  Muting leaves the indicator's colours alone. */
		const QColor colour =
		    idle ? palette().color(QPalette::Window) : ZoneColour(input, false);
		painter.fillRect(indicator, colour);
	}
	// The next paint measures its elapsed time from here.
	lastRedraw = t;
}

void VolumeMeter::DrawBar(QPainter &painter, int across, const MeterBarPlan &plan)
{
	// Maps a stretch along the bar to a rectangle, swapping the axes for a vertical meter.
	auto along = [&](int start, int len) {
		return vertical ? QRect(across, start, meterThickness, len)
				: QRect(start, across, len, meterThickness);
	};
	for (int f = 0; f < plan.fillCount; f++)
		painter.fillRect(along(plan.fills[f].start, plan.fills[f].length),
				 ZoneColour(plan.fills[f].colour, muted));
	if (plan.drawHold)
		painter.fillRect(along(plan.holdStart, 3), ZoneColour(plan.holdColour, muted));
	// Painted last, so the magnitude marker stays visible over fills and hold marker; muting does
	// not change its colour.
	if (plan.drawMagnitude)
		painter.fillRect(along(plan.magnitudeStart, 3), magnitudeColor);
}

void VolumeMeter::DrawScale(QPainter &painter, int x, int y, int length)
{
	const double minimum = zones.minimumLevel;
	// The minimum must be below zero. It makes the scale negative, so that db * scale is a
	// positive distance from 0 dB: with length 240 and minimum -60 the scale is -4, and -15 dB
	// lies 60 pixels from the 0 dB end, at y + 60 or x + 179.
	const double scale = length / minimum;
	const QFontMetrics metrics(tickFont);
	/* 0 dB sits at the right end of a horizontal scale and at the top of a vertical one. */
	auto tick = [&](int db) {
		return vertical ? y + (int)(db * scale) : (int)(x + length - db * scale - 1);
	};
	auto line = [&](int p, int len) {
		if (vertical)
			painter.drawLine(x, p, x + len, p);
		else
			painter.drawLine(p, y, p, y + len);
	};
	painter.setFont(tickFont);
	painter.setPen(majorTickColor);
	for (int i = 0; i >= minimum; i -= 5) {
		const int p = tick(i);
		const QString text = QString::number(i);
		// On a vertical scale the 0 label hangs wholly below its tick, since centring it at the
		// top edge would cut it off. The other labels are centred on theirs.
		if (!vertical)
			painter.drawText(
			    HorizontalScaleLabelX(i, p, metrics.horizontalAdvance(text)),
			    y + 4 + metrics.capHeight(), text);
		else if (i == 0)
			painter.drawText(x + 6, p + metrics.capHeight(), text);
		else
			painter.drawText(x + 4, p + metrics.capHeight() / 2, text);
		line(p, 2);
	}
	painter.setPen(minorTickColor);
	for (int i = 0; i >= minimum; i--)
		if (i % 5 != 0)
			line(tick(i), 1);
}

void VolumeMeter::changeEvent(QEvent *event)
{
	// A new style can bring another font, so tick font and minimum size are worked out again on
	// the next whole repaint.
	if (event->type() == QEvent::StyleChange)
		layoutDirty = true;
	QWidget::changeEvent(event);
}

void VolumeMeter::mousePressEvent(QMouseEvent *event)
{
	// With a focus proxy set, the focus goes to that widget, which in a mixer strip is the slider.
	setFocus(Qt::MouseFocusReason);
	event->accept();
}

void VolumeMeter::wheelEvent(QWheelEvent *event)
{
	// Scrolling over the meter thus acts on the proxy widget; without a proxy the event has no
	// effect here.
	if (focusProxy())
		QApplication::sendEvent(focusProxy(), event);
}

VolumeMeterTimer::VolumeMeterTimer()
{
	setTimerType(Qt::PreciseTimer);
}

std::shared_ptr<VolumeMeterTimer> VolumeMeterTimer::Share()
{
	// lock() yields null once the last meter has let go, and a new timer is then made and started.
	// The strong local pointer keeps it alive until the caller holds its share.
	std::shared_ptr<VolumeMeterTimer> timer = LiveTimer().lock();
	if (!timer) {
		timer = std::make_shared<VolumeMeterTimer>();
		timer->start(kRepaintMs);
		LiveTimer() = timer;
	}
	return timer;
}

void VolumeMeterTimer::Register(VolumeMeter *meter)
{
	meters.push_back(meter);
}

void VolumeMeterTimer::Unregister(VolumeMeter *meter)
{
	auto it = std::find(meters.begin(), meters.end(), meter);
	// A meter that is not in the list is ignored.
	if (it != meters.end())
		meters.erase(it);
}

void VolumeMeterTimer::Tick()
{
	// The loop walks a copy, so registering or unregistering during a tick cannot invalidate its
	// iterators.
	const std::vector<VolumeMeter *> ticking = meters;
	for (VolumeMeter *meter : ticking)
		meter->Tick();
}

void VolumeMeterTimer::timerEvent(QTimerEvent *)
{
	// The base handler is not called, so this timer does not emit timeout(); meters are reached
	// only through Tick.
	Tick();
}
