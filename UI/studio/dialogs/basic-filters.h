/* ZUBBasicFilters: the dialog in which the host manages one source's filters.  Two lists
 * mirror the source's filter chain in the core (asynchronous or audio filters, effect
 * filters), kept current through the source's signals; beside them a preview of the
 * source with its filters and the settings form of the selected filter.  The window,
 * lists and panes are in basic-filters.cpp, the commands that change the chain (add,
 * duplicate, rename, remove, move, the list menus) in basic-filters-commands.cpp.
 *
 * Interface thread, except RenderFilterPreview (the core's graphics thread) and the
 * signal callbacks (any thread; they only forward by slot name). */
#pragma once

#include "properties-view.h"
#include "zub-wrappers.h"

#include <zub.h>

#include <QDialog>
#include <QPointer>

#include <memory>

class QListWidget;
class QListWidgetItem;
class QMenu;
class Ui_ZUBBasicFilters;
class ZUBEventFilter;
class MainWindowServices;

class ZUBBasicFilters : public QDialog
{
	Q_OBJECT

      public:
	/* parent: the main window (its MainWindowServices, if registered with the
	 * application, saves the project).  source: not null; held for the dialog's life
	 * and counted as shown meanwhile. */
	ZUBBasicFilters(QWidget *parent, zub_source_t *source);
	~ZUBBasicFilters() override;

	/* The form's widgets, for the main window's styling and for tests. */
	Ui_ZUBBasicFilters *Form() const { return form.get(); }
	ZUBPropertiesView *PropertiesView() const { return propertiesView; }
	bool AsyncListActive() const { return asyncListActive; }
	zub_source_t *Source() const { return source; }

      public slots:
	/* Mirror the core (invoked by name from the signal callbacks). */
	void AddFilter(ZUBSource filter, bool focus = true);
	void RemoveFilter(ZUBSource filter);
	void ReorderFilters();
	/* Restore Defaults: the active list's current filter back to its defaults. */
	void ResetFilters();

	/* Form slots, connected by object name. */
	void on_asyncFilters_currentRowChanged(int row);
	void on_effectFilters_currentRowChanged(int row);
	void on_asyncFilters_GotFocus();
	void on_effectFilters_GotFocus();

	void AddFilterFromAction();
	void on_addAsyncFilter_clicked();
	void on_removeAsyncFilter_clicked();
	void on_moveAsyncFilterUp_clicked();
	void on_moveAsyncFilterDown_clicked();
	void on_addEffectFilter_clicked();
	void on_removeEffectFilter_clicked();
	void on_moveEffectFilterUp_clicked();
	void on_moveEffectFilterDown_clicked();
	void on_actionRemoveFilter_triggered();
	void on_actionMoveUp_triggered();
	void on_actionMoveDown_triggered();
	void on_asyncFilters_customContextMenuRequested(const QPoint &pos);
	void on_effectFilters_customContextMenuRequested(const QPoint &pos);

	void RenameAsyncFilter();
	void RenameEffectFilter();
	void AsyncFilterNameEdited(QWidget *editor, int endHint);
	void EffectFilterNameEdited(QWidget *editor, int endHint);
	void DuplicateAsyncFilter();
	void DuplicateEffectFilter();
	/* Copying filters between sources is not offered: both do nothing. */
	void CopyFilter();
	void PasteFilter();

      protected:
	void closeEvent(QCloseEvent *event) override;
	/* Nothing to handle on X11: the preview re-reads its colour space on moves and
	 * screen changes itself. */
	bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

      private:
	void ReloadFilterLists();
	static void AddFilterListItem(zub_source_t *parent, zub_source_t *filter, void *param);
	void MoveFilterListItem(QListWidget *list, zub_source_t *filter, int row);
	void ShowFilterProperties(int row, bool async);
	void SetPropertiesPaneVisible(bool show);
	QListWidget *ListFor(zub_source_t *filter) const;
	/* A row for filter at the end of its list, current when focus; with its row widget. */
	void AppendFilterRow(zub_source_t *filter, bool focus);
	void SaveProject();

	static void ApplyFilterSettings(void *filter, zub_data_t *oldSettings,
					zub_data_t *newSettings);
	static void ApplyFilterSettingsNow(void *filter, zub_data_t *settings);
	static void RenderFilterPreview(void *param, uint32_t cx, uint32_t cy);

	static void OnFilterAdd(void *param, calldata_t *data);
	static void OnFilterRemove(void *param, calldata_t *data);
	static void OnFilterReorder(void *param, calldata_t *data);
	static void OnSourceRemove(void *param, calldata_t *data);
	static void OnSourceRename(void *param, calldata_t *data);
	static void OnUpdateProperties(void *param, calldata_t *data);

	/* Commands (basic-filters-commands.cpp). */
	QMenu *BuildAddFilterMenu(bool async);
	void PromptAndAddFilter(const std::string &id);
	void PromptAndDuplicateFilter(QListWidgetItem *item);
	void BeginFilterRename(QListWidgetItem *item, bool async);
	void FinishFilterRename(QWidget *editor, QListWidget *list);
	void ShowFilterListMenu(const QPoint &pos, bool async);
	bool ConfirmFilterRemoval(QWidget *parent, zub_source_t *filter);
	void RemoveFilterFromSource(zub_source_t *filter);
	/* The filter of the list's current row (borrowed), null without one. */
	zub_source_t *CurrentFilter(QListWidget *list) const;
	void RemoveCurrentFilter(QListWidget *list);
	void MoveCurrentFilter(QListWidget *list, enum zub_order_movement movement);
	/* The list holding the keyboard focus (asynchronous first), null for neither. */
	QListWidget *FocusedList() const;

	QWidget *mainWindow;
	std::unique_ptr<Ui_ZUBBasicFilters> form;
	ZUBSource source;
	QPointer<ZUBPropertiesView> propertiesView;
	ZUBSignal filterAddSignal;
	ZUBSignal filterRemoveSignal;
	ZUBSignal filterReorderSignal;
	ZUBSignal sourceRemoveSignal;
	ZUBSignal sourceRenameSignal;
	ZUBSignal propertiesUpdateSignal;
	std::unique_ptr<ZUBEventFilter> hotkeyFilter;
	bool asyncListActive = true;
	int noPreviewTopMargin = 13;
	bool renameInProgress = false;
	bool drawCallbackAdded = false;
};
