/* The beauty settings' fixed tables and the path forms built from them. */
#include "beauty-tables.h"

#include <cstring>
#include <utility>

// Turns the ids and keys of the beauty configuration into resource folders and joins those folders
// to a root path. Two tables are handed out as fresh maps, which the caller can search or extend
// for itself; the style and "userBeauty" tables stay private and are scanned row by row on each
// call. The path functions only join strings and never look at the disk, so a returned path says
// nothing about whether the folder exists. Nothing here changes at run time, so calls need no
// order and no lock.
const char *const kOriginFilterId = "TV_origin";

namespace
{

// Folders are bare names that LutPath appends after its own "/". The number inside a folder name
// does not follow the row order ("Filter_17_04" is in the third row), so a folder cannot be worked
// out from a position.
const std::pair<const char *, const char *> kFilterFolders[] = {
    {"TV_origin", ""},           {"TV_bx", "Filter_01_38"},    {"TV_ny", "Filter_17_04"},
    {"TV_yq", "Filter_03_20"},   {"TV_jg", "Filter_04_12"},    {"TV_llt", "Filter_05_10"},
    {"TV_mt", "Filter_06_03"},   {"TV_mkl", "Filter_07_06"},   {"TV_pm", "Filter_08_17"},
    {"TV_yh", "Filter_09_19"},   {"TV_ms", "Filter_10_11"},    {"TV_wy", "Filter_11_09"},
    {"TV_bhd", "Filter_12_08"},  {"TV_rz", "Filter_13_02"},    {"TV_xyt", "Filter_14_15"},
    {"TV_jm", "Filter_15_07"},   {"TV_jp", "Filter_16_13"},    {"TV_jr", "Filter_18_18"},
    {"TV_hc", "Filter_19_37"},   {"TV_jld", "Filter_20_05"},   {"TV_ts", "Filter_21_01"},
    {"TV_hb", "Filter_22_16"},   {"TV_wr", "Filter_23_Po1"},   {"TV_lact", "Filter_24_Po2"},
    {"TV_cj", "Filter_25_Po3"},  {"TV_ad", "Filter_26_Po4"},   {"TV_nc", "Filter_27_Po5"},
    {"TV_soft", "Filter_28_Po6"}, {"TV_xy", "Filter_29_Po7"},  {"TV_ly", "Filter_30_Po8"},
    {"TV_hbrx", "Filter_31_Po9"}, {"TV_gjh", "Filter_32_Po10"}, {"TV_hd", "Filter_33_L1"},
    {"TV_qx", "Filter_34_L2"},   {"TV_ys", "Filter_35_L3"},    {"TV_hz", "Filter_36_L4"},
    {"TV_qt", "Filter_37_L5"},   {"TV_zr2", "Filter_38_F1"},   {"TV_sd", "Filter_39_F2"},
    {"TV_jz", "Filter_40_F3"},   {"TV_ss", "Filter_41_F4"},    {"TV_cw", "Filter_42_F5"},
    {"TV_msjp", "Filter_43_S1"}, {"TV_hsfg", "Filter_44_S2"},  {"TV_lt", "Filter_45_S3"},
    {"TV_ns", "Filter_46_S4"},   {"TV_ldjp", "Filter_47_S5"},
};

// Spells the same path as BeautyComposerFolder plus a closing "/", so both must change together.
// The leading "/" lets a row be appended directly to a root that has no trailing slash.
#define COMPOSE "/byte/material/ComposeMakeup.bundle/ComposeMakeup/"
// Many keys share one folder: "smooth", "whiten" and "sharp" all lead to "beauty_Android_live". A
// folder therefore cannot be mapped back to a single key.
const std::pair<const char *, const char *> kBeautyFolders[] = {
    {"smooth", COMPOSE "beauty_Android_live"},
    {"whiten", COMPOSE "beauty_Android_live"},
    {"sharp", COMPOSE "beauty_Android_live"},
    {"Internal_Deform_Overall", COMPOSE "reshape_live"},
    {"Internal_Deform_CutFace", COMPOSE "reshape_live"},
    {"Internal_Deform_Face", COMPOSE "reshape_live"},
    {"Internal_Deform_Eye", COMPOSE "reshape_live"},
    {"Internal_Deform_RotateEye", COMPOSE "reshape_live"},
    {"Internal_Deform_Zoom_Cheekbone", COMPOSE "reshape_live"},
    {"Internal_Deform_Zoom_Jawbone", COMPOSE "reshape_live"},
    {"Internal_Deform_Nose", COMPOSE "reshape_live"},
    {"Internal_Deform_MovNose", COMPOSE "reshape_live"},
    {"Internal_Deform_Chin", COMPOSE "reshape_live"},
    {"Internal_Deform_Forehead", COMPOSE "reshape_live"},
    {"Internal_Deform_ZoomMouth", COMPOSE "reshape_live"},
    {"Internal_Deform_MouthCorner", COMPOSE "reshape_live"},
    {"Internal_Eye_Spacing", COMPOSE "reshape_live"},
    {"Internal_Deform_Eye_Move", COMPOSE "reshape_live"},
    {"Internal_Deform_MovMouth", COMPOSE "reshape_live"},
    {"BEF_BEAUTY_BRIGHTEN_EYE", COMPOSE "beauty_4Items"},
    {"BEF_BEAUTY_REMOVE_POUCH", COMPOSE "beauty_4Items"},
    {"BEF_BEAUTY_SMILES_FOLDS", COMPOSE "beauty_4Items"},
    {"BEF_BEAUTY_WHITEN_TEETH", COMPOSE "beauty_4Items"},
    {"TYPE_BEAUTY_RESHAPE_SINGLE_TO_DOUBLE", COMPOSE "double_eye_lid/newmoon"},
    {"TYPE_BEAUTY_RESHAPE_EYE_PLUMP", COMPOSE "wocan/ziran"},
};
#undef COMPOSE

const std::pair<const char *, const char *> kStyleFolders[] = {
    {"MakeupStyle_QS", "qise"},    {"MakeupStyle_BX", "baixi"},  {"MakeupStyle_SS", "shensui"},
    {"MakeupStyle_HX", "hanxi"},   {"MakeupStyle_CW", "cwei"},   {"MakeupStyle_TM", "tianmei"},
    {"MakeupStyle_ZG", "zhigan"},  {"MakeupStyle_NN", "nuannan"}, {"MakeupStyle_YQ", "yuanqi"},
    {"MakeupStyle_DM", "duanmei"}, {"MakeupStyle_WN", "wennuan"}, {"MakeupStyle_YY", "youya"},
    {"MakeupStyle_OM", "oumei"},   {"MakeupStyle_AD", "aidou"},
};

const std::pair<const char *, const char *> kUserBeautyEntries[] = {
    {"smooth", "smoothSkin"},
    {"whiten", "skinWhitenAmount"},
    {"Internal_Deform_Overall", "thinFace"},
    {"Internal_Deform_Eye", "eyeSize"},
};

// N is deduced from the array reference, so a table can grow without a separate count. emplace
// keeps the first row if a key is repeated.
template <size_t N>
std::map<std::string, std::string> ToMap(const std::pair<const char *, const char *> (&table)[N])
{
	std::map<std::string, std::string> map;
	for (const auto &row : table)
		map.emplace(row.first, row.second);
	return map;
}

} // namespace

