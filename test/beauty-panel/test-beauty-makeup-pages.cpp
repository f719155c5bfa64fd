/* The make-up page with its kind sections and the style make-up page: which sections and
 * choices show, what a click, a slider move, a fold and a reset do and send; the shipped
 * discs drawn in the colours their names say. */
#include "panel-fixture.h"

#include "beauty-common-chose-btn.h"
#include "beauty-makeup-connon-ctrl-wgt.h"
#include "beauty-makeup-wgt.h"
#include "beauty-param-common-ctrl-wgt.h"
#include "beauty-style-makeup-wgt.h"
#include "slider.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <util/platform.h>

#include <cjson/cJSON.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

/* A "makeup" kind object with items named after folder, the selected item given. */
std::string Kind(const char *key, const char *folder, const std::vector<const char *> &items,
		 const std::string &selected, double value = 0.5, double def = 0.5)
{
	// Item "a" in folder "lip" becomes id "Makeup_lip_a" with icon "/icons/makeup/a.png". The
	// texts go in unescaped, so they must not contain quotes or backslashes.
	std::string list;
	for (const char *item : items)
		list += std::string(list.empty() ? "" : ",") + "{\"name\":\"" + item +
			"\",\"id\":\"Makeup_" + folder + "_" + item + "\",\"key\":\"" + key +
			"\",\"icon\":\"/icons/makeup/" + item + ".png\"}";
	return std::string("{\"name\":\"") + folder + "\",\"id\":\"" + selected +
	       "\",\"key\":\"" + key + "\",\"min\":0,\"max\":1,\"value\":" +
	       std::to_string(value) + ",\"defaultValue\":" + std::to_string(def) +
	       ",\"list\":[" + list + "]}";
}

// Two of the kinds the page knows, each with its own icon; the tests use them wherever a section
// has to appear.
const char kLips[] = "Internal_Makeup_Lips";
const char kBrow[] = "Internal_Makeup_Brow";

Slider *SliderOf(QWidget *w)
{
	return w->findChild<Slider *>("slider");
}

TEST_F(PanelTest, MakeupPageBuildsOneSectionPerKnownKind)
{
	BeautyMakeUpWgt page;
	// The hair kind in the middle is not one the page knows. It is skipped without leaving a gap,
	// so the brow section comes second.
	JsonDoc makeup("[" + Kind(kLips, "lip", {"a", "b"}, "") + "," +
		       Kind("Internal_Makeup_Hair", "hair", {"a"}, "") + "," +
		       Kind(kBrow, "eyebrow", {"BR01"}, "") + "]");
	page.LoadMakeups(makeup.root);
	ASSERT_EQ(page.sections().size(), 2u);
	EXPECT_EQ(page.sections()[0]->key(), kLips);
	EXPECT_EQ(page.sections()[1]->key(), kBrow);
	EXPECT_TRUE(page.sections()[0]->findChild<QPushButton *>("btn_icon")->styleSheet().contains(
	    ":/beauty/images/beauty/beauty_makeup/kou_hong.png"));
	EXPECT_TRUE(page.sections()[1]->findChild<QPushButton *>("btn_icon")->styleSheet().contains(
	    ":/beauty/images/beauty/beauty_makeup/mei_mao.png"));
	EXPECT_EQ(page.sections()[0]->findChild<QLabel *>("lb_title")->text(), "lip");
	EXPECT_TRUE(Sent().empty()) << "loading checks choices without applying them";

	/* a second load leaves one section per kind */
	page.LoadMakeups(makeup.root);
	// Widgets given to deleteLater remain children of the page until this event is delivered.
	// Without the call the search below could still count the sections of the first load.
	QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_EQ(page.findChildren<BeautyMakeUpConnonCtrlWgt *>().size(), 2);

	/* a kind with an empty or absent list is hidden */
	JsonDoc empty("[" + Kind(kLips, "lip", {}, "") +
		      R"(,{"name":"b","key":"Internal_Makeup_Brow","min":0,"max":1}])");
	// The first kind has an empty list and the second has none at all; both still get a section.
	page.LoadMakeups(empty.root);
	ASSERT_EQ(page.sections().size(), 2u);
	// isHidden tells whether the section itself was hidden. isVisible would be false for all of
	// them here, since the page is never shown.
	for (BeautyMakeUpConnonCtrlWgt *section : page.sections())
		EXPECT_TRUE(section->isHidden());
}

