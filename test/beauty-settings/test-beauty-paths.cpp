/* The path forms of the command object and the number text of "userBeauty". */
#include "beauty-config.h"
#include "beauty-tables.h"

#include <gtest/gtest.h>

#include <locale>

namespace
{

// Pins the exact resource paths and number text that the beauty configuration helpers produce,
// without loading a model. Paths are built from a fixed root that need not exist, since only
// strings are compared. The second test covers the names used in "userBeauty" and swaps the global
// locale for a while, which it has to restore.
const std::string R = "/opt/tavi/bin/64bit/beauty_res";
const std::string kCompose = R + "/byte/material/ComposeMakeup.bundle/ComposeMakeup";

struct PathCase {
	const char *what;
	std::string path;
	std::string expected;
};

TEST(BeautyPaths, FormsOfEveryResource)
{
	auto filters = BeautyFilterIdMap();
	auto folders = BeautyResourceMap();
	// A make-up id is split at its underscores: for a_b_c_d the first part is dropped, b becomes
	// the folder and c_d the name. An id with fewer than three parts gives an empty path. An
	// unknown style, by contrast, still gives the style folder with nothing after it.
	const PathCase cases[] = {
	    {"make-up a_b_c_d", MakeupItemPath(R, "a_b_c_d"), kCompose + "/b/c_d"},
	    {"make-up a_b", MakeupItemPath(R, "a_b"), ""},
	    {"make-up without _", MakeupItemPath(R, "ab"), ""},
	    {"make-up lip", MakeupItemPath(R, "Makeup_lip_fuguhong"), kCompose + "/lip/fuguhong"},
	    {"style QS", MakeupStylePath(R, "MakeupStyle_QS"), R + "/byte/material/MakeupStyle/qise"},
	    {"style unknown", MakeupStylePath(R, "MakeupStyle_XX"), R + "/byte/material/MakeupStyle/"},
	    {"LUT TV_bx", LutPath(R, filters["TV_bx"]),
	     R + "/byte/material/FilterResource.bundle/1/Filter_01_38"},
	    {"LUT TV_ny", LutPath(R, filters["TV_ny"]),
	     R + "/byte/material/FilterResource.bundle/1/Filter_17_04"},
	    {"LUT origin", LutPath(R, filters["TV_origin"]),
	     R + "/byte/material/FilterResource.bundle/1/"},
	    {"model", BeautyModelFolder(R), R + "/byte/model"},
	    {"material", BeautyComposerFolder(R), kCompose},
	    {"whiten", R + folders["whiten"], kCompose + "/beauty_Android_live"},
	    {"eye plump", R + folders["TYPE_BEAUTY_RESHAPE_EYE_PLUMP"], kCompose + "/wocan/ziran"},
	    {"key outside the map", R + folders["no_such_key"], R},
	};
	for (const PathCase &c : cases)
		EXPECT_EQ(c.path, c.expected) << c.what;
	EXPECT_EQ(filters.size(), 47u);
	// operator[] on a standard map inserts a missing key with an empty value, so the count
	// includes "no_such_key", added by the table above.
	EXPECT_EQ(folders.size(), 26u);
}

TEST(BeautyPaths, UserBeautyEntriesAndNumberText)
{
	EXPECT_STREQ(UserBeautyEntry("whiten"), "skinWhitenAmount");
	EXPECT_STREQ(UserBeautyEntry("smooth"), "smoothSkin");
	EXPECT_STREQ(UserBeautyEntry("Internal_Deform_Overall"), "thinFace");
	EXPECT_STREQ(UserBeautyEntry("Internal_Deform_Eye"), "eyeSize");
	EXPECT_EQ(UserBeautyEntry("sharp"), nullptr);

	/* A decimal-comma locale in force: the text still has a dot. */
	struct Comma : std::numpunct<char> {
		char do_decimal_point() const override { return ','; }
	};
	// The locale takes ownership of the facet, so it is not deleted here. The call returns the
	// locale it replaces.
	const std::locale previous = std::locale::global(std::locale(std::locale(), new Comma));
	EXPECT_EQ(FormatFloat(0.5f * 0.7f), "0.350000");
	EXPECT_EQ(FormatFloat(-1.0f), "-1.000000");
	// Later tests in this process would otherwise format numbers with a comma. The checks above
	// are EXPECTs, so this line runs even when one fails.
	std::locale::global(previous);
}

} // namespace
