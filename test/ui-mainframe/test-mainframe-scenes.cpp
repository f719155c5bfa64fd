/* The scene collection of CMainFrame against the run tree's real modules: the file's save
 * and load (round trip, default scene, cameras, groups, "--scene", deferred and failed
 * saves, damaged files kept with or without a good ".bak"), scenes and items in the
 * lists, switching, the core's source events raised on other threads, and the locale
 * texts that starts look up. */
#include "mainframe-scenes-test.h"

#include "media-source-param.h"
#include "seams/beauty-seam.h"
#include "seams/source-dialogs-seam.h"
#include "save-failure-notice.h"
#include "config-paths.h"
#include "damaged-files.h"
#include "startup-options.h"
#include "tavi-message-box.h"
#include "ui-locale.h"
#include "zub-app.h"

#include <util/text-lookup.h>

#include <QLabel>
#include <QThread>
#include <QTimer>

#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace mainframetest;

TEST_F(MainFrameScenes, SaveThenLoadGivesTheSameFile)
{
	Start();
	/* No file: the default scene with the desktop capture, saved once the loop runs. */
	EXPECT_TRUE(log.has(LOG_INFO, "No scene file found, creating default scene"));
	ASSERT_TRUE(WaitFor([this] { return FileExists(CollectionPath()); }));
	ZUBSource firstSource(zub_get_source_by_name(DefaultSceneName().c_str()));
	zub_scene_t *first = zub_scene_from_source(firstSource);
	ASSERT_NE(first, nullptr);

	const struct {
		const char *id, *name;
	} kinds[] = {{"color_source", "Colour"},
		     {"image_source", "Image"},
		     {"color_source", "Inner"},
		     {"ffmpeg_source", "Media"}};
	for (const auto &k : kinds) {
		zub_source_t *source = zub_source_create(k.id, k.name, nullptr, nullptr);
		zub_scene_add(first, source);
		zub_source_release(source);
	}
	zub_source_t *crop = zub_source_create("crop_filter", "Crop", nullptr, nullptr);
	ZUBSource colour(zub_get_source_by_name("Colour"));
	zub_source_filter_add(colour, crop);
	zub_source_release(crop);
	zub_sceneitem_t *group = zub_scene_add_group(first, "Group");
	zub_sceneitem_group_add_item(group, zub_scene_find_source(first, "Inner"));
	zub_scene_t *second = zub_scene_create("Second");
	EXPECT_EQ(CurrentName(window), "Second");
	zub_scene_release(second);

	colour = ZUBSource();
	firstSource = ZUBSource();
	const std::string saved = SaveNow();
	zub_data_t *object = zub_data_create_from_json(saved.c_str());
	ASSERT_NE(object, nullptr) << saved;
	std::vector<std::string> keys;
	for (zub_data_item_t *item = zub_data_first(object); item; zub_data_item_next(&item))
		keys.push_back(zub_data_item_get_name(item));
	const std::vector<std::string> expected = {
	    LookupUiText("DesktopAudioDevice1"), LookupUiText("AuxAudioDevice1"), "current_scene",
	    "current_program_scene", "name", "sources", "groups", "current_transition",
	    "transition_duration"};
	/* The core's settings objects write their members in name order. */
	std::vector<std::string> sorted = expected;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(keys, sorted);
	EXPECT_EQ(zub_data_get_int(object, "transition_duration"), 500);
	EXPECT_STREQ(zub_data_get_string(object, "current_scene"), "Second");
	EXPECT_STREQ(zub_data_get_string(object, "current_transition"),
		     zub_source_get_display_name("fade_transition"));
	zub_data_release(object);

	log.clear();
	Restart();
	/* The same sources come back; a group's member gains its show and hide hotkeys
	 * when loaded (the core registers them then), so the texts are compared from the
	 * first load on. */
	const std::string reloaded = SaveNow();
	std::vector<std::string> before, after;
	for (const auto &entry : Canonical(saved).second)
		before.push_back(entry.first);
	for (const auto &entry : Canonical(reloaded).second)
		after.push_back(entry.first);
	EXPECT_EQ(after, before);
	EXPECT_EQ(CurrentName(window), "Second");
	EXPECT_EQ(ListedScenes(window), (std::vector<std::string>{"Second", DefaultSceneName()}));
	/* While loading, nothing is the user's doing. */
	EXPECT_FALSE(log.has_prefix("User added"));
	EXPECT_TRUE(log.has(LOG_INFO, "Switched to scene 'Second'") ||
		    !log.has_prefix("User switched"));

	/* The load log of the shown scene: a scene with no items lists none. */
	EXPECT_TRUE(log.has(LOG_INFO, "Loaded scenes:"));
	EXPECT_TRUE(log.has(LOG_INFO, "- scene 'Second':"));

	/* The other scene, made current by a file naming it, logs its items, the colour's
	 * filter and the group's member at the next depth. */
	log.clear();
	zub_data_t *file = zub_data_create_from_json(saved.c_str());
	zub_data_set_string(file, "current_scene", DefaultSceneName().c_str());
	WriteCollection(zub_data_get_json(file));
	zub_data_release(file);
	Restart();
	EXPECT_EQ(CurrentName(window), DefaultSceneName());
	EXPECT_TRUE(log.has(LOG_INFO, "    - source: 'Colour' (color_source)"));
	EXPECT_TRUE(log.has(LOG_INFO, "        - filter: 'Crop' (crop_filter)"));
	EXPECT_TRUE(log.has(LOG_INFO, "    - source: 'Group' (group)"));
	EXPECT_TRUE(log.has(LOG_INFO, "        - source: 'Inner' (color_source)"));
	EXPECT_EQ(window->m_sourceList->GetStm()->rowCount() >= 4, true);
	{
		ZUBSource program(zub_get_output_source(0));
		ZUBSource active(zub_transition_get_active_source(program));
		EXPECT_EQ(active.get(), zub_scene_get_source(Current(window)));
	}
	EXPECT_STREQ(config_get_string(Global(), "Basic", "SceneCollectionFile"),
		     profileDir.c_str());

	/* Save, load, save: the same file. */
	const std::string once = SaveNow();
	Restart();
	EXPECT_EQ(Canonical(SaveNow()), Canonical(once));
}

