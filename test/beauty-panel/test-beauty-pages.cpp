/* The retouch page and the filter page: which rows show and where, what a load, a drag,
 * a click and a reset send to the model. */
#include "panel-fixture.h"

#include "beauty-common-chose-btn.h"
#include "beauty-filter-wgt.h"
#include "beauty-param-common-ctrl-wgt.h"
#include "beauty-param-wgt.h"
#include "slider.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace
{

// Each test loads JSON into a page widget built for it, then checks two outcomes: the widgets,
// found by their Qt object names, and the commands the model was sent, read through Sent().
// Loading sends commands too, so tests that count what a drag, click or reset sends call Clear()
// after the load and before the action. The JSON comes from small string builders, from literals
// or from the shipped configuration. Slider positions are whole hundredths of the 0 to 1 values in
// the JSON.
Slider *SliderOf(QWidget *row)
{
	return row->findChild<Slider *>("slider");
}

/* The names of the rows not hidden, in layout order. */
std::vector<std::string> ShownRows(BeautyParamWgt &page)
{
	std::vector<std::string> shown;
	// This list fixes the order of the two sections in the result, so the result says nothing
	// about which section stands higher on screen.
	for (const char *section : {"verticalLayout_3", "verticalLayout_2"}) {
		auto *layout = page.findChild<QVBoxLayout *>(section);
		for (int i = 0; layout && i < layout->count(); i++) {
			QWidget *row = layout->itemAt(i)->widget();
			// Spacers and nested layouts have no widget. isHidden() is used because isVisible() is
			// false for every row while the page itself has not been shown.
			if (row && !row->isHidden())
				shown.push_back(row->objectName().toStdString());
		}
	}
	return shown;
}

std::string BeautyItem(const char *id, const char *key, double value, double def = 0)
{
	// The id and key together pick the row. The key doubles as the name, and std::to_string writes
	// six decimals, so 0.3 becomes 0.300000.
	return "{\"id\":\"" + std::string(id) + "\",\"key\":\"" + key + "\",\"name\":\"" + key +
	       "\",\"min\":0,\"max\":1,\"value\":" + std::to_string(value) +
	       ",\"defaultValue\":" + std::to_string(def) + "}";
}

TEST_F(PanelTest, RetouchPageShowsTheConfiguredRowsInTableOrder)
{
	struct Case {
		std::string array;
		std::vector<std::string> shown;
	};
	// The second case lists sharp first and whiten last, yet expects the order of the page. Its
	// pouch element has value 0 and still shows, so presence in the array decides, not the value.
	const Case cases[] = {
	    {"[" + BeautyItem("Beauty_beautyLive", "whiten", 0.3) + "," +
		 BeautyItem("Beauty_beautyLive", "smooth", 0.5) + "]",
	     {"widget_mei_bai", "widget_mo_pi"}},
	    {"[" + BeautyItem("Beauty_beautyLive", "sharp", 0.1) + "," +
		 BeautyItem("Beauty_beautyLive", "smooth", 0.5) + "," +
		 BeautyItem("Reshape_beauty4Items", "BEF_BEAUTY_REMOVE_POUCH", 0) + "," +
		 BeautyItem("Beauty_beautyLive", "whiten", 0.3) + "]",
	     {"widget_mei_bai", "widget_mo_pi", "widget_hei_yan_quan", "widget_rui_hua"}},
	    /* a pair no row has, and a key of another effect id */
	    {"[" + BeautyItem("Beauty_beautyLive", "unknown", 0.3) + "," +
		 BeautyItem("Reshape_ReshapeLive", "smooth", 0.5) + "]",
	     {}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.array);
		BeautyParamWgt page;
		JsonDoc array(c.array);
		page.LoadParams(array.root);
		EXPECT_EQ(ShownRows(page), c.shown);
		// The section title stays even in the last case, where no row is left.
		EXPECT_FALSE(page.findChild<QLabel *>("lb_base")->isHidden());
		EXPECT_EQ(page.findChild<QLabel *>("lb_base")->text(), QString::fromUtf8("基础美颜"));
		EXPECT_EQ(page.findChild<QLabel *>("lb_senior")->text(),
			  QString::fromUtf8("高级美颜"));
	}

	/* the shipped configuration shows all sixteen, sharpening last on screen */
	BeautyParamWgt page;
	JsonDoc shipped(ShippedTavicastMember("beauty"));
	page.LoadParams(shipped.root);
	EXPECT_EQ(ShownRows(page).size(), 16u);
	// Positions are only meaningful once the page has been laid out, hence the show and the event
	// pass before comparing.
	page.show();
	QApplication::processEvents();
	QWidget *sharp = page.findChild<QWidget *>("widget_rui_hua");
	// The rows sit in different containers, so mapTo() brings their positions into the page's
	// coordinates before the heights are compared.
	for (auto *row : page.findChildren<BeautyParamCommonCtrlWgt *>())
		if (row != sharp)
			EXPECT_LT(row->mapTo(&page, QPoint()).y(), sharp->mapTo(&page, QPoint()).y());
}

TEST_F(PanelTest, RetouchPageLoadSendsEveryPositionThatMoved)
{
	BeautyParamWgt page;
	JsonDoc array("[" + BeautyItem("Beauty_beautyLive", "smooth", 0.5) + "," +
		      BeautyItem("Beauty_beautyLive", "sharp", 1.0) + "," +
		      BeautyItem("Reshape_ReshapeLive", "Internal_Deform_Eye", 0.2) + "]");
	page.LoadParams(array.root);
	std::vector<SentCommand> sent = Sent("set_setBeauty");
	// Three elements give two commands: sharp at 1.0 sends none, so a load is not simply one
	// command per element.
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0].key, "smooth");
	EXPECT_DOUBLE_EQ(sent[0].intensity, double(0.5f));
	EXPECT_EQ(sent[1].key, "Internal_Deform_Eye");
	// The intensity passes through a float on its way. 0.2f widened to double is off from 0.2 by
	// about 3e-9, more than EXPECT_DOUBLE_EQ allows, so the expected value takes the same route.
	EXPECT_DOUBLE_EQ(sent[1].intensity, double(0.2f));

	/* a later element of the same pair binds the row again */
	Clear();
	JsonDoc again("[" + BeautyItem("Beauty_beautyLive", "smooth", 0.1) + "," +
		      BeautyItem("Beauty_beautyLive", "smooth", 0.7) + "]");
	page.LoadParams(again.root);
	EXPECT_EQ(SliderOf(page.findChild<QWidget *>("widget_mo_pi"))->value(), 70);
	// The sharp and eye rows of the first load are gone: a load replaces the set of shown rows
	// instead of adding to it.
	EXPECT_EQ(ShownRows(page), std::vector<std::string>{"widget_mo_pi"});
}

