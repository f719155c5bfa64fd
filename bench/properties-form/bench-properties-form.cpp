/* bench-properties-form: milliseconds for ZUBPropertiesView to build its form from a
 * 150-property list (ten each of fifteen row kinds, bindings included), beside a plain
 * loop that builds the same two-column form with the same widget kinds and values into a
 * scroll area, offscreen.  Best of several rounds each; prints both and the ratio. */
#include "properties-view.h"

#include <zub.h>
#include <zub-source.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{

constexpr int kRepeats = 10; /* of the fifteen kinds: 150 properties */
// Applies to both forms, as each is timed through TimeMs.
constexpr int kRounds = 12;

// Callback from which the view gets its property list; the new list passes to the caller. Each
// pass adds fifteen properties, and the switch inside the group comes on top of the 150.
zub_properties_t *FormList(void *)
{
	zub_properties_t *props = zub_properties_create();
	for (int i = 0; i < kRepeats; i++) {
		// The repeat number keeps names unique within the list, "bool0" to "bool9". The returned
		// string lives only until the end of the call it is passed to.
		auto name = [i](const char *kind) { return std::string(kind) + std::to_string(i); };
		zub_properties_add_bool(props, name("bool").c_str(), "Switch");
		zub_properties_add_int_slider(props, name("int").c_str(), "Number", 0, 100, 1);
		zub_properties_add_float(props, name("float").c_str(), "Fraction", 0.0, 1.0, 0.01);
		zub_properties_add_text(props, name("text").c_str(), "Text", ZUB_TEXT_DEFAULT);
		zub_properties_add_text(props, name("password").c_str(), "Password", ZUB_TEXT_PASSWORD);
		zub_properties_add_text(props, name("lines").c_str(), "Lines", ZUB_TEXT_MULTILINE);
		zub_properties_add_path(props, name("path").c_str(), "File", ZUB_PATH_FILE, "*.png",
					"/tmp");
		zub_property_t *list = zub_properties_add_list(props, name("list").c_str(), "Choice",
							       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
		for (int item = 0; item < 5; item++)
			zub_property_list_add_int(list, ("Item " + std::to_string(item)).c_str(), item);
		zub_properties_add_color(props, name("color").c_str(), "Colour");
		zub_properties_add_button(props, name("button").c_str(), "Press", nullptr);
		zub_properties_add_font(props, name("font").c_str(), "Font");
		zub_properties_add_editable_list(props, name("files").c_str(), "Files",
						 ZUB_EDITABLE_LIST_TYPE_FILES, nullptr, nullptr);
		zub_properties_add_color_alpha(props, name("alpha").c_str(), "Colour with alpha");
		zub_properties_add_text(props, name("info").c_str(), "More text", ZUB_TEXT_DEFAULT);
		// The group's content is a list of its own, handed over with the group and so not
		// destroyed here.
		zub_properties_t *content = zub_properties_create();
		zub_properties_add_bool(content, name("inner").c_str(), "Inner switch");
		zub_properties_add_group(props, name("group").c_str(), "Group", ZUB_GROUP_NORMAL,
					 content);
	}
	return props;
}

// The row and its widgets have no parent yet; they get one when the row is added to a form that is
// installed on a widget.
QHBoxLayout *Pair(QWidget *first, QWidget *second)
{
	auto *row = new QHBoxLayout();
	row->addWidget(first);
	row->addWidget(second);
	return row;
}

const char *const kListIcons[] = {
	":/UI/images/res/plus.15967232.svg", ":/UI/images/res/remove.3baf7906.svg",
	":/res/images/config_small.svg", ":/UI/images/res/arrow-up.d3a28094.svg",
	":/UI/images/res/arrow-down.cc7f9796.svg"};

/* The same rows with the same kinds of widgets and values, built directly. */
QWidget *PlainForm()
{
	// The layout is installed on content, so every row's widgets become its children and deleting
	// content frees the whole form. The caller takes over the returned widget.
	auto *content = new QWidget();
	auto *form = new QFormLayout(content);
	form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
	form->setLabelAlignment(Qt::AlignRight);
	for (int i = 0; i < kRepeats; i++) {
		// Without a label the check box still sits in the field column, in line with the other
		// fields.
		form->addRow(nullptr, new QCheckBox("Switch"));

		QHBoxLayout *row = nullptr;
		auto *slider = new QSlider(Qt::Horizontal);
		auto *spin = new QSpinBox();
		spin->setRange(0, 100);
		slider->setRange(0, 100);
		// The two connections do not loop, because setValue emits only on a change: moving the
		// slider to 40 sets the spin box to 40, whose answering setValue(40) finds nothing to
		// change.
		QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
		QObject::connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), slider,
				 &QSlider::setValue);
		row = Pair(slider, spin);
		form->addRow(new QLabel("Number"), row);

		auto *fraction = new QDoubleSpinBox();
		fraction->setRange(0.0, 1.0);
		fraction->setSingleStep(0.01);
		form->addRow(new QLabel("Fraction"), fraction);
		form->addRow(new QLabel("Text"), new QLineEdit());

		auto *password = new QLineEdit();
		password->setEchoMode(QLineEdit::Password);
		// The push buttons in this form get no click handlers; what counts here is building,
		// laying out and showing them.
		auto *show = new QPushButton("Show");
		show->setCheckable(true);
		row = Pair(password, show);
		form->addRow(new QLabel("Password"), row);
		form->addRow(new QLabel("Lines"), new QPlainTextEdit());

		auto *path = new QLineEdit();
		path->setReadOnly(true);
		row = Pair(path, new QPushButton("Browse"));
		form->addRow(new QLabel("File"), row);

		auto *combo = new QComboBox();
		for (int item = 0; item < 5; item++)
			combo->addItem(QIcon(), QString("Item %1").arg(item), item);
		form->addRow(new QLabel("Choice"), combo);

		// Both colour rows are built together, so their order differs from FormList, where the
		// alpha colour follows the file list; the number of rows is the same.
		for (const char *label : {"Colour", "Colour with alpha"}) {
			auto *colour = new QLabel("#000000");
			colour->setFrameStyle(QFrame::Sunken | QFrame::Panel);
			colour->setStyleSheet("background-color :#000000; color: #ffffff;");
			row = Pair(colour, new QPushButton("Select color"));
			form->addRow(new QLabel(label), row);
		}
		form->addRow(nullptr, new QPushButton("Press"));

		auto *font = new QLabel(" ");
		font->setFrameStyle(QFrame::Sunken | QFrame::Panel);
		row = Pair(font, new QPushButton("Select font"));
		form->addRow(new QLabel("Font"), row);

		auto *files = new QListWidget();
		auto *buttons = new QVBoxLayout();
		for (const char *icon : kListIcons) {
			auto *button = new QPushButton();
			button->setIcon(QIcon(icon));
			button->setFlat(true);
			button->setMaximumSize(22, 22);
			buttons->addWidget(button);
		}
		// The stretch takes up the spare height, which keeps the buttons together at the top
		// beside the list.
		buttons->addStretch();
		row = new QHBoxLayout();
		row->addWidget(files);
		row->addLayout(buttons);
		form->addRow(new QLabel("Files"), row);
		form->addRow(new QLabel("More text"), new QLineEdit());

		auto *group = new QGroupBox("Group");
		auto *inner = new QFormLayout(group);
		inner->addRow(nullptr, new QCheckBox("Inner switch"));
		// rowCount() is one past the last row, so this appends a row, and the spanning role lets
		// the group cover both columns.
		form->setWidget(form->rowCount(), QFormLayout::SpanningRole, group);
	}
	return content;
}

