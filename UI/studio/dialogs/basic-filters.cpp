/* The filters dialog's window: construction and destruction, the two lists following the
 * source's filter chain, the settings pane of the selected filter, Restore Defaults and
 * the preview's drawing. */
#include "basic-filters.h"

#include "basic-filters-form.h"
#include "basic-filters-internal.h"
#include "dialog-helpers.h"
#include "focus-list.h"
#include "hotkey-filter.h"
#include "main-window-services.h"
#include "properties-view.h"
#include "qt-display.h"
#include "ui-locale.h"
#include "visibility-item-widget.h"

#include <zub-display.h>
#include <graphics/graphics.h>
#include <util/base.h>

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

// Keeps the two lists and the settings pane in step with the source's filter chain and draws the
// source in the preview. The core's signals arrive in static handlers, which invoke slots on the
// dialog by name, queued when they come from another thread. Each row holds a reference to its
// filter, and the borrowed pointers used elsewhere depend on it. A change of row or focus leads to
// ShowFilterProperties, which keeps at most one settings view. The draw callback and the signals
// carry a bare pointer to the dialog, so they must be detached before the source and the form are
// let go.
QString FiltersTitle(const char *sourceName)
{
	return FiltersUiText("Basic.Filters.Title").replace("%1", QString::fromUtf8(sourceName));
}

/* The settings form's reload callback, of exactly the view's callback type. */
zub_properties_t *FilterProperties(void *filter)
{
	return zub_source_properties(static_cast<zub_source_t *>(filter));
}

} // namespace

ZUBBasicFilters::ZUBBasicFilters(QWidget *parent, zub_source_t *source_)
    : QDialog(parent), mainWindow(parent), form(new Ui_ZUBBasicFilters),
      source(ZUBSource::Ref(source_))
{
	// The signal handlers pass this type by name; a queued call can copy its arguments only if
	// their type is registered.
	qRegisterMetaType<ZUBSource>("ZUBSource");

	// These five signals belong to the source. The settings pane's update signal belongs to the
	// selected filter and is connected in ShowFilterProperties.
	signal_handler_t *handler = zub_source_get_signal_handler(source);
	filterAddSignal.Connect(handler, "filter_add", OnFilterAdd, this);
	filterRemoveSignal.Connect(handler, "filter_remove", OnFilterRemove, this);
	filterReorderSignal.Connect(handler, "reorder_filters", OnFilterReorder, this);
	sourceRemoveSignal.Connect(handler, "remove", OnSourceRemove, this);
	sourceRenameSignal.Connect(handler, "rename", OnSourceRename, this);

	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	form->setupUi(this);

	// A view does not take ownership of its delegate, so the list is made its parent. This has to
	// come before the closeEditor connections below, which would otherwise go to the default
	// delegate.
	form->asyncFilters->setItemDelegate(new VisibilityItemDelegate(form->asyncFilters));
	form->effectFilters->setItemDelegate(new VisibilityItemDelegate(form->effectFilters));

	setWindowTitle(FiltersTitle(zub_source_get_name(source)));

	form->actionRemoveFilter->setShortcut(QKeySequence(tr("Del")));
	// Adding the actions to the dialog is what makes their shortcuts work. They apply to the whole
	// window, and their slots pick the list that has the focus.
	addAction(form->actionRemoveFilter);
	addAction(form->actionMoveUp);
	addAction(form->actionMoveDown);

	hotkeyFilter.reset(CreateHotkeyForwardingFilter());
	installEventFilter(hotkeyFilter.get());

	// The end of an edit is reported by the delegate and not by the list, so it cannot be
	// connected by object name.
	connect(form->asyncFilters->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
		[this](QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
			AsyncFilterNameEdited(editor, (int)hint);
		});
	connect(form->effectFilters->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
		[this](QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
			EffectFilterNameEdited(editor, (int)hint);
		});

	QPushButton *close = form->buttonBox->button(QDialogButtonBox::Close);
	connect(close, &QPushButton::clicked, this, &QDialog::close);
	// Enter presses Close unless another control takes the key.
	close->setDefault(true);
	connect(form->buttonBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked,
		this, &ZUBBasicFilters::ResetFilters);

	const uint32_t flags = zub_source_get_output_flags(source);
	const bool audio = flags & ZUB_SOURCE_AUDIO;
	const bool async = flags & ZUB_SOURCE_ASYNC;
	const bool video = flags & ZUB_SOURCE_VIDEO;
	// Audio and video without async shows both lists, the upper one labelled for audio filters.
	// Adding async keeps both and the general label. Audio alone leaves just the upper list, with
	// the audio label; plain video leaves just the lower one.
	if (!async && !audio) {
		form->asyncWidget->setVisible(false);
		form->separatorLine->setVisible(false);
	}
	if (!video) {
		form->effectWidget->setVisible(false);
		form->separatorLine->setVisible(false);
	}
	if (!video || (audio && !async))
		form->asyncLabel->setText(FiltersUiText("Basic.Filters.AudioFilters"));
	SetPropertiesPaneVisible(false);

	// Counts the dialog as a place where the source is shown; the destructor takes this back.
	zub_source_inc_showing(source);

	if (video) {
		form->rightLayout->setContentsMargins(0, 0, 0, 0);
		form->preview->show();
		const zub_source_type type = zub_source_get_type(source);
		// For other types the preview stays on screen but nothing draws in it.
		if (type == ZUB_SOURCE_TYPE_INPUT || type == ZUB_SOURCE_TYPE_SCENE)
			connect(form->preview, &ZUBQTDisplay::DisplayCreated, this,
				[this](ZUBQTDisplay *display) {
					// The display is created some time after the widget, hence the signal. The
					// flag keeps a repeated signal from adding the callback twice, since it is
					// removed just once.
					if (!display->GetDisplay() || drawCallbackAdded)
						return;
					zub_display_add_draw_callback(display->GetDisplay(),
								      RenderFilterPreview, this);
					drawCallbackAdded = true;
				});
	} else {
		form->rightLayout->setContentsMargins(0, noPreviewTopMargin, 0, 0);
		form->preview->hide();
	}

	const struct {
		QWidget *widget;
		void (ZUBBasicFilters::*slot)();
	} renames[] = {{form->asyncWidget, &ZUBBasicFilters::RenameAsyncFilter},
		       {form->effectWidget, &ZUBBasicFilters::RenameEffectFilter}};
	// F2 is set once for each list area. The shortcut context limits it to the area that contains
	// the focus, so the two do not clash.
	for (const auto &r : renames) {
		auto *rename = new QAction(r.widget);
		rename->setShortcut(QKeySequence(Qt::Key_F2));
		rename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
		connect(rename, &QAction::triggered, this, r.slot);
		r.widget->addAction(rename);
	}

	// Comes last because selecting the first row already runs the slots that fill the settings
	// pane.
	ReloadFilterLists();
}