TEST_F(PanelTest, MakeupSectionChecksTheSelectedItem)
{
	struct Case {
		std::string selected;
		int checked;
	};
	// A selected id that matches no item, or an empty one, falls back to the first item.
	const Case cases[] = {{"Makeup_lip_c", 2}, {"Makeup_lip_x", 0}, {"", 0}};
	for (const Case &c : cases) {
		BeautyMakeUpConnonCtrlWgt section;
		JsonDoc kind(Kind(kLips, "lip", {"a", "b", "c", "d", "e"}, c.selected, 0.3));
		section.SetMakeupData(kind.root, "");
		ASSERT_EQ(section.buttons().size(), 5u);
		for (int i = 0; i < 5; i++)
			EXPECT_EQ(section.buttons()[i]->isChecked(), i == c.checked) << c.selected;
		EXPECT_EQ(SliderOf(&section)->value(), 30);
		EXPECT_EQ(section.findChild<QLabel *>("lb_value")->text(), "30");
		// The choices stand four to a row, so the fifth, index 4, opens the second row at column
		// 0.
		EXPECT_EQ(GridCell(section.buttons()[4]), std::make_pair(1, 0));
	}
	// Covers all three cases at once: neither checking the choice nor placing the slider at 30 on
	// load sends a command.
	EXPECT_TRUE(Sent().empty());
}

TEST_F(PanelTest, MakeupClickAndSliderSendTheCheckedChoice)
{
	BeautyMakeUpConnonCtrlWgt section;
	JsonDoc kind(Kind(kLips, "lip", {"fuguhong", "shaonvfen"}, ""));
	section.SetMakeupData(kind.root, "");
	// Moved before the click and then cleared from the record, so the click has to take its
	// strength, 0.7, from the slider.
	SliderOf(&section)->setValue(70);
	Clear();
	section.buttons()[1]->click();
	std::vector<SentCommand> added = Sent("set_addMakeup");
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(added[0].key, kLips);
	// The path comes from the item's id: "Makeup_lip_shaonvfen" ends up as a folder path holding
	// "/lip/shaonvfen".
	EXPECT_NE(added[0].path.find("/lip/shaonvfen"), std::string::npos) << added[0].path;
	EXPECT_DOUBLE_EQ(added[0].intensity, double(0.7f));
	// The section keeps its strength as a double, so plain 0.7 matches here, while the command
	// above carries the float.
	EXPECT_DOUBLE_EQ(section.value(), 0.7);

	Clear();
	// The move changes the strength of the choice already made, so it goes out under a different
	// flag from the click but with the same path.
	SliderOf(&section)->setValue(40);
	std::vector<SentCommand> moved = Sent("set_setMakeupIntensity");
	ASSERT_EQ(moved.size(), 1u);
	EXPECT_EQ(moved[0].key, kLips);
	EXPECT_NE(moved[0].path.find("/lip/shaonvfen"), std::string::npos);
	EXPECT_DOUBLE_EQ(moved[0].intensity, double(0.4f));

	/* without a choice a move only changes the number */
	BeautyMakeUpConnonCtrlWgt bare;
	// An empty list leaves the section without buttons, so there is no item a command could name.
	JsonDoc none(Kind(kBrow, "eyebrow", {}, ""));
	bare.SetMakeupData(none.root, "");
	Clear();
	SliderOf(&bare)->setValue(80);
	EXPECT_EQ(bare.findChild<QLabel *>("lb_value")->text(), "80");
	EXPECT_TRUE(Sent().empty());
}

