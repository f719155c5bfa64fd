/* The composer node tables. */
#include "composer-nodes.h"

#include <vector>

namespace
{

// Holds only pointers to string literals; the registry entry copies them into its own strings, so
// the table stays constant data.
struct reshape_row {
	const char *resource;
	const char *key;
};

// The order is part of the id scheme: a row's id is COMPOSER_NODE_RESHAPE + 1 plus its index, so
// "Internal_Deform_Overall" gets 0x20001 and "BEF_BEAUTY_EYE_PLUMP", at index 21, gets 0x20016.
// Inserting or moving a row renumbers those after it; append new ones.
const reshape_row reshape_rows[] = {
    {"reshape_live", "Internal_Deform_Overall"},
    {"reshape_live", "Internal_Deform_CutFace"},
    {"reshape_live", "Internal_Deform_Face"},
    {"reshape_live", "Internal_Deform_Eye"},
    {"reshape_live", "Internal_Deform_RotateEye"},
    {"reshape_live", "Internal_Deform_Zoom_Cheekbone"},
    {"reshape_live", "Internal_Deform_Zoom_Jawbone"},
    {"reshape_live", "Internal_Deform_Nose"},
    {"reshape_live", "Internal_Deform_MovNose"},
    {"reshape_live", "Internal_Deform_Chin"},
    {"reshape_live", "Internal_Deform_Forehead"},
    {"reshape_live", "Internal_Deform_ZoomMouth"},
    {"reshape_live", "Internal_Deform_MouthCorner"},
    {"reshape_live", "Internal_Eye_Spacing"},
    {"reshape_live", "Internal_Deform_Eye_Move"},
    {"reshape_live", "Internal_Deform_MovMouth"},
    {"beauty_4Items", "BEF_BEAUTY_BRIGHTEN_EYE"},
    {"beauty_4Items", "BEF_BEAUTY_REMOVE_POUCH"},
    {"beauty_4Items", "BEF_BEAUTY_SMILES_FOLDS"},
    {"beauty_4Items", "BEF_BEAUTY_WHITEN_TEETH"},
    {"double_eye_lid/newmoon", "BEF_BEAUTY_EYE_SINGLE_TO_DOUBLE"},
    {"wocan/ziran", "BEF_BEAUTY_EYE_PLUMP"},
};

// The key is shared by the whole category, while each resource becomes a node of its own.
struct makeup_category {
	uint32_t number;
	const char *key;
	std::vector<const char *> resources;
};

// The numbers are written out because 4 is skipped, so an index would not give the id. Within a
// category the order of resources fixes the low byte.
const makeup_category makeup_categories[] = {
    {1,
     "Internal_Makeup_Lips",
     {"lip/fuguhong", "lip/shaonvfen", "lip/yuanqiju", "lip/xiyouse", "lip/xiguahong",
      "lip/sironghong", "lip/zangjuse", "lip/meizise", "lip/shanhuse", "lip/doushafen"}},
    {2,
     "Internal_Makeup_Blusher",
     {"blush/weixun", "blush/richang", "blush/mitao", "blush/tiancheng", "blush/qiaopi",
      "blush/xinji", "blush/shaishang"}},
    {3,
     "Internal_Makeup_Pupil",
     {"pupil/hunxuezong", "pupil/kekezong", "pupil/mitaofen", "pupil/shuiguanghei",
      "pupil/xingkonglan", "pupil/chujianhui"}},
    {5,
     "Internal_Makeup_Eye",
     {"eyeshadow/dadizong", "eyeshadow/wanxiahong", "eyeshadow/shaonvfen", "eyeshadow/qizhifen",
      "eyeshadow/meizihong", "eyeshadow/jiaotangzong", "eyeshadow/yuanqiju", "eyeshadow/naichase"}},
    {6, "Internal_Makeup_Brow", {"eyebrow/BR01", "eyebrow/BK01", "eyebrow/BK02", "eyebrow/BK03"}},
    {7,
     "Internal_Makeup_Facial",
     {"facial/xiurong01", "facial/xiurong02", "facial/xiurong03", "facial/xiurong04"}},
};

// emplace leaves an existing id untouched, so registering again into a filled registry changes
// nothing, even with another beauty_resource. New entries start at intensity 0.
void add(ComposerNodeRegistry &registry, uint32_t type, uint32_t id, const std::string &resource,
	 const char *key, bool enabled)
{
	registry.emplace(id, ComposerNodeInfo{type, id, resource, key, 0.0f, enabled});
}

} // namespace

void composer_nodes_register(ComposerNodeRegistry &registry, const std::string &beauty_resource)
{
	add(registry, COMPOSER_NODE_BEAUTY, 0x10001, beauty_resource, "smooth", true);
	add(registry, COMPOSER_NODE_BEAUTY, 0x10002, beauty_resource, "whiten", true);
	add(registry, COMPOSER_NODE_BEAUTY, 0x10003, beauty_resource, "sharp", true);

	// Ids start one above the type value, so no node id equals its group's type.
	uint32_t id = COMPOSER_NODE_RESHAPE + 1;
	for (const reshape_row &row : reshape_rows)
		add(registry, COMPOSER_NODE_RESHAPE, id++, row.resource, row.key, true);

	for (const makeup_category &category : makeup_categories) {
		// Positions count from 1 in each category: "eyebrow/BK01", second in category 6, gets
		// 0x60000 + 0x600 + 2 = 0x60602. A category must stay below 256 resources, or its ids run
		// into the next number's range.
		uint32_t position = 1;
		for (const char *resource : category.resources)
			add(registry, COMPOSER_NODE_MAKEUP,
			    COMPOSER_NODE_MAKEUP + category.number * 0x100 + position++, resource,
			    category.key, false);
	}
}
