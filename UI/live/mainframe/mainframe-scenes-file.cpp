/* The scene-collection file of CMainFrame: its load (with the ".bak" fall-back and the
 * default scene), the save deferred to the next pass of the event loop through the core's
 * safe save, the object the file holds, and the clearing of all scene data.  The file is
 * outside input: one that cannot be read or has the wrong shape is kept aside and the
 * host told where (models/scene-collection-read.h).  Interface thread, except
 * DeferSaveBegin and DeferSaveEnd. */
#include "mainframe.h"
#include "models/scene-collection-read.h"
#include "seams/beauty-seam.h"
#include "seams/seam-log.h"

#include "config-paths.h"
#include "damaged-files.h"
#include "save-failure-notice.h"
#include "source-tree.h"
#include "startup-options.h"
#include "tavi-message-box.h"
#include "ui-locale.h"
#include "zub-app.h"

#include <zub-source-audio.h>
#include <util/base.h>

#include <QDebug>
#include <QListWidget>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const char *const kRule = "------------------------------------------------";

/* The locale names of the audio output channels 1 to 6. */
static const char *const kChannelNames[] = {"DesktopAudioDevice1", "DesktopAudioDevice2",
					    "AuxAudioDevice1",     "AuxAudioDevice2",
					    "AuxAudioDevice3",     "AuxAudioDevice4"};

/* The value under name, which the read has checked for its type. */
static std::string StringValue(zub_data_t *data, const char *name)
{
	return zub_data_has_user_value(data, name) ? zub_data_get_string(data, name)
						   : std::string();
}

/* Keeps the first camera of the list and drops every later one: one camera is loaded. */
static void KeepFirstCamera(zub_data_array_t *sources)
{
	bool seen = false;
	for (size_t i = 0; i < zub_data_array_count(sources);) {
		zub_data_t *entry = zub_data_array_item(sources, i);
		const char *id = entry ? zub_data_get_string(entry, "id") : nullptr;
		const bool camera = id && strcmp(id, "dshow_input") == 0;
		zub_data_release(entry);
		if (camera && seen) {
			zub_data_array_erase(sources, i);
			continue;
		}
		seen = seen || camera;
		i++;
	}
}

/* The full path of the collection file named by [Basic] "SceneCollectionFile"; empty
 * when there is none. */
static std::string CollectionFilePath()
{
	const char *file = config_get_string(App()->GlobalConfig(), "Basic", "SceneCollectionFile");
	if (!file)
		return std::string();
	char relative[512];
	if (snprintf(relative, sizeof(relative), "tavi/basic/scenes/%s.json", file) <= 0)
		return std::string();
	char path[512];
	if (ProgramDataPath(path, sizeof(path), relative) <= 0)
		return std::string();
	return path;
}

void CMainFrame::SaveProject()
{
	if (m_saveDisableCount != 0)
		return;
	m_projectChanged = true;
	QMetaObject::invokeMethod(this, "SaveProjectDeferred", Qt::QueuedConnection);
}

void CMainFrame::SaveProjectDeferred()
{
	if (m_saveDisableCount != 0 || !m_projectChanged)
		return;
	m_projectChanged = false;

	const std::string path = CollectionFilePath();
	if (path.empty())
		return;

	ZUBScene scene = ZUBScene::Ref(m_currentScene);
	ZUBSource sceneSource = ZUBSource::Ref(zub_scene_get_source(scene));
	zub_data_t *data = BuildSceneCollectionData(500, sceneSource, sceneSource);
	const bool saved = zub_data_save_json_safe(data, path.c_str(), "tmp", "bak");
	if (!saved)
		blog(LOG_ERROR, "Could not save scene data to %s", path.c_str());
	NoteSaveResult(SavedFile::SceneCollection, path, saved);
	zub_data_release(data);
}

void CMainFrame::DeferSaveBegin()
{
	m_saveDisableCount++;
}

void CMainFrame::DeferSaveEnd()
{
	if (--m_saveDisableCount == 0)
		SaveProject();
}

namespace
{
struct SaveFilter {
	const std::vector<ZUBSource> *channels;
	bool groups;
};
} // namespace

