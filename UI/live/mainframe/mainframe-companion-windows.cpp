/* The floating windows that keep their place beside the main window when it moves: the
 * games badge and the recording tip at fixed offsets from its bottom edge, the battle
 * display over the preview, the remote picture on its rectangle, the star-battle window
 * by the distance moved and the gift banner window beside the canvas. */
#include "mainframe.h"

#include "basic-preview.h"

#include <QMoveEvent>

namespace
{

/* Offsets of the games badge and the recording tip from the window's left and bottom
 * edges (the tip's from its right edge). */
constexpr int kBadgeX = 390, kBadgeAboveBottom = 113;
constexpr int kTipLeftOfRight = 510, kTipAboveBottom = 145;

} // namespace

void CMainFrame::moveEvent(QMoveEvent *event)
{
	ZUBMainWindow::moveEvent(event);
	const QPoint at = event->pos();
	if (m_gamesWaitBadge)
		m_gamesWaitBadge->move(at.x() + kBadgeX, at.y() + height() - kBadgeAboveBottom);
	if (m_recordTips)
		m_recordTips->move(at.x() + width() - kTipLeftOfRight,
				   at.y() + height() - kTipAboveBottom);
	/* Moves come before the preview exists. */
	const QPoint preview = m_preview ? m_preview->mapTo(this, QPoint()) : QPoint();
	if (m_pkMainWgt && m_preview)
		m_pkMainWgt->move(preview + at);
	if (m_starPkDlg)
		m_starPkDlg->move(m_starPkDlg->pos() + at - m_lastMovePos);
	PlaceGiftBanner();
	if (m_pkRemoteWgt && m_preview)
		m_pkRemoteWgt->move(m_pkRemoteRect.topLeft() + preview);
	m_lastMovePos = at;
}
