/* The frame-rate row of the settings form: ZUBFrameRatePropertyWidget with its mode
 * selector (common rates, free fraction, or one of the property's named options), a page
 * per mode and the current rate, interval and range labels; the change handling that
 * writes the chosen rate (called by the row's WidgetInfo) and the label update.  The row
 * itself is built by ZUBPropertiesView::AddFrameRate (frame-rate-row.cpp).  Interface
 * thread only. */
#pragma once

#include "frame-rate-rules.h"

#include <QMetaType>
#include <QWidget>

#include <string>

class QComboBox;
class QLabel;
class QStackedWidget;
class SpinBoxIgnoreScroll;

/* The mode of an entry of the mode selector; val names the option (owned by the
 * property) for the named kind. */
struct frame_rate_tag {
	enum tag_type { SIMPLE = 0, RATIONAL = 1, USER = 2 };
	tag_type type = SIMPLE;
	const char *val = nullptr;
};

/* The frame rate under the name the combo boxes store it by. */
using media_frames_per_second = zub_frames_per_second;

Q_DECLARE_METATYPE(frame_rate_tag)
Q_DECLARE_METATYPE(media_frames_per_second)

class ZUBFrameRatePropertyWidget : public QWidget
{
	Q_OBJECT

      public:
	ZUBFrameRatePropertyWidget() = default;
	~ZUBFrameRatePropertyWidget() override;

	FrameRateRanges fps_ranges;

	QComboBox *modeSelect = nullptr;
	QStackedWidget *modes = nullptr;

	QWidget *labels = nullptr;
	QLabel *currentFPS = nullptr;
	QLabel *timePerFrame = nullptr;
	QLabel *minLabel = nullptr;
	QLabel *maxLabel = nullptr;

	QComboBox *simpleFPS = nullptr;
	QComboBox *fpsRange = nullptr;
	SpinBoxIgnoreScroll *numEdit = nullptr;
	SpinBoxIgnoreScroll *denEdit = nullptr;

	bool updating = false;
	std::string name;
	zub_data_t *settings = nullptr;
	QLabel *warning_label = nullptr;
};

/* Writes the rate or option the widget shows into settings[name]; false when control is
 * no frame-rate widget, the mode has no tag or nothing changed. */
bool FrameRateChanged(QWidget *control, const char *name, zub_data_t *settings);

/* Refreshes the four labels and the row label's warning colour from the settings. */
void UpdateFrameRateLabels(ZUBFrameRatePropertyWidget *widget);