TEST_F(PanelTest, MakeupSliderWithBeautyOffNoticesAndStillSends)
{
	BeautyMakeUpConnonCtrlWgt section;
	JsonDoc kind(Kind(kLips, "lip", {"fuguhong"}, ""));
	// The empty selection checks the only item, so the moves below have a choice to send.
	section.SetMakeupData(kind.root, "");
	SetEnabled(false);
	// Throws away any notice from the set-up, so the next count belongs to the slider moves.
	TakeNotices();
	SliderOf(&section)->setValue(10);
	SliderOf(&section)->setValue(20);
	EXPECT_EQ(TakeNotices(), 1) << "no second notice while one is on screen";
	// The TakeNotices call above hid the window, so this move can raise a notice again.
	SliderOf(&section)->setValue(30);
	EXPECT_EQ(TakeNotices(), 1);
	// All three moves were sent, including the second, which raised no new notice.
	EXPECT_EQ(Sent("set_setMakeupIntensity").size(), 3u);
}

TEST_F(PanelTest, MakeupFoldSwapsImageAndTitleColour)
{
	BeautyMakeUpConnonCtrlWgt section;
	auto *fold = section.findChild<QPushButton *>("btn_fold");
	auto *title = section.findChild<QLabel *>("lb_title");
	QWidget *content = section.findChild<QWidget *>("widget_content");
	// A new section starts unfolded, so the first click folds it and the second restores it.
	EXPECT_TRUE(fold->styleSheet().contains("/un_fold.png"));
	fold->click();
	EXPECT_TRUE(content->isHidden());
	// The folder is part of the match on purpose: "un_fold.png" also ends in "fold.png", so the
	// bare file name would match both images.
	EXPECT_TRUE(fold->styleSheet().contains("beauty_makeup/fold.png"));
	EXPECT_TRUE(title->styleSheet().contains("#a8a7aa"));
	fold->click();
	EXPECT_FALSE(content->isHidden());
	EXPECT_TRUE(fold->styleSheet().contains("/un_fold.png"));
	EXPECT_TRUE(title->styleSheet().contains("#e9e9ea"));
}

TEST_F(PanelTest, MakeupResetRestoresDefaultsAndRemovesAll)
{
	BeautyMakeUpWgt page;
	// The lipstick starts at 0.9 with a default of 0.5, so its slider moves from 90 to 50. The
	// brow already stands at its default, so its slider does not move.
	JsonDoc makeup("[" + Kind(kLips, "lip", {"a", "b"}, "Makeup_lip_b", 0.9, 0.5) + "," +
		       Kind(kBrow, "eyebrow", {"BR01", "BK01"}, "Makeup_eyebrow_BK01", 0.5, 0.5) +
		       "]");
	page.LoadMakeups(makeup.root);
	Clear();
	page.Reset();
	std::vector<std::string> flags;
	for (const SentCommand &command : Sent())
		flags.push_back(command.flag);
	/* the lipstick row moved with its old choice still checked; the brow row did not */
	EXPECT_EQ(flags, (std::vector<std::string>{"set_setMakeupIntensity", "remove_makeupList"}));
	// The intensity command names item b, so the slider moved before the first choice was checked.
	// Reversing the two steps in the reset would send the path of item a.
	EXPECT_NE(Sent()[0].path.find("/lip/b"), std::string::npos);
	for (BeautyMakeUpConnonCtrlWgt *section : page.sections()) {
		EXPECT_EQ(SliderOf(section)->value(), 50);
		// The first choice is checked, but the flags above hold no command that adds it: a reset
		// shows it without applying it.
		EXPECT_TRUE(section->buttons()[0]->isChecked());
	}
}

