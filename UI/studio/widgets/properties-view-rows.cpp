/* The settings form's rows of the plain property kinds: check box, integer and float
 * numbers (with sliders), texts and passwords, paths, lists, colours, buttons, fonts and
 * groups.  Each builder reads the current value from the view's settings and creates the
 * row's binding. */
#include "properties-view.h"
#include "widget-info.h"
#include "double-slider.h"
#include "properties-rules.h"
#include "scroll-guarded.h"
#include "properties-view-hooks.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>

// Turns a property and its stored setting into one form row. A builder loads the value into its
// control first and connects the change signal last, so loading does not count as an edit; AddList
// alone reports a change by hand, when the stored value has no entry. Check boxes, lists, buttons
// and plain texts return their control and leave the row to the caller. Path, number, colour, font
// and password rows add themselves to the layout and hand back their label for styling. AddGroup
// feeds its children back through AddPropertyRow.
static QString LongDescription(zub_property_t *prop)
{
	return QString::fromUtf8(zub_property_long_description(prop));
}

static QPushButton *MakeSettingsButton(const QString &text)
{
	auto *button = new QPushButton(text);
	button->setProperty("themeID", QStringLiteral("settingsButtons"));
	return button;
}

// A field missing from fontObj leaves that part of font as the caller set it, so the incoming font
// doubles as the default. Without a face the style name stays untouched too.
void ApplyFontSetting(zub_data_t *fontObj, QFont &font, bool limitSize)
{
	zub_data_item_t *faceItem = zub_data_item_byname(fontObj, "face");
	if (faceItem) {
		font.setFamily(QString::fromUtf8(zub_data_get_string(fontObj, "face")));
		font.setStyleName(QString::fromUtf8(zub_data_get_string(fontObj, "style")));
		zub_data_item_release(&faceItem);
	}

	int size = static_cast<int>(zub_data_get_int(fontObj, "size"));
	if (size) {
		// With a 9 point label a stored 72 gives min(72, max(9, 28)) = 28, while 12 stays 12. A
		// font already at 32 points raises the cap to 32.
		if (limitSize)
			size = std::min(size, std::max(font.pointSize(), 28));
		font.setPointSize(size);
	}

	// The bits add up: 5 is 1 + 4, bold and underlined. A clear bit leaves the attribute as font
	// had it.
	const long long flags = zub_data_get_int(fontObj, "flags");
	if (flags & 1)
		font.setWeight(QFont::Bold);
	if (flags & 2)
		font.setItalic(true);
	if (flags & 4)
		font.setUnderline(true);
	if (flags & 8)
		font.setStrikeOut(true);
}

// A palette built from a single colour takes it as the window colour and derives a contrasting
// text colour, so the name stays readable: #ffcc00 gets black text, #202020 white. With alpha,
// opaque red reads #ffff0000 instead of #ff0000.
void ShowColorOnLabel(QLabel *label, const QColor &color, bool alpha)
{
	const QColor::NameFormat format = alpha ? QColor::HexArgb : QColor::HexRgb;
	const QPalette palette(color);
	label->setText(color.name(format));
	label->setPalette(palette);
	label->setStyleSheet(QStringLiteral("background-color :%1; color: %2;")
				     .arg(palette.color(QPalette::Window).name(format))
				     .arg(palette.color(QPalette::WindowText).name(format)));
}

// The text comes from fontObj rather than from font, so it names the stored face even where the
// system has to substitute another one.
void ShowFontOnLabel(QLabel *label, QFont font, zub_data_t *fontObj)
{
	ApplyFontSetting(fontObj, font, true);
	label->setFont(font);
	label->setText(QStringLiteral("%1 %2").arg(
		QString::fromUtf8(zub_data_get_string(fontObj, "face")),
		QString::fromUtf8(zub_data_get_string(fontObj, "style"))));
}

QWidget *ZUBPropertiesView::AddCheckbox(zub_property_t *prop)
{
	auto *check = new QCheckBox(QString::fromUtf8(zub_property_description(prop)));
	check->setCheckState(zub_data_get_bool(settings, zub_property_name(prop)) ? Qt::Checked
										   : Qt::Unchecked);
	return BindControl(prop, check, SIGNAL(stateChanged(int)));
}

