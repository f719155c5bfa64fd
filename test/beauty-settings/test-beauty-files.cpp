/* The configuration files: the folders per account, the shipped default until the first
 * save, hostile account ids, unreadable files, the backup, and sign-out then sign-in. */
#include "beauty-fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

using BeautyFiles = BeautyTest;

// Follows the path from the shipped file to the account's own. Asking for the path already creates
// the account's folder, but the shipped file is named until a save has written one there.
TEST_F(BeautyFiles, ShippedUntilSavedThenPerAccount)
{
	const std::string folder = configRoot + "/tavi/beauty/default_config/tavi_beauty/";
	EXPECT_EQ(Model().GetConfigPath(), Root() + "/beautyConfig.json");
	EXPECT_TRUE(fs::is_directory(folder));
	// A save needs a loaded configuration; without one it writes nothing.
	Model().LoadEngine();
	Model().SaveConfig();
	EXPECT_EQ(Model().GetConfigPath(), folder + "beautyConfig.json");
	// The first save replaces no earlier file, so there is nothing to back up.
	EXPECT_FALSE(fs::exists(folder + "beautyConfig.json.bak"));
	Model().SetBeauty("smooth", 0.8f);
	Model().SaveConfig();
	/* The earlier file is kept as the backup. */
	json_t *backup = ReadJson(folder + "beautyConfig.json.bak");
	ASSERT_NE(backup, nullptr);
	// The backup is the first save with the shipped 0.5, while the new file has 0.8. The key
	// "smooth" is stored as "smoothSkin", as text with six decimals.
	EXPECT_STREQ(json_string_value(json_object_get(json_object_get(backup, "userBeauty"), "smoothSkin")),
		     "0.500000");
	json_decref(backup);
	json_t *saved = ReadJson(folder + "beautyConfig.json");
	EXPECT_STREQ(json_string_value(json_object_get(json_object_get(saved, "userBeauty"), "smoothSkin")),
		     "0.800000");
	json_decref(saved);
}

TEST_F(BeautyFiles, HostileAccountIdsStayInside)
{
	// weakly_canonical resolves ".." even where the file does not exist. The closing slash keeps a
	// sibling folder whose name merely begins with "beauty" from passing the prefix test.
	const std::string base = fs::weakly_canonical(configRoot + "/tavi/beauty").string() + "/";
	// Taken literally, the last id would climb from /tmp/<root>/tavi/beauty to / and land on
	// /tmp/evil, which is checked at the end.
	for (const char *account : {"../x", "a/b", "é", "../../../../tmp/evil"}) {
		SignIn(account);
		Model().LoadEngine();
		Model().SaveConfig();
		const std::string path = fs::weakly_canonical(Model().GetConfigPath()).string();
		EXPECT_EQ(path.compare(0, base.size(), base), 0) << account << " -> " << path;
		// Two parents up from beautyConfig.json, past tavi_beauty, is the account's folder; for
		// these ids its name is a 32-character hash.
		EXPECT_EQ(fs::path(path).parent_path().parent_path().filename().string().size(), 32u)
		    << account;
	}
	// A plain id keeps its own name as the folder.
	SignIn("user_42-A");
	EXPECT_EQ(Model().GetConfigPath(), Root() + "/beautyConfig.json");
	EXPECT_TRUE(fs::is_directory(configRoot + "/tavi/beauty/user_42-A/tavi_beauty"));
	size_t entries = 0;
	for (auto &entry : fs::directory_iterator(configRoot + "/tavi/beauty")) {
		(void)entry;
		entries++;
	}
	EXPECT_EQ(entries, 5u); /* four hashed accounts and user_42-A */
	EXPECT_FALSE(fs::exists(configRoot + "/x"));
	EXPECT_FALSE(fs::exists("/tmp/evil"));
}

TEST_F(BeautyFiles, NeitherFileReadable)
{
	// Takes away the shipped file, while the account's file below exists but does not parse.
	Model().SetResourceRootForTests(configRoot + "/no-resources");
	WriteFile(configRoot + "/tavi/beauty/default_config/tavi_beauty/beautyConfig.json",
		  "{ not json");
	Model().LoadEngine();
	Flush();
	// The engine still starts, without any command from a configuration.
	EXPECT_EQ(AppliedFlags(), (std::vector<std::string>{"set_initEngine"}));
	Model().SetBeauty("whiten", 0.5f);
	Model().SaveConfig();
	std::ifstream in(configRoot + "/tavi/beauty/default_config/tavi_beauty/beautyConfig.json");
	std::string text((std::istreambuf_iterator<char>(in)), {});
	// The failed load left nothing to save, so the unreadable file survives the save untouched.
	EXPECT_EQ(text, "{ not json");
}

TEST_F(BeautyFiles, SignOutSavesThenSignInLoadsTheNextAccount)
{
	SignIn("1001");
	Model().LoadEngine();
	Model().SetBeauty("smooth", 0.9f);
	Model().SetFilter("TV_ny", "", 0.4f);
	/* The signed-out look saves before the login flag is cleared. */
	Model().SaveConfig();
	SignIn("");

	SignIn("2002");
	// The model still holds the look of 1001, since no load followed the sign-in. The save below
	// goes to 2002 because the path follows the signed-in account.
	fs::create_directories(configRoot + "/tavi/beauty/2002/tavi_beauty");
	fs::copy_file(configRoot + "/tavi/beauty/1001/tavi_beauty/beautyConfig.json",
		      configRoot + "/tavi/beauty/2002/tavi_beauty/beautyConfig.json");
	Model().SetFilter("TV_bx", "", 0.6f);
	Model().SaveConfig();
	Flush();
	// From here the records come from the next load alone.
	clear_recorded_passes();

	SignIn("1001");
	Model().LoadEngine();
	Flush();
	// The filter tells the accounts apart: TV_ny of 1001 is Filter_17_04, TV_bx of 2002 is
	// Filter_01_38.
	EXPECT_EQ(JsonText(Applied("set_addLUTFilter").back(), "addLUTFilter", "lutFilePath"),
		  Root() + "/byte/material/FilterResource.bundle/1/Filter_17_04");
	JsonRef held = JsonMember(Applied("set_beautyList").back(), "beautyList");
	json_t *list = held.get();
	bool smooth = false;
	for (size_t i = 0; i < json_array_size(list); i++) {
		json_t *e = json_array_get(list, i);
		// The intensity is a float widened to double, so it equals (double)0.9f exactly and not
		// the literal 0.9.
		if (!strcmp(json_string_value(json_object_get(e, "key")), "smooth"))
			smooth = json_number_value(json_object_get(e, "intensity")) == (double)0.9f;
	}
	EXPECT_TRUE(smooth);

	clear_recorded_passes();
	SignIn("2002");
	Model().LoadEngine();
	Flush();
	EXPECT_EQ(JsonText(Applied("set_addLUTFilter").back(), "addLUTFilter", "lutFilePath"),
		  Root() + "/byte/material/FilterResource.bundle/1/Filter_01_38");
}

} // namespace
