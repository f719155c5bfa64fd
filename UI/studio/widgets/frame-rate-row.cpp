/* The frame-rate row: building the widget and its pages from the property and the stored
 * rate, the change handling and the labels. */
#include "frame-rate-row.h"
#include "properties-view.h"
#include "widget-info.h"
#include "scroll-guarded.h"
#include "properties-view-hooks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <climits>
#include <cstring>

// Builds a form row that edits one frame-rate setting as a common rate, a free fraction or a named
// option, and keeps controls, stored item and labels in step. AddFrameRate reads the stored value,
// has CreateFrameRateWidget build and preselect the pages, then connects the signals. A user's
// edit goes to the row's WidgetInfo; FrameRateChanged then takes the value from the current mode's
// page, stores it and refreshes the labels. The widget's updating flag guards this cycle: while it
// is set, control changes made by code report nothing.
static const char *const kRedLabelStyle = "QLabel { color: red; }";
static const QString kNoBreakMs = QString(QChar(0x00A0)) + QStringLiteral("ms");

ZUBFrameRatePropertyWidget::~ZUBFrameRatePropertyWidget() = default;

static QString UiText(const char *key)
{
	return QString::fromUtf8(PropertiesViewText(key));
}

/* The item's stored option (null when none) and whether it holds a usable fraction. */
static const char *StoredOption(zub_data_item_t *item)
{
	const char *option = nullptr;
	zub_data_item_get_frames_per_second(item, nullptr, &option);
	return option;
}

// The result tells whether fps was filled; callers start from 0/0 and use fps only when it is
// true.
static bool StoredRate(zub_data_item_t *item, zub_frames_per_second &fps)
{
	return zub_data_item_get_frames_per_second(item, &fps, nullptr);
}

/* The simple page; true when the current rate is one of its entries (then current). */
static bool AddSimplePage(ZUBFrameRatePropertyWidget *w, const zub_frames_per_second *current)
{
	auto *page = new QWidget();
	page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);

	auto *combo = w->simpleFPS = new QComboBox();
	// The empty first entry holds 0/0 and stays current when no rate matches, because Qt makes the
	// first item added to an empty box current. SelectSimpleEntry falls back on index 0, so this
	// entry must stay first.
	combo->addItem(QString(), QVariant::fromValue(media_frames_per_second{0, 0}));
	bool match = false;
	for (const SimpleFrameRate &rate : SimpleFrameRates(w->fps_ranges)) {
		const QString text = rate.name.empty() ? FrameRateNumber(FrameRateValue(rate.fps))
						       : QString::fromStdString(rate.name);
		combo->addItem(text, QVariant::fromValue(rate.fps));
		if (current && rate.fps == *current) {
			combo->setCurrentIndex(combo->count() - 1);
			match = true;
		}
	}
	layout->addWidget(combo, 0, Qt::AlignTop);
	w->modes->addWidget(page);
	return match;
}

/* The rational page; true when a range contains the current rate (the last such range
 * becomes current). */
static bool AddRationalPage(ZUBFrameRatePropertyWidget *w, const zub_frames_per_second *current)
{
	auto *page = new QWidget();
	page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	auto *layout = new QFormLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(4);

	auto *ranges = w->fpsRange = new QComboBox();
	bool match = false;
	for (size_t i = 0; i < w->fps_ranges.size(); i++) {
		const FrameRateRange &range = w->fps_ranges[i];
		// The entry carries an index into fps_ranges, not the range itself, so that list must keep
		// its order once the box is filled.
		ranges->addItem(QStringLiteral("%1 - %2")
					.arg(FrameRateNumber(FrameRateValue(range.min)))
					.arg(FrameRateNumber(FrameRateValue(range.max))),
				QVariant::fromValue<qulonglong>(i));
		if (current && RangeContains(range, *current)) {
			ranges->setCurrentIndex(ranges->count() - 1);
			match = true;
		}
	}
	layout->addRow(UiText("Basic.PropertiesView.FPS.ValidFPSRanges"), ranges);

	w->numEdit = new SpinBoxIgnoreScroll();
	w->denEdit = new SpinBoxIgnoreScroll();
	// The range must be set before the value: a spin box starts with a maximum of 99 and would cut
	// a numerator such as 30000 down to it. Zero is allowed and marks an incomplete fraction.
	w->numEdit->setRange(0, INT_MAX);
	w->denEdit->setRange(0, INT_MAX);
	if (current) {
		w->numEdit->setValue(static_cast<int>(current->numerator));
		w->denEdit->setValue(static_cast<int>(current->denominator));
	}
	layout->addRow(UiText("Basic.Settings.Video.Numerator"), w->numEdit);
	layout->addRow(UiText("Basic.Settings.Video.Denominator"), w->denEdit);
	w->modes->addWidget(page);
	return match;
}

