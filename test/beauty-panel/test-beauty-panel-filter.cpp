/* The retouch and filter pages through the real beauty filter on Mesa: a drag of a
 * retouch row reaches the effect SDK stand-in's node value, a filter click its colour
 * filter and intensity. */
/* The widgets first: the fixture's X11 headers define names Qt's headers use. */
#include "beauty-common-chose-btn.h"
#include "beauty-filter-wgt.h"
#include "beauty-param-wgt.h"
#include "slider.h"

#include "beauty-filter-fixture.h"

#include <cjson/cJSON.h>

namespace
{

class BeautyPanelFilterTest : public BeautyFilterTest
{
      protected:
	/* Draws until the engine has applied what the model sent. */
	void Settle()
	{
		WaitFrames();
		Draw(filtered, 2);
		Singleton<EffectHandle>::get_instance().WaitIdle();
	}
};

TEST_F(BeautyPanelFilterTest, RetouchDragReachesTheNode)
{
	LoadConfig(QuietConfig(true));
	Draw(filtered, 2);
	BeautyParamWgt page;
	cJSON *beauty = cJSON_Parse(R"([{"id":"Beauty_beautyLive","key":"smooth","name":"磨皮",
		"min":0,"max":1,"value":0.2,"defaultValue":0.5}])");
	page.LoadParams(beauty);
	cJSON_Delete(beauty);
	Slider *slider = page.findChild<QWidget *>("widget_mo_pi")->findChild<Slider *>("slider");
	slider->setSliderDown(true);
	for (int p = 21; p <= 30; p++)
		slider->setSliderPosition(p);
	slider->setSliderDown(false);
	Settle();
	const std::string node = beauty_effect_resource_root() +
				 "/byte/material/ComposeMakeup.bundle/ComposeMakeup/beauty_Android_live";
	EXPECT_FLOAT_EQ(SdkState().node_value(node, "smooth"), 0.3f);
}

TEST_F(BeautyPanelFilterTest, FilterClickReachesTheColourFilter)
{
	LoadConfig(QuietConfig(true));
	Draw(filtered, 2);
	BeautyFilterWgt page;
	cJSON *filter = cJSON_Parse(R"({"id":"TV_bx","key":"Filter_01_38","list":[
		{"name":"白皙","id":"TV_bx","key":"Filter_01_38","icon":"/icons/filter/TV_bx.png",
		 "value":0.5,"defaultValue":0.8},
		{"name":"奶油","id":"TV_ny","key":"Filter_17_04","icon":"/icons/filter/TV_ny.png",
		 "value":0.7,"defaultValue":0.8}]})");
	page.LoadFilters(filter);
	cJSON_Delete(filter);
	Settle();
	EXPECT_NE(SdkState().text("color_filter").find("Filter_01_38"), std::string::npos)
	    << SdkState().text("color_filter");
	EXPECT_FLOAT_EQ((float)SdkState().number("filter_intensity"), 0.5f);

	page.buttons()[1]->click();
	Settle();
	EXPECT_NE(SdkState().text("color_filter").find("Filter_17_04"), std::string::npos)
	    << SdkState().text("color_filter");
	EXPECT_FLOAT_EQ((float)SdkState().number("filter_intensity"), 0.7f);
}

} // namespace