TEST_F(PanelTest, RetouchDragSendsEveryReportedValue)
{
	BeautyParamWgt page;
	JsonDoc array("[" + BeautyItem("Beauty_beautyLive", "smooth", 0.2) + "]");
	page.LoadParams(array.root);
	Slider *slider = SliderOf(page.findChild<QWidget *>("widget_mo_pi"));
	// Starting at 20 makes each of the positions 21 to 30 a real change, which the count of ten
	// relies on.
	ASSERT_EQ(slider->value(), 20);
	Clear();
	// With the slider held down, setSliderPosition() acts as a handle being dragged.
	slider->setSliderDown(true);
	for (int p = 21; p <= 30; p++)
		slider->setSliderPosition(p);
	// The release adds no eleventh command, since the value already equals the last position.
	slider->setSliderDown(false);
	std::vector<SentCommand> sent = Sent("set_setBeauty");
	ASSERT_EQ(sent.size(), 10u);
	for (size_t i = 0; i < sent.size(); i++) {
		EXPECT_EQ(sent[i].key, "smooth");
		EXPECT_DOUBLE_EQ(sent[i].intensity, double(float((21 + i) / 100.0)));
	}
}

TEST_F(PanelTest, RetouchResetMovesRowsThenSendsTheDefaultList)
{
	struct Case {
		double smooth, eye;
		std::vector<std::string> flags;
	};
	// The defaults are 0.5 for smooth and 0 for the eye row. From 0.9 and 0.4 both rows move,
	// giving two single commands before the list. From 0.5 only the eye row moves, and from 0.5
	// and 0.0 neither does, but the list is still sent.
	const Case cases[] = {
	    {0.9, 0.4, {"set_setBeauty", "set_setBeauty", "set_beautyList"}},
	    {0.5, 0.4, {"set_setBeauty", "set_beautyList"}},
	    {0.5, 0.0, {"set_beautyList"}},
	};
	for (const Case &c : cases) {
		BeautyParamWgt page;
		JsonDoc array("[" + BeautyItem("Beauty_beautyLive", "smooth", c.smooth, 0.5) + "," +
			      BeautyItem("Reshape_ReshapeLive", "Internal_Deform_Eye", c.eye, 0) +
			      "]");
		page.LoadParams(array.root);
		Clear();
		page.Reset();
		std::vector<std::string> flags;
		for (const SentCommand &command : Sent())
			flags.push_back(command.flag);
		EXPECT_EQ(flags, c.flags) << c.smooth << " " << c.eye;
		EXPECT_EQ(SliderOf(page.findChild<QWidget *>("widget_mo_pi"))->value(), 50);
		EXPECT_EQ(SliderOf(page.findChild<QWidget *>("widget_da_yan"))->value(), 0);
	}
}

