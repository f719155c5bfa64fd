/* SourcePropertiesDialog: the editor of a source whose kind has no dialog of its own (a
 * colour, a subtitle line of the FreeType text, ...): the source's generated settings form
 * (ZUBPropertiesView) over its current settings.  Changes reach the source as they are
 * made, so the preview follows; "确定" keeps them, "取消" or closing puts the settings
 * the dialog found back.  Interface thread. */
#pragma once

#include "zub-wrappers.h"

#include <QDialog>

class ZUBPropertiesView;

class SourcePropertiesDialog : public QDialog
{
	Q_OBJECT

      public:
	/* Holds a reference to source; the form is built on the next turn of the event
	 * loop. */
	SourcePropertiesDialog(zub_source_t *source, QWidget *parent);
	~SourcePropertiesDialog() override;

	ZUBPropertiesView *View() const { return view; }

      public slots:
	void reject() override;

      private:
	ZUBSource source;
	zub_data_t *original = nullptr;
	ZUBPropertiesView *view = nullptr;
};
