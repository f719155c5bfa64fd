// The frame-rate row: the simple list built from the ranges, the page and entry a stored
// rate or option opens on, what a change stores, and the rate and interval labels.
#include "properties-view-test.h"
#include "frame-rate-row.h"
#include "scroll-guarded.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace formtest;

namespace
{

// Shared by every test that uses RangesOnly, which reads it when a form is built. It keeps its
// value between tests, so each test sets it before calling MakeView.
FrameRateRanges testRanges;

/* One frame-rate property "fps" with testRanges and no options. */
zub_properties_t *RangesOnly(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *p = zub_properties_add_frame_rate(props, "fps", "Rate");
	// The ranges are added in the order given, which is also the order in which the row's range
	// list offers them.
	for (const FrameRateRange &range : testRanges)
		zub_property_frame_rate_fps_range_add(p, range.min, range.max);
	return props;
}

// Reads the entries in display order, including the empty one that the row puts at index 0 before
// the rates.
QStringList SimpleTexts(ZUBFrameRatePropertyWidget *w)
{
	QStringList texts;
	for (int i = 0; i < w->simpleFPS->count(); i++)
		texts << w->simpleFPS->itemText(i);
	return texts;
}

// The rate must be requested as the type it was stored under; for an unrelated type QVariant would
// quietly return a default value.
zub_frames_per_second SimpleRate(ZUBFrameRatePropertyWidget *w, int index)
{
	return w->simpleFPS->itemData(index).value<media_frames_per_second>();
}

// The null option makes this a numeric rate and not a named choice.
void StoreRate(zub_data_t *settings, const char *name, uint32_t num, uint32_t den)
{
	zub_data_set_frames_per_second(settings, name, zub_frames_per_second{num, den}, nullptr);
}

// A non-breaking space joins the unit to its number, so an ordinary space in the expected text
// would not match.
const QString kMs = QString(QChar(0x00A0)) + "ms";

} // namespace

TEST(FrameRateRules, SimpleListFromRanges)
{
	// The common rates inside a range are listed from high to low, and range bounds that match
	// none of them are added without a name. For 1 to 60 the upper bound merges with "60" and the
	// lower one becomes an unnamed 1/1. 10000000/333334 is about 29.9999, yet it takes the name
	// "30".
	const struct {
		FrameRateRanges ranges;
		std::vector<std::string> names;
		std::vector<zub_frames_per_second> rates;
	} cases[] = {
		{{{{1, 1}, {60, 1}}},
		 {"60", "59.94", "50", "48", "30", "29.97", "25", "24", "23.976", ""},
		 {{60, 1}, {60000, 1001}, {50, 1}, {48, 1}, {30, 1}, {30000, 1001}, {25, 1}, {24, 1},
		  {24000, 1001}, {1, 1}}},
		{{{{30000, 1001}, {30000, 1001}}}, {"29.97"}, {{30000, 1001}}},
		{{{{5, 1}, {10000000, 333334}}},
		 {"30", "29.97", "25", "24", "23.976", ""},
		 {{10000000, 333334}, {30000, 1001}, {25, 1}, {24, 1}, {24000, 1001}, {5, 1}}},
		{{}, {}, {}},
		/* Bounds go in by falling rate. */
		{{{{100, 1}, {120, 1}}, {{10, 1}, {12, 1}}}, {"", "", "", ""},
		 {{120, 1}, {100, 1}, {12, 1}, {10, 1}}},
	};
	for (const auto &c : cases) {
		const std::vector<SimpleFrameRate> rates = SimpleFrameRates(c.ranges);
		// The sizes must agree before the loop below may index the expected names and rates.
		ASSERT_EQ(rates.size(), c.names.size());
		for (size_t i = 0; i < rates.size(); i++) {
			EXPECT_EQ(rates[i].name, c.names[i]) << i;
			EXPECT_TRUE(rates[i].fps == c.rates[i]) << i;
		}
	}
	// The number has up to six significant digits: 30000/1001 is 29.97003 and gives "29.97", while
	// 60000/1001 is 59.94006 and gives "59.9401", unlike the list's own name "59.94".
	EXPECT_EQ(FrameRateNumber(FrameRateValue({30000, 1001})), "29.97");
	/* Combo box data travels under these exact type names. */
	EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<media_frames_per_second>()),
		     "media_frames_per_second");
	EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<frame_rate_tag>()), "frame_rate_tag");
	EXPECT_EQ(FrameRateNumber(FrameRateValue({60000, 1001})), "59.9401");
}