// Returns the fastest of kRounds runs, since other load on the machine can only add time. The huge
// starting value is replaced by the first round.
double TimeMs(const std::function<void()> &work)
{
	double best = 1e30;
	for (int round = 0; round < kRounds; round++) {
		QElapsedTimer timer;
		timer.start();
		work();
		// Destroys objects waiting from deleteLater within the round that gave them up, so old
		// forms do not pile up. The events processed next bring pending layout and paint work into
		// the measured time.
		QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		QApplication::processEvents();
		best = std::min(best, timer.nsecsElapsed() / 1e6);
	}
	return best;
}

const char *FormObjectName(void *)
{
	return "Form object";
}

// The source needs no state, so the address of a static serves as a non-null object. All instances
// share it, which is why destroying one frees nothing.
void *CreateFormObject(zub_data_t *, zub_source_t *)
{
	static int instance;
	return &instance;
}

void DestroyFormObject(void *) {}

} // namespace

int main(int argc, char **argv)
{
	// Must come before the QApplication, which picks its platform plugin when constructed.
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	QApplication app(argc, argv);
	if (!zub_startup("en-US", nullptr, nullptr)) {
		fprintf(stderr, "bench-properties-form: the core did not start\n");
		return 1;
	}

	// The empty braces zero every field not set below, leaving the other callbacks null.
	// Registration has to precede zub_source_create, which finds the type by this same id.
	zub_source_info info = {};
	info.id = "bench_form_object";
	info.type = ZUB_SOURCE_TYPE_FILTER;
	info.output_flags = ZUB_SOURCE_VIDEO;
	info.get_name = FormObjectName;
	info.create = CreateFormObject;
	info.destroy = DestroyFormObject;
	zub_register_source(&info);

	zub_source_t *object = zub_source_create("bench_form_object", "form", nullptr, nullptr);
	zub_data_t *settings = zub_data_create();
	double form = 0, plain = 0;
	int rows = 0;
	{
		// The enclosing block destroys the view, which was given settings and object, before these
		// are released and the core shuts down.
		ZUBPropertiesView view(settings, object, FormList, nullptr);
		view.resize(600, 800);
		view.show();
		// The first load and its events run outside the timer, so the rounds measure rebuilding in
		// a view that is already shown.
		view.ReloadProperties();
		QApplication::processEvents();
		form = TimeMs([&view] { view.RefreshProperties(); });
		rows = static_cast<int>(view.Bindings().size());

		VScrollArea scroll;
		scroll.resize(600, 800);
		scroll.show();
		// setWidget takes ownership of the new form and deletes the previous one, so from the
		// second round on the time includes tearing down an old form.
		plain = TimeMs([&scroll] {
			scroll.setWidgetResizable(true);
			scroll.setWidget(PlainForm());
		});
	}
	printf("settings form, 150 properties (%d bindings): %.2f ms\n", rows, form);
	printf("plain form of the same widgets: %.2f ms\n", plain);
	printf("ratio (settings form / plain form): %.2f\n", plain > 0 ? form / plain : 0.0);

	// Both references are dropped while the core is still running; zub_shutdown comes last.
	zub_data_release(settings);
	zub_source_release(object);
	zub_shutdown();
	return 0;
}