TEST_F(MainFrameScenes, OneCameraOnlyGroupsAndTheStartingSceneOption)
{
	WriteCollection("{\"current_scene\":\"A\",\"sources\":["
			"{\"id\":\"scene\",\"name\":\"A\"},{\"id\":\"scene\",\"name\":\"B\"},"
			"{\"id\":\"dshow_input\",\"name\":\"Cam 1\"},"
			"{\"id\":\"dshow_input\",\"name\":\"Cam 2\"},"
			"{\"id\":\"dshow_input\",\"name\":\"Cam 3\"}]}");
	GetStartupOptions().scene = "Missing";
	Start();
	EXPECT_TRUE(GetStartupOptions().scene.empty());
	EXPECT_EQ(CurrentName(window), "A") << "falls back to the file's scene";
	EXPECT_TRUE(WasCreated("Cam 1"));
	EXPECT_FALSE(WasCreated("Cam 2"));
	EXPECT_FALSE(WasCreated("Cam 3"));

	/* An existing starting scene wins. */
	GetStartupOptions().scene = "B";
	Restart();
	EXPECT_EQ(CurrentName(window), "B");

	/* Groups alone load. */
	WriteCollection("{\"current_scene\":\"G\",\"groups\":["
			"{\"id\":\"group\",\"name\":\"Grp\"}]}");
	Restart();
	EXPECT_TRUE(WasCreated("Grp"));
	/* No channel source saved: no key written for it. */
	const std::string saved = SaveNow();
	EXPECT_EQ(saved.find(LookupUiText("DesktopAudioDevice1")), std::string::npos) << saved;
}

namespace
{
/* Counts the message boxes shown while it lives and closes each one once it shows. */
class BoxCounter : public QObject
{
      public:
	BoxCounter() { qApp->installEventFilter(this); }
	~BoxCounter() override { qApp->removeEventFilter(this); }
	int count = 0;
	QString texts;      /* the boxes' labels, without line breaks */
	QStringList titles; /* each box's title */