// Builds the widget with no signals connected yet, so preselecting entries reports no change. The
// starting mode is the first that fits: an option named like the stored one, a listed rate equal
// to current, then a range containing it. If none fits, warning becomes true; otherwise it keeps
// the caller's value. current is null when no rate is stored.
static ZUBFrameRatePropertyWidget *CreateFrameRateWidget(zub_property_t *prop, bool &warning,
							 const char *option,
							 const zub_frames_per_second *current,
							 FrameRateRanges ranges)
{
	auto *w = new ZUBFrameRatePropertyWidget();
	w->fps_ranges = std::move(ranges);
	auto *hlayout = new QHBoxLayout(w);
	hlayout->setContentsMargins(0, 0, 0, 0);

	auto *combo = w->modeSelect = new QComboBox();
	// Entries 0 and 1 must keep this order, since they share their indices with the simple and
	// rational pages of the stack.
	combo->addItem(UiText("Basic.PropertiesView.FPS.Simple"),
		       QVariant::fromValue(frame_rate_tag{frame_rate_tag::SIMPLE, nullptr}));
	combo->addItem(UiText("Basic.PropertiesView.FPS.Rational"),
		       QVariant::fromValue(frame_rate_tag{frame_rate_tag::RATIONAL, nullptr}));
	combo->setToolTip(QString::fromUtf8(zub_property_long_description(prop)));

	// The separator takes an index of its own: with two options the selector holds simple 0,
	// rational 1, separator 2 and the options at 3 and 4.
	const size_t options = zub_property_frame_rate_options_count(prop);
	if (options)
		combo->insertSeparator(combo->count());
	bool optionFound = false;
	for (size_t i = 0; i < options; i++) {
		const char *name = zub_property_frame_rate_option_name(prop, i);
		combo->addItem(QString::fromUtf8(zub_property_frame_rate_option_description(prop, i)),
			       QVariant::fromValue(frame_rate_tag{frame_rate_tag::USER, name}));
		if (name && option && strcmp(name, option) == 0) {
			optionFound = true;
			combo->setCurrentIndex(combo->count() - 1);
		}
	}
	hlayout->addWidget(combo, 0, Qt::AlignTop);

	w->modes = new QStackedWidget();
	bool placed = optionFound;
	// The page builder stands left of && so that it runs even when a mode is already chosen;
	// swapped, the page and its controls would not exist. The same holds for the rational page.
	if (AddSimplePage(w, current) && !placed) {
		placed = true;
		w->modes->setCurrentIndex(0);
		combo->setCurrentIndex(0);
	}
	if (AddRationalPage(w, current) && !placed) {
		placed = true;
		w->modes->setCurrentIndex(1);
		combo->setCurrentIndex(1);
	}
	w->modes->addWidget(new QWidget());

	if (optionFound) {
		w->modes->setCurrentIndex(2);
	} else if (!placed) {
		// A stored rate that fits nowhere opens the rational page, which can show any numerator
		// and denominator; without a rate the simple page opens on its empty entry.
		const int index = current ? 1 : 0;
		w->modes->setCurrentIndex(index);
		combo->setCurrentIndex(index);
		warning = true;
	}
	hlayout->addWidget(w->modes, 0, Qt::AlignTop);

	w->labels = new QWidget();
	w->labels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	auto *vlayout = new QVBoxLayout(w->labels);
	vlayout->setContentsMargins(0, 0, 0, 0);
	// These texts are placeholders; AddFrameRate calls UpdateFrameRateLabels, which replaces or
	// hides them before the row is handed over.
	w->currentFPS = new QLabel(QStringLiteral("FPS: 22"));
	w->timePerFrame = new QLabel(QStringLiteral("Frame Interval: 0.123") + kNoBreakMs);
	w->minLabel = new QLabel(QStringLiteral("Min FPS: 1/1"));
	w->maxLabel = new QLabel(QStringLiteral("Max FPS: 2/1"));
	for (QLabel *bound : {w->minLabel, w->maxLabel}) {
		bound->setHidden(true);
		bound->setTextInteractionFlags(Qt::TextSelectableByMouse |
					       Qt::TextSelectableByKeyboard);
	}
	for (QLabel *label : {w->currentFPS, w->timePerFrame, w->minLabel, w->maxLabel})
		vlayout->addWidget(label);
	hlayout->addWidget(w->labels, 0, Qt::AlignTop);
	return w;
}

