/* The beauty panel in CMainFrame: opened by the beauty tool button for a signed-in host,
 * laid over the window's client area below the title bar, kept at the window's height,
 * dropped at sign-out. */
#include "mainframe.h"

#include "chat-room-manager.h"
#include "seams/beauty-seam.h"
#include "seams/room-panels-seam.h"

#include <QResizeEvent>

namespace
{

const QPoint kBeautyPanelAt(88, 51);
const int kBeautyPanelHeightLess = 59;

} // namespace

void CMainFrame::on_interactive_beauty_clicked()
{
	if (!chatRoomManager::get_instance().GetLoginStatus()) {
		RoomPanelsSeamSlot::Get().LeftToolsBarHeadClicked(m_leftToolsBar);
		return;
	}
	if (!m_beautySetWgt)
		m_beautySetWgt = BeautySeamSlot::Get().CreateBeautySetWgt(this);
	if (!m_beautySetWgt)
		return;
	m_beautySetWgt->move(kBeautyPanelAt);
	m_beautySetWgt->resize(m_beautySetWgt->width(), height() - kBeautyPanelHeightLess);
	m_beautySetWgt->show();
}

void CMainFrame::CloseBeautyPanel()
{
	if (!m_beautySetWgt)
		return;
	m_beautySetWgt->hide();
	m_beautySetWgt->deleteLater();
	m_beautySetWgt = nullptr;
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
	ZUBMainWindow::resizeEvent(event);
	if (m_beautySetWgt)
		m_beautySetWgt->resize(m_beautySetWgt->width(),
				       height() - kBeautyPanelHeightLess);
	PlaceGiftBanner(true);
}