      protected:
	bool eventFilter(QObject *watched, QEvent *event) override
	{
		auto *box = qobject_cast<TAVIMessageBox *>(watched);
		if (event->type() != QEvent::Show || !box)
			return false;
		count++;
		if (QLabel *title = box->findChild<QLabel *>("title_lb"))
			titles << title->text();
		for (QLabel *label : box->findChildren<QLabel *>())
			texts += label->text().remove('\n');
		QTimer::singleShot(0, box, [box] { box->close(); });
		return false;
	}
};

/* Bytes of a fixed pseudo-random sequence. */
std::string RandomBytes(size_t count)
{
	std::mt19937 generator(155);
	std::string bytes(count, '\0');
	for (char &byte : bytes)
		byte = (char)(generator() & 0xFF);
	return bytes;
}
} // namespace

TEST_F(MainFrameScenes, ManyChangesSaveOnceAndAFailedSaveIsToldOnceAndRecovers)
{
	Start();
	ASSERT_TRUE(WaitFor([this] { return FileExists(CollectionPath()); }));
	WriteCounter writes(ConfigRoot() / "tavi/basic/scenes", profileDir + ".json");
	for (int i = 0; i < 10; i++)
		window->SaveProject();
	EXPECT_TRUE(WaitFor([&writes] { return writes.Count() >= 1; }));
	WaitFor([] { return false; }, 300);
	EXPECT_EQ(writes.Count(), 1);

	/* A bracket saves once at its end. */
	window->DeferSaveBegin();
	window->SaveProject();
	window->SaveProject();
	WaitFor([] { return false; }, 200);
	EXPECT_EQ(writes.Count(), 1);
	window->DeferSaveEnd();
	EXPECT_TRUE(WaitFor([&writes] { return writes.Count() == 2; }));

	/* A folder that does not exist: the save fails, the host is told once which file
	 * could not be saved, and the next save works. */
	BoxCounter boxes;
	const std::string good = profileDir;
	const std::string missing =
	    (ConfigRoot() / "tavi/basic/scenes/missing/folder.json").string();
	config_set_string(Global(), "Basic", "SceneCollectionFile", "missing/folder");
	window->SaveProject();
	EXPECT_TRUE(WaitFor([this] { return log.has_prefix("Could not save scene data to "); }));
	EXPECT_FALSE(window->m_projectChanged);
	ASSERT_TRUE(WaitFor([&boxes] { return boxes.count == 1; }));
	EXPECT_EQ(boxes.texts.toStdString(),
		  "保存失败场景无法保存到 " + missing +
		      "，最近的场景改动没有写入，原文件保持不变。请确认磁盘空间充足并且该文件夹"
		      "可以写入。");
	window->SaveProject();
	EXPECT_TRUE(WaitFor([&] {
		return log.count(LOG_ERROR, "Could not save scene data to " + missing) == 2;
	}));
	WaitFor([] { return false; }, 300);
	EXPECT_EQ(boxes.count, 1) << "once";
	config_set_string(Global(), "Basic", "SceneCollectionFile", good.c_str());
	window->SaveProject();
	EXPECT_TRUE(WaitFor([&writes] { return writes.Count() == 3; }));

	/* After a save that worked, a new failure is told again. */
	config_set_string(Global(), "Basic", "SceneCollectionFile", "missing/folder");
	window->SaveProject();
	EXPECT_TRUE(WaitFor([&boxes] { return boxes.count == 2; }));
	config_set_string(Global(), "Basic", "SceneCollectionFile", good.c_str());
}

/* The global settings are saved through a temporary file beside them: when it cannot be
 * written the settings file stays whole and the host is told once, with its path. */
TEST_F(MainFrameScenes, AFailedSaveOfTheGlobalSettingsIsToldOnce)
{
	Start();
	const fs::path ini = ConfigRoot() / "tavi/global.ini";
	const std::string before = FileText("tavi/global.ini");
	fs::create_directories(ConfigRoot() / "tavi/global.ini.tmp");
	BoxCounter boxes;
	config_set_string(Global(), "General", "RoomTitle", "晚间");
	EXPECT_NE(SaveGlobalSettings(Global()), CONFIG_OK);
	EXPECT_NE(SaveGlobalSettings(Global()), CONFIG_OK);
	ASSERT_TRUE(WaitFor([&boxes] { return boxes.count == 1; }));
	WaitFor([] { return false; }, 300);
	EXPECT_EQ(boxes.count, 1);
	EXPECT_EQ(boxes.texts.toStdString(),
		  "保存失败全局设置无法保存到 " + ini.string() +
		      "，最近的设置改动没有写入，原文件保持不变。请确认磁盘空间充足并且该文件夹"
		      "可以写入。");
	EXPECT_EQ(FileText("tavi/global.ini"), before);
	EXPECT_TRUE(log.has_prefix(LOG_ERROR, "Could not save the global settings to " + ini.string()));

	fs::remove_all(ConfigRoot() / "tavi/global.ini.tmp");
	EXPECT_EQ(SaveGlobalSettings(Global()), CONFIG_OK);
	EXPECT_NE(FileText("tavi/global.ini").find("RoomTitle=晚间"), std::string::npos);
	config_remove_value(Global(), "General", "RoomTitle");
	SaveGlobalSettings(Global());
}