// Adds the row for prop to layout and returns the new row label through label. The widget's name,
// settings and warning_label must be set before UpdateFrameRateLabels, which reads all three, and
// the signals are connected last so that filling the controls triggers none of the handlers.
void ZUBPropertiesView::AddFrameRate(zub_property_t *prop, bool &warning, QFormLayout *layout,
				     QLabel *&label)
{
	const char *name = zub_property_name(prop);
	zub_data_item_t *item = zub_data_item_byname(settings, name);
	const char *option = StoredOption(item);
	zub_frames_per_second fps{0, 0};
	const bool hasRate = StoredRate(item, fps);

	FrameRateRanges ranges;
	const size_t count = zub_property_frame_rate_fps_ranges_count(prop);
	for (size_t i = 0; i < count; i++)
		ranges.push_back({zub_property_frame_rate_fps_range_min(prop, i),
				  zub_property_frame_rate_fps_range_max(prop, i)});

	ZUBFrameRatePropertyWidget *w =
		CreateFrameRateWidget(prop, warning, option, hasRate ? &fps : nullptr, std::move(ranges));
	WidgetInfo *info = AddBinding(prop, w);
	const QString longDesc = QString::fromUtf8(zub_property_long_description(prop));
	w->setToolTip(longDesc);
	w->name = name;
	w->settings = settings;
	const bool enabled = zub_property_enabled(prop);
	for (QWidget *control : std::initializer_list<QWidget *>{w->modeSelect, w->simpleFPS,
								  w->fpsRange, w->numEdit, w->denEdit})
		control->setEnabled(enabled);

	label = MakeRowLabel(prop);
	w->warning_label = label;
	layout->addRow(label, w);

	UpdateFrameRateLabels(w);
	w->modes->setToolTip(longDesc);
	w->modeSelect->setToolTip(longDesc);

	QStackedWidget *stack = w->modes;
	connect(w->modeSelect, QOverload<int>::of(&QComboBox::currentIndexChanged), stack,
		[w, stack, info](int index) {
			// Indices past the two fixed modes land on the empty third page: option entry 4 gives
			// min(4, 2) = 2. The page follows the selector even while updating is set; only the
			// label refresh and the report are held back.
			stack->setCurrentIndex(std::min(index, stack->count() - 1));
			if (w->updating)
				return;
			UpdateFrameRateLabels(w);
			info->ControlChanged();
		});
	connect(w->simpleFPS, QOverload<int>::of(&QComboBox::currentIndexChanged), info,
		[w, info](int) {
			if (!w->updating)
				info->ControlChanged();
		});
	// Picking another range changes only the bounds on display; this handler stores no rate.
	connect(w->fpsRange, QOverload<int>::of(&QComboBox::currentIndexChanged), w, [w](int) {
		if (!w->updating)
			UpdateFrameRateLabels(w);
	});
	for (SpinBoxIgnoreScroll *box : {w->numEdit, w->denEdit})
		connect(box, QOverload<int>::of(&QSpinBox::valueChanged), info, [w, info](int) {
			if (!w->updating)
				info->ControlChanged();
		});

	zub_data_item_release(&item);
}