/* The draw callback goes first, whether or not the dialog was closed: a dialog destroyed
 * with its parent skips closeEvent, and the graphics thread must not draw the source
 * while it is released. */
ZUBBasicFilters::~ZUBBasicFilters()
{
	if (drawCallbackAdded)
		zub_display_remove_draw_callback(form->preview->GetDisplay(), RenderFilterPreview,
						 this);
	drawCallbackAdded = false;
	// Taken off while hotkeyFilter still owns the object.
	removeEventFilter(hotkeyFilter.get());

	zub_source_dec_showing(source);
	// Clearing may change the current row and so run the slots, which use the form and the source;
	// both must still exist here.
	ClearListWithWidgets(form->asyncFilters);
	ClearListWithWidgets(form->effectFilters);

	filterAddSignal.Disconnect();
	filterRemoveSignal.Disconnect();
	filterReorderSignal.Disconnect();
	sourceRemoveSignal.Disconnect();
	sourceRenameSignal.Disconnect();
	// This one is connected to the selected filter, if there is one, and not to the source.
	propertiesUpdateSignal.Disconnect();
	// Released after the signals are disconnected, because their handler belongs to the source.
	source = ZUBSource();
	form.reset();
}

// Does nothing when the parent does not offer MainWindowServices or there is no parent.
void ZUBBasicFilters::SaveProject()
{
	if (auto *services = dynamic_cast<MainWindowServices *>(mainWindow))
		services->SaveProject();
}

// Chooses the list from the filter's async flag alone. Adding, removing and reordering all ask
// here, so a filter is looked for in the list where it was put.
QListWidget *ZUBBasicFilters::ListFor(zub_source_t *filter) const
{
	const bool async = zub_source_get_output_flags(filter) & ZUB_SOURCE_ASYNC;
	return async ? static_cast<QListWidget *>(form->asyncFilters) : form->effectFilters;
}

