/* Scenes and scene items of CMainFrame: the hidden scene list with each scene's
 * connections and hotkey, the source list of the current scene with the preview's empty
 * display, switching through the one fade transition, and removing scenes and items.
 * The core's per-scene signals reach the slots here by name.  Interface thread, except
 * the static handlers and GetCurrentScene. */
#include "mainframe.h"

#include "basic-preview.h"
#include "dialog-helpers.h"
#include "source-tree.h"
#include "studio-functions.h"
#include "ui-locale.h"

#include <zub-hotkey.h>
#include <util/base.h>

#include <QListWidget>
#include <QSignalBlocker>

#include <cstring>

// Keeps the scene list, the source list and the core's output in step. A new scene gets a list row
// that holds a reference to it and its signal connections, and becomes the current scene. From
// then on the core reports item changes to static handlers, which pass counted references to slots
// that update the source list and, for additions and reorders, save the project. Removal runs the
// other way: the Remove methods here only ask the core, and the lists follow when its signals come
// back. Switching works through whichever transition sits on output channel 0, so one must be
// installed first.
static const int kSceneRole = Qt::UserRole;
static const int kSignalsRole = Qt::UserRole + 1;

// Hands out a new reference that the caller must release; RemoveSelectedScene does so by adopting
// it in a ZUBSource. The reference is taken under the lock, so the scene cannot be swapped out and
// destroyed in between.
zub_source_t *CMainFrame::GetCurrentScene()
{
	std::lock_guard<std::mutex> lock(m_currentSceneMutex);
	return zub_source_get_ref(zub_scene_get_source(m_currentScene));
}

void CMainFrame::SetCurrentSceneRef(ZUBScene scene)
{
	/* The old scene is let go after the lock: its last release destroys it, which takes
	 * the core's source list lock. */
	{
		std::lock_guard<std::mutex> lock(m_currentSceneMutex);
		// The swap leaves the old scene in the by-value parameter, which lives until the function
		// returns and so outlasts the lock's block.
		std::swap(m_currentScene, scene);
	}
}

void CMainFrame::AddScene(ZUBSource source)
{
	zub_scene_t *scene = zub_scene_from_source(source);
	if (!scene)
		return;
	auto *entry = new QListWidgetItem(QString::fromUtf8(zub_source_get_name(source)));
	entry->setData(kSceneRole, QVariant::fromValue(ZUBScene::Ref(scene)));
	m_sceneList->addItem(entry);
	// Must come before the enumeration below: AddSceneItem puts items in the source list only if
	// their scene is already the current one.
	SetCurrentSceneRef(ZUBScene::Ref(scene));

	zub_hotkey_register_source(source, "ZUBBasic.SelectScene",
				   LookupUiText("Basic.Hotkeys.SelectScene"), OnSelectSceneHotkey,
				   source.get());

	SignalContainer<ZUBScene> container;
	container.ref = ZUBScene::Ref(scene);
	signal_handler_t *handler = zub_source_get_signal_handler(source);
	const struct {
		const char *signal;
		signal_callback_t callback;
	} connections[] = {
	    {"item_add", OnSceneItemAdd},     {"item_select", OnSceneItemSelect},
	    {"item_deselect", OnSceneItemDeselect}, {"reorder", OnSceneReorder},
	    {"item_remove", OnSceneItemRemove},
	};
	// The connections are held by shared pointer because the container is copied into the row's
	// data: the copies share one connection instead of each making its own.
	for (const auto &c : connections)
		container.handlers.push_back(
		    std::make_shared<ZUBSignal>(handler, c.signal, c.callback, this));
	entry->setData(kSignalsRole, QVariant::fromValue(container));

	// Items that were in the scene before the connections were made raised no signal here, so they
	// are fed through the same slot by hand.
	zub_scene_enum_items(scene, AddExistingSceneItem, this);
	SaveProject();
	if (m_saveDisableCount == 0)
		blog(LOG_INFO, "User added scene '%s'", zub_source_get_name(source));
}

