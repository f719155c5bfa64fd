// The form's rows: which control each property kind becomes, with its label, tooltip and
// enabled state, and the rules of the number, list, colour, font and help-marker rows.
#include "properties-view-test.h"
#include "double-slider.h"
#include "frame-rate-row.h"
#include "properties-rules.h"
#include "ui-locale.h"

#include <core/modules/zub-properties-internal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

using namespace formtest;

namespace
{

// Expected texts come from the same kind of key lookup as the interface's, so the checks compare
// with whatever text the key yields instead of a fixed English one.
QString Text(const char *key)
{
	return QString::fromUtf8(LookupUiText(key));
}

// One expected row. The tooltip is an empty string, not null, where none is wanted, because it is
// compared for every row, while a null label skips the label check.
struct RowCase {
	const char *name;
	// Compared as an exact class name, so renaming a control class or adding a subclass with its
	// own meta-object changes what has to stand here.
	const char *controlClass;
	const char *label; /* null: the row has none */
	const char *tooltip;
	bool enabled;
};

// Each name must exist in the default form, including the rows nested in groups, because the
// bindings are looked up by name alone.
const RowCase kRows[] = {
	{"bool", "QCheckBox", nullptr, "Turns it on", true},
	{"int", "SpinBoxIgnoreScroll", "Integer", "", true},
	{"int_slider", "SpinBoxIgnoreScroll", "Integer slider", "", true},
	{"float_milli", "QDoubleSpinBox", "Milli", "", true},
	{"float_slider", "QDoubleSpinBox", "Float slider", "", false},
	{"text", "QLineEdit", "Text", "", true},
	{"password", "QLineEdit", "Password", "", true},
	{"multiline", "QPlainTextEdit", "Lines", "", true},
	{"path_file", "QLineEdit", "Open file", "", true},
	{"list_int", "QComboBox", "Integers", "", true},
	{"list_editable", "QComboBox", "Free text", "", true},
	{"color", "QLabel", "Colour", "", true},
	{"color_alpha", "QLabel", "Colour with alpha", "", true},
	{"button", "QPushButton", nullptr, "", true},
	{"font", "QLabel", "Font", "", true},
	{"strings", "QListWidget", "Strings", "", true},
	{"frame_rate", "ZUBFrameRatePropertyWidget", "Frame rate", "", true},
	{"group", "QGroupBox", nullptr, "", true},
	{"group_text", "QLineEdit", "Inner text", "", true},
	/* Inside the unchecked checkable group. */
	{"checkable_bool", "QCheckBox", nullptr, "", false},
};

zub_properties_t *EmptyList(void *)
{
	return zub_properties_create();
}

zub_properties_t *NoList(void *)
{
	return nullptr;
}

// Has two properties but shows neither, which separates "the list is empty" from "the list
// produced no rows".
zub_properties_t *InvisibleList(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_set_visible(zub_properties_add_bool(props, "hidden_bool", "Hidden"), false);
	zub_property_set_visible(zub_properties_add_text(props, "hidden_text", "Hidden text",
							 ZUB_TEXT_DEFAULT),
				 false);
	return props;
}

/* Codes outside 1 to 13 (within the enumeration's range) around one ordinary row. */
zub_properties_t *OddCodes(void *)
{
	// The add functions only create known kinds, so the type field is overwritten afterwards. The
	// codes 14 and 15 still fit in the four bits that 13 needs, which keeps the casts defined.
	zub_properties_t *props = zub_properties_create();
	zub_properties_add_bool(props, "zero", "Zero")->type = ZUB_PROPERTY_INVALID;
	zub_properties_add_text(props, "plain", "Plain", ZUB_TEXT_DEFAULT);
	zub_properties_add_bool(props, "fourteen", "Fourteen")->type =
		static_cast<zub_property_type>(14);
	zub_properties_add_bool(props, "fifteen", "Fifteen")->type =
		static_cast<zub_property_type>(15);
	return props;
}

// Returns null when the form has no such label, so callers can check for both its presence and its
// absence.
QLabel *NoPropertiesLabel(ZUBPropertiesView *view)
{
	return RowLabel(view, Text("Basic.PropertiesWindow.NoProperties"));
}

} // namespace