// Adds the filter's row at the end of its list and, with focus, selects it, which also opens its
// settings.
void ZUBBasicFilters::AppendFilterRow(zub_source_t *filter, bool focus)
{
	QListWidget *list = ListFor(filter);
	auto *item = new QListWidgetItem();
	item->setFlags(item->flags() | Qt::ItemIsEditable);
	// This reference keeps the filter alive as long as the row exists; ItemFilter hands out the
	// pointer without one of its own.
	item->setData(Qt::UserRole, QVariant::fromValue(ZUBSource::Ref(filter)));
	list->addItem(item);
	if (focus)
		list->setCurrentItem(item);
	// The item has to be in the list before a widget can be set on it.
	AttachVisibilityItemWidget(list, item, filter);
}

// Enumeration callback. It selects nothing, because ReloadFilterLists chooses the row once the
// lists are full.
void ZUBBasicFilters::AddFilterListItem(zub_source_t *, zub_source_t *filter, void *param)
{
	static_cast<ZUBBasicFilters *>(param)->AppendFilterRow(filter, false);
}

void ZUBBasicFilters::AddFilter(ZUBSource filter, bool focus)
{
	if (filter)
		AppendFilterRow(filter, focus);
}

// Deletes the filter's row, logs the removal and saves. The argument is a reference of its own, so
// the filter can still be named after its row is gone.
void ZUBBasicFilters::RemoveFilter(ZUBSource filter)
{
	if (!filter)
		return;
	QListWidget *list = ListFor(filter);
	for (int i = 0; i < list->count(); i++) {
		QListWidgetItem *item = list->item(i);
		if (ItemFilter(item) != filter.get())
			continue;
		DeleteListItemAndWidget(list, item);
		break;
	}

	const char *filterName = zub_source_get_name(filter);
	const char *sourceName = zub_source_get_name(source);
	// The log line needs both names; without one of them the slot ends here, before the save.
	if (!filterName || !sourceName)
		return;
	blog(LOG_INFO, "User removed filter '%s' (%s) from source '%s'", filterName,
	     zub_source_get_id(filter), sourceName);
	SaveProject();
}

void ZUBBasicFilters::ReorderFilters()
{
	// The enumeration takes a plain function, so its state is passed through the param pointer.
	struct Counters {
		ZUBBasicFilters *self;
		int async = 0;
		int effect = 0;
	} counters{this};
	zub_source_enum_filters(
	    source,
	    [](zub_source_t *, zub_source_t *filter, void *param) {
		    auto *c = static_cast<Counters *>(param);
		    QListWidget *list = c->self->ListFor(filter);
		    // Each list counts its own rows. A chain of async A, effect E, async B gives A row 0,
		    // E row 0 and B row 1.
		    int &row = list == c->self->form->asyncFilters ? c->async : c->effect;
		    c->self->MoveFilterListItem(list, filter, row++);
	    },
	    &counters);
}

// Moves the filter's row to the given place, if it has one and is not there yet. ReorderFilters
// goes from the top down: for rows A, B, C and the chain C, A, B, it moves C from 2 to 0 and then
// finds A and B already in place.
void ZUBBasicFilters::MoveFilterListItem(QListWidget *list, zub_source_t *filter, int row)
{
	int found = -1;
	for (int i = 0; i < list->count(); i++) {
		if (ItemFilter(list->item(i)) == filter) {
			found = i;
			break;
		}
	}
	if (found < 0 || found == row)
		return;

	// Read before the row is taken out, since that makes another row current.
	const int current = list->currentRow();
	QListWidgetItem *item = TakeListItemDroppingWidget(list, found);
	list->insertItem(row, item);
	// The row's widget was dropped when the item was taken, so it needs a new one.
	AttachVisibilityItemWidget(list, item, filter);
	if (current == found)
		list->setCurrentRow(row);
}

// Rebuilds both lists from the chain and selects the first upper row, or the first lower one if
// the upper list is empty. It also saves the project, so opening the dialog saves too.
void ZUBBasicFilters::ReloadFilterLists()
{
	ClearListWithWidgets(form->effectFilters);
	ClearListWithWidgets(form->asyncFilters);
	zub_source_enum_filters(source, AddFilterListItem, this);

	if (form->asyncFilters->count() > 0)
		form->asyncFilters->setCurrentRow(0);
	else if (form->effectFilters->count() > 0)
		form->effectFilters->setCurrentRow(0);
	SaveProject();
}

void ZUBBasicFilters::on_asyncFilters_currentRowChanged(int row)
{
	ShowFilterProperties(row, true);
}

void ZUBBasicFilters::on_effectFilters_currentRowChanged(int row)
{
	ShowFilterProperties(row, false);
}

void ZUBBasicFilters::on_asyncFilters_GotFocus()
{
	// The lists share one pane. When the focus comes back to a list, its current row may be
	// unchanged and gives no signal, so the pane is switched here.
	ShowFilterProperties(form->asyncFilters->currentRow(), true);
	asyncListActive = true;
}