bool CMainFrame::AddExistingSceneItem(zub_scene_t *, zub_sceneitem_t *item, void *param)
{
	static_cast<CMainFrame *>(param)->AddSceneItem(ZUBSceneItem::Ref(item));
	return true;
}

void CMainFrame::RemoveScene(ZUBSource source)
{
	for (int row = 0; row < m_sceneList->count(); row++) {
		QListWidgetItem *entry = m_sceneList->item(row);
		// This copy keeps its own reference, so the scene can still be compared after its row,
		// with the row's reference, is deleted.
		const ZUBScene scene = entry->data(kSceneRole).value<ZUBScene>();
		if (zub_scene_get_source(scene) != source.get())
			continue;
		// takeItem gives the row to the caller, so it must be deleted here; that also drops the
		// row's hold on the scene and its connections.
		delete m_sceneList->takeItem(row);
		if (scene.get() != m_currentScene.get())
			return;
		// The first remaining row takes over. With A, B, C listed and A current, removing A makes
		// B current; removing C while B is current changes nothing more. After the last scene the
		// reference is left empty.
		ZUBScene next;
		if (m_sceneList->count() > 0)
			next = m_sceneList->item(0)->data(kSceneRole).value<ZUBScene>();
		SetCurrentSceneRef(next);
		m_sourceList->GetStm()->RefreshItems();
		return;
	}
}

void CMainFrame::OnSelectSceneHotkey(void *data, zub_hotkey_id, zub_hotkey_t *, bool pressed)
{
	// The callback's data is the scene's source, not the window, so the window is looked up and
	// may be absent.
	CMainFrame *window = ZUBBasic::Instance();
	if (!window)
		return;
	ZUBSource source = ZUBSource::Ref(static_cast<zub_source_t *>(data));
	/* The hotkey thread may press it: the list entry is selected on the interface
	 * thread. */
	if (source && pressed)
		QMetaObject::invokeMethod(window, "SetCurrentScene", Qt::AutoConnection,
					  Q_ARG(ZUBSource, source), Q_ARG(bool, false),
					  Q_ARG(bool, false));
}

void CMainFrame::AddSceneItem(ZUBSceneItem item)
{
	zub_scene_t *scene = zub_sceneitem_get_scene(item);
	const bool current = scene == m_currentScene.get();
	if (current) {
		m_preview->ShowEmptyUI(false);
		m_sourceList->GetStm()->AddItem(item);
	}
	SaveProject();
	// While saving is disabled, additions are neither logged as the user's nor allowed to change
	// the selection.
	if (m_saveDisableCount != 0)
		return;
	zub_source_t *source = zub_sceneitem_get_source(item);
	blog(LOG_INFO, "User added source '%s' (%s) to scene '%s'", zub_source_get_name(source),
	     zub_source_get_id(source), zub_source_get_name(zub_scene_get_source(scene)));
	if (current)
		zub_scene_enum_items(scene, SelectOnlyItem, item.get());
}

void CMainFrame::RemoveSceneItem(ZUBSceneItem)
{
	if (m_sourceList->GetStm()->rowCount() == 1)
		m_preview->ShowEmptyUI(true);
}

void CMainFrame::SelectSceneItem(ZUBScene scene, ZUBSceneItem item, bool select)
{
	// The list's own signals stay blocked until return, so mirroring the core's selection is not
	// announced as a new selection made in the list.
	QSignalBlocker blocker(m_sourceList);
	if (scene.get() == m_currentScene.get())
		m_sourceList->SelectItem(item, select);
}

void CMainFrame::ReorderSources(ZUBScene)
{
	m_sourceList->GetStm()->ReorderItems();
	SaveProject();
}

void CMainFrame::RenameSources(ZUBSource, QString newName, QString prevName)
{
	// Runs for a rename of any source, so only rows showing the old name change. The text must
	// follow the scene's name, because SelectSceneListEntry finds rows by it.
	for (int row = 0; row < m_sceneList->count(); row++) {
		QListWidgetItem *entry = m_sceneList->item(row);
		if (entry->text() == prevName)
			entry->setText(newName);
	}
	SaveProject();
}

