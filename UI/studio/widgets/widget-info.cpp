/* The settings form's bindings: a control's change written into the settings, the
 * visual update at once, the debounced update with the snapshot from before the burst,
 * the refresh a property asks for, and the dialogs of path, colour and font rows and the
 * button clicks. */
#include "widget-info.h"
#include "properties-view.h"
#include "frame-rate-row.h"
#include "properties-rules.h"
#include "dialog-helpers.h"
#include "properties-view-hooks.h"

#include <util/base.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QUrl>

// Turns a control's change into a write to the view's settings and schedules what follows from it.
// ControlChanged is the entry: it snapshots the settings if no burst is open, lets the handler for
// the property's type write the new value, then starts or restarts a single-shot timer and runs
// the visual update and the change signal. A handler that returns false, as after a cancelled
// dialog, ends the pass before those later steps. SettleUpdate closes the burst by handing over
// snapshot and settings; recently_updated marks the burst as open in between, and the destructor
// fires a pending timer early.
static int settleInterval = 500;

// Lambdas without captures convert to the plain function pointers of the table, so a test can
// supply ordinary functions instead.
static const PropertiesDialogFunctions kToolkitDialogs = {
	[](const QColor &initial, QWidget *parent, const QString &title,
	   QColorDialog::ColorDialogOptions options) {
		return QColorDialog::getColor(initial, parent, title, options);
	},
	[](bool *ok, const QFont &initial, QWidget *parent, const QString &title,
	   QFontDialog::FontDialogOptions options) {
		return QFontDialog::getFont(ok, initial, parent, title, options);
	},
};
static const PropertiesDialogFunctions *dialogs = &kToolkitDialogs;

void SetPropertiesDialogFunctions(const PropertiesDialogFunctions *functions)
{
	// Only the pointer is kept, so the caller's table has to outlive its use here.
	dialogs = functions ? functions : &kToolkitDialogs;
}

void WidgetInfo::SetSettleInterval(int msec)
{
	// Read at each start of the timer: a timer already running keeps its old interval, but the
	// next change restarts it with the new one.
	settleInterval = msec;
}

int WidgetInfo::SettleInterval()
{
	return settleInterval;
}

WidgetInfo::WidgetInfo(ZUBPropertiesView *view_, zub_property_t *prop, QWidget *widget_)
    : view(view_), property(prop), widget(widget_)
{
}

WidgetInfo::~WidgetInfo()
{
	if (update_timer) {
		update_timer->stop();
		// Emits the signal by name, so SettleUpdate runs through the usual connection. This has to
		// come before the snapshot is released below, because the callback receives it.
		QMetaObject::invokeMethod(update_timer, "timeout");
		update_timer->deleteLater();
	}
	zub_data_release(old_settings_cache);
}

void WidgetInfo::TogglePasswordEcho(bool checked)
{
	// The cast gives null for a control that is not a line edit, and the call then does nothing.
	if (auto *edit = qobject_cast<QLineEdit *>(widget))
		edit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}

void WidgetInfo::BoolChanged(const char *setting)
{
	auto *check = static_cast<QCheckBox *>(widget);
	// A partially checked box counts as false.
	zub_data_set_bool(view->settings, setting, check->checkState() == Qt::Checked);
}

void WidgetInfo::IntChanged(const char *setting)
{
	zub_data_set_int(view->settings, setting, static_cast<QSpinBox *>(widget)->value());
}

void WidgetInfo::FloatChanged(const char *setting)
{
	zub_data_set_double(view->settings, setting, static_cast<QDoubleSpinBox *>(widget)->value());
}

void WidgetInfo::TextChanged(const char *setting)
{
	QString text;
	// A text property may sit in either a multi-line or a single-line control; the cast tells
	// which.
	if (auto *multi = qobject_cast<QPlainTextEdit *>(widget))
		text = multi->toPlainText();
	else
		text = static_cast<QLineEdit *>(widget)->text();
	zub_data_set_string(view->settings, setting, text.toUtf8().constData());
}

bool WidgetInfo::PathChanged(const char *setting)
{
	const QString title = QString::fromUtf8(zub_property_description(property));
	const QString filter = QString::fromUtf8(zub_property_path_filter(property));
	const QString start = QString::fromUtf8(zub_property_path_default_path(property));

	QString path;
	switch (zub_property_path_type(property)) {
	case ZUB_PATH_FILE:
		path = PickOpenFile(view, title, start, filter);
		break;
	case ZUB_PATH_FILE_SAVE:
		path = PickSaveFile(view, title, start, filter);
		break;
	case ZUB_PATH_DIRECTORY:
		path = PickDirectory(view, title, start);
		break;
	}
	// An empty path means nothing was picked; the false return keeps ControlChanged from starting
	// an update.
	if (path.isEmpty())
		return false;

	static_cast<QLineEdit *>(widget)->setText(path);
	zub_data_set_string(view->settings, setting, path.toUtf8().constData());
	return true;
}