/* The names and texts of the files "<collection>.json*.damaged-*" in the scenes folder. */
std::map<std::string, std::string> MainFrameScenes::KeptFiles() const
{
	std::map<std::string, std::string> kept;
	for (const auto &entry : fs::directory_iterator(ConfigRoot() / "tavi/basic/scenes")) {
		const std::string name = entry.path().filename().string();
		if (name.rfind(profileDir + ".json", 0) == 0 &&
		    name.find(".damaged-") != std::string::npos)
			kept[name] = FileText("tavi/basic/scenes/" + name);
	}
	return kept;
}

TEST_F(MainFrameScenes, DamagedCollectionsAreKeptAndTheHostIsTold)
{
	const std::string deep = std::string(100000, '[') + std::string(100000, ']');
	const std::string backup = "{\"current_scene\":\"Backed\",\"name\":\"From bak\",\"sources\":["
				   "{\"id\":\"scene\",\"name\":\"Backed\",\"settings\":{}}]}";
	const struct {
		const char *what;
		std::string text;
	} forms[] = {
	    {"truncated", "{\"current_scene\":\"Ok\",\"sources\":[{\"id\":\"sce"},
	    {"not JSON", "current_scene = Ok\n<sources/>\n"},
	    {"random bytes", RandomBytes(50 * 1024 * 1024)},
	    {"nested 100000 deep", "{\"sources\":" + deep + "}"},
	    {"top level an array", "[1,2,3]"},
	    {"sources not an array", "{\"current_scene\":\"S\",\"sources\":{\"id\":\"scene\"}}"},
	    {"names not texts",
	     "{\"current_scene\":5,\"name\":[1],\"sources\":[{\"id\":\"scene\",\"name\":\"Ok\"}]}"},
	    {"channel key not an object",
	     "{\"" + std::string(LookupUiText("DesktopAudioDevice1")) +
		 "\":\"x\",\"current_scene\":\"Ok\",\"sources\":[{\"id\":\"scene\",\"name\":\"Ok\"}]}"},
	};
	const std::string defaultScene = DefaultSceneName();
	for (const auto &form : forms) {
		for (const bool withBackup : {false, true}) {
			SCOPED_TRACE(std::string(form.what) + (withBackup ? ", good .bak" : ", no .bak"));
			for (const auto &kept : KeptFiles())
				fs::remove(ConfigRoot() / "tavi/basic/scenes" / kept.first);
			fs::remove(ConfigRoot() / (CollectionPath() + ".bak"));
			WriteCollection(form.text);
			if (withBackup)
				WriteCollection(backup, ".bak");

			BoxCounter boxes;
			Start();
			ASSERT_TRUE(WaitFor([&boxes] { return boxes.count > 0; }));
			EXPECT_FALSE(log.has(LOG_INFO, "No scene file found, creating default scene"));
			if (withBackup) {
				/* The backup loads as before. */
				EXPECT_EQ(ListedScenes(window), std::vector<std::string>{"Backed"});
				EXPECT_STREQ(config_get_string(Global(), "Basic", "SceneCollection"),
					     "From bak");
				EXPECT_NE(SaveNow().find("\"Backed\""), std::string::npos);
			} else {
				EXPECT_TRUE(log.has(LOG_INFO,
						    "Scene collection damaged, creating default scene"));
				EXPECT_EQ(ListedScenes(window), std::vector<std::string>{defaultScene});
				/* The default scene is saved over the file: the damaged bytes stay
				 * in their own file. */
				EXPECT_TRUE(WaitFor([&] {
					return FileText(CollectionPath()).find("\"" + defaultScene + "\"") !=
					       std::string::npos;
				}));
			}

			const auto kept = KeptFiles();
			ASSERT_EQ(kept.size(), 1u);
			EXPECT_EQ(kept.begin()->first.rfind(profileDir + ".json.damaged-", 0), 0u);
			EXPECT_TRUE(kept.begin()->second == form.text) << "the original bytes";
			WaitFor([] { return false; }, 200);
			EXPECT_EQ(boxes.count, 1);
			EXPECT_TRUE(boxes.texts.contains(QString::fromStdString(kept.begin()->first)))
			    << boxes.texts.toStdString();
			/* The box says what failed in its title. */
			EXPECT_EQ(boxes.titles, QStringList{QString::fromUtf8(
						    LookupUiText("SceneCollectionDamaged.Title"))});
			EXPECT_NE(boxes.titles.value(0), "SceneCollectionDamaged.Title");
			TearDown();
			log.clear();
		}
	}

	/* Neither the file nor its backup reads: both are kept, named in one message. */
	for (const auto &kept : KeptFiles())
		fs::remove(ConfigRoot() / "tavi/basic/scenes" / kept.first);
	WriteCollection("[1,2", ".bak");
	WriteCollection("{\"sources\":");
	BoxCounter boxes;
	Start();
	ASSERT_TRUE(WaitFor([&boxes] { return boxes.count > 0; }));
	EXPECT_TRUE(log.has(LOG_INFO, "Scene collection damaged, creating default scene"));
	EXPECT_EQ(ListedScenes(window), std::vector<std::string>{defaultScene});
	EXPECT_TRUE(WaitFor([&] {
		return FileText(CollectionPath()).find("\"" + defaultScene + "\"") != std::string::npos;
	}));
	const auto kept = KeptFiles();
	ASSERT_EQ(kept.size(), 2u);
	std::vector<std::string> texts;
	for (const auto &file : kept) {
		texts.push_back(file.second);
		EXPECT_TRUE(boxes.texts.contains(QString::fromStdString(file.first)))
		    << boxes.texts.toStdString();
	}
	/* In name order: the backup's copy first. */
	EXPECT_EQ(texts, (std::vector<std::string>{"[1,2", "{\"sources\":"}));
	WaitFor([] { return false; }, 200);
	EXPECT_EQ(boxes.count, 1);
}