TEST_F(FormTest, EveryKindBecomesItsControl)
{
	MakeView();
	for (const RowCase &row : kRows) {
		SCOPED_TRACE(row.name);
		WidgetInfo *info = Binding(view.get(), row.name);
		// Ends the whole test rather than this one row, because the following lines dereference
		// the binding.
		ASSERT_NE(info, nullptr);
		QWidget *control = info->Control();
		EXPECT_STREQ(control->metaObject()->className(), row.controlClass);
		EXPECT_EQ(control->toolTip(), QString::fromUtf8(row.tooltip));
		// Qt counts a disabled ancestor here too, so "checkable_bool" reads as disabled because
		// its group box is unchecked.
		EXPECT_EQ(control->isEnabled(), row.enabled);
		if (row.label) {
			EXPECT_NE(RowLabel(view.get(), QString::fromUtf8(row.label)), nullptr);
		}
	}
	// This form has properties, so the placeholder text must not appear beside the rows.
	EXPECT_EQ(NoPropertiesLabel(view.get()), nullptr);

	/* Rows without a label of their own. */
	for (const char *description : {"Switch", "Refresh", "Group", "Checkable switch"})
		EXPECT_EQ(RowLabel(view.get(), description), nullptr) << description;

	/* Kind details. */
	EXPECT_EQ(Control<QLineEdit>(view.get(), "password")->echoMode(), QLineEdit::Password);
	EXPECT_TRUE(Control<QLineEdit>(view.get(), "path_file")->isReadOnly());
	QFont mono = Control<QPlainTextEdit>(view.get(), "multiline")->font();
	// QFont reports the family that was asked for, not the one the system resolved, so this holds
	// on machines without Courier. The monospace hint checked next steers the substitution there.
	EXPECT_EQ(mono.family(), "Courier");
	EXPECT_EQ(mono.styleHint(), QFont::Monospace);
	// Qt's own default is 80, so 40 proves that the row sets the distance itself.
	EXPECT_EQ(Control<QPlainTextEdit>(view.get(), "multiline")->tabStopDistance(), 40);
	EXPECT_EQ(Control<QSpinBox>(view.get(), "int")->suffix(), " px");
	EXPECT_EQ(Control<QSpinBox>(view.get(), "int")->value(), 10);
	EXPECT_EQ(Control<QDoubleSpinBox>(view.get(), "float_milli")->suffix(), " s");
	EXPECT_TRUE(Control<QComboBox>(view.get(), "list_editable")->isEditable());
	EXPECT_EQ(Control<QComboBox>(view.get(), "list_int")->maxVisibleItems(), 40);
	EXPECT_EQ(Control<QPushButton>(view.get(), "button")->property("themeID").toString(),
		  "settingsButtons");
	EXPECT_FALSE(Control<QGroupBox>(view.get(), "group")->isCheckable());
	EXPECT_TRUE(Control<QGroupBox>(view.get(), "checkable")->isCheckable());
	EXPECT_FALSE(Control<QGroupBox>(view.get(), "checkable")->isChecked());
	// The accessible name is the property's name "group", not its visible title "Group".
	EXPECT_EQ(Control<QGroupBox>(view.get(), "group")->accessibleName(), "group");
	/* Nested rows sit inside their group box. */
	EXPECT_TRUE(Control<QGroupBox>(view.get(), "group")
			    ->isAncestorOf(Control<QLineEdit>(view.get(), "group_text")));
}

TEST_F(FormTest, NoPropertiesLabelOnlyForAnEmptyList)
{
	// A callback that returns no list at all must give the same form as one that returns an empty
	// list.
	for (PropertiesReloadFn reload : {EmptyList, NoList}) {
		MakeView(reload);
		ASSERT_NE(NoPropertiesLabel(view.get()), nullptr);
		// The search is recursive, so a count of 1 means that the label is the only widget, with
		// no leftover container around it.
		EXPECT_EQ(view->Content()->findChildren<QWidget *>().size(), 1);
		EXPECT_TRUE(view->Bindings().empty());
	}

	MakeView(InvisibleList);
	EXPECT_EQ(NoPropertiesLabel(view.get()), nullptr);
	// Neither rows nor the placeholder: the label depends on the list having no properties, not on
	// the form ending up without rows.
	EXPECT_TRUE(view->Content()->findChildren<QWidget *>().isEmpty());
	EXPECT_TRUE(view->Bindings().empty());
}

