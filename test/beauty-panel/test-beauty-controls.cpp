/* The beauty panel's shared controls: the position mapping, the slider row as a retouch
 * parameter and as an intensity row, the round picture and the beauty-off notice of the
 * choice buttons. */
#include "panel-fixture.h"

#include "beauty-common-chose-btn.h"
#include "beauty-param-common-ctrl-wgt.h"
#include "beauty-round-icon.h"
#include "beauty-slider-position.h"
#include "slider.h"

#include "toast.h"

#include <QButtonGroup>
#include <QLabel>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace
{

// Used in both directions: the first test computes position from value, the second value from
// position.
struct PositionCase {
	double min, max, value;
	int position;
};

TEST(BeautySliderPositionTest, ValuesStandAtTheirRoundedPositions)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// The position is the share of the range in percent, rounded: 0.333 gives 33, 0.335 gives 33.5
	// and so 34, and 0 in -1..1 gives 50. Slightly below the range, -0.004 rounds to 0. An empty
	// range, NaN, infinity and a division that overflows (1e300 over 1e-300) all stand at 0.
	const PositionCase cases[] = {
	    {0, 1, 0.35, 35}, {-1, 1, 0, 50},   {0, 1, 0.333, 33}, {0, 1, 0.335, 34},
	    {0, 1, 1, 100},   {-1, 1, -1, 0},   {0, 1, -0.004, 0}, {0.5, 0.5, 0.5, 0},
	    {2, 2, 7, 0},     {0, 1, nan, 0},   {0, 1, inf, 0},    {0, 1e-300, 1e300, 0},
	};
	for (const PositionCase &c : cases)
		EXPECT_EQ(BeautySliderPosition(c.value, c.min, c.max), c.position)
		    << c.min << " " << c.max << " " << c.value;
}

TEST(BeautySliderPositionTest, PositionsMeanTheirValues)
{
	// The way back is min plus the share of the range: position 50 in -1..1 is -1 + 2 * 0.5 = 0.
	// With min equal to max the position has no effect, so 77 in 3..3 means 3.
	const PositionCase cases[] = {
	    {0, 1, 0.6, 60}, {-1, 1, 0, 50}, {-1, 1, -1, 0}, {0, 1, 0.33, 33}, {3, 3, 3, 77},
	};
	for (const PositionCase &c : cases)
		EXPECT_DOUBLE_EQ(BeautySliderValue(c.position, c.min, c.max), c.value)
		    << c.min << " " << c.max << " " << c.position;
}

TEST(BeautyRoundIconTest, PictureSitsCentredOnABlackDisc)
{
	// The canvas is a square of the longer side, 60. The 40 rows of the picture are centred with
	// (60 - 40) / 2 = 10 above and below, so they fill rows 10 to 49.
	QImage picture(60, 40, QImage::Format_ARGB32);
	picture.fill(QColor(0, 200, 0));
	const QImage canvas = BeautyRoundCanvas(picture);
	ASSERT_EQ(canvas.size(), QSize(60, 60));
	EXPECT_EQ(canvas.pixelColor(30, 5), QColor(0, 0, 0));        /* disc above */
	EXPECT_EQ(canvas.pixelColor(30, 10), QColor(0, 200, 0));      /* picture's top row */
	EXPECT_EQ(canvas.pixelColor(30, 49), QColor(0, 200, 0));      /* its bottom row */
	EXPECT_EQ(canvas.pixelColor(30, 54), QColor(0, 0, 0));        /* disc below */
	EXPECT_EQ(canvas.pixelColor(1, 1).alpha(), 0);                /* outside the circle */
	// Row 12 is inside the picture, but the point is 28 columns and 18 rows from the centre (30,
	// 30). 784 + 324 = 1108 is more than 30 * 30 = 900, so the circle cuts it off.
	EXPECT_EQ(canvas.pixelColor(2, 12).alpha(), 0);               /* picture cut away */
	// An unreadable file gives a null icon, not an empty black disc.
	EXPECT_TRUE(BeautyRoundIcon("/nonexistent/picture.png").isNull());
}

// Child widgets are found by object name, so renaming one in the form makes this return null.
QLabel *Number(QWidget *row)
{
	return row->findChild<QLabel *>("lb_num");
}

Slider *SliderOf(QWidget *row)
{
	return row->findChild<Slider *>("slider");
}