/* A profile whose basic.ini holds a header cut before its "]": its bytes are kept aside,
 * the keys that could be read stay, and the window names the copy in its own box, once. */
TEST_F(MainFrameScenes, ADamagedProfileIsKeptAndTheHostIsTold)
{
	const fs::path folder = ConfigRoot() / "tavi/basic/profiles" / profileDir;
	fs::create_directories(folder);
	const std::string text = "[Vide\nBaseCX=1280\n[General]\nName=Evening show\n";
	std::ofstream(folder / "basic.ini", std::ios::binary) << text;
	TakeKeptSettingsFiles();

	BoxCounter boxes;
	Start();
	ASSERT_TRUE(WaitFor([&boxes] { return boxes.count > 0; }));
	EXPECT_STREQ(config_get_string(window->ProfileConfig(), "General", "Name"), "Evening show");
	std::vector<fs::path> kept;
	for (const auto &entry : fs::directory_iterator(folder))
		if (entry.path().filename().string().rfind("basic.ini.damaged-", 0) == 0)
			kept.push_back(entry.path());
	ASSERT_EQ(kept.size(), 1u);
	std::ifstream copy(kept[0], std::ios::binary);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), text);
	EXPECT_EQ(boxes.titles,
		  QStringList{QString::fromUtf8(LookupUiText("SettingsFileDamaged.Title"))});
	EXPECT_NE(boxes.titles.value(0), "SettingsFileDamaged.Title");
	EXPECT_TRUE(boxes.texts.contains(QString::fromStdString(kept[0].string())))
	    << boxes.texts.toStdString();
	WaitFor([] { return false; }, 200);
	EXPECT_EQ(boxes.count, 1);
}

namespace
{
std::mutex lookedUpMutex;
std::set<std::string> lookedUp;
void RecordLookUp(const char *key)
{
	std::lock_guard<std::mutex> lock(lookedUpMutex);
	lookedUp.insert(key);
}
} // namespace