/* Moves the rational page to rate: its range and both boxes (0 and 0 without a rate). */
static void UpdateRationalPage(ZUBFrameRatePropertyWidget *w, zub_frames_per_second rate)
{
	if (!rate.numerator || !rate.denominator) {
		w->numEdit->setValue(0);
		w->denEdit->setValue(0);
		return;
	}
	// The first range containing the rate becomes current; a rate outside them all leaves the
	// range box as it was, and the two number boxes still take it.
	for (int i = 0; i < w->fpsRange->count(); i++) {
		const qulonglong index = w->fpsRange->itemData(i).value<qulonglong>();
		if (index < w->fps_ranges.size() && RangeContains(w->fps_ranges[index], rate)) {
			w->fpsRange->setCurrentIndex(i);
			break;
		}
	}
	w->numEdit->setValue(static_cast<int>(rate.numerator));
	w->denEdit->setValue(static_cast<int>(rate.denominator));
}

/* Makes current the simple entry holding exactly rate, else the empty first entry. */
static void SelectSimpleEntry(ZUBFrameRatePropertyWidget *w, zub_frames_per_second rate)
{
	for (int i = 0; i < w->simpleFPS->count(); i++) {
		if (w->simpleFPS->itemData(i).value<media_frames_per_second>() == rate) {
			w->simpleFPS->setCurrentIndex(i);
			return;
		}
	}
	w->simpleFPS->setCurrentIndex(0);
}

/* The change itself, with the item looked up; false when nothing changed. */
static bool StoreFrameRate(ZUBFrameRatePropertyWidget *w, const frame_rate_tag &tag,
			   zub_data_item_t *&item)
{
	const char *option = StoredOption(item);
	zub_frames_per_second old{0, 0};
	const bool hasOld = StoredRate(item, old);

	// Each mode compares with the stored value first, so an unchanged choice is not written again.
	// After a write, the simple and rational modes bring each other's page to the same rate.
	switch (tag.type) {
	case frame_rate_tag::SIMPLE: {
		const QVariant data = w->simpleFPS->currentData();
		if (!data.canConvert<media_frames_per_second>())
			return false;
		const zub_frames_per_second fps = data.value<media_frames_per_second>();
		if (hasOld && fps == old)
			return false;
		zub_data_item_set_frames_per_second(&item, fps, nullptr);
		UpdateRationalPage(w, fps);
		return true;
	}
	case frame_rate_tag::RATIONAL: {
		const zub_frames_per_second fps{static_cast<uint32_t>(w->numEdit->value()),
						static_cast<uint32_t>(w->denEdit->value())};
		// A fraction with a zero part is incomplete: it skips the comparison, is written as it
		// stands, counts as a change and sends the simple page back to its empty entry. With 30/1
		// stored and shown, the check below returns false instead.
		const bool complete = fps.numerator && fps.denominator;
		if (hasOld && complete && fps == old)
			return false;
		zub_data_item_set_frames_per_second(&item, fps, nullptr);
		if (complete)
			SelectSimpleEntry(w, fps);
		else
			w->simpleFPS->setCurrentIndex(0);
		return true;
	}
	case frame_rate_tag::USER:
		if (option && tag.val && strcmp(option, tag.val) == 0)
			return false;
		zub_data_item_set_frames_per_second(&item, zub_frames_per_second{0, 0}, tag.val);
		return true;
	}
	return false;
}