TEST_F(PanelTest, RetouchRowMapsValuesAndSendsEveryMove)
{
	struct Case {
		const char *item;
		int position;
		const char *shown;
		// The commands that InitParam itself causes. Position 100 causes none while the others
		// cause one, so a command follows from the slider moving and a fresh row already stands at
		// 100.
		size_t sent;
	};
	const Case cases[] = {
	    {R"({"key":"smooth","min":0,"max":1,"value":0.35})", 35, "35", 1},
	    {R"({"key":"smooth","min":-1,"max":1,"value":0})", 50, "50", 1},
	    {R"({"key":"smooth","min":0,"max":1,"value":1})", 100, "100", 0},
	    /* min equal to max stands at 0 and means min */
	    {R"({"key":"smooth","min":0.4,"max":0.4,"value":0.4})", 0, "0", 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.item);
		// Each case counts from an empty record, because the row before it has already sent its
		// own command.
		Clear();
		BeautyParamCommonCtrlWgt row;
		JsonDoc item(c.item);
		row.InitParam(item.root, ":/beauty/images/beauty/beauty_param/mo-pi.png");
		EXPECT_EQ(SliderOf(&row)->value(), c.position);
		EXPECT_EQ(Number(&row)->text(), c.shown);
		EXPECT_EQ(Sent("set_setBeauty").size(), c.sent);
		// A retouch row answers 0 whatever its slider shows; the getter reports a position for
		// intensity rows only, as the next test shows.
		EXPECT_EQ(row.GetSliderValue(), 0);
	}

	BeautyParamCommonCtrlWgt row;
	JsonDoc item(R"({"key":"smooth","min":0,"max":1,"value":0.35})");
	row.InitParam(item.root, "");
	// Drops the command that InitParam caused by moving the slider to 35, so the next count is the
	// move to 60 alone.
	Clear();
	SliderOf(&row)->setValue(60);
	std::vector<SentCommand> sent = Sent("set_setBeauty");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].key, "smooth");
	// The model sends a float, and 0.6f widened to double is not 0.6, so the expected value takes
	// the same route.
	EXPECT_DOUBLE_EQ(sent[0].intensity, double(0.6f));
	EXPECT_EQ(Number(&row)->text(), "60");

	/* SetSliderValue is for intensity rows; a move to the same position sends nothing */
	Clear();
	row.SetSliderValue(20);
	SliderOf(&row)->setValue(60);
	EXPECT_EQ(SliderOf(&row)->value(), 60);
	EXPECT_TRUE(Sent().empty());

	/* Reset puts the default back through the slider */
	JsonDoc withDefault(R"({"defaultValue":0.25})");
	// This object carries neither a key nor a range, yet the default 0.25 ends at position 25 of
	// 0..1 and is sent as 0.25.
	row.InitParam(withDefault.root, "");
	// Whatever the second InitParam sent is dropped, leaving the command of Reset to be counted.
	Clear();
	row.Reset();
	EXPECT_EQ(SliderOf(&row)->value(), 25);
	ASSERT_EQ(Sent("set_setBeauty").size(), 1u);
	EXPECT_DOUBLE_EQ(Sent("set_setBeauty")[0].intensity, double(0.25f));
}

TEST_F(PanelTest, IntensityRowReportsPositionsAndSendsNothing)
{
	BeautyParamCommonCtrlWgt connected;
	QSignalSpy spy(&connected, &BeautyParamCommonCtrlWgt::signal_slider_value_changed);
	connected.InitIntensity("滤镜", 36, ":/beauty/images/beauty/style_makeup/lv-jing.png");
	// Initialising an intensity row already reports its position once, so the later counts start
	// from 1.
	ASSERT_EQ(spy.count(), 1);
	EXPECT_EQ(spy.at(0).at(0).toInt(), 36);
	EXPECT_EQ(Number(&connected)->text(), "36");
	EXPECT_EQ(connected.GetSliderValue(), 36);

	// Setting the position the row already has reports nothing; a real change to 55 reports once.
	connected.SetSliderValue(36);
	EXPECT_EQ(spy.count(), 1);
	connected.SetSliderValue(55);
	EXPECT_EQ(spy.count(), 2);
	EXPECT_EQ(Number(&connected)->text(), "55");
	// Reset has no default to return to in an intensity row, so the position stays at 55.
	connected.Reset();
	EXPECT_EQ(connected.GetSliderValue(), 55);
	EXPECT_TRUE(Sent().empty());

	// The number on the row follows the position even when nobody listens to the signal.
	BeautyParamCommonCtrlWgt unconnected;
	unconnected.InitIntensity("滤镜", 36, "");
	EXPECT_EQ(Number(&unconnected)->text(), "36");
}

TEST_F(PanelTest, BeautyOffClickNoticesOnceAndStillChooses)
{
	SetEnabled(false);
	QWidget holder;
	BeautyCommonChoseBtn first("a", "1", "k", "", &holder);
	BeautyCommonChoseBtn second("b", "2", "k", "", &holder);
	// A button group is exclusive by default, so checking one choice unchecks the other.
	QButtonGroup group;
	group.addButton(&first);
	group.addButton(&second);
	// setChecked is not a click. TakeNotices then clears the count and hides the window, so the
	// click below starts from zero.
	first.setChecked(true);
	TakeNotices();

	second.click();
	EXPECT_TRUE(second.isChecked());
	EXPECT_FALSE(first.isChecked());
	EXPECT_EQ(TakeNotices(), 1);
	// TakeNotices has hidden the window by now, but its labels keep their text and can still be
	// searched.
	QLabel *shown = nullptr;
	for (QLabel *label : Singleton<Toast>::get_instance().Dialog()->findChildren<QLabel *>())
		if (label->text() == QString::fromUtf8("当前美颜为关闭状态！"))
			shown = label;
	EXPECT_NE(shown, nullptr);

	// The same click with beauty on is the counter-check: the notice depends on the switch, not on
	// clicking.
	SetEnabled(true);
	first.click();
	EXPECT_EQ(TakeNotices(), 0);
}

TEST_F(PanelTest, ChoiceNameFollowsTheCheckedState)
{
	BeautyCommonChoseBtn button("白皙", "TV_bx", "Filter_01_38", "/icons/filter/TV_bx.png");
	EXPECT_EQ(button.size(), QSize(50, 65));
	EXPECT_TRUE(button.isCheckable());
	QLabel *name = button.findChild<QLabel *>();
	ASSERT_NE(name, nullptr);
	EXPECT_EQ(name->text(), QString::fromUtf8("白皙"));
	// The name takes the bottom 14 pixels over the full width: 51 + 14 is the button's height of
	// 65.
	EXPECT_EQ(name->geometry(), QRect(0, 51, 50, 14));
	EXPECT_TRUE(name->styleSheet().contains("#66616d"));
	// The colour changes with setChecked alone, so it follows the checked state and needs no
	// click.
	button.setChecked(true);
	EXPECT_TRUE(name->styleSheet().contains("rgba(255,255,255,150)"));
	button.setChecked(false);
	EXPECT_TRUE(name->styleSheet().contains("#66616d"));
}

} // namespace
