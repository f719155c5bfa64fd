/* The region selector's overlay: its one instance, the frozen desktop, the window highlight
 * and the mouse states from waiting to selected. */
#include "snap-screenshot.h"

#include "live-dialog-style.h"
#include "snap-amplifier.h"
#include "snap-geometry.h"
#include "snap-rect.h"
#include "snap-screen.h"
#include "window-under-cursor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <mutex>

// Runs the selection from a frozen desktop to a chosen rectangle. The constructor grabs the
// picture, builds the children and shows the overlay; until a press, mouse moves outline the
// window under the cursor. A press creates the selection, and cursorPosChange then drives both it
// and the magnifier. The release cuts that link and places the buttons, after which the selection
// handles its own mouse events. Confirm and double clicks meet in the doubleClick signal, which
// saves; a right click drops the selection and returns to waiting.
static SnapScreenshot *g_instance = nullptr;
// Stays true from just before construction until the overlay is hidden or closed, so Instance and
// destroy leave an overlay in use alone.
static bool g_beingCreated = false;
static std::mutex g_createMutex;
static double g_scale = 0;

static const char kButtonStyle[] =
    "QToolButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #454545,"
    " stop:1 #505050); border-radius: 5px; font-size: 13px; font-family: '微软雅黑';"
    " font-weight: 400; color: rgba(212,212,212,0.8); line-height: 18px; }"
    "QToolButton:hover { background: rgba(80,80,80,1); color: rgba(212,212,212,0.9); }"
    "QToolButton:pressed { background: rgba(80,80,80,1); color: rgba(212,212,212,0.9);"
    " border-style: inset; border-width: 1px; }";

static void InitSnapResources()
{
	Q_INIT_RESOURCE(snap);
}

static QRect VirtualDesktop()
{
	QScreen *screen = QGuiApplication::primaryScreen();
	return screen ? screen->virtualGeometry() : QRect();
}

double SnapScreenshot::Scale()
{
	// Zero means not measured yet. Without a screen the height is 0, so the next call measures
	// again.
	if (g_scale == 0)
		g_scale = SnapScaleOf(VirtualDesktop().height());
	return g_scale;
}

SnapScreenshot *SnapScreenshot::Instance()
{
	if (g_instance && !g_beingCreated) {
		delete g_instance;
		g_instance = nullptr;
	}
	if (!g_instance) {
		std::lock_guard<std::mutex> lock(g_createMutex);
		if (!g_instance) {
			g_beingCreated = true;
			g_instance = new SnapScreenshot();
		}
	}
	return g_instance;
}

void SnapScreenshot::destroy()
{
	if (g_instance && !g_beingCreated) {
		delete g_instance;
		g_instance = nullptr;
	}
}

SnapScreenshot::SnapScreenshot() : QDialog(nullptr)
{
	InitSnapResources();
	m_cancel = CreateToolButton(86, 36, QString::fromUtf8("取消"), kButtonStyle);
	m_confirm = CreateToolButton(86, 36, QString::fromUtf8("确认"), kButtonStyle);
	for (QToolButton *button : {m_cancel, m_confirm}) {
		button->setParent(this);
		button->hide();
	}
	setCursor(QCursor(QPixmap(":/snap/images/snap/arrow.png"), 15, 23));

	m_desktop = VirtualDesktop();
	// Must follow m_desktop, which gives the area to grab, and precede show, or the overlay would
	// be in its own picture. The magnifier takes the shared pictures and so comes after.
	GrabBackground();
	CreateMagnifier();
	m_sizeLabel = new SnapRect(this);
	m_sizeLabel->hide();
	m_sizeLabel->raise();

	setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
	/* Shown before the caller's exec, which would not make a visible window modal. */
	setWindowModality(Qt::ApplicationModal);
	setGeometry(m_desktop);
	setMouseTracking(true);
	show();
	m_display = OpenDesktopDisplay();

	// Overlay coordinates start at the desktop's top-left: with the desktop starting at x -1920, a
	// cursor at screen x 100 is at 2020 here. The signal is sent by hand to place the magnifier
	// before the first mouse move.
	const QPoint cursor = QCursor::pos() - m_desktop.topLeft();
	emit cursorPosChange(cursor.x(), cursor.y());
	HighlightWindowUnderCursor();
	show();
}