TEST_F(MainFrameScenes, EveryTextAStartLooksUpIsInEnglishAndChinese)
{
	SetUiTextLookupObserver(RecordLookUp);
	/* A first start (the default scene and its devices), a start from the saved
	 * collection and one from a damaged collection. */
	Start();
	ASSERT_TRUE(WaitFor([this] { return FileExists(CollectionPath()); }));
	Restart();
	WaitFor([] { return false; }, 200);
	WriteCollection("[1,2,3]");
	{
		BoxCounter boxes;
		Restart();
		EXPECT_TRUE(WaitFor([&boxes] { return boxes.count > 0; }));
	}
	SetUiTextLookupObserver(nullptr);

	std::set<std::string> keys;
	{
		std::lock_guard<std::mutex> lock(lookedUpMutex);
		keys.swap(lookedUp);
	}
	for (const char *key : {"Basic.Scene", "Basic.DesktopDevice1", "DesktopAudioDevice1",
				"SceneCollectionDamaged.Title", "SceneCollectionDamaged.Text"})
		EXPECT_EQ(keys.count(key), 1u) << key << " was looked up";

	for (const char *file : {"locale/en-US.ini", "locale/zh-CN.ini"}) {
		std::string path;
		ASSERT_TRUE(LocateDataFile(file, path)) << file;
		text_lookup_t *texts = text_lookup_create(path.c_str());
		ASSERT_NE(texts, nullptr) << file;
		for (const std::string &key : keys) {
			const char *text = nullptr;
			EXPECT_TRUE(text_lookup_getstr(texts, key.c_str(), &text) && *text)
			    << file << " has no text for " << key;
		}
		text_lookup_destroy(texts);
	}
}

TEST_F(MainFrameScenes, ItemsFollowTheCurrentSceneAndTheEmptyDisplay)
{
	Start();
	ZUBScene first = ZUBScene::Ref(Current(window));
	EXPECT_TRUE(EmptyDisplayShown(window) || window->m_sourceList->GetStm()->rowCount() == 0);

	log.clear();
	zub_source_t *colour = zub_source_create("color_source", "Colour", nullptr, nullptr);
	zub_sceneitem_t *item = zub_scene_add(first, colour);
	WaitFor([] { return false; }, 50);
	EXPECT_FALSE(EmptyDisplayShown(window));
	EXPECT_EQ(window->m_sourceList->GetStm()->rowCount(), 1);
	EXPECT_TRUE(zub_sceneitem_selected(item));
	EXPECT_TRUE(log.has(LOG_INFO, "User added source 'Colour' (color_source) to scene '" +
				      DefaultSceneName() + "'"));
	zub_source_t *colour2 = zub_source_create("color_source", "Colour 2", nullptr, nullptr);
	zub_sceneitem_t *item2 = zub_scene_add(first, colour2);
	EXPECT_TRUE(zub_sceneitem_selected(item2));
	EXPECT_FALSE(zub_sceneitem_selected(item)) << "the new item is selected alone";

	/* A second scene becomes current; an item of the first is not listed but saved. */
	zub_scene_t *second = zub_scene_create("Second");
	EXPECT_EQ(Current(window), second);
	EXPECT_TRUE(log.has(LOG_INFO, "User added scene 'Second'"));
	zub_source_t *colour3 = zub_source_create("color_source", "Colour 3", nullptr, nullptr);
	zub_scene_add(first, colour3);
	EXPECT_EQ(window->m_sourceList->GetStm()->rowCount(), 2) << "the rows are not rebuilt";
	EXPECT_NE(SaveNow().find("Colour 3"), std::string::npos);

	/* A forced switch cuts at once; the hotkey fades back and is the user's. */
	ZUBSource program(zub_get_output_source(0));
	window->SetCurrentScene(second, true, false);
	EXPECT_TRUE(log.has(LOG_INFO, "Switched to scene 'Second'"));
	ZUBSource active(zub_transition_get_active_source(program));
	EXPECT_EQ(active.get(), zub_scene_get_source(second));
	EXPECT_EQ(window->m_sceneList->currentItem()->text(), "Second");

	ASSERT_TRUE(TriggerSelectSceneHotkey(zub_scene_get_source(first)));
	EXPECT_TRUE(log.has(LOG_INFO, "User switched to scene '" + DefaultSceneName() + "'"));
	EXPECT_EQ(window->m_sceneList->currentItem()->text(), DefaultSceneName().c_str());

	/* Renaming a scene renames its entry. */
	zub_source_set_name(zub_scene_get_source(second), "Renamed");
	EXPECT_TRUE(WaitFor([this] {
		return ListedScenes(window) ==
		       std::vector<std::string>{DefaultSceneName(), "Renamed"};
	}));

	/* Removing the last listed item shows the empty display again (the current scene
	 * is the second one now: make the first current through its removal). */
	zub_source_remove(zub_scene_get_source(second));
	EXPECT_EQ(ListedScenes(window), std::vector<std::string>{DefaultSceneName()});
	EXPECT_EQ(Current(window), first.get());
	WaitFor([] { return false; }, 50);
	/* One removal per pass of the event loop, as the host removes them. */
	for (zub_sceneitem_t *going : {zub_scene_find_source(first, "Colour 3"), item2, item}) {
		EXPECT_FALSE(EmptyDisplayShown(window));
		zub_sceneitem_remove(going);
		WaitFor([] { return false; }, 50);
	}
	EXPECT_TRUE(WaitFor([this] { return EmptyDisplayShown(window); }));

	/* The last scene cannot be removed. */
	log.clear();
	window->RemoveSelectedScene();
	EXPECT_TRUE(log.has_prefix("ZUBMessageBox::information:" +
				   std::string(LookupUiText("FinalScene.Text"))));
	EXPECT_EQ(ListedScenes(window), std::vector<std::string>{DefaultSceneName()});

	zub_scene_release(second);
	zub_source_release(colour);
	zub_source_release(colour2);
	zub_source_release(colour3);
}