// Plain and multi-line texts return their control and AddPropertyRow places it. A password needs
// two widgets in one cell, so that case adds the row itself, sets label and returns null, which
// tells the caller that the row is done.
QWidget *ZUBPropertiesView::AddText(zub_property_t *prop, QFormLayout *layout, QLabel *&label)
{
	const QString value = QString::fromUtf8(zub_data_get_string(settings, zub_property_name(prop)));
	const enum zub_text_type type = zub_property_text_type(prop);

	if (type == ZUB_TEXT_MULTILINE) {
		auto *edit = new QPlainTextEdit(value);
		edit->setTabStopDistance(40);
		if (zub_property_text_monospace(prop)) {
			QFont font(QStringLiteral("Courier"), -1, -1, false);
			font.setStyleHint(QFont::Monospace);
			edit->setFont(font);
		}
		// textChanged also fires for text set by code, unlike the line edit's textEdited. The
		// value therefore goes in through the constructor, before this connection exists.
		return BindControl(prop, edit, SIGNAL(textChanged()));
	}

	if (type == ZUB_TEXT_PASSWORD) {
		auto *subLayout = new QHBoxLayout();
		auto *edit = new QLineEdit(value);
		auto *show = new QPushButton(QString::fromUtf8(PropertiesViewText("Show")));
		show->setCheckable(true);
		edit->setEchoMode(QLineEdit::Password);
		subLayout->addWidget(edit);
		subLayout->addWidget(show);

		WidgetInfo *info = AddBinding(prop, edit);
		// The binding switches the echo mode; the second connection makes the caption name the
		// next click, Hide while the button is down and Show while it is up.
		connect(show, &QAbstractButton::toggled, info, &WidgetInfo::TogglePasswordEcho);
		connect(show, &QAbstractButton::toggled, show, [show](bool checked) {
			show->setText(QString::fromUtf8(PropertiesViewText(checked ? "Hide" : "Show")));
		});

		label = MakeRowLabel(prop);
		layout->addRow(label, subLayout);
		edit->setToolTip(LongDescription(prop));
		connect(edit, SIGNAL(textEdited(const QString &)), info, SLOT(ControlChanged()));
		return nullptr;
	}

	auto *edit = new QLineEdit(value);
	return BindControl(prop, edit, SIGNAL(textEdited(const QString &)));
}

void ZUBPropertiesView::AddPath(zub_property_t *prop, QFormLayout *layout, QLabel **label)
{
	auto *subLayout = new QHBoxLayout();
	auto *edit = new QLineEdit(QString::fromUtf8(zub_data_get_string(settings, zub_property_name(prop))));
	QPushButton *button = MakeSettingsButton(QString::fromUtf8(PropertiesViewText("Browse")));
	if (!zub_property_enabled(prop)) {
		edit->setEnabled(false);
		button->setEnabled(false);
	}
	// Read-only, so the path changes through the button and not by typing. A click runs
	// ControlChanged on the binding that holds this edit.
	edit->setReadOnly(true);
	edit->setToolTip(LongDescription(prop));
	subLayout->addWidget(edit);
	subLayout->addWidget(button);

	WidgetInfo *info = AddBinding(prop, edit);
	connect(button, SIGNAL(clicked()), info, SLOT(ControlChanged()));
	*label = MakeRowLabel(prop);
	layout->addRow(*label, subLayout);
}

