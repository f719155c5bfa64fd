/* The settings form's life: construction, reload of the property list, refresh of the
 * whole form with its rows' common rules (labels, warning colour, help marker, focus
 * target), the bindings' registration and destruction. */
#include "properties-view.h"
#include "widget-info.h"
#include "properties-view-hooks.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>

// Runs the form as a cycle of fetch and rebuild. The constructors store where the property list
// comes from and queue ReloadProperties, which swaps in a fresh list and calls RefreshProperties.
// That drops the bindings and the old container, then sends each top-level property through
// AddPropertyRow, whose builders register new bindings by AddBinding or BindControl. Property
// pointers belong to the current list, and binding pointers last until the next refresh.
static const char *const kRedLabelStyle = "QLabel { color: red; }";

ZUBPropertiesView::ZUBPropertiesView(zub_data_t *settings_, void *obj,
				     PropertiesReloadFn reloadCallback_,
				     PropertiesUpdateFn updateCallback,
				     PropertiesVisualUpdateFn visualUpdateCallback, int minLabelWidth)
    : VScrollArea(nullptr),
      weakObj(zub_object_get_weak_object(static_cast<zub_object_t *>(obj))),
      reloadCallback(reloadCallback_),
      callback(updateCallback),
      visUpdateCb(visualUpdateCallback),
      minSize(minLabelWidth)
{
	Init(settings_);
}

ZUBPropertiesView::ZUBPropertiesView(zub_data_t *settings_, const char *type_,
				     PropertiesReloadTypeFn reloadCallback_, int minLabelWidth)
    : VScrollArea(nullptr), type(type_), reloadTypeCallback(reloadCallback_), minSize(minLabelWidth)
{
	Init(settings_);
}

// ReloadProperties recognises this mode by plainObj being non-null, so obj must not be null here.
// The weak reference stays empty.
ZUBPropertiesView::ZUBPropertiesView(zub_data_t *settings_, void *obj,
				     PropertiesReloadFn reloadCallback_, PlainObject, int minLabelWidth)
    : VScrollArea(nullptr), reloadCallback(reloadCallback_), plainObj(obj), minSize(minLabelWidth)
{
	Init(settings_);
}

void ZUBPropertiesView::Init(zub_data_t *settings_)
{
	// The handle releases one reference when it goes, so it needs one of its own besides the
	// caller's.
	zub_data_addref(settings_);
	settings.reset(settings_);
	setFrameShape(QFrame::NoFrame);
	// Queued, so the creator can still connect to PropertiesRefreshed before the first form is
	// built.
	QMetaObject::invokeMethod(this, "ReloadProperties", Qt::QueuedConnection);
}

/* Members go in reverse order of declaration: the bindings flush their pending updates
 * while the object's weak reference, the settings and the property list still exist. */
ZUBPropertiesView::~ZUBPropertiesView() = default;

zub_object_t *ZUBPropertiesView::GetObject() const
{
	return zub_weak_object_get_object(weakObj);
}

// Picks the source in a fixed order: the type callback, the plain object, then the weakly held
// object. If that last one has gone, the previous list stays and the form is rebuilt from it.
void ZUBPropertiesView::ReloadProperties()
{
	if (reloadTypeCallback) {
		/* No object applies the settings to a type's list: lists filled by modified
		 * callbacks (a device's modes) need them to show the saved values. */
		PropertiesHandle fresh(reloadTypeCallback(type.c_str()));
		zub_properties_apply_settings(fresh.get(), settings.get());
		std::swap(properties, fresh);
	} else if (plainObj) {
		PropertiesHandle fresh(reloadCallback(plainObj));
		std::swap(properties, fresh);
	} else {
		zub_object_t *obj = GetObject();
		if (obj) {
			PropertiesHandle fresh(reloadCallback(obj));
			std::swap(properties, fresh);
		}
		zub_object_release(obj);
	}

	deferUpdate = (zub_properties_get_flags(properties) & ZUB_PROPERTIES_DEFER_UPDATE) != 0;
	RefreshProperties();
}

void ZUBPropertiesView::RefreshProperties()
{
	int h = horizontalScrollBar() ? horizontalScrollBar()->value() : 0;
	int v = verticalScrollBar() ? verticalScrollBar()->value() : 0;

	// The bindings go before the controls they are tied to.
	bindings.clear();
	if (content)
		content->deleteLater();

	content = new QWidget();
	auto *layout = new QFormLayout(content);
	layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
	layout->setLabelAlignment(Qt::AlignRight);

	zub_property_t *property = zub_properties_first(properties);
	for (zub_property_t *p = property; p; zub_property_next(&p))
		AddPropertyRow(p, layout);

	setWidgetResizable(true);
	setWidget(content);
	// The positions are put back after setWidget, because a scroll bar clamps to its range and
	// that range depends on the new content.
	if (horizontalScrollBar())
		horizontalScrollBar()->setValue(h);
	if (verticalScrollBar())
		verticalScrollBar()->setValue(v);

	setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

	// Both are reset so that a later refresh does not pull the focus back. lastWidget points into
	// the form just built and would dangle after the next rebuild.
	lastFocused.clear();
	if (lastWidget) {
		lastWidget->setFocus(Qt::OtherFocusReason);
		lastWidget = nullptr;
	}

	// Tests the list itself, so a list whose properties are all invisible does not get this text.
	if (!property)
		layout->addWidget(new QLabel(PropertiesViewText("Basic.PropertiesWindow.NoProperties")));

	emit PropertiesRefreshed();
}

void ZUBPropertiesView::SignalChanged()
{
	emit Changed();
}

