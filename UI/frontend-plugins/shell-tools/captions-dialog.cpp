/* The captions dialog: built in code with the object names and texts of the tool's form. */
#include "captions-dialog.h"

#include "captions-tool.h"
#include "zub-source.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Edits the settings of the shared captions object directly from the dialog's widgets, with no
// separate apply step. The constructor fills the widgets from that object; afterwards each slot
// writes its change back. Changes to source, language or provider go through restarting, so
// running captions are stopped while a setting changes and then started with the new one. Whether
// captions run is read from captions->handler, which the enable box mirrors.
template <class W> static W *named(W *widget, const char *name)
{
	widget->setObjectName(QString::fromLatin1(name));
	return widget;
}

/* Stops running captions, applies change, and starts them again if they ran. */
template <class F> static void restarting(F change)
{
	// Noted before the stop, because afterwards the handler no longer tells whether captions were
	// running.
	bool was_running = !!captions->handler;
	captions->stop();
	change();
	if (was_running)
		captions->start();
}

CaptionsDialog::CaptionsDialog(QWidget *parent) : QDialog(parent)
{
	setWindowTitle(tr("Captions"));
	resize(519, 152);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

	auto *top = new QVBoxLayout(this);
	auto *form = new QFormLayout;
	enable = named(new QCheckBox(tr("Enable"), this), "enable");
	source = named(new QComboBox(this), "source");
	language = named(new QComboBox(this), "language");
	provider = named(new QComboBox(this), "provider");
	form->addRow(enable);
	form->addRow(named(new QLabel(tr("Captions.AudioSource"), this), "label"), source);
	form->addRow(named(new QLabel(tr("Basic.Settings.General.Language"), this), "label_2"),
		     language);
	form->addRow(named(new QLabel(tr("Captions.Provider"), this), "label_3"), provider);
	top->addLayout(form);
	top->addStretch();
	auto *buttons = new QHBoxLayout;
	auto *accept = named(new QPushButton(tr("OK"), this), "accept");
	buttons->addStretch();
	buttons->addWidget(accept);
	buttons->addStretch();
	top->addLayout(buttons);
	connect(accept, &QPushButton::clicked, this, &QDialog::accept);

	// Inserting the empty item and selecting the current source would otherwise emit index changes
	// for what is just the initial display.
	source->blockSignals(true);
	source->addItem(QString());
	source->setCurrentIndex(0);
	// The lambda has no captures so that it fits a plain callback; the combo box comes in through
	// param. Sources without audio are skipped, and the enumeration goes on.
	zub_enum_sources(
	    [](void *param, zub_source_t *s) {
		    auto *box = static_cast<QComboBox *>(param);
		    if (!(zub_source_get_output_flags(s) & ZUB_SOURCE_AUDIO))
			    return true;
		    QString name = QString::fromUtf8(zub_source_get_name(s));
		    box->addItem(name);
		    if (zub_weak_source_references_source(captions->source, s))
			    box->setCurrentText(name);
		    return true;
	    },
	    source);
	source->blockSignals(false);

	connect(provider, qOverload<int>(&QComboBox::currentIndexChanged), this,
		&CaptionsDialog::on_provider_currentIndexChanged);
	for (auto &type : captions->handler_types)
		provider->addItem(QString::fromStdString(type.second.name()),
				  QString::fromStdString(type.first));
	int chosen = provider->findData(QString::fromStdString(captions->handler_id));
	if (chosen != -1)
		provider->setCurrentIndex(chosen);

	enable->blockSignals(true);
	enable->setChecked(!!captions->handler);
	enable->blockSignals(false);

	language->blockSignals(true);
	// Records whether the language in captions->lang_id is among those the recogniser offers; the
	// two cases after the loop depend on it.
	bool held_listed = false;
	for (const captions_language &entry : list_recognizer_languages()) {
		language->addItem(QString::fromStdString(entry.name), (int)entry.id);
		if (entry.id == captions->lang_id) {
			language->setCurrentIndex(language->count() - 1);
			held_listed = true;
		}
	}
	// The first entry is shown when the held language is not offered; captions->lang_id itself is
	// changed further down.
	if (!held_listed && language->count())
		language->setCurrentIndex(0);
	language->blockSignals(false);

	// With no recogniser language there is nothing to run, so the controls for source, language
	// and enabling are turned off and lang_id is left alone.
	if (!language->count()) {
		source->setEnabled(false);
		enable->setEnabled(false);
		language->setEnabled(false);
	} else if (!held_listed) {
		// Brings the setting in line with the first entry now shown. Signals were blocked during
		// the selection, so the language slot did not do this.
		restarting([this] { captions->lang_id = (uint16_t)language->itemData(0).toInt(); });
	}

	// Connected after the filling, so that building these lists does not restart captions.
	connect(source, qOverload<int>(&QComboBox::currentIndexChanged), this,
		&CaptionsDialog::on_source_currentIndexChanged);
	connect(enable, &QCheckBox::clicked, this, &CaptionsDialog::on_enable_clicked);
	connect(language, qOverload<int>(&QComboBox::currentIndexChanged), this,
		&CaptionsDialog::on_language_currentIndexChanged);
}

void CaptionsDialog::on_source_currentIndexChanged(int)
{
	restarting([this] {
		captions->source_name = source->currentText().toStdString();
		// The old weak reference is given up before the pointer is overwritten, or it would leak.
		// The strong reference from the lookup is needed just long enough to make the new weak
		// one.
		zub_weak_source_release(captions->source);
		zub_source_t *s = zub_get_source_by_name(captions->source_name.c_str());
		captions->source = zub_source_get_weak_source(s);
		zub_source_release(s);
	});
}

void CaptionsDialog::on_enable_clicked(bool checked)
{
	if (!checked) {
		captions->stop();
		return;
	}
	captions->start();
	// A failed start shows itself by the missing handler; the box is then unchecked again, so it
	// does not claim that captions run.
	if (!captions->handler) {
		enable->blockSignals(true);
		enable->setChecked(false);
		enable->blockSignals(false);
	}
}

void CaptionsDialog::on_language_currentIndexChanged(int)
{
	// The identifier was stored as the item's data when the list was filled, so it does not depend
	// on the displayed name: 0x0409 is held as the int 1033 and comes back as the same 16-bit
	// value.
	restarting([this] { captions->lang_id = (uint16_t)language->currentData().toInt(); });
}

void CaptionsDialog::on_provider_currentIndexChanged(int idx)
{
	// The item's data holds the key from handler_types, while its text is the display name; the
	// key is what has to be kept.
	restarting([this, idx] {
		captions->handler_id = provider->itemData(idx).toString().toStdString();
	});
}