TEST_F(FormTest, PropertyCodesOutsideTheKindsMakeNoRow)
{
	MakeView(OddCodes);
	// Only "plain" may be bound. The assertion also guards the index 0 used on the next line.
	ASSERT_EQ(view->Bindings().size(), 1u);
	EXPECT_STREQ(zub_property_name(view->Bindings()[0]->Property()), "plain");
	for (const char *description : {"Zero", "Fourteen", "Fifteen"})
		EXPECT_EQ(RowLabel(view.get(), description), nullptr);
	// A bool row carries its text in the check box and not in a label, so the label checks above
	// could not notice one. The three altered properties began as bools, hence the search for
	// check boxes.
	EXPECT_EQ(view->Content()->findChildren<QCheckBox *>().size(), 0);
	/* Back to a kind the list can free. */
	for (zub_property_t *p = zub_properties_first(view->Properties()); p; zub_property_next(&p))
		if (std::string(zub_property_name(p)) != "plain")
			p->type = ZUB_PROPERTY_BOOL;
}

TEST(FormRules, FloatStepDecimals)
{
	// The result is the number of places needed to show the step: 0.001 needs 3, 0.3 needs 1 and
	// whole steps need none. A step of 0.0000000001 would need 10, but the result stops at 8.
	const struct {
		double step;
		int decimals;
	} cases[] = {{0.001, 3}, {0.3, 1}, {0.0000000001, 8}, {0.5, 1}, {1.0, 0}, {5.0, 0}};
	for (const auto &c : cases)
		EXPECT_EQ(FloatStepDecimals(c.step), c.decimals) << c.step;
}

TEST_F(FormTest, NumberRowsTakeDecimalsAndSteps)
{
	MakeView();
	/* Wanted decimals apply only above the spin box's default of 2. */
	const struct {
		const char *name;
		int decimals;
	} floats[] = {{"float_milli", 3}, {"float_slider", 2}, {"float_tiny", 8}, {"float_whole", 2}};
	// "float_tiny" reaches the cap of 8 places. "float_whole" needs fewer than the spin box
	// already shows, so it stays at 2 instead of dropping to 0.
	for (const auto &f : floats)
		EXPECT_EQ(Control<QDoubleSpinBox>(view.get(), f.name)->decimals(), f.decimals)
			<< f.name;

	SliderIgnoreScroll *intSlider = nullptr;
	DoubleSlider *disabledSlider = nullptr;
	// A row's binding gives its spin box, so the sliders have to be searched for. With several
	// integer sliders the last one found would win, so the form should hold just one.
	for (SliderIgnoreScroll *slider : view->Content()->findChildren<SliderIgnoreScroll *>()) {
		// The search for the base type returns the floating-point sliders as well, so the cast has
		// to sort them out first. The floating-point slider wanted here is recognised by its top
		// position, 3.
		auto *doubleSlider = qobject_cast<DoubleSlider *>(slider);
		if (!doubleSlider)
			intSlider = slider;
		else if (doubleSlider->maximum() == 3)
			disabledSlider = doubleSlider;
	}
	ASSERT_NE(intSlider, nullptr);
	// The property's step of 5 goes to the slider's page step and to the spin box, while the
	// slider's single step stays at 1.
	EXPECT_EQ(intSlider->pageStep(), 5);
	EXPECT_EQ(intSlider->singleStep(), 1);
	EXPECT_EQ(Control<QSpinBox>(view.get(), "int_slider")->singleStep(), 5);

	/* The disabled float row: spin box off, slider on (at 0.6 = position 2). */
	ASSERT_NE(disabledSlider, nullptr);
	EXPECT_TRUE(disabledSlider->isEnabled());
	EXPECT_FALSE(Control<QDoubleSpinBox>(view.get(), "float_slider")->isEnabled());
	EXPECT_EQ(disabledSlider->value(), 2);

	/* The slider and the spin box follow each other. */
	intSlider->setValue(35);
	EXPECT_EQ(Control<QSpinBox>(view.get(), "int_slider")->value(), 35);
	// The slider has no binding of its own here, so the stored 35 shows that its movement reached
	// the settings through the row.
	EXPECT_EQ(zub_data_get_int(settings, "int_slider"), 35);
}