SnapScreenshot::~SnapScreenshot()
{
	CloseDesktopDisplay(m_display);
}

void SnapScreenshot::GrabBackground()
{
	QScreen *screen = QGuiApplication::primaryScreen();
	m_frozen = std::make_shared<QPixmap>(
	    screen ? screen->grabWindow(0, m_desktop.x(), m_desktop.y(), m_desktop.width(),
					m_desktop.height())
		   : QPixmap());
	// The magnifier reads single pixels, which a QImage offers and a QPixmap does not.
	m_frozenPixels = std::make_shared<QImage>(m_frozen->toImage());
	// The copy detaches when painted on, so m_frozen stays bright. Black at alpha 160 turns white
	// 255 into about 95.
	m_dimmed = std::make_shared<QPixmap>(*m_frozen);
	QPainter painter(m_dimmed.get());
	painter.fillRect(m_dimmed->rect(), QColor(0, 0, 0, 160));
}

void SnapScreenshot::CreateMagnifier()
{
	m_magnifier = new SnapAmplifier(m_frozen, m_frozenPixels, this);
	connect(this, &SnapScreenshot::cursorPosChange, m_magnifier,
		&SnapAmplifier::onPostionChange);
	m_magnifier->show();
	m_magnifier->raise();
}

QRect SnapScreenshot::GetSelectRect() const
{
	// A closed selection remains a child of the overlay, so the rectangle can be read until the
	// overlay is deleted. It is also returned after a cancel, so the dialog's result has to tell
	// the two apart.
	return m_selection ? m_selection->CurrentRect() : QRect();
}

void SnapScreenshot::onCancel()
{
	reject();
}

void SnapScreenshot::HighlightWindowUnderCursor()
{
	// The search works in root coordinates and skips this overlay, which would otherwise be the
	// topmost hit everywhere. An empty result stays empty when translated.
	const QRect found = WindowRectUnderCursor(m_display, QCursor::pos(), winId());
	m_highlight = found.translated(-m_desktop.topLeft());
	emit findChildWind(m_highlight);
	update();
}

void SnapScreenshot::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.drawPixmap(0, 0, *m_dimmed);
	if (m_highlight.isEmpty())
		return;
	painter.drawPixmap(m_highlight.topLeft(), *m_frozen, m_highlight);
	painter.setPen(QPen(QColor(0, 175, 255), 2));
	painter.drawRect(m_highlight);
}

void SnapScreenshot::mouseMoveEvent(QMouseEvent *e)
{
	emit cursorPosChange(e->x(), e->y());
	if (m_selecting) {
		m_magnifier->raise();
		// Any movement gives up the outlined window, so the release then keeps the drawn
		// rectangle.
		m_highlight = QRect();
		update();
	} else if (!SnapScreen::IsShown()) {
		m_magnifier->show();
		HighlightWindowUnderCursor();
	}
}

void SnapScreenshot::CreateSelection(const QPoint &origin)
{
	m_selection = new SnapScreen(m_frozen, origin, this);
	connect(m_selection, &SnapScreen::doubleClick, m_selection, &SnapScreen::onSaveScreen);
	connect(this, &SnapScreenshot::cursorPosChange, m_selection, &SnapScreen::onMouseChange);
	connect(this, &SnapScreenshot::doubleClick, m_selection, &SnapScreen::onSaveScreen);
	connect(m_selection, &SnapScreen::sizeChange, m_sizeLabel, &SnapRect::onSizeChange);
	connect(m_selection, &SnapScreen::sizeChange, m_magnifier, &SnapAmplifier::onSizeChange);
	connect(m_selection, &SnapScreen::postionChange, m_sizeLabel, &SnapRect::onPostionChange);
	// The buttons outlive each selection; without unique connections, every further selection
	// would make one click fire once more.
	connect(m_confirm, &QToolButton::clicked, this, &SnapScreenshot::doubleClick,
		Qt::UniqueConnection);
	connect(m_cancel, &QToolButton::clicked, this, &SnapScreenshot::onCancel,
		Qt::UniqueConnection);
}