void ZUBBasicFilters::on_effectFilters_GotFocus()
{
	ShowFilterProperties(form->effectFilters->currentRow(), false);
	asyncListActive = false;
}

// Shows the settings of the filter in this row. A negative row, as Qt reports for no current row,
// removes the view and hides the pane.
void ZUBBasicFilters::ShowFilterProperties(int row, bool async)
{
	QListWidget *list = async ? static_cast<QListWidget *>(form->asyncFilters)
				  : form->effectFilters;
	zub_source_t *filter = row < 0 ? nullptr : ItemFilter(list->item(row));

	// The view of the same filter is kept, so moving the focus back to its list does not rebuild
	// the form. GetObject hands out a reference; it is returned at once and the pointer just
	// compared.
	if (filter && propertiesView) {
		zub_object_t *shown = propertiesView->GetObject();
		zub_object_release(shown);
		if (shown == reinterpret_cast<zub_object_t *>(filter))
			return;
	}

	if (propertiesView) {
		// Cut off first, so that the old filter no longer asks for reloads. deleteLater lets a
		// view that is still handling an event finish it, and the null pointer shows that there is
		// none.
		propertiesUpdateSignal.Disconnect();
		form->propertiesFrame->setVisible(false);
		propertiesView->hide();
		propertiesView->deleteLater();
		propertiesView = nullptr;
	}

	if (!filter)
		return;

	zub_data_t *settings = zub_source_get_settings(filter);
	propertiesView = new ZUBPropertiesView(settings, filter, FilterProperties,
					       ApplyFilterSettings, ApplyFilterSettingsNow, 0);
	propertiesUpdateSignal.Connect(zub_source_get_signal_handler(filter), "update_properties",
				       OnUpdateProperties, this);
	propertiesView->setMinimumHeight(150);
	SetPropertiesPaneVisible(form->asyncFilters->count() + form->effectFilters->count() > 0);
	form->propertiesLayout->addWidget(propertiesView);
	propertiesView->show();
	// The local reference is kept until the view has been built from the settings.
	zub_data_release(settings);
}

// The splitter handle can be dragged only when there is a preview and a pane to share the height.
void ZUBBasicFilters::SetPropertiesPaneVisible(bool show)
{
	const bool video = zub_source_get_output_flags(source) & ZUB_SOURCE_VIDEO;
	for (int i = 0; i < form->rightLayout->count(); i++)
		form->rightLayout->handle(i)->setEnabled(video && show);
	form->propertiesFrame->setVisible(show);
}

// The second argument, unnamed here, is not used.
void ZUBBasicFilters::ApplyFilterSettings(void *filter, zub_data_t *, zub_data_t *newSettings)
{
	zub_source_update(static_cast<zub_source_t *>(filter), newSettings);
}

void ZUBBasicFilters::ApplyFilterSettingsNow(void *filter, zub_data_t *settings)
{
	zub_source_update(static_cast<zub_source_t *>(filter), settings);
}

void ZUBBasicFilters::ResetFilters()
{
	QListWidget *list = asyncListActive ? static_cast<QListWidget *>(form->asyncFilters)
					    : form->effectFilters;
	// Without a current row the index is -1, item returns null and so does ItemFilter.
	zub_source_t *filter = ItemFilter(list->item(list->currentRow()));
	if (!filter)
		return;

	zub_data_t *settings = zub_source_get_settings(filter);
	zub_data_t *empty = zub_data_create();
	ApplyFilterSettings(filter, settings, empty);
	zub_data_clear(settings);
	// A view that defers updates is left to pass the change on; otherwise, or with no view, the
	// filter is updated at once.
	if (!propertiesView || !propertiesView->UpdatesDeferred())
		zub_source_update(filter, nullptr);
	// Follows the clearing, so that the fields show the values after the reset.
	if (propertiesView)
		propertiesView->RefreshProperties();
	zub_data_release(settings);
	zub_data_release(empty);
}