void WidgetInfo::ListChanged(const char *setting)
{
	auto *combo = static_cast<QComboBox *>(widget);
	QVariant data;
	if (zub_property_list_type(property) == ZUB_COMBO_TYPE_EDITABLE) {
		// An editable box stores what is typed, not the data of a matching item. With the integer
		// format, the text "42" is converted below and stored as 42.
		data = combo->currentText().toUtf8();
	} else {
		const int index = combo->currentIndex();
		// With no item selected the setting keeps its value, though ControlChanged still goes on
		// to its update steps.
		if (index < 0)
			return;
		data = combo->itemData(index);
	}

	switch (zub_property_list_format(property)) {
	case ZUB_COMBO_FORMAT_INT:
		zub_data_set_int(view->settings, setting, data.value<qlonglong>());
		break;
	case ZUB_COMBO_FORMAT_FLOAT:
		zub_data_set_double(view->settings, setting, data.value<double>());
		break;
	case ZUB_COMBO_FORMAT_STRING:
		zub_data_set_string(view->settings, setting, data.toByteArray().constData());
		break;
	default:
		break;
	}
}

bool WidgetInfo::ColorChanged(const char *setting, bool alpha)
{
	const QColor initial = ColorFromSetting(zub_data_get_int(view->settings, setting));
	QColorDialog::ColorDialogOptions options;
	if (alpha)
		options |= QColorDialog::ShowAlphaChannel;

	QColor color = dialogs->get_color(initial, view,
					  QString::fromUtf8(zub_property_description(property)),
					  options);
	// A cancelled colour dialog returns an invalid colour.
	if (!color.isValid())
		return false;
	// Without an alpha channel the stored colour is made fully opaque, even if the initial one was
	// not.
	if (!alpha)
		color.setAlpha(255);

	ShowColorOnLabel(static_cast<QLabel *>(widget), color, alpha);
	zub_data_set_int(view->settings, setting, ColorToSetting(color));
	return true;
}

bool WidgetInfo::FontChanged(const char *setting)
{
	zub_data_t *fontObj = zub_data_get_obj(view->settings, setting);
	QFont initial;
	if (fontObj)
		ApplyFontSetting(fontObj, initial, false);
	// The initial font has been filled by now, so the reference can go before the dialog opens.
	zub_data_release(fontObj);

	bool ok = false;
	const QFont font = dialogs->get_font(
	    &ok, initial, view,
	    QString::fromUtf8(PropertiesViewText("Basic.PropertiesWindow.SelectFont")),
	    QFontDialog::FontDialogOptions());
	if (!ok)
		return false;

	// One new object serves both the label's preview and the setting, so the two show the same
	// font.
	zub_data_t *chosen = zub_data_create();
	zub_data_set_string(chosen, "face", font.family().toUtf8().constData());
	zub_data_set_string(chosen, "style", font.styleName().toUtf8().constData());
	zub_data_set_int(chosen, "size", font.pointSize());
	zub_data_set_int(chosen, "flags", FontSettingFlags(font));

	ShowFontOnLabel(static_cast<QLabel *>(widget), QFont(), chosen);
	zub_data_set_obj(view->settings, setting, chosen);
	zub_data_release(chosen);
	return true;
}

void WidgetInfo::GroupChanged(const char *setting)
{
	auto *group = static_cast<QGroupBox *>(widget);
	// A group without a check box cannot be switched off, so it is stored as true.
	zub_data_set_bool(view->settings, setting, group->isCheckable() ? group->isChecked() : true);
}