bool FrameRateChanged(QWidget *control, const char *name, zub_data_t *settings)
{
	auto *w = qobject_cast<ZUBFrameRatePropertyWidget *>(control);
	if (!w)
		return false;
	const QVariant data = w->modeSelect->currentData();
	if (!data.canConvert<frame_rate_tag>())
		return false;
	const frame_rate_tag tag = data.value<frame_rate_tag>();

	// Storing moves the controls of the other page, and their signals arrive synchronously;
	// without the flag they would call ControlChanged again from inside this call. No return may
	// come between here and the reset.
	w->updating = true;
	if (!zub_data_has_user_value(settings, name))
		zub_data_set_obj(settings, name, nullptr);
	zub_data_item_t *item = zub_data_item_byname(settings, name);
	// item goes in by reference and its address on to the setters, so the pointer released below
	// is the one they leave behind.
	const bool changed = StoreFrameRate(w, tag, item);
	if (changed)
		UpdateFrameRateLabels(w);
	zub_data_item_release(&item);
	w->updating = false;
	return changed;
}

void UpdateFrameRateLabels(ZUBFrameRatePropertyWidget *w)
{
	const frame_rate_tag tag = w->modeSelect->currentData().value<frame_rate_tag>();
	// An empty range box gives invalid data, which converts to index 0; the isValid test keeps
	// that from passing as the first range.
	const QVariant rangeData = w->fpsRange->currentData();
	const qulonglong index = rangeData.value<qulonglong>();
	if (tag.type == frame_rate_tag::RATIONAL && rangeData.isValid() &&
	    index < w->fps_ranges.size()) {
		const FrameRateRange &range = w->fps_ranges[index];
		w->minLabel->setText(QStringLiteral("Min FPS: %1/%2")
					     .arg(range.min.numerator)
					     .arg(range.min.denominator));
		w->maxLabel->setText(QStringLiteral("Max FPS: %1/%2")
					     .arg(range.max.numerator)
					     .arg(range.max.denominator));
		w->minLabel->setHidden(false);
		w->maxLabel->setHidden(false);
	} else {
		w->minLabel->setHidden(true);
		w->maxLabel->setHidden(true);
	}

	zub_data_item_t *item = zub_data_item_byname(w->settings, w->name.c_str());
	const char *option = StoredOption(item);
	zub_frames_per_second fps{0, 0};
	// The stored rate is asked for only when the item has no autoselect rate, so the labels prefer
	// the latter.
	const bool hasRate = zub_data_item_get_autoselect_frames_per_second(item, &fps, nullptr) ||
			     StoredRate(item, fps);

	if (hasRate) {
		w->currentFPS->setHidden(false);
		w->timePerFrame->setHidden(false);
		// A named option counts as valid whatever the rate; otherwise the rate must lie in one of
		// the ranges, or the row label turns red. The empty style sheet takes the red away again.
		const bool valid = option || AnyRangeContains(w->fps_ranges, fps);
		w->warning_label->setStyleSheet(valid ? QString() : QString(kRedLabelStyle));
		w->currentFPS->setText(
			QStringLiteral("FPS: %1").arg(FrameRateNumber(FrameRateValue(fps))));
		// The factor 1000 turns seconds into milliseconds: 50/1 has an interval of 0.02 s, shown
		// as 20.
		w->timePerFrame->setText(
			QStringLiteral("Frame Interval: %1")
				.arg(FrameRateNumber(FrameInterval(fps) * 1000.0)) +
			kNoBreakMs);
	} else {
		w->currentFPS->setHidden(true);
		w->timePerFrame->setHidden(true);
		// With an option but no rate, the label keeps the colour it had.
		if (!option)
			w->warning_label->setStyleSheet(kRedLabelStyle);
	}
	zub_data_item_release(&item);
}