// The spin box is the control bound to the setting and the optional slider mirrors it. A drag
// moves the spin box, whose valueChanged then makes the one report to the binding.
void ZUBPropertiesView::AddInt(zub_property_t *prop, QFormLayout *layout, QLabel **label)
{
	const bool enabled = zub_property_enabled(prop);
	const int value = static_cast<int>(zub_data_get_int(settings, zub_property_name(prop)));
	const int minVal = zub_property_int_min(prop);
	const int maxVal = zub_property_int_max(prop);
	const int step = zub_property_int_step(prop);
	auto *subLayout = new QHBoxLayout();

	auto *spin = new SpinBoxIgnoreScroll();
	spin->setEnabled(enabled);
	// The range must come before the value: a spin box clamps to its current range and starts with
	// 0 to 99, so a stored 500 set first would become 99. A stored value outside the property's
	// range is shown clamped.
	spin->setMinimum(minVal);
	spin->setMaximum(maxVal);
	spin->setSingleStep(step);
	spin->setValue(value);
	spin->setToolTip(LongDescription(prop));
	spin->setSuffix(QString::fromUtf8(zub_property_int_suffix(prop)));
	WidgetInfo *info = AddBinding(prop, spin);

	if (zub_property_int_type(prop) == ZUB_NUMBER_SLIDER) {
		auto *slider = new SliderIgnoreScroll();
		slider->setMinimum(minVal);
		slider->setMaximum(maxVal);
		slider->setPageStep(step);
		slider->setValue(value);
		slider->setOrientation(Qt::Horizontal);
		slider->setEnabled(enabled);
		subLayout->addWidget(slider);
		// The two-way link settles because valueChanged is emitted on a real change only: the
		// slider at 7 sets the spin box to 7, which sets the slider to the 7 it already has, and
		// the chain ends.
		connect(slider, SIGNAL(valueChanged(int)), spin, SLOT(setValue(int)));
		connect(spin, SIGNAL(valueChanged(int)), slider, SLOT(setValue(int)));
	}

	connect(spin, SIGNAL(valueChanged(int)), info, SLOT(ControlChanged()));
	subLayout->addWidget(spin);
	*label = MakeRowLabel(prop);
	layout->addRow(*label, subLayout);
}

void ZUBPropertiesView::AddFloat(zub_property_t *prop, QFormLayout *layout, QLabel **label)
{
	const double value = zub_data_get_double(settings, zub_property_name(prop));
	const double minVal = zub_property_float_min(prop);
	const double maxVal = zub_property_float_max(prop);
	const double step = zub_property_float_step(prop);
	auto *subLayout = new QHBoxLayout();

	auto *spin = new QDoubleSpinBox();
	if (!zub_property_enabled(prop))
		spin->setEnabled(false);
	// Precision goes first because QDoubleSpinBox rounds its range and value to the decimals in
	// force: at the default of two, a stored 0.001 would become 0.00. The count is raised but not
	// lowered, so coarse steps keep two decimals.
	const int decimals = FloatStepDecimals(step);
	if (decimals > spin->decimals())
		spin->setDecimals(decimals);
	spin->setMinimum(minVal);
	spin->setMaximum(maxVal);
	spin->setSingleStep(step);
	spin->setValue(value);
	spin->setToolTip(LongDescription(prop));
	spin->setSuffix(QString::fromUtf8(zub_property_float_suffix(prop)));
	WidgetInfo *info = AddBinding(prop, spin);

	if (zub_property_float_type(prop) == ZUB_NUMBER_SLIDER) {
		auto *slider = new DoubleSlider();
		slider->SetDoubleRange(minVal, maxVal, step, value);
		slider->setOrientation(Qt::Horizontal);
		subLayout->addWidget(slider);
		connect(slider, SIGNAL(doubleValChanged(double)), spin, SLOT(setValue(double)));
		connect(spin, SIGNAL(valueChanged(double)), slider, SLOT(setDoubleVal(double)));
	}

	connect(spin, SIGNAL(valueChanged(double)), info, SLOT(ControlChanged()));
	subLayout->addWidget(spin);
	*label = MakeRowLabel(prop);
	layout->addRow(*label, subLayout);
}

// The entry's typed value becomes its item data, which FindListEntry searches later in place of
// the visible text. A format outside the three handled here leaves the data empty.
static void AddComboItem(QComboBox *combo, zub_property_t *prop, enum zub_combo_format format,
			 size_t idx)
{
	const QString text = QString::fromUtf8(zub_property_list_item_name(prop, idx));
	QVariant data;
	if (format == ZUB_COMBO_FORMAT_INT)
		data = QVariant::fromValue<qlonglong>(zub_property_list_item_int(prop, idx));
	else if (format == ZUB_COMBO_FORMAT_FLOAT)
		data = zub_property_list_item_float(prop, idx);
	else if (format == ZUB_COMBO_FORMAT_STRING)
		data = QByteArray(zub_property_list_item_string(prop, idx));
	combo->addItem(QIcon(), text, data);

	if (!zub_property_list_item_disabled(prop, idx))
		return;
	const int row = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
	if (row < 0)
		return;
	QAbstractItemModel *model = combo->model();
	// An entry without flags cannot be picked. AddList tests for the same empty flags when it
	// decides on the warning.
	if (auto *items = qobject_cast<QStandardItemModel *>(model))
		items->item(row)->setFlags(Qt::NoItemFlags);
}

