/* The widget-free arithmetic of the level meter: the per-channel levels as delivered and
 * as displayed (peak with decay, peak hold, input-peak hold, integrated magnitude), one
 * ballistics step over elapsed time, and where a bar's zones, markers and input indicator
 * fall.  No locking here: the meter calls these under its data mutex. */
#pragma once

#include <cstdint>

/* Channel slots of every level array (the core's maximum channel count). */
constexpr int kMeterChannels = 8;
/* The level a reset leaves: finite, far below anything displayable. */
constexpr float kMeterResetLevel = -3.4e38f;

/* The values a ballistics step reads (seconds, dB per second, dB). */
struct MeterBallistics {
	double peakDecayRate = 11.76;
	double magnitudeIntegrationTime = 0.3;
	double peakHoldDuration = 20.0;
	double inputPeakHoldDuration = 1.0;
	double minimumLevel = -60.0;
};

struct MeterLevels {
	/* ns of the last delivery; 0 means none. */
	uint64_t lastLevelUpdate = 0;
	float currentMagnitude[kMeterChannels];
	float currentPeak[kMeterChannels];
	float currentInputPeak[kMeterChannels];
	float displayMagnitude[kMeterChannels];
	float displayPeak[kMeterChannels];
	float displayPeakHold[kMeterChannels];
	uint64_t peakHoldTime[kMeterChannels];
	float displayInputPeakHold[kMeterChannels];
	uint64_t inputPeakHoldTime[kMeterChannels];

	MeterLevels() { Reset(); }
	/* Every level to the reset level, every time to 0. */
	void Reset();
	/* Stores a delivery made at t (ns): three arrays of kMeterChannels dBFS values. */
	void Deliver(uint64_t t, const float magnitude[], const float peak[],
		     const float inputPeak[]);
	/* Moves the displayed levels to time t (ns), dt seconds after the last step. */
	void Step(const MeterBallistics &b, uint64_t t, double dt);
};

/* The zone colours of a bar, in property order, and the input indicator's clip colour. */
enum class MeterColour {
	BackgroundNominal,
	BackgroundWarning,
	BackgroundError,
	ForegroundNominal,
	ForegroundWarning,
	ForegroundError,
	Clip,
};

/* One fill of a bar along its axis: start and length in pixels. */
struct MeterFill {
	int start;
	int length;
	MeterColour colour;
};

/* What one bar paints along its axis, from its start min to its end max. */
struct MeterBarPlan {
	int fillCount = 0;
	MeterFill fills[4];
	/* The bar reached its far end: the owner starts a clip flash unless one runs. */
	bool reachesEnd = false;
	bool drawHold = false;
	int holdStart = 0;
	MeterColour holdColour = MeterColour::ForegroundNominal;
	bool drawMagnitude = false;
	int magnitudeStart = 0;
};

/* The thresholds a bar and an input indicator compare against (dB). */
struct MeterZones {
	double minimumLevel = -60.0;
	double warningLevel = -20.0;
	double errorLevel = -9.0;
	double clipLevel = -0.5;
	double minimumInputLevel = -50.0;
};

/* Plans a bar starting at start with length pixels showing the displayed magnitude, peak
 * and hold.  While clipping the peak counts as at the far end.  A bar at its far end is
 * lit whole in the error colour whatever the magnitude. */
MeterBarPlan PlanMeterBar(const MeterZones &z, int start, int length, float magnitude, float peak,
			  float hold, bool clipping);

/* The input indicator's colour: background nominal below the minimum input level, the
 * foreground colour of the hold's zone up to the clip level, the clip colour above. */
MeterColour PickInputIndicatorColour(const MeterZones &z, float inputHold);

/* Where the label of a horizontal scale's major tick at tickPos starts: the 0 label ends
 * at its tick, the others are centred on theirs but never start left of 0. */
int HorizontalScaleLabelX(int db, int tickPos, int textWidth);
