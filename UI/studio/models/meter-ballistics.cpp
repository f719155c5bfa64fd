/* Level meter arithmetic: delivery, ballistics and bar plans. */
#include "meter-ballistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Because the reset level is finite, Step treats it as a real value: after a short dt the
// displayed magnitude lands on the minimum level and climbs from there, instead of jumping to the
// current level.
void MeterLevels::Reset()
{
	lastLevelUpdate = 0;
	for (int i = 0; i < kMeterChannels; i++) {
		currentMagnitude[i] = currentPeak[i] = currentInputPeak[i] = kMeterResetLevel;
		displayMagnitude[i] = displayPeak[i] = displayPeakHold[i] = kMeterResetLevel;
		displayInputPeakHold[i] = kMeterResetLevel;
		peakHoldTime[i] = inputPeakHoldTime[i] = 0;
	}
}

void MeterLevels::Deliver(uint64_t t, const float magnitude[], const float peak[],
			  const float inputPeak[])
{
	lastLevelUpdate = t;
	// The sizes come from the member arrays, so each source must hold all kMeterChannels values
	// even when fewer channels are in use.
	memcpy(currentMagnitude, magnitude, sizeof(currentMagnitude));
	memcpy(currentPeak, peak, sizeof(currentPeak));
	memcpy(currentInputPeak, inputPeak, sizeof(currentInputPeak));
}

/* A hold follows the current level when exceeded, unset or older than its duration. */
static void StepHold(float current, float &hold, uint64_t &time, uint64_t t, double duration)
{
	// The subtraction is unsigned, so t must not be earlier than the stored time, or the
	// difference wraps and the hold expires at once. With a 20 s duration, a hold of -6 dB gives
	// way to a current -20 dB only after more than 20 s.
	if (current >= hold || !std::isfinite(hold) || (double)(t - time) * 1e-9 > duration) {
		hold = current;
		time = t;
	}
}

void MeterLevels::Step(const MeterBallistics &b, uint64_t t, double dt)
{
	for (int i = 0; i < kMeterChannels; i++) {
		const float peak = currentPeak[i];
		// A rise shows at once, while a fall is limited by the decay rate: from -10 dB with dt
		// 0.05 and 11.76 dB per second, the peak drops 0.588 to -10.588, or stops at the delivered
		// peak if that is higher.
		if (peak >= displayPeak[i] || std::isnan(displayPeak[i])) {
			displayPeak[i] = peak;
		} else {
			const float v = displayPeak[i] - (float)(b.peakDecayRate * dt);
			displayPeak[i] = peak > v ? peak : std::min(0.0f, v);
		}

		StepHold(peak, displayPeakHold[i], peakHoldTime[i], t, b.peakHoldDuration);
		StepHold(currentInputPeak[i], displayInputPeakHold[i], inputPeakHoldTime[i], t,
			 b.inputPeakHoldDuration);

		// An infinite or NaN value cannot be integrated, as every later sum would stay non-finite,
		// so the current level is taken over directly.
		if (!std::isfinite(displayMagnitude[i])) {
			displayMagnitude[i] = currentMagnitude[i];
		} else {
			// Covers a share of the remaining gap: with dt 0.05 and 0.3 s the share is 0.165, so
			// moving from -40 towards -20 dB adds 3.3 and gives -36.7.
			const float attack =
			    (float)(((double)currentMagnitude[i] - (double)displayMagnitude[i]) *
				    (dt / b.magnitudeIntegrationTime) * 0.99);
			const float v = displayMagnitude[i] + attack;
			displayMagnitude[i] =
			    b.minimumLevel > v ? (float)b.minimumLevel : std::min(0.0f, v);
		}
	}
}

/* The pixel of level v on a bar ending at max; the reset level lies far outside any
 * bar, so the value is bounded before it becomes an integer. */
static int BarPosition(int max, double v, double scale)
{
	const double p = (double)max - v * scale;
	return (int)std::max(-1e9, std::min(1e9, p));
}