TEST_F(FormTest, ListRowsFindTheStoredValue)
{
	// Each case stores a value, then names the entry the combo box must open on and whether the
	// row's label turns red. A value with no entry, such as "zzz", opens on the first one without
	// red; 1 opens on "Medium", which is red because that entry is disabled.
	const struct {
		const char *name;
		std::function<void()> store;
		QString currentText;
		bool red;
	} cases[] = {
		{"list_string", [this] { zub_data_set_string(settings, "list_string", "zzz"); },
		 "Alpha", false},
		{"list_int", [this] { zub_data_set_int(settings, "list_int", 1); }, "Medium", true},
		{"list_int", [this] { zub_data_set_int(settings, "list_int", -2); }, "High", false},
		/* 29.97 is searched as the text "29.970000". */
		{"list_float", [this] { zub_data_set_double(settings, "list_float", 29.97); },
		 "29.97", false},
		{"list_float", [this] { zub_data_set_double(settings, "list_float", 30.0); }, "30",
		 false},
		{"list_string", [this] { zub_data_set_string(settings, "list_string", "g"); },
		 "Gamma", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The value must be stored before the form is built, since the row picks its entry while
		// it is being made.
		c.store();
		MakeView();
		auto *combo = Control<QComboBox>(view.get(), c.name);
		EXPECT_EQ(combo->currentText(), c.currentText);
		QLabel *label = RowLabel(view.get(), c.name == std::string("list_int")
							     ? "Integers"
							     : (c.name == std::string("list_float")
									? "Rates"
									: "Letters"));
		ASSERT_NE(label, nullptr);
		// Comparing two booleans checks both directions, so a label that is red without reason
		// fails as well.
		EXPECT_EQ(label->styleSheet() == "QLabel { color: red; }", c.red);
	}

	/* The absent "zzz" was replaced at once by the entry shown. */
	zub_data_set_string(settings, "list_string", "zzz");
	// Clears what the earlier forms recorded, so the count below belongs to this one form.
	Log() = CallbackLog();
	MakeView();
	EXPECT_STREQ(zub_data_get_string(settings, "list_string"), "a");
	// Building the form is enough to report one update here, although no one touched the combo
	// box.
	EXPECT_EQ(Log().visualUpdates, 1);

	/* The disabled entry can be neither chosen nor selected. */
	auto *model = qobject_cast<QStandardItemModel *>(Control<QComboBox>(view.get(), "list_int")->model());
	// NoItemFlags clears both the enabled and the selectable flag.
	EXPECT_EQ(model->item(1)->flags(), Qt::NoItemFlags);
	EXPECT_NE(model->item(0)->flags(), Qt::NoItemFlags);
}

TEST_F(FormTest, AutoselectShowsBothNames)
{
	zub_data_set_string(settings, "list_string", "b");
	// The autoselected value is kept beside the stored one: "b" remains the stored choice while
	// "g" is the value in effect.
	zub_data_set_autoselect_string(settings, "list_string", "g");
	MakeView();
	auto *combo = Control<QComboBox>(view.get(), "list_string");
	// The selection stays on the stored entry; only its text changes to name both, with "Beta"
	// filling the first placeholder and "Gamma" the second.
	EXPECT_EQ(combo->currentIndex(), 1);
	EXPECT_EQ(combo->itemText(1),
		  Text("Basic.PropertiesWindow.AutoSelectFormat").arg("Beta", "Gamma"));
	// The entry that was autoselected keeps its plain name.
	EXPECT_EQ(combo->itemText(2), "Gamma");

	/* Autoselecting the stored entry itself changes nothing. */
	zub_data_set_autoselect_string(settings, "list_string", "b");
	// The entry texts are made along with the form, so it must be rebuilt to show the new
	// autoselect value.
	MakeView();
	EXPECT_EQ(Control<QComboBox>(view.get(), "list_string")->itemText(1), "Beta");
}

TEST_F(FormTest, HelpMarkerFollowsThePalette)
{
	const struct {
		QColor text;
		const char *icon;
	} cases[] = {{Qt::black, ":/res/images/help.svg"}, {Qt::white, ":/res/images/help_light.svg"}};
	for (const auto &c : cases) {
		// The view is created by hand, not through MakeView, because its palette has to be set
		// before the rows choose their icon. Assigning it also destroys the view of the previous
		// case.
		view = std::make_unique<ZUBPropertiesView>(settings, filter, SourceProperties,
							   RecordUpdate);
		QPalette palette = view->palette();
		palette.setColor(QPalette::Text, c.text);
		view->setPalette(palette);
		view->show();
		// The content does not exist right after show(), so the event loop has to run until the
		// form has been built.
		ASSERT_TRUE(WaitFor([this] { return view->Content() != nullptr; }));

		/* The bool row: a container holding the box and a help label. */
		auto *check = Control<QCheckBox>(view.get(), "bool");
		// A parent other than the content widget proves that the check box was wrapped in a
		// container, which gives the help label a place next to it.
		ASSERT_NE(check->parentWidget(), view->Content());
		QLabel *help = check->parentWidget()->findChild<QLabel *>();
		ASSERT_NE(help, nullptr);
		// The text is compared character by character, so the spaces and tabs inside the style
		// attribute count too.
		EXPECT_EQ(help->text(), QStringLiteral("<html> <img src='%1' style=' \t\t\t\tvertical-align: "
						       "bottom;  \t\t\t\t' /></html>")
						.arg(c.icon));
		EXPECT_EQ(help->toolTip(), "Turns it on");
		EXPECT_EQ(check->text(), "Switch");
	}
}

TEST_F(FormTest, ColourAndFontRows)
{
	zub_data_set_int(settings, "color", 0x00336699);
	// The top byte is the alpha, 0x80. It comes first in the label's text, "#80996633", followed
	// by red, green and blue, the reverse of their order in the stored number.
	zub_data_set_int(settings, "color_alpha", 0x80336699);
	zub_data_t *font = zub_data_create();
	zub_data_set_string(font, "face", "DejaVu Sans");
	zub_data_set_string(font, "style", "Bold");
	zub_data_set_int(font, "size", 72);
	zub_data_set_int(font, "flags", 1 | 4);
	zub_data_set_obj(settings, "font", font);
	// Gives up this function's reference only; the settings keep the object, as reading it back
	// further down shows.
	zub_data_release(font);
	MakeView();

	/* Red 0x99, green 0x66, blue 0x33; without alpha it shows 255 and "#rrggbb". */
	auto *colour = Control<QLabel>(view.get(), "color");
	EXPECT_EQ(colour->text(), "#996633");
	// The top byte stored for "color" is 0, which would mean fully transparent, so a row without
	// alpha must ignore it.
	EXPECT_EQ(colour->palette().color(QPalette::Button).alpha(), 255);
	EXPECT_TRUE(colour->styleSheet().startsWith("background-color :#"));
	auto *alpha = Control<QLabel>(view.get(), "color_alpha");
	EXPECT_EQ(alpha->text(), "#80996633");

	auto *fontLabel = Control<QLabel>(view.get(), "font");
	EXPECT_EQ(fontLabel->text(), "DejaVu Sans Bold");
	// The preview is capped at 28 points so that a large font does not stretch the row. The stored
	// size must remain 72, which is checked below.
	EXPECT_EQ(fontLabel->font().pointSize(), 28);
	EXPECT_EQ(fontLabel->font().weight(), QFont::Bold);
	EXPECT_TRUE(fontLabel->font().underline());
	EXPECT_FALSE(fontLabel->font().italic());
	// The getter hands out a reference that the caller has to release.
	zub_data_t *stored = zub_data_get_obj(settings, "font");
	EXPECT_EQ(zub_data_get_int(stored, "size"), 72);
	zub_data_release(stored);

	/* Without the cap the size is the setting's. */
	QFont unlimited;
	zub_data_t *fontObj = zub_data_get_obj(settings, "font");
	// The last argument switches the preview's cap off, so the same object now gives its full 72
	// points.
	ApplyFontSetting(fontObj, unlimited, false);
	zub_data_release(fontObj);
	EXPECT_EQ(unlimited.pointSize(), 72);
}

TEST(FormRules, ColourSettingRoundTrip)
{
	const QColor colour = ColorFromSetting(0x80336699);
	EXPECT_EQ(colour, QColor(0x99, 0x66, 0x33, 0x80));
	// With an alpha of 0x80 or more the number no longer fits a signed 32-bit integer. The 64-bit
	// comparison fails if the result is sign-extended to a negative number; opaque white must give
	// 4294967295, not -1.
	EXPECT_EQ(ColorToSetting(colour), 0x80336699LL);
	EXPECT_EQ(ColorToSetting(QColor(255, 255, 255, 255)), 0xffffffffLL);
}