/* A "filter" object over the given ids; values and the selected pair as given. */
std::string FilterObject(const std::vector<std::pair<std::string, double>> &filters,
			 const std::string &selectedId, const std::string &selectedKey,
			 double defaultValue = 0.8)
{
	std::string list;
	// The key is the id with a k_ prefix, so a test can match one half of the selected pair and
	// miss the other.
	for (const auto &f : filters)
		list += std::string(list.empty() ? "" : ",") + "{\"name\":\"" + f.first +
			"\",\"id\":\"" + f.first + "\",\"key\":\"k_" + f.first +
			"\",\"icon\":\"/icons/filter/" + f.first + ".png\",\"value\":" +
			std::to_string(f.second) + ",\"defaultValue\":" +
			std::to_string(defaultValue) + "}";
	return "{\"id\":\"" + selectedId + "\",\"key\":\"" + selectedKey + "\",\"list\":[" + list +
	       "]}";
}

// The page has a single intensity row that serves whichever filter is checked.
BeautyParamCommonCtrlWgt *IntensityRow(BeautyFilterWgt &page)
{
	return page.findChild<BeautyParamCommonCtrlWgt *>("bpccw_lv_jing");
}

TEST_F(PanelTest, FilterPageFillsRowsOfFourAndChecksTheSelected)
{
	// Nine filters fill two rows of four and start a third: index 8 belongs in cell (2, 0).
	const char *ids[] = {"TV_bx", "TV_ny", "TV_yq", "TV_jg", "TV_llt",
			     "TV_mt", "TV_mkl", "TV_pm", "TV_yh"};
	std::vector<std::pair<std::string, double>> filters;
	for (const char *id : ids)
		filters.push_back({id, 0.5});
	struct Case {
		std::string id, key;
		int checked;
	};
	// In the third case the id matches but the key does not, so the first button is checked
	// instead of the second.
	const Case cases[] = {
	    {"TV_yh", "k_TV_yh", 8}, {"TV_ny", "k_TV_ny", 1},
	    {"TV_ny", "other", 0},   {"", "", 0},
	};
	for (const Case &c : cases) {
		BeautyFilterWgt page;
		JsonDoc filter(FilterObject(filters, c.id, c.key));
		page.LoadFilters(filter.root);
		ASSERT_EQ(page.buttons().size(), 9u);
			for (int i = 0; i < 9; i++) {
			EXPECT_EQ(GridCell(page.buttons()[i]), std::make_pair(i / 4, i % 4));
			EXPECT_EQ(page.buttons()[i]->isChecked(), i == c.checked) << c.id << " " << i;
		}
		EXPECT_EQ(IntensityRow(page)->GetSliderValue(), 50);
	}

	/* a second load leaves one button per filter */
	BeautyFilterWgt page;
	JsonDoc filter(FilterObject(filters, "TV_bx", "k_TV_bx"));
	page.LoadFilters(filter.root);
	page.LoadFilters(filter.root);
	// Widgets passed to deleteLater() remain children until this event is delivered, and
	// findChildren() would still count them.
	QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_EQ(page.findChildren<BeautyCommonChoseBtn *>().size(), 9);
}

TEST_F(PanelTest, FilterPageLoadAppliesTheFirstThenTheSelected)
{
	const std::string first = LutOf("TV_bx"), third = LutOf("TV_yq");
	BeautyFilterWgt page;
	// The row starts at 36, so the load moves it twice, to 0 for the first filter and then to 80
	// for the selected one, with a command each time.
	ASSERT_EQ(IntensityRow(page)->GetSliderValue(), 36);
	JsonDoc filter(FilterObject({{"TV_bx", 0}, {"TV_ny", 0.5}, {"TV_yq", 0.8}}, "TV_yq",
				    "k_TV_yq"));
	page.LoadFilters(filter.root);
	std::vector<SentCommand> sent = Sent("set_addLUTFilter");
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0].key, first);
	EXPECT_DOUBLE_EQ(sent[0].intensity, 0.0);
	EXPECT_EQ(sent[1].key, third);
	EXPECT_DOUBLE_EQ(sent[1].intensity, double(0.8f));
	EXPECT_TRUE(page.buttons()[2]->isChecked());
	EXPECT_EQ(IntensityRow(page)->GetSliderValue(), 80);
}