void ZUBBasicFilters::RenderFilterPreview(void *param, uint32_t cx, uint32_t cy)
{
	auto *self = static_cast<ZUBBasicFilters *>(param);
	zub_source_t *source = self->source;
	if (!source)
		return;

	// A source without a size counts as 1 by 1, which avoids a division by zero below.
	const uint32_t sx = std::max(zub_source_get_width(source), 1u);
	const uint32_t sy = std::max(zub_source_get_height(source), 1u);
	const double sourceAspect = (double)sx / (double)sy;
	const double windowAspect = (double)cx / (double)cy;
	float scale;
	int fittedWidth, fittedHeight;
	// Fits the source into the window without distortion. For a source of 1000 by 500, a window of
	// 1200 by 250 is wider in shape: the height decides, the scale is 0.5 and the picture 500 by
	// 250. In a window of 500 by 400 the width decides, with the same scale and size.
	if (windowAspect > sourceAspect) {
		scale = (float)cy / (float)sy;
		fittedWidth = (int)(cy * sourceAspect);
		fittedHeight = (int)cy;
	} else {
		scale = (float)cx / (float)sx;
		fittedWidth = (int)cx;
		fittedHeight = (int)(cx / sourceAspect);
	}

	gs_viewport_push();
	gs_projection_push();
	const bool previous = gs_set_linear_srgb(true);

	// The projection spans the source's own pixels, so it draws at its natural size and the
	// viewport does the scaling. In the two windows above the viewport starts at 600 - 250 = 350
	// across and at 200 - 125 = 75 down.
	gs_ortho(0.0f, (float)sx, 0.0f, (float)sy, -100.0f, 100.0f);
	gs_set_viewport((int)cx / 2 - fittedWidth / 2, (int)cy / 2 - fittedHeight / 2,
			(int)((float)sx * scale), (int)((float)sy * scale));
	zub_source_video_render(source);

	// The states are put back in reverse order, so that later drawing finds them unchanged.
	gs_set_linear_srgb(previous);
	gs_projection_pop();
	gs_viewport_pop();
}

void ZUBBasicFilters::closeEvent(QCloseEvent *event)
{
	QDialog::closeEvent(event);
	// A refused close leaves the dialog open, so the preview must keep drawing.
	if (!event->isAccepted())
		return;
	if (drawCallbackAdded)
		zub_display_remove_draw_callback(form->preview->GetDisplay(), RenderFilterPreview,
						 this);
	// Tells the destructor that the callback is already gone.
	drawCallbackAdded = false;
	SaveProject();
}

bool ZUBBasicFilters::nativeEvent(const QByteArray &, void *, long *)
{
	// False leaves the message to Qt's normal handling.
	return false;
}

void ZUBBasicFilters::OnFilterAdd(void *param, calldata_t *data)
{
	// The reference travels with the call, so the filter stays alive until the slot has run, even
	// if that is later. The true argument makes a newly added filter the selected one.
	ZUBSource filter = ZUBSource::Ref(static_cast<zub_source_t *>(calldata_ptr(data, "filter")));
	QMetaObject::invokeMethod(static_cast<ZUBBasicFilters *>(param), "AddFilter",
				  Q_ARG(ZUBSource, filter), Q_ARG(bool, true));
}

void ZUBBasicFilters::OnFilterRemove(void *param, calldata_t *data)
{
	ZUBSource filter = ZUBSource::Ref(static_cast<zub_source_t *>(calldata_ptr(data, "filter")));
	QMetaObject::invokeMethod(static_cast<ZUBBasicFilters *>(param), "RemoveFilter",
				  Q_ARG(ZUBSource, filter));
}

void ZUBBasicFilters::OnFilterReorder(void *param, calldata_t *)
{
	// Nothing is passed on, because the slot reads the whole order from the source when it runs.
	QMetaObject::invokeMethod(static_cast<ZUBBasicFilters *>(param), "ReorderFilters");
}

void ZUBBasicFilters::OnSourceRemove(void *param, calldata_t *)
{
	// Goes through close, so closeEvent detaches the preview and saves as for a close by the user.
	QMetaObject::invokeMethod(static_cast<ZUBBasicFilters *>(param), "close");
}

void ZUBBasicFilters::OnSourceRename(void *param, calldata_t *data)
{
	// The title is built at once, while the signal's data is valid, and the call carries its own
	// copy of the text.
	const QString title = FiltersTitle(calldata_string(data, "new_name"));
	QMetaObject::invokeMethod(static_cast<ZUBBasicFilters *>(param), "setWindowTitle",
				  Q_ARG(QString, title));
}

void ZUBBasicFilters::OnUpdateProperties(void *param, calldata_t *)
{
	auto *self = static_cast<ZUBBasicFilters *>(param);
	// The view pointer is read on the dialog's thread, since the selection may have changed after
	// the signal was sent. With the dialog as context, a queued call is dropped if the dialog is
	// destroyed first.
	QMetaObject::invokeMethod(self, [self]() {
		if (self->propertiesView)
			QMetaObject::invokeMethod(self->propertiesView, "ReloadProperties");
	});
}
