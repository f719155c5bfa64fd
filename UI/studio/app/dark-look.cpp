/* The dark look of the toolkit's own windows and the studio's dialogs. */
#include "dark-look.h"

#include <QApplication>
#include <QString>
#include <QStringList>

/* The arrows and the check mark the rules below name live in the widgets' resources. */
static void InitDarkLookResources()
{
	// The macro declares the generated initialiser in the scope where it is used, so this helper
	// has to stay at global scope; inside the anonymous namespace below, the name would not link.
	Q_INIT_RESOURCE(studio_widgets);
}

namespace
{

/* The live windows' colours: face, panel, raised, border, text, dim text, accent. */
constexpr const char *kFace = "#342d3d";
// Sits behind menus, tooltips, input fields, lists and scroll areas, one step darker than the
// face.
constexpr const char *kPanel = "#26232c";
// Fill of buttons and headers, and of hovered list rows and selected menu items.
constexpr const char *kRaised = "#3d3547";
// Besides outlines, this fills hovered buttons, slider grooves and scroll bar handles, so changing
// it alters more than borders.
constexpr const char *kBorder = "#4a4253";
constexpr const char *kText = "#d4d4d4";
// Text of disabled menu items and buttons.
constexpr const char *kDim = "#6f6a76";
// Marks state: selected rows, pressed or checked buttons, the default button's outline and the
// filled part of sliders.
constexpr const char *kAccent = "#f32a79";

/* The windows that take the look: the toolkit's dialogs and the studio's own. */
const QStringList &Windows()
{
	// A style sheet type selector matches the class name in the meta-object, subclasses included.
	// Renaming one of the studio's dialog classes therefore needs the same change here, or that
	// dialog silently loses the look.
	static const QStringList windows = {
	    "QMessageBox",     "QFileDialog",      "QInputDialog", "QColorDialog",
	    "QFontDialog",     "QProgressDialog",  "ZUBBasicFilters", "ZUBBasicAdvAudio",
	    "NameDialog",      "EditableItemDialog", "SourcePropertiesDialog"};
	return windows;
}

/* The rule for selector with "@" replaced by each window class, the selectors joined. */
QString ForEachWindow(const QString &selector, const QString &body)
{
	// The selector is split at each comma, so it may not hold a comma of its own, for instance
	// inside an attribute value. The body is appended as it is: commas there do no harm, but its
	// %1 style markers must already be filled in by the caller.
	QStringList selectors;
	// With 11 windows, "@ QPushButton, @ QToolButton" gives 22 selectors: "QMessageBox
	// QPushButton, QMessageBox QToolButton, QFileDialog QPushButton" and so on. A part without "@"
	// would be repeated unchanged and reach beyond these windows.
	for (const QString &window : Windows())
		for (const QString &part : selector.split(','))
			selectors << QString(part.trimmed()).replace("@", window);
	return selectors.join(", ") + " {" + body + "}\n";
}

// Joins the rules into one sheet. Order matters: when two matching rules are equally specific, the
// later one wins, so general rules come first and states or exceptions follow. The menu, tooltip,
// volume slider and button box rules carry no window name and hold for the whole application; the
// rest go through ForEachWindow.
QString Build()
{
	QString sheet;
	sheet += QString("QMenu { background-color: %1; color: %2; border: 1px solid %3; }\n"
			 "QMenu::item { padding: 5px 24px; background: transparent; }\n"
			 "QMenu::item:selected { background-color: %4; color: #ffffff; }\n"
			 "QMenu::item:disabled { color: %5; }\n"
			 "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }\n"
			 "QMenu::indicator { width: 8px; height: 8px; left: 8px; }\n"
			 "QMenu::indicator:checked { background-color: %6; border-radius: 4px; }\n")
		     .arg(kPanel, kText, kBorder, kRaised, kDim, kAccent);

	/* Tips over any window, the live ones included. */
	sheet += QString("QToolTip { background-color: %1; color: %2; border: 1px solid %3; "
			 "padding: 3px; }\n")
		     .arg(kPanel, kText, kBorder);
	/* The mixer strips' volume sliders sit on the live main window's dark panel. */
	sheet +=
	    QString("VolumeSlider::groove:horizontal { height: 4px; background: %1; "
		    "border-radius: 2px; }\n"
		    "VolumeSlider::groove:vertical { width: 4px; background: %1; "
		    "border-radius: 2px; }\n"
		    "VolumeSlider::sub-page:horizontal { background: %2; border-radius: 2px; }\n"
		    "VolumeSlider::add-page:vertical { background: %2; border-radius: 2px; }\n"
		    "VolumeSlider::handle:horizontal { width: 10px; margin: -4px 0; "
		    "border-radius: 5px; background: %3; }\n"
		    "VolumeSlider::handle:vertical { height: 10px; margin: 0 -4px; "
		    "border-radius: 5px; background: %3; }\n")
		.arg(kBorder, kAccent, kText);

	/* The system's standard button icons ("关闭" and the others) are drawn for a light
	 * face; every dialog here is dark. */
	sheet += "QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }\n";

	// A bare "@" addresses the window itself.
	sheet += ForEachWindow("@", QString("background-color: %1; color: %2;").arg(kFace, kText));

	// Style sheet colours are not inherited from the parent widget by default, so the text colour
	// is given again for these children. The transparent background lets the face or panel behind
	// them show through.
	sheet += ForEachWindow("@ QLabel, @ QCheckBox, @ QRadioButton, @ QGroupBox",
			       QString("color: %1; background: transparent;").arg(kText));
	sheet += ForEachWindow(
	    "@ QAbstractItemView, @ QLineEdit, @ QTextEdit, @ QPlainTextEdit, @ QAbstractSpinBox, "
	    "@ QComboBox",
	    QString("background-color: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
		    "selection-background-color: %4; selection-color: #ffffff;")
		.arg(kPanel, kText, kBorder, kAccent));
	/* A scroll area fills its content with the window colour of the palette. */
	sheet += ForEachWindow("@ QScrollArea",
			       QString("background-color: %1; border: 1px solid %2;")
				   .arg(kPanel, kBorder));
	// The scroll area's viewport is its direct child and the content widget is the viewport's
	// child. The two ">" steps stop at that content widget, so controls deeper inside keep their
	// own backgrounds.
	sheet += ForEachWindow("@ QScrollArea > QWidget > QWidget",
			       QString("background-color: %1;").arg(kPanel));
	sheet += ForEachWindow("@ QAbstractItemView::item:hover",
			       QString("background-color: %1;").arg(kRaised));
	// Must follow the hover rule: a selected row under the pointer matches both with equal weight,
	// and the accent should stay.
	sheet += ForEachWindow("@ QAbstractItemView::item:selected",
			       QString("background-color: %1; color: #ffffff;").arg(kAccent));
	// Once a combo box has a styled border, its sub-controls no longer keep the native drawing, so
	// the drop-down button and its arrow are described too.
	sheet += ForEachWindow("@ QComboBox::drop-down", "border: none; width: 18px;");
	sheet += ForEachWindow("@ QComboBox::down-arrow",
			       "image: url(:/res/images/spin-down.svg); width: 8px; height: 8px;");
	// The border origin places both buttons against the field's outer edge, over its outline; the
	// left border then separates them from the text.
	sheet += ForEachWindow("@ QAbstractSpinBox::up-button, @ QAbstractSpinBox::down-button",
			       QString("subcontrol-origin: border; width: 16px; border: none; "
				       "border-left: 1px solid %1; background: %2;")
				   .arg(kBorder, kRaised));
	// The corner radius here and in the down button's rule repeats the field's 3px, so the buttons
	// do not poke out of its rounded corners.
	sheet += ForEachWindow("@ QAbstractSpinBox::up-button",
			       "subcontrol-position: top right; border-top-right-radius: 3px;");
	sheet +=
	    ForEachWindow("@ QAbstractSpinBox::down-button",
			  "subcontrol-position: bottom right; border-bottom-right-radius: 3px;");
	sheet += ForEachWindow("@ QAbstractSpinBox::up-button:hover, "
			       "@ QAbstractSpinBox::down-button:hover",
			       QString("background: %1;").arg(kBorder));
	sheet += ForEachWindow("@ QAbstractSpinBox::up-arrow",
			       "image: url(:/res/images/spin-up.svg); width: 8px; height: 8px;");
	sheet += ForEachWindow("@ QAbstractSpinBox::down-arrow",
			       "image: url(:/res/images/spin-down.svg); width: 8px; height: 8px;");
	sheet += ForEachWindow("@ QComboBox QAbstractItemView",
			       QString("border: 1px solid %1;").arg(kBorder));
	sheet += ForEachWindow("@ QHeaderView::section",
			       QString("background-color: %1; color: %2; border: none; "
				       "border-right: 1px solid %3; padding: 3px 6px;")
				   .arg(kRaised, kText, kBorder));
	sheet += ForEachWindow("@ QPushButton, @ QToolButton",
			       QString("background-color: %1; color: %2; border: 1px solid %3; "
				       "border-radius: 4px; padding: 3px;")
				   .arg(kRaised, kText, kBorder));
	// Equal in weight to the shared button rule above, so it replaces that rule's 3px padding only
	// because it comes later. Tool buttons keep the 3px.
	sheet += ForEachWindow("@ QPushButton", "padding: 4px 14px;");
	sheet += ForEachWindow("@ QPushButton:hover, @ QToolButton:hover",
			       QString("background-color: %1;").arg(kBorder));
	// A button being pressed is normally hovered as well, so this has to come after the hover rule
	// to show the accent.
	sheet += ForEachWindow("@ QPushButton:pressed, @ QToolButton:pressed, "
			       "@ QToolButton:checked",
			       QString("background-color: %1; color: #ffffff;").arg(kAccent));
	sheet += ForEachWindow("@ QPushButton:default", QString("border-color: %1;").arg(kAccent));
	sheet += ForEachWindow("@ QPushButton:disabled, @ QToolButton:disabled",
			       QString("color: %1;").arg(kDim));
	/* The filters' list buttons are flat icons on the face. */
	sheet += ForEachWindow("@ QPushButton[flat=\"true\"]",
			       "background: transparent; border: none; padding: 3px;");
	// The attribute test makes this more specific than the plain hover rule, so it wins wherever
	// either stands.
	sheet += ForEachWindow("@ QPushButton[flat=\"true\"]:hover",
			       QString("background-color: %1;").arg(kRaised));
	/* An empty box is only its outline: light enough to find on the face. */
	sheet += ForEachWindow("@ QCheckBox::indicator",
			       QString("width: 12px; height: 12px; border: 1px solid #b4afbb; "
				       "border-radius: 2px; background: %1;")
				   .arg(kPanel));
	// Only the fill, outline colour and image change; size and radius still come from the
	// unchecked rule.
	sheet += ForEachWindow("@ QCheckBox::indicator:checked",
			       QString("background: %1; border-color: %1; "
				       "image: url(:/res/images/check.svg);")
				   .arg(kAccent));
	// The width excludes the border: 12px plus 1px on each side is 14px, and a radius of 7px, half
	// of that, makes the outline a circle. Change these numbers together.
	sheet += ForEachWindow("@ QRadioButton::indicator",
			       QString("width: 12px; height: 12px; border: 1px solid #8a8590; "
				       "border-radius: 7px; background: %1;")
				   .arg(kPanel));
	// The gradient draws the dot: accent from the centre to 55% of the radius, a short blend up to
	// 65%, then the panel colour to the edge.
	sheet += ForEachWindow("@ QRadioButton::indicator:checked",
			       QString("background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, "
				       "fx:0.5, fy:0.5, stop:0 %1, stop:0.55 %1, stop:0.65 %2, "
				       "stop:1 %2); border-color: %1;")
				   .arg(kAccent, kPanel));
	sheet += ForEachWindow("@ QScrollBar:vertical",
			       QString("background: %1; width: 10px; margin: 0;").arg(kPanel));
	sheet += ForEachWindow("@ QScrollBar:horizontal",
			       QString("background: %1; height: 10px; margin: 0;").arg(kPanel));
	// One rule serves both directions: the minimum height matters for vertical bars, the minimum
	// width for horizontal ones. The handle stays large enough to grab however long the content
	// is.
	sheet += ForEachWindow("@ QScrollBar::handle",
			       QString("background: %1; border-radius: 4px; min-height: 20px; "
				       "min-width: 20px;")
				   .arg(kBorder));
	// Zero size removes the arrow buttons at both ends of the bar.
	sheet += ForEachWindow("@ QScrollBar::add-line, @ QScrollBar::sub-line",
			       "width: 0; height: 0; border: none; background: none;");
	sheet += ForEachWindow("@ QScrollBar::add-page, @ QScrollBar::sub-page", "background: none;");
	sheet += ForEachWindow("@ QSlider::groove:horizontal",
			       QString("height: 4px; background: %1; border-radius: 2px;").arg(kBorder));
	sheet += ForEachWindow("@ QSlider::sub-page:horizontal",
			       QString("background: %1; border-radius: 2px;").arg(kAccent));
	// The handle is laid out within the 4px groove; the margin of -4px extends it above and below,
	// giving 4 + 4 + 4 = 12px of height.
	sheet += ForEachWindow("@ QSlider::handle:horizontal",
			       QString("width: 10px; margin: -4px 0; border-radius: 5px; "
				       "background: %1;")
				   .arg(kText));
	sheet += ForEachWindow("@ QSplitter::handle", QString("background: %1;").arg(kPanel));
	sheet += ForEachWindow("@ QFrame[frameShape=\"4\"], @ QFrame[frameShape=\"5\"]",
			       QString("color: %1;").arg(kBorder));
	return sheet;
}

} // namespace

const char *DarkLookStyleSheet()
{
	// Built on the first call and kept until the program ends, so the returned pointer stays valid
	// and callers must not free it.
	static const QByteArray sheet = Build().toUtf8();
	return sheet.constData();
}

// Meant to run once: a second call would read the installed look back as the application's own
// sheet and put another copy in front of it.
void InstallDarkLook(QApplication *app)
{
	// Registered before the sheet is set, because applying it can already load the images its
	// url() entries name.
	InitDarkLookResources();
	const QString own = app->styleSheet();
	// The application's own rules go last, so they win over the look where both are equally
	// specific.
	app->setStyleSheet(QString::fromUtf8(DarkLookStyleSheet()) + own);
}