// Returns to the waiting state. Hiding the selection also clears its shown flag, which lets mouse
// moves outline windows again.
void SnapScreenshot::DropSelection()
{
	m_sizeLabel->hide();
	m_cancel->hide();
	m_confirm->hide();
	disconnect(m_selection, nullptr, nullptr, nullptr);
	// Deletion is deferred, and a cursor signal arriving before it could show the old selection
	// again.
	disconnect(this, nullptr, m_selection, nullptr);
	/* The selection may be the widget whose event brought us here. */
	m_selection->hide();
	m_selection->deleteLater();
	m_selection = nullptr;
}

void SnapScreenshot::mousePressEvent(QMouseEvent *e)
{
	// One selection at a time: a further left press on the overlay does nothing until a right
	// click drops the present one.
	if (e->button() != Qt::LeftButton || m_selection)
		return;
	CreateSelection(e->pos());
	m_pressPoint = e->pos();
	m_selecting = true;
}

void SnapScreenshot::PlaceButtons()
{
	QScreen *screen = QGuiApplication::primaryScreen();
	const int screen_height = screen ? screen->geometry().height() : m_desktop.height();
	QPoint cancel, confirm;
	PlaceSnapButtons(m_selection->CurrentRect(), m_confirm->size(), screen_height, cancel,
			 confirm);
	m_cancel->move(cancel);
	m_confirm->move(confirm);
	m_cancel->show();
	m_confirm->show();
	// The selection was created after the buttons and would cover them where they overlap.
	m_cancel->raise();
	m_confirm->raise();
}

void SnapScreenshot::mouseReleaseEvent(QMouseEvent *e)
{
	if (e->button() == Qt::RightButton) {
		if (!m_selection) {
			reject();
			return;
		}
		DropSelection();
		// Moves over the selection do not reach the magnifier, so it is brought to the cursor
		// before it is shown again.
		m_magnifier->onPostionChange(e->x(), e->y());
		m_magnifier->show();
		HighlightWindowUnderCursor();
		return;
	}
	if (e->button() != Qt::LeftButton || !m_selecting)
		return;
	// A release at the press point with an outline still present is a click and takes the window's
	// rectangle.
	if (e->pos() == m_pressPoint && !m_highlight.isEmpty()) {
		m_selection->SetRect(m_highlight);
		m_highlight = QRect();
	}
	// From here on, moving over the overlay must not resize the finished selection.
	disconnect(this, &SnapScreenshot::cursorPosChange, m_selection, &SnapScreen::onMouseChange);
	m_magnifier->hide();
	disconnect(m_selection, &SnapScreen::sizeChange, m_magnifier, &SnapAmplifier::onSizeChange);
	m_selecting = false;
	PlaceButtons();
	update();
}

void SnapScreenshot::mouseDoubleClickEvent(QMouseEvent *)
{
	emit doubleClick();
}

void SnapScreenshot::keyPressEvent(QKeyEvent *e)
{
	if (e->key() == Qt::Key_Escape) {
		close();
		return;
	}
	QDialog::keyPressEvent(e);
}

void SnapScreenshot::hideEvent(QHideEvent *e)
{
	// Accept and reject hide the dialog without a close event, so the flag has to be cleared here
	// as well.
	g_beingCreated = false;
	QDialog::hideEvent(e);
}

void SnapScreenshot::closeEvent(QCloseEvent *e)
{
	g_beingCreated = false;
	QDialog::closeEvent(e);
}