// Without direct, the switch goes through the transition. With direct, no transition is touched:
// the showing count moves from the last scene to the new one. Going from A to B raises B and
// lowers A; a second direct call for B changes no count.
void CMainFrame::SetCurrentScene(ZUBSource scene, bool force, bool direct)
{
	if (!direct) {
		SwitchToScene(scene, force, false);
	} else {
		ZUBSource last(zub_weak_source_get_source(m_lastScene));
		if (scene.get() != last.get()) {
			// The new scene is raised before the old one is lowered, so a source used in both does
			// not drop to zero in between.
			if (scene)
				zub_source_inc_showing(scene);
			if (last)
				zub_source_dec_showing(last);
			zub_weak_source_release(m_lastScene);
			// Only a weak reference is kept, so remembering the last scene does not keep it alive.
			m_lastScene = scene ? zub_source_get_weak_source(scene) : nullptr;
		}
	}
	SelectSceneListEntry(scene);
	const bool byUser = !force && m_saveDisableCount == 0;
	blog(LOG_INFO, "%s to scene '%s'", byUser ? "User switched" : "Switched",
	     scene ? zub_source_get_name(scene) : "");
}

void CMainFrame::SetCurrentScene(zub_scene_t *scene, bool force, bool direct)
{
	SetCurrentScene(ZUBSource::Ref(zub_scene_get_source(scene)), force, direct);
}

// The first row with the scene's name is selected; if none matches, the selection stays as it was.
void CMainFrame::SelectSceneListEntry(ZUBSource scene)
{
	const QString name = QString::fromUtf8(scene ? zub_source_get_name(scene) : "");
	for (int row = 0; row < m_sceneList->count(); row++) {
		if (m_sceneList->item(row)->text() == name) {
			m_sceneList->setCurrentRow(row);
			return;
		}
	}
}

void CMainFrame::SwitchToScene(ZUBSource scene, bool force, bool)
{
	if (!zub_scene_from_source(scene))
		return;
	ZUBSource transition(zub_get_output_source(0));
	if (!transition)
		return;
	// A forced switch replaces the picture at once; otherwise the transition runs from the present
	// scene to the new one.
	if (force)
		zub_transition_set(transition, scene);
	else
		zub_transition_start(transition, ZUB_TRANSITION_MODE_AUTO, 300, scene);
}

void CMainFrame::CreateFadeTransition()
{
	const char *id = nullptr;
	for (size_t i = 0; zub_enum_transition_types(i, &id); i++) {
		if (zub_is_source_configurable(id) || strcmp(id, "fade_transition") != 0)
			continue;
		zub_source_t *fade =
		    zub_source_create_private(id, zub_source_get_display_name(id), nullptr);
		if (!fade)
			continue;
		signal_handler_t *handler = zub_source_get_signal_handler(fade);
		m_transitionVideoStop.Connect(handler, "transition_video_stop",
					      OnTransitionVideoStop, this);
		m_transitionStop.Connect(handler, "transition_stop", OnTransitionStop, this);
		// Takes over the reference from the creation, so the fade is not released here.
		m_currentTransition = ZUBSource(fade);
		m_fadeTransition = fade;
		return;
	}
}

void CMainFrame::InstallTransition(ZUBSource transition)
{
	ZUBSource old(zub_get_output_source(0));
	// The swap is only for replacing one transition with a different one, and the channel must
	// change between its begin and end. A first install, the same transition again or an empty one
	// is set directly.
	if (old && transition && old.get() != transition.get()) {
		zub_transition_swap_begin(transition, old);
		zub_set_output_source(0, transition);
		zub_transition_swap_end(transition, old);
	} else {
		zub_set_output_source(0, transition);
	}
}

void CMainFrame::TransitionStopped() {}

void CMainFrame::TransitionFullyStopped() {}

