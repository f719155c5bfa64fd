/* The commands as the filter applies them: what waits for the engine, what is lowered
 * and ignored, which nodes a removal keeps, the style's two values in order, and a pass
 * with nothing raised. */
#include "beauty-filter-fixture.h"

#include "log-capture.h"

namespace
{

class BeautyFilterCommands : public BeautyFilterTest
{
      protected:
	/* Merges the JSON object into the filter's settings and waits for the tick. */
	void Update(const std::string &beauty)
	{
		Settings settings("{\"beauty\": " + beauty + "}");
		zub_source_update(filter, settings);
		WaitFrames();
	}
	std::string Compose(const std::string &node) const
	{
		return beauty_effect_resource_root() +
		       "/byte/material/ComposeMakeup.bundle/ComposeMakeup/" + node;
	}
};

TEST_F(BeautyFilterCommands, EngineCommandsWaitForTheFirstReadyFrame)
{
	const std::string style = beauty_effect_resource_root() + "/byte/material/MakeupStyle/qise";
	Update(R"({"set_EnableBeauty": true, "enableBeauty": true, "set_beautyList": true,
	   "beautyList": [{"path": ")" + Compose("beauty_Android_live") +
	       R"(", "key": "whiten", "intensity": 0.25}],
	   "set_MakeupStyle": true, "path": ")" + style +
	       R"(", "filter_value": 0.4, "makeup_value": 0.6})");
	EXPECT_TRUE(Data(filter)->enabled);
	EXPECT_FALSE(Data(filter)->applied);
	EXPECT_FALSE(Flag(filter, "set_EnableBeauty"));
	EXPECT_TRUE(Flag(filter, "set_beautyList"));
	EXPECT_TRUE(Flag(filter, "set_MakeupStyle"));

	Draw(filtered, 1); /* starts the engine, passes through */
	Draw(filtered, 1); /* the first ready frame applies what waited */
	Singleton<EffectHandle>::get_instance().WaitIdle();
	EXPECT_TRUE(Data(filter)->applied);
	EXPECT_FALSE(Flag(filter, "set_beautyList"));
	EXPECT_FALSE(Flag(filter, "set_MakeupStyle"));
	SdkState state;
	EXPECT_FLOAT_EQ(state.node_value(Compose("beauty_Android_live"), "whiten"), 0.25f);
	EXPECT_FLOAT_EQ(state.node_value(style, "Filter_ALL"), 0.4f);
	EXPECT_FLOAT_EQ(state.node_value(style, "Makeup_ALL"), 0.6f);
}

TEST_F(BeautyFilterCommands, LoweredIgnoredRemovedAndOrdered)
{
	Update(R"({"set_EnableBeauty": true, "enableBeauty": true})");
	Draw(filtered, 2);
	EffectHandle &engine = Singleton<EffectHandle>::get_instance();

	/* Out of range: lowered, the intensity stays. */
	Update(R"({"set_addLUTFilter": true, "addLUTFilter": {"lutFilePath": "", "intensity": 0.3},
	           "set_updateLUTFilter": true, "updateLUTFilter": 1.5})");
	engine.WaitIdle();
	EXPECT_FALSE(Flag(filter, "set_updateLUTFilter"));
	EXPECT_FLOAT_EQ((float)SdkState().number("filter_intensity"), 0.3f);

	/* The make-up removal keeps blusher, beauty and reshape nodes. */
	const std::vector<std::string> kept = {Compose("blush/mitao"), Compose("beauty_Android_live"),
					       Compose("reshape_live")};
	std::string list;
	for (const std::string &node :
	     {Compose("lip/fuguhong"), kept[0], kept[1], kept[2], Compose("pupil/kekezong"),
	      Compose("eyeshadow/dadizong"), Compose("eyebrow/BR01"), Compose("facial/xiurong01")})
		list += (list.empty() ? "" : ",") + std::string("{\"path\": \"") + node +
			"\", \"key\": \"k\", \"intensity\": 0.5}";
	Update("{\"set_makeupList\": true, \"makeupList\": [" + list + "]}");
	Update(R"({"remove_makeupList": true})");
	engine.WaitIdle();
	EXPECT_FALSE(Flag(filter, "remove_makeupList"));
	EXPECT_EQ(SdkState().list("nodes"), kept);

	/* A style: activated once, "Filter_ALL" then "Makeup_ALL". */
	LogCapture log;
	tavi_effect_sdk_reset_record();
	const std::string style = beauty_effect_resource_root() + "/byte/material/MakeupStyle/baixi";
	Update(R"({"set_MakeupStyle": true, "path": ")" + style +
	       R"(", "filter_value": 0.2, "makeup_value": 0.9})");
	engine.WaitIdle();
	EXPECT_EQ(Calls("bef_effect_ai_composer_set_nodes"), 1);
	EXPECT_EQ(Calls("bef_effect_ai_composer_update_node"), 2);
	std::vector<std::string> updates;
	for (const auto &line : log.lines())
		if (line.second.rfind("bef_effect_ai_composer_update_node ret", 0) == 0)
			updates.push_back(line.second);
	ASSERT_EQ(updates.size(), 2u);
	EXPECT_NE(updates[0].find(style + ", Filter_ALL, 0.2"), std::string::npos) << updates[0];
	EXPECT_NE(updates[1].find(style + ", Makeup_ALL, 0.9"), std::string::npos) << updates[1];

	/* Nothing raised: nothing queued. */
	tavi_effect_sdk_reset_record();
	Update(R"({"enableBeauty": true})");
	engine.WaitIdle();
	EXPECT_TRUE(SdkState().list("calls").empty());
}

} // namespace
