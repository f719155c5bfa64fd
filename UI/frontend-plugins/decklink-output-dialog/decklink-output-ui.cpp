/* The DeckLink output dialog's form, its settings forms and its slots. */
#include "decklink-output-ui.h"
#include "decklink-output.h"
#include "properties-view.h"

#include "zub-module.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

static QString tr_output(const char *text)
{
	return QCoreApplication::translate("Output", text);
}

static QPushButton *add_button_row(QDialog *dialog, QVBoxLayout *parent, const char *layout_name,
				   const char *button_name)
{
	auto *row = new QHBoxLayout();
	row->setObjectName(layout_name);
	row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
	auto *button = new QPushButton(tr_output("Start"), dialog);
	button->setObjectName(button_name);
	button->setCheckable(true);
	row->addWidget(button);
	parent->addLayout(row);
	return button;
}

static QLabel *add_label(QDialog *dialog, QVBoxLayout *parent, const char *name, const char *text)
{
	auto *label = new QLabel(tr_output(text), dialog);
	label->setObjectName(name);
	parent->addWidget(label);
	return label;
}

DecklinkOutputUI::DecklinkOutputUI(QWidget *parent) : QDialog(parent)
{
	setObjectName("Output");
	resize(785, 497);
	setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	setModal(false);
	setSizeGripEnabled(true);
	setWindowTitle(tr_output("Decklink Output"));
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

	auto *verticalLayout = new QVBoxLayout(this);
	verticalLayout->setObjectName("verticalLayout");
	add_label(this, verticalLayout, "label", "Output");
	propertiesLayout = new QVBoxLayout();
	propertiesLayout->setObjectName("propertiesLayout");
	verticalLayout->addLayout(propertiesLayout);
	outputButton = add_button_row(this, verticalLayout, "horizontalLayout", "outputButton");
	verticalLayout->itemAt(verticalLayout->count() - 1)->layout()->setSpacing(6);
	add_label(this, verticalLayout, "label_2", "Preview Output");
	previewPropertiesLayout = new QVBoxLayout();
	previewPropertiesLayout->setObjectName("previewPropertiesLayout");
	verticalLayout->addLayout(previewPropertiesLayout);
	previewOutputButton = add_button_row(this, verticalLayout, "horizontalLayout_2",
					     "previewOutputButton");
	verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
	add_label(this, verticalLayout, "keyerLabel",
		  "Keyer output requires RGB mode in advanced settings.");

	QMetaObject::connectSlotsByName(this);
}

/* A new form for the output type over the file's saved values (empty settings without
 * the file), placed in layout. */
static ZUBPropertiesView *make_form(const char *file, QVBoxLayout *layout)
{
	zub_data_t *settings = zub_data_create();
	zub_data_t *saved = load_props(file);
	if (saved)
		zub_data_apply(settings, saved);
	zub_data_release(saved);
	auto *view = new ZUBPropertiesView(settings, "decklink_output", zub_get_output_properties,
					   170);
	zub_data_release(settings);
	layout->addWidget(view);
	return view;
}

void DecklinkOutputUI::SetupPropertiesView()
{
	delete propertiesView;
	propertiesView = make_form(kProgramPropsFile, propertiesLayout);
	connect(propertiesView, &ZUBPropertiesView::Changed, this,
		&DecklinkOutputUI::PropertiesChanged);
}

void DecklinkOutputUI::SetupPreviewPropertiesView()
{
	delete previewPropertiesView;
	previewPropertiesView = make_form(kPreviewPropsFile, previewPropertiesLayout);
	connect(previewPropertiesView, &ZUBPropertiesView::Changed, this,
		&DecklinkOutputUI::PreviewPropertiesChanged);
}

void DecklinkOutputUI::ShowHideDialog()
{
	SetupPropertiesView();
	SetupPreviewPropertiesView();
	setVisible(!isVisible());
}

void DecklinkOutputUI::PropertiesChanged()
{
	save_props(propertiesView ? propertiesView->Settings() : nullptr, kProgramPropsFile);
}

void DecklinkOutputUI::PreviewPropertiesChanged()
{
	save_props(previewPropertiesView ? previewPropertiesView->Settings() : nullptr,
		   kPreviewPropsFile);
}

void DecklinkOutputUI::on_outputButton_clicked()
{
	PropertiesChanged();
	output_toggle();
}

void DecklinkOutputUI::on_previewOutputButton_clicked()
{
	PreviewPropertiesChanged();
	preview_output_toggle();
}

static void show_state(QPushButton *button, bool active)
{
	button->setChecked(active);
	button->setText(QString::fromUtf8(module_text(active ? "Stop" : "Start")));
}

void DecklinkOutputUI::OutputStateChanged(bool active)
{
	show_state(outputButton, active);
}

void DecklinkOutputUI::PreviewOutputStateChanged(bool active)
{
	show_state(previewOutputButton, active);
}