TEST_F(FormTest, SimpleListAndTheStoredRate)
{
	// Index 0 of the list is the empty entry, shown when no listed rate matches. Page 0 is the
	// simple list and page 1 the numerator and denominator.
	const struct {
		FrameRateRanges ranges;
		zub_frames_per_second stored;
		QStringList texts;
		int current;
		int page;
		bool red;
	} cases[] = {
		{{{{1, 1}, {60, 1}}}, {0, 0},
		 {"", "60", "59.94", "50", "48", "30", "29.97", "25", "24", "23.976", "1"}, 0, 0, true},
		{{{{30000, 1001}, {30000, 1001}}}, {30000, 1001}, {"", "29.97"}, 1, 0, false},
		{{{{5, 1}, {10000000, 333334}}}, {10000000, 333334},
		 {"", "30", "29.97", "25", "24", "23.976", "5"}, 1, 0, false},
		/* In a range but not in the simple list: the rational page. */
		{{{{5, 1}, {10000000, 333334}}}, {7, 1},
		 {"", "30", "29.97", "25", "24", "23.976", "5"}, 0, 1, false},
		/* Outside every range: the rational page and a red label. */
		{{{{5, 1}, {10, 1}}}, {120, 1}, {"", "10", "5"}, 0, 1, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.texts.join(",").toStdString());
		testRanges = c.ranges;
		// Removes the rate left by the previous case. A case with numerator 0 then stores nothing,
		// so its row opens without a rate: empty entry, simple page, red label.
		zub_data_erase(settings, "fps");
		if (c.stored.numerator)
			StoreRate(settings, "fps", c.stored.numerator, c.stored.denominator);
		MakeView(RangesOnly);
		auto *w = Control<ZUBFrameRatePropertyWidget>(view.get(), "fps");
		ASSERT_NE(w, nullptr);
		EXPECT_EQ(SimpleTexts(w), c.texts);
		EXPECT_EQ(w->simpleFPS->currentIndex(), c.current);
		EXPECT_EQ(w->modes->currentIndex(), c.page);
		// Without options the mode list has just these two pages, so its index equals the page's.
		// With options the two part company, because all options share page 2.
		EXPECT_EQ(w->modeSelect->currentIndex(), c.page);
		EXPECT_EQ(w->warning_label->styleSheet() == "QLabel { color: red; }", c.red);
	}
	/* "30" stands for the range's highest rate. */
	testRanges = {{{5, 1}, {10000000, 333334}}};
	// The setting still holds 120/1 from the last case, which does not matter here because the
	// list is built from the ranges.
	MakeView(RangesOnly);
	auto *w = Control<ZUBFrameRatePropertyWidget>(view.get(), "fps");
	EXPECT_TRUE(SimpleRate(w, 1) == (zub_frames_per_second{10000000, 333334}));
}

TEST_F(FormTest, StoredOptionShowsTheEmptyPage)
{
	// With an option name given, 0/0 is only a placeholder and the name is what counts.
	zub_data_set_frames_per_second(settings, "frame_rate", zub_frames_per_second{0, 0}, "device");
	MakeView();
	auto *w = Control<ZUBFrameRatePropertyWidget>(view.get(), "frame_rate");
	EXPECT_EQ(w->modeSelect->currentText(), "Device default");
	EXPECT_EQ(w->modes->currentIndex(), 2);
	EXPECT_TRUE(w->currentFPS->isHidden());
	EXPECT_TRUE(w->timePerFrame->isHidden());
	// A named option is a valid choice without any rate, so the missing rate must not turn the
	// label red.
	EXPECT_EQ(w->warning_label->styleSheet(), "");

	/* Choosing the other option stores its name; the same one again changes nothing. */
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);
	// The options follow the two rate modes in this list, which puts "device" at index 2 and
	// "match" at 3.
	w->modeSelect->setCurrentIndex(3);
	const char *option = nullptr;
	EXPECT_TRUE(zub_data_get_frames_per_second(settings, "frame_rate", nullptr, &option));
	EXPECT_STREQ(option, "match");
	EXPECT_EQ(changed.count(), 1);
	// Called directly, it finds the selected option equal to the stored one and reports no change.
	// Such a result keeps repeated selections from announcing an edit.
	EXPECT_FALSE(FrameRateChanged(w, "frame_rate", settings));
}