static bool AcceptForSave(void *param, zub_source_t *source)
{
	const SaveFilter *filter = static_cast<const SaveFilter *>(param);
	if (zub_source_is_group(source))
		return filter->groups;
	if (filter->groups)
		return false;
	return std::none_of(filter->channels->begin(), filter->channels->end(),
			    [source](const ZUBSource &channel) { return channel.get() == source; });
}

zub_data_t *CMainFrame::BuildSceneCollectionData(int transitionDuration, zub_source_t *scene,
						 zub_source_t *programSource)
{
	zub_data_t *data = zub_data_create();
	std::vector<ZUBSource> channels;

	for (uint32_t channel = 1; channel <= 6; channel++) {
		ZUBSource source(zub_get_output_source(channel));
		if (!source)
			continue;
		zub_data_t *saved = zub_save_source(source);
		zub_data_set_obj(data, LookupUiText(kChannelNames[channel - 1]), saved);
		zub_data_release(saved);
		channels.push_back(std::move(source));
	}

	SaveFilter sourcesFilter{&channels, false};
	SaveFilter groupsFilter{&channels, true};
	zub_data_array_t *sources = zub_save_sources_filtered(AcceptForSave, &sourcesFilter);
	zub_data_array_t *groups = zub_save_sources_filtered(AcceptForSave, &groupsFilter);

	ZUBSource transition(zub_get_output_source(0));
	const char *sceneName = scene ? zub_source_get_name(scene) : "";
	zub_data_set_string(data, "current_scene", sceneName);
	zub_data_set_string(data, "current_program_scene",
			    programSource ? zub_source_get_name(programSource) : "");
	const char *name = config_get_string(App()->GlobalConfig(), "Basic", "SceneCollection");
	zub_data_set_string(data, "name", name ? name : "");
	zub_data_set_array(data, "sources", sources);
	zub_data_set_array(data, "groups", groups);
	zub_data_set_string(data, "current_transition",
			    transition ? zub_source_get_name(transition) : "");
	zub_data_set_int(data, "transition_duration", transitionDuration);

	zub_data_array_release(sources);
	zub_data_array_release(groups);
	return data;
}

void CMainFrame::CreateDefaultScene()
{
	m_saveDisableCount++;
	ClearAllSceneData();
	CreateFadeTransition();
	InstallTransition(ZUBSource::Ref(m_fadeTransition));

	zub_scene_t *scene = zub_scene_create(LookupUiText("Basic.Scene"));
	CreateDefaultAudioSources();
	SetCurrentScene(scene, true, false);
	zub_scene_release(scene);
	m_saveDisableCount--;
}

/* Tells the host, once the window's loop runs, where the unreadable files were kept, in
 * the window's own box titled with what failed (the catalogue's "<what>.Title" and
 * "<what>.Text", where %1 stands for the kept paths). */
static void TellFilesKept(CMainFrame *window, const char *what,
			  const std::vector<std::string> &kept)
{
	QStringList paths;
	for (const std::string &path : kept)
		paths << QString::fromStdString(path);
	const std::string key = what;
	const QString title = QString::fromUtf8(LookupUiText((key + ".Title").c_str()));
	const QString text = QString::fromUtf8(LookupUiText((key + ".Text").c_str()))
				 .replace("%1", paths.join('\n'));
	QMetaObject::invokeMethod(
	    window,
	    [window, title, text] {
		    TAVIMessageBox box(window, true);
		    box.AddButton(QString::fromUtf8(LookupUiText("OK")), true);
		    box.Exec(title, text);
	    },
	    Qt::QueuedConnection);
}

void CMainFrame::TellDamagedFilesKept(const std::vector<std::string> &kept)
{
	TellFilesKept(this, "SceneCollectionDamaged", kept);
}