void ZUBPropertiesView::resizeEvent(QResizeEvent *event)
{
	emit PropertiesResized();
	VScrollArea::resizeEvent(event);
}

// The vector owns bindings through pointers, so the returned address stays valid while further
// rows make it grow.
WidgetInfo *ZUBPropertiesView::AddBinding(zub_property_t *prop, QWidget *control)
{
	bindings.push_back(std::make_unique<WidgetInfo>(this, prop, control));
	return bindings.back().get();
}

// ControlChanged takes no arguments, so signals with different parameters can all be connected to
// it. The control must already hold its value, or setting it would count as a change.
QWidget *ZUBPropertiesView::BindControl(zub_property_t *prop, QWidget *control, const char *signal)
{
	WidgetInfo *info = AddBinding(prop, control);
	connect(control, signal, info, SLOT(ControlChanged()));
	control->setToolTip(QString::fromUtf8(zub_property_long_description(prop)));
	return control;
}

QLabel *ZUBPropertiesView::MakeRowLabel(zub_property_t *prop) const
{
	return new QLabel(QString::fromUtf8(zub_property_description(prop)));
}

QWidget *ZUBPropertiesView::AddHelpMarker(zub_property_t *prop, QLabel *label, QWidget *control)
{
	const QString longDesc = QString::fromUtf8(zub_property_long_description(prop));
	// Dark text implies a light background: a red part of 32/255, about 0.13, picks help.svg, and
	// white text at 1.0 picks help_light.svg.
	const QString icon = palette().color(QPalette::Text).redF() < 0.5
				     ? QStringLiteral(":/res/images/help.svg")
				     : QStringLiteral(":/res/images/help_light.svg");
	const QString img = QStringLiteral("<img src='%1' style=' \t\t\t\tvertical-align: bottom;  "
					   "\t\t\t\t' />")
				    .arg(icon);

	if (label) {
		label->setText(QStringLiteral("<html>%1 %2</html>").arg(label->text(), img));
		label->setToolTip(longDesc);
		return control;
	}
	// Without a label the marker needs a check box to sit beside; other controls are returned
	// unchanged.
	auto *check = qobject_cast<QCheckBox *>(control);
	if (!check)
		return control;

	auto *container = new QWidget();
	auto *box = new QHBoxLayout(container);
	box->setContentsMargins(0, 0, 0, 0);
	box->setAlignment(Qt::AlignLeft);
	box->setSpacing(0);
	check->setText(QString::fromUtf8(zub_property_description(prop)));
	check->setToolTip(longDesc);
	auto *help = new QLabel(check);
	help->setText(QStringLiteral("<html> %1</html>").arg(img));
	help->setToolTip(longDesc);
	box->addWidget(check);
	box->addWidget(help);
	return container;
}

// A builder that returns a widget leaves the row to the end of this method. One that returns
// nothing has already added its row, so only the label is styled here. A group returns early and
// gets neither label nor help marker.
void ZUBPropertiesView::AddPropertyRow(zub_property_t *prop, QFormLayout *layout)
{
	if (!zub_property_visible(prop))
		return;

	const enum zub_property_type type = zub_property_get_type(prop);
	QLabel *label = nullptr;
	QWidget *widget = nullptr;
	bool warning = false;

	switch (type) {
	case ZUB_PROPERTY_BOOL:
		widget = AddCheckbox(prop);
		break;
	case ZUB_PROPERTY_INT:
		AddInt(prop, layout, &label);
		break;
	case ZUB_PROPERTY_FLOAT:
		AddFloat(prop, layout, &label);
		break;
	case ZUB_PROPERTY_TEXT:
		widget = AddText(prop, layout, label);
		break;
	case ZUB_PROPERTY_PATH:
		AddPath(prop, layout, &label);
		break;
	case ZUB_PROPERTY_LIST:
		widget = AddList(prop, warning);
		break;
	case ZUB_PROPERTY_COLOR:
		AddColor(prop, layout, label, false);
		break;
	case ZUB_PROPERTY_BUTTON:
		widget = AddButton(prop);
		break;
	case ZUB_PROPERTY_FONT:
		AddFont(prop, layout, label);
		break;
	case ZUB_PROPERTY_EDITABLE_LIST:
		AddEditableList(prop, layout, label);
		break;
	case ZUB_PROPERTY_FRAME_RATE:
		AddFrameRate(prop, warning, layout, label);
		break;
	case ZUB_PROPERTY_GROUP:
		AddGroup(prop, layout);
		return;
	case ZUB_PROPERTY_COLOR_ALPHA:
		AddColor(prop, layout, label, true);
		break;
	default:
		return;
	}

	// Check boxes and buttons already carry the description as their own text.
	if (widget && !label && type != ZUB_PROPERTY_BOOL && type != ZUB_PROPERTY_BUTTON)
		label = MakeRowLabel(prop);

	if (label) {
		if (warning)
			label->setStyleSheet(kRedLabelStyle);
		if (minSize) {
			label->setMinimumWidth(minSize);
			label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
		}
		if (!zub_property_enabled(prop))
			label->setEnabled(false);
	}

	if (!widget)
		return;
	if (!zub_property_enabled(prop))
		widget->setEnabled(false);

	if (zub_property_long_description(prop) && type != ZUB_PROPERTY_BUTTON)
		widget = AddHelpMarker(prop, label, widget);

	layout->addRow(label, widget);

	// Remembers the row that had the focus by its property name, since the old widget is gone;
	// RefreshProperties then focuses the new one.
	if (!lastFocused.empty() && lastFocused == zub_property_name(prop))
		lastWidget = widget;
}