TEST_F(FormTest, FrameRateChangesStoreTheRate)
{
	// Both ranges contain 30, the stored rate; the row opens on the first that fits, as the bounds
	// shown below confirm.
	testRanges = {{{1, 1}, {30, 1}}, {{30, 1}, {60, 1}}};
	StoreRate(settings, "fps", 30, 1);
	MakeView(RangesOnly);
	auto *w = Control<ZUBFrameRatePropertyWidget>(view.get(), "fps");
	ASSERT_EQ(w->modes->currentIndex(), 0);
	QSignalSpy changed(view.get(), &ZUBPropertiesView::Changed);

	/* A simple entry: stored, and the rational page follows. */
	w->simpleFPS->setCurrentIndex(SimpleTexts(w).indexOf("25"));
	zub_frames_per_second fps{0, 0};
	EXPECT_TRUE(zub_data_get_frames_per_second(settings, "fps", &fps, nullptr));
	EXPECT_TRUE(fps == (zub_frames_per_second{25, 1}));
	// The row copies the new rate into the hidden page, so that switching to it later starts from
	// 25/1 and not from an old value.
	EXPECT_EQ(w->numEdit->value(), 25);
	EXPECT_EQ(w->denEdit->value(), 1);
	EXPECT_EQ(changed.count(), 1);

	/* The rational page with the same rate changes nothing. */
	w->modeSelect->setCurrentIndex(1);
	EXPECT_EQ(changed.count(), 1);
	// isHidden() tells whether the label itself was hidden, so the result does not depend on the
	// window or on the stacked page being visible.
	EXPECT_FALSE(w->minLabel->isHidden());
	EXPECT_EQ(w->minLabel->text(), "Min FPS: 1/1");
	EXPECT_EQ(w->maxLabel->text(), "Max FPS: 30/1");

	/* Changing the range list writes nothing; only the bounds follow. */
	const std::string before = zub_data_get_json(settings);
	w->fpsRange->setCurrentIndex(1);
	// 25 lies outside the second range, yet the stored rate must stay as it is: looking at another
	// range is not an edit.
	EXPECT_EQ(zub_data_get_json(settings), before);
	EXPECT_EQ(changed.count(), 1);
	EXPECT_EQ(w->minLabel->text(), "Min FPS: 30/1");
	EXPECT_EQ(w->maxLabel->text(), "Max FPS: 60/1");

	/* 50/1 typed in: stored, and the simple list selects "50". */
	w->numEdit->setValue(50);
	EXPECT_TRUE(zub_data_get_frames_per_second(settings, "fps", &fps, nullptr));
	EXPECT_TRUE(fps == (zub_frames_per_second{50, 1}));
	// The synchronisation works in this direction too, even though the simple page is not the one
	// being shown.
	EXPECT_EQ(w->simpleFPS->currentText(), "50");

	/* A zero denominator stores no rate and selects the empty entry. */
	w->denEdit->setValue(0);
	// The getter refuses a rate with a zero denominator, but the raw numbers 50 and 0 are still
	// written, so the object is read directly to see them.
	EXPECT_FALSE(zub_data_get_frames_per_second(settings, "fps", &fps, nullptr));
	zub_data_t *obj = zub_data_get_obj(settings, "fps");
	EXPECT_EQ(zub_data_get_int(obj, "numerator"), 50);
	EXPECT_EQ(zub_data_get_int(obj, "denominator"), 0);
	zub_data_release(obj);
	EXPECT_EQ(w->simpleFPS->currentIndex(), 0);
	EXPECT_TRUE(w->currentFPS->isHidden());
	// The row treats this as no usable rate: the rate label disappears and the warning colour
	// comes on.
	EXPECT_EQ(w->warning_label->styleSheet(), "QLabel { color: red; }");
}

TEST_F(FormTest, FrameRateLabels)
{
	// The interval is 1000 times the denominator divided by the numerator. For 24000/1001 that is
	// 1001000 / 24000 = 41.7083 ms, rounded to six significant digits.
	const struct {
		uint32_t num, den;
		QString fps, interval;
	} cases[] = {
		{30, 1, "FPS: 30", "Frame Interval: 33.3333" + kMs},
		{60000, 1001, "FPS: 59.9401", "Frame Interval: 16.6833" + kMs},
		{24000, 1001, "FPS: 23.976", "Frame Interval: 41.7083" + kMs},
	};
	testRanges = {{{1, 1}, {60, 1}}};
	for (const auto &c : cases) {
		StoreRate(settings, "fps", c.num, c.den);
		MakeView(RangesOnly);
		auto *w = Control<ZUBFrameRatePropertyWidget>(view.get(), "fps");
		EXPECT_FALSE(w->currentFPS->isHidden());
		EXPECT_EQ(w->currentFPS->text(), c.fps);
		EXPECT_EQ(w->timePerFrame->text(), c.interval);
		// All three rates are in the simple list, so the row opens on that page and the range
		// bounds stay hidden.
		EXPECT_TRUE(w->minLabel->isHidden());
		EXPECT_EQ(w->warning_label->styleSheet(), "");
	}
}