TEST_F(PanelTest, FilterClickAppliesTheStoredIntensity)
{
	const std::string second = LutOf("TV_ny");
	struct Case {
		double first;
		std::vector<double> sent;
		double stored;
	};
	// A stored 0.333 shows as position 33. Coming from 50 the slider moves, which sends 0.33 and
	// overwrites the stored value before the click applies it, so 0.33 goes out twice. Coming from
	// 33 nothing moves, and the click sends the exact 0.333 once.
	const Case cases[] = {
	    {0.5, {0.33, 0.33}, 0.33},
	    {0.33, {0.333}, 0.333},
	};
	for (const Case &c : cases) {
		BeautyFilterWgt page;
		JsonDoc filter(FilterObject({{"TV_bx", c.first}, {"TV_ny", 0.333}}, "TV_bx",
					    "k_TV_bx"));
		page.LoadFilters(filter.root);
		Clear();
		page.buttons()[1]->click();
		EXPECT_EQ(IntensityRow(page)->GetSliderValue(), 33);
		std::vector<SentCommand> sent = Sent("set_addLUTFilter");
		ASSERT_EQ(sent.size(), c.sent.size()) << c.first;
		for (size_t i = 0; i < sent.size(); i++) {
			// Both commands name the clicked filter, so the selection has already changed when the
			// slider moves.
			EXPECT_EQ(sent[i].key, second);
			EXPECT_DOUBLE_EQ(sent[i].intensity, double(float(c.sent[i])));
		}
		EXPECT_DOUBLE_EQ(page.items()[1]->value, c.stored);
	}
}

TEST_F(PanelTest, FilterIntensityIsRememberedPerFilterAndReset)
{
	const std::string first = LutOf("TV_bx");
	BeautyFilterWgt page;
	JsonDoc filter(FilterObject({{"TV_bx", 0.5}, {"TV_ny", 0.2}}, "TV_bx", "k_TV_bx", 0.5));
	page.LoadFilters(filter.root);
	Clear();
	SliderOf(IntensityRow(page))->setValue(55);
	ASSERT_EQ(Sent("set_addLUTFilter").size(), 1u);
	EXPECT_DOUBLE_EQ(Sent("set_addLUTFilter")[0].intensity, double(0.55f));
	// The slider's value is written back to the checked filter's item, which is what lets the
	// clicks below bring back 55 after showing 20.
	EXPECT_DOUBLE_EQ(page.items()[0]->value, 0.55);
	page.buttons()[1]->click();
	EXPECT_EQ(IntensityRow(page)->GetSliderValue(), 20);
	page.buttons()[0]->click();
	EXPECT_EQ(IntensityRow(page)->GetSliderValue(), 55);

	/* reset to a position the row does not stand at applies the first filter once */
	Clear();
	page.Reset();
	EXPECT_TRUE(page.buttons()[0]->isChecked());
	EXPECT_EQ(IntensityRow(page)->GetSliderValue(), 50);
	std::vector<SentCommand> sent = Sent("set_addLUTFilter");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].key, first);
	EXPECT_DOUBLE_EQ(sent[0].intensity, double(0.5f));
	// The second filter's 0.2 is back at its default too, though only the first filter was
	// applied.
	EXPECT_DOUBLE_EQ(page.items()[1]->value, 0.5);

	/* a reset whose position equals the current one sends nothing */
	Clear();
	// Both filters now hold 0.5, so this click leaves the row at 50, the position the reset will
	// ask for.
	page.buttons()[1]->click();
	Clear();
	page.Reset();
	EXPECT_TRUE(page.buttons()[0]->isChecked());
	EXPECT_TRUE(Sent().empty());
}

TEST_F(PanelTest, FilterWithoutNumbersReadsZero)
{
	BeautyFilterWgt page;
	// The first element lacks a key and both numbers. The second gives its value as a string,
	// which reads as 0 and not as 0.7.
	JsonDoc filter(R"({"id":"TV_ny","key":"k","list":[{"name":"a","id":"TV_bx"},
		{"name":"b","id":"TV_ny","key":"k","value":"0.7"}]})");
	page.LoadFilters(filter.root);
	ASSERT_EQ(page.items().size(), 2u);
	for (const auto &item : page.items()) {
		EXPECT_EQ(item->value, 0.0);
		EXPECT_EQ(item->defaultValue, 0.0);
	}
	// The missing numbers do not affect the selection, which still matches on id and key.
	EXPECT_TRUE(page.buttons()[1]->isChecked());
	EXPECT_EQ(IntensityRow(page)->GetSliderValue(), 0);
}

} // namespace