void CMainFrame::Load(const char *file)
{
	/* global.ini and basic.ini, read before the collection, may have been kept aside. */
	const std::vector<std::string> settingsKept = TakeKeptSettingsFiles();
	if (!settingsKept.empty())
		TellFilesKept(this, "SettingsFileDamaged", settingsKept);

	m_saveDisableCount++;
	std::vector<std::string> channelKeys;
	for (const char *name : kChannelNames)
		channelKeys.push_back(LookupUiText(name));
	const SceneCollectionRead read = ReadSceneCollection(file, channelKeys);
	zub_data_t *data = read.data;
	if (!read.kept.empty())
		TellDamagedFilesKept(read.kept);
	if (!data) {
		m_saveDisableCount--;
		blog(LOG_INFO, read.damaged ? "Scene collection damaged, creating default scene"
					    : "No scene file found, creating default scene");
		CreateDefaultScene();
		SaveProject();
		BeautySeamSlot::Get().SetCurrentScene(ZUBScene::Ref(m_currentScene));
		return;
	}

	ClearAllSceneData();
	CreateFadeTransition();

	zub_data_array_t *sources = zub_data_get_array(data, "sources");
	zub_data_array_t *groups = zub_data_get_array(data, "groups");
	std::string sceneName = StringValue(data, "current_scene");
	const std::string fileSceneName = sceneName;
	qDebug() << "=============== current_scene:" << sceneName.c_str();

	if (sources)
		KeepFirstCamera(sources);

	StartupOptions &options = GetStartupOptions();
	if (!options.scene.empty())
		sceneName = options.scene;

	const char *previousName =
	    config_get_string(App()->GlobalConfig(), "Basic", "SceneCollection");
	std::string name = previousName ? previousName : "";
	if (zub_data_has_user_value(data, "name"))
		name = zub_data_get_string(data, "name");
	qDebug() << "=============== name:" << name.c_str();

	for (uint32_t channel = 1; channel <= 6; channel++) {
		const char *key = LookupUiText(kChannelNames[channel - 1]);
		zub_data_t *saved = zub_data_get_obj(data, key);
		if (!saved)
			continue;
		zub_source_t *source = zub_load_source(saved);
		if (source)
			zub_set_output_source(channel, source);
		zub_source_release(source);
		zub_data_release(saved);
	}

	if (groups) {
		if (!sources) {
			sources = groups;
			groups = nullptr;
		} else {
			for (size_t i = 0; i < zub_data_array_count(groups); i++) {
				zub_data_t *entry = zub_data_array_item(groups, i);
				if (entry)
					zub_data_array_push_back(sources, entry);
				zub_data_release(entry);
			}
		}
	}
	if (sources)
		zub_load_sources(sources, nullptr, nullptr);

	InstallTransition(m_currentTransition);

	ZUBSource shown(zub_get_source_by_name(sceneName.c_str()));
	if (!shown && !options.scene.empty()) {
		options.scene.clear();
		shown = ZUBSource(zub_get_source_by_name(fileSceneName.c_str()));
	}
	SwitchToScene(shown, true, false);
	/* The scene the program shows is the one the lists and the next save name, not
	 * merely the last scene the file announced. */
	if (zub_scene_t *scene = zub_scene_from_source(shown)) {
		SetCurrentSceneRef(ZUBScene::Ref(scene));
		SelectSceneListEntry(shown);
		m_sourceList->GetStm()->RefreshItems();
	}

	config_t *global = App()->GlobalConfig();
	if (config_get_bool(global, "BasicWindow", "SaveProjectors") &&
	    zub_data_has_user_value(data, "saved_projectors"))
		activateWindow();

	config_set_string(global, "Basic", "SceneCollection", name.c_str());
	std::string fileName = file;
	const size_t slash = fileName.find_last_of('/');
	if (slash != std::string::npos)
		fileName.erase(0, slash + 1);
	fileName.erase(fileName.size() - std::min<size_t>(5, fileName.size()));
	config_set_string(global, "Basic", "SceneCollectionFile", fileName.c_str());

	zub_data_array_release(sources);
	zub_data_array_release(groups);
	zub_data_release(data);
	options.scene.clear();

	if (options.start_streaming) {
		blog(LOG_INFO, "Starting stream due to command line parameter");
		InvokeLaterSlot("StartFromCommandLine", "StartFromCommandLine()", "live start and stop",
				ZUBSource(), Qt::QueuedConnection);
		options.start_streaming = false;
	}
	if (options.start_recording) {
		blog(LOG_INFO, "Starting recording due to command line parameter");
		InvokeLaterSlot("StartRecording", "StartRecording()", "status line and recording",
				ZUBSource(), Qt::QueuedConnection);
		options.start_recording = false;
	}
	/* The replay buffer's start does nothing in this window. */
	options.start_replay_buffer = false;

	LogLoadedScene();
	m_saveDisableCount--;
	BeautySeamSlot::Get().SetCurrentScene(ZUBScene::Ref(m_currentScene));
}