namespace
{
struct RecordingBeauty : BeautySeam {
	std::atomic<int> loads{0};
	void LoadEngine() override { loads++; }
};

struct PlayListDialogs : SourceDialogsSeam {
	bool ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param) override
	{
		return ::ReadMediaSourceParam(source, param);
	}
	bool UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param) override
	{
		return ::UpdateMediaSource(source, param);
	}
};

void EmitOnThread(zub_source_t *source, const char *signal, signal_handler_t *handler)
{
	std::thread([=]() {
		calldata_t data = {};
		calldata_set_ptr(&data, "source", source);
		signal_handler_signal(handler, signal, &data);
		calldata_free(&data);
	}).join();
}
} // namespace

TEST_F(MainFrameScenes, SourceEventsFromCoreThreadsReachTheListsOnTheInterfaceThread)
{
	RecordingBeauty beauty;
	BeautySeamSlot::Install(&beauty);
	Start();

	/* Two cameras: only the second one's filter changes reach the window. */
	zub_source_t *cam1 = zub_source_create("dshow_input", "Cam 1", nullptr, nullptr);
	zub_source_t *cam2 = zub_source_create("dshow_input", "Cam 2", nullptr, nullptr);
	zub_source_t *crop = zub_source_create("crop_filter", "Crop", nullptr, nullptr);
	const int before = beauty.loads;
	zub_source_filter_add(cam1, crop);
	EXPECT_EQ(beauty.loads, before);
	zub_source_filter_remove(cam1, crop);
	zub_source_filter_add(cam2, crop);
	EXPECT_EQ(beauty.loads, before + 1);

	/* Activation on another thread: the beauty-effect module's filter is added under
	 * its display name and kept; the addition and the activation each load the
	 * engine. */
	log.clear();
	EmitOnThread(cam2, "source_activate", zub_get_signal_handler());
	EXPECT_TRUE(log.has(250, "SourceActivated:Cam 2"));
	ZUBSource held = window->GetBeautyFilter();
	ASSERT_NE(held.get(), nullptr);
	EXPECT_STREQ(zub_source_get_id(held), "beauty_effect_filter");
	EXPECT_STREQ(zub_source_get_name(held), "Tavi美颜");
	EXPECT_TRUE(log.has(LOG_INFO, "User added filter 'Tavi美颜' (dshow_input) to source 'Cam 2'"));
	EXPECT_EQ(beauty.loads, before + 3);
	held = ZUBSource();

	/* A scene renamed on another thread: the entry changes on the interface thread. */
	zub_scene_t *scene = zub_scene_create("Old");
	std::thread([scene]() {
		zub_source_set_name(zub_scene_get_source(scene), "New");
	}).join();
	EXPECT_EQ(ListedScenes(window).back(), "Old") << "queued to the interface thread";
	EXPECT_TRUE(WaitFor([this] { return ListedScenes(window).back() == "New"; }));

	/* A play list advances once the source dialogs read and write its record; a network
	 * source keeps its address. */
	PlayListDialogs dialogs;
	SourceDialogsSeamSlot::Install(&dialogs);
	MediaSourceParam local;
	local.is_local_file = true;
	local.index = 0;
	local.files = DataArrayRef::Adopt(zub_data_array_create());
	/* Entries without a path: the media source opens nothing and ends nothing itself,
	 * so every advance is one of the test's. */
	for (const char *file : {"", "", ""}) {
		zub_data_t *entry = zub_data_create();
		zub_data_set_string(entry, "value", file);
		zub_data_array_push_back(local.files.get(), entry);
		zub_data_release(entry);
	}
	local.name = "Playlist";
	zub_source_t *media = local.CreateSource();
	ASSERT_NE(media, nullptr);
	std::vector<long long> indexes;
	for (int i = 0; i < 3; i++) {
		EmitOnThread(media, "media_ended", zub_source_get_signal_handler(media));
		WaitFor([] { return false; }, 50);
		zub_data_t *settings = zub_source_get_settings(media);
		indexes.push_back(zub_data_get_int(settings, "index"));
		zub_data_release(settings);
	}
	EXPECT_EQ(indexes, (std::vector<long long>{1, 2, 0}));

	MediaSourceParam network;
	network.is_local_file = false;
	network.input = "rtmp://127.0.0.1/live/x";
	network.name = "Network";
	zub_source_t *stream = network.CreateSource();
	ASSERT_NE(stream, nullptr);
	EmitOnThread(stream, "media_stopped", zub_source_get_signal_handler(stream));
	WaitFor([] { return false; }, 50);
	zub_data_t *settings = zub_source_get_settings(stream);
	EXPECT_STREQ(zub_data_get_string(settings, "input"), "rtmp://127.0.0.1/live/x");
	zub_data_release(settings);
	SourceDialogsSeamSlot::Install(nullptr);
	BeautySeamSlot::Install(nullptr);

	zub_source_release(stream);
	zub_source_release(media);
	zub_scene_release(scene);
	zub_source_release(crop);
	zub_source_release(cam1);
	zub_source_release(cam2);
}