void CMainFrame::OnTransitionVideoStop(void *data, calldata_t *)
{
	// Queued even on the interface thread, so the slot never runs inside the transition's own
	// signal.
	QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "TransitionStopped",
				  Qt::QueuedConnection);
}

void CMainFrame::OnTransitionStop(void *data, calldata_t *)
{
	QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "TransitionFullyStopped",
				  Qt::QueuedConnection);
}

ZUBSceneItem CMainFrame::GetSelectedSceneItem() const
{
	// With several rows selected only the first index counts, and Qt does not sort these, so it
	// need not be the topmost row.
	const QModelIndexList selected = m_sourceList->selectionModel()->selectedIndexes();
	if (selected.isEmpty())
		return ZUBSceneItem();
	return m_sourceList->GetStm()->ItemAt(selected.first().row());
}

bool CMainFrame::CanRemoveSource(zub_source_t *source)
{
	// A group also reports the scene type, so it is excluded by name; groups and plain sources can
	// go even when one scene is left.
	const bool scene = zub_source_get_type(source) == ZUB_SOURCE_TYPE_SCENE &&
			   !zub_source_is_group(source);
	if (scene && m_sceneList->count() == 1) {
		ZUBMessageBox::information(this, QString::fromUtf8(LookupUiText("FinalScene.Title")),
					   QString::fromUtf8(LookupUiText("FinalScene.Text")));
		return false;
	}
	return true;
}

void CMainFrame::RemoveSelectedScene()
{
	// The scene removed is the one in m_currentScene, whichever row is highlighted.
	ZUBSource scene(GetCurrentScene());
	if (scene && CanRemoveSource(scene))
		zub_source_remove(scene);
}

void CMainFrame::RemoveSelectedSceneItem()
{
	ZUBSceneItem item = GetSelectedSceneItem();
	if (item && CanRemoveSource(zub_sceneitem_get_source(item)))
		zub_sceneitem_remove(item);
}

/* The per-scene signals: each copies its arguments into holders and asks for the slot
 * by name, so the lists change on the interface thread. */

static zub_sceneitem_t *ItemOf(calldata_t *params)
{
	return static_cast<zub_sceneitem_t *>(calldata_ptr(params, "item"));
}

static zub_scene_t *SceneOf(calldata_t *params)
{
	return static_cast<zub_scene_t *>(calldata_ptr(params, "scene"));
}

void CMainFrame::OnSceneItemAdd(void *data, calldata_t *params)
{
	// The slot is found by its name at run time, so renaming it breaks this call without a compile
	// error. Raised on the interface thread, it runs at once; from another thread it is queued.
	QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "AddSceneItem",
				  Qt::AutoConnection,
				  Q_ARG(ZUBSceneItem, ZUBSceneItem::Ref(ItemOf(params))));
}

static void RequestSelect(void *data, calldata_t *params, bool select)
{
	QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "SelectSceneItem",
				  Qt::AutoConnection, Q_ARG(ZUBScene, ZUBScene::Ref(SceneOf(params))),
				  Q_ARG(ZUBSceneItem, ZUBSceneItem::Ref(ItemOf(params))),
				  Q_ARG(bool, select));
}

void CMainFrame::OnSceneItemSelect(void *data, calldata_t *params)
{
	RequestSelect(data, params, true);
}

void CMainFrame::OnSceneItemDeselect(void *data, calldata_t *params)
{
	RequestSelect(data, params, false);
}

void CMainFrame::OnSceneReorder(void *data, calldata_t *params)
{
	QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "ReorderSources",
				  Qt::AutoConnection,
				  Q_ARG(ZUBScene, ZUBScene::Ref(SceneOf(params))));
}

void CMainFrame::OnSceneItemRemove(void *data, calldata_t *params)
{
	// The reference keeps the item valid until the slot has run, even if the scene has let it go
	// by then.
	QMetaObject::invokeMethod(static_cast<CMainFrame *>(data), "RemoveSceneItem",
				  Qt::AutoConnection,
				  Q_ARG(ZUBSceneItem, ZUBSceneItem::Ref(ItemOf(params))));
}
