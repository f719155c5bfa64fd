/* VolumeMeter: the level meter of one audio source.  Per channel a bar lit up to the
 * displayed peak, with a peak-hold marker, a magnitude marker and a small input-peak
 * indicator, beside a dB scale; horizontal or vertical.  Levels arrive from the core's
 * audio thread through PushLevels and are shown on the interface thread by one timer
 * shared by every meter (VolumeMeterTimer, every 16 ms).  All colours, levels and time
 * constants are properties, so style sheets can set them by name.
 *
 * Every time the meter reads (ballistics, idle limit, clip flash, repaint) comes from one
 * clock that tests may replace.  Interface thread, except PushLevels (any thread). */
#pragma once

#include "meter-ballistics.h"

#include <zub-fader.h>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

/* The meters' clock: ns of a monotonic clock. */
typedef uint64_t (*VolumeMeterClock)();
/* Replaces the clock; null restores os_gettime_ns. */
void SetVolumeMeterClock(VolumeMeterClock clock);
uint64_t VolumeMeterNow();

class VolumeMeterTimer;

class VolumeMeter : public QWidget
{
	Q_OBJECT
	Q_PROPERTY(QColor backgroundNominalColor MEMBER backgroundNominalColor)
	Q_PROPERTY(QColor backgroundWarningColor MEMBER backgroundWarningColor)
	Q_PROPERTY(QColor backgroundErrorColor MEMBER backgroundErrorColor)
	Q_PROPERTY(QColor foregroundNominalColor MEMBER foregroundNominalColor)
	Q_PROPERTY(QColor foregroundWarningColor MEMBER foregroundWarningColor)
	Q_PROPERTY(QColor foregroundErrorColor MEMBER foregroundErrorColor)
	Q_PROPERTY(QColor backgroundNominalColorDisabled MEMBER backgroundNominalColorDisabled)
	Q_PROPERTY(QColor backgroundWarningColorDisabled MEMBER backgroundWarningColorDisabled)
	Q_PROPERTY(QColor backgroundErrorColorDisabled MEMBER backgroundErrorColorDisabled)
	Q_PROPERTY(QColor foregroundNominalColorDisabled MEMBER foregroundNominalColorDisabled)
	Q_PROPERTY(QColor foregroundWarningColorDisabled MEMBER foregroundWarningColorDisabled)
	Q_PROPERTY(QColor foregroundErrorColorDisabled MEMBER foregroundErrorColorDisabled)
	Q_PROPERTY(QColor clipColor MEMBER clipColor)
	Q_PROPERTY(QColor magnitudeColor MEMBER magnitudeColor)
	Q_PROPERTY(QColor majorTickColor MEMBER majorTickColor)
	Q_PROPERTY(QColor minorTickColor MEMBER minorTickColor)
	Q_PROPERTY(int meterThickness READ getMeterThickness WRITE setMeterThickness)
	Q_PROPERTY(qreal meterFontScaling READ getMeterFontScaling WRITE setMeterFontScaling)
	Q_PROPERTY(qreal minimumLevel READ getMinimumLevel WRITE setMinimumLevel)
	Q_PROPERTY(qreal warningLevel READ getWarningLevel WRITE setWarningLevel)
	Q_PROPERTY(qreal errorLevel READ getErrorLevel WRITE setErrorLevel)
	Q_PROPERTY(qreal clipLevel READ getClipLevel WRITE setClipLevel)
	Q_PROPERTY(qreal minimumInputLevel READ getMinimumInputLevel WRITE setMinimumInputLevel)
	Q_PROPERTY(qreal peakDecayRate READ getPeakDecayRate WRITE setPeakDecayRate)
	Q_PROPERTY(qreal magnitudeIntegrationTime READ getMagnitudeIntegrationTime WRITE
		       setMagnitudeIntegrationTime)
	Q_PROPERTY(qreal peakHoldDuration READ getPeakHoldDuration WRITE setPeakHoldDuration)
	Q_PROPERTY(qreal inputPeakHoldDuration READ getInputPeakHoldDuration WRITE
		       setInputPeakHoldDuration)

      public:
	/* coreMeter (not owned, may be null) gives the channel count.  Joins the shared
	 * timer, creating it when none lives. */
	VolumeMeter(QWidget *parent, zub_volmeter_t *coreMeter, bool vertical);
	~VolumeMeter() override;

	/* Three arrays of kMeterChannels dBFS values; the peaks and holds rise at once.  Any
	 * thread. */
	void PushLevels(const float magnitude[], const float peak[], const float inputPeak[]);

	/* Selects the Disabled colours for bars and hold markers; written by the owner. */
	bool muted = false;