/* A "makeupStyle" object over styles S0.. with the given strengths. */
std::string Styles(int count, const std::string &selected, double value = 0.5,
		   double filterValue = 0.5)
{
	// Every style gets the same two strengths, and their defaults, 0.4 and 0.6, differ from each
	// other, so a test can tell which row took which default after a reset.
	std::string list;
	for (int i = 0; i < count; i++)
		list += std::string(list.empty() ? "" : ",") + "{\"name\":\"s" + std::to_string(i) +
			"\",\"id\":\"MakeupStyle_" + std::to_string(i) +
			"\",\"key\":\"Makeup_ALL\",\"filterKey\":\"Filter_ALL\",\"icon\":\"\","
			"\"min\":0,\"max\":1,\"defaultValue\":0.4,\"defaultFilterValue\":0.6,"
			"\"value\":" +
			std::to_string(value) + ",\"filterValue\":" + std::to_string(filterValue) +
			"}";
	return "{\"key\":\"Makeup_ALL\",\"id\":\"" + selected + "\",\"list\":[" + list + "]}";
}

// The page has two rows of the same type, so the object name is what tells them apart.
BeautyParamCommonCtrlWgt *Row(QWidget &page, const char *name)
{
	return page.findChild<BeautyParamCommonCtrlWgt *>(name);
}

TEST_F(PanelTest, StylePageFillsTheGridAndChecksTheSelected)
{
	BeautyStyleMakeUpWgt page;
	JsonDoc styles(Styles(9, "MakeupStyle_4", 0.7, 0.2));
	page.LoadStyles(styles.root);
	ASSERT_EQ(page.buttons().size(), 9u);
	for (int i = 0; i < 9; i++) {
		// Four columns again: index 4 is row 1, column 0, and index 8 is row 2, column 0.
		EXPECT_EQ(GridCell(page.buttons()[i]), std::make_pair(i / 4, i % 4));
		EXPECT_EQ(page.buttons()[i]->isChecked(), i == 4);
	}
	EXPECT_EQ(Row(page, "bpccw_zhuang_rong")->GetSliderValue(), 70);
	EXPECT_EQ(Row(page, "bpccw_lv_jing")->GetSliderValue(), 20);

	/* a selected id not in the list checks nothing and leaves both rows */
	BeautyStyleMakeUpWgt other;
	// No style has this id. Unlike a make-up section, the page does not fall back to the first
	// choice, and both rows keep their starting position, 36.
	JsonDoc unknown(Styles(3, "MakeupStyle_None", 0.7, 0.2));
	other.LoadStyles(unknown.root);
	for (BeautyCommonChoseBtn *button : other.buttons())
		EXPECT_FALSE(button->isChecked());
	EXPECT_EQ(Row(other, "bpccw_zhuang_rong")->GetSliderValue(), 36);
	EXPECT_EQ(Row(other, "bpccw_lv_jing")->GetSliderValue(), 36);
	EXPECT_TRUE(Sent().empty());

	/* loading twice leaves one button per style */
	page.LoadStyles(styles.root);
	// As on the make-up page, the buttons of the first load must really be deleted before the
	// count; otherwise 18 could be found.
	QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_EQ(page.findChildren<BeautyCommonChoseBtn *>().size(), 9);
}

