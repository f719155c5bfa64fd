/* The main window's side of the battle dialogs: the star battle window, made on the first
 * activity message and placed at the preview's top right, and the card results. */
#include "mainframe.h"

#include "basic-preview.h"

#include "pk-api.h"
#include "pk-card-results.h"
#include "pk-star-dlg.h"

void CMainFrame::ConnectBattleDialogs()
{
	ConnectPkCardResults(this);
	connect(&PKApi::get_instance(), &PKApi::signal_im_PkActivity, this,
		[this](PkActivityData data) {
			if (m_starPkDlg)
				return;
			auto *dialog = new StarPKDlg(this);
			m_starPkDlg = dialog;
			dialog->move(pos().x() + m_preview->pos().x() + m_preview->width() -
					 dialog->width(),
				     pos().y() + m_preview->pos().y() + 100);
			/* The window was made by this message, after it had been sent to every
			 * receiver: it takes the message here, or the first page would wait for
			 * the next one. */
			dialog->onPkActivity(data);
		});
}
