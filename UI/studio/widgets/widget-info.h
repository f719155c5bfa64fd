/* WidgetInfo: the binding of one control of the settings form (ZUBPropertiesView) to its
 * property.  A change of the control is written into the view's settings, shown to the
 * object at once (visual update) and, once the control has been quiet for the settle
 * interval (500 ms), handed to the object as one update with a snapshot of the settings
 * from before the burst.  Path, colour and font rows open their dialogs here; buttons run
 * their core callback.  The editable-list operations are slots of the same class
 * (editable-list-row.cpp).  The toolkit's colour and font dialogs sit behind a
 * replaceable table so tests can answer them.  Interface thread only. */
#pragma once

#include <zub-properties.h>

#include <QColorDialog>
#include <QFontDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>

class ZUBPropertiesView;
class QWidget;

/* The colour and font dialogs, each with the signature of the QColorDialog / QFontDialog
 * static it stands for. */
struct PropertiesDialogFunctions {
	QColor (*get_color)(const QColor &initial, QWidget *parent, const QString &title,
			    QColorDialog::ColorDialogOptions options);
	QFont (*get_font)(bool *ok, const QFont &initial, QWidget *parent, const QString &title,
			  QFontDialog::FontDialogOptions options);
};

/* Replaces the table; null restores the toolkit's dialogs. */
void SetPropertiesDialogFunctions(const PropertiesDialogFunctions *functions);

class WidgetInfo : public QObject
{
	Q_OBJECT

      public:
	WidgetInfo(ZUBPropertiesView *view, zub_property_t *prop, QWidget *widget);
	/* Flushes a pending update: the update callback runs now with the snapshot. */
	~WidgetInfo() override;

	/* The quiet time after which a burst of changes becomes one update; 500 ms unless a
	 * test sets another.  Applies to bursts that start afterwards. */
	static void SetSettleInterval(int msec);
	static int SettleInterval();

	zub_property_t *Property() const { return property; }
	QWidget *Control() const { return widget; }
	/* The pending debounce timer, null between bursts. */
	QTimer *UpdateTimer() const { return update_timer; }

	/* Shows the password in clear while checked. */
	void TogglePasswordEcho(bool checked);

      public slots:
	void ControlChanged();

	void EditListAdd();
	void EditListAddText();
	void EditListAddFiles();
	void EditListAddDir();
	void EditListRemove();
	void EditListEdit();
	void EditListUp();
	void EditListDown();
	void EditListReordered(const QModelIndex &parent, int start, int end,
			       const QModelIndex &destination, int row);

      private:
	void SettleUpdate();

	void BoolChanged(const char *setting);
	void IntChanged(const char *setting);
	void FloatChanged(const char *setting);
	void TextChanged(const char *setting);
	bool PathChanged(const char *setting);
	void ListChanged(const char *setting);
	bool ColorChanged(const char *setting, bool alpha);
	bool FontChanged(const char *setting);
	void GroupChanged(const char *setting);
	void ButtonClicked();
	/* Writes the list widget's entries into the setting and runs ControlChanged. */
	void StoreEditableList();

	ZUBPropertiesView *view;
	zub_property_t *property;
	QWidget *widget;
	QPointer<QTimer> update_timer;
	bool recently_updated = false;
	zub_data_t *old_settings_cache = nullptr;
};