TEST_F(PanelTest, StyleClickSendsMovedRowsFirstThenTheStyle)
{
	struct Case {
		double value, filterValue;
		std::vector<std::string> flags;
	};
	// The rows start at 36, and a click brings them to the style's own strengths. A strength of
	// 0.36 moves nothing, so only the style is sent; 0.7 moves the make-up row and 0.2 the filter
	// row, each adding one intensity command before the style.
	const Case cases[] = {
	    {0.36, 0.36, {"set_MakeupStyle"}},
	    {0.7, 0.36, {"set_setMakeupIntensity", "set_MakeupStyle"}},
	    {0.7, 0.2, {"set_setMakeupIntensity", "set_setMakeupIntensity", "set_MakeupStyle"}},
	};
	for (const Case &c : cases) {
		BeautyStyleMakeUpWgt page;
		// The selection "none" matches no style, so loading leaves the rows at 36 and the click is
		// the first thing to move them.
		JsonDoc styles(Styles(2, "none", c.value, c.filterValue));
		page.LoadStyles(styles.root);
		/* no style applied by an earlier case: no removal before the new one */
		Model().ResetMakeupStyle();
		// Removes the reset's own command, so the list below starts with the click.
		Clear();
		page.buttons()[1]->click();
		std::vector<SentCommand> sent = Sent();
		std::vector<std::string> flags;
		for (const SentCommand &command : sent)
			flags.push_back(command.flag);
		EXPECT_EQ(flags, c.flags) << c.value << " " << c.filterValue;
		ASSERT_FALSE(sent.empty());
		EXPECT_NE(sent.back().path.find("MakeupStyle/"), std::string::npos);
		// The strengths pass through float on the way, which moves 0.7 by about 1e-8, so the
		// comparison allows 1e-6.
		EXPECT_NEAR(sent.back().makeupValue, c.value, 1e-6);
		EXPECT_NEAR(sent.back().filterValue, c.filterValue, 1e-6);
	}
}

TEST_F(PanelTest, StyleRowsChangeTheCheckedStyleAndResetRemovesIt)
{
	BeautyStyleMakeUpWgt page;
	JsonDoc styles(Styles(3, "MakeupStyle_1", 0.3, 0.3));
	page.LoadStyles(styles.root);
	Clear();
	// One row drives one strength: this one sends "Makeup_ALL" and writes value, and the other
	// sends "Filter_ALL" and writes filterValue.
	SliderOf(Row(page, "bpccw_zhuang_rong"))->setValue(50);
	std::vector<SentCommand> sent = Sent("set_setMakeupIntensity");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].key, "Makeup_ALL");
	// No float cast is needed here, because 0.5 is exact in both types.
	EXPECT_DOUBLE_EQ(sent[0].intensity, 0.5);
	// The new strength is also stored in the checked style, index 1, and not just sent.
	EXPECT_DOUBLE_EQ(page.styles()[1]->value, 0.5);
	Clear();
	SliderOf(Row(page, "bpccw_lv_jing"))->setValue(80);
	ASSERT_EQ(Sent("set_setMakeupIntensity").size(), 1u);
	EXPECT_EQ(Sent("set_setMakeupIntensity")[0].key, "Filter_ALL");
	EXPECT_DOUBLE_EQ(page.styles()[1]->filterValue, 0.8);

	/* a style applied, then the reset: the first checked, the style removed, none added */
	page.buttons()[2]->click();
	// Cleared after the click on style 2, so the record holds the reset alone.
	Clear();
	page.Reset();
	EXPECT_TRUE(page.buttons()[0]->isChecked());
	// The rows show the defaults of the style now checked, the first: 0.4 as 40 and 0.6 as 60.
	EXPECT_EQ(Row(page, "bpccw_zhuang_rong")->GetSliderValue(), 40);
	EXPECT_EQ(Row(page, "bpccw_lv_jing")->GetSliderValue(), 60);
	// The style that was left, index 2, is set back to its default as well, not just the one now
	// checked.
	EXPECT_DOUBLE_EQ(page.styles()[2]->value, 0.4);
	std::vector<SentCommand> all = Sent();
	ASSERT_FALSE(all.empty());
	// Only the last command is fixed, since rows that move during the reset may send intensity
	// commands before the removal.
	EXPECT_EQ(all.back().flag, "set_removeMakeupWithType");
	EXPECT_TRUE(Sent("set_MakeupStyle").empty());
}

} // namespace

/* Every shipped make-up choice whose name holds a colour word, and the styles whose names
 * speak of warmth, fairness or depth, show that on their disc (the centre of the icon). */