	/* The channel-count check: re-reads the core meter's count (0: one for a mono core
	 * output, else two) and marks the layout dirty when it changed.  The layout-dirty
	 * flag. */
	bool CheckChannels();
	/* The rectangle the bars occupy. */
	QRect BarArea() const;
	/* The timer's tick for this meter: ends a clip flash that has lasted 1000 ms and
	 * repaints the bars (the whole widget when the layout is dirty). */
	void Tick();

	int DisplayedChannels() const { return displayedChannels; }
	bool Clipping() const { return clipping; }
	bool Vertical() const { return vertical; }
	const QFont &TickFont() const { return tickFont; }
	/* A copy of the levels, taken under the data mutex. */
	MeterLevels Levels() const;

	int getMeterThickness() const { return meterThickness; }
	void setMeterThickness(int v);
	qreal getMeterFontScaling() const { return meterFontScaling; }
	void setMeterFontScaling(qreal v);
	qreal getMinimumLevel() const;
	void setMinimumLevel(qreal v);
	qreal getWarningLevel() const { return zones.warningLevel; }
	void setWarningLevel(qreal v) { zones.warningLevel = v; }
	qreal getErrorLevel() const { return zones.errorLevel; }
	void setErrorLevel(qreal v) { zones.errorLevel = v; }
	qreal getClipLevel() const { return zones.clipLevel; }
	void setClipLevel(qreal v) { zones.clipLevel = v; }
	qreal getMinimumInputLevel() const { return zones.minimumInputLevel; }
	void setMinimumInputLevel(qreal v) { zones.minimumInputLevel = v; }
	qreal getPeakDecayRate() const;
	void setPeakDecayRate(qreal v);
	qreal getMagnitudeIntegrationTime() const;
	void setMagnitudeIntegrationTime(qreal v);
	qreal getPeakHoldDuration() const;
	void setPeakHoldDuration(qreal v);
	qreal getInputPeakHoldDuration() const;
	void setInputPeakHoldDuration(qreal v);

      public slots:
	void ClipEnding();

      protected:
	void paintEvent(QPaintEvent *event) override;
	void changeEvent(QEvent *event) override;
	void mousePressEvent(QMouseEvent *event) override;
	void wheelEvent(QWheelEvent *event) override;

      private:
	void RebuildLayout();
	/* Paints a planned bar at across pixels from the bars' edge. */
	void DrawBar(QPainter &painter, int across, const MeterBarPlan &plan);
	/* The dB scale along length pixels from (x, y), drawn before a vertical meter's
	 * painter is flipped. */
	void DrawScale(QPainter &painter, int x, int y, int length);
	/* A zone's colour, its Disabled variant when disabled (the clip colour has none). */
	QColor ZoneColour(MeterColour colour, bool disabled) const;

	zub_volmeter_t *coreMeter;
	std::shared_ptr<VolumeMeterTimer> timerShare;
	mutable std::mutex dataMutex;
	bool layoutDirty = true;
	MeterLevels levels;
	int displayedChannels = 0;
	QFont tickFont;

	QColor backgroundNominalColor{38, 127, 38};
	QColor backgroundWarningColor{127, 127, 38};
	QColor backgroundErrorColor{127, 38, 38};
	QColor foregroundNominalColor{76, 255, 76};
	QColor foregroundWarningColor{255, 255, 76};
	QColor foregroundErrorColor{255, 76, 76};
	QColor backgroundNominalColorDisabled{90, 90, 90};
	QColor backgroundWarningColorDisabled{117, 117, 117};
	QColor backgroundErrorColorDisabled{65, 65, 65};
	QColor foregroundNominalColorDisabled{163, 163, 163};
	QColor foregroundWarningColorDisabled{217, 217, 217};
	QColor foregroundErrorColorDisabled{113, 113, 113};
	QColor clipColor{255, 255, 255};
	QColor magnitudeColor{0, 0, 0};
	QColor majorTickColor{255, 255, 255};
	QColor minorTickColor{204, 204, 204};
	int meterThickness = 3;
	qreal meterFontScaling = 0.7;
	MeterZones zones;
	MeterBallistics ballistics;

	uint64_t lastRedraw = 0;
	int outputChannels = 0;
	bool clipping = false;
	uint64_t clipStart = 0;
	bool vertical;
};

/* The one repaint timer of all meters: a precise 16 ms timer that ticks every registered
 * meter in registration order.  It lives while a meter holds a share of it. */
class VolumeMeterTimer : public QTimer
{
	Q_OBJECT

      public:
	VolumeMeterTimer();
	/* The live timer, or a new started one. */
	static std::shared_ptr<VolumeMeterTimer> Share();

	void Register(VolumeMeter *meter);
	/* Removes the first equal entry. */
	void Unregister(VolumeMeter *meter);
	/* One tick of every registered meter (what the timer event runs). */
	void Tick();
	const std::vector<VolumeMeter *> &Meters() const { return meters; }

      protected:
	void timerEvent(QTimerEvent *event) override;

      private:
	std::vector<VolumeMeter *> meters;
};