void WidgetInfo::ButtonClicked()
{
	const char *url = zub_property_button_url(property);
	// A URL button with a null or empty address falls through to the core callback below.
	if (zub_property_button_type(property) == ZUB_BUTTON_URL && url && *url) {
		const QUrl link(QString::fromUtf8(url), QUrl::StrictMode);
		// Anything but http and https is dropped without a message. QUrl lower-cases the scheme,
		// so "HTTPS" passes too.
		if (!link.isValid() || (link.scheme() != "http" && link.scheme() != "https"))
			return;
		const QString text =
			QString::fromUtf8(PropertiesViewText("Basic.PropertiesView.UrlButton.Text")) +
			"\n\n" +
			QString::fromUtf8(PropertiesViewText("Basic.PropertiesView.UrlButton.Text.Url"))
				.arg(QString::fromUtf8(url));
		// No is the default button, so pressing Enter does not open the link.
		const QMessageBox::StandardButton answer = ZUBMessageBox::question(
			view->window(),
			QString::fromUtf8(PropertiesViewText("Basic.PropertiesView.UrlButton.OpenUrl")),
			text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
		if (answer == QMessageBox::Yes)
			QDesktopServices::openUrl(link);
		return;
	}

	if (!view->weakObj)
		return;
	zub_object_t *obj = view->GetObject();
	// A true result asks for a refresh; it is queued so that it runs after this click has been
	// handled.
	if (zub_property_button_clicked(property, obj))
		QMetaObject::invokeMethod(view, "RefreshProperties", Qt::QueuedConnection);
	zub_object_release(obj);
}

void WidgetInfo::ControlChanged()
{
	const char *setting = zub_property_name(property);
	const enum zub_property_type type = zub_property_get_type(property);
	if (type == ZUB_PROPERTY_INVALID)
		return;

	// Must precede the write below, or the snapshot would already hold the new value. Later
	// changes in the burst leave it alone; after a cancelled dialog the flag is still false, so
	// the next change takes a fresh one.
	if (!recently_updated) {
		zub_data_release(old_settings_cache);
		old_settings_cache = zub_data_create();
		zub_data_apply(old_settings_cache, view->settings);
	}

	switch (type) {
	case ZUB_PROPERTY_BOOL:
		BoolChanged(setting);
		break;
	case ZUB_PROPERTY_INT:
		IntChanged(setting);
		break;
	case ZUB_PROPERTY_FLOAT:
		FloatChanged(setting);
		break;
	case ZUB_PROPERTY_TEXT:
		TextChanged(setting);
		break;
	case ZUB_PROPERTY_PATH:
		if (!PathChanged(setting))
			return;
		break;
	case ZUB_PROPERTY_LIST:
		ListChanged(setting);
		break;
	case ZUB_PROPERTY_COLOR:
	case ZUB_PROPERTY_COLOR_ALPHA:
		if (!ColorChanged(setting, type == ZUB_PROPERTY_COLOR_ALPHA))
			return;
		break;
	// A click writes no setting, so it skips the timer, the visual update and the change signal.
	case ZUB_PROPERTY_BUTTON:
		ButtonClicked();
		return;
	case ZUB_PROPERTY_FONT:
		if (!FontChanged(setting))
			return;
		break;
	case ZUB_PROPERTY_FRAME_RATE:
		if (!FrameRateChanged(widget, setting, view->settings))
			return;
		break;
	case ZUB_PROPERTY_GROUP:
		GroupChanged(setting);
		break;
	// Other types write nothing here but still run the steps below.
	default:
		break;
	}

	if (!recently_updated) {
		recently_updated = true;
		update_timer = new QTimer();
		connect(update_timer, &QTimer::timeout, this, &WidgetInfo::SettleUpdate);
		// The timer has no parent and deletes itself after firing; update_timer is a QPointer and
		// turns null with it.
		connect(update_timer, &QTimer::timeout, update_timer, &QObject::deleteLater);
		update_timer->setSingleShot(true);
	}

	if (update_timer) {
		// Each change restarts the wait: with 500 ms, changes at 0, 200 and 400 ms give one update
		// at about 900 ms.
		update_timer->stop();
		update_timer->start(settleInterval);
	} else {
		blog(LOG_DEBUG, "No update timer or no callback!");
	}

	if (view->visUpdateCb && !view->deferUpdate) {
		zub_object_t *obj = view->GetObject();
		if (obj)
			view->visUpdateCb(obj, view->settings);
		zub_object_release(obj);
	}

	view->SignalChanged();

	if (zub_property_modified(property, view->settings)) {
		view->lastFocused = setting;
		// Queued, so the refresh runs from the event loop once this method and the control's
		// signal have returned.
		QMetaObject::invokeMethod(view, "RefreshProperties", Qt::QueuedConnection);
	}
}

void WidgetInfo::SettleUpdate()
{
	zub_object_t *obj = view->GetObject();
	if (!obj) {
		// With no object there is nobody to update, but the burst must still close, or the next
		// change would take no snapshot and create no timer.
		recently_updated = false;
		return;
	}
	// While updates are deferred the callback is skipped, yet the burst ends as usual and the
	// settings keep the new values.
	if (view->callback && !view->deferUpdate)
		view->callback(obj, old_settings_cache, view->settings);
	recently_updated = false;
	zub_object_release(obj);
}