TEST_F(MainFrameScenes, ClearingAndLoadingACollectionRebuildsTheSourceListOnce)
{
	/* Every removed source's row asks for a refresh, and every refresh rebuilds all the
	 * rows: the burst must cost one rebuild, however many sources go. */
	Start();
	ZUBScene scene = ZUBScene::Ref(Current(window));
	const int kSources = 60;
	for (int i = 0; i < kSources; i++) {
		const std::string name = "Many " + std::to_string(i);
		zub_source_t *source =
		    zub_source_create("color_source", name.c_str(), nullptr, nullptr);
		zub_scene_add(scene, source);
		zub_source_release(source);
	}
	scene = ZUBScene();
	WaitFor([] { return false; }, 50);
	SourceTreeModel *model = window->m_sourceList->GetStm();
	ASSERT_GE(model->rowCount(), kSources);
	SaveNow();

	/* The count lives in this body: the connection goes with it, before the tear-down's
	 * clear resets the model once more. */
	int resets = 0;
	QObject counting;
	QObject::connect(model, &QAbstractItemModel::modelReset, &counting, [&resets] { resets++; });
	window->ClearAllSceneData();
	EXPECT_EQ(model->rowCount(), 0) << "the list is empty as soon as the clear returns";
	WaitFor([] { return false; }, 50);
	EXPECT_EQ(resets, 1);
	EXPECT_EQ(model->rowCount(), 0);

	/* The load clears once more and lists the shown scene once. */
	resets = 0;
	window->Load((ConfigRoot() / CollectionPath()).string().c_str());
	WaitFor([] { return false; }, 50);
	EXPECT_LE(resets, 3);
	EXPECT_GE(model->rowCount(), kSources);
	EXPECT_NE(zub_scene_find_source(Current(window), "Many 0"), nullptr);
}