MeterBarPlan PlanMeterBar(const MeterZones &z, int start, int length, float magnitude, float peak,
			  float hold, bool clipping)
{
	// Negative, since minimumLevel is below 0 and must not be 0. With start 0, length 300 and -60
	// dB it is -5 pixels per dB, which puts warning (-20) at 200, error (-9) at 255 and 0 dB at
	// 300.
	const double scale = (double)length / z.minimumLevel;
	const int min = start;
	const int max = start + length;
	const int magnitudePos = BarPosition(max, magnitude, scale);
	int peakPos = BarPosition(max, peak, scale);
	const int holdPos = BarPosition(max, hold, scale);
	const int warning = BarPosition(max, z.warningLevel, scale);
	const int error = BarPosition(max, z.errorLevel, scale);
	const int nominalLength = warning - min;
	const int warningLength = error - warning;
	const int errorLength = max - error;
	// Only the peak is moved, which selects the last branch below; the hold and magnitude markers
	// keep their own positions.
	if (clipping)
		peakPos = max;

	MeterBarPlan plan;
	// There is no bounds check: a branch may add at most four fills, the size of plan.fills.
	auto fill = [&plan](int s, int l, MeterColour c) {
		plan.fills[plan.fillCount++] = {s, l, c};
	};
	if (peakPos < min) {
		fill(min, nominalLength, MeterColour::BackgroundNominal);
		fill(warning, warningLength, MeterColour::BackgroundWarning);
		fill(error, errorLength, MeterColour::BackgroundError);
	} else if (peakPos < warning) {
		fill(min, peakPos - min, MeterColour::ForegroundNominal);
		fill(peakPos, warning - peakPos, MeterColour::BackgroundNominal);
		fill(warning, warningLength, MeterColour::BackgroundWarning);
		fill(error, errorLength, MeterColour::BackgroundError);
	} else if (peakPos < error) {
		// With the same 300-pixel bar, a peak of -15 dB falls at 225: 0 to 200 is lit nominal, 200
		// to 225 lit warning, 225 to 255 unlit warning and 255 to 300 unlit error.
		fill(min, nominalLength, MeterColour::ForegroundNominal);
		fill(warning, peakPos - warning, MeterColour::ForegroundWarning);
		fill(peakPos, error - peakPos, MeterColour::BackgroundWarning);
		fill(error, errorLength, MeterColour::BackgroundError);
	} else if (peakPos < max) {
		fill(min, nominalLength, MeterColour::ForegroundNominal);
		fill(warning, warningLength, MeterColour::ForegroundWarning);
		fill(error, peakPos - error, MeterColour::ForegroundError);
		fill(peakPos, max - peakPos, MeterColour::BackgroundError);
	} else {
		// A peak of exactly 0 dB already lands on max and counts as reaching the end. The three
		// zone lengths add up to the whole bar.
		plan.reachesEnd = true;
		fill(min, nominalLength + warningLength + errorLength,
		     MeterColour::ForegroundError);
	}

	// The marker starts 3 pixels before its level and is left out if that would precede the bar.
	// Its colour follows the level, not the start: a hold at 255 is error-coloured although it
	// begins at 252.
	if (holdPos - 3 >= min) {
		plan.drawHold = true;
		plan.holdStart = holdPos - 3;
		plan.holdColour = holdPos < warning ? MeterColour::ForegroundNominal
				  : holdPos < error ? MeterColour::ForegroundWarning
						    : MeterColour::ForegroundError;
	}
	if (magnitudePos - 3 >= min) {
		plan.drawMagnitude = true;
		plan.magnitudeStart = magnitudePos - 3;
	}
	return plan;
}

MeterColour PickInputIndicatorColour(const MeterZones &z, float inputHold)
{
	if (inputHold < z.minimumInputLevel)
		return MeterColour::BackgroundNominal;
	if (inputHold < z.warningLevel)
		return MeterColour::ForegroundNominal;
	if (inputHold < z.errorLevel)
		return MeterColour::ForegroundWarning;
	// The earlier tests put a hold equal to a threshold in the upper zone, but here equality stays
	// below: exactly -0.5 dB is still the error colour.
	if (inputHold <= z.clipLevel)
		return MeterColour::ForegroundError;
	return MeterColour::Clip;
}

int HorizontalScaleLabelX(int db, int tickPos, int textWidth)
{
	// With a text 20 wide, the 0 label at tick 300 starts at 280, while a label at tick 0 would
	// start at -10 and is moved to 0.
	return db == 0 ? tickPos - textWidth : std::max(0, tickPos - textWidth / 2);
}