// Builds a new map on each call, so entries a caller adds to its copy never reach the table.
std::map<std::string, std::string> BeautyFilterIdMap()
{
	return ToMap(kFilterFolders);
}

std::map<std::string, std::string> BeautyResourceMap()
{
	return ToMap(kBeautyFolders);
}

// The comparison is exact and case-sensitive: "MakeupStyle_QS" gives "qise", while
// "makeupstyle_qs" gives an empty string.
std::string MakeupStyleFolder(const std::string &id)
{
	for (const auto &row : kStyleFolders)
		if (id == row.first)
			return row.second;
	return std::string();
}

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed. Check it for null before building a std::string from it.
const char *UserBeautyEntry(const std::string &key)
{
	for (const auto &row : kUserBeautyEntries)
		if (key == row.first)
			return row.second;
	return nullptr;
}

std::string BeautyModelFolder(const std::string &root)
{
	return root + "/byte/model";
}

std::string BeautyComposerFolder(const std::string &root)
{
	return root + "/byte/material/ComposeMakeup.bundle/ComposeMakeup";
}

// For "a_b_c_d" the underscores found are at 1 and 3, so the middle part is "b", the rest is "c_d"
// and the path ends in "/b/c_d". The part before the first underscore is dropped.
std::string MakeupItemPath(const std::string &root, const std::string &id)
{
	const size_t first = id.find('_');
	if (first == std::string::npos)
		return std::string();
	// Starts one past the first underscore; starting at it would find the same one again.
	const size_t second = id.find('_', first + 1);
	if (second == std::string::npos)
		return std::string();
	return BeautyComposerFolder(root) + "/" + id.substr(first + 1, second - first - 1) + "/" +
	       id.substr(second + 1);
}

std::string MakeupStylePath(const std::string &root, const std::string &id)
{
	return root + "/byte/material/MakeupStyle/" + MakeupStyleFolder(id);
}

// With "Filter_01_38" the path ends in "/1/Filter_01_38"; with the empty folder of "TV_origin" it
// ends in "/1/".
std::string LutPath(const std::string &root, const std::string &folder)
{
	return root + "/byte/material/FilterResource.bundle/1/" + folder;
}