TEST(ShippedDiscs, MakeupAndStyleDiscsHaveTheColoursTheirNamesSay)
{
	using Rule = std::function<bool(const QColor &)>;
	// A range whose start is greater than its end wraps through 0: hueIn(335, 15) accepts 350 and
	// 10 but not 180. The saturation test also keeps greys out; Qt gives them hue -1, which would
	// pass the wrapped test h <= to.
	const auto hueIn = [](int from, int to) {
		return [from, to](const QColor &c) {
			const int h = c.hslHue();
			return c.hslSaturationF() > 0.25 &&
			       (from <= to ? h >= from && h <= to : h >= from || h <= to);
		};
	};
	// A name is tested against every word it contains, so two words mean two rules for one disc.
	// Hue alone does not separate pink from red or brown from orange, so those rules add a
	// lightness limit on the 0 to 255 scale.
	const struct {
		const char *word;
		Rule rule;
	} words[] = {
	    {"红", hueIn(335, 15)},
	    {"粉", [&](const QColor &c) { return hueIn(320, 20)(c) && c.lightness() > 150; }},
	    {"橘", hueIn(12, 40)},
	    {"橙", hueIn(12, 40)},
	    {"棕", [&](const QColor &c) { return hueIn(10, 45)(c) && c.lightness() < 130; }},
	    {"黑", [](const QColor &c) { return c.lightness() < 70; }},
	    {"蓝", hueIn(200, 250)},
	    {"灰", [](const QColor &c) { return c.hslSaturationF() < 0.2; }},
	    {"温暖", [](const QColor &c) { return c.red() > c.blue() + 30; }},
	    {"暖男", [](const QColor &c) { return c.red() > c.blue() + 20; }},
	    {"白皙", [](const QColor &c) { return c.lightness() > 160; }},
	    {"深邃", [](const QColor &c) { return c.lightness() < 130; }},
	};
	// The icon paths in the configuration start with a slash and are relative to this folder, so
	// they can be appended directly.
	char *root = os_get_executable_path_ptr("beauty_res");
	const std::string base = root;
	bfree(root);
	std::vector<std::pair<std::string, std::string>> discs; /* name, icon */
	JsonDoc makeup(ShippedTavicastMember("makeup"));
	const cJSON *kind = nullptr;
	cJSON_ArrayForEach(kind, makeup.root)
	{
		const cJSON *item = nullptr;
		// A kind without a list adds nothing, but each item needs a name and an icon that are
		// strings, since valuestring is null for other types.
		cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(kind, "list"))
		discs.emplace_back(cJSON_GetObjectItemCaseSensitive(item, "name")->valuestring,
				   cJSON_GetObjectItemCaseSensitive(item, "icon")->valuestring);
	}
	JsonDoc styles(ShippedTavicastMember("makeupStyle"));
	const cJSON *style = nullptr;
	cJSON_ArrayForEach(style, cJSON_GetObjectItemCaseSensitive(styles.root, "list"))
	discs.emplace_back(cJSON_GetObjectItemCaseSensitive(style, "name")->valuestring,
			   cJSON_GetObjectItemCaseSensitive(style, "icon")->valuestring);

	// Counts the pairs of name and word that were really tested. If the configuration were missing
	// or the names held no colour words, the loops would test nothing and pass, and the minimum of
	// 25 at the end catches that.
	int checked = 0;
	for (const auto &[name, icon] : discs)
		for (const auto &w : words) {
			// The search compares bytes. In UTF-8 a character's bytes cannot match in the middle
			// of another character, so a hit is a real word.
			if (name.find(w.word) == std::string::npos)
				continue;
			const QImage image(QString::fromStdString(base + icon));
			// Stops the test at an icon that will not load, because a null image has no centre
			// pixel to read.
			ASSERT_FALSE(image.isNull()) << icon;
			const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
			EXPECT_TRUE(w.rule(centre)) << name << " is drawn " << centre.name().toStdString();
			checked++;
		}
	EXPECT_GE(checked, 25) << "the colour words of the shipped names";
}