/* The entry whose data is the stored value.  Doubles are matched by value: the toolkit
 * compares a double entry with a text through its shortest form ("29.97"), which the
 * six-decimal text of the value ("29.970000") never equals, so the stored value would
 * never be found and the first entry would overwrite it. */
static int FindListEntry(QComboBox *combo, enum zub_combo_format format, const QVariant &text,
			 double number)
{
	if (format == ZUB_COMBO_FORMAT_FLOAT)
		return combo->findData(number, Qt::UserRole, Qt::MatchExactly);
	return combo->findData(text, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

QWidget *ZUBPropertiesView::AddList(zub_property_t *prop, bool &warning)
{
	const char *name = zub_property_name(prop);
	const enum zub_combo_type type = zub_property_list_type(prop);
	const enum zub_combo_format format = zub_property_list_format(prop);
	auto *combo = new QComboBox();

	const size_t count = zub_property_list_item_count(prop);
	for (size_t i = 0; i < count; i++)
		AddComboItem(combo, prop, format, i);
	// Must precede the lineEdit() call below, since a combo box has no line edit until it is
	// editable.
	if (type == ZUB_COMBO_TYPE_EDITABLE)
		combo->setEditable(true);
	combo->setMaxVisibleItems(40);
	combo->setToolTip(LongDescription(prop));

	const QString value = ListValueText(settings, name, format, false);
	if (type == ZUB_COMBO_TYPE_EDITABLE) {
		combo->lineEdit()->setText(value);
		return BindControl(prop, combo, SIGNAL(editTextChanged(const QString &)));
	}

	const int idx = FindListEntry(combo, format, value.toUtf8(),
				      zub_data_get_double(settings, name));
	if (idx != -1)
		combo->setCurrentIndex(idx);

	if (zub_data_has_autoselect_value(settings, name)) {
		const QString autoselect = ListValueText(settings, name, format, true);
		const int found = FindListEntry(combo, format, autoselect,
						zub_data_get_autoselect_double(settings, name));
		const int current = combo->currentIndex();
		// When the automatic choice differs from the current entry, that entry's text is rebuilt
		// from both names, the current one first. Its data is untouched, so the value behind it
		// stays the same.
		if (found != -1 && found != current) {
			const QString text =
				QString::fromUtf8(PropertiesViewText("Basic.PropertiesWindow.AutoSelectFormat"))
					.arg(combo->itemText(current), combo->itemText(found));
			combo->setItemText(current, text);
		}
	}

	QAbstractItemModel *model = combo->model();
	// Warns when the stored value belongs to a disabled entry; AddPropertyRow then turns the label
	// red. A value that is not in the list gives no warning.
	warning = idx != -1 && model->flags(model->index(idx, 0)) == Qt::NoItemFlags;

	WidgetInfo *info = AddBinding(prop, combo);
	connect(combo, SIGNAL(currentIndexChanged(int)), info, SLOT(ControlChanged()));
	// Without a match the combo stays on the first entry, which Qt selected while the list was
	// filled before the signal was connected. The call by hand brings the settings in line with
	// the entry shown.
	if (idx == -1)
		info->ControlChanged();
	return combo;
}

void ZUBPropertiesView::AddColor(zub_property_t *prop, QFormLayout *layout, QLabel *&label,
				 bool alpha)
{
	QColor color = ColorFromSetting(zub_data_get_int(settings, zub_property_name(prop)));
	// The stored alpha is overridden for plain colours, so one saved with alpha 0 still shows as
	// opaque.
	if (!alpha)
		color.setAlpha(255);

	QPushButton *button = MakeSettingsButton(
		QString::fromUtf8(PropertiesViewText("Basic.PropertiesWindow.SelectColor")));
	button->setToolTip(LongDescription(prop));
	auto *colorLabel = new QLabel();
	if (!zub_property_enabled(prop)) {
		button->setEnabled(false);
		colorLabel->setEnabled(false);
	}

	colorLabel->setFrameStyle(QFrame::Sunken | QFrame::Panel);
	ShowColorOnLabel(colorLabel, color, alpha);
	colorLabel->setAutoFillBackground(true);
	colorLabel->setAlignment(Qt::AlignCenter);
	colorLabel->setToolTip(LongDescription(prop));

	auto *subLayout = new QHBoxLayout();
	subLayout->setContentsMargins(0, 0, 0, 0);
	subLayout->addWidget(colorLabel);
	subLayout->addWidget(button);

	WidgetInfo *info = AddBinding(prop, colorLabel);
	connect(button, SIGNAL(clicked()), info, SLOT(ControlChanged()));
	label = MakeRowLabel(prop);
	layout->addRow(label, subLayout);
}

QWidget *ZUBPropertiesView::AddButton(zub_property_t *prop)
{
	QPushButton *button = MakeSettingsButton(QString::fromUtf8(zub_property_description(prop)));
	// Maximum keeps the button at its natural size, although the form stretches fields that are
	// able to grow.
	button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
	return BindControl(prop, button, SIGNAL(clicked()));
}

void ZUBPropertiesView::AddFont(zub_property_t *prop, QFormLayout *layout, QLabel *&label)
{
	// An owned reference, released below once the label has taken its font and text from it.
	zub_data_t *fontObj = zub_data_get_obj(settings, zub_property_name(prop));
	QPushButton *button = MakeSettingsButton(
		QString::fromUtf8(PropertiesViewText("Basic.PropertiesWindow.SelectFont")));
	button->setToolTip(LongDescription(prop));
	auto *fontLabel = new QLabel();
	if (!zub_property_enabled(prop)) {
		button->setEnabled(false);
		fontLabel->setEnabled(false);
	}

	ShowFontOnLabel(fontLabel, fontLabel->font(), fontObj);
	fontLabel->setFrameStyle(QFrame::Sunken | QFrame::Panel);
	fontLabel->setAlignment(Qt::AlignCenter);
	fontLabel->setToolTip(LongDescription(prop));
	zub_data_release(fontObj);

	auto *subLayout = new QHBoxLayout();
	subLayout->setContentsMargins(0, 0, 0, 0);
	subLayout->addWidget(fontLabel);
	subLayout->addWidget(button);

	WidgetInfo *info = AddBinding(prop, fontLabel);
	connect(button, SIGNAL(clicked()), info, SLOT(ControlChanged()));
	label = MakeRowLabel(prop);
	layout->addRow(label, subLayout);
}

// Groups nest by recursion: AddPropertyRow fills the inner layout and comes back here for a group
// inside a group. The children's bindings are therefore registered before the group's own.
void ZUBPropertiesView::AddGroup(zub_property_t *prop, QFormLayout *layout)
{
	const bool checkable = zub_property_group_type(prop) == ZUB_GROUP_CHECKABLE;
	auto *group = new QGroupBox(QString::fromUtf8(zub_property_description(prop)));
	group->setCheckable(checkable);
	group->setChecked(checkable ? zub_data_get_bool(settings, zub_property_name(prop)) : true);
	group->setAccessibleName(QStringLiteral("group"));
	group->setEnabled(zub_property_enabled(prop));

	auto *subLayout = new QFormLayout();
	subLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
	group->setLayout(subLayout);
	for (zub_property_t *p = zub_properties_first(zub_property_group_content(prop)); p;
	     zub_property_next(&p))
		AddPropertyRow(p, subLayout);

	// rowCount() is one past the last row, so the group is appended, across both columns and
	// without a label.
	layout->setWidget(layout->rowCount(), QFormLayout::SpanningRole, group);
	WidgetInfo *info = AddBinding(prop, group);
	connect(group, SIGNAL(toggled(bool)), info, SLOT(ControlChanged()));
}
