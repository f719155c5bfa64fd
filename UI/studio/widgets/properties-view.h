/* ZUBPropertiesView: the generated settings form of a core object (source, filter or
 * transition).  It asks the object for its property list, builds one form row per visible
 * property (label, control), binds every control to the object's settings through a
 * WidgetInfo (widget-info.h) and rebuilds itself when a property asks for it, keeping the
 * scroll position and the focus of the changed row.  The row builders of the plain kinds
 * live in properties-view-rows.cpp, the frame-rate row in frame-rate-row.h and the
 * editable-list row in editable-list-row.cpp.  Interface thread only. */
#pragma once

#include "visibility-item-widget.h"
#include "zub-wrappers.h"

#include <zub-properties.h>

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QColor;
class QFont;
class QFormLayout;
class QLabel;
class WidgetInfo;

/* The callbacks receive the object given to the view.  Pass functions of exactly these
 * types (a core function such as zub_source_properties goes through a small wrapper):
 * calling through a cast function pointer is undefined. */

/* The object's fresh property list; the view owns the result. */
typedef zub_properties_t *(*PropertiesReloadFn)(void *obj);
/* The fresh property list of a type id (zub_get_output_properties has this type). */
typedef zub_properties_t *(*PropertiesReloadTypeFn)(const char *type);
/* A burst of changes has settled: old_settings is a copy from before its first change. */
typedef void (*PropertiesUpdateFn)(void *obj, zub_data_t *old_settings, zub_data_t *new_settings);
/* One change has reached the settings. */
typedef void (*PropertiesVisualUpdateFn)(void *obj, zub_data_t *settings);

/* Sets font from a font settings object ("face", "style", "size", "flags").  With
 * limitSize the point size stays at most max(the font's current size, 28).  Flags only
 * switch attributes on: 1 bold, 2 italic, 4 underline, 8 strike-out. */
void ApplyFontSetting(zub_data_t *fontObj, QFont &font, bool limitSize);

/* The colour label of a colour row: the colour's name (#rrggbb, or #aarrggbb with alpha)
 * on a palette and background derived from the colour. */
void ShowColorOnLabel(QLabel *label, const QColor &color, bool alpha);
/* The font label of a font row: font set from fontObj with the size cap, text "face
 * style". */
void ShowFontOnLabel(QLabel *label, QFont font, zub_data_t *fontObj);

class ZUBPropertiesView : public VScrollArea
{
	Q_OBJECT

	friend class WidgetInfo;
	friend class ZUBFrameRatePropertyWidget;

      public:
	/* Holds a reference to settings and a weak reference to obj (which must exist now).
	 * The form is built on the next turn of the event loop.  Any callback but reload
	 * may be null; minLabelWidth 0 means no minimum. */
	ZUBPropertiesView(zub_data_t *settings, void *obj, PropertiesReloadFn reloadCallback,
			  PropertiesUpdateFn updateCallback,
			  PropertiesVisualUpdateFn visualUpdateCallback = nullptr,
			  int minLabelWidth = 0);
	/* The form of a type id, without an object: only settings changes and Changed(). */
	ZUBPropertiesView(zub_data_t *settings, const char *type,
			  PropertiesReloadTypeFn reloadCallback, int minLabelWidth = 0);
	/* The form of an object that is not a core object (a dialog building its own list):
	 * reloadCallback receives obj, which must outlive the view; only settings changes
	 * and Changed(). */
	struct PlainObject {
	};
	ZUBPropertiesView(zub_data_t *settings, void *obj, PropertiesReloadFn reloadCallback,
			  PlainObject, int minLabelWidth = 0);
	~ZUBPropertiesView() override;

	/* Whether the list carries the defer-update flag: then no callback is called. */
	bool UpdatesDeferred() const { return deferUpdate; }

	zub_data_t *Settings() const { return settings; }
	zub_properties_t *Properties() const { return properties; }
	/* The form container shown now (null before the first refresh). */
	QWidget *Content() const { return content; }
	/* The bindings of the current form, in creation order. */
	const std::vector<std::unique_ptr<WidgetInfo>> &Bindings() const { return bindings; }
	/* A strong reference to the object, null once it is gone; drop with
	 * zub_object_release. */
	zub_object_t *GetObject() const;

      public slots:
	void ReloadProperties();
	void RefreshProperties();
	void SignalChanged();

      signals:
	void PropertiesResized();
	void Changed();
	void PropertiesRefreshed();

      protected:
	void resizeEvent(QResizeEvent *event) override;

      private:
	using PropertiesHandle = OwnedHandle<zub_properties_t, zub_properties_destroy>;
	using DataHandle = OwnedHandle<zub_data_t, zub_data_release>;
	using WeakHandle = OwnedHandle<zub_weak_object_t, zub_weak_object_release>;

	/* Keeps settings and builds the form on the next turn of the event loop. */
	void Init(zub_data_t *settings);
	/* Creates a binding, connects signal to its ControlChanged, keeps it and sets the
	 * control's tooltip; returns control. */
	QWidget *BindControl(zub_property_t *prop, QWidget *control, const char *signal);
	/* Creates and keeps a binding without connecting anything. */
	WidgetInfo *AddBinding(zub_property_t *prop, QWidget *control);
	/* A label with the property's description, made for the row builders. */
	QLabel *MakeRowLabel(zub_property_t *prop) const;

	void AddPropertyRow(zub_property_t *prop, QFormLayout *layout);
	QWidget *AddCheckbox(zub_property_t *prop);
	QWidget *AddText(zub_property_t *prop, QFormLayout *layout, QLabel *&label);
	void AddPath(zub_property_t *prop, QFormLayout *layout, QLabel **label);
	void AddInt(zub_property_t *prop, QFormLayout *layout, QLabel **label);
	void AddFloat(zub_property_t *prop, QFormLayout *layout, QLabel **label);
	QWidget *AddList(zub_property_t *prop, bool &warning);
	void AddColor(zub_property_t *prop, QFormLayout *layout, QLabel *&label, bool alpha);
	QWidget *AddButton(zub_property_t *prop);
	void AddFont(zub_property_t *prop, QFormLayout *layout, QLabel *&label);
	void AddEditableList(zub_property_t *prop, QFormLayout *layout, QLabel *&label);
	void AddFrameRate(zub_property_t *prop, bool &warning, QFormLayout *layout,
			  QLabel *&label);
	void AddGroup(zub_property_t *prop, QFormLayout *layout);
	/* Adds the help marker of a property with a long description; returns the row's
	 * control (the bool row's container replaces its check box). */
	QWidget *AddHelpMarker(zub_property_t *prop, QLabel *label, QWidget *control);

	QWidget *content = nullptr;
	PropertiesHandle properties;
	DataHandle settings;
	WeakHandle weakObj;
	PropertiesReloadFn reloadCallback = nullptr;
	void *plainObj = nullptr;
	std::string type;
	PropertiesReloadTypeFn reloadTypeCallback = nullptr;
	PropertiesUpdateFn callback = nullptr;
	PropertiesVisualUpdateFn visUpdateCb = nullptr;
	int minSize;
	std::vector<std::unique_ptr<WidgetInfo>> bindings;
	std::string lastFocused;
	QWidget *lastWidget = nullptr;
	bool deferUpdate = false;
};