static std::string Indent(int depth)
{
	return std::string((size_t)depth * 4, ' ');
}

static void LogFilter(zub_source_t *, zub_source_t *filter, void *param)
{
	const int depth = (int)(intptr_t)param;
	blog(LOG_INFO, "%s- filter: '%s' (%s)", Indent(depth).c_str(), zub_source_get_name(filter),
	     zub_source_get_id(filter));
}

static bool LogSceneItem(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	const int depth = (int)(intptr_t)param;
	const std::string indent = Indent(depth);
	zub_source_t *source = zub_sceneitem_get_source(item);
	blog(LOG_INFO, "%s- source: '%s' (%s)", indent.c_str(), zub_source_get_name(source),
	     zub_source_get_id(source));

	const enum zub_monitoring_type monitoring = zub_source_get_monitoring_type(source);
	if (monitoring != ZUB_MONITORING_TYPE_NONE)
		blog(LOG_INFO, "    %s- monitoring: %s", indent.c_str(),
		     monitoring == ZUB_MONITORING_TYPE_MONITOR_ONLY ? "monitor only"
								    : "monitor and output");

	zub_source_enum_filters(source, LogFilter, (void *)(intptr_t)(depth + 1));
	if (zub_source_is_group(source))
		zub_sceneitem_group_enum_items(item, LogSceneItem, (void *)(intptr_t)(depth + 1));
	return true;
}

void CMainFrame::LogLoadedScene()
{
	ZUBScene scene = ZUBScene::Ref(m_currentScene);
	zub_source_t *source = zub_scene_get_source(scene);
	blog(LOG_INFO, "%s", kRule);
	blog(LOG_INFO, "Loaded scenes:");
	blog(LOG_INFO, "- scene '%s':", source ? zub_source_get_name(source) : "");
	if (scene) {
		zub_scene_enum_items(scene, LogSceneItem, (void *)(intptr_t)1);
		zub_source_enum_filters(source, LogFilter, (void *)(intptr_t)1);
	}
	blog(LOG_INFO, "%s", kRule);
}

static bool CollectSource(void *param, zub_source_t *source)
{
	if (zub_source_t *held = zub_source_get_ref(source))
		static_cast<std::vector<ZUBSource> *>(param)->emplace_back(held);
	return true;
}

void CMainFrame::ClearAllSceneData()
{
	m_saveDisableCount++;
	/* The beauty settings keep the current scene; with every scene about to go there is
	 * none, and their hold must not outlive the core. */
	BeautySeamSlot::Get().SetCurrentScene(nullptr);
	for (uint32_t channel = 0; channel < 6; channel++)
		zub_set_output_source(channel, nullptr);

	/* Removal announces itself to handlers that may enumerate again: collect first. */
	std::vector<ZUBSource> sources;
	zub_enum_sources(CollectSource, &sources);
	for (const ZUBSource &source : sources)
		zub_source_remove(source);
	sources.clear();

	/* Once the core's signals are disconnected (closing) nothing else drops them. */
	m_sceneList->clear();
	SetCurrentSceneRef(ZUBScene());
	/* The rows' removals asked for one refresh; it runs now, so no row keeps a removed
	 * item until the event loop turns. */
	if (m_sourceList)
		m_sourceList->GetStm()->RefreshItems();

	m_saveDisableCount--;
	blog(LOG_INFO, "All scene data cleared");
	blog(LOG_INFO, "%s", kRule);
}
