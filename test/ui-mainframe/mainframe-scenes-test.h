/* The scene-collection tests' fixture: CMainFrame started with a camera type of the
 * test's own, the collection file written and saved, the sources created since the core
 * started, and helpers reading the scene list, the current scene and the empty display. */
#pragma once

#include "mainframe-test.h"

#include "basic-preview.h"
#include "source-tree.h"
#include "ui-locale.h"

#include <zub.h>
#include <zub-hotkey.h>

#include <QListWidget>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace mainframetest
{

/* A camera type of the test's own: "dshow_input" belongs to a module not built here. */
inline const char *CameraName(void *)
{
	return "Test camera";
}
inline void *CameraCreate(zub_data_t *, zub_source_t *)
{
	static int data;
	return &data;
}
inline void CameraDestroy(void *) {}

/* Once per start of the core: a shutdown forgets the types. */
inline void RegisterTestCamera()
{
	zub_source_info info = {};
	info.id = "dshow_input";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO;
	info.get_name = CameraName;
	info.create = CameraCreate;
	info.destroy = CameraDestroy;
	zub_register_source(&info);
}

/* The name of the scene a start without a collection makes. */
inline std::string DefaultSceneName()
{
	return LookupUiText("Basic.Scene");
}

/* The window's current scene (the source's name; the scene compared only). */
inline std::string CurrentName(CMainFrame *window)
{
	ZUBSource source(window->GetCurrentScene());
	return source ? zub_source_get_name(source) : std::string();
}
inline zub_scene_t *Current(CMainFrame *window)
{
	ZUBSource source(window->GetCurrentScene());
	return zub_scene_from_source(source);
}

inline std::vector<std::string> ListedScenes(CMainFrame *window)
{
	std::vector<std::string> names;
	for (int row = 0; row < window->m_sceneList->count(); row++)
		names.push_back(window->m_sceneList->item(row)->text().toStdString());
	return names;
}

inline bool EmptyDisplayShown(CMainFrame *window)
{
	const auto children =
	    window->m_preview->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
	return !children.isEmpty() && !children.first()->isHidden();
}

/* Presses the "ZUBBasic.SelectScene" hotkey that scene registered, as the hotkey thread
 * would; false when the scene has none. */
inline bool TriggerSelectSceneHotkey(zub_source_t *scene)
{
	struct Found {
		zub_source_t *owner;
		zub_hotkey_id id = ZUB_INVALID_HOTKEY_ID;
	} found{scene};
	zub_enum_hotkeys(
	    [](void *data, zub_hotkey_id id, zub_hotkey_t *key) {
		    auto *f = static_cast<Found *>(data);
		    zub_weak_object_t *owner = zub_hotkey_get_registerer(key);
		    if (strcmp(zub_hotkey_get_name(key), "ZUBBasic.SelectScene") == 0 && owner &&
			zub_weak_object_references_object(
			    owner, reinterpret_cast<zub_object_t *>(f->owner)))
			    f->id = id;
		    return true;
	    },
	    &found);
	if (found.id == ZUB_INVALID_HOTKEY_ID)
		return false;
	zub_hotkey_enable_callback_rerouting(true);
	zub_hotkey_trigger_routed_callback(found.id, true);
	zub_hotkey_enable_callback_rerouting(false);
	return true;
}

/* Counts completed writes of one file name in a folder (a safe save renames its
 * temporary file onto the name). */
class WriteCounter
{
      public:
	WriteCounter(const fs::path &folder, std::string name) : name_(std::move(name))
	{
		fd_ = inotify_init1(IN_NONBLOCK);
		inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
	}
	~WriteCounter() { close(fd_); }
	int Count()
	{
		char buffer[8192];
		ssize_t length;
		while ((length = read(fd_, buffer, sizeof(buffer))) > 0) {
			for (char *p = buffer; p < buffer + length;) {
				auto *event = reinterpret_cast<inotify_event *>(p);
				if (event->len && name_ == event->name)
					count_++;
				p += sizeof(inotify_event) + event->len;
			}
		}
		return count_;
	}

      private:
	int fd_;
	std::string name_;
	int count_ = 0;
};


class MainFrameScenes : public MainFrameTest
{
      protected:
	std::string CollectionPath() const { return "tavi/basic/scenes/" + profileDir + ".json"; }
	void WriteCollection(const std::string &text, const std::string &suffix = "")
	{
		std::ofstream(ConfigRoot() / (CollectionPath() + suffix)) << text;
	}
	/* Core, window and load sequence, with the test camera registered. */
	void Start()
	{
		ASSERT_TRUE(StartCore());
		RegisterTestCamera();
		created.clear();
		createdSignal.Connect(zub_get_signal_handler(), "source_create", RecordCreated,
				      &created);
		Build();
		ASSERT_EQ(Init(), "");
	}
	void Restart()
	{
		createdSignal.Disconnect();
		Destroy();
		zub_shutdown();
		coreStarted = false;
		Start();
	}
	/* Saves now (as the next pass of the event loop would) and returns the file. */
	std::string SaveNow()
	{
		window->m_projectChanged = true;
		window->SaveProjectDeferred();
		return FileText(CollectionPath());
	}
	/* The file with its "sources" as a name-ordered map: the core lists sources newest
	 * first, so a load gives the same sources in the opposite order. */
	static std::pair<std::string, std::map<std::string, std::string>>
	Canonical(const std::string &text)
	{
		std::map<std::string, std::string> sources;
		zub_data_t *object = zub_data_create_from_json(text.c_str());
		zub_data_array_t *array = zub_data_get_array(object, "sources");
		for (size_t i = 0; i < zub_data_array_count(array); i++) {
			zub_data_t *entry = zub_data_array_item(array, i);
			sources[zub_data_get_string(entry, "name")] = zub_data_get_json(entry);
			zub_data_release(entry);
		}
		zub_data_array_release(array);
		zub_data_erase(object, "sources");
		const std::string rest = zub_data_get_json(object);
		zub_data_release(object);
		return {rest, sources};
	}
	static void RecordCreated(void *data, calldata_t *params)
	{
		auto *source = static_cast<zub_source_t *>(calldata_ptr(params, "source"));
		static_cast<std::vector<std::string> *>(data)->push_back(zub_source_get_name(source));
	}
	/* The kept copies of damaged collection files: name and text. */
	std::map<std::string, std::string> KeptFiles() const;
	bool WasCreated(const std::string &name) const
	{
		return std::find(created.begin(), created.end(), name) != created.end();
	}
	void TearDown() override
	{
		createdSignal.Disconnect();
		MainFrameTest::TearDown();
	}

	/* Names of the sources created since the core started (sources that nothing holds
	 * after a load are gone again). */
	std::vector<std::string> created;
	ZUBSignal createdSignal;
};

} // namespace mainframetest
